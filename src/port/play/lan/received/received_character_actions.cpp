/*
 * Applies typed character actions from other consoles to the actors here. A table maps message
 * class, parameter kind and action to one effect, and two switches carry that effect out. The
 * ordered path resolves a queued target and applies the action directly, while the frame path
 * walks a list of records and hands many of the same effects to queueing operations instead. What
 * the table does not know, or what needs combat in a level without it, is dropped with a line. The
 * operations come from CharacterActionWorld, and one that is needed but not wired is left to
 * wired_operation.
 */
#include "received_character_actions.h"
#include "lan_net_received.h"
#include "lan_net_object_manager.h"
#include "peer_message_rejected.h"

#include <bit>
#include <cmath>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace tovik::play {
namespace {

using Typed = lan::RemoteTypedCharAction;

constexpr std::uint32_t kLocomotionClass = 0x4E0120;
constexpr std::uint32_t kInteractClass = 0x4E00E0;
constexpr std::uint32_t kObjectClass = 0x4E0160;
constexpr std::uint32_t kCodedClass = 0x4E0180;
constexpr std::uint32_t kTargetClass = 0x4E01A0;
constexpr std::uint32_t kVectorClass = 0x4E0140;
constexpr std::uint32_t kByteClass = 0x4E01C0;
constexpr std::uint32_t kStateClass = 0x4E01E0;

// The value none stands for a combination the table does not accept. Both switches below name each
// value, so a new effect needs a case in each of them.
enum class Effect {
    none, locomotion, interact, sensory, byte_action, combat, stunned, cancel,
    target_message, coded, ignition, object_action, vector_message,
};

// Widens the byte to int for the comparison, so the lists can be written as plain numbers.
bool one_of(std::uint8_t action, std::initializer_list<int> actions) {
    for (const int a : actions)
        if (action == a) return true;
    return false;
}

// The table of the message classes, parameter kinds and actions.
Effect effect_of(const Typed& r) {
    // Class, kind and action must all agree. Action 57 is combat as kind 1 in the byte class, kind
    // 5 in the target class and kind 4 in the vector class, but 57 with kind 2 in the state class
    // is none.
    const std::uint8_t a = r.action;
    switch (r.class_word) {
        case kLocomotionClass: return r.kind == 12 && a == 0 ? Effect::locomotion : Effect::none;
        case kInteractClass:
            return r.kind == 14 && one_of(a, {20, 30, 31, 32, 33, 34, 35, 42}) ? Effect::interact : Effect::none;
        case kByteClass:
            if (r.kind == 3 && one_of(a, {69, 70})) return Effect::sensory;
            if (r.kind == 1 && one_of(a, {3, 4, 67})) return Effect::byte_action;
            if (r.kind == 1 && one_of(a, {57, 61})) return Effect::combat;
            return Effect::none;
        case kStateClass:
            if (r.kind == 2 && a == 7) return Effect::stunned;
            if (r.kind == 2 && a == 40) return Effect::cancel;
            return Effect::none;
        case kTargetClass:
            if (r.kind == 5 && a == 43) return Effect::target_message;
            // Action 62 is accepted as combat only in this class, while 57 and 61 are also taken
            // in the byte and vector classes.
            if (r.kind == 5 && one_of(a, {57, 61, 62})) return Effect::combat;
            return Effect::none;
        case kCodedClass:
            if (r.kind == 6 && a == 23) return Effect::coded;
            if (r.kind == 6 && a == 68) return Effect::ignition;
            return Effect::none;
        // The one class whose action is not checked here; each action of kind 7 goes on to the
        // object action operation.
        case kObjectClass: return r.kind == 7 ? Effect::object_action : Effect::none;
        case kVectorClass:
            if (r.kind == 4 && one_of(a, {21, 22})) return Effect::vector_message;
            if (r.kind == 4 && one_of(a, {57, 61})) return Effect::combat;
            return Effect::none;
        default: return Effect::none;
    }
}

template <class Operation>
const Operation& operation(const Operation& op, const char* what) {
    return wired_operation(op, "the received character actions", what);
}

float float_word(std::uint32_t w) { return std::bit_cast<float>(w); }

// Reads four words in a row, so a caller must pass a start that leaves three more words after it;
// a start of 9 reads words 9 to 12.
ActionVector vector_at(const Typed& r, std::size_t first) {
    return {float_word(r.words[first]), float_word(r.words[first + 1]), float_word(r.words[first + 2]),
            float_word(r.words[first + 3])};
}

// A vector message fills the vector from words 1 to 4 and leaves the parameter at its default. The
// other classes do the reverse, with word 0 as a signed parameter.
NetworkCombatAction combat_action_of(const Typed& r) {
    NetworkCombatAction c;
    c.action = r.action;
    c.kind = r.kind;
    if (r.class_word == kVectorClass)
        c.vector = vector_at(r, 1);
    else
        c.parameter = static_cast<std::int32_t>(r.words[0]);
    return c;
}

// Word 2 is float bits and word 3 is cut to its low byte, so 0x101 arrives as 1.
NetworkObjectAction object_action_of(const Typed& r) {
    return {r.action, r.words[0], r.words[1], float_word(r.words[2]), static_cast<std::uint8_t>(r.words[3])};
}

std::optional<std::uint64_t> support_of(const CharacterActionWorld& world, std::uint32_t id) {
    // An ID of 0xFFFFFFFF is -1 and means no support. A world without a resolver also gives none,
    // so an interact action still applies without it.
    if (static_cast<std::int32_t>(id) == -1 || world.support == nullptr) return std::nullopt;
    return netbind::network_support_resolver(*world.support)(id);
}

// Callers reach this only with an actor already found, so a missing state table is a wiring fault
// and raises.
std::uint64_t handle_of(const CharacterActionWorld& world, std::uint64_t actor) {
    if (world.states == nullptr)
        throw std::runtime_error("the received character actions have no actor handles (SoloActorSimulation::handle)");
    return world.states->handle(actor);
}

// No value covers both a key of -1 and a key with no actor here, so an ignition from an unknown
// source still goes ahead, only without a source.
std::optional<std::uint64_t> source_handle(const CharacterActionWorld& world, const netbind::LanActorKeys& keys,
                                           std::int32_t key) {
    if (key == -1) return std::nullopt;
    const auto actor = keys.actor_of_lan_key(static_cast<std::uint32_t>(key));
    if (!actor) return std::nullopt;
    return handle_of(world, *actor);
}

void require_combat_effects(const CharacterActionWorld& world, const char* text) {
    // Both are needed: a level with a combat session but no throws raises as well.
    if (!world.combat || !world.combat_throws) throw std::runtime_error(text);
}

// Words 1 to 4 are the vector, 5 and 6 are floats, and only the low byte of word 7 is used. Both
// paths call this, so locomotion is never queued here.
void apply_locomotion(CharacterActionWorld& world, std::uint64_t actor, const Typed& r) {
    operation(world.receive_network_locomotion, "SoloActorSimulation::receive_network_locomotion")(
        actor, vector_at(r, 1), float_word(r.words[5]), float_word(r.words[6]),
        static_cast<std::uint8_t>(r.words[7]));
}

// A peer's typed action that no routine of this level takes (an action or
// kind its class never carries, a combat action where no combat runs) is
// the sender's fault: one line, and the level goes on.
void drop_typed_action(std::ostream* out, const Typed& r, const char* why, std::optional<std::uint32_t> frame) {
    if (out == nullptr) return;
    *out << "LAN: dropped a typed cCharActionMsg from client " << r.client << " for 0x" << lan::hex8_text(r.target_key)
         << ": action " << static_cast<unsigned>(r.action) << " kind " << static_cast<unsigned>(r.kind)
         << " vtable 0x" << lan::hex8_text(r.class_word) << ", " << why;
    if (frame) *out << " at frame " << *frame;
    *out << "\n";
}

// The placement (words 5 to 12) goes into the actor's roots: one that is
// not finite is the sender's fault, dropped with its line.
void apply_interact(CharacterActionWorld& world, std::uint64_t actor, const Typed& r,
                    std::ostream* out, std::optional<std::uint32_t> frame) {
    // Tests both vectors before anything is applied, so a single infinite or NaN component in
    // words 5 to 12 drops the whole action and no half placement reaches the actor.
    for (std::size_t w = 5; w < 13; ++w) {
        if (!std::isfinite(float_word(r.words[w]))) {
            drop_typed_action(out, r, "its placement is not finite", frame);
            return;
        }
    }
    // Word 1 is passed on raw, word 2 names the support, and words 5 to 8 and 9 to 12 are the two
    // vectors just tested.
    operation(world.receive_interact_action, "SoloActorSimulation::receive_interact_action")(
        actor, r.action, r.words[1], support_of(world, r.words[2]), vector_at(r, 5), vector_at(r, 9));
}

constexpr const char* kNoRoutine = "no routine here takes it";
constexpr const char* kNoCombat = "this level runs no combat";

}  // namespace

