/*
 * Flushed single-precision vector arithmetic, and on top of it the steps of a shadow projection.
 * shadow_look_at builds a view matrix, projector_frame a perspective matrix with its texture
 * mapping, and clip_box_flags_flushed sorts a box against a clip matrix it is given.
 * depth_fog_level turns a point's clip w into a fog level, the range silhouette_level scales by.
 * Nothing is kept between calls, and failures leave through raise_shadow_error as exceptions.
 */
#include "shadow_vector.h"

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "zh_math.h"

namespace tovik {

void raise_shadow_error(std::string_view text) {
    throw std::runtime_error("shadow: " + std::string(text));
}

ConsoleVector vec_add_flushed(const ConsoleVector& a, const ConsoleVector& b) {
    return {add_flush_denormal(a[0], b[0]), add_flush_denormal(a[1], b[1]),
            add_flush_denormal(a[2], b[2]), add_flush_denormal(a[3], b[3])};
}

ConsoleVector vec_sub_flushed(const ConsoleVector& a, const ConsoleVector& b) {
    return {sub_flush_denormal(a[0], b[0]), sub_flush_denormal(a[1], b[1]),
            sub_flush_denormal(a[2], b[2]), sub_flush_denormal(a[3], b[3])};
}

ConsoleVector vec_scale_flushed(const ConsoleVector& v, float s) {
    return {mul_flush_denormal(v[0], s), mul_flush_denormal(v[1], s), mul_flush_denormal(v[2], s),
            mul_flush_denormal(v[3], s)};
}

ConsoleVector vec_negate_flushed(const ConsoleVector& v) {
    return vec_sub_flushed({0.0f, 0.0f, 0.0f, 0.0f}, v);
}

float dot3_flushed(const ConsoleVector& a, const ConsoleVector& b) {
    // Float addition is not associative, so x and y are summed before z; regrouping can change the
    // last bit of every length and normal built on this.
    const float xy = add_flush_denormal(mul_flush_denormal(a[1], b[1]), mul_flush_denormal(a[0], b[0]));
    return add_flush_denormal(mul_flush_denormal(a[2], b[2]), xy);
}

float length_squared_flushed(const ConsoleVector& v) {
    return dot3_flushed(v, v);
}

float length_flushed(const ConsoleVector& v) {
    return flush_denormal(std::sqrt(std::fabs(length_squared_flushed(v))));
}

ConsoleVector cross_flushed(const ConsoleVector& u, const ConsoleVector& v) {
    // flush(flush(p) - q) with q unflushed is flush(flush(p) + (-a) b).
    return {mul_add_flush(mul_flush_denormal(v[2], u[1]), -u[2], v[1]),
            mul_add_flush(mul_flush_denormal(v[0], u[2]), -v[2], u[0]),
            mul_add_flush(mul_flush_denormal(v[1], u[0]), -u[1], v[0]), 0.0f};
}

ConsoleVector normalize_or_fail(const ConsoleVector& v, std::string_view text) {
    const float q = length_squared_flushed(v);
    // Squares that underflow count as zero length: (1e-20, 0, 0) squares to a denormal, is flushed
    // to 0 and raises.
    if (shadow_zero(q)) raise_shadow_error(text);
    const float r = div_flush_denormal(1.0f, std::sqrt(std::fabs(q)));
    return {mul_flush_denormal(v[0], r), mul_flush_denormal(v[1], r), mul_flush_denormal(v[2], r), v[3]};
}

float shadow_divide(float a, float b) {
    if (shadow_zero(b)) raise_shadow_error("division by zero");
    return div_flush_denormal(a, b);
}

void require_finite_vector(const ConsoleVector& v, std::string_view text) {
    for (const float c : v)
        if (shadow_not_finite(c)) raise_shadow_error(text);
}

void require_finite_matrix(const ConsoleMatrix& m, std::string_view text) {
    for (const float c : m)
        if (shadow_not_finite(c)) raise_shadow_error(text);
}

ConsoleMatrix shadow_look_at(const ConsoleVector& position, const ConsoleVector& direction) {
    const float limit = std::bit_cast<float>(0x3F34FDF4u);  // 0.707
    // The z axis serves as up until the direction leans too close to it, then the x axis does. The
    // component is read before normalizing, so pass a unit direction: (0, 0, 0.5) would keep z as
    // up, and the parallel cross product below would raise.
    const ConsoleVector up = std::fabs(static_cast<double>(direction[2])) < static_cast<double>(limit)
                                 ? ConsoleVector{0.0f, 0.0f, 1.0f, 0.0f}
                                 : ConsoleVector{1.0f, 0.0f, 0.0f, 0.0f};
    const ConsoleVector f = normalize_or_fail(direction, "look-at direction of zero length");
    const ConsoleVector r =
        normalize_or_fail(cross_flushed(direction, up), "look-at right axis of zero length");
    const ConsoleVector u = cross_flushed(r, f);
    ConsoleMatrix m = {r[0], f[0], u[0], r[3], r[1], f[1], u[1], f[3], r[2], f[2], u[2], u[3],
                       position[0], position[1], position[2], position[3]};
    // With the eye at the origin the last row is already right, so the rotation below is skipped.
    if (position[0] == 0.0f && position[1] == 0.0f && position[2] == 0.0f) return m;
    const ConsoleVector back = {sub_flush_denormal(0.0f, position[0]), sub_flush_denormal(0.0f, position[1]),
                                sub_flush_denormal(0.0f, position[2]), 0.0f};
    // The last row becomes the negated eye position in view axes. For an eye at (0, 0, 5) looking
    // along (0, 0, -1) it starts 0, 5, 0: the origin lies 5 ahead, and forward is y.
    const ConsoleVector t = rotate_vector_flushed(m, back, position[3]);
    for (int j = 0; j < 4; ++j) m[12 + j] = t[j];
    return m;
}

ProjectorFrame projector_frame(const ProjectorParameters& p) {
    ProjectorFrame out;
    const float t = zh_math::tanf(p.half_angle);
    // The near distance cancels out of the two scales mathematically but stays in for the
    // rounding. A zero near, angle or aspect therefore raises, as does far equal to near.
    const float n2 = mul_flush_denormal(p.near, 2.0f);
    const float spread = mul_flush_denormal(n2, t);
    out.matrix[0] = shadow_divide(n2, mul_flush_denormal(spread, p.x_aspect));
    out.matrix[5] = shadow_divide(n2, mul_flush_denormal(spread, p.y_aspect));
    const float depth = sub_flush_denormal(p.far, p.near);
    // Depth comes from z and w equals z. With near 1 and far 3 the terms are 2 and -3, so z 1
    // gives -1/1 = -1 and z 3 gives 3/3 = 1.
    out.matrix[10] = shadow_divide(add_flush_denormal(p.far, p.near), depth);
    out.matrix[11] = 1.0f;
    out.matrix[14] =
        shadow_divide(-mul_flush_denormal(p.near, mul_flush_denormal(p.far, 2.0f)), depth);
    // Only the rectangle's size matters, not its place: a width of 256 gives scale and offset 128,
    // taking x/w from -1..1 to 0..256. The negative y scale puts clip +1 at 0.
    const float sx = mul_flush_denormal(std::fabs(sub_flush_denormal(p.right, p.left)), 0.5f);
    const float dy = std::fabs(sub_flush_denormal(p.bottom, p.top));
    out.scale = {sx, mul_flush_denormal(-dy, 0.5f), -64.0f, 1.0f};
    out.offset = {sx, mul_flush_denormal(dy, 0.5f), 64.0f, 0.0f};
    // A positive level replaces the sloping depth with a constant: 0.5 gives 64 for every point.
    if (p.depth_level > 0.0f) {
        out.scale[2] = 0.0f;
        out.offset[2] = mul_flush_denormal(p.depth_level, 128.0f);
    }
    return out;
}

std::uint32_t clip_box_flags_flushed(const ConsoleMatrix& m, const ConsoleVector& min,
                                     const ConsoleVector& max, float threshold) {
    // The eight corners as the rows of two matrices: the product's row i is
    // transform_vector_flushed of corner i, four corners at a time.
    std::array<ConsoleMatrix, 2> corners{};
    for (int k = 0; k < 8; ++k) {
        float* c = &corners[k / 4][4 * (k % 4)];
        // The bits of k pick the corner: k = 5 takes max x, min y and max z.
        c[0] = (k & 1) != 0 ? max[0] : min[0];
        c[1] = (k & 2) != 0 ? max[1] : min[1];
        c[2] = (k & 4) != 0 ? max[2] : min[2];
        c[3] = 1.0f;
    }
    const std::array<ConsoleMatrix, 2> points = {multiply_matrices_flushed(m, corners[0]),
                                                 multiply_matrices_flushed(m, corners[1])};
    std::uint32_t all = 0x3F;
    std::uint32_t any = 0;
    bool near = false;
    for (int k = 0; k < 8; ++k) {
        const float* p = &points[k / 4][4 * (k % 4)];
        const float a = std::fabs(p[3]);
        std::uint32_t code = 0;
        if (p[0] > a) code |= 1;
        if (p[0] < -a) code |= 2;
        if (p[1] > a) code |= 4;
        if (p[1] < -a) code |= 8;
        if (p[2] > a) code |= 16;
        if (p[2] < -a) {
            code |= 32;
            near = true;
        }
        if (!(threshold > p[2])) code |= 64;
        all &= code;
        any |= code;
    }
    // A plane bit survives in `all` only if every corner is beyond that plane. This exit comes
    // first, so 128 never carries the 16.
    if ((all & 0x3F) != 0) return 128;
    // A near crossing outranks a side crossing; with a corner at or past the threshold as well,
    // the result is 4 + 16 = 20.
    const std::uint32_t result = near ? 4 : (any & 0x3F) != 0 ? 2 : 1;
    return result + ((any & 64) != 0 ? 16 : 0);
}

float depth_fog_level(const ConsoleMatrix& m, float near_term, float far_term,
                      const ConsoleVector& point) {
    const float w = transform_vector_flushed(m, point)[3];
    float q = 0.0f;
    // Zero is sorted out first because shadow_divide would raise on it.
    if (!shadow_zero(w)) {
        q = shadow_divide(far_term, w);
    } else {
        const float largest = std::numeric_limits<float>::max();
        // The sign bits are compared so that a negative zero w counts as negative; far_term 1 then
        // ends at 0 after the clamp, for ordinary near terms.
        q = (!shadow_zero(far_term) && std::signbit(far_term) != std::signbit(w)) ? -largest : largest;
    }
    const float s = add_flush_denormal(near_term, q);
    if (s < 0.0f) return 0.0f;
    if (s > 255.0f) return 255.0f;
    return s;
}

std::int32_t silhouette_level(float strength, float fog_level) {
    // Strength 0.5 at fog 255 gives 63.5 + 1, truncated to 64; zero strength gives 1.
    const float c = mul_flush_denormal(fog_level, 0.003921569f);
    float a = mul_flush_denormal(strength, 127.0f);
    a = mul_flush_denormal(a, c);
    a = add_flush_denormal(a, 1.0f);
    // Casting a NaN or an out-of-range float to an integer is undefined in C++, so those cases are
    // settled before the cast.
    if (std::isnan(a)) return 0;
    if (a >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (a <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(a);
}

}  // namespace tovik
