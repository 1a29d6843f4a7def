/*
 * Does the per-frame arithmetic that moves playback forward and picks clip frames.
 * AnimationGroupPhase::advance keeps a phase in 0..1, the range select_clip_frames accepts, and
 * that function maps such a phase to two neighbouring frames and a fraction. clip_frame_step
 * repeats just the step part of that mapping, so the two must change together.
 * step_transition_blend is independent of both and splits a weight between one motion and the
 * rest. Nothing is shared between calls except the records the caller passes in, and both stepping
 * functions store their results after the last check that can throw.
 */
#include "clip_playback.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tovik {

namespace {

[[noreturn]] void clip_playback_fail(const char* message) {
    throw std::runtime_error(message);
}

constexpr std::uint64_t kMaxPlaybackFrames = 10000;
// Bounds the whole turns one advance may take: a phase still at 1 or more after 4096 subtractions
// raises an error.
constexpr int kMaxLoopSubtractions = 4096;

// Zero or a normal number: no infinity, NaN or subnormal value.
bool normal_or_zero(float v) {
    return v == 0.0f || std::fpclassify(v) == FP_NORMAL;
}

float blend_value(float v) {
    if (!normal_or_zero(v))
        clip_playback_fail("Transition blend requires finite normal or zero arithmetic");
    return v;
}

float group_value(float v) {
    if (!normal_or_zero(v))
        clip_playback_fail("Animation group requires finite normal or zero arithmetic");
    return v;
}

}  // namespace

ClipPlaybackControls default_playback_controls(const AnimationClip& clip) {
    ClipPlaybackControls controls;
    controls.loop = clip.loops;
    return controls;
}

float check_clip_value(float v) {
    if (!std::isfinite(v)) clip_playback_fail("Clip playback requires finite arithmetic");
    return v;
}

// The phase becomes a coordinate h in 0..intervals, whose whole part is the frame and whose
// remainder is the fraction. With 10 intervals, phase 0.25 gives h = 2.5: frame 2, next frame 3,
// fraction 0.5.
ClipFrameSelection select_clip_frames(const AnimationClip& clip, float phase, float phase_step,
                                      const ClipPlaybackControls& controls) {
    float a = check_clip_value(phase);
    const float b = check_clip_value(phase_step);
    const float start = check_clip_value(controls.range_start);
    const float end = check_clip_value(controls.range_end);
    const float offset = check_clip_value(controls.phase_offset);
    if (a < 0.0f || a > 1.0f || b < 0.0f || start < 0.0f || end > 1.0f || start > end ||
        offset < 0.0f || offset >= 1.0f) {
        clip_playback_fail("Clip playback controls outside supported domain");
    }
    const std::uint32_t n = clip.intervals;
    const std::uint64_t records = clip_frame_count(n, clip.loops);
    if (clip.version != 3 || n == 0 || records > kMaxPlaybackFrames ||
        records != clip.frames.size()) {
        clip_playback_fail("Clip playback frame extent mismatch");
    }
    const float intervals = static_cast<float>(n);
    float e = check_clip_value(intervals * b);
    if (controls.reverse) {
        // A looping phase of 0 stays 0 when reversed, because 1 - 0 would land on the coordinate
        // after the last interval instead of on the loop's start.
        if (!(a == 0.0f && controls.loop)) a = check_clip_value(1.0f - a);
        e = -e;
    }
    // A nonzero offset takes precedence and the range is then ignored. Phase 0.75 with offset 0.5
    // gives 1.25, which wraps to 0.25; as the offset is below 1, one subtraction is enough.
    if (offset != 0.0f) {
        a = check_clip_value(a + offset);
        if (a >= 1.0f) a = check_clip_value(a - 1.0f);
    } else if (start != 0.0f || end != 1.0f) {
        const float g = check_clip_value(end - start);
        a = check_clip_value(check_clip_value(g * a) + start);
        if (!controls.loop) {
            a = std::min(a, 1.0f);
        } else if (a >= end) {
            // The end of a looping range is its start again: with range 0.25..0.75, phase 1 maps
            // to 0.75 and wraps to 0.25.
            a = check_clip_value(a - g);
        }
        e = check_clip_value(g * e);
    }
    const float h = check_clip_value(intervals * a);
    if (h < 0.0f || h > intervals)
        clip_playback_fail("Clip playback frame coordinate outside extent");
    ClipFrameSelection selection;
    selection.frame = static_cast<std::uint32_t>(h);
    // A looping clip blends its last interval back into frame 0, while a clip that doesn't loop
    // stays on frame n, so at phase 1 both indices are n and the fraction is 0.
    if (controls.loop) {
        selection.next_frame = selection.frame + 1 >= n ? 0 : selection.frame + 1;
    } else {
        selection.next_frame = std::min(selection.frame + 1, n);
    }
    // The record count follows the clip's own loop flag but the indices follow the controls', and
    // the two may differ, so both indices are checked before use.
    if (selection.frame >= records || selection.next_frame >= records) {
        clip_playback_fail("Clip playback selected an unavailable frame");
    }
    selection.fraction = check_clip_value(h - static_cast<float>(selection.frame));
    selection.step = e;
    return selection;
}

