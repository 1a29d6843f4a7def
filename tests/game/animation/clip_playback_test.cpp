/*
 * Checks three stages of clip playback: the weights and timing flags of a transition blend, the
 * shared phase of an animation group, and the choice of two frames and a fraction from a phase.
 * Inputs are mostly binary fractions such as 0.25 and 0.875, which lets results be compared
 * exactly instead of within a tolerance. The blend and group tests step one record several times,
 * so their expectations depend on the order of the calls. The rejection tests run tables of bad
 * inputs and compare the error text; for blends and groups they also require the record to be
 * unchanged after the failure.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "animation_fixture.h"
#include "clip_playback.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::error_of;

// One bone is enough because the tests look at frame numbers and not at poses. The loops flag
// decides whether frame 10 can be selected: a clip that does not loop ends on it, while a looping
// one runs from frame 9 back to 0.
AnimationClip ten_interval_clip(bool loops) {
    test::ClipSpec spec;
    spec.intervals = 10;
    spec.loops = loops;
    spec.rotation_mask = 1;
    return read_animation_clip(test::write_clip(spec, 1), 1);
}

TEST(TransitionBlend, FadesInOverTwoStepsThenStaysComplete) {
    TransitionBlendState state;
    state.rate = 2.0f;
    state.duration = 0.5f;
    state.reference_duration = 0.5f;
    TransitionBlendResult r = step_transition_blend(state, 1.0f, 0.25f, false);
    // Progress grows by rate x time = 2 x 0.25 = 0.5, and the smoothed weight 3 x 0.25 - 2 x 0.125
    // is also 0.5.
    EXPECT_EQ(state.progress, 0.5f);
    EXPECT_EQ(r.incoming_weight, 0.5f);
    EXPECT_EQ(r.remaining_weight, 0.5f);
    EXPECT_FALSE(r.completed);
    EXPECT_TRUE(r.active);
    r = step_transition_blend(state, 1.0f, 0.25f, false);
    // Completed is reported only by the step that reaches full progress. The next step returns
    // false, although elapsed keeps growing to 0.75.
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.incoming_weight, 1.0f);
    EXPECT_EQ(r.remaining_weight, 0.0f);
    r = step_transition_blend(state, 1.0f, 0.25f, false);
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(state.elapsed, 0.75f);
}

TEST(TransitionBlend, HeldFadeKeepsProgressAndReportsEarly) {
    TransitionBlendState state;
    state.progress = 0.25f;
    state.rate = 4.0f;
    state.duration = 1.0f;
    state.reference_duration = 1.0f;
    state.elapsed_limit = 2.0f;
    // The last argument holds the fade: progress stays at 0.25 although rate x time would add 6,
    // while elapsed still advances.
    TransitionBlendResult r = step_transition_blend(state, 0.5f, 1.5f, true);
    EXPECT_EQ(state.progress, 0.25f);
    // The time left is 1 x 0.75 = 0.75, which is not above (1 + 1) x 0.5 = 1, so early does not
    // come from that comparison here.
    EXPECT_TRUE(r.early);
    EXPECT_FALSE(r.hold_older);
    EXPECT_EQ(state.elapsed, 1.5f);
    // s(0.25) = 3/16 - 2/64 = 0.15625 of the weight 0.5.
    EXPECT_EQ(r.incoming_weight, 0.078125f);
    // The two weights share the input weight: 0.5 - 0.078125 = 0.421875.
    EXPECT_EQ(r.remaining_weight, 0.421875f);
    // Elapsed would reach 1.5 + 1.5 = 3 and is cut to 2.
    step_transition_blend(state, 0.5f, 1.5f, true);
    EXPECT_EQ(state.elapsed, 2.0f);  // the elapsed limit
}

TEST(TransitionBlend, TimingFlagsCompareTheFadeTimeLeft) {
    // duration 2, reference 0.5, progress 0.5 after the step: r = 2 x 0.5 = 1.
    TransitionBlendState state;
    state.rate = 1.0f;
    state.duration = 2.0f;
    state.reference_duration = 0.5f;
    // hold_older: (2 - 0.5) x 0.5 = 0.75 > 1 is false; early: 1 > 1.25 is false.
    TransitionBlendResult r = step_transition_blend(state, 1.0f, 0.5f, false);
    EXPECT_FALSE(r.hold_older);
    EXPECT_FALSE(r.early);
    // progress 0.75: r = 0.5, hold_older 0.75 > 0.5.
    r = step_transition_blend(state, 1.0f, 0.25f, false);
    EXPECT_TRUE(r.hold_older);
    // A fresh fade with a long duration: r = 10 x 0.9 = 9 > (0.5 + 10) x 0.5.
    TransitionBlendState slow;
    slow.rate = 1.0f;
    slow.duration = 10.0f;
    slow.reference_duration = 0.5f;
    // One step of 0.125 at rate 1 leaves 10 x 0.875 = 8.75, above the threshold of 5.25.
    EXPECT_TRUE(step_transition_blend(slow, 1.0f, 0.125f, false).early);
}

// Covers bad inputs as well as good inputs whose products leave the normal float range. In the
// last row rate and time are 0, so progress stays 1e-20 and its square, 1e-40, is subnormal. The
// state may therefore be written only after the computed values have been checked too.
TEST(TransitionBlend, RejectsBadValuesAndLeavesTheStateAlone) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::string finite = "Transition blend requires finite normal or zero arithmetic";
    const std::string negative = "Transition blend weight and time must be nonnegative";
    const struct {
        const char* name;
        TransitionBlendState state;
        float weight, time;
        std::string message;
    } cases[] = {
        {"subnormal weight", {0, 1, 1, 1, 0, -1}, 1e-40f, 0.1f, finite},
        {"infinite time", {0, 1, 1, 1, 0, -1}, 1.0f, inf, finite},
        {"NaN progress", {std::nanf(""), 1, 1, 1, 0, -1}, 1.0f, 0.1f, finite},
        {"subnormal elapsed limit", {0, 1, 1, 1, 0, 1e-39f}, 1.0f, 0.1f, finite},
        {"negative weight", {0, 1, 1, 1, 0, -1}, -1.0f, 0.1f, negative},
        {"negative time", {0, 1, 1, 1, 0, -1}, 1.0f, -0.1f, negative},
        {"rate times time overflows", {0, 3.4028235e38f, 0, 0, 0, -1}, 1.0f, 2.0f, finite},
        {"squared progress underflows", {1e-20f, 0, 1, 1, 0, -1}, 1.0f, 0.0f, finite},
    };
    for (const auto& c : cases) {
        TransitionBlendState state = c.state;
        EXPECT_EQ(error_of([&] { step_transition_blend(state, c.weight, c.time, false); }),
                  c.message)
            << c.name;
        // A byte comparison also works for the NaN row, where comparing the floats with == would
        // fail even for an untouched state.
        EXPECT_EQ(std::memcmp(&state, &c.state, sizeof state), 0) << c.name;
    }
}

TEST(GroupPhase, LoopingGroupWrapsAndNonRewindingGroupHolds) {
    AnimationGroupPhase group;
    group.phase = 0.875f;
    // The mean duration is the third argument over the second, 4 / 2, so 0.5 s is a step of 0.25.
    // The phase reaches 1.125 and wraps to 0.125.
    group.advance(true, 2.0f, 4.0f, 0.5f);  // mean duration 2 s
    EXPECT_EQ(group.phase, 0.125f);
    EXPECT_EQ(group.previous_phase, 0.875f);
    EXPECT_EQ(group.step, 0.25f);
    EXPECT_TRUE(group.wrapped);
    EXPECT_FALSE(group.ended);

    AnimationGroupPhase held;
    held.phase = 0.875f;
    held.may_rewind = false;
    held.advance(true, 2.0f, 4.0f, 0.5f);
    // Without permission to rewind, the phase keeps its value from before the step instead of
    // going to 0.125 or 1, yet the wrap is still reported.
    EXPECT_EQ(held.phase, 0.875f);
    EXPECT_TRUE(held.wrapped);
}

TEST(GroupPhase, NonLoopingGroupStopsAtTheEnd) {
    AnimationGroupPhase group;
    group.loop = false;
    group.phase = 0.75f;
    group.advance(true, 1.0f, 1.0f, 0.5f);
    EXPECT_EQ(group.phase, 1.0f);
    // The step is the distance really moved: 0.75 + 0.5 is cut to 1, which leaves 0.25 of the
    // requested 0.5.
    EXPECT_EQ(group.step, 0.25f);
    EXPECT_TRUE(group.ended);
    EXPECT_TRUE(group.wrapped);
    group.advance(true, 1.0f, 1.0f, 0.0f);  // ended and wrapped stay while active
    EXPECT_TRUE(group.ended);
    EXPECT_TRUE(group.wrapped);
    // An inactive group resets its phase, previous phase, step and both flags, but keeps the loop
    // setting.
    group.advance(false, 1.0f, 1.0f, 0.5f);
    EXPECT_EQ(group.phase, 0.0f);
    EXPECT_EQ(group.previous_phase, 0.0f);
    EXPECT_EQ(group.step, 0.0f);
    EXPECT_FALSE(group.ended);
    EXPECT_FALSE(group.wrapped);
    EXPECT_FALSE(group.loop);
}

// A mean duration of 0 cannot be divided by. A group that plays once goes straight to 1 and
// reports the 0.75 it skipped; a looping group stays where it is with a step of 0.
TEST(GroupPhase, ZeroDurationJumpsToTheEndUnlessLooping) {
    AnimationGroupPhase once;
    once.loop = false;
    once.phase = 0.25f;
    once.advance(true, 1.0f, 0.0f, 0.1f);
    EXPECT_EQ(once.phase, 1.0f);
    EXPECT_EQ(once.step, 0.75f);
    AnimationGroupPhase looping;
    looping.phase = 0.25f;
    looping.advance(true, 1.0f, 0.0f, 0.1f);
    EXPECT_EQ(looping.phase, 0.25f);
    EXPECT_EQ(looping.step, 0.0f);
    AnimationGroupPhase weightless;  // a zero weight sum means a zero mean
    weightless.phase = 0.5f;
    weightless.advance(true, 0.0f, 3.0f, 0.1f);
    EXPECT_EQ(weightless.phase, 0.5f);
}

// The last two rows separate two ways a wrap can run away. An advance of 5000 over a mean of 1
// needs too many subtractions. At 1e9 neighbouring floats are 64 apart, so subtracting 1 changes
// nothing, and this has to be noticed before the loop limit is reported.
TEST(GroupPhase, RejectsBadValuesWithoutChangingTheRecord) {
    const struct {
        const char* name;
        float previous, phase, weight, duration, advance;
        std::string message;
    } cases[] = {
        {"subnormal phase", 0, 1e-40f, 1, 1, 0.1f,
         "Animation group requires finite normal or zero arithmetic"},
        {"NaN advance", 0, 0, 1, 1, std::nanf(""),
         "Animation group requires finite normal or zero arithmetic"},
        {"negative weight", 0, 0, -1, 1, 0.1f, "Animation group requires nonnegative values"},
        {"phase above 1", 0, 1.5f, 1, 1, 0.1f, "Animation group phase is outside supported bounds"},
        {"previous above 1", 2, 0, 1, 1, 0.1f, "Animation group phase is outside supported bounds"},
        {"5000 loops", 0, 0, 1, 1, 5000.0f, "Animation group loop limit exceeded"},
        {"subtraction too small", 0, 0, 1, 1, 1e9f,
         "Animation group loop subtraction made no progress"},
    };
    for (const auto& c : cases) {
        AnimationGroupPhase group;
        group.previous_phase = c.previous;
        group.phase = c.phase;
        const AnimationGroupPhase before = group;
        EXPECT_EQ(error_of([&] { group.advance(true, c.weight, c.duration, c.advance); }),
                  c.message)
            << c.name;
        EXPECT_EQ(std::memcmp(&group, &before, sizeof group), 0) << c.name;
    }
}

TEST(ClipFrames, SelectionTable) {
    const AnimationClip once = ten_interval_clip(false);
    const AnimationClip looping = ten_interval_clip(true);
    ClipPlaybackControls plain;
    ClipPlaybackControls loop;
    loop.loop = true;
    ClipPlaybackControls reverse;
    reverse.reverse = true;
    ClipPlaybackControls reverse_loop = reverse;
    reverse_loop.loop = true;
    ClipPlaybackControls offset;
    offset.phase_offset = 0.5f;
    offset.range_start = 0.25f;  // ignored beside an offset
    ClipPlaybackControls range;
    range.range_start = 0.5f;
    ClipPlaybackControls range_loop;
    range_loop.range_start = 0.25f;
    range_loop.range_end = 0.75f;
    // With loop set, phase 1 counts as the start of the range, so the table expects 0.25 x 10 =
    // 2.5 and not 7.5 from the range end.
    range_loop.loop = true;
    const struct {
        const char* name;
        const AnimationClip& clip;
        float phase, step;
        const ClipPlaybackControls& controls;
        std::uint32_t frame, next;
        float fraction, scaled;
    } cases[] = {
        {"end of a clip that does not loop", once, 1.0f, 0.0f, plain, 10, 10, 0.0f, 0.0f},
        {"reverse at a quarter", once, 0.25f, 0.125f, reverse, 7, 8, 0.5f, -1.25f},
        {"reverse at 0 with loop stays 0", looping, 0.0f, 0.0f, reverse_loop, 0, 1, 0.0f, -0.0f},
        {"reverse at 0 without loop is the end", once, 0.0f, 0.0f, reverse, 10, 10, 0.0f, -0.0f},
        {"offset 0.5 at 0.75", once, 0.75f, 0.1f, offset, 2, 3, 0.5f, 1.0f},
        {"range 0.5..1 at 0.5", once, 0.5f, 0.1f, range, 7, 8, 0.5f, 0.5f},
        {"looping last interval runs back to 0", looping, 0.95f, 0.0f, loop, 9, 0, 0.5f, 0.0f},
        {"looping range wraps at its end", looping, 1.0f, 0.2f, range_loop, 2, 3, 0.5f, 1.0f},
    };
    for (const auto& c : cases) {
        const ClipFrameSelection s = select_clip_frames(c.clip, c.phase, c.step, c.controls);
        EXPECT_EQ(s.frame, c.frame) << c.name;
        EXPECT_EQ(s.next_frame, c.next) << c.name;
        EXPECT_EQ(s.fraction, c.fraction) << c.name;
        // Comparing bits tells -0.0 from 0.0, which EXPECT_EQ on floats treats as equal; reverse
        // playback with a zero step must give -0.0.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(s.step), std::bit_cast<std::uint32_t>(c.scaled))
            << c.name;
    }
}

// Accepted controls keep 0 <= start <= end <= 1, a phase in 0..1, an offset from 0 up to but not
// including 1, and a step of at least 0. The phase bounds have no tolerance, as 1.0001 already
// fails. NaN and infinity expect their own message instead of the domain one.
TEST(ClipFrames, RejectsControlsAndClipsOutsideTheirDomain) {
    const AnimationClip once = ten_interval_clip(false);
    const AnimationClip looping = ten_interval_clip(true);
    const std::string domain = "Clip playback controls outside supported domain";
    const std::string finite = "Clip playback requires finite arithmetic";
    const std::string extent = "Clip playback frame extent mismatch";
    auto controls = [](float start, float end, float offset, bool loop = false) {
        ClipPlaybackControls c;
        c.range_start = start;
        c.range_end = end;
        c.phase_offset = offset;
        c.loop = loop;
        return c;
    };
    // Each altered copy breaks one property the selection relies on: the number of frames matching
    // the intervals, the version, or an interval count above 0.
    AnimationClip short_list = once;
    short_list.frames.pop_back();
    AnimationClip version2 = once;
    version2.version = 2;
    AnimationClip no_intervals = once;
    no_intervals.intervals = 0;
    const struct {
        const char* name;
        const AnimationClip& clip;
        float phase, step;
        // Held by value because the rows are filled from temporaries, while the clips are named
        // locals and can be referenced.
        ClipPlaybackControls c;
        std::string message;
    } cases[] = {
        {"offset 1.0", once, 0.5f, 0, controls(0, 1, 1.0f), domain},
        {"negative offset", once, 0.5f, 0, controls(0, 1, -0.25f), domain},
        {"phase above 1", once, 1.0001f, 0, controls(0, 1, 0), domain},
        {"negative phase", once, -0.0001f, 0, controls(0, 1, 0), domain},
        {"negative step", once, 0.5f, -1, controls(0, 1, 0), domain},
        {"start above end", once, 0.5f, 0, controls(0.75f, 0.5f, 0), domain},
        {"end above 1", once, 0.5f, 0, controls(0, 1.5f, 0), domain},
        {"negative start", once, 0.5f, 0, controls(-0.5f, 1, 0), domain},
        {"NaN phase", once, std::nanf(""), 0, controls(0, 1, 0), finite},
        {"infinite step", once, 0.5f, std::numeric_limits<float>::infinity(), controls(0, 1, 0),
         finite},
        {"NaN range end", once, 0.5f, 0, controls(0, std::nanf(""), 0), finite},
        {"frame list short", short_list, 0.5f, 0, controls(0, 1, 0), extent},
        {"version 2", version2, 0.5f, 0, controls(0, 1, 0), extent},
        {"no intervals", no_intervals, 0.5f, 0, controls(0, 1, 0), extent},
        {"phase 1 on a looping clip", looping, 1.0f, 0, controls(0, 1, 0, true),
         "Clip playback selected an unavailable frame"},
        {"phase 1 on a looping clip played once", looping, 1.0f, 0, controls(0, 1, 0),
         "Clip playback selected an unavailable frame"},
        {"step overflows", once, 0.5f, 3.4e38f, controls(0, 1, 0), finite},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { select_clip_frames(c.clip, c.phase, c.step, c.c); }), c.message)
            << c.name;
    }
    // Negative zero passes the check; NaN does not.
    EXPECT_EQ(check_clip_value(-0.0f), -0.0f);
    EXPECT_EQ(error_of([] { check_clip_value(std::nanf("")); }), finite);
}

}  // namespace
}  // namespace tovik
