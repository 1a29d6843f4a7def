/*
 * Bends arm, hand and head joints toward their targets and leaves the answers as local rotations
 * in the nodes' target fields. The limb solvers read the composed pose and build a second set of
 * world frames, the saved ones, from targets already solved, so that later joints hang off earlier
 * ones. A saved frame is derived from the parent's, which makes the order binding: parents before
 * children, a limb before its end rotation, the chain of node 20 before that of node 19. Both limb
 * paths meet in solve_two_bone, while track_aim stands apart and changes only the aim record.
 */
#include "upper_body_solvers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "aim_arithmetic.h"
#include "upper_body_float.h"
#include "upper_body_kernels.h"

namespace tovik {

namespace {

constexpr float kLookThreshold = 0.9999985f;

using namespace upper_body_float;

[[noreturn]] void upper_body_solvers_fail(const char* tag, const char* text) {
    raise_pose_error(std::string(tag) + text);
}

Float4 add4(const Float4& a, const Float4& b) {
    return {add(a[0], b[0]), add(a[1], b[1]), add(a[2], b[2]), add(a[3], b[3])};
}

Float4 sub4(const Float4& a, const Float4& b) {
    return {sub(a[0], b[0]), sub(a[1], b[1]), sub(a[2], b[2]), sub(a[3], b[3])};
}

// q and -q are the same rotation; this settles the sign on w at or above zero.
Float4 negate_if_negative_w(const Float4& q) {
    return q[3] < 0.0f ? pose_negate4(q) : q;
}

float length3(const Float4& v) {
    return F(std::sqrt(magnitude(pose_length_sq3(v))));
}

Float4 limited(const Float4& q, const UpperBodyNode& node) {
    return pose_limit_swing(q, node.limits).first;
}

bool inside(std::int32_t k, std::size_t count) {
    return k >= 0 && static_cast<std::size_t>(k) < count;
}

// k and its four ancestors, checked with the routine's messages.
std::array<std::int32_t, 5> chain_of(std::span<const UpperBodyNode> nodes, std::int32_t k,
                                     const char* tag) {
    if (!inside(k, nodes.size())) upper_body_solvers_fail(tag, " entry outside the model");
    std::array<std::int32_t, 5> chain{k};
    for (int i = 1; i < 5; ++i) {
        // Each index is checked before it is used to read the next parent. chain[4] is the fourth
        // ancestor, so a node with just three parents above it fails here.
        const std::int32_t parent = nodes[static_cast<std::size_t>(chain[i - 1])].parent;
        if (parent < 0) upper_body_solvers_fail(tag, " chain has fewer than four parents");
        if (!inside(parent, nodes.size()))
            upper_body_solvers_fail(tag, " parent outside the model");
        chain[i] = parent;
    }
    return chain;
}

UpperBodyNode& upper_body_solvers_at(std::span<UpperBodyNode> nodes, std::int32_t k) {
    return nodes[static_cast<std::size_t>(k)];
}
const UpperBodyNode& upper_body_solvers_at(std::span<const UpperBodyNode> nodes, std::int32_t k) {
    return nodes[static_cast<std::size_t>(k)];
}

// Marks the node as not bent: its target and saved frame become the composed ones, which gives its
// children a valid saved parent.
void keep_frame(UpperBodyNode& node) {
    node.target = node.local;
    node.saved_world_rotation = node.world_rotation;
    node.saved_world_position = node.world_position;
}

TwoBoneBone bone_of(const UpperBodyNode& node, const Float4& local) {
    return {node.world_position, local, node.limits, node.rest};
}

bool is_one_of(std::uint32_t state, std::initializer_list<std::uint32_t> states) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

// The weight tells solve_arm_chain how far to leave the key pose. Two points are mixed into one at
// full weight, while a point from a single state fades with the blend: at t = 0.25 a point of the
// to state alone gets 0.25 and one of the from state alone 0.75.
ArmPoint blend_sources(const ArmPoint& from, const ArmPoint& to, float t) {
    if (from.found && to.found) {
        Float4 p = from.point;
        for (int i = 0; i < 3; ++i) p[i] = pose_lerp_step(from.point[i], to.point[i], t);
        return {true, p, 1.0f};
    }
    if (to.found) return {true, to.point, t};
    if (from.found) return {true, from.point, sub(1.0f, t)};
    return {};
}

// The from rotation is first flipped to the other's hemisphere, so the blend takes the shorter way
// round. A rotation found for one state alone is returned whole, without regard to t. With neither
// found, from goes back with found still false.
ArmRotation blend_sources(const ArmRotation& from, const ArmRotation& to, float t) {
    if (from.found && to.found) {
        Float4 a = from.rotation;
        pose_align_hemisphere(a, to.rotation);
        return {true, pose_lerp4(a, to.rotation, t)};
    }
    if (to.found) return to;
    return from;
}

// The source's return type picks the blend_sources overload, so one template serves points and
// rotations. With equal states the source is asked once and the second result is a default one.
template <typename Source>
auto blended(std::span<const UpperBodyNode> nodes, const ArmInput& input, Source source) {
    using Found = decltype(source(nodes, input, input.from_state));
    const Found from = source(nodes, input, input.from_state);
    const Found to =
        input.from_state != input.to_state ? source(nodes, input, input.to_state) : Found{};
    return blend_sources(from, to, input.smoothed);
}

// p + reach x unit(a - p), on all four components.
Float4 reach_toward(const Float4& from, const Float4& a, float reach, const char* tag) {
    Float4 d = sub4(a, from);
    pose_normalize3_rsqrt(d, tag);
    return {add(from[0], mul(reach, d[0])), add(from[1], mul(reach, d[1])),
            add(from[2], mul(reach, d[2])), add(from[3], mul(reach, d[3]))};
}

Float4 key_difference(const UpperBodyNode& a, const UpperBodyNode& b) {
    return {sub(a.key_position[0], b.key_position[0]), sub(a.key_position[1], b.key_position[1]),
            sub(a.key_position[2], b.key_position[2]), a.key_position[3]};
}

}  // namespace

// Works out the hand points and rotations that hold for the whole pass. The points go through m1,
// where their heights are compared along z, and then through m2.
HandTargets prepare_hand_targets(const HandRecord& hands, const Matrix16& m1, const Matrix16& m2) {
    HandTargets out;
    Matrix12 m2_rows{};
    std::copy(m2.begin(), m2.begin() + 12, m2_rows.begin());
    out.up1 = hands.valid1 > 0.0f ? pose_rotate_point3(m2_rows, hands.up1) : Float4{0, 0, 1, 0};
    out.up2 = hands.valid2 > 0.0f ? pose_rotate_point3(m2_rows, hands.up2) : Float4{0, 0, 1, 0};
    const Float4 a1 = pose_matrix_vector4(m1, pose_matrix_point(hands.frames[0], hands.point1));
    const Float4 a2 = pose_matrix_vector4(m1, pose_matrix_point(hands.frames[1], hands.point2));
    // The pairing is crosswise: point 1 is held against level 2 and point 2 against level 1. A
    // point at or below its level is lifted to it: with level2 = 10, an a1 at z = 8 becomes 10 and
    // sets flag1, while z = 12 stays.
    out.flag1 = hands.valid2 > 0.0f && hands.level2 >= a1[2];
    out.flag2 = hands.valid1 > 0.0f && hands.level1 >= a2[2];
    out.point1 = pose_matrix_vector4(m2, {a1[0], a1[1], out.flag1 ? hands.level2 : a1[2], 1.0f});
    out.point2 = pose_matrix_vector4(m2, {a2[0], a2[1], out.flag2 ? hands.level1 : a2[2], 1.0f});
    const Float4* ups[4] = {&out.up2, &out.up1, &out.up2, &out.up1};
    for (int i = 0; i < 4; ++i) {
        const Matrix16& f = hands.frames[static_cast<std::size_t>(i)];
        out.rotations[static_cast<std::size_t>(i)] =
            pose_aim_basis({f[0], f[1], f[2], f[3]}, {f[4], f[5], f[6], f[7]},
                           {f[8], f[9], f[10], f[11]}, *ups[i]);
    }
    return out;
}

void track_aim(UpperBodyAimRecord& aim, std::span<const UpperBodyNode> nodes,
               const Matrix16& placement, const Float4& eye, float elapsed) {
    if (aim.active == 0) return;
    // The share of the way covered in this call: elapsed 0.1 gives 0.3, and from a third upward
    // the step is complete.
    const float step = std::min(mul(elapsed, 3.0f), 1.0f);
    // The changes go into a copy, so an error thrown on the way leaves the caller's record as it
    // was, and the old values stay readable below.
    UpperBodyAimRecord next = aim;
    if (aim.tracking != 0) {
        const bool has_base = aim.base_parent != -1;
        const bool has_second = aim.node2 != -1;
        if (!inside(aim.node1, nodes.size()) ||
            (has_base && !inside(aim.base_parent, nodes.size())) ||
            (has_second && !inside(aim.node2, nodes.size()))) {
            raise_pose_error("001dd6a0 entry out of range");
        }
        const UpperBodyNode& node1 = upper_body_solvers_at(nodes, aim.node1);
        Float4 base = node1.rest;
        if (has_base)
            base =
                pose_quat_mul(upper_body_solvers_at(nodes, aim.base_parent).world_rotation, base);
        // f is the world rotation node1 would have at rest, so back times look is the turn away
        // from rest that faces the target. Limits and blending work on that turn.
        const Float4 f = pose_quat_mul(matrix_to_quaternion(placement), base);
        const Float4 look = pose_look_quat(aim.target_point, placement, eye);
        const Float4 back = pose_conjugate(f);
        Float4 m = pose_quat_mul(back, look);
        // With amount 0 no earlier aim has to be blended out, so the turn is taken over directly.
        if (aim.amount == 0.0f) {
            next.relative1 = m;
        } else {
            // The last world rotation is re-expressed in the present frame, so the aim moves on
            // from where it pointed in the world even if the body has turned since. Its sign
            // follows the stored relative1, which avoids a flip between calls.
            Float4 p = pose_quat_mul(back, aim.world_rotation1);
            if (m[3] < 0.0f) m = pose_negate4(m);
            if (pose_opposite4(p, aim.relative1)) p = pose_negate4(p);
            next.relative1 = pose_nlerp(p, m, step);
        }
        next.relative1 = limited(next.relative1, node1);
        next.world_rotation1 = pose_quat_mul(f, next.relative1);
        if (has_second) {
            const UpperBodyNode& node2 = upper_body_solvers_at(nodes, aim.node2);
            // The second node starts from the first one's limited rotation, so it takes up the
            // part of the turn that the first could not make.
            const Float4 v = pose_quat_mul(next.world_rotation1, node2.rest);
            const Float4 v_back = pose_conjugate(v);
            Float4 m2 = pose_quat_mul(v_back, look);
            if (pose_opposite4(m2, aim.relative2)) m2 = pose_negate4(m2);
            if (aim.amount == 0.0f) {
                next.relative2 = m2;
            } else {
                Float4 p = pose_quat_mul(v_back, aim.world_rotation2);
                if (pose_opposite4(p, aim.relative2)) p = pose_negate4(p);
                next.relative2 = pose_nlerp(p, m2, step);
            }
            next.relative2 = limited(next.relative2, node2);
            next.world_rotation2 = pose_quat_mul(v, next.relative2);
        }
        next.amount = std::min(add(step, aim.amount), 1.0f);
    } else {
        // Without tracking just the amount fades; the rotations keep their last values, so the
        // head layer can blend out from them.
        next.amount = std::max(sub(aim.amount, step), 0.0f);
    }
    aim = next;
}

// Turns a wanted world rotation into a local one the joint allows. The swing limit is measured
// from the rest rotation, so rest is taken off before limiting and put back after.
Float4 limited_local_rotation(const Float4& world, const Float4& parent, const Float4& rest,
                              const Float4& limits) {
    const Float4 relative = pose_quat_mul(pose_conjugate(parent), world);
    const Float4 in_rest = pose_quat_mul(pose_conjugate(rest), relative);
    return pose_quat_mul(rest, pose_limit_swing(in_rest, limits).first);
}

// Finds local rotations for two bones that bring end toward target, in three steps: swing the limb
// so its end lies in the target's direction, bend at the upper joint until the distance fits, then
// turn the lower bone to cover what is left. Positions are in world space, and chain_rotation is
// the world rotation of the upper bone's parent.
std::pair<Float4, Float4> solve_two_bone(const Float4& target, const TwoBoneBone& upper,
                                         const TwoBoneBone& lower, const Float4& chain_rotation,
                                         const Float4& end) {
    const Float4 u = negate_if_negative_w(upper.local);
    const Float4 v = negate_if_negative_w(lower.local);
    const Float4 a = pose_quat_mul(chain_rotation, u);
    const Float4 bw = pose_quat_mul(a, v);
    const Float4& s = upper.world_position;
    const Float4& e = lower.world_position;
    const Float4 minus_s = pose_negate4(s);

    Float4 t = sub4(target, s);
    const float c = pose_normalize3(t, "001d190c");
    const float j = length3(sub4(end, e));
    Float4 along = sub4(end, s);
    pose_normalize3_rsqrt(along, "001d19c4");
    const Float4 swing = pose_arc_quat(along, t, "001d1a44");
    const Float4 elbow = pose_rotate_offset(swing, e, minus_s, s);

    Float4 p = sub4(elbow, s);
    const float y = pose_normalize3(p, "001d1b74");
    // Law of cosines for the angle at s between the upper bone and the target line: bones of 3 and
    // 4 with the target at 5 give h = (9 + 25 - 16) / 30 = 0.6. The zero check catches a target
    // that lies on s or an upper bone without length.
    const float z2 = mul(j, j), c2 = mul(c, c), y2 = mul(y, y);
    const float denominator = mul(mul(y, 2.0f), c);
    if (denominator == 0.0f) raise_pose_error("001d1be4 divides by zero");
    float h = F(sub(add(y2, c2), z2) / denominator);

    Float4 axis = pose_cross3(t, p);
    Float4 upper_local = u, rotated_upper = a, delta = swing;
    Float4 new_elbow = e, new_end = end;
    // With a zero cross product the upper bone lies along the target line, and there is no axis to
    // bend about or to normalise.
    if (axis[0] != 0.0f || axis[1] != 0.0f || axis[2] != 0.0f) {
        pose_normalize3_rsqrt(axis, "001d1c84");
        // A target out of reach gives a cosine beyond 1: with bones of 3 and 4 and a distance of
        // 10, h is 93 / 60 = 1.55, and clamping it to 1 asks for a straight limb.
        h = std::clamp(h, -1.0f, 1.0f);
        const float sh = F(std::sqrt(magnitude(sub(1.0f, mul(h, h)))));
        const float cur = pose_dot3(t, p);
        const float sc = F(std::sqrt(magnitude(std::max(sub(1.0f, mul(cur, cur)), 0.0f))));
        // The bend is the difference between the present and the wanted angle, and mid is half its
        // cosine. The half-angle formulas then give the quaternion without an arccosine: from cur
        // = 0.8 to h = 0.6, mid is 0.48, cw about 0.99 and sw about 0.14. The clamp keeps the
        // values under both roots from going negative.
        const float mid =
            std::clamp(mul(add(pose_raw_mul(sc, sh), mul(cur, h)), 0.5f), -0.5f, 0.5f);
        const float cw = F(std::sqrt(magnitude(add(mid, 0.5f))));
        float sw = F(std::sqrt(magnitude(sub(0.5f, mid))));
        // A positive turn about t x p moves the upper bone away from the target line. If the
        // wanted angle is smaller than the present one, the turn has to go the other way.
        if (!(h <= cur)) sw = F(-sw);
        const Float4 bend = {mul(axis[0], sw), mul(axis[1], sw), mul(axis[2], sw), cw};
        const Float4 total = pose_quat_mul(pose_quat_mul(bend, swing), a);
        upper_local = limited_local_rotation(total, chain_rotation, upper.rest, upper.limits);
        rotated_upper = pose_quat_mul(chain_rotation, upper_local);
        // delta is the turn the upper bone really made after its limit, so the joint and the end
        // are moved by that and not by the ideal bend. The lower bone, aimed from the joint's new
        // place, can then make up for what the limit withheld.
        delta = pose_quat_mul(rotated_upper, pose_conjugate(a));
        new_elbow = pose_rotate_offset(delta, e, minus_s, s);
        new_end = pose_rotate_offset(delta, end, minus_s, s);
    }
    Float4 f = sub4(target, new_elbow);
    Float4 g = sub4(new_end, new_elbow);
    pose_normalize3_rsqrt(f, "001d23b8");
    pose_normalize3_rsqrt(g, "001d241c");
    const Float4 turn = pose_arc_quat(g, f, "001d249c");
    const Float4 lower_world = pose_quat_mul(turn, pose_quat_mul(delta, bw));
    const Float4 lower_local =
        limited_local_rotation(lower_world, rotated_upper, lower.rest, lower.limits);
    return {upper_local, lower_local};
}

// Rebuilds one node's saved frame from its target. The parent's saved frame must be up to date, so
// chains call this from the top down. A node without a parent takes its target and translation as
// world values.
void refresh_saved_frame(std::span<UpperBodyNode> nodes, std::span<const UpperBodyPose> poses,
                         std::int32_t k) {
    if (!inside(k, nodes.size())) upper_body_solvers_fail("001d5fa0", " entry outside the model");
    if (!inside(k, poses.size())) raise_pose_error("001d5fa0 node outside the model");
    UpperBodyNode& node = upper_body_solvers_at(nodes, k);
    const Float4& translation = poses[static_cast<std::size_t>(k)].translation;
    if (node.parent < 0) {
        node.saved_world_rotation = node.target;
        node.saved_world_position = translation;
        return;
    }
    if (!inside(node.parent, nodes.size()))
        upper_body_solvers_fail("001d5fa0", " parent outside the model");
    const UpperBodyNode& parent = upper_body_solvers_at(nodes, node.parent);
    node.saved_world_rotation = pose_quat_mul(parent.saved_world_rotation, node.target);
    node.saved_world_position =
        pose_transform_point(parent.saved_world_rotation, parent.saved_world_position, translation);
}

// Reaches the limb ending at k toward point, with chain[2] as the upper and chain[1] as the lower
// bone. It reads the composed world frames and leaves saved frames along the chain, except for the
// rotation of k, which set_end_rotation supplies.
void solve_arm_chain(std::span<UpperBodyNode> nodes, std::span<const UpperBodyPose> poses,
                     const Float4& point, std::int32_t k, float weight) {
    const auto chain = chain_of(nodes, k, "001d2c10");
    UpperBodyNode& k1 = upper_body_solvers_at(nodes, chain[1]);
    UpperBodyNode& k2 = upper_body_solvers_at(nodes, chain[2]);
    UpperBodyNode& k3 = upper_body_solvers_at(nodes, chain[3]);
    UpperBodyNode& k4 = upper_body_solvers_at(nodes, chain[4]);
    // The negated test sends a NaN weight to the key pose too.
    if (!(weight > 0.0f)) {
        k2.target = k2.key_rotation;
        k1.target = k1.key_rotation;
    } else {
        const auto [u, l] =
            solve_two_bone(point, bone_of(k2, k2.local), bone_of(k1, k1.local), k3.world_rotation,
                           upper_body_solvers_at(nodes, k).world_position);
        if (weight < 1.0f) {
            k2.target = pose_aligned_lerp4(weight, k2.key_rotation, u);
            k1.target = pose_aligned_lerp4(weight, k1.key_rotation, l);
        } else {
            k2.target = u;
            k1.target = l;
        }
    }
    // These two ancestors are not bent here, but chain[3] needs its saved frame before chain[2] is
    // refreshed from it.
    keep_frame(k4);
    keep_frame(k3);
    refresh_saved_frame(nodes, poses, chain[2]);
    refresh_saved_frame(nodes, poses, chain[1]);

    if (!inside(k, nodes.size())) upper_body_solvers_fail("001d5e90", " entry outside the model");
    if (!inside(k, poses.size())) raise_pose_error("001d5e90 node outside the model");
    UpperBodyNode& end = upper_body_solvers_at(nodes, k);
    const Float4& translation = poses[static_cast<std::size_t>(k)].translation;
    // Just the position is set, because the rotation sources look from the hand toward a point
    // before the hand's own rotation is known.
    end.saved_world_position = translation;
    if (end.parent >= 0) {
        if (!inside(end.parent, nodes.size()))
            upper_body_solvers_fail("001d5e90", " parent outside the model");
        const UpperBodyNode& parent = upper_body_solvers_at(nodes, end.parent);
        end.saved_world_position = pose_transform_point(parent.saved_world_rotation,
                                                        parent.saved_world_position, translation);
    }
}

void set_end_rotation(std::span<UpperBodyNode> nodes, std::span<const UpperBodyPose> poses,
                      const Float4& rotation, std::int32_t k) {
    if (!inside(k, nodes.size())) upper_body_solvers_fail("001d28d0", " entry outside the model");
    if (!inside(k, poses.size())) raise_pose_error("001d28d0 node outside the model");
    UpperBodyNode& node = upper_body_solvers_at(nodes, k);
    // The incoming rotation is relative to the parent. It is moved into the rest frame, given the
    // sign of the rotation already in the pose, limited and moved back. The refresh at the end
    // matters to node 19, whose sources read node 20's saved frame.
    Float4 a = pose_quat_mul(node.inverse_rest, rotation);
    const Float4 b =
        pose_quat_mul(node.inverse_rest, poses[static_cast<std::size_t>(k)].output_rotation);
    pose_align_hemisphere(a, b);
    node.target = pose_quat_mul(node.rest, limited(a, node));
    refresh_saved_frame(nodes, poses, k);
}

// Uses the parent's saved rotation, so the result fits the limb as solved, and the limb has to be
// solved first.
Float4 parent_relative_rotation(std::span<const UpperBodyNode> nodes, std::int32_t k,
                                const Float4& q, const char* tag) {
    const std::int32_t parent = upper_body_solvers_at(nodes, k).parent;
    if (parent < 0) upper_body_solvers_fail(tag, " hand entry without a parent");
    if (!inside(parent, nodes.size())) upper_body_solvers_fail(tag, " parent outside the model");
    return pose_quat_mul(pose_conjugate(upper_body_solvers_at(nodes, parent).saved_world_rotation),
                         q);
}

Float4 hand_rotation_from_targets(std::span<const UpperBodyNode> nodes, std::int32_t k,
                                  const Float4& q0, const Float4& t0, const Float4& point,
                                  const Float4& up, const Float4& base, const char* tag) {
    Float4 d = q0;
    // A w of 1 means no turn, so t0 is skipped. Otherwise 35% of it is blended in, and since a
    // linear blend shortens the quaternion, it is scaled back to unit length.
    if (magnitude(sub(1.0f, t0[3])) > 1e-7f) {
        Float4 h = pose_lerp4(kPoseIdentity, t0, 0.35f);
        const float s = add(mul(h[3], h[3]), pose_length_sq3(h));
        if (s == 0.0f) upper_body_solvers_fail(tag, " RSQRT of zero");
        const float scale = F(1.0f / std::sqrt(magnitude(s)));
        for (float& c : h) c = mul(c, scale);
        d = pose_quat_mul(h, d);
    }
    // The view runs from the hand's solved position to point, so solve_arm_chain must have run
    // before. The offset d is applied first, then the look, then base.
    const Float4 direction = sub4(point, upper_body_solvers_at(nodes, k).saved_world_position);
    const Float4 r =
        matrix_to_quaternion(look_at_frame_with_fallback(direction, up, kLookThreshold));
    const Float4 g = negate_if_negative_w(pose_quat_mul(r, d));
    return parent_relative_rotation(nodes, k, pose_quat_mul(base, g), tag);
}

// Finds where n would be if it had kept its key-pose place relative to x. The key offset is turned
// into x's key frame and carried out again through x's present world frame, so the point follows
// both the movement and the turning of x.
Float4 key_point_in_node_frame(std::span<const UpperBodyNode> nodes, std::int32_t n,
                               std::int32_t x) {
    const UpperBodyNode& frame = upper_body_solvers_at(nodes, x);
    const Float4 d = key_difference(upper_body_solvers_at(nodes, n), frame);
    const Float4 local = pose_rotate(pose_conjugate(frame.key_frame_rotation), d);
    return pose_transform_point(frame.world_rotation, frame.world_position, local);
}

// Gives the point node 20 reaches for in one state. The weight 0 in these results is a filler,
// since blend_sources sets the real one.
ArmPoint arm_point_source_20(std::span<const UpperBodyNode> nodes, const ArmInput& input,
                             std::uint32_t state) {
    if (nodes.size() < 21) raise_pose_error("001d4eb0 entry 20 outside the model");
    const UpperBodyNode& n20 = nodes[20];
    const UpperBodyNode& n15 = nodes[15];
    const UpperBodyNode& n14 = nodes[14];
    if (state == 24) return {true, input.point1, 0.0f};
    // The key offset from node 15 is added unturned, so the point follows that node's movement but
    // not its rotation.
    if (state == 6 || state == 7) {
        return {true, add4(n15.world_position, sub4(n20.key_position, n15.key_position)), 0.0f};
    }
    if (state == 10 || state == 11) return {true, key_point_in_node_frame(nodes, 20, 14), 0.0f};
    if (state == 12 || state == 16) return {true, key_point_in_node_frame(nodes, 20, 0), 0.0f};
    if (!is_one_of(state, {3, 4, 5, 23})) return {};
    Float4 a{};
    if (state == 3) {
        a = key_point_in_node_frame(nodes, 20, 14);
    } else {
        const Float4 d = key_difference(n20, n14);
        a = {add(d[0], n14.world_position[0]), add(d[1], n14.world_position[1]),
             add(d[2], n14.world_position[2]), n20.key_position[3]};
    }
    // Only the direction toward a is used; the distance from node 15 is that of the key pose. With
    // a key distance of 5 and a at 8, the point lies at 5.
    const float reach = length3(sub4(n20.key_position, n15.key_position));
    return {true, reach_toward(n15.world_position, a, reach, "001d4eb0"), 0.0f};
}

ArmPoint arm_point_source_19(std::span<const UpperBodyNode> nodes, const ArmInput& input,
                             std::uint32_t state) {
    // The point is fixed to node 20's saved frame, so it is right only once node 20's chain has
    // been solved.
    if (state == 3 || (state >= 10 && state <= 16)) {
        if (nodes.size() <= 20) raise_pose_error("001d3e30 entry 20 outside the model");
        return {true,
                pose_transform_point(nodes[20].saved_world_rotation, nodes[20].saved_world_position,
                                     input.point1),
                0.0f};
    }
    if (state == 5) {
        if (nodes.size() < 20) raise_pose_error("001d3e30 entry 19 outside the model");
        const UpperBodyNode& n19 = nodes[19];
        const UpperBodyNode& n14 = nodes[14];
        const UpperBodyNode& n13 = nodes[13];
        const Float4 d = key_difference(n19, n14);
        const Float4 a = {add(d[0], n14.world_position[0]), add(d[1], n14.world_position[1]),
                          add(d[2], n14.world_position[2]), n19.key_position[3]};
        const float reach = length3(sub4(n19.key_position, n13.key_position));
        return {true, reach_toward(n13.world_position, a, reach, "001d3f90"), 0.0f};
    }
    if (state == 24) return {true, input.point2, 0.0f};
    return {};
}

ArmRotation arm_rotation_source_20(std::span<const UpperBodyNode> nodes, const ArmInput& input,
                                   std::uint32_t state) {
    if (nodes.size() <= 20) raise_pose_error("001d40e0 entry 20 outside the model");
    const auto& t = input.targets;
    // arm_point_source_20 has no point for these states, and the rotation likewise stays the keyed
    // one.
    if (state == 13 || state == 14 || state == 15) return {true, nodes[20].key_rotation};
    if (state == 24) {
        Float4 r = parent_relative_rotation(nodes, 20, t[1], "001d40e0");
        pose_align_hemisphere(r, nodes[20].rest);
        return {true, r};
    }
    if (state == 12 || state == 16) {
        const Float4 c = negate_if_negative_w(pose_quat_mul(t[4], pose_quarter_turn()));
        return {true, parent_relative_rotation(nodes, 20, pose_quat_mul(t[5], c), "001d40e0")};
    }
    if (is_one_of(state, {3, 4, 5, 6, 7, 10, 11, 23})) {
        return {true, hand_rotation_from_targets(nodes, 20, pose_quarter_turn(), t[0], t[2], t[3],
                                                 t[5], "001d40e0")};
    }
    return {};
}

ArmRotation arm_rotation_source_19(std::span<const UpperBodyNode> nodes, const ArmInput& input,
                                   std::uint32_t state) {
    if (nodes.size() <= 20) raise_pose_error("001d2f90 entry 20 outside the model");
    const auto& t = input.targets;
    if (state == 5) {
        return {true, hand_rotation_from_targets(nodes, 19, pose_negative_quarter_turn(), t[0],
                                                 t[3], t[4], t[5], "001d2f90")};
    }
    if (state == 3 || (state >= 10 && state <= 16)) {
        // t[1] is taken relative to node 20, so node 19 keeps a fixed turn against it however that
        // arm was solved.
        return {true,
                parent_relative_rotation(
                    nodes, 19, pose_quat_mul(nodes[20].saved_world_rotation, t[1]), "001d2f90")};
    }
    if (state == 24) {
        Float4 r = parent_relative_rotation(nodes, 19, t[2], "001d2f90");
        pose_align_hemisphere(r, nodes[19].rest);
        return {true, r};
    }
    return {};
}

ArmPoint arm_point_20(std::span<const UpperBodyNode> nodes, const ArmInput& input) {
    return blended(nodes, input, arm_point_source_20);
}
ArmPoint arm_point_19(std::span<const UpperBodyNode> nodes, const ArmInput& input) {
    return blended(nodes, input, arm_point_source_19);
}
ArmRotation arm_rotation_20(std::span<const UpperBodyNode> nodes, const ArmInput& input) {
    return blended(nodes, input, arm_rotation_source_20);
}
ArmRotation arm_rotation_19(std::span<const UpperBodyNode> nodes, const ArmInput& input) {
    return blended(nodes, input, arm_rotation_source_19);
}

namespace {

// One arm chain: reached toward its blended point, then its end rotation
// set from the blended rotation, or from the output's rotation as it was
// when no state gives one. Returns whether a rotation was found.
bool reach_arm_chain(std::span<UpperBodyNode> nodes, std::span<const UpperBodyPose> poses,
                     const ArmInput& input, ArmOutput& output, std::int32_t end,
                     ArmPoint (*point_of)(std::span<const UpperBodyNode>, const ArmInput&),
                     ArmRotation (*rotation_of)(std::span<const UpperBodyNode>, const ArmInput&),
                     Float4& rotation) {
    const ArmPoint point = point_of(nodes, input);
    solve_arm_chain(nodes, poses, point.point, end, point.weight);
    // If both chains run, the weight of the later one, node 19's, is what remains.
    output.weight = point.weight;
    // Asked after the chain is solved, because the rotation sources read saved frames that
    // solve_arm_chain has just written.
    const ArmRotation found = rotation_of(nodes, input);
    if (found.found) rotation = found.rotation;
    set_end_rotation(nodes, poses, rotation, end);
    return found.found;
}

}  // namespace

std::uint32_t solve_arms(std::span<UpperBodyNode> nodes, std::span<const UpperBodyPose> poses,
                         const ArmInput& input, ArmOutput& output) {
    if (input.from_state >= kUpperBodyStateCount || input.to_state >= kUpperBodyStateCount) {
        raise_pose_error("001ce080 state out of range");
    }
    const UpperBodyState& from = upper_body_states()[input.from_state];
    const UpperBodyState& to = upper_body_states()[input.to_state];
    std::uint32_t word = 0;
    // Node 20 goes first because node 19's sources may read its saved frame. In the result, bits 0
    // and 8 say which chain ran and bits 16 and 24 whether its rotation was found, so two complete
    // chains give 0x01010101.
    if (from.flags[3] != 0 || to.flags[3] != 0) {
        const bool found = reach_arm_chain(nodes, poses, input, output, 20, arm_point_20,
                                           arm_rotation_20, output.rotation20);
        word |= 1u | (found ? 1u << 16 : 0u);
    }
    if (from.flags[2] != 0 || to.flags[2] != 0) {
        const bool found = reach_arm_chain(nodes, poses, input, output, 19, arm_point_19,
                                           arm_rotation_19, output.rotation19);
        word |= (1u << 8) | (found ? 1u << 24 : 0u);
    }
    return word;
}

void save_node_frame(std::span<UpperBodyNode> nodes, std::int32_t k) {
    if (!inside(k, nodes.size())) upper_body_solvers_fail("001d2880", " entry outside the model");
    keep_frame(upper_body_solvers_at(nodes, k));
}

// Bends the chain above a hand toward hand_point, with chain[3] as the upper and chain[2] as the
// lower bone; chain[1] keeps its local rotation and rides along. The saved rotation of chain[4]
// must be set before the call.
void solve_hand_chain(std::span<UpperBodyNode> nodes, std::span<const UpperBodyPose> poses,
                      std::uint8_t hand_type, const Float4& hand_point, std::int32_t k,
                      bool enabled) {
    const auto chain = chain_of(nodes, k, "001d1140");
    UpperBodyNode& k1 = upper_body_solvers_at(nodes, chain[1]);
    UpperBodyNode& k2 = upper_body_solvers_at(nodes, chain[2]);
    UpperBodyNode& k3 = upper_body_solvers_at(nodes, chain[3]);
    const UpperBodyNode& k4 = upper_body_solvers_at(nodes, chain[4]);
    // Type 2 is solved even when not enabled. This early return leaves the saved frames as they
    // were.
    if (!enabled && hand_type != 2) {
        k3.target = k3.local;
        k2.target = k2.local;
        k1.target = k1.local;
        return;
    }
    const Float4 hand_position = upper_body_solvers_at(nodes, k).world_position;
    // Folds the joint at k2 before the solve: d1 points from k2 to k1, d2 from k2 to the midpoint
    // of k1 and k3, and the lower part is turned from d1 onto d2. If either direction is zero
    // there is no arc, and the step is skipped.
    Float4 d1 = sub4(k1.world_position, k2.world_position);
    Float4 middle{};
    for (int i = 0; i < 4; ++i) {
        middle[i] = mul(add(k1.world_position[i], k3.world_position[i]), 0.5f);
    }
    Float4 d2 = sub4(middle, k2.world_position);
    pose_normalize3_saturating(d1);
    pose_normalize3_saturating(d2);
    Float4 end = hand_position;
    if (!pose_is_zero4(d1) && !pose_is_zero4(d2)) {
        const Float4 a = pose_arc_quat(d1, d2, "001d13c0");
        // a is a world turn, so it is carried through k3's world rotation and back to become part
        // of k2's local one. The hand position is turned about k2 by the same amount, so that end
        // and k2.local still agree for the solver.
        k2.local = pose_quat_mul(pose_conjugate(k3.world_rotation),
                                 pose_quat_mul(a, pose_quat_mul(k3.world_rotation, k2.local)));
        const Float4 turned = pose_rotate(a, sub4(hand_position, k2.world_position));
        end = {add(k2.world_position[0], turned[0]), add(k2.world_position[1], turned[1]),
               add(k2.world_position[2], turned[2]), hand_position[3]};
    }
    const auto [upper, lower] = solve_two_bone(hand_point, bone_of(k3, k3.local),
                                               bone_of(k2, k2.local), k4.saved_world_rotation, end);
    k3.target = upper;
    k2.target = lower;
    k1.target = k1.local;
    // Parents first; set_hand_rotation then needs the saved rotation of chain[1], the hand's
    // parent.
    refresh_saved_frame(nodes, poses, chain[3]);
    refresh_saved_frame(nodes, poses, chain[2]);
    refresh_saved_frame(nodes, poses, chain[1]);
}

void set_hand_rotation(std::span<UpperBodyNode> nodes, std::span<const UpperBodyPose> poses,
                       const Float4& hand_rotation, std::int32_t k, bool enabled) {
    if (!inside(k, nodes.size())) upper_body_solvers_fail("001d0cf0", " entry outside the model");
    UpperBodyNode& node = upper_body_solvers_at(nodes, k);
    // A hand that is not enabled keeps its pose rotation, even for type 2, whose chain was solved.
    if (!enabled) {
        if (!inside(k, poses.size())) raise_pose_error("001d0cf0 node outside the model");
        node.target = poses[static_cast<std::size_t>(k)].rotation;
        return;
    }
    if (node.parent < 0) raise_pose_error("001d0cf0 entry without a parent");
    if (!inside(node.parent, nodes.size()))
        upper_body_solvers_fail("001d0cf0", " parent outside the model");
    // hand_rotation is a world rotation, so it is taken relative to the parent's saved frame,
    // which solve_hand_chain must have refreshed.
    Float4 r = pose_quat_mul(
        pose_conjugate(upper_body_solvers_at(nodes, node.parent).saved_world_rotation),
        hand_rotation);
    r = negate_if_negative_w(pose_quat_mul(node.inverse_rest, r));
    node.target = pose_quat_mul(node.rest, limited(r, node));
}

void solve_hand(std::span<UpperBodyNode> nodes, std::span<const UpperBodyPose> poses,
                std::uint8_t hand_type, const Float4& hand_point, const Float4& hand_rotation,
                std::int32_t k, bool enabled) {
    solve_hand_chain(nodes, poses, hand_type, hand_point, k, enabled);
    set_hand_rotation(nodes, poses, hand_rotation, k, enabled);
}

// Turns node k and its parent by the tracked aim and against the look rotation. Each joint takes
// its own relative rotation and half of the inverse look, so neither has to make the whole turn.
void apply_head_look(std::span<UpperBodyNode> nodes, const Float4& look, const Float4& relative1,
                     const Float4& relative2, std::int32_t k, float weight) {
    if (!inside(k, nodes.size())) raise_pose_error("001d0780 entry out of range");
    UpperBodyNode& node = upper_body_solvers_at(nodes, k);
    if (!inside(node.parent, nodes.size())) raise_pose_error("001d0780 entry has no parent");
    UpperBodyNode& parent = upper_body_solvers_at(nodes, node.parent);
    const bool near_identity = !(magnitude(sub(1.0f, look[3])) > 1e-7f);
    Float4 half = kPoseIdentity;
    if (!near_identity) half = pose_nlerp(kPoseIdentity, pose_conjugate(look), 0.5f);
    if (weight != 0.0f) {
        // Even at full weight 30% of the composed rotation stays; a weight of 0.5 gives f = 0.35.
        const float f = mul(0.7f, weight);
        Float4 p = pose_nlerp(parent.local, pose_quat_mul(parent.rest, relative1), f);
        Float4 n = pose_nlerp(node.local, pose_quat_mul(node.rest, relative2), f);
        if (!near_identity) {
            p = pose_quat_mul(p, half);
            n = pose_quat_mul(n, half);
        }
        parent.target = p;
        node.target = n;
        return;
    }
    if (near_identity) {
        // With no aim and no look both joints keep their composed frames. The other branches write
        // just the targets, not the saved frames.
        keep_frame(parent);
        keep_frame(node);
        return;
    }
    parent.target = pose_quat_mul(parent.local, half);
    node.target = pose_quat_mul(node.local, half);
}

}  // namespace tovik
