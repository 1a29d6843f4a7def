#pragma once
// An actor's death: the death motion for the code the damage rules chose,
// the dying actions, the death voice, the world-object pop, the held item's
// secondary mode, and the landing pose of a dead body that has fallen (face
// down or on its back, with a heading and a landing sound).
//
// Error texts (std::runtime_error):
//   "Actor death: nonfinite arithmetic"
//   "Actor death: RNG value outside 0..2^31-1"
//   "Actor death: self action host required"
//   "Actor death: the RNG and the voice host (0018c770) are required"
//   "Actor death: world-pop host required for player +326b"
//   "Actor death: the RNG host is required"
//   "Actor death: landing pose hosts (0019e9a0) required"
//   "Actor death: death code <code> is outside the jump table 0049dbe0 (0..11)"
//   "Actor death: node-name map host required"
//   "Actor death: motion install host required"
//   "Actor death: dead state host (001a3780) required"
//   "Actor death: inactive final-pose hosts (0018bc80) required"
//   "Actor death: 001977f0 with a held item needs the actor's fields"
//   "Actor death: secondary component host (001cb120) required"
//   "Actor dead landing: hosts (0019e9a0, 0018c5a0, 003ad500) required"
//   "Actor landing pose: hosts (0019e9a0) required"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "actor_animation_receivers.h"
#include "actor_motion_registry.h"
#include "motion_controller.h"
#include "secondary_states.h"

namespace tovik {

inline constexpr std::int32_t kNoHeldItem = 6;

struct ActorDeathRequest {
    std::uint8_t player_driven = 0;
    std::uint8_t controlled = 0;
    std::uint8_t world_pushed = 0;
    std::uint8_t physically_present = 0;
    std::uint8_t has_secondary_component = 0;
    std::uint8_t model_present = 0;
    std::uint8_t model_active = 0;
    std::uint8_t model_hidden = 0;
    std::array<std::int32_t, 12> motion_ids{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::int32_t held_item_kind = kNoHeldItem;
    std::int32_t posture_bits = 0;
    std::uint64_t actor = 0;
};

struct ActorLandingPoseInput {
    std::array<std::array<float, 16>, 4> node_matrices{};
    std::uint8_t has_nodes = 0;
    std::array<float, 16> root_matrix{};
    std::array<float, 4> orientation{0, 0, 0, 1};
    std::uint8_t never_face_down = 0;
    std::uint8_t last_frame_only = 0;
    std::uint8_t has_vertical_speed = 0;
    float vertical_speed = 0;
    float fall_height = 0;
};

struct ActorLandingPose {
    std::string motion;
    std::uint8_t face_down = 0;
    std::uint8_t steep = 0;
    float heading = 0;  // 0..1
    float blend = 0;    // seconds, 0.125..0.25
    std::string landing_sound;
};

struct ActorDeathOutcome {
    bool started = false;
    bool already_dying = false;
    std::optional<std::uint8_t> death_mode;
    std::optional<std::uint8_t> final_pose_mode;
    std::optional<std::uint8_t> world_pushed;
    std::string motion;
    std::optional<ActorLandingPose> landing_pose;
    bool dead_state = false;
    std::uint8_t secondary_mode = 0;
    std::uint8_t secondary_value = 0;
    bool has_secondary = false;
    std::int32_t reset_a = 0;
    std::int32_t reset_b = -1;
    std::int32_t reset_c = 0;
};

struct ActorDeadLandingOutcome {
    bool started = false;
    ActorLandingPose pose;
    std::string motion;
    std::int32_t code = 0;
};

struct ActorDeathHost {
    std::function<void(std::uint8_t)> set_death_mode;
    std::function<void(std::uint8_t)> set_final_pose_mode;
    std::function<std::uint32_t()> random;
    std::function<void(std::int32_t)> play_voice;
    std::function<void(std::int32_t)> self_action;
    std::function<void(std::int32_t)> note_death_code;
    std::function<void()> pop_world_object;
    std::function<ActorLandingPoseInput()> landing_pose_input;
    std::function<void(std::uint64_t, float)> set_model_parameter;
    std::function<void(const std::string&)> play_landing_sound;
    std::function<void(std::int32_t, std::int32_t)> landing_effect;
    std::function<std::optional<std::uint32_t>(std::string_view)> motion_id_by_name;
    std::function<ActorMotionRegistration(std::uint32_t)> register_motion_id;
    std::function<void(const MotionRequest&, MotionInstallMode)> play_motion;
    std::function<void()> enter_dead_state;
    std::function<void(std::uint8_t)> set_secondary_component;
    std::function<ActorMotionRegistration(std::string_view)> register_motion;
    std::function<void(SecondaryModeInput&)> describe_held_item;
};

ActorDeathOutcome run_actor_death(ActorAnimationReceiverState& receiver, std::int32_t mode,
                                  std::int32_t code, const ActorDeathRequest& request,
                                  const ActorDeathHost& host);

ActorDeadLandingOutcome run_dead_landing(ActorAnimationReceiverState& receiver, bool skip,
                                         bool requested, std::int32_t code, std::uint64_t actor,
                                         const ActorDeathHost& host);

ActorLandingPose dead_body_landing_pose(const ActorDeathHost& host, bool never_face_down,
                                        bool last_frame_only);

ActorLandingPose choose_landing_pose(const ActorLandingPoseInput& input);

// The host's random value r scaled to 0..n-1: trunc(float(r) / 2^31 * n).
std::int32_t random_below(const ActorDeathHost& host, float n);

// Writes `value` to `out`, and to `state` unless it holds 21, 22 or 24.
void set_state_byte_guarded(std::uint8_t& state, std::uint8_t& out, std::uint8_t value);

}  // namespace tovik