// Applies one action at once to an actor the caller has already resolved. It has no frame number,
// so lines for dropped actions end without one.
void apply_typed_action_to_actor(CharacterActionWorld& world, const netbind::LanActorKeys& keys,
                                 std::uint64_t actor, const Typed& r) {
    const std::uint32_t p = r.words[0];
    switch (effect_of(r)) {
        case Effect::locomotion: apply_locomotion(world, actor, r); return;
        case Effect::interact: apply_interact(world, actor, r, world.out, std::nullopt); return;
        case Effect::sensory:
            // Raises when combat is missing, unlike the combat case below, which drops the record
            // with a line.
            require_combat_effects(world, "received sensory action requires combat effects");
            operation(world.receive_sensory_action, "CombatThrows::receive_sensory_action")(actor, r.action,
                                                                                         float_word(p));
            return;
        case Effect::byte_action:
            // Action 67 passes on the low byte itself. Actions 3 and 4 reduce it to a flag for
            // byte 24 or 25, so action 4 with word 0 at 0x100 clears byte 25, because only the low
            // eight bits count.
            if (r.action == 67)
                operation(world.set_paired_state_bytes, "SoloActorSimulation::set_paired_state_bytes")(
                    actor, static_cast<std::uint8_t>(p));
            else
                operation(world.set_locomotion_byte, "the locomotion record's bytes")(actor, r.action == 3 ? 24 : 25,
                                                                                    (p & 0xFF) != 0);
            return;
        case Effect::stunned:
            operation(world.receive_stunned_action, "SoloActorSimulation::receive_stunned_action")(actor, p);
            return;
        case Effect::cancel:
            operation(world.receive_cancel, "SoloActorSimulation::receive_cancel")(actor, r.kind, p);
            return;
        case Effect::target_message: {
            // A target key without an actor here is passed on as handle 0, and the message is
            // still delivered.
            const auto other = keys.actor_of_lan_key(p);
            operation(world.receive_target_message, "SoloActorSimulation::receive_target_message")(
                actor, other ? handle_of(world, *other) : 0, 5);
            return;
        }
        case Effect::coded:
            operation(world.receive_coded_action, "SoloActorSimulation::receive_coded_action")(actor, r.kind, p,
                                                                                             r.words[1]);
            return;
        case Effect::ignition: {
            // Only a stamp newer than the actor's counts. With the actor at 50, a record stamped
            // 50 is ignored and one stamped 51 ignites it. The test comes before the combat check,
            // so a stale record never raises.
            if (r.stamp <= operation(world.network_stamp, "SoloActorSimulation::network_stamp")(actor)) return;
            require_combat_effects(world, "00186360: received ignition requires combat effects");
            operation(world.ignite, "CombatThrows::ignite")(
                actor, source_handle(world, keys, static_cast<std::int32_t>(p)), r.words[1]);
            return;
        }
        case Effect::object_action:
            operation(world.receive_object_action, "SoloActorSimulation::receive_object_action")(
                actor, object_action_of(r));
            return;
        case Effect::vector_message:
            operation(world.receive_vector_message, "SoloActorSimulation::receive_vector_message")(
                actor, r.action, vector_at(r, 1));
            return;
        case Effect::combat:
            // A peer may send combat to a level that runs none, so this is answered with a line
            // and not with an exception.
            if (!world.combat) {
                drop_typed_action(world.out, r, kNoCombat, std::nullopt);
                return;
            }
            operation(world.receive_actor_action, "CombatPlaySession::receive_actor_action")(actor,
                                                                                         combat_action_of(r));
            return;
        case Effect::none: break;
    }
    // Reached only by the effect none, since each other case returns.
    drop_typed_action(world.out, r, kNoRoutine, std::nullopt);
}