float clip_frame_step(const AnimationClip& clip, float phase_step,
                      const ClipPlaybackControls& controls) {
    // Of select_clip_frames' checks only the step's own can fail here, and in
    // its order; the arithmetic is its very operations.
    const float b = check_clip_value(phase_step);
    if (b < 0.0f) clip_playback_fail("Clip playback controls outside supported domain");
    float e = check_clip_value(static_cast<float>(clip.intervals) * b);
    if (controls.reverse) e = -e;
    // The range counts only without an offset, as in select_clip_frames. With 16 intervals, a
    // phase step of 0.125 is 2 frames, and range 0.25..0.75 halves it to 1.
    if (controls.phase_offset == 0.0f &&
        (controls.range_start != 0.0f || controls.range_end != 1.0f)) {
        e = check_clip_value(check_clip_value(controls.range_end - controls.range_start) * e);
    }
    return e;
}

// The share follows the smooth curve 3p^2 - 2p^3 of the progress p. At p = 0.25 it is 0.15625, so
// a weight of 0.8 splits into 0.125 incoming and 0.675 remaining. With `hold`, progress stands
// still and `early` is set, but elapsed time still runs.
TransitionBlendResult step_transition_blend(TransitionBlendState& state, float weight,
                                            float frame_time, bool hold) {
    for (float v : {state.progress, state.rate, state.duration, state.reference_duration,
                    state.elapsed, state.elapsed_limit, weight, frame_time}) {
        blend_value(v);
    }
    if (weight < 0.0f || frame_time < 0.0f) {
        clip_playback_fail("Transition blend weight and time must be nonnegative");
    }
    TransitionBlendResult result;
    result.early = hold;
    float p = state.progress;
    if (!hold) {
        p = std::min(blend_value(state.progress + blend_value(state.rate * frame_time)), 1.0f);
        // True only in the step that first reaches 1, not in later ones.
        result.completed = state.progress < 1.0f && p == 1.0f;
    }
    const float p2 = blend_value(p * p);
    const float triple = blend_value(3.0f * p2);
    const float p3 = blend_value(p2 * p);
    const float twice = blend_value(2.0f * p3);
    const float s = std::clamp(blend_value(triple - twice), 0.0f, 1.0f);
    result.incoming_weight = blend_value(s * weight);
    result.active = result.incoming_weight != 0.0f;
    result.remaining_weight = std::max(blend_value(weight - result.incoming_weight), 0.0f);
    if (!hold) {
        // r is the fade time still to run. With duration 1 and reference duration 0.5 the
        // thresholds are 0.25 and 0.75, so `early` holds while p is below 0.25 and `hold_older`
        // once p passes 0.75.
        const float left = std::max(blend_value(1.0f - p), 0.0f);
        const float r = blend_value(state.duration * left);
        const float older =
            blend_value(blend_value(state.duration - state.reference_duration) * 0.5f);
        result.hold_older = older > r;
        const float both =
            blend_value(blend_value(state.reference_duration + state.duration) * 0.5f);
        if (r > both) result.early = true;
    }
    float elapsed = blend_value(state.elapsed + frame_time);
    if (state.elapsed_limit != -1.0f) elapsed = std::min(elapsed, state.elapsed_limit);
    state.progress = p;
    state.elapsed = elapsed;
    return result;
}

void AnimationGroupPhase::advance(bool active, float weight_sum, float weighted_duration_sum,
                                  float advance) {
    for (float v : {previous_phase, phase, step, weight_sum, weighted_duration_sum, advance}) {
        group_value(v);
        if (v < 0.0f) clip_playback_fail("Animation group requires nonnegative values");
    }
    if (previous_phase > 1.0f || phase > 1.0f) {
        clip_playback_fail("Animation group phase is outside supported bounds");
    }
    // An inactive group starts over from phase 0, but its numbers have already been checked, so
    // bad input raises here too.
    if (!active) {
        previous_phase = 0.0f;
        phase = 0.0f;
        step = 0.0f;
        ended = false;
        wrapped = false;
        return;
    }
    const float old = phase;
    const float mean = weight_sum == 0.0f ? 0.0f : group_value(weighted_duration_sum / weight_sum);
    float k = 0.0f;
    // Without weight or duration there is no rate to divide by: a looping group stands still and
    // any other jumps to its end.
    if (mean == 0.0f) {
        k = loop ? 0.0f : 1.0f;
    } else {
        k = group_value(advance / mean);
    }
    float q = group_value(old + k);
    // Both flags carry over from earlier steps, so once set they stay set until the group goes
    // inactive.
    bool now_ended = ended;
    bool now_wrapped = wrapped;
    if (q >= 1.0f) {
        if (loop) {
            for (int count = 0; q >= 1.0f; ++count) {
                if (count == kMaxLoopSubtractions)
                    clip_playback_fail("Animation group loop limit exceeded");
                const float less = group_value(q - 1.0f);
                // A float from about 2^25 up can swallow the subtraction of 1, which would leave q
                // unchanged on every pass.
                if (!(less < q))
                    clip_playback_fail("Animation group loop subtraction made no progress");
                q = less;
            }
            now_wrapped = true;
        } else {
            // The step is cut to what was left: from phase 0.75 a step of 0.5 becomes 0.25, and a
            // group already at 1 steps by 0.
            k = group_value(1.0f - old);
            q = 1.0f;
            now_ended = true;
            now_wrapped = true;
        }
    }
    // Without `may_rewind` the phase can't drop, so a loop going from 0.75 round to 0.25 stays at
    // 0.75, though `wrapped` and the full step are still recorded.
    const float floor = may_rewind ? 0.0f : old;
    previous_phase = old;
    phase = std::min(1.0f, std::max(q, floor));
    step = k;
    ended = now_ended;
    wrapped = now_wrapped;
}

}  // namespace tovik
