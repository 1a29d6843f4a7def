#pragma once
// The console's single-precision arithmetic. Its floating-point unit has no
// denormals: every sum, difference, product and quotient that IEEE rounding
// would leave denormal comes out as a zero of the same sign, and a division
// by zero saturates to the largest finite value instead of an infinity.
// Translated game code calls these helpers for every such operation so that
// results match the console bit for bit.

#include <bit>
#include <cmath>
#include <cstdint>

namespace tovik {

namespace console_float_detail {

// A denormal becomes a zero that keeps its sign; zeros, normal numbers,
// infinities and NaNs pass through unchanged.
inline float flush_denormal_result(float value) {
    // A magnitude below the smallest normal is a zero or a denormal; either
    // way the result is a zero of the value's sign. Kept in floating-point
    // registers: a compare and a mask instead of a round trip through
    // integer registers after every operation.
    if (std::fabs(value) < 0x1.0p-126f) {
        return std::copysign(0.0f, value);
    }
    return value;
}

}  // namespace console_float_detail

inline float add_flush_denormal(float a, float b) {
    return console_float_detail::flush_denormal_result(a + b);
}

inline float sub_flush_denormal(float a, float b) {
    return console_float_detail::flush_denormal_result(a - b);
}

inline float mul_flush_denormal(float a, float b) {
    return console_float_detail::flush_denormal_result(a * b);
}

// a / b as the console divides. A zero divisor (either sign) gives +FLT_MAX
// for a zero dividend and otherwise FLT_MAX negative exactly when the signs
// of a and b differ; any other divisor, NaN included, gives the IEEE
// quotient with a denormal result flushed. Never fails.
inline float div_flush_denormal(float a, float b) {
    const std::uint32_t bits_b = std::bit_cast<std::uint32_t>(b);
    if ((bits_b & 0x7FFFFFFFu) == 0) {
        if (a == 0.0f) {
            return std::bit_cast<float>(0x7F7FFFFFu);
        }
        const std::uint32_t sign = (std::bit_cast<std::uint32_t>(a) ^ bits_b) & 0x80000000u;
        return std::bit_cast<float>(0x7F7FFFFFu | sign);
    }
    return console_float_detail::flush_denormal_result(a / b);
}

// a * b + c written as one expression inside the core library. With
// contraction off it is two roundings; a build that fused it into one
// multiply-add would change results everywhere, so a test watches this.
float unfused_multiply_add_probe(float a, float b, float c);

}  // namespace tovik