// The entry for actions from an ordered queue. A target that no longer resolves, or whose actor is
// deleted, ends the action without a line.
void apply_ordered_typed_action(CharacterActionWorld& world, const netbind::LanActorKeys& keys,
                                const netbind::LanActorStates& states, lan::LanNetCore& core,
                                const Typed& r) {
    // The queued target is turned back into a key now, when the action applies, because the object
    // may have gone while the action waited.
    const std::optional<std::uint32_t> key = core.object_manager().queued_body_native_target(r.target);
    if (!key) return;
    // The receiver recorded with the target is part of the lookup, so the key alone does not
    // decide which actor is meant.
    const auto actor = keys.actor_of_lan_key(*key, true, r.target.receiver);
    if (!actor || states.deleted(*actor)) return;
    apply_typed_action_to_actor(world, keys, *actor, r);
}

// Hands over the stamp with a callable that does the work later. The callable refers to the world
// and the keys, so both must outlive the queued entry.
void queue_network_ignition(CharacterActionWorld& world, std::uint64_t actor, std::uint32_t stamp,
                            std::int32_t source_key, std::uint32_t value, const netbind::LanActorKeys& keys) {
    operation(world.queue_ignition, "SoloActorSimulation::queue_ignition")(
        actor, stamp, [&world, &keys, actor, source_key, value] {
            // Checked when the entry runs, not when it is queued, and the source key is resolved
            // then too, so a source that left in between gives no source.
            require_combat_effects(world, "00186360: received ignition requires combat effects");
            operation(world.ignite, "CombatThrows::ignite")(actor, source_handle(world, keys, source_key), value);
        });
}

