#pragma once
// Small value types shared by the animation code: 4x4 matrices stored as 16
// floats and four-float vectors and quaternions (x, y, z, w).

#include <array>
#include <bit>
#include <cstdint>

namespace tovik {

using Matrix16 = std::array<float, 16>;
using Float4 = std::array<float, 4>;

// True for infinity and NaN (an exponent of all ones).
inline bool is_nonfinite_bits(float v) {
    return (std::bit_cast<std::uint32_t>(v) & 0x7F800000u) == 0x7F800000u;
}

// True for zero of either sign and normal numbers; false for infinity, NaN
// and subnormal values.
inline bool is_normal_or_zero_float(float v) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    const std::uint32_t exponent = bits & 0x7F800000u;
    if (exponent == 0x7F800000u) return false;
    return exponent != 0 || (bits & 0x007FFFFFu) == 0;
}

inline constexpr Matrix16 kIdentityMatrix16 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace tovik
