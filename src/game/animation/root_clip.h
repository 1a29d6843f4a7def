#pragma once
// Root sampling (bone 0 of a clip at a phase: translation, per-step delta of
// the moving axes, rotation and yaw step) and the per-anchor accumulation of
// the weighted root samples of all playing clips, which root motion then
// evaluates. Values must be finite ("Root clip requires finite
// input/arithmetic"); subnormal values pass.

#include <cstdint>
#include <span>
#include <vector>

#include "animation_clip.h"
#include "clip_playback.h"
#include "root_animation.h"
#include "skeleton_definition.h"

namespace tovik {

struct RootClipSample {
    std::uint32_t anchor = 0;
    std::uint32_t frame = 0;
    std::uint32_t next_frame = 0;
    float fraction = 0.0f;
    float rate = 0.0f;  // the frame selection's scaled rate
    Float4 translation{};
    bool has_translation = false;
    Float4 rotation{};
    bool has_rotation = false;
    Float4 delta{};
    bool has_delta = false;
    float yaw = 0.0f;
    bool has_yaw = false;
    bool clip_translation = false;
    bool clip_rotation = false;
};

struct RootClipContribution {
    float weight = 0.0f;
    RootClipSample sample;
    std::uint8_t bucket = 0;  // motion bucket 0..3
    bool sign_reference = false;
};

struct RootAnchorReference {
    std::uint32_t key = 0;
    Float4 reference{};
    bool reference_set = false;
};

struct RootAnchorAccumulation {
    std::uint32_t key = 0;
    RootAccumulationSums sums;
};

struct RootAccumulation {
    std::vector<RootAnchorAccumulation> anchors;  // in anchor order
    Float4 translation_total{};
    Float4 rotation_total{};
    bool any_translation = false;
    bool any_rotation = false;
};

RootClipSample sample_root_clip(const AnimationClip& clip, const SkeletonDefinition& skeleton,
                                float phase, float rate, const ClipPlaybackControls& controls,
                                const Float4& reference_rotation);
// The same for a clip the pose blend has just sampled (PoseBlender::add_clip)
// at `selection` with these controls: its checks of the clip and its frames
// stand, so only the rate's and the reference's are left. The same sample and
// the same errors as sample_root_clip at the blend's phase.
RootClipSample sample_root_clip_selected(const AnimationClip& clip,
                                         const SkeletonDefinition& skeleton,
                                         const ClipFrameSelection& selection, float rate,
                                         const ClipPlaybackControls& controls,
                                         const Float4& reference_rotation);
// Default controls and the identity reference; a looping clip's phase must stay below 1.
RootClipSample sample_root_clip_default(const AnimationClip& clip,
                                        const SkeletonDefinition& skeleton, float phase,
                                        float rate);
RootAccumulation accumulate_root_clips(std::span<const RootAnchorReference> anchors,
                                       std::span<const RootClipContribution> contributions);
// The same into `out`, reusing its storage; on failure `out` holds no
// meaningful value.
void accumulate_root_clips_into(std::span<const RootAnchorReference> anchors,
                                std::span<const RootClipContribution> contributions,
                                RootAccumulation& out);

}  // namespace tovik
