#pragma once
// An actor's jumps: straight up to grab a ledge above (action 20) or a
// running jump found by a jump zone (actions 21 and 22), with their
// take-off and in-air motions; and the launch, which solves the flight from
// the jump reference point to the jump's target.
//
// Error texts (std::runtime_error):
//   "Actor hanging: nonfinite arithmetic"
//   "Actor hanging: motion host required"
//   "Actor jump to grab: receiver required"
//   "Actor hanging: named-root motion host required"
//   "Actor running jump: receiver required"
//   "Actor running jump: named root <name> is unresolved (the original does not check)"
//   "Actor jump launch without a jump kind (+3490 1 or 2) is not native"

#include <array>
#include <cstdint>
#include <utility>

#include "actor_animation_receivers.h"
#include "hang_motion.h"
#include "hang_view.h"

namespace tovik {

struct ActorJumpRequest {
    std::uint8_t life_state = 0;
    std::int32_t jump_action = 0;   // 20 grab, 21 or 22 running jump
    std::int32_t request_code = 0;  // 14 grab, 4 running jump
    float actor_height = 0;
    std::array<float, 4> grab_rotation{0, 0, 0, 1};
    std::array<float, 4> grab_position{};
    float grab_height = 0;
    std::array<float, 4> take_off{};  // x, y, z and the heading
    std::uint8_t right_side = 0;
    std::uint64_t actor = 0;
};

struct ActorJumpLaunchInput {
    std::array<float, 4> start{};
    std::array<float, 4> root_position{};
    std::array<float, 4> motion_pose_rotation{0, 0, 0, 1};
    std::array<float, 4> motion_pose_translation{0, 0, 0, 1};
    std::uint8_t has_motion_pose = 0;
    std::uint32_t motion_bits = 0;
    std::array<float, 4> actor_rotation{0, 0, 0, 1};
};

inline constexpr float kJumpGravity = -32.18504f;

std::pair<bool, HangMotionList> start_jump(ActorAnimationReceiverState& receiver,
                                           ActorJumpState& jump, const ActorJumpRequest& request,
                                           const ActorHangMotionHost& host);

std::pair<bool, HangMotionList> start_running_jump(ActorAnimationReceiverState& receiver,
                                                   ActorJumpState& jump,
                                                   const ActorJumpRequest& request,
                                                   const ActorHangMotionHost& host);

void launch_jump(ActorJumpState& jump, ActorHangPhysicalView& view,
                 const ActorJumpLaunchInput& input);

}  // namespace tovik
