/*
 * Shifts a body's start position so that the position plus its motion respects the ladder and edge
 * roots, then builds the body query from it. For each root with a positive weight, the moved point
 * is taken into the root's space, pushed clear of its planes by the radius, brought back and
 * blended in by that weight. The inverse placement and the vector rotation serve the trip into
 * root space. Arithmetic goes through checked helpers that refuse subnormal as well as nonfinite
 * values.
 */
#include "specialized_body_query.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "host_slot.h"
#include "pose_matrix.h"

namespace tovik {
namespace {

constexpr const char* kSpecializedBodyQueryBundle = "SpecializedRootHost";

[[noreturn]] void specialized_body_query_fail(const char* message) {
    throw std::runtime_error(message);
}

float specialized_body_query_v(float x) {
    if (!is_normal_or_zero_float(x))
        specialized_body_query_fail(
            "Specialized body query requires finite normal-or-zero arithmetic");
    return x;
}
// Operands are checked as well as the result, so a bad value read from a host or caller raises at
// its first use.
float specialized_body_query_add(float a, float b) {
    return specialized_body_query_v(specialized_body_query_v(a) + specialized_body_query_v(b));
}
float specialized_body_query_sub(float a, float b) {
    return specialized_body_query_v(specialized_body_query_v(a) - specialized_body_query_v(b));
}
float mul(float a, float b) {
    return specialized_body_query_v(specialized_body_query_v(a) * specialized_body_query_v(b));
}
float specialized_body_query_div(float a, float b) {
    if (specialized_body_query_v(b) == 0.0f)
        specialized_body_query_fail("Undefined specialized body division");
    return specialized_body_query_v(specialized_body_query_v(a) / b);
}
void specialized_body_query_check(const Float4& x) {
    for (const float c : x) specialized_body_query_v(c);
}

// Component j: ((m[j] p.x + m[j+4] p.y) + m[j+8] p.z) + m[j+12] p.w.
Float4 apply_pose(const RootParentTransform& t, const Float4& p) {
    const Matrix16 m = pose_matrix({t.rotation[0], t.rotation[1], t.rotation[2], t.rotation[3],
                                    t.position[0], t.position[1], t.position[2], t.position[3]});
    Float4 out{};
    for (int j = 0; j < 4; ++j)
        out[j] = specialized_body_query_add(
            specialized_body_query_add(
                specialized_body_query_add(mul(m[j], p[0]), mul(m[j + 4], p[1])),
                mul(m[j + 8], p[2])),
            mul(m[j + 12], p[3]));
    return out;
}

}  // namespace

// Forms r = q x (x, 0) and then the vector part of r x conj(q), passing x's w through. The
// products are written out in a fixed order of additions, and regrouping them could change the
// rounding or which intermediate is refused.
Float4 rotate_placement_vector(const Float4& q, const Float4& x) {
    const Float4 r{
        specialized_body_query_sub(specialized_body_query_add(mul(q[1], x[2]), mul(x[0], q[3])),
                                   mul(x[1], q[2])),
        specialized_body_query_sub(specialized_body_query_add(mul(q[2], x[0]), mul(x[1], q[3])),
                                   mul(x[2], q[0])),
        specialized_body_query_sub(specialized_body_query_add(mul(q[0], x[1]), mul(x[2], q[3])),
                                   mul(x[0], q[1])),
        specialized_body_query_sub(
            specialized_body_query_sub(specialized_body_query_sub(mul(q[3], 0.0f), mul(q[2], x[2])),
                                       mul(q[1], x[1])),
            mul(q[0], x[0]))};
    const Float4 c{specialized_body_query_v(-q[0]), specialized_body_query_v(-q[1]),
                   specialized_body_query_v(-q[2]), q[3]};
    // The vector part of r x conj(q).
    return {specialized_body_query_sub(
                specialized_body_query_add(
                    specialized_body_query_add(mul(r[1], c[2]), mul(r[0], c[3])), mul(c[0], r[3])),
                mul(c[1], r[2])),
            specialized_body_query_sub(
                specialized_body_query_add(
                    specialized_body_query_add(mul(r[2], c[0]), mul(r[1], c[3])), mul(c[1], r[3])),
                mul(c[2], r[0])),
            specialized_body_query_sub(
                specialized_body_query_add(
                    specialized_body_query_add(mul(r[0], c[1]), mul(r[2], c[3])), mul(c[2], r[3])),
                mul(c[0], r[1])),
            x[3]};
}

// Inverts rotation first and translation second: the new position is the negated old one turned by
// the inverse rotation, so out.rotation must be set before it is used. Dividing the conjugate by
// the squared length n also covers rotations that are not of unit length.
RootParentTransform inverse_placement(const RootParentTransform& t) {
    specialized_body_query_check(t.rotation);
    specialized_body_query_check(t.position);
    const Float4& q = t.rotation;
    const float n = specialized_body_query_add(
        specialized_body_query_add(specialized_body_query_add(mul(q[0], q[0]), mul(q[1], q[1])),
                                   mul(q[2], q[2])),
        mul(q[3], q[3]));
    // Starting from a copy leaves the rotation as it is when n is 0, which avoids dividing by 0.
    RootParentTransform out = t;
    if (n != 0.0f) {
        const float k = specialized_body_query_div(1.0f, n);
        out.rotation = {mul(specialized_body_query_sub(0.0f, q[0]), k),
                        mul(specialized_body_query_sub(0.0f, q[1]), k),
                        mul(specialized_body_query_sub(0.0f, q[2]), k), mul(q[3], k)};
    }
    out.position = rotate_placement_vector(
        out.rotation, {specialized_body_query_sub(0.0f, t.position[0]),
                       specialized_body_query_sub(0.0f, t.position[1]),
                       specialized_body_query_sub(0.0f, t.position[2]), t.position[3]});
    return out;
}

// Returns a start position, not an end: the motion is taken off again after the push. With no root
// of positive weight the point comes back unchanged and the placement getter is not needed. The
// radius must be above 0.
Float4 correct_specialized_position(const Float4& point, const Float4& motion, float radius,
                                    const SpecializedRootHost& host) {
    if (!host.root_weight) specialized_body_query_fail("Specialized body weight getter required");
    specialized_body_query_check(point);
    specialized_body_query_check(motion);
    if (!(specialized_body_query_v(radius) > 0.0f))
        specialized_body_query_fail("Specialized body radius must be positive");
    Float4 answer = point;
    for (const ActorSpecializedRoot root : {ActorSpecializedRoot::Ladder, ActorSpecializedRoot::Edge}) {
        // The weight and, for an active root, the placement are each asked for twice in a pass, so
        // the host has to give the same answers throughout the call.
        const auto weight = host_slot(host.root_weight, kSpecializedBodyQueryBundle, "root_weight");
        if (!(specialized_body_query_v(weight(root)) > 0.0f)) continue;
        if (!host.root_placement)
            specialized_body_query_fail("Active specialized body placement getter required");
        const auto placement =
            host_slot(host.root_placement, kSpecializedBodyQueryBundle, "root_placement");
        const RootParentTransform inverse = inverse_placement(placement(root));
        // Built from the original point and not from the running answer, so the edge pass does not
        // see the ladder's push here; the two meet only in the blend.
        const Float4 moved{specialized_body_query_add(point[0], motion[0]),
                           specialized_body_query_add(point[1], motion[1]),
                           specialized_body_query_add(point[2], motion[2]),
                           specialized_body_query_add(point[3], motion[3])};
        Float4 l = apply_pose(inverse, moved);
        // References into l, so the pushes below change the point that is carried back to the
        // outer space.
        float& y = l[1];
        float& z = l[2];
        // The region at or below y = 0 and at or above z = 0, where an edge root is treated as a
        // round corner about its x axis.
        const bool low_quadrant = !(y > 0.0f) && z >= 0.0f;
        if (root == ActorSpecializedRoot::Edge && low_quadrant) {
            const float d = specialized_body_query_v(
                std::sqrt(specialized_body_query_add(mul(y, y), mul(z, z))));
            if (radius > d) {
                // Scales y and z outwards together, keeping their direction from the axis. Radius
                // 1 with y = -0.3 and z = 0.4 has d = 0.5 and k = 2, giving -0.6 and 0.8. A point
                // exactly on the axis has no such direction, and the division raises.
                const float k = specialized_body_query_div(radius, d);
                y = mul(y, k);
                z = mul(z, k);
            }
        } else if (specialized_body_query_v(-y) > z) {
            // Keeps the centre at least one radius out on the negative y side. A ladder with y =
            // -0.3, z = 0.1 and radius 0.5 ends at y = -0.5, while a y of -0.8 stays.
            y = std::min(y, specialized_body_query_v(-radius));
        } else if (root == ActorSpecializedRoot::Edge) {
            // Elsewhere an edge holds the centre at least one radius up in z; a ladder has no such
            // rule and leaves the point alone.
            z = std::max(z, radius);
        }
        const Float4 g = apply_pose(placement(root), l);
        const float w = specialized_body_query_v(weight(root));
        for (int k = 0; k < 4; ++k) {
            // Taking the motion off makes c the start from which this motion ends at g.
            const float c = specialized_body_query_sub(g[k], motion[k]);
            // Moves the answer towards c by the weight: answer 2, c = 4 and w = 0.25 give 2 + 1 -
            // 0.5 = 2.5. The edge comes second, so a weight of 1 there replaces the ladder's
            // result, up to rounding.
            answer[k] = specialized_body_query_sub(specialized_body_query_add(answer[k], mul(c, w)),
                                                   mul(answer[k], w));
        }
    }
    return answer;
}

ActorBodyQuerySetup specialized_body_query(const ActorBodyQueryInput& input,
                                           const SpecializedRootHost& host) {
    // The position carries w = 1 and the motion w = 0, so their sum has w = 1 and takes each
    // root's translation exactly once.
    const Float4 corrected = correct_specialized_position(
        {input.position[0], input.position[1], input.position[2], 1.0f},
        {input.motion[0], input.motion[1], input.motion[2], 0.0f}, input.radius, host);
    ActorBodyQuerySetup setup;
    build_specialized_body_query(setup, input, {corrected[0], corrected[1], corrected[2]},
                                 {1.0f, 1.0f, 1.0f}, corrected[3]);
    return setup;
}

}  // namespace tovik