// Each record stands alone: every handled case continues the loop, and a break out of the switch
// means the record is dropped by the line at the end.
void apply_frame_typed_actions(CharacterActionWorld& world, const netbind::LanActorKeys& keys,
                               const std::vector<Typed>& records, std::uint32_t frame, std::ostream& out) {
    for (const Typed& r : records) {
        const auto found = keys.actor_of_lan_key(r.target_key);
        // A key without an actor here is passed over with no line, unlike an action that nothing
        // takes.
        if (!found) continue;
        const std::uint64_t actor = *found;
        const std::uint32_t p = r.words[0];
        switch (effect_of(r)) {
            // Applied at once also on this path.
            case Effect::locomotion: apply_locomotion(world, actor, r); continue;
            case Effect::interact: apply_interact(world, actor, r, &out, frame); continue;
            // The same as ordered.
            case Effect::sensory:
            case Effect::byte_action:
            case Effect::stunned: apply_typed_action_to_actor(world, keys, actor, r); continue;
            case Effect::coded:
                // From here on the frame path differs from the ordered one: the same values go to
                // the queueing operation and not to the receiving one.
                operation(world.queue_coded_action, "SoloActorSimulation::queue_coded_action")(actor, r.kind, p,
                                                                                             r.words[1]);
                continue;
            case Effect::vector_message:
                operation(world.queue_vector_message, "SoloActorSimulation::queue_vector_message")(
                    actor, r.action, vector_at(r, 1));
                continue;
            case Effect::target_message: {
                const auto other = keys.actor_of_lan_key(p);
                // The other actor's handle is taken now, at queueing time, so the queued message
                // carries the handle as it is in this frame, or 0 when the key has no actor.
                operation(world.queue_target_message, "SoloActorSimulation::queue_target_message")(
                    actor, other ? handle_of(world, *other) : 0, 5);
                continue;
            }
            case Effect::cancel:
                // Requests the cancel where the ordered path calls receive_cancel; the kind and
                // word 0 are the same in both.
                operation(world.request_cancel, "SoloActorSimulation::request_cancel")(actor, r.kind, p);
                out << "LAN: ID43 cancel request to actor " << actor << " count " << p << " at frame " << frame
                    << "\n";
                continue;
            case Effect::ignition:
                // The stamp is passed along and not compared here, whereas the ordered path
                // compares it with the actor's stamp itself.
                queue_network_ignition(world, actor, r.stamp, static_cast<std::int32_t>(p), r.words[1], keys);
                continue;
            case Effect::object_action:
                operation(world.queue_object_action, "SoloActorSimulation::queue_object_action")(
                    actor, object_action_of(r));
                out << "LAN: ID47 action " << static_cast<unsigned>(r.action) << " object " << p
                    << " queued to actor " << actor << " at frame " << frame << "\n";
                continue;
            case Effect::combat:
                // Without combat this falls to the break below and is dropped with the no combat
                // text.
                if (world.combat) {
                    // One the combat refuses (an aim at an object not here)
                    // is dropped with its line; the records after it apply.
                    try {
                        operation(world.queue_actor_action, "CombatPlaySession::queue_actor_action")(
                            actor, combat_action_of(r));
                    } catch (const lan::PeerMessageRejected& refusal) {
                        // Only a refusal of the peer's message is caught; any other exception,
                        // such as one for a missing operation, leaves the loop and the records
                        // after it are not applied.
                        drop_typed_action(&out, r, refusal.what(), frame);
                    }
                    continue;
                }
                break;
            case Effect::none: break;
        }
        // Two ways lead here, combat without a session and the effect none, so the effect is
        // worked out again to choose the matching text.
        drop_typed_action(&out, r, effect_of(r) == Effect::combat ? kNoCombat : kNoRoutine, frame);
    }
}

}  // namespace tovik::play
