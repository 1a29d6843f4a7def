#pragma once
// The console's single-precision arithmetic. Its floating-point unit has no
// denormals: every sum, difference, product and quotient that IEEE rounding
// would leave denormal comes out as a zero of the same sign, and a division
// by zero saturates to the largest finite value instead of an infinity.
// Translated game code calls these helpers for every such operation so that
// results match the console bit for bit.
//
// The results are defined by IEEE rounding (denormal range included) and
// then the flush, whatever the calling thread's MXCSR holds. The game thread
// runs with flush-to-zero and denormals-are-zero, and those bits differ from
// the definition in two ways: a tiny result that IEEE rounds up to the
// smallest normal becomes zero, and a denormal operand is read as zero. So
// each helper lets the hardware compute first and keeps its result only
// where neither bit can have changed it; the rare rest is computed again
// from the operands' bit patterns, independently of the register.

#include <bit>
#include <cmath>
#include <cstdint>

namespace tovik {

namespace console_float_detail {

inline constexpr float kSmallestNormal = 0x1.0p-126f;

// The checks of the common path look at the result's bits shifted left by
// one (the magnitude without the sign): a move to an integer register and a
// compare, which the processor overlaps with the surrounding float work
// better than a mask and a float compare.
inline std::uint32_t doubled_magnitude(float v) {
    return std::bit_cast<std::uint32_t>(v) << 1;
}

// A sum or difference of magnitude at least 2^-100 (or a NaN) is right as
// the hardware gives it under any control bits: it is not tiny, and a
// denormal operand read as zero is below half a unit of it, so under
// round-to-nearest (the program's mode) it cannot have changed the rounded
// value.
inline bool sum_unaffected(float v) {
    return doubled_magnitude(v) >= (0x0D800000u << 1);
}

// From the smallest normal up to and including infinity, not a NaN.
inline bool normal_or_infinite(float v) {
    return doubled_magnitude(v) - (0x00800000u << 1) <= ((0x7F800000u - 0x00800000u) << 1);
}

// From the smallest normal up to the largest finite value.
inline bool normal(float v) {
    return doubled_magnitude(v) - (0x00800000u << 1) < ((0x7F800000u - 0x00800000u) << 1);
}

// The operand's exact value as a double. A denormal is rebuilt from its
// bits: converted by the processor it would read as zero under
// denormals-are-zero.
inline double widen(float v) {
    const std::uint32_t b = std::bit_cast<std::uint32_t>(v);
    if ((b & 0x7F800000u) != 0) {
        return static_cast<double>(v);
    }
    const double magnitude =
        static_cast<double>(static_cast<std::int32_t>(b & 0x007FFFFFu)) * 0x1.0p-149;
    return (b & 0x80000000u) != 0 ? -magnitude : magnitude;
}

// d is the exact result of an operation on two floats, or that result
// rounded to double; rounding it once more to single precision gives the
// single-precision IEEE result (53 bits are more than twice 24 plus two, so
// the double rounding cannot land differently). Then the flush.
//
// Operands that are floats keep every double result normal (products and
// quotients of floats stay far inside the double range), so the control
// bits never touch the double arithmetic. Only the last step, to single
// precision, could be flushed; a result that may be tiny is rounded by hand
// to a whole number of denormal units in the thread's rounding mode (adding
// 2^52 leaves no fraction bits, subtracting it again is exact): below 2^23
// units it is a denormal (flushed), 2^23 units is the smallest normal.
inline float round_and_flush(double d) {
    if (!(std::fabs(d) < 0x1.0p-126)) {
        return static_cast<float>(d);  // normal, infinite or NaN
    }
    constexpr double shift = 0x1.0p52;
    const double units = std::fabs(d) * 0x1.0p149;
    const bool up = std::signbit(d) ? ((-units - shift) + shift) <= -0x1.0p23
                                    : ((units + shift) - shift) >= 0x1.0p23;
    const float magnitude = up ? kSmallestNormal : 0.0f;
    return std::signbit(d) ? -magnitude : magnitude;
}

// The defined results computed without relying on the control bits (the
// thread's rounding mode is still honoured). Inline, so that the rare path
// costs no call: a call would make the compiler keep every live float of
// the caller out of the registers the call may clobber.
inline float exact_add(float a, float b) {
    return round_and_flush(widen(a) + widen(b));
}
inline float exact_sub(float a, float b) {
    return round_and_flush(widen(a) - widen(b));
}
inline float exact_mul(float a, float b) {
    return round_and_flush(widen(a) * widen(b));
}

// Division applies the zero-divisor rule first.
inline float exact_div(float a, float b) {
    const std::uint32_t bits_a = std::bit_cast<std::uint32_t>(a);
    const std::uint32_t bits_b = std::bit_cast<std::uint32_t>(b);
    if ((bits_b & 0x7FFFFFFFu) == 0) {
        if ((bits_a & 0x7FFFFFFFu) == 0) {
            return std::bit_cast<float>(0x7F7FFFFFu);
        }
        return std::bit_cast<float>(0x7F7FFFFFu | ((bits_a ^ bits_b) & 0x80000000u));
    }
    return round_and_flush(widen(a) / widen(b));
}

}  // namespace console_float_detail

inline float add_flush_denormal(float a, float b) {
    const float sum = a + b;
    if (console_float_detail::sum_unaffected(sum)) [[likely]] {
        return sum;
    }
    return console_float_detail::exact_add(a, b);
}

inline float sub_flush_denormal(float a, float b) {
    const float difference = a - b;
    if (console_float_detail::sum_unaffected(difference)) [[likely]] {
        return difference;
    }
    return console_float_detail::exact_sub(a, b);
}

// A normal or infinite product is the IEEE one under any control bits:
// flush-to-zero only ever gives zero, and an operand read as zero gives a
// zero or a NaN.
inline float mul_flush_denormal(float a, float b) {
    const float product = a * b;
    if (console_float_detail::normal_or_infinite(product)) [[likely]] {
        return product;
    }
    return console_float_detail::exact_mul(a, b);
}

// a / b as the console divides. A zero divisor (either sign) gives +FLT_MAX
// for a zero dividend and otherwise FLT_MAX negative exactly when the signs
// of a and b differ; any other divisor, NaN and denormals included, gives
// the IEEE quotient with a denormal result flushed. Never fails.
//
// A finite normal quotient is the IEEE one under any control bits: a zero
// divisor, or a denormal one read as zero, gives an infinity or a NaN, and a
// denormal dividend read as zero gives a zero.
inline float div_flush_denormal(float a, float b) {
    const float quotient = a / b;
    if (console_float_detail::normal(quotient)) [[likely]] {
        return quotient;
    }
    return console_float_detail::exact_div(a, b);
}

// A nonzero value below the smallest normal becomes a zero of its sign;
// everything else (zeros, infinities, NaN included) is returned unchanged.
// Tested on the bits: under denormals-are-zero a float compare reads the
// denormal as zero and would let it through.
inline float flush_denormal(float x) {
    const std::uint32_t b = std::bit_cast<std::uint32_t>(x);
    if ((b & 0x7F800000u) == 0) return std::bit_cast<float>(b & 0x80000000u);
    return x;
}

namespace console_float_detail {

// The IEEE single-precision value nearest d (denormal range included, in the
// thread's rounding mode), kept as a double so that no control bit can touch
// a denormal on the way.
inline double round_to_single(double d) {
    if (!(std::fabs(d) < 0x1.0p-126)) {
        return static_cast<double>(static_cast<float>(d));
    }
    constexpr double shift = 0x1.0p52;
    const double units = std::fabs(d) * 0x1.0p149;
    const double whole = std::signbit(d) ? -((-units - shift) + shift) : (units + shift) - shift;
    return std::copysign(whole * 0x1.0p-149, d);
}

inline float exact_mul_add(float a, float b, float c) {
    return round_and_flush(round_to_single(widen(b) * widen(c)) + widen(a));
}

}  // namespace console_float_detail

// b * c + a: the product rounded to single precision (unflushed), then the
// sum, and only the sum flushed.
//
// The hardware's sum is kept when the product is the IEEE one under any
// control bits (normal or infinite, or an operand is an exact zero) and a is
// read as it stands (not denormal, or far below the sum): the exact sum of
// two such values either rounds to a normal, which no control bit changes,
// or lies in the denormal range, where it is exact and both flush-to-zero
// and the flush give the zero of its sign.
inline float mul_add_flush(float a, float b, float c) {
    using namespace console_float_detail;
    const float product = b * c;
    const float sum = product + a;
    const std::uint32_t bits_a = std::bit_cast<std::uint32_t>(a);
    const bool product_right = normal_or_infinite(product) ||
                               (std::bit_cast<std::uint32_t>(b) << 1) == 0 ||
                               (std::bit_cast<std::uint32_t>(c) << 1) == 0;
    const bool a_read = (bits_a & 0x7F800000u) != 0 || (bits_a << 1) == 0;
    if (product_right && (a_read || sum_unaffected(sum))) [[likely]] {
        return flush_denormal(sum);
    }
    return exact_mul_add(a, b, c);
}

// 1 / x, with the largest finite value of x's sign for either zero.
inline float reciprocal_flush(float x) {
    return div_flush_denormal(1.0f, x);
}

// A 32-bit pattern as the console's vector units read it: they have no
// denormals, infinities or NaNs. Biased exponent 0 is a zero of the pattern's
// sign whatever the mantissa; exponent 255 is the ordinary value
// (1 + mantissa / 2^23) x 2^128; everything else is the usual value.
inline double console_float_to_double(std::uint32_t bits) {
    const std::uint32_t exponent = (bits >> 23) & 0xFFu;
    double magnitude = 0.0;
    if (exponent == 0xFFu) {
        magnitude = (1.0 + static_cast<double>(bits & 0x007FFFFFu) * 0x1.0p-23) * 0x1.0p128;
    } else if (exponent != 0) {
        magnitude = static_cast<double>(std::bit_cast<float>(bits & 0x7FFFFFFFu));
    }
    return (bits & 0x80000000u) != 0 ? -magnitude : magnitude;
}

// The console's float-to-word conversion: saturating at both ends (compared
// in double precision), truncating toward zero; a NaN is refused with
// "IE screen cvt.w.s: NaN conversion is not hosted".
std::int32_t cvt_w_s(float x);

// A unit colour component to a byte's worth: x * 255 converted as the
// console does, past 2^31 folded down by 2^31 first. Callers keep the low
// 8 bits.
std::int32_t unit_to_byte(float x);

// The loading screen's clock to milliseconds: the cycle sum a + b as a float
// divided by 5.76, added to c, then divided by 100 with the console's 31-step
// restoring division (dividends of 100 x 2^31 or more lose high bits).
std::uint32_t clock_to_milliseconds(std::uint32_t a, std::uint32_t b, std::uint64_t c);

// a * b + c written as one expression inside the core library. With
// contraction off it is two roundings; a build that fused it into one
// multiply-add would change results everywhere, so a test watches this.
float unfused_multiply_add_probe(float a, float b, float c);

}  // namespace tovik
