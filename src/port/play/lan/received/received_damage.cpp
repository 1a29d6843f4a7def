/*
 * Turns each damage message the LAN core holds into either an immediate hit on a level object or
 * an effect queued on an actor. Every message passes the same steps in order: resolve the target
 * and source keys, confirm the source's identity, then choose the branch by whether the target key
 * gave an actor. Messages are handled one after another, and a dropped one does not stop those
 * behind it.
 */
#include "received_damage.h"

#include <ios>
#include <sstream>
#include <stdexcept>

#include "actor_world.h"
#include "actor_world_blast_objects.h"
#include "actor_world_combat.h"
#include "combat_throw_host.h"
#include "lan_net_core.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

namespace tovik::play {

namespace {

// Wrapping a key in its own type limits hex to that one value: 26 prints as 1a, and the stream is
// back in decimal for the category and type that follow.
struct DamageHex {
    std::uint32_t value;
};

std::ostream& operator<<(std::ostream& out, DamageHex hex) {
    return out << std::hex << hex.value << std::dec;
}

// One message's line, written whole when the message is done: applying the
// damage may print lines of its own (the victim's network damage hook), which
// come before it instead of in its middle.
struct WholeDamageLine {
    std::ostream& to;
    std::ostringstream text;
    // Running in the destructor covers the early continues too, so a dropped message still gets
    // its line.
    ~WholeDamageLine() { to << text.str(); }
};

std::optional<std::uint64_t> blast_object_of_key(ReceivedDamageContext& c, std::uint32_t key) {
    // Without blast objects a key is simply unknown, so callers need no null check of their own.
    if (key == 0 || c.blast_objects == nullptr) return std::nullopt;
    return c.blast_objects->object_by_id(static_cast<std::int32_t>(key));
}

}  // namespace

void apply_received_damage_messages(ReceivedDamageContext& c, std::uint32_t frame) {
    // The blast objects and the combat session may be null here; combat is demanded only once a
    // message hits an actor.
    if (c.core == nullptr || c.out == nullptr || c.actors == nullptr || !c.actor_of_key)
        throw std::runtime_error(
            "Damage message 0x004e08a0: the received damage needs the LAN core, the actors, their "
            "keys and the session's output");
    for (const lan::ReceivedDamage& d : c.core->humans().take_received_damage_messages()) {
        WholeDamageLine line{*c.out, {}};
        std::ostream& out = line.text;
        out << "LAN (132ln5h14c): damage message 0x004e08a0 received for +c 0x"
            << DamageHex{d.target_key} << " (source 0x" << DamageHex{d.source_key} << ", category "
            << static_cast<unsigned>(d.category) << ", type " << static_cast<unsigned>(d.type)
            << ", " << d.amount << ")";
        // A local target is actor 0, with no lookup by key.
        const std::optional<std::uint64_t> target =
            d.local_target ? std::optional<std::uint64_t>(0) : c.actor_of_key(d.target_key);
        std::optional<std::uint64_t> source;
        // With token 0 no actor is looked up and the key compared below stays 0; a level object
        // can still be found as the source later.
        if (d.source.token != 0) source = c.actor_of_key(d.source_key);
        const std::uint64_t source_actor_key = source ? c.actors->key(*source) : 0;
        // The object under the source key must still be the one that did it:
        // a remote human made again, or a key registered again, is another.
        bool current = c.core->object_manager().stats_target_is_current(d.source, source_actor_key);
        // A remote human must pass both checks; a missing token map or entry counts as no match.
        if (d.source_remote_human) {
            const bool same_human = c.human_token_of_key != nullptr &&
                                    c.human_token_of_key->contains(d.source_key) &&
                                    c.human_token_of_key->at(d.source_key) == d.source.token;
            current = current && same_human;
        }
        if (!current) {
            out << ": source GOBJ no longer matches receipt identity (004081e0)\n";
            continue;
        }
        if (!target) {
            const std::optional<std::uint64_t> object = blast_object_of_key(c, d.target_key);
            if (!object) {
                out << ": no actor of the key here (PORT-ONLY: dropped) at frame " << frame << "\n";
                continue;
            }
            // The damage call takes a handle, not the actor's index, and an actor wins over a
            // level object with the same key.
            const std::optional<std::uint64_t> by =
                source ? std::optional<std::uint64_t>(c.actors->actor(*source).handle())
                       : blast_object_of_key(c, d.source_key);
            if (!by) {
                out << ": source GOBJ absent at delivery (004081e0 drops)\n";
                continue;
            }
            c.blast_objects->host_object_damage(*object, *by, d.category, d.type, d.amount, 1);
            out << ": 004081e0 -> the virtual +100 of GOB " << d.target_key << " at frame " << frame
                << "\n";
            continue;
        }
        // Tested after the level-object branch, so those objects take damage without a combat
        // session.
        if (c.combat == nullptr)
            throw std::runtime_error(
                "Damage message 0x004e08a0: the damage virtual +100 needs --combat");
        ActorEffectRecord record;
        if (source) {
            const SoloActorSimulation& by = c.actors->actor(*source);
            record.source = by.handle();
            record.source_facts = controller_combat_facts(by.controller_view());
            record.source_position = by.position();
        } else if (const auto object = blast_object_of_key(c, d.source_key)) {
            // A level object supplies only its ID and position; the combat facts keep their
            // defaults.
            record.source = *object;
            record.source_position = c.blast_objects->lookup_object(*object).position;
        } else {
            out << ": source GOBJ absent at delivery (004081e0 drops)\n";
            continue;
        }
        record.kind = d.category;
        record.flags = d.type;
        record.amount = d.amount;
        // The effect waits for the combat step, so the health printed next does not yet include
        // this hit.
        c.combat->queue_actor_effect(*target, effect_hit_request(record));
        out << ": 004081e0 -> the virtual +100 of actor " << *target << " (health now "
            << c.actors->actor(*target).health().hit_points << ") at frame " << frame << "\n";
    }
}

}  // namespace tovik::play
