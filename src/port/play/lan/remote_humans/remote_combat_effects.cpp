// What another console's human does to an actor here with its combat items:
// a shock, a thrown star or grenade, a melee strike, a taser and a forced
// holster. Every record names its target as the sender saw it; one whose
// target is no longer that object here is dropped without a line.

#include "remote_humans.h"
#include "lan_net_received.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

#include <bit>
#include <stdexcept>
#include <string>

namespace tovik::play::netbind {
namespace {

template <class Operation>
const Operation& combat_operation(const Operation& operation, const char* what) {
    return play::wired_operation(operation, "the combat session's throws", what);
}

// The words are float bit patterns, not integers to convert: 0x3F800000 becomes 1.0. The fourth
// coordinate is fixed at 1.
Point4 effect_point(const std::array<std::uint32_t, 3>& words) {
    return {std::bit_cast<float>(words[0]), std::bit_cast<float>(words[1]),
            std::bit_cast<float>(words[2]), 1.0f};
}

}  // namespace

// The gate for the effects below except the forced holster; an empty result means the record is
// dropped. A remote human is checked by its bound block and incarnation, any other target by
// comparing the object now under the key with what the record carries. For a shock on such a
// target, shock_record must not be null, because it is dereferenced.
std::optional<std::uint64_t> RemoteHumanBinding::accepted_actor(
    std::uint32_t key, bool remote_human, std::uint32_t object, std::uint64_t token,
    std::uint64_t key_stamp, bool shock, const lan::RemoteShock* shock_record) {
    // Without --combat every remote effect is ignored.
    if (!combat || !combat->throws) return std::nullopt;
    // A remote human's block not yet bound to its figure is not the human
    // the sender meant, though its key resolves.
    if (remote_human && !rosters_.human_actor_of_block.contains(object)) return std::nullopt;
    // A remote human's record taken under an incarnation other than the
    // one its figure was materialised for was meant for a figure that left.
    if (remote_human && !current_incarnation(key, token)) return std::nullopt;
    const std::optional<std::uint64_t> actor = keys_.actor_of_lan_key(key, true, object);
    if (!actor) return std::nullopt;
    // With a count of 12, actors 0 to 11 pass. The range is tested before the actor is used to ask
    // for its state.
    if (world.actor_count && *actor >= world.actor_count()) return std::nullopt;
    if (states_.deleted(*actor)) return std::nullopt;
    if (!remote_human) {
        // A key can resolve and still belong to another object than the one the sender saw, so the
        // world key as it is now goes into the comparison.
        const std::uint64_t now = wired_world_key(*actor);
        const bool current = shock ? core_.humans().shock_target_is_current(*shock_record, now)
                                   : core_.object_manager().object_matches_key(key, token, key_stamp, now);
        if (!current) return std::nullopt;
    }
    return actor;
}

std::uint64_t RemoteHumanBinding::wired_world_key(std::uint64_t actor) const {
    return play::wired_operation(world.world_key, "the remote humans' bindings", "ActorWorld::key")(actor);
}

void RemoteHumanBinding::receive_remote_shock(const lan::RemoteShock& r, std::uint32_t frame) {
    const std::uint32_t k = r.head.target_key;
    const auto actor = accepted_actor(k, r.remote_human, r.object, r.token, r.key_stamp, true, &r);
    if (!actor) return;
    // Both words are float bit patterns, so 0x3FC00000 is 1.5 seconds or units as sent. The
    // session turns the second back into the same bits before passing it on.
    const float duration = std::bit_cast<float>(r.first);
    const float value = std::bit_cast<float>(r.second);
    combat_operation(combat->receive_shock, "shock receive")(*actor, r.flag, duration, value);
    out_ << "LAN generic8 received target 0x" << lan::hex8_text(k) << " lethal " << (r.flag ? 1 : 0)
         << " duration " << duration << " value " << value << " at frame " << frame << "\n";
}

void RemoteHumanBinding::receive_remote_star_throw(const lan::RemoteStarThrow& r) {
    const std::uint32_t k = r.head.target_key;
    const auto actor = accepted_actor(k, r.remote_human, r.object, r.token, r.key_stamp, false, nullptr);
    if (!actor) return;
    combat_operation(combat->receive_star_throw, "star throw receive")(*actor, r.star_key,
                                                                       effect_point(r.words));
    out_ << "LAN generic4 received owner 0x" << lan::hex8_text(k) << " target 0x"
         << lan::hex8_text(r.star_key) << "\n";
}

void RemoteHumanBinding::receive_remote_grenade(const lan::RemoteGrenade& r,
                                                std::uint32_t frame) {
    const std::uint32_t k = r.head.target_key;
    const auto actor = accepted_actor(k, r.remote_human, r.object, r.token, r.key_stamp, false, nullptr);
    if (!actor) return;
    // The last word travels on as raw bits, and the session's grenade operation reads it as a
    // float: 0x40000000 becomes 2.0.
    combat_operation(combat->receive_grenade, "grenade receive")(*actor, r.grenade_key,
                                                                 effect_point(r.words), r.last);
    out_ << "LAN generic21 received owner 0x" << lan::hex8_text(k) << " target 0x"
         << lan::hex8_text(r.grenade_key) << " at frame " << frame << "\n";
}

// Returns 0 for a victim that is unresolved, out of range, deleted or not traversable. Callers do
// not stop on 0 but pass it to the core's check of whether the victim is still current.
std::uint64_t RemoteHumanBinding::victim_world_key(std::int32_t victim_key) {
    const auto actor = keys_.actor_of_lan_key(static_cast<std::uint32_t>(victim_key));
    if (!actor) return 0;
    if (world.actor_count && *actor >= world.actor_count()) return 0;
    if (states_.deleted(*actor) || !states_.traversable(*actor)) return 0;
    return wired_world_key(*actor);
}

// Finds a remote human through its block instead of its key, and returns the actor's handle, not
// its index. Block 0, an unbound block and a deleted actor all give no victim.
std::optional<std::uint64_t> RemoteHumanBinding::handle_of_bound_block(std::uint32_t block) {
    if (block == 0) return std::nullopt;
    const auto found = rosters_.human_actor_of_block.find(block);
    if (found == rosters_.human_actor_of_block.end() || states_.deleted(found->second)) return std::nullopt;
    return states_.handle(found->second);
}

namespace {

// The victim as the sender named it: its token, else the stamp the key had.
lan::StoredTarget stored_victim(std::int32_t key, const lan::ReceivedVictim& v) {
    lan::StoredTarget stored;
    stored.key = static_cast<std::uint32_t>(key);
    stored.token = v.token;
    // The record carries a single stamp, which fills both the expected and the stored one.
    stored.expected = v.stamp;
    stored.stamp = v.stamp;
    return stored;
}

}  // namespace

void RemoteHumanBinding::receive_remote_melee_attack(const lan::RemoteMeleeAttack& r) {
    const std::uint32_t k = r.head.target_key;
    const auto actor = accepted_actor(k, r.remote_human, r.object, r.token, r.key_stamp, false, nullptr);
    if (!actor) return;
    std::optional<std::uint64_t> victim;
    // A key of -1 names no victim. That, like a victim that fails its check, leaves the value
    // empty, and the strike is still replayed: the session then passes 0 as the victim.
    if (r.victim_key != -1) {
        const std::uint64_t v = victim_world_key(r.victim_key);
        if (r.victim.remote_human)
            victim = handle_of_bound_block(r.victim.block);
        else if (core_.object_manager().target_is_current(stored_victim(r.victim_key, r.victim), v) && combat->actor_of)
            victim = combat->actor_of(r.victim_key);
    }
    combat_operation(combat->receive_melee, "melee receive")(*actor, victim, r.flag);
    // This prints the key as sent, so it can name a victim that was refused here.
    out_ << "LAN generic5 received owner 0x" << lan::hex8_text(k) << " target 0x"
         << lan::hex8_text(static_cast<std::uint32_t>(r.victim_key)) << " takedown " << (r.flag ? 1 : 0)
         << "\n";
}

void RemoteHumanBinding::receive_remote_taser(const lan::RemoteTaser& r, std::uint32_t frame) {
    const std::uint32_t k = r.head.target_key;
    const auto actor = accepted_actor(k, r.remote_human, r.object, r.token, r.key_stamp, false, nullptr);
    if (!actor) return;
    std::optional<std::uint64_t> victim;
    // Mode 2 takes no victim, even when the record carries a key.
    if (r.mode != 2 && r.victim_key != -1) {
        const std::uint64_t v = victim_world_key(r.victim_key);
        if (r.victim.remote_human)
            victim = handle_of_bound_block(r.victim.block);
        else if (core_.humans().taser_target_is_current(r, v) && combat->actor_of)
            victim = combat->actor_of(r.victim_key);
    }
    // Mode 1 takes the aim from a signed byte, so 0xFF gives -1; the other modes get only 0 or 1
    // from the flag.
    const auto aim = static_cast<std::int8_t>(r.mode == 1 ? r.byte17 : (r.flag18 ? 1 : 0));
    // The session rejects modes 0 to 2 with an exception when the actor has no taser object, so
    // the line below appears only after a replay that went through.
    combat_operation(combat->receive_taser, "taser receive")(*actor, r.mode, victim, r.byte19, aim,
                                                             effect_point(r.words));
    out_ << "LAN generic20 received owner 0x" << lan::hex8_text(k) << " target 0x"
         << lan::hex8_text(static_cast<std::uint32_t>(r.victim_key)) << " mode "
         << static_cast<unsigned>(r.mode) << " at frame " << frame << "\n";
}

// Resolves its target without accepted_actor. A target that is gone is dropped quietly, but a live
// one whose weapon cannot be put away raises.
void RemoteHumanBinding::receive_remote_force_holster(const lan::RemoteForceHolster& r,
                                                      std::uint32_t frame) {
    const std::uint32_t k = r.head.target_key;
    const auto actor = keys_.actor_of_lan_key(k, true, r.object);
    if (!actor) return;
    if (world.actor_count && *actor >= world.actor_count()) return;
    if (states_.deleted(*actor)) return;
    RemoteCombat::Holster held;
    // Actor 0 is the local player, whose inventory belongs to the session and not to a figure.
    if (*actor == 0) {
        if (!combat) throw std::runtime_error("00185630: local player has no weapon inventory");
        held = combat_operation(combat->holster_player, "player holster")();
    } else {
        const NpcFigure* figure = nullptr;
        const char* missing = nullptr;
        // Remote players are searched before the NPC figures. The figure and its error text are
        // set together, so a later failure names the right kind of human.
        for (const LanRemote& slot : rosters_.lan_remotes)
            if (!slot.retired && slot.key == k && slot.figure != nullptr && slot.figure->actor == *actor) {
                figure = slot.figure;
                missing = "00185630: remote human has no weapon inventory";
                break;
            }
        if (figure == nullptr)
            for (const NpcFigure& f : rosters_.npc_figures())
                if (f.actor == *actor) {
                    figure = &f;
                    missing = "00185630: NPC human has no weapon inventory";
                    break;
                }
        if (figure == nullptr) throw std::runtime_error("00185630: live human target has no inventory figure");
        std::optional<RemoteCombat::Holster> figure_held;
        // The result stays empty without combat, without a controller or when the controller has
        // no inventory; each of these ends in the raise below.
        if (combat && figure->controller && combat->holster_figure) figure_held = combat->holster_figure(*figure);
        if (!figure_held) throw std::runtime_error(missing);
        held = *figure_held;
    }
    // Only the local player's slots are known here: the session fills a figure's with -1, so its
    // line reads "previous slot -1 -> -1".
    out_ << "LAN generic7 received target 0x" << lan::hex8_text(k) << " held item " << held.weapon_before
         << " -> " << held.weapon_after << " previous slot " << held.slot_before << " -> " << held.slot_after
         << " at frame " << frame << "\n";
}

}  // namespace tovik::play::netbind
