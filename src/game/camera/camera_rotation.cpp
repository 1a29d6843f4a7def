/*
 * Rotates and places vectors with quaternions, and builds rotation rows from a quaternion or from
 * three angles. The product, rotation and transform templates take their arithmetic policy as a
 * parameter, so one formula serves both the rig's finite check and the stricter check in
 * camera_rig_local. Quaternions are used at the length they come in: rotating by one of length L
 * scales the vector by L squared. No state is kept between calls.
 */
#include "camera_rotation.h"

#include <cmath>
#include <stdexcept>

#include "camera_arith.h"
#include "zh_math.h"

namespace tovik {

namespace {

float checked(float v) {
    if (!std::isfinite(v)) throw std::runtime_error("Camera rig requires finite arithmetic");
    return v;
}

float add(float a, float b) {
    return checked(a + b);
}
float sub(float a, float b) {
    return checked(a - b);
}
float mul(float a, float b) {
    return checked(a * b);
}

// Strict: a subnormal value is refused as well.
struct Strict {
    float ok(float v) const {
        if (!is_normal_or_zero_float(v))
            throw std::runtime_error(
                "Specialized body query requires finite normal-or-zero arithmetic");
        return v;
    }
    float add(float a, float b) const { return ok(a + b); }
    float sub(float a, float b) const { return ok(a - b); }
    float mul(float a, float b) const { return ok(a * b); }
};

const camera_arith::Checked kRig{"Camera rig requires finite arithmetic"};

// The Hamilton product in the camera's order of evaluation, through `c`.
template <class C>
Float4 hamilton(const C& c, const Float4& a, const Float4& b) {
    // The product a b turns a vector by b first, then by a. The nesting fixes the rounding order,
    // so regrouping the sums can change the last bits.
    return {
        c.sub(c.add(c.mul(a[3], b[0]), c.add(c.mul(b[3], a[0]), c.mul(b[2], a[1]))),
              c.mul(a[2], b[1])),
        c.sub(c.add(c.mul(a[3], b[1]), c.add(c.mul(b[3], a[1]), c.mul(b[0], a[2]))),
              c.mul(a[0], b[2])),
        c.sub(c.add(c.mul(a[3], b[2]), c.add(c.mul(b[3], a[2]), c.mul(b[1], a[0]))),
              c.mul(a[1], b[0])),
        c.sub(c.sub(c.sub(c.mul(b[3], a[3]), c.mul(b[2], a[2])), c.mul(b[1], a[1])),
              c.mul(b[0], a[0])),
    };
}

template <class C>
Float4 rotate_with(const C& c, const Float4& q, const Float4& v) {
    for (float x : q) c.ok(x);
    for (float x : v) c.ok(x);
    // v's own w stays out of the product and is put back at the end. With q = (0, 0, 0, 2), the
    // vector (1, 0, 0, 1) becomes (4, 0, 0, 1).
    const Float4 t = hamilton(c, q, {v[0], v[1], v[2], 0.0f});
    Float4 r = hamilton(c, t, {-q[0], -q[1], -q[2], q[3]});
    r[3] = v[3];
    return r;
}

template <class C>
Float4 transform_with(const C& c, const RootTransform& t, const Float4& v) {
    Float4 r = rotate_with(c, t.rotation, v);
    for (float x : t.position) c.ok(x);
    // A w of exactly 1 adds the position unscaled. Any other w scales it first: 0 leaves a
    // direction unmoved, 0.5 adds half. The fourth product is checked but not added.
    if (v[3] == 1.0f) {
        for (int i = 0; i < 3; ++i) r[i] = c.add(r[i], t.position[i]);
    } else {
        Float4 scaled{};
        for (int i = 0; i < 4; ++i) scaled[i] = c.mul(v[3], t.position[i]);
        for (int i = 0; i < 3; ++i) r[i] = c.add(r[i], scaled[i]);
    }
    r[3] = v[3];
    return r;
}

}  // namespace

Float4 rotate_by_quaternion(const Float4& q, const Float4& v) {
    return rotate_with(kRig, q, v);
}

Float4 transform_rigid_point(const RootTransform& t, const Float4& v) {
    return transform_with(kRig, t, v);
}

Float4 camera_rig_local(const RootTransform& t, const Float4& s, const Float4& p) {
    const Strict c;
    const Float4& q = t.rotation;
    for (const Float4* v : {&q, &t.position, &s, &p})
        for (float x : *v) c.ok(x);
    const float n = c.add(c.add(c.add(c.mul(q[0], q[0]), c.mul(q[1], q[1])), c.mul(q[2], q[2])),
                          c.mul(q[3], q[3]));
    RootTransform inverse;
    inverse.rotation = q;
    // The inverse is the conjugate over the squared length, which also undoes the scaling of a
    // non-unit rotation: for q = (0, 0, 0, 2), n is 4 and the inverse's w is 0.5, which scales by
    // 0.25. A zero length skips the division.
    if (n != 0.0f) {
        const float k = c.ok(1.0f / n);
        inverse.rotation = {c.mul(c.sub(0.0f, q[0]), k), c.mul(c.sub(0.0f, q[1]), k),
                            c.mul(c.sub(0.0f, q[2]), k), c.mul(q[3], k)};
    }
    // The inverse translation is the negated origin turned by the inverse rotation, so it must
    // follow the rotation above. Without rotation, an origin at x = 10, a shake of 1 and a point
    // at 15 give 15 - 1 - 10 = 4.
    inverse.position = rotate_with(c, inverse.rotation,
                                   {-t.position[0], -t.position[1], -t.position[2], t.position[3]});
    const Float4 moved = {c.sub(p[0], s[0]), c.sub(p[1], s[1]), c.sub(p[2], s[2]), c.ok(p[3])};
    return transform_with(c, inverse, moved);
}

// A row vector times this matrix turns about y first, then x, then z. With only a z angle of 90
// degrees, row 0 is (0, 1, 0): the x axis lands on y.
std::array<Float4, 3> euler_rotation_matrix(const Float4& a) {
    const auto& c = kRig;
    const float cx = c.ok(zh_math::cosf(c.ok(a[0])));
    const float sx = c.ok(zh_math::sinf(a[0]));
    const float cy = c.ok(zh_math::cosf(c.ok(a[1])));
    const float sy = c.ok(zh_math::sinf(a[1]));
    const float cz = c.ok(zh_math::cosf(c.ok(a[2])));
    const float sz = c.ok(zh_math::sinf(a[2]));
    return {{{c.sub(c.mul(cz, cy), c.mul(c.mul(sz, sy), sx)),
              c.add(c.mul(c.mul(cz, sy), sx), c.mul(sz, cy)), -c.mul(cx, sy), 0.0f},
             {-c.mul(sz, cx), c.mul(cz, cx), sx, 0.0f},
             {c.add(c.mul(c.mul(sz, cy), sx), c.mul(cz, sy)),
              c.sub(c.mul(sz, sy), c.mul(c.mul(cz, cy), sx)), c.mul(cx, cy), 0.0f}}};
}

std::array<Float4, 3> camera_rotation_matrix(const Float4& q) {
    const float x = checked(q[0]), y = checked(q[1]), z = checked(q[2]), w = checked(q[3]);
    // Doubling one factor up front makes each product below already the 2ab term of the matrix.
    // The diagonal does not read w, so (0, 0, 0, 2) gives the identity here, while
    // rotate_by_quaternion scales by 4.
    const float x2 = add(x, x), y2 = add(y, y), z2 = add(z, z), w2 = add(w, w);
    const float xx = mul(x, x2), yy = mul(y, y2), zz = mul(z, z2);
    const float xy = mul(x, y2), xz = mul(x, z2), yz = mul(y, z2);
    const float xw = mul(x, w2), yw = mul(y, w2), zw = mul(z, w2);
    return {{{sub(sub(1.0f, yy), zz), add(xy, zw), sub(xz, yw), 0.0f},
             {sub(xy, zw), sub(sub(1.0f, xx), zz), add(yz, xw), 0.0f},
             {add(xz, yw), sub(yz, xw), sub(sub(1.0f, xx), yy), 0.0f}}};
}

}  // namespace tovik
