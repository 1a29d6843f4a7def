#pragma once
// The console's single-precision math library, reproduced bit for bit so that
// angles, curves and aim computations match what the console computed.
//
// The routines follow the classic single-precision fdlibm algorithms for a
// unit without infinities, NaNs or denormals: every addition, subtraction
// and multiplication flushes a denormal result to a signed zero, every
// division saturates like the console's (console_float.h), and the constants
// are the console's own bit patterns. Inputs the console could never have
// produced (infinities, NaNs) and results it would have saturated are refused
// with a std::runtime_error naming the function and, where known, the
// console routine, so such a case is found instead of silently diverging.

#include <cstdint>
#include <string_view>

namespace tovik::zh_math {

float acosf(float x);
float asinf(float x);
float atanf(float x);
float atan2f(float y, float x);
float cosf(float x);
float sinf(float x);
float tanf(float x);
float powf(float x, float y);
// x * 2^n with the console's limits: a zero or denormal x is returned as it
// is, a result exponent above 254 is refused, one below 1 is a signed zero.
float scalbnf(float x, std::int32_t n);

// x = n * pi/2 + (y0 + y1), |y0 + y1| <= pi/4 (about).
struct RemPio2 {
    std::int32_t n = 0;
    float y0 = 0.0f;
    float y1 = 0.0f;
};

// Argument reduction for cosf, sinf and tanf; `name` is the calling function
// and starts the message that refuses a non-finite x.
RemPio2 rem_pio2f(float x, std::string_view name);

// The large-argument kernel: `tx` holds `nx` (1 to 3) 8-bit chunks of the
// argument scaled by 2^-e0. Returns n AND 7 with the two-float remainder.
RemPio2 kernel_rem_pio2f(const float* tx, std::int32_t e0, std::int32_t nx);

}  // namespace tovik::zh_math
