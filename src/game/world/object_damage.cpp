/*
 * Turns raw floats and header bytes into object state under one float rule: a checked result that
 * is NaN or infinite raises, and a denormal becomes a zero of its sign. Health goes through
 * object_flush to an integer before it picks a state, and a box centre goes through wx at each
 * step on its way to world space. The functions keep no state between calls.
 */
#include "object_damage.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tovik {

namespace {

[[noreturn]] void raise(const char* text) {
    throw std::runtime_error(std::string("Object damage: ") + text);
}

float flush_with(float x, const char* nonfinite_text) {
    if (!std::isfinite(x)) raise(nonfinite_text);
    if (std::fpclassify(x) == FP_SUBNORMAL) return std::copysign(0.0f, x);
    return x;
}

float wx(float x) {
    return flush_with(x, "nonfinite WX arithmetic");
}

// Builds the word from little-endian bytes whatever the host order: 00 00 80 3F gives 0x3F800000,
// which is 1.0. Span indexing checks no bounds, so the caller must check the size first.
float read_f32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    const std::uint32_t bits = static_cast<std::uint32_t>(bytes[offset]) |
                               static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
                               static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
                               static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
    return std::bit_cast<float>(bits);
}

}  // namespace

float object_flush(float x) {
    return flush_with(x, "nonfinite arithmetic");
}

std::int32_t zh_damage_float_to_int(float x) {
    const float flushed = object_flush(x);
    // Casting an out-of-range float to an integer is undefined, so the range is tested first. The
    // test is on the magnitude, so -2147483648.0 is refused too.
    if (!(std::fabs(flushed) < 2147483648.0f)) raise("value outside the integer range");
    return static_cast<std::int32_t>(flushed);
}

std::uint8_t object_damage_state(float health) {
    // 0.9 and -0.5 both truncate to 0 and give 3; 1.0 gives 0.
    return zh_damage_float_to_int(health) == 0 ? 3 : 0;
}

ZhMatrix object_transform(const std::array<float, 3>& position, const std::array<float, 9>& basis) {
    ZhMatrix m{};
    for (int row = 0; row < 3; ++row)
        m[row] = {basis[row * 3], basis[row * 3 + 1], basis[row * 3 + 2], 0.0f};
    m[3] = {position[0], position[1], position[2], 1.0f};
    return m;
}

WxmBounds read_wxm_header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kWxmHeaderSize) raise("a WXM file shorter than its header");
    WxmBounds bounds;
    for (std::size_t i = 0; i < 4; ++i) {
        bounds.min[i] = read_f32(bytes, 0x30 + 4 * i);
        bounds.max[i] = read_f32(bytes, 0x40 + 4 * i);
    }
    if (bytes[0x64] == 0) {
        bounds.min[3] = 1.0f;
        bounds.max[3] = 1.0f;
    }
    bounds.valid = true;
    return bounds;
}

ZhVector transform_wxm_bounds(const std::optional<ZhMatrix>& transform,
                              const std::optional<WxmBounds>& bounds) {
    if (!transform) return {0.0f, 0.0f, 0.0f, 1.0f};
    const ZhMatrix& m = *transform;
    if (!bounds || !bounds->valid) return m[3];
    ZhVector c;
    // The w components are averaged as well: 1 and 1 give 1, which lets row 3 add its full
    // translation below.
    for (int i = 0; i < 4; ++i) c[i] = wx(wx(bounds->max[i] + bounds->min[i]) * 0.5f);
    ZhVector out;
    for (int k = 0; k < 4; ++k) {
        float t = wx(c[0] * m[0][k]);
        t = wx(c[1] * m[1][k] + t);
        t = wx(c[2] * m[2][k] + t);
        out[k] = wx(c[3] * m[3][k] + t);
    }
    return out;
}

ZhVector wxm_bounds_of(const std::optional<ZhMatrix>& transform,
                       const std::optional<WxmBounds>& bounds) {
    return transform_wxm_bounds(transform, bounds);
}

}  // namespace tovik
