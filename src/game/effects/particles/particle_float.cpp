/*
 * Carries out particle and sky-layer arithmetic through the flushed add, sub and mul, so a
 * formula's grouping here fixes how its result rounds. Scalar helpers carry the small vector
 * operations, and those carry the rotation matrices, bases and point transforms. The bounds
 * functions are stricter: they stop through raise_particle_error on operands or results outside
 * their rules. State between calls lives in the caller's SkyLayerDrift, which sky_layer_drift_step
 * updates in place.
 */
#include "particle_float.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "sky_guard.h"
#include "zh_math.h"

namespace tovik::particle {

namespace {

using flushed::add;
using flushed::mul;
using flushed::sub;

bool exponent_255(float v) { return (std::bit_cast<std::uint32_t>(v) & 0x7F800000u) == 0x7F800000u; }
// Both zeros pass as not denormal, because the mantissa must be nonzero: 0x00000001 is one,
// 0x80000000 is not.
bool denormal(float v) {
    const auto b = std::bit_cast<std::uint32_t>(v);
    return (b & 0x7F800000u) == 0 && (b & 0x007FFFFFu) != 0;
}

constexpr std::uint32_t kBoundsAdd = 0x003a2ae0;
constexpr std::uint32_t kBoundsMinMax = 0x003a2b1c;
constexpr std::uint32_t kBoundsScale = 0x0039447c;

float bounds_add(float a, float b) {
    if (exponent_255(a) || exponent_255(b) || denormal(a) || denormal(b))
        raise_particle_error("a VADD operand with exponent 255 or a denormal in the effect bounds",
                             kBoundsAdd);
    // Both operands are finite by now, so a non-finite sum can only mean that the addition left
    // the float range.
    const float sum = add(a, b);
    if (!std::isfinite(sum))
        raise_particle_error("a VADD overflow in the effect bounds (the WX clamp)", kBoundsAdd);
    return sum;
}

float bounds_pick(float current, float candidate, bool larger) {
    if (exponent_255(current) || exponent_255(candidate) || denormal(current) ||
        denormal(candidate))
        raise_particle_error(
            "a VMINI / VMAX operand with exponent 255 or a denormal in the effect bounds",
            kBoundsMinMax);
    // With NaN and denormals already refused, only +0 and -0 compare equal with different bits.
    // The comparisons below could not order them and would just keep current, so the case is
    // refused.
    if (current == candidate &&
        std::bit_cast<std::uint32_t>(current) != std::bit_cast<std::uint32_t>(candidate))
        raise_particle_error("a VMINI / VMAX of +0 against -0 in the effect bounds",
                             kBoundsMinMax);
    if (larger) return candidate > current ? candidate : current;
    return candidate < current ? candidate : current;
}

// Unlike bounds_add, this accepts denormal operands and flushes them before multiplying; only
// infinity, NaN and an overflowing product raise.
float bounds_scale(float component, float k) {
    if (!std::isfinite(k) || !std::isfinite(component))
        raise_particle_error("a bounds scale operand with exponent 255 (the ZH FPU)", kBoundsScale);
    const float product = mul(flush_denormal(component), flush_denormal(k));
    if (!std::isfinite(product))
        raise_particle_error("a bounds scale product past the float range (the ZH FPU clamp)",
                             kBoundsScale);
    return product;
}

}  // namespace

void raise_particle_error(std::string_view reason, std::uint32_t code) {
    // The console formats into a 160-byte buffer; the reasons all fit.
    char buffer[160];
    // A string_view need not end in a zero byte, which %s relies on, hence the copy.
    const std::string text(reason);
    // The fixed text and the code take 38 of the 159 usable characters. A reason longer than 121
    // would be cut, and the code would be lost with it.
    std::snprintf(buffer, sizeof buffer, "particle runtime: unhosted %s (%08x)", text.c_str(),
                  static_cast<unsigned>(code));
    throw std::runtime_error(buffer);
}

float particle_div(float a, float b) {
    if (b == 0.0f) {
        // A zero dividend counts as +1, so its own sign is dropped: -0 / +0 gives FLT_MAX and +0 /
        // -0 gives -FLT_MAX, while -3 / -0 gives FLT_MAX.
        const float signed_a = a == 0.0f ? 1.0f : a;
        const bool negative = std::signbit(signed_a) != std::signbit(b);
        return negative ? -FLT_MAX : FLT_MAX;
    }
    return div_flush_denormal(a, b);
}

std::int32_t particle_to_int(float value) {
    // The limits are handled before the cast because converting NaN or an out-of-range float to an
    // integer is undefined. 2147483647.0f rounds to 2^31, so the largest value that reaches the
    // cast is 2147483520.
    if (std::isnan(value) || value <= -2147483648.0f) return INT32_MIN;
    if (value >= 2147483647.0f) return INT32_MAX;
    return static_cast<std::int32_t>(value);
}

Quad vec4_add(const Quad& a, const Quad& b) {
    return {add(a[0], b[0]), add(a[1], b[1]), add(a[2], b[2]), add(a[3], b[3])};
}
Quad vec4_sub(const Quad& a, const Quad& b) {
    return {sub(a[0], b[0]), sub(a[1], b[1]), sub(a[2], b[2]), sub(a[3], b[3])};
}
Quad vec4_scale(const Quad& a, float s) {
    return {mul(a[0], s), mul(a[1], s), mul(a[2], s), mul(a[3], s)};
}
Quad vec4_madd(const Quad& a, const Quad& b, float s) {
    Quad r;
    for (int k = 0; k < 4; ++k) r[k] = mul_add_flush(a[k], b[k], s);
    return r;
}
// Subtracting from zero turns either zero into +0, where flipping the sign bit would make -0 out
// of +0.
Quad vec4_negate(const Quad& a) {
    return {sub(0.0f, a[0]), sub(0.0f, a[1]), sub(0.0f, a[2]), sub(0.0f, a[3])};
}
Quad vec3_cross(const Quad& a, const Quad& b) {
    return {sub(mul(a[1], b[2]), mul(a[2], b[1])), sub(mul(a[2], b[0]), mul(a[0], b[2])),
            sub(mul(a[0], b[1]), mul(a[1], b[0])), 0.0f};
}
float vec3_dot(const Quad& a, const Quad& b) {
    return add(add(mul(a[0], b[0]), mul(a[1], b[1])), mul(a[2], b[2]));
}
float vec3_length_squared(const Quad& a) { return vec3_dot(a, a); }
float vec3_length(const Quad& a) {
    const float q = vec3_length_squared(a);
    return add(static_cast<float>(std::sqrt(static_cast<double>(std::fabs(q)))), 0.0f);
}
// The fourth component is copied unscaled. A zero vector takes the FLT_MAX factor and stays zero,
// where a plain reciprocal would give infinity and then NaN.
Quad vec3_normalize(const Quad& a) {
    const float q = vec3_length_squared(a);
    const float s = q > 0.0f ? static_cast<float>(1.0 / std::sqrt(static_cast<double>(q))) : FLT_MAX;
    return {mul(a[0], s), mul(a[1], s), mul(a[2], s), a[3]};
}
Quad vec3_normalize_checked(const Quad& a) {
    const float q = vec3_length_squared(a);
    if (!std::isfinite(q))
        raise_particle_error("a squared length past the float range (the WX clamp)", 0x00132030);
    // The root and reciprocal are taken in single precision here, against double in
    // vec3_normalize, so the two can differ in the last bits and are not interchangeable.
    const float s = q != 0.0f ? flush_denormal(1.0f / std::sqrt(std::fabs(q))) : FLT_MAX;
    return {mul(a[0], s), mul(a[1], s), mul(a[2], s), a[3]};
}
Quad vec3_clamp_difference(const Quad& a, const Quad& b, float limit) {
    const Quad d = vec4_sub(a, b);
    // A zero difference leaves early so that the divisions below never see a zero length from it.
    if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) return d;
    const float length = vec3_length(d);
    // A difference within the limit is returned without rescaling, so it gains no rounding. Beyond
    // it, (3, 4, 0) with limit 2.5 has length 5 and becomes (1.5, 2, 0).
    if (limit >= length) return d;
    return {mul(particle_div(d[0], length), limit), mul(particle_div(d[1], length), limit),
            mul(particle_div(d[2], length), limit), mul(d[3], limit)};
}

