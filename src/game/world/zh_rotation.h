#pragma once
// The console's single-precision rules for the NI event world and the two
// rotation builders that its world, camera and GUI code share. The console's
// CPU has no denormals and never traps; its vector unit sets zero and sign
// flags that the translated routines test. Every place where that behaviour
// cannot be reproduced raises instead of differing silently: an infinity or
// NaN raises "NI event object: nonfinite arithmetic", a denormal becomes a
// zero of its sign, and the order of operations is kept because it decides
// the last bit of each value.

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string_view>

namespace tovik {

// Row-major 4x4, row vectors.
using ZhMatrix = std::array<std::array<float, 4>, 4>;
// (x, y, z, w), multiplied on the left of a ZhMatrix.
using ZhVector = std::array<float, 4>;

// Raises std::runtime_error("NI event object: " + text).
[[noreturn]] void ni_raise(std::string_view text);

namespace ni_float_detail {
[[noreturn]] void raise_nonfinite();
}

// An infinite or NaN x raises "NI event object: nonfinite arithmetic"; a
// denormal gives a zero with x's sign. Inline: the world's per-frame work
// passes every arithmetic step through it.
inline float ni_checked(float x) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t exponent = bits & 0x7F800000u;
    if (exponent == 0x7F800000u) [[unlikely]]
        ni_float_detail::raise_nonfinite();
    if (exponent == 0) return std::bit_cast<float>(bits & 0x80000000u);
    return x;
}

// Runs `compute` (a pure function of a checker: called on every checked
// step, giving the value to go on with) first with a checker that only notes
// whether any step met a denormal or a nonfinite value, and again with
// ni_checked when one did. Where no step needs the check the two runs agree
// bit for bit, so the common case costs plain arithmetic.
struct NiNotingCheck {
    // The magnitude's bits shifted left by one (sign dropped): zero is 0,
    // denormals 2..0x00FFFFFE, normals 0x01000000..0xFEFFFFFE, infinities
    // and NaNs from 0xFF000000. The least of (bits - 1), where zero wraps to
    // the top, and the greatest of the bits are kept, two independent
    // integer minimum and maximum chains instead of a compare and branch
    // after every step.
    std::uint32_t least = 0xFFFFFFFFu;
    std::uint32_t greatest = 0;
    float operator()(float x) {
        const std::uint32_t doubled = std::bit_cast<std::uint32_t>(x) << 1;
        const std::uint32_t below = doubled - 1u;
        least = below < least ? below : least;
        greatest = doubled > greatest ? doubled : greatest;
        return x;
    }
    // A magnitude that is neither zero nor from the smallest normal up to
    // the largest finite value (a NaN fails both) was met.
    bool any_bad() const { return least < 0x00FFFFFFu || greatest >= 0xFF000000u; }
};
struct NiStrictCheck {
    float operator()(float x) const { return ni_checked(x); }
};
template <class Compute>
auto ni_checked_fast(Compute&& compute) {
    NiNotingCheck noting;
    auto result = compute(noting);
    if (!noting.any_bad()) [[likely]]
        return result;
    NiStrictCheck strict;
    return compute(strict);
}

// The console's float-to-word conversion: NaN raises "cvt.w.s of NaN",
// 2^31 and above give 2147483647, below -2^31 -2147483648, the rest is
// truncated toward zero.
std::int32_t ni_cvt_w_s(float x);

// a / b, checked; a zero b of either sign raises "division by zero" (a NaN b
// divides).
float ni_divide(float a, float b);

// a - b as the vector unit's flags see it, unflushed. An infinite or NaN
// operand raises "<routine>: nonfinite beam operand"; a denormal difference
// "<routine>: denormal difference (WX zero flag not established)"; a -0.0
// difference "<routine>: -0 difference (WX sign flag not established)".
float ni_wx_difference(float a, float b, std::string_view routine);

// Bit 0x80 >> axis for every axis 0..2 whose ni_wx_difference(a, b) is
// negative.
std::uint8_t ni_outcode(std::span<const float, 3> a, std::span<const float, 3> b,
                        std::string_view routine);

// The matrix that turns row vectors about the axis (x, y, z) by the angle in
// radians, with the console's own sine and cosine (the sine first).
ZhMatrix& zh_axis_angle_matrix(ZhMatrix& out, float x, float y, float z, float angle);
// The same about the unit axis `axis` (0 x, 1 y, 2 z), for callers that know
// it: the Euler rows of every turning object, three a frame.
ZhMatrix& zh_unit_axis_angle_matrix(ZhMatrix& out, int axis, float angle);

// Each of q's four rows times r's upper 3x3, the row's fourth component kept.
void zh_rotate_rows(ZhMatrix& q, const ZhMatrix& r);

// Rows 0..2 of the matrix about X by `x` radians turned by the one about Y
// by `y`, then by the one about Z by `z` (zh_unit_axis_angle_matrix and
// zh_rotate_rows, the same bits and the same errors): the Euler rows of every
// turning object.
std::array<ZhVector, 3> zh_euler_rows(float x, float y, float z);

// a x b, each element summed from column 0 up, every product after the first
// added unchecked to the checked partial sum.
ZhMatrix ni_multiply_rows(const ZhMatrix& a, const ZhMatrix& b);

// p x m, summed as ni_multiply_rows sums a row.
ZhVector ni_transform_point(const ZhVector& p, const ZhMatrix& m);

}  // namespace tovik
