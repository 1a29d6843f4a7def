#pragma once
// The three small per-frame steps of clip playback: the cross-fade of one
// active motion, the shared phase of a player group, and the choice of the
// two clip frames (and the fraction between them) for a phase.
//
// Cross-fades and group phases take finite normal-or-zero values only; frame
// selection takes any finite value (subnormal values pass). Each raises a
// std::runtime_error with one sentence and writes its record only on success.

#include <cstdint>

#include "animation_clip.h"

namespace tovik {

struct ClipPlaybackControls {
    bool reverse = false;
    bool mirror = false;  // swap bones through the mirror map, reflect across x = 0
    bool loop = false;
    float range_start = 0.0f;
    float range_end = 1.0f;
    float phase_offset = 0.0f;
};

// Default controls of a clip: no flags but `loop` = the clip's own, range
// 0..1, no offset.
ClipPlaybackControls default_playback_controls(const AnimationClip& clip);

struct ClipFrameSelection {
    std::uint32_t frame = 0;
    std::uint32_t next_frame = 0;
    float fraction = 0.0f;  // weight of next_frame, 0 <= fraction < 1
    float step = 0.0f;      // frames advanced by the phase step, negative backwards
};

// Returns v, or raises "Clip playback requires finite arithmetic" for NaN or
// infinity.
float check_clip_value(float v);

ClipFrameSelection select_clip_frames(const AnimationClip& clip, float phase, float phase_step,
                                      const ClipPlaybackControls& controls);
// The `step` select_clip_frames gives for `phase_step`, once it has accepted
// the clip, a phase and the controls (with any step, say 0): the same value
// and the same errors, without choosing the frames again.
float clip_frame_step(const AnimationClip& clip, float phase_step,
                      const ClipPlaybackControls& controls);

struct TransitionBlendState {
    float progress = 0.0f;
    float rate = 0.0f;  // progress per second
    float duration = 0.0f;
    float reference_duration = 0.0f;
    float elapsed = 0.0f;
    float elapsed_limit = -1.0f;  // -1: none
};

struct TransitionBlendResult {
    float incoming_weight = 0.0f;
    float remaining_weight = 0.0f;
    bool completed = false;
    bool hold_older = false;
    bool early = false;
    bool active = false;
};

// Advances one motion's cross-fade by `frame_time` and takes its share of
// `weight`; the rest is left for the older motions.
TransitionBlendResult step_transition_blend(TransitionBlendState& state, float weight,
                                            float frame_time, bool hold);

struct AnimationGroupPhase {
    float previous_phase = 0.0f;
    float phase = 0.0f;
    float step = 0.0f;
    bool may_rewind = true;
    bool loop = true;
    bool ended = false;
    bool wrapped = false;

    // Advances the phase by `advance` (playback rate x frame time) over the
    // group's weight-averaged duration `weighted_duration_sum / weight_sum`.
    void advance(bool active, float weight_sum, float weighted_duration_sum, float advance);
};

}  // namespace tovik