// (a, b, c) must have unit length, since nothing here normalises it. The rows are the images of
// the axes for row vectors: a quarter turn about (0, 0, 1) has s = 1, c0 = 0, g = 1, giving row 0
// = (0, 1, 0) and row 1 = (-1, 0, 0).
QuadMatrix axis_angle_matrix(float a, float b, float c, float angle) {
    const float s = zh_math::sinf(angle);
    const float c0 = zh_math::cosf(angle);
    const float g = sub(1.0f, c0);
    auto m3 = [](float x, float y, float z) { return mul(mul(x, y), z); };
    return {Quad{add(m3(a, a, g), c0), add(m3(a, b, g), mul(c, s)), sub(m3(a, c, g), mul(b, s)), 0.0f},
            Quad{sub(m3(a, b, g), mul(c, s)), add(m3(b, b, g), c0), add(m3(b, c, g), mul(a, s)), 0.0f},
            Quad{add(m3(a, c, g), mul(b, s)), sub(m3(b, c, g), mul(a, s)), add(m3(c, c, g), c0), 0.0f},
            Quad{0.0f, 0.0f, 0.0f, 1.0f}};
}

std::array<Quad, 3> basis_from_direction(const Quad& v) {
    constexpr Quad kZ{0.0f, 0.0f, 1.0f, 0.0f};
    // The cross product with z is (v.y, -v.x, 0), so it vanishes when v has no x or y part. For v
    // = (0, 1, 0) the side is (1, 0, 0) and the basis is the identity.
    const Quad side = vec3_cross(v, kZ);
    if (side[0] != 0.0f || side[1] != 0.0f || side[2] != 0.0f) {
        const Quad row0 = vec3_normalize(side);
        const Quad row1 = vec3_normalize(v);
        return {row0, row1, vec3_cross(row0, row1)};
    }
    if (v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f)
        return {Quad{1, 0, 0, 0}, Quad{0, 1, 0, 0}, Quad{0, 0, 1, 0}};
    const Quad auxiliary = std::fabs(v[2]) < 0.707f ? kZ : Quad{1.0f, 0.0f, 0.0f, 0.0f};
    const Quad row1 = vec3_normalize(v);
    const Quad row0 = vec3_normalize(vec3_cross(v, auxiliary));
    return {row0, row1, vec3_cross(row0, row1)};
}

