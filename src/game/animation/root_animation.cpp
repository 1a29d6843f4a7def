/*
 * Moves a root on by one frame from weighted sums, and lets callers place a root directly.
 * evaluate_root_animation turns the summed yaw into a new heading, rotates the summed deltas by
 * it, constrains them and adds them to the position, then sets the blended pose on top. The result
 * carries that pose, and the state keeps what the next call starts from. Sums and products go
 * through Checked, so an overflow raises at the step that made it.
 */
#include "root_animation.h"

#include <cmath>
#include <stdexcept>

namespace tovik {

namespace {

constexpr const char* kRootAnimationNonfinite = "Root animation: nonfinite arithmetic or input";

[[noreturn]] void root_animation_fail(const char* message) {
    throw std::runtime_error(message);
}

struct Checked {
    const char* message;
    float operator()(float v) const {
        if (!std::isfinite(v)) root_animation_fail(message);
        return v;
    }
    float add(float a, float b) const { return (*this)(a + b); }
    float sub(float a, float b) const { return (*this)(a - b); }
    float mul(float a, float b) const { return (*this)(a * b); }
    float div(float a, float b) const { return (*this)(a / b); }
    void all(const Float4& v) const {
        for (float c : v) (*this)(c);
    }
};

const Checked root{kRootAnimationNonfinite};

// Scales the first n components to unit length and leaves the rest, so n = 3 keeps w. A length
// near 1e-30 squares to 0 in single precision and fails like a true zero.
Float4 normalise(const Float4& v, int n) {
    float s = root.mul(v[0], v[0]);
    for (int i = 1; i < n; ++i) s = root.add(s, root.mul(v[i], v[i]));
    if (s <= 0.0f) root_animation_fail("Root animation: zero or underflowed normalization");
    const float k = root.div(1.0f, root(std::sqrt(s)));
    Float4 out = v;
    for (int i = 0; i < n; ++i) out[i] = root.mul(v[i], k);
    return out;
}

// (0, 0, sin h, cos h) with h = (angle x scale) x 0.5, from the platform's
// double-precision sine and cosine rounded to single precision, combined as a
// roll-pitch-yaw product whose roll and pitch are 0.
Float4 yaw_quaternion(float angle, float scale) {
    // scale is one over the total weight, which makes a summed yaw an average: 0.6 at weight 2
    // gives a half angle of 0.6 x 0.5 x 0.5 = 0.15.
    const float h = root.mul(root.mul(angle, scale), 0.5f);
    const float cr = root(static_cast<float>(std::cos(0.0))),
                sr = root(static_cast<float>(std::sin(0.0)));
    const float cp = cr, sp = sr;
    const float cy = root(static_cast<float>(std::cos(static_cast<double>(h))));
    const float sy = root(static_cast<float>(std::sin(static_cast<double>(h))));
    return {root.sub(root.mul(root.mul(sr, cp), cy), root.mul(root.mul(cr, sp), sy)),
            root.add(root.mul(root.mul(cr, sp), cy), root.mul(root.mul(sr, cp), sy)),
            root.sub(root.mul(root.mul(cr, cp), sy), root.mul(root.mul(sr, sp), cy)),
            root.add(root.mul(root.mul(cr, cp), cy), root.mul(root.mul(sr, sp), sy))};
}

Float4 conjugate(const Float4& q) {
    return {-q[0], -q[1], -q[2], q[3]};
}

// Rotation, then the position: added as it stands when the rotated w is
// exactly 1, otherwise scaled by that w (which is multiplied by t.w).
Float4 homogeneous_apply(const RootTransform& t, const Float4& v, bool exact_one_shortcut) {
    Float4 r = root_math::rotate(v, t.rotation, kRootAnimationNonfinite);
    // The paths differ only in the resulting w: this one keeps 1, the other would return t.w. A w
    // of 0 takes the other path and gains no position, so it acts as a direction.
    if (exact_one_shortcut && r[3] == 1.0f) {
        for (int i = 0; i < 3; ++i) r[i] = root.add(r[i], t.position[i]);
        r[3] = 1.0f;
        return r;
    }
    for (int i = 0; i < 3; ++i) r[i] = root.add(r[i], root.mul(r[3], t.position[i]));
    r[3] = root.mul(r[3], t.position[3]);
    return r;
}

void check_transform(const RootTransform& t) {
    root.all(t.rotation);
    root.all(t.position);
}

}  // namespace

namespace root_math {

// Hamilton product, turning by b first and then by a: a.w b + b.w a + (a cross b). i1 and i2 are
// the next two axes in cyclic order. The result is not renormalised.
Float4 product(const Float4& a, const Float4& b, const char* message) {
    const Checked c{message};
    Float4 v{};
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        const float inner = c.add(c.mul(b[3], a[i]), c.mul(b[i2], a[i1]));
        v[i] = c.sub(c.add(c.mul(a[3], b[i]), inner), c.mul(a[i2], b[i1]));
    }
    v[3] = c.sub(c.sub(c.sub(c.mul(b[3], a[3]), c.mul(b[2], a[2])), c.mul(b[1], a[1])),
                 c.mul(b[0], a[0]));
    return v;
}

// Works out q v q* with w taken as 0, then puts v's own w back. q must have unit length: a length
// of 2 would stretch the vector by 4.
Float4 rotate(const Float4& v, const Float4& q, const char* message) {
    const Float4 t = product(q, {v[0], v[1], v[2], 0.0f}, message);
    const Float4 r = product(t, conjugate(q), message);
    return {r[0], r[1], r[2], v[3]};
}

}  // namespace root_math

