/*
 * Small vector, quaternion and matrix kernels that fix the order of each float operation, so that
 * results repeat bit for bit. Most steps go through the guarded operations; a raw product is used
 * where its value feeds straight into a guarded sum. Quaternions are stored x, y, z, w and
 * matrices by columns. The larger kernels at the end build on the small ones: an arc or look
 * direction becomes a matrix, and the matrix becomes a quaternion. Regrouping a sum or swapping a
 * raw product for a guarded one can change results.
 */
#include "upper_body_kernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "aim_arithmetic.h"
#include "quaternion_basis.h"
#include "upper_body_float.h"
#include "zh_math.h"

namespace tovik {

namespace {

using namespace upper_body_float;

// F(1 / sqrt(|s|)) for a nonzero s.
float inverse_root(float s) {
    // F is applied once, after both the root and the division, whereas pose_normalize3 applies it
    // after each of them. The two are therefore not interchangeable.
    return F(1.0f / std::sqrt(magnitude(s)));
}

[[noreturn]] void raise_tagged(std::string_view tag, std::string_view text) {
    raise_pose_error(std::string(tag) + std::string(text));
}

void scale3(Float4& v, float k) {
    v[0] = mul(v[0], k);
    v[1] = mul(v[1], k);
    v[2] = mul(v[2], k);
}

// Hands the guarded operations to quaternion_basis, so the basis is formed under the same float
// rule as the rest.
struct PoseOps {
    float add(float a, float b) const { return pose_add(a, b); }
    float sub(float a, float b) const { return pose_sub(a, b); }
    float mul(float a, float b) const { return pose_mul(a, b); }
};

// r'_j = F(r.z R[2][j] + F(r.y R[1][j] + F(r.x R[0][j]))) for j = 0..2.
Float4 rotate_row(const float* r, const Matrix16& m) {
    // The fourth component is carried over unchanged; only x, y and z are rotated.
    Float4 out{r[0], r[1], r[2], r[3]};
    for (int j = 0; j < 3; ++j) {
        const float inner = add(raw(r[1], m[4 + j]), mul(r[0], m[j]));
        out[j] = add(raw(r[2], m[8 + j]), inner);
    }
    return out;
}

}  // namespace

// Computes (b t + a) - a t instead of a + (b - a) t, which rounds differently. For a = 2, b = 6, t
// = 0.25: 1.5 + 2 = 3.5, less 0.5 gives 3. t is not clamped.
float pose_lerp_step(float a, float b, float t) {
    const float first = F(a);
    return sub(add(raw(b, t), first), raw(a, t));
}

// The product a b, with the cross terms grouped in a fixed order. As a check, (1, 0, 0, 0) times
// (0, 1, 0, 0) gives (0, 0, 1, 0).
Float4 pose_quat_mul(const Float4& a, const Float4& b) {
    const float p0 = mul(a[0], b[0]), p1 = mul(a[1], b[1]), p2 = mul(a[2], b[2]);
    const float p3 = mul(a[3], b[3]);
    const float e = mul(a[1], b[2]), f = mul(a[2], b[0]), g = mul(b[1], a[0]);
    const float h = add(mul(b[3], a[0]), e);
    const float l = add(mul(b[3], a[1]), f);
    const float m = add(mul(b[3], a[2]), g);
    const float x = sub(add(mul(a[3], b[0]), h), mul(a[2], b[1]));
    const float y = sub(add(mul(a[3], b[1]), l), mul(a[0], b[2]));
    const float z = sub(add(mul(a[3], b[2]), m), mul(a[1], b[0]));
    const float w = sub(sub(sub(p3, p2), p1), p0);
    return {x, y, z, w};
}

Float4 pose_conjugate(const Float4& q) {
    return {F(-q[0]), F(-q[1]), F(-q[2]), q[3]};
}

Float4 pose_negate4(const Float4& v) {
    return {sub(0.0f, v[0]), sub(0.0f, v[1]), sub(0.0f, v[2]), sub(0.0f, v[3])};
}

// Flips q when its dot product with r is negative, so that a blend between them takes the shorter
// way; q and -q are the same rotation. The sign bit decides, so a dot product of -0.0 also flips,
// unlike the comparison in pose_opposite4.
void pose_align_hemisphere(Float4& q, const Float4& r) {
    const float xyz = add(mul(q[2], r[2]), add(mul(q[1], r[1]), mul(q[0], r[0])));
    const float d = xyz + mul(q[3], r[3]);
    if (is_nonfinite_bits(d)) raise_pose_error("nonfinite arithmetic");
    if (std::signbit(d)) q = {F(-q[0]), F(-q[1]), F(-q[2]), F(-q[3])};
}

bool pose_opposite4(const Float4& q, const Float4& r) {
    float s = mul(q[0], r[0]);
    for (int i = 1; i < 4; ++i) s = F(s) + mul(q[i], r[i]);
    return F(s) < 0.0f;
}

bool pose_sign(float x) {
    if (is_nonfinite_bits(x)) raise_pose_error("nonfinite arithmetic");
    return std::signbit(x);
}

// The fourth component comes from a and is not blended.
Float4 pose_lerp3(const Float4& a, const Float4& b, float t) {
    Float4 v = a;
    for (int i = 0; i < 3; ++i) v[i] = pose_lerp_step(a[i], b[i], t);
    return v;
}

Float4 pose_lerp4(const Float4& a, const Float4& b, float t) {
    Float4 v{};
    for (int i = 0; i < 4; ++i) v[i] = pose_lerp_step(a[i], b[i], t);
    return v;
}

// b is taken by value because the alignment may flip it; the caller's quaternion stays as it was.
// The result is not normalized.
Float4 pose_aligned_lerp4(float t, const Float4& a, Float4 b) {
    pose_align_hemisphere(b, a);
    return pose_lerp4(a, b, t);
}

// Does not align the inputs, so quaternions in opposite hemispheres must be aligned beforehand.
Float4 pose_nlerp(const Float4& a, const Float4& b, float t) {
    const Float4 p = pose_lerp4(a, b, t);
    const float s =
        add(mul(p[3], p[3]), add(mul(p[2], p[2]), add(mul(p[1], p[1]), mul(p[0], p[0]))));
    const float k = s == 0.0f ? 3.4028235e38f : inverse_root(s);
    return {mul(p[0], k), mul(p[1], k), mul(p[2], k), mul(p[3], k)};
}

float pose_dot3(const Float4& a, const Float4& b) {
    mul(a[3], b[3]);  // formed (and checked) though not added
    return add(mul(a[2], b[2]), add(mul(a[1], b[1]), mul(a[0], b[0])));
}

Float4 pose_cross3(const Float4& a, const Float4& b) {
    return {sub(mul(a[1], b[2]), raw(a[2], b[1])), sub(mul(a[2], b[0]), raw(a[0], b[2])),
            sub(mul(b[1], a[0]), raw(a[1], b[0])), 0.0f};
}

float pose_length_sq3(const Float4& v) {
    return add(add(mul(v[0], v[0]), mul(v[1], v[1])), mul(v[2], v[2]));
}

// Scales x, y and z to unit length, keeps the fourth component and returns the old length: (3, 0,
// 4, 7) becomes (0.6, 0, 0.8, 7) and 5 is returned. v is written last, so a raised error leaves it
// unchanged.
float pose_normalize3(Float4& v, std::string_view tag) {
    const float n = add(F(std::sqrt(magnitude(pose_length_sq3(v)))), 0.0f);
    if (n == 0.0f) raise_tagged(tag, " divides by a zero length");
    const float k = F(1.0f / n);
    Float4 out = v;
    scale3(out, k);
    v = out;
    return n;
}

void pose_normalize3_rsqrt(Float4& v, std::string_view tag) {
    const float s = pose_length_sq3(v);
    if (s == 0.0f) raise_tagged(tag, " RSQRT of zero");
    Float4 out = v;
    scale3(out, inverse_root(s));
    v = out;
}

// A zero squared length scales by the largest finite float instead of raising, so a zero vector
// stays zero.
void pose_normalize3_saturating(Float4& v) {
    const float s = pose_length_sq3(v);
    Float4 out = v;
    scale3(out, s == 0.0f ? 3.4028235e38f : inverse_root(s));
    v = out;
}

bool pose_is_zero4(const Float4& v) {
    bool zero = true;
    // F stands on the left of && so that it runs on each component, even after a nonzero one has
    // been found.
    for (float c : v) zero = F(c) == 0.0f && zero;
    return zero;
}

Float4 pose_frame_point(const Float4& u, const Float4& t) {
    // Forms u + w t with w = u[3]: u = (1, 2, 3, 2) and t = (10, 0, 0, 1) give (21, 2, 3, 2). At w
    // = 1 the multiplications are skipped and the result's w is exactly 1, whatever t[3] holds.
    if (u[3] != 1.0f) {
        return {add(mul(u[3], t[0]), u[0]), add(mul(u[3], t[1]), u[1]), add(mul(u[3], t[2]), u[2]),
                mul(u[3], t[3])};
    }
    return {add(u[0], t[0]), add(u[1], t[1]), add(u[2], t[2]), 1.0f};
}

Float4 pose_transform_point(const Float4& q, const Float4& t, const Float4& v) {
    return pose_frame_point(pose_rotate(q, v), t);
}

Float4 pose_rotate_offset(const Float4& q, const Float4& a, const Float4& b, const Float4& c) {
    Float4 r = pose_rotate(q, {add(a[0], b[0]), add(a[1], b[1]), add(a[2], b[2]), a[3]});
    for (int i = 0; i < 3; ++i) r[i] = add(r[i], c[i]);
    return r;
}

Float4 pose_matrix_vector4(const Matrix16& m, const Float4& v) {
    Float4 r{};
    for (int i = 0; i < 4; ++i) {
        const float xy = add(raw(v[1], m[4 + i]), mul(v[0], m[i]));
        r[i] = add(raw(v[3], m[12 + i]), add(raw(v[2], m[8 + i]), xy));
    }
    return r;
}

Float4 pose_rotate_point3(const Matrix12& m, const Float4& p) {
    Float4 r = p;
    for (int i = 0; i < 3; ++i) {
        r[i] = add(raw(p[2], m[8 + i]), add(raw(p[1], m[4 + i]), mul(p[0], m[i])));
    }
    return r;
}

Float4 pose_matrix_point(const Matrix16& m, const Float4& v) {
    const Float4 u = {F(v[0]), F(v[1]), F(v[2]), F(v[3])};
    Float4 r{};
    for (int i = 0; i < 3; ++i) {
        r[i] = add(raw(u[2], m[8 + i]), add(raw(u[1], m[4 + i]), mul(u[0], m[i])));
    }
    // The translation is added last and is not scaled by v[3]; the result's w is the matrix
    // corner, not a computed row.
    for (int i = 0; i < 3; ++i) r[i] = add(r[i], m[12 + i]);
    r[3] = m[15];
    return r;
}

Matrix12 pose_quat_matrix3x4(const Float4& q) {
    // F(2w) is formed by the console though no row uses it.
    add(q[3], q[3]);
    return quaternion_basis(q[0], q[1], q[2], q[3], PoseOps{});
}

Matrix16 pose_quat_matrix4(const Float4& q) {
    const Matrix12 r = pose_quat_matrix3x4(q);
    Matrix16 m{};
    std::copy(r.begin(), r.end(), m.begin());
    m[15] = 1.0f;
    return m;
}

// Rotation taking a to b, both expected at unit length. c is sqrt(2 + 2d), twice the cosine of the
// half angle. For vectors at right angles d = 0 and c = 1.4142, so the cross product is scaled by
// 0.7071 and w is 0.7071.
Float4 pose_arc_quat(const Float4& a, const Float4& b, std::string_view tag) {
    const float d = pose_dot3(a, b);
    const float twice = d * 2.0f;
    if (is_nonfinite_bits(twice)) raise_pose_error("nonfinite arithmetic");
    const float s = twice + 2.0f;
    if (is_nonfinite_bits(s)) raise_pose_error("nonfinite arithmetic");
    // Opposite vectors have no unique arc, and a fixed half turn about x is returned. Rounding can
    // push d just below -1, so a negative s takes this exit too, before magnitude could hide its
    // sign.
    if (s == 0.0f || std::signbit(s)) return {1.0f, 0.0f, 0.0f, 0.0f};
    const float c = F(std::sqrt(magnitude(F(s))));
    if (c == 0.0f) raise_tagged(tag, " divides by a zero half-angle");
    const float k = F(1.0f / c);
    const Float4 v = pose_cross3(a, b);
    return {mul(v[0], k), mul(v[1], k), mul(v[2], k), mul(c, 0.5f)};
}

std::pair<Float4, bool> pose_limit_swing(const Float4& q, const Float4& limits) {
    const float x = add(q[0], 0.0f), y = add(q[1], 0.0f), z = add(q[2], 0.0f);
    if (x == 0.0f && y == 0.0f && z == 0.0f) return {q, false};
    const float g = add(F(std::sqrt(magnitude(add(mul(z, z), add(mul(y, y), mul(x, x)))))), 0.0f);
    if (g == 0.0f) raise_pose_error("001d29f0 divides by a zero length");
    const float h = F(1.0f / g);
    const float l = mul(h, x), m = mul(h, y), o = mul(h, z);
    const float sum =
        add(mul(mul(o, o), limits[2]), add(mul(mul(m, m), limits[1]), mul(mul(l, l), limits[0])));
    if (sum == 0.0f) raise_pose_error("001d29f0 divides by a zero limit sum");
    const float b = add(F(1.0f / sum), 0.0f);
    // A negative w goes to the limit even when the vector part is short.
    if (!(b >= mul(g, g)) || q[3] < 0.0f) {
        const float e = F(std::sqrt(magnitude(b)));
        const float d = F(std::sqrt(magnitude(std::max(sub(1.0f, b), 0.0f))));
        return {{mul(e, l), mul(e, m), mul(e, o), d}, true};
    }
    return {q, false};
}

// Writes out the full product of three rotations, with angles 0, a rounded half pi and `angle`.
// Terms in sx and cy are kept although they are zero or tiny, since dropping them could change low
// bits.
Float4 pose_euler_quat(float angle) {
    const float cx = F(zh_math::cosf(0.0f)), sx = F(zh_math::sinf(0.0f));
    const float cy = F(zh_math::cosf(1.5707964f)), sy = F(zh_math::sinf(1.5707964f));
    const float cz = F(zh_math::cosf(angle)), sz = F(zh_math::sinf(angle));
    Matrix16 m{};
    m[0] = sub(mul(cz, cx), mul(mul(sz, sx), sy));
    m[1] = add(mul(mul(cz, sx), sy), mul(sz, cx));
    m[2] = mul(-cy, sx);
    m[4] = mul(-sz, cy);
    m[5] = mul(cz, cy);
    m[6] = sy;
    m[8] = add(mul(mul(sz, cx), sy), mul(cz, sx));
    m[9] = sub(mul(sz, sx), mul(mul(cz, cx), sy));
    m[10] = mul(cy, cx);
    m[15] = 1.0f;
    return matrix_to_quaternion(m);
}

const Float4& pose_quarter_turn() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const Float4 turn = pose_euler_quat(1.5707964f);
    return turn;
}

