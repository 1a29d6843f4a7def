/*
 * Works out one frame of an actor's aim: a limited, smoothed rotation, a body rotation with recoil
 * on top, and a heading. The solve first moves the two followers and the node layers, then brings
 * the target into the actor's frame, builds a look-at rotation, limits it and feeds it to the aim
 * curve. The kick curve is multiplied on last. Smoothing, sign choice and the back timer build on
 * what the previous call left in the state record. A kick set by set_recoil_kick waits there until
 * a solve consumes it through apply_recoil_kick.
 */
#include "secondary_aim.h"

#include <algorithm>
#include <cmath>

#include "aim_arithmetic.h"
#include "zh_math.h"

namespace tovik {

namespace {

// The console's state table 0049f790: 1 for the aiming states.
constexpr std::array<std::uint8_t, kSecondaryStateCount> kAimingStates = {
    0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0};

// Longest slice the kick curve is advanced by at once: a frame of 0.04 s runs as slices of about
// 0.0167, 0.0167 and 0.0067.
constexpr float kMinimumStep = 0.016666668f;

Float4 product(const Float4& a, const Float4& b) {
    return aim_quaternion_product(a, b);
}

// Equals the inverse only for a unit quaternion, which the solve relies on wherever it undoes a
// rotation.
Float4 conjugate(const Float4& q) {
    return {-q[0], -q[1], -q[2], q[3]};
}

// Gives the same rotation with the opposite sign; the solve uses it to pick the hemisphere.
Float4 negated(const Float4& q) {
    return {-q[0], -q[1], -q[2], -q[3]};
}

Float4 add4(const Float4& a, const Float4& b) {
    return {aim_add(a[0], b[0]), aim_add(a[1], b[1]), aim_add(a[2], b[2]), aim_add(a[3], b[3])};
}

Float4 sub4(const Float4& a, const Float4& b) {
    return {aim_sub(a[0], b[0]), aim_sub(a[1], b[1]), aim_sub(a[2], b[2]), aim_sub(a[3], b[3])};
}

// v's xyz mapped through m's 3x3 part; w kept.
Float4 through_3x3(const Float4& v, const Matrix16& m) {
    // Row-vector convention: the result is x * row 0 + y * row 1 + z * row 2. The translation in
    // m[12..14] is left out, so this suits offsets and not points.
    Float4 out{};
    for (int i = 0; i < 3; ++i) {
        const float xy = aim_add(aim_mul(v[1], m[4 + i]), aim_mul(v[0], m[i]));
        out[i] = aim_add(aim_mul(v[2], m[8 + i]), xy);
    }
    out[3] = v[3];
    return out;
}

// Does not overshoot: 0.2 away with a limit of 0.05 moves 0.05, and a gap smaller than the limit
// is closed in one call.
float move_toward(float value, float goal, float limit) {
    return aim_add(value, std::clamp(aim_sub(goal, value), -limit, limit));
}

// Scales by 2^31, so a non-negative draw lands in 0..1. The top end is reachable, because
// 2147483647 rounds up to 2^31 as a float.
float draw(const std::function<std::int32_t()>& random) {
    return aim_value(static_cast<float>(random()) / 2147483648.0f);
}

}  // namespace

bool secondary_state_aims(std::uint8_t state) {
    // The range test comes first, so a state of 25 or more answers false instead of indexing past
    // the table.
    return state < kSecondaryStateCount && kAimingStates[state] == 1;
}

VectorCurve resting_unit_vector_curve() {
    VectorCurve curve;
    curve.previous_value = curve.value = curve.target = kAimIdentity;
    curve.segment.start_value = curve.segment.end_value = kAimIdentity;
    return curve;
}

SecondaryAimState make_secondary_animation_state() {
    return SecondaryAimState{};
}

void update_aim_layer(SecondaryAimLayer& layer, std::span<const Matrix16> nodes, float dt,
                      float inverse_dt) {
    Float4 rotation = layer.rotation_offset;
    Float4 position = layer.position_offset;
    if (layer.node != -1) {
        if (layer.node < 0 || static_cast<std::size_t>(layer.node) >= nodes.size()) {
            raise_aim_error("layer node outside the node collection");
        }
        // Both offsets are local to the node: the rotation is composed after the node's own, and
        // the position is turned by the node before its translation (elements 12 to 14) is added.
        const Matrix16& node = nodes[static_cast<std::size_t>(layer.node)];
        const Float4 n = matrix_to_quaternion(node);
        rotation = product(n, layer.rotation_offset);
        const Float4 turned = aim_rotate(n, layer.position_offset);
        position = {aim_add(node[12], turned[0]), aim_add(node[13], turned[1]),
                    aim_add(node[14], turned[2]), turned[3]};
    }
    // Stepped as a copy and stored last, so an error raised by a curve leaves the layer as it was.
    SecondaryAimLayer next = layer;
    next.rotation_curve.target = rotation;
    next.rotation_curve.step(dt, inverse_dt);
    next.position_curve.set_target(position);
    next.position_curve.advance(dt);
    layer = next;
}

bool apply_recoil_kick(SecondaryAimState& state, Float4& kicked,
                       const std::function<std::int32_t()>& random) {
    // Returning before the check of `random` is what lets callers pass an empty source while no
    // kick is pending.
    if (!(state.kick_strength > 0.0f)) return false;
    if (!random) raise_aim_error("the recoil kick needs the game RNG (00127dd0)");
    const float u1 = draw(random);
    // The angle spans about 0.0890 to 0.1038 radians, centred on 0.0964 at u1 = 0.5, and is then
    // scaled by the strength. The three draws stand in separate statements to fix their order;
    // swapping them changes the kick a given random sequence yields.
    const float angle =
        aim_mul(aim_add(0.096429445f, aim_add(-0.0074176495f, aim_mul(0.014835299f, u1))),
                state.kick_strength);
    const float u2 = draw(random);
    // Tilts the kick axis (cos c, 0, -sin c) by -10 to 30 degrees within the xz plane.
    const float c = aim_add(-0.17453292f, aim_mul(0.6981317f, u2));
    const float s = aim_value(zh_math::sinf(c));
    const float k = aim_value(zh_math::cosf(c));
    const float half = aim_mul(angle, 0.5f);
    const float sin_half = aim_value(zh_math::sinf(half));
    const Float4 q1 = {aim_mul(k, sin_half), 0.0f, aim_mul(-s, sin_half),
                       aim_value(zh_math::cosf(half))};
    const float u3 = draw(random);
    // Half angle of a small twist about y, the solve's forward axis: at most 0.0111 radians either
    // way.
    const float y = aim_mul(aim_sub(aim_mul(0.044505898f, u3), 0.022252949f), 0.5f);
    const Float4 q2 = {0.0f, aim_value(zh_math::sinf(y)), 0.0f, aim_value(zh_math::cosf(y))};
    kicked = product(kicked, product(q1, q2));
    // Cleared so that later slices of the same frame do not kick again.
    state.kick_strength = 0.0f;
    return true;
}

float set_recoil_kick(SecondaryAimState& state, float strength, float amount) {
    state.kick_strength = aim_value(strength);
    if (!(aim_value(amount) > 4.0f)) {
        state.kick_blend = 0.0f;
        return 0.0f;
    }
    // An amount of 10 gives about 0.72. An amount of 30 gives about 1.08, which is stored as 1 but
    // returned as 1.08.
    const float r = aim_mul(0.018027762f, aim_add(amount, 30.0f));
    state.kick_blend = std::clamp(r, 0.0f, 1.0f);
    return r;
}

SecondaryAimResult solve_secondary_aim(SecondaryAimState& state_record,
                                       SecondaryAimTarget& target_record,
                                       const SecondaryAimInput& input) {
    const float dt = aim_value(input.dt);
    if (!(dt > 0.0f)) raise_aim_error("dt must be positive");
    if (input.nodes.size() < 15) {
        raise_aim_error("the aim solve reads node 0xe: fewer than 15 nodes");
    }
    if (input.state_a >= kSecondaryStateCount || input.state_b >= kSecondaryStateCount) {
        raise_aim_error("secondary state outside the 0049f790 table");
    }
    SecondaryAimState state = state_record;
    SecondaryAimTarget target = target_record;
    const bool active = secondary_state_aims(input.state_a) || secondary_state_aims(input.state_b);
    const float inv = aim_divide(1.0f, dt);

    const Matrix16 w = rigid_inverse(input.world);
    // World z seen from the actor; the zero fourth component marks a direction, not a point.
    const Float4 up = transform_row({0.0f, 0.0f, 1.0f, 0.0f}, w);

    state.follower_slow = move_toward(state.follower_slow, state.goal, aim_mul(1.8f, dt));
    state.follower_fast = move_toward(state.follower_fast, state.goal, aim_mul(3.0f, dt));

    for (SecondaryAimLayer& layer : state.layers) update_aim_layer(layer, input.nodes, dt, inv);
    // Must be saved before the flag is recomputed, so that comparing the two shows when the layers
    // came to rest.
    state.settled_before = state.settled;
    state.settled = true;
    for (const SecondaryAimLayer& layer : state.layers) {
        state.settled = state.settled && layer.rotation_curve.remaining == 0.0f &&
                        layer.position_curve.remaining == 0.0f;
    }

    const Float4 body = product(matrix_to_quaternion(input.world), input.node0_rotation);
    Float4 rel = product(conjugate(input.aim_rotation), body);
    // q and -q are the same rotation, so rel takes the sign nearer to last frame's; otherwise a
    // mere sign change would look like a jump to the smoothing. A dot product of -0.0 counts as
    // negative too.
    const float hemisphere = aim_dot4(state.previous_relative, rel);
    if (hemisphere < 0.0f || (hemisphere == 0.0f && std::signbit(hemisphere))) rel = negated(rel);

    // State 16 and non-aiming states overwrite the target with a point 2000 units ahead along the
    // aim rotation's y axis. Other states use the point already in the record.
    if (input.state_b == 16 || !active) {
        const Float4 along = aim_rotate(input.aim_rotation, {0.0f, 2000.0f, 0.0f, 1.0f});
        target.point = {aim_add(input.aim_origin[0], along[0]),
                        aim_add(input.aim_origin[1], along[1]),
                        aim_add(input.aim_origin[2], along[2]), along[3]};
        target.valid = 1;
    }
    const Float4 p = transform_row(target.point, w);

    const std::uint8_t b = input.state_b;
    // States 6, 7, 12 and 16 aim from node 0, the others from node 14, hence the minimum of 15
    // nodes. States 12 and 16 also shift the anchor 1.45 along the aim rotation's x axis.
    const bool at_root = b == 6 || b == 7 || b == 12 || b == 16;
    const Matrix16& anchor_node = input.nodes[at_root ? 0 : 14];
    Float4 offset{};
    if (b == 12 || b == 16) {
        offset = through_3x3(aim_rotate(input.aim_rotation, {1.45f, 0.0f, 0.0f, 1.0f}), w);
    }
    const Float4 anchor = {aim_add(anchor_node[12], offset[0]), aim_add(anchor_node[13], offset[1]),
                           aim_add(anchor_node[14], offset[2]), anchor_node[15]};

    const Float4 look = sub4(p, anchor);
    Float4 aim = matrix_to_quaternion(look_at_frame_with_fallback(look, up, 0.9999985f));
    if (b == 12) {
        // State 12 is limited relative to rel: multiply by it, choose the sign with w not
        // negative, clamp, then undo it with the conjugate.
        Float4 t = product(rel, aim);
        if (t[3] < 0.0f) t = negated(t);
        clamp_rotation(t, 0.7071f, 0.7071f);
        aim = product(conjugate(rel), t);
    }

    // Each limit and scale are a sine and cosine pair (0.3827² + 0.9239² is about 1), so change
    // them together. State 10 in either field wins over 23.
    float limit = 0.01745f, scale = 0.9998f;
    if (input.state_a == 10 || b == 10) {
        limit = 0.3827f;
        scale = 0.9239f;
    } else if (input.state_a == 23 || b == 23) {
        limit = 0.4226f;
        scale = 0.9063f;
    }

    // Last frame stored rel * m, so the conjugate of the current rel carries the smoothed rotation
    // over to the actor's present pose. The new pose or a narrower limit can put it out of range,
    // hence the clamp.
    Float4 q = product(conjugate(rel), state.smoothed_rotation);
    clamp_rotation(q, limit, scale);

    Float4 t = product(conjugate(input.node0_rotation), aim);
    if (!(aim_dot4(q, t) > 0.0f)) t = negated(t);

    // With w below zero, staying on q's side means turning the long way round. That is tolerated
    // briefly: at dt 0.1 and w = -0.1 the timer reads 0, 0.1, 0.2, then 0.3, so the fourth frame
    // flips to the short way.
    if (t[3] < 0.0f) {
        if (t[3] <= -0.342f || state.back_timer > 0.25f) t = negated(t);
        state.back_timer = aim_add(state.back_timer, dt);
    } else {
        state.back_timer = 0.0f;
    }

    SecondaryAimResult result;
    result.clamped = clamp_rotation(t, limit, scale);
    result.point = p;
    result.up = up;
    result.aim = aim;
    if (result.clamped) {
        const Float4 u = product(input.node0_rotation, t);
        result.aim = u;
        t = u;
        // The turn from the wanted aim to the limited one; applying it to the look vector moves
        // the reported point onto the limited aim.
        const Float4 v = product(u, conjugate(aim));
        result.point = add4(anchor, pose_rotate(v, look));
    }

    CameraCurve& aim_curve = state.aim_curve;
    aim_curve.damping = 10.0f;
    // The segment is rebuilt every frame from q and the carried velocity, so a moving target does
    // not make the speed jump. Its duration is read after this restart.
    aim_curve.restart(active ? 0.15f : 0.0f);
    aim_curve.target = t;
    aim_curve.current = q;
    aim_curve.segment =
        make_hermite_segment(aim_curve.segment.duration, q, aim_curve.velocity, t, {});
    aim_curve.step(dt, inv);

    // The curve may swing past the limit on its way, so its output is clamped again.
    Float4 m = aim_curve.current;
    clamp_rotation(m, limit, scale);
    const Float4 smoothed = product(rel, m);
    const Float4 a = product(input.node0_rotation, m);

    CameraCurve& kick = state.kick_curve;
    kick.damping = 5.0f;
    for (float left = dt; left > 0.0f;) {
        const float step = std::min(left, kMinimumStep);
        // k is a copy. While inactive, a pending kick is still drawn and cleared, but k goes
        // unused and the goal stays at identity.
        Float4 k = kick.current;
        const bool kicked = apply_recoil_kick(state, k, input.random);
        float arrival = 0.15f;
        Float4 goal = kAimIdentity;
        if (active && kicked) {
            arrival = aim_add(0.02f, aim_mul(state.kick_blend, 0.049f));
            goal = k;
        } else if (active) {
            // After the kick the goal is the opposite rotation, which pulls the curve back through
            // rest. Arrival takes 0.2 s at blend 0 and 0.05 s at blend 1.
            arrival = aim_add(0.05f, aim_mul(0.15f, aim_sub(1.0f, state.kick_blend)));
            goal = conjugate(k);
        }
        kick.restart(arrival);
        kick.target = goal;
        const float per_step = aim_divide(1.0f, step);
        kick.step(step, per_step);
        left = aim_sub(left, step);
    }

    Float4 z = a;
    if (std::fabs(aim_sub(1.0f, kick.current[3])) > 1e-7f) z = product(z, kick.current);
    result.body = z;
    result.relative = product(z, conjugate(result.aim));
    result.offset = aim_offset(input.aim_rotation, w);

    state.smoothed_rotation = smoothed;
    state.previous_relative = rel;

    const Float4 forward = aim_rotate(t, {0.0f, 1.0f, 0.0f, 0.0f});
    // Zero along +y and growing toward -x: a forward of (-1, 0) gives pi / 2.
    result.heading = aim_value(zh_math::atan2f(-forward[0], forward[1]));

    state_record = state;
    target_record = target;
    return result;
}

}  // namespace tovik
