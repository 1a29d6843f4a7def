/*
 * Exercises two kinds of value over time, the four-component VectorCurve and the scalar
 * AnimationChannel, and then the actor root update that drives a curve together with a rotation
 * and a row of pending words. The tests follow one path: a target is set, a duration is given, and
 * advance consumes the remaining time until it reports arrival. Refused calls are compared with a
 * copy taken beforehand, so the checks demand both the exact message and an untouched object.
 * Expected values are compared exactly where the arithmetic permits it and within a small
 * tolerance elsewhere.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "animation_channel.h"
#include "error_text.h"
#include "motion_controller.h"
#include "vector_curve.h"

namespace tovik::curve_tests {
namespace {

using test::error_of;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The smallest positive subnormal. It is finite, so it passes a plain finiteness test, but its
// reciprocal is beyond the largest float and becomes infinity.
constexpr float kTiny = std::numeric_limits<float>::denorm_min();

// From rest, the halfway point of the path is 3 * 0.25 - 2 * 0.125 = 0.5 of the way to the target.
// Arrival is reported once, by the step that uses up the remaining time; a later advance returns
// false again.
TEST(VectorCurve, RetimedCurveReachesItsTarget) {
    VectorCurve curve;
    curve.set_target({1.0f, 1.0f, 1.0f, 1.0f});
    // The return value is the reciprocal of the new duration, which is why a duration of 2 gives
    // 0.5 in the next test.
    EXPECT_EQ(curve.retime(1.0f), 1.0f);
    EXPECT_FALSE(curve.advance(0.5f));
    EXPECT_EQ(curve.value, (Float4{0.5f, 0.5f, 0.5f, 1.0f}));
    // Velocity is the change over the step: (0.5 - 0) / 0.5 = 1 for x, y and z. The w component
    // already shows 1 at the halfway point instead of 0.5, so its velocity is (1 - 0) / 0.5 = 2.
    EXPECT_EQ(curve.velocity, (Float4{1.0f, 1.0f, 1.0f, 2.0f}));
    EXPECT_EQ(curve.previous_value, (Float4{}));
    EXPECT_EQ(curve.remaining, 0.5f);
    EXPECT_TRUE(curve.advance(0.5f));
    EXPECT_EQ(curve.value, curve.target);
    EXPECT_EQ(curve.remaining, 0.0f);
    EXPECT_FALSE(curve.advance(0.5f));
}

// A negative duration means "keep the current timing", a positive one restarts the full time, and
// zero makes the curve jump. The calls build on each other, so their order matters.
TEST(VectorCurve, RetimeEdges) {
    VectorCurve curve;
    curve.set_target({2.0f, 0.0f, 0.0f, 1.0f});
    curve.retime(1.0f);
    curve.advance(0.25f);
    // Taken in mid-flight, so that a retime which reset the clock or the segment would show up in
    // the comparison.
    const VectorCurve before = curve;
    EXPECT_EQ(curve.retime(-1.0f), 0.0f);
    EXPECT_EQ(curve, before);
    EXPECT_EQ(error_of([&] { curve.retime(kNaN); }), "Vector curve requires finite arithmetic");
    EXPECT_EQ(curve, before);
    // Retiming keeps the velocities the tangents stand for.
    curve.segment.start_tangent = {1.0f, 0.0f, 0.0f, 0.0f};
    // The tangent is velocity times duration. Going from 1 to 2 seconds at velocity 1 therefore
    // turns the tangent 1 into 2, while the remaining time becomes the whole 2 seconds and not the
    // 0.75 that was left.
    EXPECT_EQ(curve.retime(2.0f), 0.5f);
    EXPECT_EQ(curve.segment.start_tangent[0], 2.0f);
    EXPECT_EQ(curve.remaining, 2.0f);
    // Retime 0: the next advance snaps, but did not arrive in that step.
    EXPECT_EQ(curve.retime(0.0f), 0.0f);
    EXPECT_FALSE(curve.advance(0.1f));
    EXPECT_EQ(curve.value, curve.target);
}

TEST(VectorCurve, DampingAndMovingTargets) {
    // Damping times step is 1 for the first value and 2.5 for the second. Both must leave exactly
    // zero velocity: a factor of 1 - 2.5 = -1.5 applied without a lower limit would send the curve
    // backwards.
    for (float dt : {0.1f, 0.25f}) {
        VectorCurve curve;
        curve.damping = 10.0f;
        curve.set_target({1.0f, 2.0f, 3.0f, 1.0f});
        curve.retime(1.0f);
        curve.advance(dt);
        EXPECT_NE(curve.value, (Float4{}));
        EXPECT_EQ(curve.velocity, (Float4{})) << dt;
    }
    VectorCurve curve;
    curve.set_target({1.0f, 0.0f, 0.0f, 1.0f});
    curve.retime(1.0f);
    curve.advance(0.25f);
    // The target moves without a retime while the value stands at 3 * 0.0625 - 2 * 0.015625 =
    // 0.15625. The next advance has to pick up the new end by itself and turn back toward it,
    // ending there at rest.
    curve.set_target({-1.0f, 0.0f, 0.0f, 1.0f});
    curve.advance(0.25f);
    EXPECT_EQ(curve.segment.end_value, curve.target);
    EXPECT_EQ(curve.segment.end_tangent, (Float4{}));
    EXPECT_LT(curve.value[0], curve.previous_value[0]);
}

// set replaces the value in mid-flight and stops the motion but leaves the clock running. The
// replacement becomes the start of the segment, although half of the duration has already passed.
TEST(VectorCurve, SetKeepsTheTimingAndContinuesAlongTheNewSegment) {
    VectorCurve curve;
    curve.set_target({4.0f, 0.0f, 0.0f, 1.0f});
    curve.retime(1.0f);
    curve.advance(0.5f);
    curve.set({2.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_EQ(curve.velocity, (Float4{}));
    EXPECT_EQ(curve.remaining, 0.5f);
    EXPECT_EQ(curve.segment.duration, 1.0f);
    EXPECT_EQ(curve.segment.start_value[0], 2.0f);
    const HermiteSegment segment = curve.segment;
    curve.advance(0.25f);
    // The segment is evaluated at duration minus remaining, 1 - 0.25 = 0.75, and not at the 0.25
    // seconds that have passed since set.
    EXPECT_FLOAT_EQ(curve.value[0], evaluate_hermite(segment, 0.75f)[0]);

    VectorCurve moving;
    moving.velocity = {3.0f, 0.0f, 0.0f, 0.0f};
    moving.segment.duration = 2.0f;
    // Unlike set, this call keeps the velocity, so the start tangent must be rebuilt from it: 3
    // per second over 2 seconds gives 6.
    moving.set_keeping_velocity({1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(moving.velocity[0], 3.0f);
    EXPECT_EQ(moving.segment.start_tangent[0], 6.0f);
}

// Each refused call must be all or nothing. A curve that had stored a new target or part of a step
// before failing would differ from its starting copy.
TEST(VectorCurve, ChecksLeaveTheCurveUnchanged) {
    VectorCurve curve;
    curve.set_target({1.0f, 1.0f, 1.0f, 1.0f});
    // The negative time is written straight into the field, because retime ignores negative
    // durations and would not produce this state.
    VectorCurve bad_remaining = curve;
    bad_remaining.remaining = -1.0f;
    // The tangent 3e38 is itself a valid float. Stretching the duration from 1 to 10 scales it to
    // 3e39, past the float limit of about 3.4e38, so the result of the scaling has to be checked
    // and not just the input.
    VectorCurve huge_tangent = curve;
    huge_tangent.segment.duration = 1.0f;
    huge_tangent.segment.inverse_duration = 1.0f;
    huge_tangent.segment.end_tangent[1] = 3e38f;
    // Each case owns its starting curve, so the order of the cases has no effect on the outcome.
    struct Case {
        VectorCurve start;
        std::function<void(VectorCurve&)> action;
        std::string error;
    };
    const std::vector<Case> cases = {
        {curve,
         [](VectorCurve& c) {
             c.set_target({kNaN, 0.0f, 0.0f, 1.0f});
         },
         "Vector curve requires finite arithmetic"},
        {curve,
         [](VectorCurve& c) {
             c.set({0.0f, INFINITY, 0.0f, 1.0f});
         },
         "Vector curve requires finite arithmetic"},
        {curve, [](VectorCurve& c) { c.advance(0.0f); },
         "Vector curve elapsed time must be positive"},
        {curve, [](VectorCurve& c) { c.advance(-1.0f); },
         "Vector curve elapsed time must be positive"},
        {curve, [](VectorCurve& c) { c.advance(kTiny); },
         "Vector curve requires finite arithmetic"},
        {bad_remaining, [](VectorCurve& c) { c.advance(0.1f); },
         "Vector curve duration is negative"},
        {huge_tangent, [](VectorCurve& c) { c.retime(10.0f); },
         "Vector curve requires finite arithmetic"},
    };
    for (const Case& c : cases) {
        VectorCurve work = c.start;
        EXPECT_EQ(error_of([&] { c.action(work); }), c.error);
        // Comparing with == works because the starting curves hold no NaN; a NaN field would make
        // a curve unequal to its own copy.
        EXPECT_EQ(work, c.start) << c.error;
    }
    // A subnormal target is accepted and stored unchanged: a target has to be finite, while a
    // divisor also needs a finite reciprocal.
    curve.set_target({kTiny, 0.0f, 0.0f, 1.0f});
    EXPECT_EQ(curve.target[0], kTiny);
    EXPECT_EQ(error_of([] { make_hermite_segment(-0.5f, {}, {}, {}, {}); }),
              "Vector curve duration is negative");
    // Zero is a legal duration, so its inverse is defined as 0 instead of failing on the division.
    // This is also what retime returns for 0.
    EXPECT_EQ(curve_inverse(0.0f), 0.0f);
    EXPECT_EQ(curve_inverse(4.0f), 0.25f);
    EXPECT_EQ(error_of([] { curve_inverse(kTiny); }), "Vector curve requires finite arithmetic");
    HermiteSegment broken;
    broken.inverse_duration = kNaN;
    EXPECT_EQ(error_of([&] { check_hermite_segment(broken); }),
              "Vector curve requires finite arithmetic");
}

// The reference evaluates the cubic Hermite basis in double, so the tolerance measures the float
// rounding of the evaluation under test.
TEST(VectorCurve, HermiteMatchesThePolynomialInDouble) {
    std::mt19937 random(47);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Durations of at least 0.25 keep the inverse at or below 4, which limits how far rounding
    // errors are magnified.
    std::uniform_real_distribution<float> length(0.25f, 1.0f);
    for (int i = 0; i < 2000; ++i) {
        const float d = length(random);
        Float4 p, v, q, w;
        for (int k = 0; k < 4; ++k) {
            p[k] = unit(random);
            v[k] = unit(random);
            q[k] = unit(random);
            w[k] = unit(random);
        }
        const HermiteSegment segment = make_hermite_segment(d, p, v, q, w);
        // Maps the random number from -1..1 to 0..d, so the samples stay inside the segment.
        const float t = d * (unit(random) + 1.0f) * 0.5f;
        const Float4 got = evaluate_hermite(segment, t);
        const double s = static_cast<double>(t) / d;
        const double h00 = 2 * s * s * s - 3 * s * s + 1, h01 = 3 * s * s - 2 * s * s * s;
        const double h10 = s * s * s - 2 * s * s + s, h11 = s * s * s - s * s;
        for (int k = 0; k < 4; ++k) {
            const double expected =
                h00 * p[k] + h01 * q[k] + h10 * (double{v[k]} * d) + h11 * (double{w[k]} * d);
            ASSERT_NEAR(got[k], expected, 1e-6) << i << " " << k;
        }
    }
    // A zero-length segment sits at its end.
    const HermiteSegment instant = make_hermite_segment(0.0f, {1, 1, 1, 1}, {}, {3, 3, 3, 3}, {});
    EXPECT_EQ(evaluate_hermite(instant, 5.0f), (Float4{3, 3, 3, 3}));
}

// move_toward is an immediate step of limited size, not a transition: it ends with the channel at
// rest, its target and previous value equal to the value it reached.
TEST(AnimationChannel, MoveTowardAndWrappedDifference) {
    struct Move {
        float target;
        float step;
        bool wrap;
        float expected;
    };
    // With wrapping, 0.9 to 0.1 is a difference of -0.8 that becomes +0.2, so a step of 0.05 gives
    // 0.95. A step larger than the distance lands on 0.1 itself and not on 1.1. From 0.9 to 0.8
    // the short way is backwards, giving 0.85.
    for (const Move& m : std::vector<Move>{{0.1f, 0.05f, true, 0.95f},
                                           {0.1f, 1.0f, true, 0.1f},
                                           {0.1f, 0.05f, false, 0.85f},
                                           {0.1f, 1.0f, false, 0.1f},
                                           {0.8f, 0.05f, true, 0.85f}}) {
        AnimationChannel channel;
        channel.set(0.9f);
        // A nonzero speed, so that the later check can tell a cleared velocity from one that was
        // never set.
        channel.velocity = 2.0f;
        channel.move_toward(m.target, m.step, m.wrap);
        EXPECT_NEAR(channel.value, m.expected, 1e-6f) << m.step << m.wrap;
        EXPECT_EQ(channel.target, channel.value);
        EXPECT_EQ(channel.previous_value, channel.value);
        EXPECT_EQ(channel.velocity, 0.0f);
    }
    AnimationChannel channel;
    EXPECT_EQ(error_of([&] { channel.move_toward(0.5f, -0.1f, false); }),
              "Animation channel maximum step is negative");
    EXPECT_EQ(error_of([&] { channel.move_toward(kNaN, 0.1f, false); }),
              "Animation channel requires finite values");

    struct Difference {
        float x;
        float expected;
    };
    // The difference is brought to the nearest whole turn, which leaves it between -0.5 and 0.5:
    // 0.7 becomes -0.3 and -2.25 becomes -0.25. The tie at 0.5 keeps its positive sign.
    for (const Difference& d : std::vector<Difference>{{0.2f, 0.2f},
                                                       {0.7f, -0.3f},
                                                       {-0.7f, 0.3f},
                                                       {1.3f, 0.3f},
                                                       {0.5f, 0.5f},
                                                       {-2.25f, -0.25f}}) {
        EXPECT_NEAR(wrap_channel_difference(d.x), d.expected, 1e-6f) << d.x;
    }
    EXPECT_EQ(error_of([] { wrap_channel_difference(INFINITY); }),
              "Animation channel requires finite values");
}

// Going from 0.9 to 0.1 with wrapping stores the target as 1.1, so the path rises through 1
// instead of falling through the middle of the range. The value stays at 1.1 on arrival.
TEST(AnimationChannel, WrappingTransitionTravelsForward) {
    AnimationChannel channel;
    channel.set(0.9f);
    channel.set_target(0.1f, 0.5f, 0.0f, true);
    bool arrived = false;
    int frames = 0;
    while (!arrived) {
        arrived = channel.advance(0.05f);
        ++frames;
        EXPECT_NEAR(channel.target, 1.1f, 1e-6f);
        EXPECT_TRUE(channel.value >= 0.9f || channel.value <= 0.1f + 1e-6f || channel.value > 1.0f)
            << channel.value;
        // Bounds the loop if arrival is never reported. The expected count is 0.5 / 0.05 = 10.
        ASSERT_LT(frames, 20);
    }
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(channel.value, channel.target);
}

// The start tangent is 10 * 0.5 = 5, which carries the unlimited path well above 1: a quarter of
// the way along it would be about 1.27. Without wrapping the channel shows 1 there, and still ends
// on exactly 0.9.
TEST(AnimationChannel, OvershootShowsOneUntilArrival) {
    AnimationChannel channel;
    channel.set(0.5f);
    channel.velocity = 10.0f;
    channel.set_target(0.9f, 0.5f, 0.0f, false);
    std::vector<float> shown;
    bool arrived = false;
    while (!arrived) {
        arrived = channel.advance(0.125f);
        shown.push_back(channel.value);
    }
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], 1.0f);
    EXPECT_EQ(shown[1], 1.0f);
    EXPECT_EQ(shown.back(), 0.9f);
    EXPECT_FALSE(channel.advance(0.1f));
}

TEST(AnimationChannel, TimingAndChecks) {
    AnimationChannel channel;
    channel.set_target(0.5f, 1.0f, 2.0f, false);
    channel.advance(0.25f);
    const AnimationChannel timed = channel;
    // A negative duration keeps the clock but not the rest: target, damping and wrapping are all
    // replaced.
    channel.set_target(0.75f, -1.0f, 3.0f, true);
    EXPECT_EQ(channel.duration, timed.duration);
    EXPECT_EQ(channel.remaining, timed.remaining);
    EXPECT_EQ(channel.target, 0.75f);
    EXPECT_EQ(channel.damping, 3.0f);
    EXPECT_TRUE(channel.wrap);
    const AnimationChannel before = channel;
    // One message covers zero, negative, NaN and infinite steps. NaN fails every ordered
    // comparison, so a test of the form dt <= 0 alone would let it through.
    for (float dt : {0.0f, -0.1f, kNaN, INFINITY}) {
        EXPECT_EQ(error_of([&] { channel.advance(dt); }),
                  "Animation channel elapsed time must be positive")
            << dt;
    }
    EXPECT_EQ(error_of([&] { channel.set_target(0.5f, kNaN, 0.0f, false); }),
              "Animation channel requires finite values");
    // The duration 1e-39 is positive and finite but subnormal, and its reciprocal of 1e39 does not
    // fit in a float. It is refused like NaN.
    EXPECT_EQ(error_of([&] { channel.set_target(0.5f, 1e-39f, 0.0f, false); }),
              "Animation channel requires finite values");
    EXPECT_EQ(channel, before);
}

// The locomotion sends its transitions again every step with their whole
// duration: each starts afresh from the value and the speed the channel has,
// so the channel rises as a damped spring and lags the same transition sent
// once. Only a negative duration (the hold) leaves the running one alone.
TEST(AnimationChannel, ATransitionSentAgainRestartsFromTheValueAndSpeedItHas) {
    constexpr float kStep = 1.0f / 60.0f;
    constexpr float kSeconds = 0.5f;
    constexpr float kDamping = 3.0f;
    struct Case {
        const char* name;
        float again_seconds;  // the duration of the command sent before each later step
        bool restarts;
    };
    for (const Case& c : std::vector<Case>{{"the whole duration again", kSeconds, true},
                                           {"the hold", -1.0f, false}}) {
        AnimationChannel once;
        once.set(0.5f);
        once.set_target(1.0f, kSeconds, kDamping, false);
        // Copied after the first command, so both channels start identical and any difference
        // comes from the commands sent later.
        AnimationChannel again = once;
        float last = again.value;
        // Fifteen steps cover 0.25 of the 0.5 seconds, so neither channel arrives and the
        // comparisons stay within the motion.
        for (int frame = 0; frame < 15; ++frame) {
            if (frame > 0) again.set_target(1.0f, c.again_seconds, kDamping, false);
            // Taken after the command and before the step, which makes it the state the restarted
            // segment must begin from.
            const AnimationChannel before = again;
            once.advance(kStep);
            again.advance(kStep);
            if (c.restarts) {
                // Restarting gives back the full duration before each step, so exactly one step is
                // missing from it in every frame and the time never runs down.
                EXPECT_EQ(again.remaining, kSeconds - kStep) << c.name << " frame " << frame;
                EXPECT_EQ(again.start_value, before.value) << c.name << " frame " << frame;
                EXPECT_EQ(again.start_tangent, kSeconds * before.velocity)
                    << c.name << " frame " << frame;
            } else {
                // The hold must change no compared field, so the two channels stay equal as whole
                // objects.
                EXPECT_EQ(again, once) << c.name << " frame " << frame;
            }
            EXPECT_GT(again.value, last) << c.name << " frame " << frame;
            last = again.value;
        }
        if (c.restarts) {
            EXPECT_LT(again.value, once.value) << c.name;
            EXPECT_GT(again.velocity, 0.0f) << c.name;
        }
    }
}

// A value that decays toward zero (a fallen figure's speed) reaches the
// channel as a small normal number; the path toward it multiplies that by
// Hermite weights below one, which without the console's flushing leaves a
// subnormal value that the graph refuses.
TEST(AnimationChannel, PathsNearZeroNeverShowSubnormalValues) {
    struct Path {
        float start;
        float target;
        float seconds;
        bool wrap;
    };
    // For floating types min() is the smallest positive normal number, not the most negative
    // value.
    const float smallest = std::numeric_limits<float>::min();
    // The first path takes 15 steps. Ten steps in, the weight of the start value is 7/27, so the
    // plain product would be about 0.78 times the smallest normal number, which is subnormal.
    for (const Path& p : std::vector<Path>{{3.0f * smallest, 0.0f, 0.25f, false},
                                           {2.0f * smallest, smallest, 0.5f, false},
                                           {-3.0f * smallest, 0.0f, 0.25f, true},
                                           {0.5f, 4.0f * smallest, 0.25f, false}}) {
        AnimationChannel channel;
        channel.set(p.start);
        channel.set_target(p.target, p.seconds, 0.0f, p.wrap);
        bool arrived = false;
        for (int frame = 0; !arrived; ++frame) {
            ASSERT_LT(frame, 100);
            arrived = channel.advance(1.0f / 60.0f);
            EXPECT_TRUE(is_normal_or_zero_float(channel.value))
                << p.start << " -> " << p.target << " frame " << frame << ": " << channel.value;
        }
        // Keeping subnormals out must not disturb the end point: a target of one or four times the
        // smallest normal number has to arrive exactly.
        EXPECT_EQ(channel.value, p.target);
    }
}

// The weight is copied into its callback, but the published list is held by pointer, so the vector
// must outlive the bindings.
ActorRootCurveBindings bindings(float weight, std::vector<Float4>* published) {
    ActorRootCurveBindings b;
    b.position_enabled = [] { return true; };
    b.root_weight = [weight] { return weight; };
    b.root_world_position = [] { return Float4{1.0f, 2.0f, 3.0f, 1.0f}; };
    b.publish_root = [published](const Float4& p) { published->push_back(p); };
    return b;
}

// A rotation curve that jumps to 0.25 on its next advance.
AnimationRotationCurveState counting_rotation() {
    AnimationRotationCurveState rotation = AngleCurve::make(0.0f);
    AngleCurve::set_target(rotation, 0.25f, 0.0f);
    return rotation;
}

// The root is published from a weight of 0.98 upwards, the boundary included. The rotation
// advances and the pending words shift left with a zero filling the end, whatever the weight is.
TEST(ActorCurves, WeightDecidesPublication) {
    for (float weight : {0.98f, 1.0f, 0.97f, 0.0f}) {
        AnimationRotationCurveState rotation = counting_rotation();
        ActorCurveUpdateState update;
        update.pending = {1, 2, 3};
        update.curve.target = {7.0f, 7.0f, 7.0f, 1.0f};
        std::vector<Float4> published;
        update_actor_root_curve(rotation, update, 0.05f, bindings(weight, &published));
        EXPECT_EQ(rotation.value, 0.25f);
        EXPECT_EQ(update.pending, (std::array<std::uint32_t, 3>{2, 3, 0}));
        if (weight >= 0.98f) {
            ASSERT_EQ(published.size(), 1u) << weight;
            EXPECT_EQ(published[0], update.curve.value);
        } else {
            EXPECT_TRUE(published.empty()) << weight;
            // Below the threshold the curve is seated on the actor's current root position and
            // given 0.2 seconds. The step of 0.05 then leaves 0.15, so a later rise in weight
            // continues from where the actor stands.
            EXPECT_EQ(update.curve.segment.duration, 0.2f);
            EXPECT_FLOAT_EQ(update.curve.remaining, 0.15f);
            EXPECT_EQ(update.curve.previous_value, (Float4{1.0f, 2.0f, 3.0f, 1.0f}));
        }
    }
}

// All inputs have to be checked before anything is stored: the rotation, the pending words and the
// curve belong to separate objects, and a late failure would leave them out of step with each
// other.
TEST(ActorCurves, MissingPiecesAndBadWeights) {
    struct Case {
        std::function<void(ActorRootCurveBindings&, AnimationRotationCurveState&)> change;
        std::string error;
    };
    const std::vector<Case> cases = {
        {[](ActorRootCurveBindings&, AnimationRotationCurveState& r) { r.remaining = -1.0f; },
         "Angle curve timer is negative"},
        {[](ActorRootCurveBindings& b, AnimationRotationCurveState&) {
             b.position_enabled = nullptr;
         },
         "Actor position enable binding is absent"},
        {[](ActorRootCurveBindings& b, AnimationRotationCurveState&) { b.root_weight = nullptr; },
         "Actor root weight binding is absent"},
        {[](ActorRootCurveBindings& b, AnimationRotationCurveState&) {
             b.root_world_position = nullptr;
         },
         "Actor root world-position binding is absent"},
        {[](ActorRootCurveBindings& b, AnimationRotationCurveState&) { b.publish_root = nullptr; },
         "Actor root publication binding is absent"},
        {[](ActorRootCurveBindings& b, AnimationRotationCurveState&) {
             // The value 1e-40 is positive and finite but subnormal. The weight check refuses it,
             // unlike the curve target, which accepts such numbers.
             b.root_weight = [] { return 1e-40f; };
         },
         "Actor root weight must be finite normal or zero"},
        {[](ActorRootCurveBindings& b, AnimationRotationCurveState&) {
             b.root_weight = [] { return kNaN; };
         },
         "Actor root weight must be finite normal or zero"},
    };
    for (const Case& c : cases) {
        AnimationRotationCurveState rotation = counting_rotation();
        ActorCurveUpdateState update;
        update.pending = {1, 2, 3};
        std::vector<Float4> published;
        ActorRootCurveBindings b = bindings(1.0f, &published);
        c.change(b, rotation);
        EXPECT_EQ(error_of([&] { update_actor_root_curve(rotation, update, 0.05f, b); }), c.error);
        EXPECT_EQ(rotation.value, 0.0f);
        EXPECT_EQ(update.pending, (std::array<std::uint32_t, 3>{1, 2, 3}));
        EXPECT_EQ(update.curve, VectorCurve{});
    }
    // A disabled position needs no other binding, and still shifts the pending words.
    AnimationRotationCurveState rotation = counting_rotation();
    ActorCurveUpdateState update;
    update.pending = {4, 5, 6};
    // The other callbacks stay empty. Calling an empty std::function throws, so this also shows
    // that the disabled path does not reach them.
    ActorRootCurveBindings only;
    only.position_enabled = [] { return false; };
    update_actor_root_curve(rotation, update, 0.05f, only);
    EXPECT_EQ(update.pending, (std::array<std::uint32_t, 3>{5, 6, 0}));
}

}  // namespace
}  // namespace tovik::curve_tests
