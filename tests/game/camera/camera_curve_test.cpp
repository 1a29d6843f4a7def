#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "camera_curve.h"
#include "error_text.h"

namespace tovik::camera_curve_test {
namespace {

using test::error_of;

const Float4 kIdentity{0, 0, 0, 1};
const Float4 kQuarterZ{0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};

TEST(CameraCurve, RestartWithZeroLandsOnTheTargetAndNegativeChangesNothing) {
    CameraCurve curve(kIdentity, {}, false, 0.0f);
    curve.target = kQuarterZ;
    const CameraCurve before = curve;
    curve.restart(-1.0f);
    EXPECT_EQ(curve, before);
    curve.restart(0.0f);
    curve.step(0.1f, 10.0f);
    EXPECT_EQ(curve.current, kQuarterZ);
    EXPECT_EQ(curve.previous, kIdentity);
    // The velocity repeats the last frame's turn once more: a quarter turn
    // ahead, less the current value, per second.
    EXPECT_NEAR(curve.velocity[3], (0.0f - std::sqrt(0.5f)) * 10.0f, 1e-5f);
    EXPECT_NEAR(curve.velocity[2], (1.0f - std::sqrt(0.5f)) * 10.0f, 1e-5f);
}

TEST(CameraCurve, ATransitionArrivesNormalisedAndOnTime) {
    CameraCurve curve(kIdentity, {}, false, 2.0f);
    curve.target = kQuarterZ;
    curve.restart(0.3f);
    curve.step(0.1f, 10.0f);
    const float length =
        std::sqrt(curve.current[2] * curve.current[2] + curve.current[3] * curve.current[3]);
    EXPECT_NEAR(length, 1.0f, 1e-6f);
    EXPECT_GT(curve.current[2], 0.0f);
    EXPECT_LT(curve.current[2], std::sqrt(0.5f));
    EXPECT_NEAR(curve.remaining, 0.2f, 1e-6f);
    // A step longer than the time left ends on the target.
    curve.step(0.5f, 2.0f);
    EXPECT_EQ(curve.current, kQuarterZ);
    EXPECT_EQ(curve.remaining, 0.0f);
    // damping x elapsed of at least 1 leaves no velocity.
    EXPECT_EQ(curve.velocity, (Float4{0, 0, 0, 0}));
}

TEST(CameraCurve, ShortestArcTakesTheTargetsSignOnTheValuesHemisphere) {
    CameraCurve a(kIdentity, {}, true, 0.0f);
    CameraCurve b = a;
    a.target = kQuarterZ;
    b.target = {-kQuarterZ[0], -kQuarterZ[1], -kQuarterZ[2], -kQuarterZ[3]};
    a.restart(0.2f);
    b.restart(0.2f);
    a.step(0.05f, 20.0f);
    b.step(0.05f, 20.0f);
    EXPECT_EQ(a.current, b.current);
    EXPECT_EQ(b.target, kQuarterZ);
}

TEST(CameraCurve, Failures) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(error_of([&] {
                  CameraCurve(kIdentity, {inf, 0, 0, 0}, false, 0.0f);
              }),
              "Camera curve requires finite arithmetic");
    CameraCurve curve(kIdentity, {}, false, 0.0f);
    EXPECT_EQ(error_of([&] { curve.restart(std::nanf("")); }),
              "Camera curve requires finite arithmetic");
    // A duration whose reciprocal overflows fails and leaves the curve as
    // it was, its earlier transition included.
    curve.target = kQuarterZ;
    curve.restart(0.5f);
    const CameraCurve running = curve;
    EXPECT_EQ(error_of([&] { curve.restart(1e-39f); }), "Camera curve requires finite arithmetic");
    EXPECT_EQ(curve, running);
    curve.segment.duration = -1.0f;
    EXPECT_EQ(error_of([&] { curve.step(0.1f, 10.0f); }), "Camera curve duration is negative");
    // Halfway between q and -q the Hermite value has no length.
    CameraCurve opposite({0, 0, 0, 1}, {}, false, 0.0f);
    opposite.target = {0, 0, 0, -1};
    opposite.restart(1.0f);
    const CameraCurve before = opposite;
    EXPECT_EQ(error_of([&] { opposite.step(0.5f, 2.0f); }),
              "Camera quaternion curve sampled a zero quaternion");
    EXPECT_EQ(opposite, before);
}

TEST(CameraCurve, QuaternionProduct) {
    EXPECT_EQ(camera_quaternion_product({1, 0, 0, 0}, {0, 1, 0, 0}), (Float4{0, 0, 1, 0}));
    EXPECT_EQ(camera_quaternion_product(kQuarterZ, kIdentity), kQuarterZ);
    EXPECT_EQ(error_of([] {
                  camera_quaternion_product({3e38f, 0, 0, 3e38f}, {0, 0, 0, 3e38f});
              }),
              "Camera curve requires finite arithmetic");
}

TEST(ScalarCameraCurve, EasesAlongTheHermiteSegmentAndArrivesOnTime) {
    ScalarCameraCurve curve(2.0f, 0.0f);
    curve.target = 4.0f;
    curve.restart(-1.0f);  // leaves a transition alone: here, none
    curve.step(0.1f, 10.0f);
    EXPECT_EQ(curve.current, 4.0f);  // no transition: the target at once
    EXPECT_EQ(curve.previous, 2.0f);
    EXPECT_FLOAT_EQ(curve.velocity, 20.0f);

    ScalarCameraCurve easing(0.0f, 0.0f);
    easing.target = 1.0f;
    easing.restart(1.0f);
    easing.step(0.25f, 4.0f);
    // s = 0.25 from rest: h01 = 3s^2 - 2s^3.
    EXPECT_FLOAT_EQ(easing.current, 3 * 0.0625f - 2 * 0.015625f);
    EXPECT_FLOAT_EQ(easing.remaining, 0.75f);
    // A target that moves during the transition is followed at once.
    easing.target = 2.0f;
    easing.step(0.25f, 4.0f);
    EXPECT_EQ(easing.end_value, 2.0f);
    EXPECT_GT(easing.current, 0.5f);
    easing.step(1.0f, 1.0f);
    EXPECT_EQ(easing.current, 2.0f);
    EXPECT_EQ(easing.remaining, 0.0f);

    ScalarCameraCurve damped(0.0f, 20.0f);  // damping x elapsed >= 1
    damped.target = 1.0f;
    damped.step(0.1f, 10.0f);
    EXPECT_EQ(damped.velocity, 0.0f);
}

TEST(ScalarCameraCurve, ACountdownHoldsThenReleasesWithItsFade) {
    struct Case {
        float countdown;
        float fade;
        float countdown_after;
        float target_after;
        float duration_after;
    };
    const Case cases[] = {
        {0.5f, 1.0f, 0.25f, 3.0f, 0.0f},   // still holding
        {0.25f, 1.0f, 0.0f, 0.0f, 1.0f},   // runs out: the fade starts
        {0.25f, -1.0f, 0.0f, 0.0f, 0.0f},  // runs out with no fade: no restart
        {0.0f, 1.0f, 0.0f, 3.0f, 0.0f},    // never started: the target stays
        {-2.0f, 1.0f, -2.0f, 3.0f, 0.0f},
    };
    for (const Case& c : cases) {
        ScalarCameraCurve curve(3.0f, 0.0f);
        float countdown = c.countdown;
        curve.step_with_countdown(countdown, c.fade, 0.25f, 4.0f);
        EXPECT_EQ(countdown, c.countdown_after) << c.countdown << " " << c.fade;
        EXPECT_EQ(curve.target, c.target_after) << c.countdown << " " << c.fade;
        EXPECT_EQ(curve.duration, c.duration_after) << c.countdown << " " << c.fade;
    }
    ScalarCameraCurve curve(3.0f, 0.0f);
    float countdown = 0.25f;
    const ScalarCameraCurve before = curve;
    EXPECT_EQ(error_of([&] { curve.step_with_countdown(countdown, std::nanf(""), 0.25f, 4.0f); }),
              "Camera curve requires finite arithmetic");
    curve.duration = -1.0f;
    curve.remaining = 0.0f;
    const ScalarCameraCurve broken = curve;
    EXPECT_EQ(error_of([&] { curve.step_with_countdown(countdown, -1.0f, 0.5f, 2.0f); }),
              "Camera curve duration is negative");
    EXPECT_EQ(curve, broken);
    EXPECT_EQ(countdown, 0.25f);
    (void)before;
}

}  // namespace
}  // namespace tovik::camera_curve_test
