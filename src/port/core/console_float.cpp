#include "console_float.h"

#include <bit>
#include <cmath>
#include <cstdint>

// The console's results are only reproduced with plain IEEE single
// precision: reassociation, reciprocal tricks or flush-to-zero from
// fast-math would all change them.
#if defined(__FAST_MATH__)
#error "tovik_core must not be built with fast-math"
#endif

namespace tovik {

namespace console_float_detail {
namespace {

// The operand's exact value as a double. A denormal is rebuilt from its
// bits: converted by the processor it would read as zero under
// denormals-are-zero.
double widen(float v) {
    const std::uint32_t b = std::bit_cast<std::uint32_t>(v);
    if ((b & 0x7F800000u) != 0) {
        return static_cast<double>(v);
    }
    const double magnitude = static_cast<double>(static_cast<std::int32_t>(b & 0x007FFFFFu)) * 0x1.0p-149;
    return (b & 0x80000000u) != 0 ? -magnitude : magnitude;
}

// k rounded to an integer in the thread's rounding mode, |k| below 2^52:
// adding 2^52 leaves no fraction bits, and subtracting it again is exact.
double round_to_integer(double k) {
    constexpr double shift = 0x1.0p52;
    return k >= 0.0 ? (k + shift) - shift : (k - shift) + shift;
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
// to a whole number of denormal units: below 2^23 units it is a denormal
// (flushed), 2^23 units is the smallest normal.
float round_and_flush(double d) {
    if (!(std::fabs(d) < 0x1.0p-126)) {
        return static_cast<float>(d);  // normal, infinite or NaN
    }
    const double units = round_to_integer(d * 0x1.0p149);
    const float magnitude = std::fabs(units) >= 0x1.0p23 ? kSmallestNormal : 0.0f;
    return std::signbit(d) ? -magnitude : magnitude;
}

}  // namespace

float exact_add(float a, float b) {
    return round_and_flush(widen(a) + widen(b));
}

float exact_sub(float a, float b) {
    return round_and_flush(widen(a) - widen(b));
}

float exact_mul(float a, float b) {
    return round_and_flush(widen(a) * widen(b));
}

float exact_div(float a, float b) {
    const std::uint32_t bits_b = std::bit_cast<std::uint32_t>(b);
    if ((bits_b & 0x7FFFFFFFu) == 0) {
        if ((std::bit_cast<std::uint32_t>(a) & 0x7FFFFFFFu) == 0) {
            return std::bit_cast<float>(0x7F7FFFFFu);
        }
        const std::uint32_t sign = (std::bit_cast<std::uint32_t>(a) ^ bits_b) & 0x80000000u;
        return std::bit_cast<float>(0x7F7FFFFFu | sign);
    }
    return round_and_flush(widen(a) / widen(b));
}

}  // namespace console_float_detail

float unfused_multiply_add_probe(float a, float b, float c) {
    return a * b + c;
}

}  // namespace tovik
