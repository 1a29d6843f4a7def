/*
 * Turns console floats into integers through one saturating conversion that the colour and clock
 * routines share, so a NaN colour throws.
 */
#include "console_float.h"

#include <cmath>
#include <stdexcept>

// The console's results are only reproduced with plain IEEE single
// precision: reassociation, reciprocal tricks or flush-to-zero from
// fast-math would all change them.
#if defined(__FAST_MATH__)
#error "tovik_core must not be built with fast-math"
#endif

namespace tovik {

float unfused_multiply_add_probe(float a, float b, float c) {
    return a * b + c;
}

std::int32_t cvt_w_s(float x) {
    if (std::isnan(x)) throw std::runtime_error("IE screen cvt.w.s: NaN conversion is not hosted");
    const double wide = static_cast<double>(x);
    // Both ends are settled before the cast, which is undefined for values outside the integer
    // range.
    if (wide >= 2147483647.0) return 2147483647;
    if (wide <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(wide);
}

std::int32_t unit_to_byte(float x) {
    float y = mul_flush_denormal(x, 255.0f);
    // Folded only once, so a product of 2^32 or more still saturates to 2147483647.
    if (y >= 2147483648.0f) y = sub_flush_denormal(y, 2147483648.0f);
    return cvt_w_s(y);
}

std::uint32_t clock_to_milliseconds(std::uint32_t a, std::uint32_t b, std::uint64_t c) {
    // The integer sum wraps at 2^32 before it becomes a float.
    const float cycles = static_cast<float>(a + b);
    const std::int32_t d = cvt_w_s(div_flush_denormal(cycles, 5.76f));
    std::int64_t n =
        static_cast<std::int64_t>(c + static_cast<std::uint64_t>(static_cast<std::int64_t>(d)));
    std::int64_t divisor = std::int64_t{100} << 30;
    std::uint32_t bit = 1u << 30, result = 0;
    // For n = 250 the last two steps try 200 and 100: the first fits and adds 2, the remaining 50
    // is too small, so the result is 2.
    for (int step = 0; step < 31; ++step) {
        if (n - divisor >= 0) {
            n -= divisor;
            result += bit;
        }
        divisor >>= 1;
        bit >>= 1;
    }
    return result;
}

}  // namespace tovik
