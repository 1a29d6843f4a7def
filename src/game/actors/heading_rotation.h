#pragma once
// The rotation of a heading (yaw) angle about the vertical axis, built from
// the console's sine and cosine. Header-only so that the NPC AI, which the
// actor libraries link, can place a teleported NPC with the same rotation the
// actors' own routines use.

#include <array>

#include "console_float.h"
#include "zh_math.h"

namespace tovik {

// Rows x, y and z: (c, s, 0, 0), (-s, c, 0, 0), (0, 0, 1, 0); a subnormal
// sine or cosine is a zero of its sign.
inline std::array<std::array<float, 4>, 3> heading_rotation(float yaw) {
    const float c = flush_denormal(zh_math::cosf(yaw));
    const float s = flush_denormal(zh_math::sinf(yaw));
    return {std::array<float, 4>{c, s, 0.0f, 0.0f}, std::array<float, 4>{-s, c, 0.0f, 0.0f},
            std::array<float, 4>{0.0f, 0.0f, 1.0f, 0.0f}};
}

}  // namespace tovik
