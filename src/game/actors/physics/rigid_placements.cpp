/*
 * Turns affine owner matrices into rotation and translation pairs and chains such pairs, with the
 * scalar and quaternion helpers both steps use. The helpers forward to one shared checker, so a
 * refused value raises the same actor support error wherever it turns up. Placing something under
 * an owner goes from matrix to rigid inverse to placement, and the local placement is applied
 * before that one.
 */
#include "rigid_placements.h"

#include <cmath>
#include <stdexcept>

#include "checked_arithmetic.h"
#include "rigid_inverse_matrix.h"
#include "support_arithmetic.h"

namespace tovik {
namespace support_math {

namespace {
constexpr CheckedArithmetic kSupport{"Actor support: unsupported nonfinite/subnormal arithmetic"};
}  // namespace

float checked(float v) {
    return kSupport(v);
}
float add(float a, float b) {
    return kSupport.add(a, b);
}
float sub(float a, float b) {
    return kSupport.sub(a, b);
}
float mul(float a, float b) {
    return kSupport.mul(a, b);
}
Float4 product(const Float4& p, const Float4& q) {
    return kSupport.product(p, q);
}
Float4 conjugate(const Float4& q) {
    return kSupport.conjugate(q);
}
// Computes q x (v, 0) x conjugate(q) and hands v's w through untouched, so a translation keeps its
// 1. A q that is not of unit length would also scale the vector by its squared length.
Float4 rotate(const Float4& q, const Float4& v) {
    const Float4 turned =
        kSupport.product(kSupport.product(q, {v[0], v[1], v[2], 0.0f}), kSupport.conjugate(q));
    return {turned[0], turned[1], turned[2], v[3]};
}

}  // namespace support_math

namespace {

using namespace support_math;

[[noreturn]] void rigid_placements_fail(const char* message) {
    throw std::runtime_error(message);
}

}  // namespace

RootParentTransform placement_from_matrix(const Matrix16& m) {
    for (const float v : m) checked(v);
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f)
        rigid_placements_fail("Actor support: owner matrix must be affine");
    Float4 q{};
    float s = 0.0f;
    int largest = 3;
    // A positive trace makes w the divisor; otherwise the largest diagonal element picks x, y or
    // z, which keeps the root well above 0 for a true rotation. Diagonal 1, -1, -1 gives t = -1, a
    // = 2 and c = -2, so s = 4, r = 2 and q = (1, 0, 0, 0).
    const float t = add(add(m[0], m[5]), m[10]);
    if (t > 0.0f) {
        s = add(t, 1.0f);
        q = {sub(m[6], m[9]), sub(m[8], m[2]), sub(m[1], m[4]), 0.0f};
    } else {
        const float a = sub(m[0], m[5]);
        const float b = sub(m[5], m[10]);
        const float c = sub(m[10], m[0]);
        if (a >= 0.0f && c < 0.0f) {
            s = add(sub(a, m[10]), 1.0f);
            largest = 0;
            q = {0.0f, add(m[4], m[1]), add(m[2], m[8]), sub(m[6], m[9])};
        } else if (a < 0.0f && b >= 0.0f) {
            s = add(sub(b, m[0]), 1.0f);
            largest = 1;
            q = {add(m[1], m[4]), 0.0f, add(m[9], m[6]), sub(m[8], m[2])};
        } else {
            s = add(sub(c, m[5]), 1.0f);
            largest = 2;
            q = {add(m[8], m[2]), add(m[9], m[6]), 0.0f, sub(m[1], m[4])};
        }
    }
    if (s <= 0.0f) rigid_placements_fail("Actor support: invalid owner rotation square root");
    const float r = checked(std::sqrt(std::fabs(s)));
    if (r == 0.0f) rigid_placements_fail("Actor support: zero owner rotation divisor");
    const float k = checked(1.0f / r);
    // The chosen component becomes r / 2, while the others are their sum or difference times 0.5 /
    // r, so r itself must skip the factor k. The identity has t = 3, s = 4, r = 2 and w = 1.
    q[largest] = r;
    for (int i = 0; i < 4; ++i) {
        q[i] = mul(q[i], 0.5f);
        if (i != largest) q[i] = mul(q[i], k);
    }
    return {q, {m[12], m[13], m[14], m[15]}};
}

RootParentTransform compose_placements(const RootParentTransform& a,
                                       const RootParentTransform& b) {
    for (const RootParentTransform* p : {&a, &b})
        for (const Float4* v : {&p->rotation, &p->position})
            for (const float c : *v) checked(c);
    if (a.position[3] != 1.0f || b.position[3] != 1.0f)
        rigid_placements_fail("Actor support: placement W must be one");
    const Float4 moved = rotate(b.rotation, a.position);
    return {product(b.rotation, a.rotation),
            {add(moved[0], b.position[0]), add(moved[1], b.position[1]),
             add(moved[2], b.position[2]), a.position[3]}};
}

RootParentTransform place_under_owner_matrix(const RootParentTransform& local,
                                             const Matrix16& owner) {
    return compose_placements(local, placement_from_matrix(rigid_inverse_matrix4(owner)));
}

}  // namespace tovik
