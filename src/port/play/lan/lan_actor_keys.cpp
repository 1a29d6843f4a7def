/*
 * Keeps the rosters of NPC figures and spawned NPCs with their indexes by key and by actor, and
 * uses them to translate between LAN keys and this console's actors in both directions. Entries go
 * in through the roster methods, which update the lists and both indexes together. LanActorKeys
 * then searches the spawned, mapped and authored entries and the remote players' slots in a fixed
 * order. The remaining functions wrap these lookups and the core in callbacks that hold
 * references, so the rosters, states and core must outlive them.
 */
#include "lan_actor_keys.h"

#include "actor_world.h"
#include "body_switch.h"
#include "disguise_native.h"
#include "lan_net_core.h"
#include "npc_ai_controller.h"
#include "solo_actor_simulation.h"
#include "spawned_actor_services.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_object_manager.h"
#include "lan_net_typed_receives.h"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>
#include <utility>

namespace tovik::play::netbind {
namespace {

// The target lookups treat this key like 0, as no target at all.
constexpr std::uint32_t kNoKey = 0xFFFFFFFFu;

// The value of `key` in an index, null when the index has none.
template <class Map>
const typename Map::mapped_type* indexed(const Map& map, const typename Map::key_type& key) {
    // The answer points into the map itself and is not a copy.
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

}  // namespace

// The flag lets a figure hold a controller that belongs to someone else: only an owned one is
// deleted with the figure.
void FigureControllerRelease::operator()(NpcAiController* controller) const {
    if (owned) delete controller;
}

// These members are defaulted in a place that includes the controller's header, because deleting a
// controller needs its complete type.
NpcFigure::NpcFigure() = default;
NpcFigure::NpcFigure(NpcFigure&&) noexcept = default;
NpcFigure& NpcFigure::operator=(NpcFigure&&) noexcept = default;
NpcFigure::~NpcFigure() = default;

// ---------------------------------------------------------------- rosters

std::uint64_t NetworkRosters::add_figure(NpcFigure figure) {
    // The size before the push is the new figure's position, so the fourth figure gets 3. Both
    // indexes store that position, and they are filled from the figure's key and actor before it
    // is moved away. A later change to either field would leave the indexes pointing from the old
    // value.
    const std::uint64_t index = npc_figures_.size();
    by_key_[figure.key].figures.push_back(index);
    by_actor_[figure.actor].figures.push_back(index);
    npc_figures_.push_back(std::move(figure));
    return index;
}

// Makes an actor answer to an existing figure's key, replacing any earlier mapping of that actor.
// A figure number equal to the list's size is already out of range and throws before anything
// changes.
void NetworkRosters::map_figure_actor(std::uint64_t actor, std::uint64_t figure) {
    if (figure >= npc_figures_.size())
        throw std::invalid_argument("LAN rosters: the world actor " + std::to_string(actor) +
                                    " names figure " + std::to_string(figure) + " of " +
                                    std::to_string(npc_figures_.size()));
    // The actor has to leave the old key's set first, or the old key would still lead to it. If
    // actor 12 moves from a figure with key A to one with key B, only B's set holds 12 afterwards.
    if (const auto old = figure_of_actor_.find(actor); old != figure_of_actor_.end()) {
        const std::uint32_t old_key = npc_figures_[old->second].key;
        by_key_[old_key].mapped.erase(actor);
    }
    figure_of_actor_[actor] = figure;
    by_key_[npc_figures_[figure].key].mapped.insert(actor);
    by_actor_[actor].mapped_key = npc_figures_[figure].key;
}

void NetworkRosters::add_spawned_npc(std::uint32_t actor, const SpawnedNpc& record) {
    // An actor has one spawned record at most. Removing the earlier one first also takes the actor
    // out of its old key's set, which overwriting the record alone would not do.
    remove_spawned_npc(actor);
    spawned_npcs_[actor] = record;
    by_key_[record.key].spawned.insert(actor);
    by_actor_[actor].spawned_key = record.key;
}

void NetworkRosters::remove_spawned_npc(std::uint32_t actor) {
    const auto old = spawned_npcs_.find(actor);
    // An actor without a record is no error, which lets add_spawned_npc call this every time.
    if (old == spawned_npcs_.end()) return;
    const std::uint32_t key = old->second.key;
    // Only the actor leaves the set; the key's entry stays, perhaps with nothing in it. A reader
    // must therefore look into the sets and not take a found entry as proof of an actor.
    by_key_[key].spawned.erase(actor);
    by_actor_[actor].spawned_key.reset();
    spawned_npcs_.erase(old);
}

std::uint64_t enter_spawned_npc(NetworkRosters& rosters, const SpawnedNpcEntry& npc) {
    // The check comes before any change, so a refused NPC leaves no half-made entry in the
    // rosters.
    if (npc.controller == nullptr)
        throw std::invalid_argument("LAN rosters: the spawned NPC +c 0x" + lan::hex8_text(npc.key) +
                                    " (actor " + std::to_string(npc.actor) +
                                    ") has no AI controller");
    NpcFigure figure;
    // No population record: a generator built it.
    figure.record_id = ~std::uint64_t{0};
    figure.name = npc.name;
    figure.key = npc.key;
    figure.actor = npc.actor;
    figure.controller = lent_controller(npc.controller);
    // The figure goes in first because the spawned record stores its position. The NPC can then be
    // found both as a figure of its actor and as a spawned actor of its key.
    const std::uint64_t index = rosters.add_figure(std::move(figure));
    rosters.add_spawned_npc(npc.actor,
                            {index, npc.generator, npc.npc_id, npc.key, npc.console_object});
    return index;
}

const NetworkRosters::KeyEntry* NetworkRosters::key_entry(std::uint32_t key) const {
    return indexed(by_key_, key);
}

const NetworkRosters::ActorEntry* NetworkRosters::actor_entry(std::uint64_t actor) const {
    return indexed(by_actor_, actor);
}

// ---------------------------------------------------------------- actor states

bool WorldActorStates::deleted(std::uint64_t actor) const { return world_.deleted(actor); }

bool WorldActorStates::traversable(std::uint64_t actor) const { return world_.traversable(actor); }

std::uint64_t WorldActorStates::handle(std::uint64_t actor) const { return world_.actor(actor).handle(); }

// ---------------------------------------------------------------- lookups

bool LanActorKeys::is_local_key(std::uint32_t key) const {
    // A player's key is its client's byte over 0x000001, so no other key
    // needs the core's answer.
    if (core_ == nullptr || (key & 0x00FFFFFFu) != 1) return false;
    // Key 0x02000001 leaves 1 under the mask and is compared here, while 0x02000005 leaves 5 and
    // was refused without asking the core.
    return key == core_->object_manager().local_player_key();
}

bool LanActorKeys::passes(std::uint64_t actor, bool any_state) const {
    // A deleted actor fails in either mode; any_state waives only the traversable test.
    return !states_.deleted(actor) && (any_state || states_.traversable(actor));
}

// Gives the first key among the actor's figures, in the order they were added, that is listed as
// authored. It does not consult the core, so it can answer without one.
std::optional<std::uint32_t> LanActorKeys::authored_key_of(std::uint64_t actor) const {
    if (const NetworkRosters::ActorEntry* entry = rosters_.actor_entry(actor))
        for (const std::uint64_t index : entry->figures) {
            const std::uint32_t key = rosters_.figure(index).key;
            if (rosters_.authored_npc_keys.contains(key)) return key;
        }
    return std::nullopt;
}

// Searches from the most specific source to the least: the spawned record, the mapped figure, an
// authored figure, then the remote players. The answer 0 means no key, and every actor gets it
// when there is no core. Actor 0 is the local player and never reaches the rosters.
std::uint32_t LanActorKeys::lan_key_of_actor(std::uint64_t actor) const {
    if (core_ == nullptr) return 0;
    if (actor == 0) return core_->object_manager().local_player_key();
    // The spawned record is looked up by the actor's low 32 bits.
    const auto low = static_cast<std::uint32_t>(actor);
    // An actor number of 0x100000007 has the low half 7, so a spawned record held under actor 7
    // answers for it before its own entry is tried.
    if (low != actor)
        if (const NetworkRosters::ActorEntry* spawned = rosters_.actor_entry(low); spawned && spawned->spawned_key)
            return *spawned->spawned_key;
    if (const NetworkRosters::ActorEntry* entry = rosters_.actor_entry(actor)) {
        if (entry->spawned_key && low == actor) return *entry->spawned_key;
        if (entry->mapped_key) return *entry->mapped_key;
        for (const std::uint64_t index : entry->figures) {
            const std::uint32_t key = rosters_.figure(index).key;
            if (rosters_.authored_npc_keys.contains(key)) return key;
        }
    }
    // Remote players come last, and a retired slot no longer gives its key to the actor it had.
    for (const LanRemote& slot : rosters_.lan_remotes)
        if (!slot.retired && slot.figure != nullptr && slot.figure->actor == actor) return slot.key;
    return 0;
}

std::optional<std::uint64_t> LanActorKeys::actor_of_lan_key(std::uint32_t key, bool any_state,
                                                            std::uint32_t block_hint) const {
    // A block hint that names a known human decides the answer alone: if that human's actor is
    // deleted, the result is empty and the key is not tried. An unknown hint falls through to the
    // key.
    if (block_hint != 0) {
        const auto& humans = rosters_.human_actor_of_block;
        if (const auto found = humans.find(block_hint); found != humans.end()) {
            if (states_.deleted(found->second)) return std::nullopt;
            return found->second;
        }
    }
    // The local player is always actor 0, answered without a look at its state.
    if (is_local_key(key)) return 0;
    if (const NetworkRosters::KeyEntry* entry = rosters_.key_entry(key)) {
        // One key can lead to several actors. A spawned one is preferred to a mapped one and that
        // to an authored figure's, and a candidate that fails the state test only passes the
        // search on to the next.
        for (const std::uint32_t actor : entry->spawned)
            if (passes(actor, any_state)) return actor;
        for (const std::uint64_t actor : entry->mapped)
            if (passes(actor, any_state)) return actor;
        // A figure's own actor counts only when its key is authored; other figures are reached
        // through the spawned or mapped sets.
        if (!entry->figures.empty() && rosters_.authored_npc_keys.contains(key))
            for (const std::uint64_t index : entry->figures) {
                const std::uint64_t actor = rosters_.figure(index).actor;
                if (passes(actor, any_state)) return actor;
            }
    }
    // A remote player's actor is returned without the state test, so any_state makes no difference
    // here.
    for (const LanRemote& slot : rosters_.lan_remotes)
        if (!slot.retired && slot.figure != nullptr && slot.key == key) return slot.figure->actor;
    return std::nullopt;
}

std::uint32_t LanActorKeys::lan_key_of_actor_or_pending(std::uint64_t actor) const {
    if (const std::uint32_t key = lan_key_of_actor(actor); key != 0) return key;
    // The fallback matters where the first lookup gives 0, as it does for every actor without a
    // core: an authored NPC still gets its key.
    return authored_key_of(actor).value_or(0);
}

// Goes from the key to an actor and from there to the first of that actor's figures with a
// controller, so the figure returned need not carry the key that was asked for. Both failures
// throw with the caller's name in front. The reference points into the rosters' own storage.
const NpcFigure& LanActorKeys::ai_actor_of_npc_key(std::uint32_t key, std::string_view caller) const {
    const auto actor = actor_of_lan_key(key);
    if (!actor) throw std::runtime_error(std::string(caller) + ": an NPC key with no actor here");
    if (const NetworkRosters::ActorEntry* entry = rosters_.actor_entry(*actor))
        for (const std::uint64_t index : entry->figures)
            if (const NpcFigure& figure = rosters_.figure(index); figure.controller) return figure;
    throw std::runtime_error(std::string(caller) + ": an NPC key without the play's AI controller");
}

// Resolves a target for a spawned NPC more narrowly than actor_of_lan_key: mapped and authored
// actors are not searched, and a spawned actor needs only to be undeleted, not traversable. The
// handle 0 means no target, so a real key that leads nowhere throws instead of looking like one.
std::uint64_t LanActorKeys::spawned_npc_target_handle(std::uint32_t key) const {
    if (key == 0 || key == kNoKey) return 0;
    if (is_local_key(key)) return states_.handle(0);
    if (const NetworkRosters::KeyEntry* entry = rosters_.key_entry(key))
        for (const std::uint32_t actor : entry->spawned)
            if (!states_.deleted(actor)) return states_.handle(actor);
    // A retired slot still answers here as long as it has a figure, unlike in actor_of_lan_key.
    for (const LanRemote& slot : rosters_.lan_remotes)
        if (slot.key == key && slot.figure != nullptr) return states_.handle(slot.figure->actor);
    throw std::runtime_error("LAN: 0040c540 of the remote NPC's target key 0x" + tovik::lan::hex8_text(key) +
                             ": no object of this console");
}

// Builds the callbacks through which a remote NPC follows its owner's state. Most of them hold the
// core and the key by value and ask the core anew at each call. The target lookup holds this
// object, which must therefore outlive the link.
NpcRemoteLink LanActorKeys::make_npc_remote_link(std::uint32_t key) const {
    if (core_ == nullptr)
        throw std::logic_error("LAN: the remote link of NPC key 0x" + tovik::lan::hex8_text(key) +
                               " needs the level's LAN core");
    tovik::lan::LanNetCore* core = core_;
    NpcRemoteLink link;
    link.aim = [core, key]() -> std::optional<NpcRemoteAim> {
        const auto snapshot = core->level_network().npc_remote_aim(key);
        // An empty answer means the core has no aim for this key, which differs from an aim whose
        // has_target is 0.
        if (!snapshot) return std::nullopt;
        NpcRemoteAim aim;
        aim.has_target = snapshot->has_target ? 1 : 0;
        aim.firing = snapshot->firing ? 1 : 0;
        aim.aim_at_point = snapshot->aim_at_point ? 1 : 0;
        aim.target_key = static_cast<std::uint32_t>(snapshot->target);
        aim.aim_byte = snapshot->aim_byte;
        // The owner writes its aim point as three floats; the weight is 1.
        aim.aim_point = {std::bit_cast<float>(snapshot->point_x), std::bit_cast<float>(snapshot->point_y),
                         std::bit_cast<float>(snapshot->point_z), 1.0f};
        return aim;
    };
    link.fire_counter = [core, key] { return core->level_network().remote_npc_fire_gate(key); };
    link.motion = [core, key]() -> std::optional<NpcRemoteMotion> {
        const auto words = core->level_network().npc_network_words(key);
        if (!words) return std::nullopt;
        NpcRemoteMotion motion;
        // The words carry float bits: speed, heading, then x, y and z at 2 to 4. The fourth
        // position component is not sent and is set to 1.
        motion.speed = std::bit_cast<float>((*words)[0]);
        motion.heading = std::bit_cast<float>((*words)[1]);
        motion.position = {std::bit_cast<float>((*words)[2]), std::bit_cast<float>((*words)[3]),
                           std::bit_cast<float>((*words)[4]), 1.0f};
        return motion;
    };
    link.teleport = [core, key](const std::array<float, 4>& position) {
        core->level_network().teleport_npc_net_position(key, position);
    };
    link.owner_key = [core, key] { return core->level_network().npc_controller_word_150(key); };
    link.owner_present = [core](std::uint32_t owner) { return core->level_network().key_object_is_tagged_block(owner); };
    link.release_owner = [](std::uint32_t) {};
    link.local_release = [core, key](bool remove) { core->level_network().release_remote_npc(key, remove); };
    link.terrain_activation = [core, key] { core->npc_control().npc_terrain_activation(key, false, true); };
    // Targets may be any actor the general lookup finds, including mapped and authored NPCs. Keys
    // 0 and kNoKey give handle 0, and an unresolved key throws.
    link.object_of_key = [this](std::uint32_t target) -> std::uint64_t {
        if (target == 0 || target == kNoKey) return 0;
        if (is_local_key(target)) return states_.handle(0);
        if (const auto actor = actor_of_lan_key(target)) return states_.handle(*actor);
        throw std::runtime_error("LAN: 0040c540 of the remote named NPC's target key 0x" +
                                 tovik::lan::hex8_text(target) + ": no object of this console");
    };
    return link;
}

NpcRemoteLink LanActorKeys::make_spawned_npc_remote_link(std::uint32_t key) const {
    // The named link is the base, so a missing core has already thrown here. Only the terrain
    // activation, with its middle flag set, and the narrower target lookup are replaced.
    NpcRemoteLink link = make_npc_remote_link(key);
    tovik::lan::LanNetCore* core = core_;
    // The owner release stays the named link's: the Generator Message it
    // stands for reaches the generator as a prelogic notice, whose handler
    // (the generator network host's notice callback) this program does not
    // have, so the message would end the receiving level.
    link.terrain_activation = [core, key] { core->npc_control().npc_terrain_activation(key, true, true); };
    link.object_of_key = [this](std::uint32_t target) { return spawned_npc_target_handle(target); };
    return link;
}

std::function<std::uint32_t(std::uint64_t)> LanActorKeys::actor_key_lookup() const {
    // The lookup holds this object and reads the rosters at each call, so a key given later is
    // seen.
    return [this](std::uint64_t actor) { return lan_key_of_actor(actor); };
}

std::function<std::optional<std::uint64_t>(std::uint32_t)> network_support_resolver(
    const std::map<std::uint32_t, std::uint64_t>& support) {
    // The map is held by reference, so supports added after this call are found too.
    return [&support](std::uint32_t id) -> std::optional<std::uint64_t> {
        const auto found = support.find(id);
        if (found == support.end()) return std::nullopt;
        return found->second;
    };
}

std::function<std::optional<std::array<float, 4>>(std::uint32_t, std::uint64_t)>
network_target_position(const LanActorKeys& keys, const tovik::lan::LanNetCore& core,
                        const LanActorStates& states, std::function<CombatPositionOf()> combat) {
    return [&keys, &core, &states, combat = std::move(combat)](
               std::uint32_t key, std::uint64_t object) -> std::optional<std::array<float, 4>> {
        // The core names the human by the incarnation it registered; a key
        // that moved on to another one is not that human any more.
        if (object == 0 || core.object_manager().registered_npc_object(key) != object) return std::nullopt;
        const std::optional<std::uint64_t> actor = keys.actor_of_lan_key(key);
        if (!actor) return std::nullopt;
        // The combat lookup is fetched at each query and not once at binding, so a combat that is
        // set up or replaced later is followed. A missing source or an empty lookup gives no
        // position.
        const CombatPositionOf position = combat ? combat() : CombatPositionOf{};
        if (!position) return std::nullopt;
        return position(states.handle(*actor));
    };
}

// The answer has three states: empty when no live remote slot with a client below 4 has this
// actor, false when the player is known but has no agent data or lacks the bit, and true when the
// bit is set.
std::function<std::optional<bool>(std::uint64_t)> network_ammo_perk_resolver(
    const NetworkRosters& rosters, std::function<const AgentData*(std::uint32_t client)> agent_of_client) {
    return [&rosters, agent_of_client = std::move(agent_of_client)](
               std::uint64_t actor) -> std::optional<bool> {
        for (const LanRemote& slot : rosters.lan_remotes) {
            if (slot.retired || slot.figure == nullptr || slot.figure->actor != actor || slot.client >= 4)
                continue;
            const AgentData* agent = agent_of_client ? agent_of_client(slot.client) : nullptr;
            return agent != nullptr && agent_unlock_bit(*agent, 5);
        }
        return std::nullopt;
    };
}

// ---------------------------------------------------------------- landed users

BodyNativeLan body_native_lan(const LanActorKeys& keys, tovik::lan::LanNetCore& core) {
    // The closures refer to the keys and the core, so both must outlive the returned set. The
    // integer flags become booleans, with every nonzero value counting as enabled.
    BodyNativeLan lan;
    lan.lan_key_of_actor = keys.actor_key_lookup();
    lan.send_body_native = [&core](std::uint32_t key, std::uint32_t id, int enabled) {
        core.typed_receives().send_body_native(key, id, enabled != 0);
    };
    lan.send_body_native_figure = [&core](std::uint32_t key, std::uint32_t id, std::uint32_t costume, int enabled) {
        core.typed_receives().send_body_native_figure(key, id, costume, enabled != 0);
    };
    return lan;
}

// Gives one entry per remote slot in the same order, retired and figureless ones included, so an
// entry's position matches its slot's.
std::vector<LanHumanRosterEntry> lan_human_roster(const NetworkRosters& rosters) {
    std::vector<LanHumanRosterEntry> entries;
    entries.reserve(rosters.lan_remotes.size());
    for (const LanRemote& slot : rosters.lan_remotes) {
        LanHumanRosterEntry& entry = entries.emplace_back();
        // A slot without a figure leaves the entry's figure as it starts, while its key and client
        // are still filled in.
        if (slot.figure != nullptr)
            entry.figure = LanRosterFigure{slot.figure->name, static_cast<std::uint32_t>(slot.figure->actor)};
        entry.slot = static_cast<std::int32_t>(slot.client);
        entry.object_id = slot.key;
        entry.removed = slot.retired ? 1 : 0;
        // The copy below has no bound of its own, so the destination's size is tied to the
        // appearance size at compile time.
        static_assert(sizeof(entry.block.bytes) == kLanAppearanceSize);
        std::copy(slot.appearance.begin(), slot.appearance.end(), entry.block.bytes.begin());
        // The bytes are copied even when no appearance has come, so a reader has to test this flag
        // before using them.
        entry.block_arrived = slot.appearance_present ? 1 : 0;
    }
    return entries;
}

}  // namespace tovik::play::netbind
