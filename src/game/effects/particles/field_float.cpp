/*
 * Replaces two float steps that plain C++ leaves infinite or undefined: dividing by zero gives a
 * signed largest float, and converting an out-of-range value to integer throws.
 */
#include "field_float.h"

#include <cmath>
#include <stdexcept>

namespace tovik::particle {

float console_divide(float a, float b) {
    if (b == 0.0f) {
        constexpr float kLargest = 3.4028235e38f;
        return std::signbit(a) == std::signbit(b) ? kLargest : -kLargest;
    }
    return flush_denormal(a / b);
}

std::int32_t word_conversion(float x, const std::string& prefix) {
    if (!(std::fabs(x) < 2147483648.0f)) throw std::runtime_error(prefix + "cvt.w.s out of range");
    return static_cast<std::int32_t>(x);
}

}  // namespace tovik::particle
