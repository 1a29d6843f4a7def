#pragma once
// A plausible upper body for the solver and pass tests: chains of four
// ancestors for the hands (16 and 12) and both arms (20 and 19), the head
// (14) below node 1, with translations along the bones.

#include <array>
#include <cmath>

#include "upper_body_layers.h"

namespace tovik::test {

inline constexpr std::array<std::uint8_t, kUpperBodyNodeCount> kUpperBodyParents = {
    255, 0, 0, 0, 3, 0, 4, 0, 13, 7, 8, 9, 6, 2, 1, 5, 11, 15, 17, 10, 18};

inline std::array<std::int32_t, kUpperBodyNodeCount> upper_body_fixture_parents() {
    return upper_body_parents(kUpperBodyParents);
}

inline std::array<UpperBodyPose, kUpperBodyNodeCount> upper_body_fixture_poses() {
    std::array<UpperBodyPose, kUpperBodyNodeCount> poses{};
    for (std::size_t i = 0; i < kUpperBodyNodeCount; ++i) {
        const float f = static_cast<float>(i);
        poses[i].translation = {0.02f * f, 0.25f, 0.01f * f, 1.0f};
        const float half = 0.05f * f;
        poses[i].rotation = {std::sin(half), 0.0f, 0.0f, std::cos(half)};
    }
    poses[0].translation = {0.0f, 0.0f, 1.0f, 1.0f};
    return poses;
}

}  // namespace tovik::test
