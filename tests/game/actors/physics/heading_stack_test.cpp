/*
 * Tests a curve that turns a heading towards its target, and the stack of headings that supplies
 * the targets. Curves are compared field by field with generated cases, and by hand for the wrap
 * at pi and for bad input. On the stack the newest entry gives the target; entries change through
 * direct commands or through track_mode, which maintains an actor's entry index as its mode
 * changes. headings and live run in parallel and must stay equal in length, and a call that throws
 * must leave stack and index as they were.
 */
#include "heading_stack.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "error_text.h"
#include "heading_curve_cases.h"

namespace tovik::heading_stack_test {

using test::error_of;

// Must list the fields in the same order as curve_of and the arrays of HeadingCurveCase, since
// mismatches are reported by index: field 3 is the target, field 11 the remaining time.
std::array<float, 12> fields_of(const AngleCurve& c) {
    return {c.previous,      c.value,       c.velocity,    c.target,
            c.damping,       c.start_value, c.start_tangent, c.end_value,
            c.end_tangent,   c.duration,    c.inverse_duration, c.remaining};
}

// Inverse of fields_of. The fields are assigned one by one, so a field added to AngleCurve has to
// be added here, in fields_of and in the generated cases.
AngleCurve curve_of(const std::array<float, 12>& f) {
    AngleCurve c;
    c.previous = f[0];
    c.value = f[1];
    c.velocity = f[2];
    c.target = f[3];
    c.damping = f[4];
    c.start_value = f[5];
    c.start_tangent = f[6];
    c.end_value = f[7];
    c.end_tangent = f[8];
    c.duration = f[9];
    c.inverse_duration = f[10];
    c.remaining = f[11];
    return c;
}

#ifdef TOVIK_HAVE_HEADING_CURVE_CASES
// Built only when the generated cases are available. Each case starts from its own before array,
// so a deviation doesn't build up along a chain and the message names the step where it arose. The
// count checks keep a nearly empty table from passing.
TEST(HeadingCurve, RandomTargetsAndStepsMatchTheNumpyModel) {
    ASSERT_GT(test::kHeadingCurveCaseCount, 200u);
    int ended = 0, retargets = 0;
    for (std::size_t k = 0; k < test::kHeadingCurveCaseCount; ++k) {
        const test::HeadingCurveCase& c = test::kHeadingCurveCases[k];
        AngleCurve curve = curve_of(c.before);
        bool done = false;
        if (c.kind == 0) {
            done = AngleCurve::advance(curve, c.argument);
        } else {
            // A retarget reports no end, so done stays false and the case must have ended false as
            // well.
            AngleCurve::set_target(curve, c.argument, -1.0f);
            ++retargets;
        }
        const auto got = fields_of(curve);
        for (std::size_t i = 0; i < 12; ++i) {
            // Relative above 1 and absolute below it: an expected 50 may be off by 5e-5 and an
            // expected 0 by 1e-6, where a purely relative bound would demand an exact match.
            const float tolerance = 1e-6f * std::max(1.0f, std::fabs(c.after[i]));
            EXPECT_NEAR(got[i], c.after[i], tolerance)
                << "chain " << c.chain << " step " << c.step << " field " << i;
        }
        EXPECT_EQ(done, c.ended) << "chain " << c.chain << " step " << c.step;
        ended += c.ended;
    }
    EXPECT_GT(ended, 5);
    EXPECT_GT(retargets, 5);
}
#endif

// From 3 to -3 the direct way is -6 rad, while the way up through pi is 2 pi - 6, about 0.283. The
// target is therefore stored as about 3.283, and the value isn't wrapped on crossing pi, which
// keeps it continuous. Ten steps of 0.05 s use up the 0.5 s and end on the target exactly.
TEST(HeadingCurve, ShorterArcThroughPiAndImmediateTargets) {
    AngleCurve curve = AngleCurve::make(15.0f);
    curve.value = 3.0f;
    AngleCurve::set_target(curve, -3.0f, 0.5f);
    float last = curve.value;
    bool crossed = false;
    for (int i = 0; i < 10; ++i) {
        AngleCurve::advance(curve, 0.05f);
        EXPECT_GE(curve.value, last);  // up, never down through zero
        crossed |= curve.value > 3.14159274f;
        last = curve.value;
    }
    EXPECT_TRUE(crossed);
    EXPECT_EQ(curve.value, curve.target);
    EXPECT_FLOAT_EQ(curve.target, -3.0f + 6.28318548f);

    // Duration 0 lands on the next advance, unwrapped, and ends no segment.
    AngleCurve jump = AngleCurve::make(15.0f);
    AngleCurve::set_target(jump, 5.0f, 0.0f);
    EXPECT_FALSE(AngleCurve::advance(jump, 0.016f));
    EXPECT_EQ(jump.value, 5.0f);

    EXPECT_EQ(error_of([&] { AngleCurve::advance(jump, 0.0f); }),
              "Angle curve elapsed time must be positive");
    EXPECT_EQ(error_of([] { AngleCurve::make(std::numeric_limits<float>::infinity()); }),
              "Angle curve requires finite arithmetic");
    // At 3e38 neighbouring floats are so far apart that taking off 2 pi changes nothing, so a
    // plain loop would never end. At 1e6 each turn does count, but about 159,000 of them would be
    // needed, which is over the cap.
    EXPECT_EQ(error_of([] { wrap_heading_angle(3.0e38f); }),
              "Angle curve wrapping made no progress");
    EXPECT_EQ(error_of([] { wrap_heading_angle(1.0e6f); }),
              "Angle curve wrapping exceeds bounded iteration count");
}

// Takes the two lists separately so that a test can also build a stack whose lengths disagree. The
// curve is new and not yet aimed at any heading.
ActorHeadingStack stack_of(std::initializer_list<float> headings,
                           std::initializer_list<std::uint8_t> live) {
    ActorHeadingStack s;
    s.curve = AngleCurve::make(15.0f);
    s.headings = headings;
    s.live = live;
    return s;
}

TEST(HeadingStack, CommandsSetEntriesAndRetargetTheCurve) {
    ActorHeadingStack s = stack_of({0.5f, 1.0f}, {1, 1});
    // Kind 0 stores but leaves the curve alone.
    EXPECT_TRUE(ActorHeadingStack::apply_command(s, {0, 0, 2.0f, {}, -1.0f}));
    EXPECT_EQ(s.headings[0], 2.0f);
    EXPECT_EQ(s.curve, AngleCurve::make(15.0f));
    // Kind 1 aims the curve at the newest entry with the given duration.
    EXPECT_TRUE(ActorHeadingStack::apply_command(s, {1, 0, 0.0f, {}, 0.25f}));
    // The command's own heading of 0 and its index 0 don't matter for the target: 1.0 comes from
    // the last entry.
    EXPECT_EQ(s.curve.target, 1.0f);
    EXPECT_EQ(s.curve.duration, 0.25f);
    EXPECT_EQ(s.curve.remaining, 0.25f);
    // Kinds 2 to 4 belong to the actor simulation.
    const ActorHeadingStack before = s;
    // Index 9 is outside the stack, yet these kinds return false without an error, so an unhandled
    // kind is turned away before its index is judged.
    for (int kind : {2, 3, 4, -1}) {
        EXPECT_FALSE(ActorHeadingStack::apply_command(s, {kind, 9, 1.0f, {}, 1.0f}));
    }
    EXPECT_EQ(s, before);

    struct Case {
        ActorHeadingStack stack;
        ActorHeadingCommand command;
        const char* error;
    };
    // 1e-40 is too small for a normal float and is refused both in the stack and as a duration,
    // just as NaN is refused as a heading. Index 1 on a one-entry stack is the first one past its
    // end.
    const Case cases[] = {
        {stack_of({}, {}), {1, 0, 0.0f, {}, 0.5f}, "Heading stack outside bounded extent"},
        {stack_of({0.5f}, {1}), {0, 1, 0.0f, {}, 0.5f}, "Heading stack index outside array"},
        {stack_of({1e-40f}, {1}), {1, 0, 0.0f, {}, 0.5f},
         "Heading stack requires finite normal-or-zero values"},
        {stack_of({0.5f}, {1}), {0, 0, std::nanf(""), {}, 0.5f},
         "Heading stack requires finite normal-or-zero values"},
        {stack_of({0.5f}, {1}), {1, 0, 0.0f, {}, 1e-40f},
         "Heading stack requires finite normal-or-zero values"},
    };
    for (const Case& c : cases) {
        // The call works on a copy, so the case itself remains as the reference for showing that a
        // failure changed nothing.
        ActorHeadingStack s2 = c.stack;
        EXPECT_EQ(error_of([&] { ActorHeadingStack::apply_command(s2, c.command); }), c.error);
        EXPECT_EQ(s2, c.stack);
    }
}

// In this sequence modes 5 and 8 hold an entry, while 0, 1 and 3 don't. track_mode compares the
// old mode with the new one: going in pushes an entry and stores its index, staying in rewrites
// the entry, and going out releases it and sets the index to -1.
TEST(HeadingStack, ModesPushUpdateAndReleaseTheActorsEntry) {
    ActorHeadingStack s = stack_of({0.0f}, {1});
    std::int32_t own = -1;
    // Entering mode 8 pushes the heading with a 0.33 s segment.
    ActorHeadingStack::track_mode(s, own, 0, 8, true, 1.5f);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(s.headings, (std::vector<float>{0.0f, 1.5f}));
    EXPECT_EQ(s.live, (std::vector<std::uint8_t>{1, 1}));
    EXPECT_EQ(s.curve.target, 1.5f);
    EXPECT_EQ(s.curve.duration, 0.33f);
    // Entering mode 5 for another actor's entry uses a full second.
    ActorHeadingStack other = s;
    std::int32_t other_own = -1;
    ActorHeadingStack::track_mode(other, other_own, 3, 5, true, -1.0f);
    EXPECT_EQ(other.curve.duration, 1.0f);
    // Entering without a heading, or holding an entry already: nothing.
    ActorHeadingStack same = s;
    ActorHeadingStack::track_mode(same, own, 0, 5, true, 2.0f);
    std::int32_t none = -1;
    ActorHeadingStack::track_mode(same, none, 0, 5, false, 2.0f);
    EXPECT_EQ(same, s);
    EXPECT_EQ(none, -1);

    // Staying updates the entry and bends the segment without new timing.
    AngleCurve::advance(s.curve, 0.1f);
    // Time has already passed here, so remaining is below the full 0.33; otherwise the check below
    // couldn't tell kept timing from restarted timing.
    const float left = s.curve.remaining;
    ActorHeadingStack::track_mode(s, own, 8, 5, true, 2.0f);
    EXPECT_EQ(s.headings[1], 2.0f);
    EXPECT_EQ(s.curve.target, 2.0f);
    EXPECT_EQ(s.curve.remaining, left);

    // Releasing an entry below a live one only clears its byte.
    std::int32_t third = -1;
    // This entry sits at index 2, above the actor's own at 1. Removing entry 1 at its release
    // would shift this one down and leave third pointing past the end.
    ActorHeadingStack::track_mode(s, third, 0, 5, true, 3.0f);
    EXPECT_EQ(third, 2);
    ActorHeadingStack::track_mode(s, own, 5, 0, false, 0.0f);
    EXPECT_EQ(own, -1);
    EXPECT_EQ(s.headings.size(), 3u);
    EXPECT_EQ(s.live, (std::vector<std::uint8_t>{1, 0, 1}));
    // Releasing the top cuts both released entries.
    ActorHeadingStack::track_mode(s, third, 5, 1, false, 0.0f);
    EXPECT_EQ(third, -1);
    // Cutting runs down from the top to the next live entry: entry 2 goes, then entry 1, whose
    // byte was cleared earlier. Entry 0 stays and becomes the target again.
    EXPECT_EQ(s.headings, (std::vector<float>{0.0f}));
    EXPECT_EQ(s.live, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(s.curve.target, 0.0f);
}

TEST(HeadingStack, FailuresLeaveStackAndIndexUnchanged) {
    struct Case {
        ActorHeadingStack stack;
        std::int32_t own;
        std::int32_t before, now;
        float heading;
        const char* error;
    };
    // The first case releases the sole entry, which leaves no heading to aim at. Indexes 3 and 1
    // both lie outside a one-entry stack, once while staying in a mode and once while leaving it.
    // Two live bytes for one heading break the equal-length rule.
    const Case cases[] = {
        {stack_of({0.5f}, {0}), 0, 5, 0, 0.0f,
         "Heading stack (00186b50): the curve target reads an empty stack"},
        {stack_of({0.5f}, {1}), 3, 5, 8, 0.0f,
         "Heading stack (00247410): input +20 outside the stack"},
        {stack_of({0.5f}, {1}), 1, 8, 0, 0.0f,
         "Heading stack (00247410): input +20 outside the stack"},
        {stack_of({0.5f}, {1, 1}), -1, 0, 5, 0.0f,
         "Heading stack (00247410): entry bytes and angles disagree or exceed the bounded "
         "extent"},
        {stack_of({0.5f}, {1}), -1, 0, 5, std::numeric_limits<float>::infinity(),
         "Heading stack requires finite normal-or-zero values"},
    };
    for (const Case& c : cases) {
        ActorHeadingStack s = c.stack;
        std::int32_t own = c.own;
        EXPECT_EQ(error_of([&] {
                      ActorHeadingStack::track_mode(s, own, c.before, c.now, true, c.heading);
                  }),
                  c.error);
        // Matters most for the first case, where the error concerns the stack as it would be after
        // the release; that emptied stack must not reach the caller.
        EXPECT_EQ(s, c.stack);
        EXPECT_EQ(own, c.own);
    }
}

}  // namespace tovik::heading_stack_test