Quad apply_axes(const Quad& row0, const Quad& row1, const Quad& row2, const Quad& v, float w) {
    Quad r;
    for (int k = 0; k < 3; ++k)
        r[k] = add(add(mul(row0[k], v[0]), mul(row1[k], v[1])), mul(row2[k], v[2]));
    r[3] = w;
    return r;
}

// This is the product placement x rows, so a point sent through the result goes through placement
// first and rows second. Swapping the arguments changes the transform.
QuadMatrix place_rows(const QuadMatrix& placement, const QuadMatrix& rows) {
    QuadMatrix result;
    for (std::size_t k = 0; k < 4; ++k) result[k] = transform_point(rows, placement[k]);
    return result;
}

Quad transform_point(const QuadMatrix& m, const Quad& p) {
    Quad r;
    for (std::size_t c = 0; c < 4; ++c) {
        // The sum starts from the first product instead of zero, which keeps a -0 result that
        // adding to +0 would lose.
        float sum = mul(p[0], m[0][c]);
        for (std::size_t j = 1; j < 4; ++j) sum = add(sum, mul(p[j], m[j][c]));
        r[c] = sum;
    }
    return r;
}

EffectBounds join_translated_bounds(const EffectBounds& local, const Quad& offset) {
    EffectBounds result = local;
    // The corners are read from local, not result, so the widening in the first pass does not feed
    // the second. A span of 0 to 2 moved by 5 gives 5 and 7, and joins to 0 to 7.
    for (const Quad* corner : {&local.min, &local.max}) {
        Quad p;
        // The fourth component goes through the operand checks too, although only x, y and z are
        // joined; the result keeps local's w.
        for (int k = 0; k < 4; ++k) p[k] = bounds_add((*corner)[k], offset[k]);
        for (int k = 0; k < 3; ++k) {
            result.min[k] = bounds_pick(result.min[k], p[k], false);
            result.max[k] = bounds_pick(result.max[k], p[k], true);
        }
    }
    return result;
}

float sky_layer_drift_step(SkyLayerDrift& layer) {
    auto guard = [](float v) { return sky_check_float(v); };
    // The phase advances even when flag 0x08 holds the drift values.
    layer.phase = guard(add(layer.phase, layer.phase_rate));
    if ((layer.flags & 0x08u) == 0)
        for (std::size_t k = 0; k < 4; ++k) layer.drift[k] = guard(add(layer.drift[k], layer.rates[k]));
    if ((layer.flags & 0x04u) != 0) {
        const float limit = layer.wrap_limit;
        // Crossing one end jumps to the other and drops the excess: with limit 10, a phase of 10.5
        // becomes -10, and -10.5 becomes 10.
        if (!(limit >= layer.phase)) layer.phase = guard(sub(0.0f, limit));
        if (layer.phase < guard(sub(0.0f, limit))) layer.phase = limit;
    }
    // The outputs are computed after the wrap, so they follow the wrapped phase. The fourth output
    // stays 1, and its coefficient's product is returned instead.
    for (std::size_t k = 0; k < 3; ++k) layer.outputs[k] = guard(mul(layer.coefficients[k], layer.phase));
    layer.outputs[3] = 1.0f;
    return guard(mul(layer.coefficients[3], layer.phase));
}

// The corners are not sorted again after scaling, so min stays at or below max only while k is not
// negative.
EffectBounds scale_effect_bounds(const EffectBounds& bounds, float k) {
    EffectBounds result = bounds;
    for (Quad* corner : {&result.min, &result.max})
        for (int c = 0; c < 2; ++c) (*corner)[c] = bounds_scale((*corner)[c], k);
    return result;
}

}  // namespace tovik::particle
