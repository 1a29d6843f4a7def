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

inline constexpr Matrix16 kIdentityMatrix16 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace tovik
