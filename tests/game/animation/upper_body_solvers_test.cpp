/*
 * Tests the solvers behind the upper-body pose one at a time: the two-bone solve, the arm chains,
 * the aim, the head look and the hands. The two-bone tests check the solver against a separate
 * double-precision quaternion implementation, so an error in the game's own math cannot hide
 * itself. The other tests mostly take a fresh body from placed_body, which composes the fixture
 * and copies each node's world frame into its saved frame, then run one solver and look at the
 * targets and saved frames it writes. Bad node indices, missing parents and bad states are checked
 * by the exact error text.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>

#include "error_text.h"
#include "upper_body_fixture.h"
#include "upper_body_kernels.h"
#include "upper_body_layers.h"
#include "upper_body_solvers.h"

namespace tovik::upper_body_solvers_test {
namespace {

using test::error_of;

// Quaternions are stored x, y, z, w, so the identity has its 1 in the last place.
const Float4 kIdentity{0, 0, 0, 1};

using Vec = std::array<double, 4>;

// Hamilton product: the combined rotation applies b first and then a, so a parent's rotation goes
// on the left of its child's.
Vec qmul(const Vec& a, const Vec& b) {
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] + a[1] * b[3] + a[2] * b[0] - a[0] * b[2],
            a[3] * b[2] + a[2] * b[3] + a[0] * b[1] - a[1] * b[0],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// Computes q v q*, using the conjugate as the inverse, which holds only for a unit q. The w of v
// is ignored and comes back as 0, so the result is a direction and callers add the position
// themselves.
Vec rotate(const Vec& q, const Vec& v) {
    const Vec p = qmul(qmul(q, {v[0], v[1], v[2], 0}), {-q[0], -q[1], -q[2], q[3]});
    return {p[0], p[1], p[2], 0};
}

Vec widen(const Float4& f) {
    return {f[0], f[1], f[2], f[3]};
}

Float4 narrow(const Vec& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
            static_cast<float>(v[3])};
}

// The axis may have any nonzero length, since the sine is divided by that length. A zero axis
// would give NaN. The fourth component of the axis is not read.
Vec axis_angle(const Vec& axis, double radians) {
    const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    const double s = std::sin(radians / 2) / n;
    return {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(radians / 2)};
}

// World positions of the three joints, each with w = 1.
struct Chain {
    Vec start, elbow, end;
};

// Forward kinematics of the two bones (along y, lengths l1 and l2).
Chain place(const Vec& s, const Vec& r, const Vec& u, const Vec& v, double l1, double l2) {
    // Rotations accumulate down the chain: r is the parent's world rotation, while u and v are
    // local to the upper and lower bone. With identity rotations, a start at the origin and
    // lengths 0.5 and 0.4, the elbow is at y = 0.5 and the end at y = 0.9.
    const Vec a = qmul(r, u);
    const Vec e = rotate(a, {0, l1, 0, 0});
    const Vec elbow = {s[0] + e[0], s[1] + e[1], s[2] + e[2], 1};
    const Vec w = rotate(qmul(a, v), {0, l2, 0, 0});
    return {s, elbow, {elbow[0] + w[0], elbow[1] + w[1], elbow[2] + w[2], 1}};
}

TEST(UpperBodyTwoBone, ReachesRandomTargetsThatNeedBendsBelowNinetyDegrees) {
    // A fixed seed makes a failing case come up again on the next run of the same build, and the n
    // printed on failure identifies it.
    std::mt19937 rng(209);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), length(0.3, 0.6);
    // Bends between 0.2 and 1.4 radians, about 11 to 80 degrees, keep the chain away from both the
    // straight pose and a right angle.
    std::uniform_real_distribution<double> small(0.0, 0.8), bend(0.2, 1.4);
    const Float4 no_limit{1, 1, 1, 0};
    for (int n = 0; n < 300; ++n) {
        auto random_axis = [&] { return Vec{unit(rng), unit(rng), unit(rng), 0}; };
        const Vec r = axis_angle(random_axis(), small(rng));
        const Vec u = axis_angle(random_axis(), small(rng));
        const Vec v = axis_angle({1, 0, 0, 0}, bend(rng));
        const Vec s = {unit(rng), unit(rng), unit(rng), 1};
        const double l1 = length(rng), l2 = length(rng);
        const Chain now = place(s, r, u, v, l1, l2);
        // The target is the end point of a second pose built with the same bone lengths, so it is
        // reachable by construction. The upper bone's goal differs from its present rotation by at
        // most 0.4 radians.
        const Vec u_goal = qmul(u, axis_angle(random_axis(), 0.5 * small(rng)));
        const Vec v_goal = axis_angle({1, 0, 0, 0}, bend(rng));
        const Vec target = place(s, r, u_goal, v_goal, l1, l2).end;

        const TwoBoneBone upper{narrow(now.start), narrow(u), no_limit, kIdentity};
        const TwoBoneBone lower{narrow(now.elbow), narrow(v), no_limit, kIdentity};
        const auto [new_upper, new_lower] =
            solve_two_bone(narrow(target), upper, lower, narrow(r), narrow(now.end));
        // The solved rotations are run through the independent kinematics. The end point alone is
        // compared, because different bone rotations can put the end on the same target.
        const Chain reached = place(s, r, widen(new_upper), widen(new_lower), l1, l2);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(reached.end[i], target[i], 1e-4) << n;
    }
}

TEST(UpperBodyTwoBone, AStraightChainTurnsOnlyTheLowerBone) {
    // Along y; the target straight ahead of the start along z: the swung
    // elbow lies on the line to the target.
    const Float4 no_limit{1, 1, 1, 0};
    // Both bones have length 1, so the chain can reach 2 and the target at distance 1.5 is within
    // range.
    const TwoBoneBone upper{{0, 0, 0, 1}, kIdentity, no_limit, kIdentity};
    const TwoBoneBone lower{{0, 1, 0, 1}, kIdentity, no_limit, kIdentity};
    const auto [u, l] = solve_two_bone({0, 0, 1.5f, 1}, upper, lower, kIdentity, {0, 2, 0, 1});
    EXPECT_EQ(u, kIdentity);
    EXPECT_NE(l, kIdentity);
    // A negative w is sign-corrected first.
    const TwoBoneBone flipped{{0, 0, 0, 1}, {0, 0, 0, -1}, no_limit, kIdentity};
    // (0, 0, 0, -1) is the same rotation as the identity. The result has to come back with w = +1,
    // because the comparison is by component.
    EXPECT_EQ(solve_two_bone({0, 0, 1.5f, 1}, flipped, lower, kIdentity, {0, 2, 0, 1}).first,
              kIdentity);
    // A target on the start itself has no direction.
    EXPECT_EQ(error_of([&] {
                  solve_two_bone({0, 0, 0, 1}, upper, lower, kIdentity, {0, 2, 0, 1});
              }),
              "Upper-body pose: 001d190c divides by a zero length");
}

// Nodes placed by the compose layer (every node takes its pose rotation).
struct Placed {
    // The solvers take the node state together with the poses it was composed from, one entry of
    // each per node, so the two travel as a pair.
    std::array<UpperBodyNode, kUpperBodyNodeCount> nodes;
    std::array<UpperBodyPose, kUpperBodyNodeCount> poses;
};

Placed placed_body() {
    Placed p{make_upper_body_nodes(test::upper_body_fixture_parents()),
             test::upper_body_fixture_poses()};
    for (std::size_t i = 0; i < kUpperBodyNodeCount; ++i) {
        p.nodes[i].mode_from = p.nodes[i].mode_to = 2;
        // A turn about z of 0.02 radians per index, 0.34 for node 17 for example. Each node gets
        // its own value, so a solver that picks up the wrong node's key rotation is noticed.
        p.nodes[i].key_rotation = {0, 0, std::sin(0.01f * float(i)), std::cos(0.01f * float(i))};
        // A half turn about x, which no key rotation above can equal because their x is 0.
        p.nodes[i].target = {1, 0, 0, 0};
    }
    // Twice, since some parents come after their children.
    compose_upper_body(p.nodes, p.poses, 0.0f, kIdentity);
    compose_upper_body(p.nodes, p.poses, 0.0f, kIdentity);
    for (UpperBodyNode& n : p.nodes) {
        // Has to follow the composing, so that the solvers start with saved frames that match the
        // composed body.
        n.saved_world_rotation = n.world_rotation;
        n.saved_world_position = n.world_position;
    }
    return p;
}

// The low byte of the result word stands for the chain ending at node 20 and the next byte for the
// one ending at node 19. Where a chain's bit is clear, the targets of its nodes must be exactly as
// they were before the call.
TEST(UpperBodyArms, ResultWordAndUntouchedChains) {
    struct Case {
        std::uint32_t from, to;
        std::uint32_t word;
    };
    const Case cases[] = {
        {0, 1, 0x00000000u},    // no arm flags: nothing runs
        {2, 2, 0x00000001u},    // chain 20 only, no point or rotation for state 2
        {13, 13, 0x01010101u},  // both chains, both rotations found
        {24, 24, 0x01010101u}, {0, 21, 0x00000000u},
    };
    for (const Case& c : cases) {
        Placed p = placed_body();
        // A copy of the nodes, taken before solve_arms changes them in place.
        const auto before = p.nodes;
        ArmInput input;
        input.from_state = c.from;
        input.to_state = c.to;
        input.targets = {kIdentity, kIdentity, kIdentity, {0, 0, 1, 0}, {0, 0, 0, 1}, kIdentity};
        input.point1 = {0.3f, 1.2f, 1.4f, 1};
        input.point2 = {-0.3f, 1.2f, 1.4f, 1};
        ArmOutput output;
        EXPECT_EQ(solve_arms(p.nodes, p.poses, input, output), c.word) << c.from;
        if ((c.word & 1u) == 0) {
            for (int k : {15, 17, 18, 20}) EXPECT_EQ(p.nodes[k].target, before[k].target) << k;
        }
        if ((c.word & 0x100u) == 0) {
            for (int k : {13, 8, 10, 19}) EXPECT_EQ(p.nodes[k].target, before[k].target) << k;
        }
    }
    Placed p = placed_body();
    ArmInput bad;
    // The state is one past the last valid one, 24, which the table above accepts.
    bad.to_state = 25;
    ArmOutput output;
    EXPECT_EQ(error_of([&] { solve_arms(p.nodes, p.poses, bad, output); }),
              "Upper-body pose: 001ce080 state out of range");
}

TEST(UpperBodyArms, AChainAtWeightZeroKeepsItsKeyRotations) {
    Placed p = placed_body();
    // The goal is far out of reach on purpose: any pull toward it at weight zero would show. The
    // two bones, 17 and 18, fall back to their key rotations, while 15 and 5 above them keep their
    // locals.
    solve_arm_chain(p.nodes, p.poses, {100, -200, 300, 1}, 20, 0.0f);
    EXPECT_EQ(p.nodes[17].target, p.nodes[17].key_rotation);
    EXPECT_EQ(p.nodes[18].target, p.nodes[18].key_rotation);
    EXPECT_EQ(p.nodes[15].target, p.nodes[15].local);
    EXPECT_EQ(p.nodes[5].target, p.nodes[5].local);
    // At full weight the chain's end reaches a point within its reach (the
    // two bones' swing limits lifted).
    Placed reach = placed_body();
    // rest and inverse_rest must stay inverse to each other, so they are replaced together. The
    // identity is its own inverse.
    for (int k : {17, 18}) {
        reach.nodes[k].limits = {1, 1, 1, 0};
        reach.nodes[k].rest = reach.nodes[k].inverse_rest = kIdentity;
    }
    const Float4 end = reach.nodes[20].world_position;
    // About 0.12 away from where the end is now, a small move that the bent arm can make.
    const Float4 goal = {end[0] + 0.05f, end[1] - 0.1f, end[2] + 0.05f, 1};
    solve_arm_chain(reach.nodes, reach.poses, goal, 20, 1.0f);
    // The reached position is read from the saved frame, which is where the solver leaves its
    // result.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(reach.nodes[20].saved_world_position[i], goal[i], 1e-4f);

    Placed orphan = placed_body();
    // The walk up from node 20 passes through node 15, so cutting the link there leaves it short
    // of the four parents it needs.
    orphan.nodes[15].parent = -1;
    EXPECT_EQ(error_of([&] { solve_arm_chain(orphan.nodes, orphan.poses, goal, 20, 1.0f); }),
              "Upper-body pose: 001d2c10 chain has fewer than four parents");
    // Nodes run from 0 to 20, so 21 is the first index outside. The same broken body is used, and
    // the index is what gets reported.
    EXPECT_EQ(error_of([&] { solve_arm_chain(orphan.nodes, orphan.poses, goal, 21, 1.0f); }),
              "Upper-body pose: 001d2c10 entry outside the model");
}

TEST(UpperBodyAim, AmountRampsByThreeTimesTheElapsedTimeWithinZeroAndOne) {
    struct Case {
        std::uint8_t active, tracking;
        float amount, elapsed, expected;
    };
    // The step is 3 * elapsed, up while tracking and down otherwise. From 0.5 with elapsed 0.1 the
    // amount goes to 0.8 or 0.2. From 0.9 it would reach 1.2 and stops at 1, and from 0.1 it would
    // reach -0.2 and stops at 0. An inactive record keeps its 0.5 even with tracking set.
    const Case cases[] = {
        {0, 1, 0.5f, 0.1f, 0.5f}, {1, 0, 0.5f, 0.1f, 0.2f}, {1, 0, 0.1f, 0.1f, 0.0f},
        {1, 1, 0.5f, 0.1f, 0.8f}, {1, 1, 0.9f, 0.1f, 1.0f}, {1, 0, 0.5f, 2.0f, 0.0f},
        {1, 1, 0.0f, 2.0f, 1.0f},
    };
    const Placed p = placed_body();
    for (const Case& c : cases) {
        UpperBodyAimRecord aim;
        aim.node1 = 14;
        aim.node2 = 1;
        aim.active = c.active;
        aim.tracking = c.tracking;
        aim.amount = c.amount;
        aim.target_point = {0, 10, 1.5f, 1};
        track_aim(aim, p.nodes, kIdentityMatrix16, {0, 0, 1.5f, 1}, c.elapsed);
        EXPECT_NEAR(aim.amount, c.expected, 1e-6f) << int(c.active) << int(c.tracking);
    }
    UpperBodyAimRecord out_of_range;
    // The record is made active and tracking so that its node index is really used.
    out_of_range.active = out_of_range.tracking = 1;
    out_of_range.node1 = 21;
    EXPECT_EQ(error_of([&] {
                  track_aim(out_of_range, p.nodes, kIdentityMatrix16, {0, 0, 0, 1}, 0.1f);
              }),
              "Upper-body pose: 001dd6a0 entry out of range");
}

TEST(UpperBodyAim, TrackingTurnsTheAimNodeTowardTheTargetWithinItsLimit) {
    const Placed p = placed_body();
    struct Case {
        float degrees, expected;
    };
    // Node 14 swings at most 45 degrees.
    for (const Case c : {Case{30.0f, 30.0f}, Case{70.0f, 45.0f}}) {
        const float a = c.degrees * std::numbers::pi_v<float> / 180.0f;
        UpperBodyAimRecord aim;
        aim.node1 = 14;
        aim.active = aim.tracking = 1;
        // The y axis turned by a about z, at distance 10 from the pivot. For 30 degrees this is
        // (-5, 8.66, 0), so the aim node has to turn by exactly a to face it.
        aim.target_point = {-10 * std::sin(a), 10 * std::cos(a), 0, 1};
        track_aim(aim, p.nodes, kIdentityMatrix16, {0, 0, 0, 1}, 0.1f);
        // A unit quaternion's w is the cosine of half its angle: 0.966 gives 30 degrees. The
        // absolute value is needed because q and -q are the same rotation.
        const float turned = 2 * std::acos(std::fabs(aim.world_rotation1[3]));
        EXPECT_NEAR(turned * 180.0f / std::numbers::pi_v<float>, c.expected, 0.05f);
    }
}

TEST(UpperBodyHead, LookAndWeight) {
    const float h = std::sqrt(0.5f);
    // A quarter turn about z, since sine and cosine of 45 degrees are both the root of one half.
    const Float4 quarter{0, 0, h, h};
    struct Case {
        Float4 look;
        float weight;
        bool keeps_locals;
    };
    // The locals survive only when the look is the identity and the weight is zero. Either one
    // alone is enough to change nodes 14 and 1.
    for (const Case c :
         {Case{kIdentity, 0.0f, true}, Case{quarter, 0.0f, false}, Case{kIdentity, 1.0f, false}}) {
        Placed p = placed_body();
        // The saved rotations are spoiled first, so the later comparison with the world rotation
        // proves that the call wrote them again.
        p.nodes[14].saved_world_rotation = p.nodes[1].saved_world_rotation = {1, 0, 0, 0};
        apply_head_look(p.nodes, c.look, {0, 0, 0.3f, 0.95f}, {0, 0.3f, 0, 0.95f}, 14, c.weight);
        if (c.keeps_locals) {
            EXPECT_EQ(p.nodes[14].target, p.nodes[14].local);
            EXPECT_EQ(p.nodes[1].target, p.nodes[1].local);
            EXPECT_EQ(p.nodes[14].saved_world_rotation, p.nodes[14].world_rotation);
            EXPECT_EQ(p.nodes[1].saved_world_position, p.nodes[1].world_position);
        } else {
            EXPECT_NE(p.nodes[14].target, p.nodes[14].local);
            EXPECT_NE(p.nodes[1].target, p.nodes[1].local);
        }
    }
    // Half the look's inverse turn: a quarter turn about z looks back 45 degrees.
    Placed p = placed_body();
    // The look is 90 degrees, so half its inverse is -45 degrees about z, and the quaternion takes
    // half of that again: 0.3926991 radians is 22.5 degrees. The turn is multiplied on the right,
    // within the node's local frame.
    apply_head_look(p.nodes, quarter, kIdentity, kIdentity, 14, 0.0f);
    const Float4 expected =
        pose_quat_mul(p.nodes[14].local, {0, 0, -std::sin(0.3926991f), std::cos(0.3926991f)});
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(p.nodes[14].target[i], expected[i], 1e-6f);

    EXPECT_EQ(error_of([&] { apply_head_look(p.nodes, kIdentity, kIdentity, kIdentity, 21, 0); }),
              "Upper-body pose: 001d0780 entry out of range");
    // The head look also changes the entry's parent, so node 0, which has none, is refused.
    EXPECT_EQ(error_of([&] { apply_head_look(p.nodes, kIdentity, kIdentity, kIdentity, 0, 0); }),
              "Upper-body pose: 001d0780 entry has no parent");
}

TEST(UpperBodyHands, ADisabledHandKeepsItsLocalsAndTakesItsPoseRotation) {
    Placed p = placed_body();
    // Hand type 0 with the enabled flag off. The point and the half turn passed in are far from
    // the present pose, so using either would show in the targets.
    solve_hand(p.nodes, p.poses, 0, {5, 5, 5, 1}, {1, 0, 0, 0}, 16, false);
    for (int k : {11, 9, 7}) EXPECT_EQ(p.nodes[k].target, p.nodes[k].local) << k;
    EXPECT_EQ(p.nodes[16].target, p.poses[16].rotation);
    // Hand type 2 solves the chain even when not enabled.
    Placed typed = placed_body();
    const Float4 hand = typed.nodes[16].world_position;
    // The hand type starts the chain solve, but the hand's own rotation still depends on the
    // enabled flag, so node 16 takes its pose rotation here too.
    solve_hand(typed.nodes, typed.poses, 2, {hand[0], hand[1] - 0.05f, hand[2], 1}, kIdentity, 16,
               false);
    EXPECT_NE(typed.nodes[7].target, typed.nodes[7].local);
    EXPECT_EQ(typed.nodes[16].target, typed.poses[16].rotation);

    Placed orphan = placed_body();
    orphan.nodes[16].parent = -1;
    EXPECT_EQ(error_of([&] { set_hand_rotation(orphan.nodes, orphan.poses, kIdentity, 16, true); }),
              "Upper-body pose: 001d0cf0 entry without a parent");
    EXPECT_EQ(error_of([&] { save_node_frame(orphan.nodes, 21); }),
              "Upper-body pose: 001d2880 entry outside the model");
}

TEST(UpperBodyHands, AnEnabledHandReachesItsPointAndTakesItsRotation) {
    Placed p = placed_body();
    // Both bones and the hand itself get their limits lifted, otherwise the point or the rotation
    // asked for might be cut short.
    for (int k : {7, 9, 16}) {
        p.nodes[k].limits = {1, 1, 1, 0};
        p.nodes[k].rest = p.nodes[k].inverse_rest = kIdentity;
    }
    const Float4 hand = p.nodes[16].world_position;
    const Float4 goal = {hand[0] + 0.04f, hand[1] - 0.08f, hand[2] - 0.03f, 1};
    // A turn of 0.4 radians about z.
    const Float4 turn = {0, 0, std::sin(0.2f), std::cos(0.2f)};
    solve_hand(p.nodes, p.poses, 0, goal, turn, 16, true);
    // Node 16 placed by its parent's saved frame.
    const UpperBodyNode& k1 = p.nodes[11];
    const Float4 reached = pose_transform_point(k1.saved_world_rotation, k1.saved_world_position,
                                                p.poses[16].translation);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(reached[i], goal[i], 1e-4f);
    // Node 11 is the hand's parent and supplies the frame used above, but the bending is done by
    // nodes 7 and 9.
    EXPECT_EQ(p.nodes[11].target, p.nodes[11].local);
    // The hand's world rotation is the one asked for.
    const Float4 world = pose_quat_mul(k1.saved_world_rotation, p.nodes[16].target);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(world[i], turn[i], 1e-5f);
}

TEST(UpperBodyHands, TargetsFromTheHandRecord) {
    HandRecord hands;
    // Identity frames, and the identity matrices passed below, leave the points where they are, so
    // a changed z can only come from the level.
    for (Matrix16& f : hands.frames) f = kIdentityMatrix16;
    hands.point1 = {1, 2, 3, 1};
    hands.point2 = {4, 5, 6, 1};
    struct Case {
        float valid1, valid2, level1, level2;
        bool flag1, flag2;
        float z1, z2;
    };
    // A point is raised to its level when the level is higher: 3 and 6 become 7, while a level of
    // 1 changes nothing and leaves the flag false. The last two rows expect hand 1 to be raised
    // according to valid2 and hand 2 according to valid1.
    const Case cases[] = {
        {1, 1, 7, 7, true, true, 7, 7},
        {1, 1, 1, 1, false, false, 3, 6},
        {0, 1, 7, 7, true, false, 7, 6},
        {1, 0, 7, 7, false, true, 3, 7},
    };
    for (const Case& c : cases) {
        hands.valid1 = c.valid1;
        hands.valid2 = c.valid2;
        hands.level1 = c.level1;
        hands.level2 = c.level2;
        hands.up1 = {0, 1, 0, 0};
        hands.up2 = {0, 0, 1, 0};
        const HandTargets t = prepare_hand_targets(hands, kIdentityMatrix16, kIdentityMatrix16);
        EXPECT_EQ(t.flag1, c.flag1);
        EXPECT_EQ(t.flag2, c.flag2);
        EXPECT_EQ(t.point1, (Float4{1, 2, c.z1, 1}));
        EXPECT_EQ(t.point2, (Float4{4, 5, c.z2, 1}));
        // Unlike the raise, the up vector follows the hand's own valid field: without it, up1 is
        // the z axis instead of the recorded vector.
        const Float4 up1 = c.valid1 > 0 ? Float4{0, 1, 0, 0} : Float4{0, 0, 1, 0};
        EXPECT_EQ(t.up1, up1);
    }
}

}  // namespace
}  // namespace tovik::upper_body_solvers_test
