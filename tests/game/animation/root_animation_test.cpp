/*
 * Feeds weighted animation sums to evaluate_root_animation and checks where the root ends up, both
 * in the state it changes in place and in the result it returns. The heading turns first, the
 * translation is placed under it, a constraint may cut the displacement, and a reference transform
 * reshapes the result but not the state. Further tests call the transform and placement helpers
 * directly, mostly with quarter and half turns about z whose outcome can be worked out by hand.
 * The last test runs a table of failing calls, each on a copy of one start state, and demands that
 * the copy stays unchanged.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "error_text.h"
#include "root_animation.h"

namespace tovik {
namespace {

using test::error_of;

// Compares bit patterns, not float values: 0.0 and -0.0 count as different, and a NaN equals a NaN
// with the same bits. Float comparison would give the opposite answer in both cases.
bool same_bits(const Float4& a, const Float4& b) {
    return std::bit_cast<std::array<std::uint32_t, 4>>(a) ==
           std::bit_cast<std::array<std::uint32_t, 4>>(b);
}

// Lists the state's fields by hand, vectors by their bits and the counter and flags by value. A
// field added to RootAnimationState has to be added here too, or the failure test will not notice
// a change to it.
bool same_state(const RootAnimationState& a, const RootAnimationState& b) {
    return same_bits(a.rotation, b.rotation) && same_bits(a.position, b.position) &&
           same_bits(a.displacement, b.displacement) &&
           same_bits(a.world_rotation, b.world_rotation) &&
           same_bits(a.world_position, b.world_position) &&
           same_bits(a.pose_rotation, b.pose_rotation) &&
           a.pose_rotation_set == b.pose_rotation_set && a.steps == b.steps &&
           a.placed == b.placed && a.evaluated == b.evaluated && a.world_set == b.world_set;
}

// An all-zero rotation sum is refused once the weight is nonzero, so even tests that only look at
// translation need this identity quaternion in place.
RootAccumulationSums unit_weight() {
    RootAccumulationSums sums;
    sums.weight = 1.0f;
    sums.rotation_sum = {0, 0, 0, 1};
    return sums;
}

// With no weight there is nothing to average: the evaluation returns early enough that even a NaN
// translation raises no error, and the root is neither placed nor marked evaluated. Only
// pose_rotation and its flag are written.
TEST(RootAnimation, ZeroWeightOnlyRefreshesTheSignReference) {
    RootAnimationState state;
    state.position = {1, 2, 3, 1};
    RootAccumulationSums sums;
    sums.translation_sum = {std::nanf(""), 0, 0, 0};  // not looked at
    const RootAnimationResult result = evaluate_root_animation(state, sums, {});
    EXPECT_FALSE(result.applied);
    EXPECT_FALSE(result.rotation_set);
    EXPECT_FALSE(result.position_set);
    EXPECT_TRUE(state.pose_rotation_set);
    EXPECT_EQ(state.pose_rotation, (Float4{0, 0, 0, 1}));
    EXPECT_FALSE(state.placed);
    EXPECT_FALSE(state.evaluated);
    EXPECT_EQ(state.position, (Float4{1, 2, 3, 1}));
}

TEST(RootAnimation, SingleContributionPlacesTheRootUnderTheHeading) {
    RootAnimationState state;
    state.position = {1, 2, 3, 1};
    RootAccumulationSums sums = unit_weight();
    sums.translation_sum = {0.5f, 0, 0, 0};
    RootAnimationResult result = evaluate_root_animation(state, sums, {});
    EXPECT_TRUE(result.applied);
    EXPECT_EQ(state.world_position, (Float4{1.5f, 2, 3, 1}));
    EXPECT_EQ(result.position, (Float4{1.5f, 2, 3, 1}));
    EXPECT_EQ(state.world_rotation, (Float4{0, 0, 0, 1}));
    EXPECT_TRUE(state.placed && state.evaluated && state.world_set && state.pose_rotation_set);
    EXPECT_EQ(state.steps, 1u);

    // A quarter-turn yaw: the heading turns first, then places the translation.
    RootAnimationState turned;
    RootAccumulationSums yaw = sums;
    yaw.yaw_sum = 1.5707964f;
    evaluate_root_animation(turned, yaw, {});
    // A quaternion holds half the turn's angle. The expected value follows the evaluation's own
    // order, yaw times 1 / W in float, then halved, then sine and cosine in double, because the
    // next two checks ask for exact equality.
    const float h = (1.5707964f * 1.0f) * 0.5f;
    EXPECT_EQ(turned.rotation[2], static_cast<float>(std::sin(static_cast<double>(h))));
    EXPECT_EQ(turned.rotation[3], static_cast<float>(std::cos(static_cast<double>(h))));
    // The translation (0.5, 0, 0) under a quarter turn about z lands on (0, 0.5, 0).
    EXPECT_NEAR(turned.world_position[0], 0.0f, 1e-7);
    EXPECT_NEAR(turned.world_position[1], 0.5f, 1e-7);
    EXPECT_EQ(turned.world_position[3], 1.0f);
    // The yaw is divided by the weight (scale 1 / W).
    RootAnimationState heavy;
    RootAccumulationSums doubled = yaw;
    doubled.weight = 2.0f;
    doubled.yaw_sum = 2.0f * 1.5707964f;
    doubled.rotation_sum = {0, 0, 0, 2};
    evaluate_root_animation(heavy, doubled, {});
    EXPECT_EQ(heavy.rotation, turned.rotation);
}

// The length and the direction come from different sums. Lengths 3 and 4 add to 7, while the
// vector sum (3, 4, 0) has length 5 and gives only the direction (0.6, 0.8, 0), so the
// displacement is (4.2, 5.6, 0) rather than (3, 4, 0).
TEST(RootAnimation, BucketsAddTheirLengthsAlongTheirSummedDirection) {
    RootAnimationState state;
    RootAccumulationSums sums = unit_weight();
    sums.bucket_sums[1] = {3, 0, 0, 0};
    sums.bucket_sums[2] = {0, 4, 0, 0};
    evaluate_root_animation(state, sums, {});
    const Float4& d = state.displacement;
    EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 7.0, 1e-5);
    EXPECT_NEAR(d[0], 4.2f, 1e-6);
    EXPECT_NEAR(d[1], 5.6f, 1e-6);
    EXPECT_EQ(d[2], 0.0f);
    EXPECT_EQ(state.position[0], d[0]);
    EXPECT_EQ(state.position[3], 1.0f);
    // Bucket 0 is added as it stands.
    RootAnimationState plain;
    RootAccumulationSums direct = unit_weight();
    direct.bucket_sums[0] = {1, 2, 3, 0};
    evaluate_root_animation(plain, direct, {});
    EXPECT_EQ(plain.displacement, (Float4{1, 2, 3, 0}));
}

// For (1, 2, 3) and the z axis the part along the axis is (0, 0, 3). Kind 2 keeps that part, kind
// 1 subtracts it and leaves (1, 2, 0), and a default constraint changes nothing. The w of 7 passes
// through each of them.
TEST(RootAnimation, ConstraintsKeepOrRemoveTheAxisPart) {
    RootMotionConstraint line;
    line.kind = 2;
    line.axis = {0, 0, 1};
    RootMotionConstraint plane = line;
    plane.kind = 1;
    EXPECT_EQ(apply_root_constraint({1, 2, 3, 7}, line), (Float4{0, 0, 3, 7}));
    EXPECT_EQ(apply_root_constraint({1, 2, 3, 7}, plane), (Float4{1, 2, 0, 7}));
    EXPECT_EQ(apply_root_constraint({1, 2, 3, 7}, {}), (Float4{1, 2, 3, 7}));
    RootMotionConstraint other;
    other.kind = 3;
    EXPECT_EQ(error_of([&] {
                  apply_root_constraint({1, 2, 3, 7}, other);
              }),
              "Root animation: unsupported physical callback");
    RootAnimationState state;
    RootAccumulationSums sums = unit_weight();
    sums.bucket_sums[0] = {1, 2, 3, 0};
    // The constraint acts on the displacement before it is stored, so the state holds the cut
    // vector and not the raw bucket sum.
    evaluate_root_animation(state, sums, line);
    EXPECT_EQ(state.displacement, (Float4{0, 0, 3, 0}));
}

// The steps field counts evaluations since the last renormalisation. Twenty of them leave the
// length of 2 alone, since an identity contribution does not alter it; the next one scales the
// heading back to unit length and sets the counter to 0.
TEST(RootAnimation, HeadingIsRenormalisedOnTheTwentyFirstEvaluation) {
    RootAnimationState state;
    state.rotation = {0, 0, 0, 2};  // a heading that has drifted off unit length
    const RootAccumulationSums sums = unit_weight();
    for (int i = 1; i <= 20; ++i) {
        evaluate_root_animation(state, sums, {});
        EXPECT_EQ(state.rotation[3], 2.0f) << i;
        EXPECT_EQ(state.steps, static_cast<std::uint32_t>(i));
    }
    evaluate_root_animation(state, sums, {});
    EXPECT_EQ(state.rotation, (Float4{0, 0, 0, 1}));
    EXPECT_EQ(state.steps, 0u);
}

TEST(RootAnimation, ReferenceFramePlacesTheResult) {
    RootAnimationState state;
    RootAccumulationSums sums = unit_weight();
    sums.translation_sum = {1, 0, 0, 0};
    RootTransform reference;
    reference.rotation = {0, 0, 1, 0};  // half turn about z
    reference.position = {10, 0, 0, 1};
    // The root itself moves to (1, 0, 0). The reference's half turn makes that (-1, 0, 0), and its
    // offset of 10 gives the 9 expected in the result.
    const RootAnimationResult result = evaluate_root_animation(state, sums, {}, &reference);
    EXPECT_EQ(result.rotation, (Float4{0, 0, 1, 0}));
    EXPECT_EQ(result.position, (Float4{9, 0, 0, 1}));
    EXPECT_EQ(state.world_position, (Float4{1, 0, 0, 1}));  // not seen through the reference
}

TEST(RootAnimation, RigidTransformsInvertAndPlace) {
    const float h = 0.70710677f;
    RootTransform t;
    t.rotation = {0, 0, h, h};
    t.position = {1, 2, 3, 1};
    const RootTransform inv = invert_root_transform(t);
    // Inverting a unit rotation negates x, y and z. The signs on the two zeros do not matter here,
    // because Float4 equality treats -0.0 and 0.0 as equal.
    EXPECT_EQ(inv.rotation, (Float4{-0.0f, -0.0f, -h, h}));
    // The quarter turn takes (1, 0, 0) to (0, 1, 0), and adding (1, 2, 3) gives (1, 3, 3).
    const Float4 there = apply_root_transform(t, {1, 0, 0, 1});
    EXPECT_NEAR(there[0], 1.0f, 1e-6);
    EXPECT_NEAR(there[1], 3.0f, 1e-6);
    const Float4 back = apply_root_transform(inv, there);
    EXPECT_NEAR(back[0], 1.0f, 1e-6);
    EXPECT_NEAR(back[1], 0.0f, 1e-6);
    EXPECT_EQ(back[3], 1.0f);
    // apply_root_transform always scales by w: a direction (w 0) is only turned.
    const Float4 direction = apply_root_transform(t, {1, 0, 0, 0});
    EXPECT_NEAR(direction[1], 1.0f, 1e-6);
    EXPECT_EQ(direction[3], 0.0f);
    EXPECT_EQ(make_root_pose(t).position, t.position);
    // The w of 5 must not scale the translation: y is 2 + 1 = 3, where a scaled one would give 2 *
    // 5 + 1 = 11.
    const RootTransform composed = make_root_pose({{0, 0, 0, 1}, {1, 0, 0, 5}}, &t);
    EXPECT_NEAR(composed.position[1], 3.0f, 1e-6);
    EXPECT_EQ(composed.position[3], 1.0f);  // w forced to 1

    // Placing under a reference and composing back gives the placement again.
    RootAnimationState state;
    // The state keeps the placement relative to the reference: (4, 5, 6) less (1, 2, 3) is (3, 3,
    // 3), and turning that back a quarter gives about (3, -3, 3).
    place_root_transform(state, {{0, 0, 0, 1}, {4, 5, 6, 1}}, &t);
    const RootTransform again = make_root_pose({state.rotation, state.position}, &t);
    EXPECT_NEAR(again.position[0], 4.0f, 1e-5);
    EXPECT_NEAR(again.position[1], 5.0f, 1e-5);
    EXPECT_NEAR(again.position[2], 6.0f, 1e-5);
    EXPECT_TRUE(state.placed);
    RootAnimationState placed;
    place_root_position(placed, {4, 5, 6, 1}, &t);
    EXPECT_NEAR(placed.position[0], state.position[0], 1e-6);
    EXPECT_NEAR(placed.position[1], state.position[1], 1e-6);
    const Float4 ref = {0, 0, 1, 0};
    place_root_rotation(placed, {0, 0, 1, 0}, &ref);
    EXPECT_EQ(placed.rotation, (Float4{0, 0, 0, 1}));
    // This call writes as well as checks: the second vector becomes the position, replacing the
    // one placed above.
    check_root_vector(placed, {0, 1, 0, 0}, {7, 8, 9, 1});
    EXPECT_EQ(placed.position, (Float4{7, 8, 9, 1}));
}

// Holds only if each function finishes its checks and arithmetic before it writes the first field
// of the state.
TEST(RootAnimation, FailuresLeaveTheStateBitIdentical) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    RootAnimationState start;
    start.rotation = {0, 0, 0.6f, 0.8f};
    start.position = {1, 2, 3, 1};
    start.steps = 7;
    // The negative zero is there for same_bits: a plain comparison would miss it turning into 0.0.
    start.pose_rotation = {0, 0, 0, -0.0f};
    RootAccumulationSums good = unit_weight();
    good.translation_sum = {1, 1, 1, 0};
    RootMotionConstraint bad_kind;
    bad_kind.kind = 4;
    RootMotionConstraint bad_axis;
    bad_axis.kind = 1;
    bad_axis.axis = {0, nan, 0};
    RootTransform bad_reference;
    // The reference affects only the result, yet a bad one must still leave the state alone, so
    // the result has to be worked out before the state is stored.
    bad_reference.position = {inf, 0, 0, 1};
    // Works on a copy of the good sums, so one case's change cannot leak into the next.
    auto with = [&](auto change) {
        RootAccumulationSums s = good;
        change(s);
        return s;
    };
    const std::string nonfinite = "Root animation: nonfinite arithmetic or input";
    const struct {
        const char* name;
        std::function<void(RootAnimationState&)> action;
        std::string message;
    } cases[] = {
        {"NaN weight",
         [&](RootAnimationState& s) {
             evaluate_root_animation(s, with([&](auto& x) { x.weight = nan; }), {});
         },
         nonfinite},
        {"negative weight",
         [&](RootAnimationState& s) {
             evaluate_root_animation(s, with([](auto& x) { x.weight = -1.0f; }), {});
         },
         "Root animation: negative aggregate weight unsupported"},
        {"infinite yaw",
         [&](RootAnimationState& s) {
             evaluate_root_animation(s, with([&](auto& x) { x.yaw_sum = inf; }), {});
         },
         nonfinite},
        {"NaN bucket",
         [&](RootAnimationState& s) {
             // Even the w lane of a bucket is checked for finite values.
             evaluate_root_animation(s, with([&](auto& x) { x.bucket_sums[3][3] = nan; }), {});
         },
         nonfinite},
        {"zero rotation sum",
         [&](RootAnimationState& s) {
             evaluate_root_animation(s, with([](auto& x) { x.rotation_sum = {}; }), {});
         },
         "Root animation: zero or underflowed normalization"},
        {"overflowing translation",
         [&](RootAnimationState& s) {
             evaluate_root_animation(s, with([](auto& x) {
                                         // Both inputs are finite; the failure comes from the
                                         // scaling, as 3e38 / 1e-30 is far beyond the largest
                                         // float, about 3.4e38.
                                         x.weight = 1e-30f;
                                         x.translation_sum = {3e38f, 0, 0, 0};
                                     }),
                                     {});
         },
         nonfinite},
        {"constraint kind",
         [&](RootAnimationState& s) { evaluate_root_animation(s, good, bad_kind); },
         "Root animation: unsupported physical callback"},
        {"constraint axis",
         [&](RootAnimationState& s) { evaluate_root_animation(s, good, bad_axis); }, nonfinite},
        {"reference",
         [&](RootAnimationState& s) { evaluate_root_animation(s, good, {}, &bad_reference); },
         nonfinite},
        {"check_root_vector",
         [&](RootAnimationState& s) {
             check_root_vector(s, {0, 0, 0, 1}, {nan, 0, 0, 1});
         },
         nonfinite},
        {"place_root_rotation",
         [&](RootAnimationState& s) {
             const Float4 r = {0, inf, 0, 1};
             place_root_rotation(s, {0, 0, 0, 1}, &r);
         },
         nonfinite},
        {"place_root_transform",
         [&](RootAnimationState& s) { place_root_transform(s, {}, &bad_reference); }, nonfinite},
        {"place_root_position",
         [&](RootAnimationState& s) {
             place_root_position(s, {0, 0, inf, 1});
         },
         nonfinite},
    };
    for (const auto& c : cases) {
        RootAnimationState state = start;
        EXPECT_EQ(error_of([&] { c.action(state); }), c.message) << c.name;
        EXPECT_TRUE(same_state(state, start)) << c.name;
    }
}

}  // namespace
}  // namespace tovik
