/*
 * Turns a light vector into a stealth darkness level by measuring its length and rescaling what
 * lies above the chosen threshold, with a range check on each integer conversion.
 */
#include "darkness_level.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "flashlight.h"

namespace tovik {

namespace {

constexpr auto darkness_level_fail = raise_flashlight_error;
constexpr auto ck = flashlight_flush;

std::int32_t to_integer(float v) {
    const float t = std::trunc(v);
    // The negated test also rejects NaN, which fails both comparisons.
    if (!(t >= -2147483648.0f && t < 2147483648.0f))
        darkness_level_fail("value outside the integer range");
    return static_cast<std::int32_t>(t);
}

float to_float(std::int64_t i) {
    if (i > (1 << 24) || i < -(1 << 24))
        darkness_level_fail("integer not exactly representable as a float");
    return static_cast<float>(i);
}

}  // namespace

std::uint32_t darkness_level(float x, float y, float z, std::uint8_t threshold_choice,
                             std::uint8_t zero_level, std::uint32_t lit_threshold,
                             std::uint32_t dark_threshold) {
    const float xs = ck(x / 128.0f), ys = ck(y / 128.0f), zs = ck(z / 128.0f);
    const float length = ck(std::sqrt(ck(ck(zs * zs) + ck(ck(ys * ys) + ck(xs * xs)))));
    const std::int64_t m = to_integer(ck(ck(1.0f - length) * 100.0f));
    // Signed 64-bit values let an overlit, negative m compare correctly against an unsigned
    // threshold.
    const std::int64_t d = threshold_choice ? lit_threshold : dark_threshold;
    if (m < d) return 0;
    if (d == 100)
        darkness_level_fail("darkness threshold 100 (00133d70 divides by 100 - threshold)");
    // With x = 64, y = z = 0 and a threshold of 20, m is 50, scale is 1.25, and 37.5 truncates to
    // 37.
    const float scale = ck(100.0f / to_float(100 - d));
    const std::int32_t level = to_integer(ck(to_float(m - d) * scale));
    if (zero_level) return 0;
    return static_cast<std::uint32_t>(level);
}

}  // namespace tovik
