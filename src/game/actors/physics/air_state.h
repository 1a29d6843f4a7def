#pragma once
// Once per world step, inside an actor's logic: the two-frame history of its
// action words, the reactions to actions that have just ended, and its
// airborne transitions (jump launch, ledge catch at the top of a grab jump,
// fall, landing, a dead body's landing), with the fall measured from the
// first airborne frame and the fall damage it deals. Every decision leaves
// through the air-state host.
//
// Error texts (std::runtime_error):
//   "Actor air state: complete host required"
//   "Actor hanging: nonfinite arithmetic"
//   "Actor history 0019f890: the carry leave (0019f8a4) is not hosted"
//   "Actor history 0019f890: the CAS code to the object +3474 (0019fb28) is not hosted"
//   "Actor history 0019f890: the ladder reaction (code 12, 00143cf0) is not hosted"
//   "Actor landing 001a0b30 is not native"
//   "Actor fall 001a1590 is not native"
//   "Actor fall state: floor host required"
//   "Actor 0019e670 for actions 29/30 is not hosted"
//   "Actor fall damage: health outside the integer range"
//   "Actor fall damage: actor virtual +100 (type <type>) is not hosted"

#include <cstdint>
#include <functional>
#include <optional>

#include "actor_animation_receivers.h"
#include "edge_detection.h"
#include "hang_view.h"

namespace tovik {

struct ActorActionHistory {
    std::int32_t previous_top = -1;
    std::uint32_t previous_mask = 0;
    std::uint32_t previous_changed = 0;
    std::int32_t top = -1;
    std::uint32_t mask = 0;
    std::uint32_t changed = 0;
    std::uint32_t motion_bits = 0;
    std::uint32_t second_word = 0;
    std::uint32_t previous_motion_bits = 0;
    std::uint32_t previous_second_word = 0;
};

struct ActorAirStatus {
    float elapsed = 0;
    std::uint8_t life_state = 0;
    std::uint8_t controlled = 0;
    std::uint8_t player_driven = 0;
    float hit_points = 0;
    std::int32_t max_hit_points = 0;
    std::uint8_t knocked_out = 0;
};

struct ActorFallStateTrace {
    std::uint8_t present = 0;
    std::uint8_t airborne = 0;
    std::uint8_t first_air_frame = 0;
    std::uint8_t controlled = 0;
    std::uint8_t knocked_out = 0;
    float fall_start_height = 0;
    float floor_height = 0;
    float hit_points = 0;
    std::int32_t max_hit_points = 0;
    std::uint32_t action_mask = 0;
    std::uint8_t life_state = 0;
    float new_fall_start_height = 0;
    float fall_distance = 0;
    std::int32_t damage_type = 0;
    float damage_amount = 0;
    std::uint8_t damage_valid = 0;
};

struct ActorAirStateHost {
    std::function<void()> launch;
    std::function<void()> catch_ledge;
    std::function<void()> fall;
    std::function<void()> land;
    std::function<float()> floor_height;
    std::function<void(std::int32_t type, float amount)> apply_fall_damage;
    std::function<void(std::int32_t)> action_ended;
    std::function<void(std::int32_t)> ladder_reaction;
    std::function<void()> ladder_reaction_done;
    std::function<void()> leave_carry;
    std::function<void(std::uint64_t handle, std::int32_t code)> object_code;
    std::function<void()> dead_landing;
    std::function<void(const ActorFallStateTrace&)> trace;  // optional
};

struct ActorFallDamage {
    std::int32_t type = 0;
    float amount = 0;
    std::uint8_t valid = 0;
};

struct ActorAirStateResult {
    ActorFallDamage fall_damage;
    std::uint8_t action6_ended = 0;
    std::uint8_t ladder_reacted = 0;
    std::optional<std::int32_t> object_code;
    std::uint8_t action5_lowered = 0;
    std::uint8_t launched = 0;
    std::uint8_t ledge_caught = 0;
    std::uint8_t slot5_requested = 0;
};

ActorAirStateResult update_air_state(ActorAnimationReceiverState& receiver,
                                     ActorActionHistory& history, ActorJumpState& jump,
                                     ActorHangPhysicalView& view, ActorEdgePresetState& edges,
                                     const ActorAirStatus& status, const ActorAirStateHost& host);

// Lethal type 15 for an airborne fall of more than 100 feet; on landing,
// type 12 growing from nothing at 16 feet (12 knocked out or carrying) to
// the whole hit points above 19.5 (16).
ActorFallDamage compute_fall_damage(const ActorAnimationReceiverState& receiver,
                                    ActorJumpState& jump, bool airborne,
                                    const ActorAirStatus& status, const ActorAirStateHost& host);

}  // namespace tovik
