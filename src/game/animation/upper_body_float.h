#pragma once
// Short names for the upper-body float rule and its guarded operations, for
// the files that write the console's formulas out (kernels and solvers).

#include <bit>
#include <cstdint>

#include "aim_arithmetic.h"

namespace tovik::upper_body_float {

inline constexpr auto F = pose_value;
inline constexpr auto add = pose_add;
inline constexpr auto sub = pose_sub;
inline constexpr auto mul = pose_mul;
inline constexpr auto raw = pose_raw_mul;

// |v| by clearing the sign bit.
inline float magnitude(float v) {
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) & 0x7FFFFFFFu);
}

}  // namespace tovik::upper_body_float
