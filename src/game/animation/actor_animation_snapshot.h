#pragma once
// What the actor simulation reports of an actor to the actor animation layer
// each step. Apart from the layer's other records so that code which knows
// actors only through their own event records can fill it.

#include <array>
#include <cstdint>

#include "animation_float.h"

namespace tovik {

// The character channels the layer drives (0 to 17) and reads back.
inline constexpr std::size_t kActorAnimationChannels = 18;
using ActorChannelArray = std::array<float, kActorAnimationChannels>;

// The actor's animation-related state as the actor simulation reports it.
struct ActorAnimationSnapshot {
    float elapsed = 0.0f;  // step duration in seconds, above 0
    float motion_x = 0.0f;
    float motion_y = 0.0f;
    float move_amount = 0.0f;  // 0 at rest
    ActorChannelArray channel_values{};
    std::uint32_t state_bits = 0;
    std::uint32_t action_flags = 0;
    std::uint32_t motion_flags = 0;
    std::uint8_t latch_a = 0;
    std::uint8_t latch_b = 0;
    std::uint8_t side = 0;  // last turning side, 0 or 1
    std::uint8_t aux_present = 0;
    std::uint8_t aux_kind = 0;
    ActorChannelArray channel_targets{};
    Float4 smoothed_motion{};
    float motion_z = 0.0f;
    float motion_w = 0.0f;
    float bend_input = 0.0f;
    float accumulation = 0.0f;     // in [0, 1]
    std::uint32_t action = 0;      // the active priority action
    std::uint32_t mode_flags = 0;  // the mode word of the previous step
    std::uint32_t extra_flags = 0;
    std::uint8_t turn_enabled = 0;
    std::uint8_t lean_enabled = 0;
    std::uint8_t accumulate_enabled = 0;
    std::uint8_t ground_latch = 0;
    float blend_level = 0.0f;
    float range_value = 0.0f;
    std::uint8_t range_present = 0;
    std::uint8_t special_kind = 0;
    std::uint8_t special_present = 0;
    std::uint32_t previous_mode_flags = 0;  // the mode word one step older
    std::uint8_t event_mask = 0;
    std::int32_t event_extra = 0;
    std::uint32_t side_flags = 0;
    std::uint8_t navigation_busy = 0;
    std::uint8_t navigation_ready = 0;
    std::uint8_t pair_ready = 0;
    std::uint8_t pair_latch = 0;
    std::uint64_t event_target = 0;
    float event_value = 0.0f;
    float approach_step = 0.0f;  // largest step of a move-toward command
};

}  // namespace tovik