// The inverse position is the negated position turned back: a quarter turn about z with position
// (1, 0, 0) gives (0, 1, 0). The conjugate is an inverse only for a unit rotation.
RootTransform invert_root_transform(const RootTransform& transform) {
    check_transform(transform);
    RootTransform inv;
    inv.rotation = conjugate(transform.rotation);
    const Float4& t = transform.position;
    inv.position =
        root_math::rotate({-t[0], -t[1], -t[2], t[3]}, inv.rotation, kRootAnimationNonfinite);
    return inv;
}

Float4 apply_root_transform(const RootTransform& transform, const Float4& v) {
    check_transform(transform);
    root.all(v);
    return homogeneous_apply(transform, v, false);
}

// Without a reference the source comes back unchanged, its w included. With one, the source is
// local to it: the position is turned and offset whatever its w, and the result's w is set to 1.
RootTransform make_root_pose(const RootTransform& source, const RootTransform* reference) {
    check_transform(source);
    if (reference == nullptr) return source;
    check_transform(*reference);
    RootTransform out;
    out.rotation =
        root_math::product(reference->rotation, source.rotation, kRootAnimationNonfinite);
    const Float4 p =
        root_math::rotate(source.position, reference->rotation, kRootAnimationNonfinite);
    out.position = {root.add(p[0], reference->position[0]), root.add(p[1], reference->position[1]),
                    root.add(p[2], reference->position[2]), 1.0f};
    return out;
}

// The axis must be a unit vector for a true projection. With axis (0, 0, 1) and v = (3, 4, 5),
// kind 1 gives (3, 4, 0) and kind 2 gives (0, 0, 5); w is kept. Kind 0 returns before anything is
// checked.
Float4 apply_root_constraint(const Float4& v, const RootMotionConstraint& constraint) {
    if (constraint.kind == 0) return v;
    if (constraint.kind != 1 && constraint.kind != 2) {
        root_animation_fail("Root animation: unsupported physical callback");
    }
    root.all(v);
    for (float c : constraint.axis) root(c);
    root(constraint.value);
    const auto& a = constraint.axis;
    const float d =
        root.add(root.mul(a[2], v[2]), root.add(root.mul(a[1], v[1]), root.mul(a[0], v[0])));
    Float4 out = v;
    for (int i = 0; i < 3; ++i) {
        out[i] = constraint.kind == 1 ? root.sub(v[i], root.mul(a[i], d)) : root.mul(a[i], d);
    }
    return out;
}

