/*
 * Funnels values through burning_checked after each operation, so a bad value raises at the step
 * that produced it instead of reaching an integer conversion.
 */
#include "burning_arithmetic.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "console_float.h"

namespace tovik {

namespace {

[[noreturn]] void burning_arithmetic_fail(const char* message) {
    throw std::runtime_error(std::string("Actor burning: ") + message);
}

// Up to 2^24 every integer has an exact float; beyond it the countdown would start from a rounded
// count.
constexpr std::int32_t kExactIntegers = 0x1000000;

}  // namespace

float burning_checked(float x) {
    if (!std::isfinite(x)) burning_arithmetic_fail("nonfinite arithmetic");
    return flush_denormal(x);
}

std::int32_t zh_float_to_int_checked(float x) {
    const float checked = burning_checked(x);
    // Casting a float outside the int32 range is undefined in C++, so the bound is tested first.
    if (!(std::fabs(checked) < 2147483648.0f))
        burning_arithmetic_fail("cvt.w.s outside the integer range");
    return static_cast<std::int32_t>(checked);
}

std::int32_t zh_tenths(float x) {
    // For example, 2.57 becomes 2570, then 25.7, and yields 25.
    return zh_float_to_int_checked(
        burning_checked(div_flush_denormal(burning_checked(mul_flush_denormal(x, 1000.0f)), 100.0f)));
}

std::int32_t count_down_frames(std::int32_t count, float dt) {
    if (count <= 0) return count;
    if (count > kExactIntegers)
        burning_arithmetic_fail("cvt.s.w of an integer that is not exactly representable");
    const float left = burning_checked(
        sub_flush_denormal(static_cast<float>(count), burning_checked(mul_flush_denormal(dt, 15.0f))));
    // Truncation makes a short step cost a whole frame: count 10 with dt 0.01 leaves 9.85, stored
    // as 9. An overshoot to -4 becomes 0.
    return std::max(0, zh_float_to_int_checked(left));
}

}  // namespace tovik
