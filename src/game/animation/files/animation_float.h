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

// Gathers values that must be finite and tells whether any was not. NaN and
// infinity carry through every later sum and product, so a chain of
// operations is finite at every step exactly when its last value is: a step
// adds the ends of its chains and checks once (x - x is 0 for a finite x and
// NaN otherwise).
class FiniteFaults {
public:
    void add(float v) { lane_[0] += v - v; }
    void add(const Float4& v) {
        lane_[0] += v[0] - v[0];
        lane_[1] += v[1] - v[1];
        lane_[2] += v[2] - v[2];
        lane_[3] += v[3] - v[3];
    }
    void add(const Matrix16& m) {
        for (int r = 0; r < 4; ++r) add(Float4{m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]});
    }
    bool any() const {
        const float total = (lane_[0] + lane_[1]) + (lane_[2] + lane_[3]);
        return total != total;
    }

private:
    // Each 0, or NaN once a nonfinite value arrived in it; four chains that
    // run side by side.
    std::array<float, 4> lane_{};
};

inline constexpr Matrix16 kIdentityMatrix16 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace tovik
