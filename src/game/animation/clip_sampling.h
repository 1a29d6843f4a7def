#pragma once
// Sampling a clip at a phase into the local keys of every non-root bone, and
// blending the weighted samples of the playing clips into a model's pose.
// Bone 0 (the root) is never part of a sample or a pose: its motion is root
// motion. Values need only be finite here (subnormal values pass).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "animation_clip.h"
#include "animation_float.h"
#include "clip_playback.h"
#include "skeleton_definition.h"

namespace tovik {

struct BoneSample {
    std::uint32_t bone = 0;  // target node, 1..n-1
    std::array<float, 3> translation{};
    float translation_w = 0.0f;
    bool has_translation = false;
    Float4 rotation{};
    bool has_rotation = false;
};

struct ClipSample {
    std::uint32_t frame = 0;
    std::uint32_t next_frame = 0;
    float fraction = 0.0f;
    std::vector<BoneSample> bones;  // sorted by bone, ascending
};

ClipSample sample_clip(const AnimationClip& clip, const SkeletonDefinition& skeleton, float phase,
                       const ClipPlaybackControls& controls);
// The same into `sample`, reusing its storage; on failure `sample` holds no
// meaningful value.
void sample_clip_into(ClipSample& sample, const AnimationClip& clip,
                      const SkeletonDefinition& skeleton, float phase,
                      const ClipPlaybackControls& controls);
// With the clip's default controls; a looping clip's phase must stay below 1.
ClipSample sample_clip_default(const AnimationClip& clip, const SkeletonDefinition& skeleton,
                               float phase);

// a x (1 - t) + b x t with the caller's t and 1 - t; raises `message` when a
// product or the sum is not finite.
float clip_lerp(float a, float b, float t, float one_minus_t, const char* message);
// Component-wise lerp after aligning b's hemisphere with a; not normalised.
Float4 clip_qlerp(const Float4& a, const Float4& b, float t, float one_minus_t,
                  const char* message);

struct BonePose {
    std::uint32_t bone = 0;  // record i describes node i + 1
    std::array<float, 3> bind_offset{};
    Matrix16 local{};
    Float4 translation{};  // all zero: not yet set
    Float4 rotation{};     // all zero: not yet set
    Float4 translation_sum{};
    Float4 rotation_sum{};
    bool translated = false;
    bool rotated = false;
};

struct PoseContribution {
    float weight = 0.0f;
    ClipSample sample;
};

// Samples clips straight into a blend's weighted sums: the same poses and the
// same errors, in the same order, as sampling every clip with sample_clip_into
// and blending the samples with blend_bone_poses, without storing a sample.
// A sampling error is raised at once; the blend's own wait for finish, as
// they would wait for the blend.
class PoseBlender {
public:
    // Starts a blend into `poses`, which must stay as they are until finish.
    void begin(const std::vector<BonePose>& poses);
    // Returns the frames it chose for the phase (with a zero step), which the
    // root's sampling of the same clip and controls takes as they are.
    ClipFrameSelection add_clip(float weight, const AnimationClip& clip,
                                const SkeletonDefinition& skeleton, float phase,
                                const ClipPlaybackControls& controls);
    // The same in plain C++ lanes: what a build without SSE2 runs, and the
    // fast path's witness.
    ClipFrameSelection add_clip_portable(float weight, const AnimationClip& clip,
                           const SkeletonDefinition& skeleton, float phase,
                           const ClipPlaybackControls& controls);
    void add_sample(const PoseContribution& contribution);
    // Blends the sums into the poses given to begin; on failure they are
    // unchanged.
    void finish(std::vector<BonePose>& poses);
    // The same in plain C++ lanes.
    void finish_portable(std::vector<BonePose>& poses);

private:
    static constexpr std::size_t kMaxPoses = 31;

    template <typename Lanes>
    ClipFrameSelection add_clip_with(float weight, const AnimationClip& clip, const SkeletonDefinition& skeleton,
                       float phase, const ClipPlaybackControls& controls);
    template <typename Lanes>
    void finish_with(std::vector<BonePose>& poses);
    bool accepts(float weight, std::size_t bone_count);
    void accumulate(std::size_t index, float weight, const BoneSample& bone);
    void defer(const char* message);

    std::array<Float4, kMaxPoses> translation_sum_;
    std::array<Float4, kMaxPoses> rotation_sum_;
    std::size_t pose_count_ = 0;
    std::size_t contributions_ = 0;
    const char* deferred_ = nullptr;  // the blend's first error
    bool summing_ = false;
};

std::vector<BonePose> make_bone_poses(const SkeletonDefinition& skeleton);
// Blends the contributions into the poses; on failure the poses are unchanged.
void blend_bone_poses(std::vector<BonePose>& poses,
                      std::span<const PoseContribution> contributions);

}  // namespace tovik