const Float4& pose_negative_quarter_turn() {
    static const Float4 turn = pose_euler_quat(-1.5707964f);
    return turn;
}

float pose_smoothstep(float t) {
    // Outside 0..1 the cubic turns back; the ends hold instead.
    t = std::clamp(F(t), 0.0f, 1.0f);
    const float tt = mul(t, t);
    // 3t² - 2t³: t = 0.25 gives 0.1875 - 0.03125 = 0.15625.
    const float s = sub(mul(3.0f, tt), mul(2.0f, mul(tt, t)));
    return std::clamp(s, 0.0f, 1.0f);
}

Float4 pose_aim_basis(const Float4& a0, const Float4& a1, const Float4& a2,
                      const Float4& direction) {
    // The arc carries a2 onto `direction`, and the same turn is then applied to all three axes, so
    // the basis moves as one piece. The unit row passes through unchanged.
    const Matrix16 r = pose_quat_matrix4(pose_arc_quat(a2, direction, "001cd074"));
    const Float4 unit = {0.0f, 0.0f, 0.0f, 1.0f};
    Matrix16 turned{};
    const Float4* rows[4] = {&a0, &a1, &a2, &unit};
    for (int i = 0; i < 4; ++i) {
        const Float4 row = rotate_row(rows[i]->data(), r);
        std::copy(row.begin(), row.end(), turned.begin() + 4 * i);
    }
    return matrix_to_quaternion(turned);
}

Float4 pose_look_quat(const Float4& target, const Matrix16& m, const Float4& p) {
    Float4 up{};
    for (int i = 0; i < 3; ++i) {
        // This is the third row of m's rotation, the z axis taken through its transpose. The
        // products with 0 are still formed, so a nonfinite matrix entry is not skipped.
        up[i] = add(m[4 * i + 2], add(raw(m[4 * i + 1], 0.0f), mul(m[4 * i], 0.0f)));
    }
    // p is carried through m first, so the direction runs from the transformed point to the
    // target.
    const Float4 eye = pose_matrix_vector4(m, p);
    const Float4 direction = {sub(target[0], eye[0]), sub(target[1], eye[1]),
                              sub(target[2], eye[2]), sub(target[3], eye[3])};
    return matrix_to_quaternion(look_at_frame_with_fallback(direction, up, 0.9999985f));
}

}  // namespace tovik