RootAnimationResult evaluate_root_animation(RootAnimationState& state,
                                            const RootAccumulationSums& sums,
                                            const RootMotionConstraint& constraint,
                                            const RootTransform* reference) {
    const float weight = root(sums.weight);
    if (weight < 0.0f) root_animation_fail("Root animation: negative aggregate weight unsupported");
    // With nothing to average, the pose rotation becomes the identity while heading, position and
    // step count stay. The other sums are not looked at, and applied stays false.
    if (weight == 0.0f) {
        state.pose_rotation = {0.0f, 0.0f, 0.0f, 1.0f};
        state.pose_rotation_set = true;
        return {};
    }
    root.all(state.rotation);
    root.all(state.position);
    root.all(sums.rotation_sum);
    root.all(sums.translation_sum);
    root(sums.yaw_sum);
    for (const Float4& b : sums.bucket_sums) root.all(b);
    const float inv = root.div(1.0f, weight);

    RootAnimationState next = state;
    Float4 heading = root_math::product(state.rotation, yaw_quaternion(sums.yaw_sum, inv),
                                        kRootAnimationNonfinite);
    // Repeated products drift from unit length, so one call in 21 renormalises: steps climbs to 20
    // over twenty calls, and the next one resets it.
    if (next.steps < 20) {
        ++next.steps;
    } else {
        heading = normalise(heading, 4);
        next.steps = 0;
    }

    // Buckets 1 to 3 keep the sum of their separate lengths along the direction of their vector
    // sum. (3, 0, 0) and (0, 4, 0) add up to length 5 but count as 7, giving (4.2, 5.6, 0).
    const auto& b = sums.bucket_sums;
    float length = 0.0f;
    for (int i = 1; i <= 3; ++i) {
        const float squares =
            root.add(root.add(root.mul(b[i][0], b[i][0]), root.mul(b[i][1], b[i][1])),
                     root.mul(b[i][2], b[i][2]));
        const float l = root(std::sqrt(std::fabs(squares)));
        length = i == 1 ? l : root.add(length, l);
    }
    Float4 v{};
    for (int k = 0; k < 4; ++k) v[k] = root.add(root.add(b[3][k], b[2][k]), b[1][k]);
    // Buckets that cancel exactly have no direction, and normalise would raise on them, so they
    // stay zero.
    if (v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f) {
        v = normalise(v, 3);
        for (float& c : v) c = root.mul(c, length);
    }
    for (int k = 0; k < 4; ++k) v[k] = root.mul(root.add(b[0][k], v[k]), inv);

    const Float4 displacement =
        apply_root_constraint(root_math::rotate(v, heading, kRootAnimationNonfinite), constraint);
    Float4 position = state.position;
    for (int k = 0; k < 3; ++k) position[k] = root.add(state.position[k], displacement[k]);

    // q and -q are the same rotation; the one with w >= 0 is kept. Dividing by weight is
    // unnecessary because normalise removes the scale, but an all-zero sum raises there.
    Float4 aligned = sums.rotation_sum;
    if (aligned[3] < 0.0f) {
        for (float& c : aligned) c = -c;
    }
    const Float4 rotation = root_math::product(heading, aligned, kRootAnimationNonfinite);
    const Float4 world_rotation = normalise(rotation, 4);

    // Weight serves as w, so the position is scaled up to match the summed translation. With an
    // identity heading, weight 2, sum (4, 0, 0) and position (10, 0, 0) give u = (24, 0, 0, 2) and
    // a world position of (12, 0, 0).
    const Float4& t = sums.translation_sum;
    Float4 u = root_math::rotate({t[0], t[1], t[2], weight}, heading, kRootAnimationNonfinite);
    if (u[3] == 1.0f) {
        for (int k = 0; k < 3; ++k) u[k] = root.add(u[k], position[k]);
    } else {
        for (int k = 0; k < 3; ++k) u[k] = root.add(u[k], root.mul(u[3], position[k]));
        u[3] = root.mul(u[3], position[3]);
    }
    Float4 world_position{};
    for (int k = 0; k < 4; ++k) world_position[k] = root.mul(u[k], inv);
    world_position[3] = 1.0f;

    RootAnimationResult result;
    result.applied = true;
    result.rotation = rotation;
    result.rotation_set = true;
    result.position = u;
    result.position_set = true;
    // The reference enters the result alone; the world values kept in state leave it out.
    // result.position is not yet divided by weight, so its w can differ from 1.
    if (reference != nullptr) {
        check_transform(*reference);
        result.rotation =
            root_math::product(reference->rotation, rotation, kRootAnimationNonfinite);
        result.position = homogeneous_apply(*reference, u, true);
    }

    next.rotation = heading;
    next.position = position;
    next.displacement = displacement;
    next.world_rotation = world_rotation;
    next.world_position = world_position;
    next.pose_rotation = aligned;
    next.pose_rotation_set = true;
    next.placed = true;
    next.evaluated = true;
    next.world_set = true;
    state = next;
    return result;
}

void check_root_vector(RootAnimationState& state, const Float4& rotation, const Float4& position) {
    root.all(rotation);
    root.all(position);
    state.rotation = rotation;
    state.position = position;
    state.placed = true;
}

// The state holds a rotation relative to the reference, hence the conjugate on the left. The
// position is left alone.
void place_root_rotation(RootAnimationState& state, const Float4& rotation,
                         const Float4* reference_rotation) {
    root.all(rotation);
    Float4 placed = rotation;
    if (reference_rotation != nullptr) {
        root.all(*reference_rotation);
        placed =
            root_math::product(conjugate(*reference_rotation), rotation, kRootAnimationNonfinite);
    }
    state.rotation = placed;
    state.placed = true;
}

// Composes the inverse reference with transform, undoing what make_root_pose applies. The incoming
// position w is stored as given and does not scale the offset.
void place_root_transform(RootAnimationState& state, const RootTransform& transform,
                          const RootTransform* reference) {
    check_transform(transform);
    RootTransform placed = transform;
    if (reference != nullptr) {
        const RootTransform inv = invert_root_transform(*reference);
        placed.rotation =
            root_math::product(inv.rotation, transform.rotation, kRootAnimationNonfinite);
        const Float4 p =
            root_math::rotate(transform.position, inv.rotation, kRootAnimationNonfinite);
        for (int k = 0; k < 3; ++k) placed.position[k] = root.add(p[k], inv.position[k]);
        placed.position[3] = transform.position[3];
    }
    state.rotation = placed.rotation;
    state.position = placed.position;
    state.placed = true;
}

void place_root_position(RootAnimationState& state, const Float4& position,
                         const RootTransform* reference) {
    root.all(position);
    Float4 placed = position;
    if (reference != nullptr) {
        placed = homogeneous_apply(invert_root_transform(*reference), position, true);
    }
    state.position = placed;
    state.placed = true;
}

}  // namespace tovik
