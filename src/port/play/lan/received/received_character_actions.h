#pragma once
// The typed character actions other consoles send: which message class,
// parameter kind and action selects which operation of the receiving actor,
// the combat throws or the combat session. The ordered path (the journal's
// events, after the mission scripts) acts at once through the actor's
// receive operations; the per-frame path queues for the actor's next step.
//
// The operations are the play world's, handed in as callables; one that a
// record needs and the play session did not wire raises naming it.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "lan_actor_keys.h"
#include "lan_net_core.h"

namespace tovik::play {

using ActionVector = std::array<float, 4>;

// A play-world operation a received record needs, or the sentence naming
// it: "<owner> have no <what>" (a piece the play session did not wire).
template <class Operation>
const Operation& wired_operation(const Operation& operation, const char* owner, const char* what) {
    if (!operation) throw std::runtime_error(std::string(owner) + " have no " + what);
    return operation;
}

// A combat action record of a received action: source 2, the action, its
// parameter kind and either the integer parameter or the vector.
struct NetworkCombatAction {
    std::uint32_t action = 0;
    std::uint8_t kind = 0;
    std::int32_t parameter = 0;
    std::optional<ActionVector> vector;
    // The second and third parameters of a kind-11 action (-1 none).
    std::int32_t second = -1;
    std::int32_t third = -1;
    bool operator==(const NetworkCombatAction&) const = default;
};

// An object action's record: action, kind 7, object, value, float, byte.
struct NetworkObjectAction {
    std::uint8_t action = 0;
    std::uint32_t object = 0;
    std::uint32_t value = 0;
    float amount = 0.0f;
    std::uint8_t flag = 0;
};

struct CharacterActionWorld {
    // SoloActorSimulation's operations of one actor.
    std::function<void(std::uint64_t, const ActionVector&, float, float, std::uint8_t type)>
        receive_network_locomotion;
    std::function<void(std::uint64_t, std::uint8_t action, std::uint32_t value,
                       std::optional<std::uint64_t> support, const ActionVector&, const ActionVector&)>
        receive_interact_action;
    // Byte 24 or 25 of the locomotion record.
    std::function<void(std::uint64_t, std::uint32_t byte, bool on)> set_locomotion_byte;
    std::function<void(std::uint64_t, std::uint8_t value)> set_paired_state_bytes;
    std::function<void(std::uint64_t, std::uint32_t parameter)> receive_stunned_action;
    std::function<void(std::uint64_t, std::uint8_t kind, std::uint32_t parameter)> receive_cancel;
    std::function<void(std::uint64_t, std::uint8_t kind, std::uint32_t parameter)> request_cancel;
    std::function<void(std::uint64_t, std::uint64_t other_handle, std::uint8_t code)> receive_target_message;
    std::function<void(std::uint64_t, std::uint64_t other_handle, std::uint8_t code)> queue_target_message;
    std::function<void(std::uint64_t, std::uint8_t kind, std::uint32_t first, std::uint32_t second)>
        receive_coded_action;
    std::function<void(std::uint64_t, std::uint8_t kind, std::uint32_t first, std::uint32_t second)>
        queue_coded_action;
    std::function<void(std::uint64_t, const NetworkObjectAction&)> receive_object_action;
    std::function<void(std::uint64_t, const NetworkObjectAction&)> queue_object_action;
    std::function<void(std::uint64_t, std::uint8_t action, const ActionVector&)> receive_vector_message;
    std::function<void(std::uint64_t, std::uint8_t action, const ActionVector&)> queue_vector_message;
    std::function<std::uint32_t(std::uint64_t)> network_stamp;
    // SoloActorSimulation::queue_ignition: the callback runs when the actor
    // applies the ignition of that stamp.
    std::function<void(std::uint64_t, std::uint32_t stamp, std::function<void()> apply)> queue_ignition;
    // SoloActorSimulation::handle of the other actors the actions name.
    const netbind::LanActorStates* states = nullptr;
    // The support map of the level: object ID to collision geometry.
    const std::map<std::uint32_t, std::uint64_t>* support = nullptr;

    // The combat session (empty without --combat) and its throws.
    bool combat = false;
    bool combat_throws = false;
    std::function<void(std::uint64_t, std::uint8_t action, float value)> receive_sensory_action;
    std::function<void(std::uint64_t, std::optional<std::uint64_t> source, std::uint32_t amount)> ignite;
    // CombatPlaySession::receive_actor_action (with the follow-up callback)
    // and queue_actor_action.
    std::function<void(std::uint64_t, const NetworkCombatAction&)> receive_actor_action;
    std::function<void(std::uint64_t, const NetworkCombatAction&)> queue_actor_action;
    // Where a dropped action's line goes on the ordered path (the per-frame
    // path has its own stream).
    std::ostream* out = nullptr;
};

// The ordered effects of a typed action on a found actor.
void apply_typed_action_to_actor(CharacterActionWorld& world, const netbind::LanActorKeys& keys,
                                 std::uint64_t actor,
                                 const lan::RemoteTypedCharAction& record);
// The ordered kind-13 event: its target's actor, if any is left, gets the
// ordered effects.
void apply_ordered_typed_action(CharacterActionWorld& world, const netbind::LanActorKeys& keys,
                                const netbind::LanActorStates& states, lan::LanNetCore& core,
                                const lan::RemoteTypedCharAction& record);
// The per-frame list of typed actions, each record to its key's live actor.
void apply_frame_typed_actions(CharacterActionWorld& world, const netbind::LanActorKeys& keys,
                               const std::vector<lan::RemoteTypedCharAction>& records,
                               std::uint32_t frame, std::ostream& out);
// An ignition message queued on the actor for its stamp.
void queue_network_ignition(CharacterActionWorld& world, std::uint64_t actor, std::uint32_t stamp,
                            std::int32_t source_key, std::uint32_t value,
                            const netbind::LanActorKeys& keys);

}  // namespace tovik::play
