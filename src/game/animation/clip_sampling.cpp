#include "clip_sampling.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "quaternion_basis.h"

namespace tovik {

namespace {

[[noreturn]] void fail(const char* message) {
    throw std::runtime_error(message);
}

constexpr const char* kSampleFinite = "Animation sample requires finite arithmetic";
constexpr const char* kPoseFinite = "Animation pose requires finite arithmetic";

float finite(float v, const char* message) {
    if (!std::isfinite(v)) fail(message);
    return v;
}

bool mask_exceeds(std::uint32_t mask, std::uint32_t bones) {
    return bones < 32 && (mask & ~((1u << bones) - 1u)) != 0;
}

bool all_zero(const Float4& v) {
    return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f && v[3] == 0.0f;
}

}  // namespace

float clip_lerp(float a, float b, float t, float one_minus_t, const char* message) {
    const float left = finite(a * one_minus_t, message);
    const float right = finite(b * t, message);
    return finite(left + right, message);
}

Float4 clip_qlerp(const Float4& a, const Float4& b, float t, float one_minus_t,
                  const char* message) {
    float dot = finite(a[0] * b[0], message);
    dot = finite(dot + finite(a[1] * b[1], message), message);
    dot = finite(dot + finite(a[2] * b[2], message), message);
    dot = finite(dot + finite(a[3] * b[3], message), message);
    const bool flip = dot < 0.0f;
    Float4 out{};
    for (int i = 0; i < 4; ++i) {
        out[i] = clip_lerp(a[i], flip ? -b[i] : b[i], t, one_minus_t, message);
    }
    if (flip && out[3] < 0.0f) {
        for (float& c : out) c = -c;
    }
    return out;
}

ClipSample sample_clip(const AnimationClip& clip, const SkeletonDefinition& skeleton, float phase,
                       const ClipPlaybackControls& controls) {
    finite(phase, kSampleFinite);
    const std::uint32_t bones = clip.bones;
    if (clip.version != 3 || bones < 1 || bones > 32 || skeleton.nodes.size() != bones) {
        fail("Animation sample clip/skeleton mismatch");
    }
    const std::uint64_t records = clip_frame_count(clip.intervals, clip.loops);
    if (clip.intervals == 0 || records > 10000 || clip.frames.size() != records) {
        fail("Animation sample frame extent mismatch");
    }
    if (mask_exceeds(clip.translation_mask, bones) || mask_exceeds(clip.rotation_mask, bones)) {
        fail("Animation sample mask exceeds skeleton");
    }
    const ClipFrameSelection selection = select_clip_frames(clip, phase, 0.0f, controls);
    ClipSample sample;
    sample.frame = selection.frame;
    sample.next_frame = selection.next_frame;
    sample.fraction = selection.fraction;
    const float t = selection.fraction;
    const float one_minus_t = finite(1.0f - t, kSampleFinite);
    const ClipFrame& first = clip.frames[selection.frame];
    const ClipFrame& second = clip.frames[selection.next_frame];
    if (first.keys.size() != bones || second.keys.size() != bones) {
        fail("Animation sample selected a malformed frame");
    }
    std::array<bool, 32> claimed{};
    claimed[0] = true;
    sample.bones.reserve(bones - 1);
    for (std::uint32_t l = 1; l < bones; ++l) {
        const ClipBoneKey& s = first.keys[l];
        const ClipBoneKey& e = second.keys[l];
        const bool translated = ((clip.translation_mask >> l) & 1u) != 0;
        const bool rotated = ((clip.rotation_mask >> l) & 1u) != 0;
        if (s.has_translation != translated || e.has_translation != translated ||
            s.has_rotation != rotated || e.has_rotation != rotated) {
            fail("Animation sample channel/mask mismatch");
        }
        const std::uint32_t target = controls.mirror ? skeleton.nodes[l].mirror_partner() : l;
        if (target >= bones || claimed[target]) {
            fail("Animation mirror map is not a non-root permutation");
        }
        claimed[target] = true;
        BoneSample bone;
        bone.bone = target;
        if (translated) {
            const auto& offset = skeleton.nodes[target].offset;
            for (int j = 0; j < 3; ++j) {
                finite(s.translation[j], kSampleFinite);
                finite(e.translation[j], kSampleFinite);
                finite(offset[j], kSampleFinite);
            }
            finite(s.translation[3], kSampleFinite);
            finite(e.translation[3], kSampleFinite);
            for (int j = 0; j < 3; ++j) {
                float v =
                    clip_lerp(s.translation[j], e.translation[j], t, one_minus_t, kSampleFinite);
                if (controls.mirror && j == 0) v = -v;
                bone.translation[j] = finite(v + offset[j], kSampleFinite);
            }
            bone.translation_w = s.translation[3] + 0.0f;
            bone.has_translation = true;
        }
        if (rotated) {
            for (int j = 0; j < 4; ++j) {
                finite(s.rotation[j], kSampleFinite);
                finite(e.rotation[j], kSampleFinite);
            }
            bone.rotation = clip_qlerp(s.rotation, e.rotation, t, one_minus_t, kSampleFinite);
            if (controls.mirror) {
                bone.rotation[1] = -bone.rotation[1];
                bone.rotation[2] = -bone.rotation[2];
            }
            bone.has_rotation = true;
        }
        sample.bones.push_back(bone);
    }
    if (controls.mirror) {
        std::sort(sample.bones.begin(), sample.bones.end(),
                  [](const BoneSample& x, const BoneSample& y) { return x.bone < y.bone; });
    }
    return sample;
}

ClipSample sample_clip_default(const AnimationClip& clip, const SkeletonDefinition& skeleton,
                               float phase) {
    if (clip.loops && phase == 1.0f) {
        fail("Animation phase outside supported default interval");
    }
    return sample_clip(clip, skeleton, phase, default_playback_controls(clip));
}

std::vector<BonePose> make_bone_poses(const SkeletonDefinition& skeleton) {
    if (skeleton.nodes.empty() || skeleton.nodes.size() > 32) {
        fail("Animation pose skeleton must have 1..32 bones");
    }
    const std::vector<SkeletonBindBone> bind = skeleton_bind_pose(skeleton);
    static constexpr float kBasis[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    for (const SkeletonBindBone& bone : bind) {
        for (int k = 0; k < 12; ++k) {
            if (!(bone.inverse_bind[k] == kBasis[k])) {
                fail("Animation pose saved bind basis is outside supported initial domain");
            }
        }
    }
    std::vector<BonePose> poses;
    poses.reserve(skeleton.nodes.size() - 1);
    for (std::size_t i = 1; i < skeleton.nodes.size(); ++i) {
        BonePose pose;
        pose.bone = static_cast<std::uint32_t>(i);
        pose.bind_offset = skeleton.nodes[i].offset;
        pose.local = kIdentityMatrix16;
        pose.local[12] = pose.bind_offset[0];
        pose.local[13] = pose.bind_offset[1];
        pose.local[14] = pose.bind_offset[2];
        poses.push_back(pose);
    }
    return poses;
}

namespace {

Float4 normalise_pose_quaternion(const Float4& q) {
    float s = finite(q[0] * q[0], kPoseFinite);
    s = finite(s + finite(q[1] * q[1], kPoseFinite), kPoseFinite);
    s = finite(s + finite(q[2] * q[2], kPoseFinite), kPoseFinite);
    s = finite(s + finite(q[3] * q[3], kPoseFinite), kPoseFinite);
    if (s <= 0.0f) fail("Animation pose quaternion norm underflow");
    const float k = finite(1.0f / finite(std::sqrt(s), kPoseFinite), kPoseFinite);
    Float4 out{};
    for (int i = 0; i < 4; ++i) out[i] = finite(q[i] * k, kPoseFinite);
    return out;
}

struct PoseOps {
    static float add(float a, float b) { return finite(a + b, kPoseFinite); }
    static float sub(float a, float b) { return finite(a - b, kPoseFinite); }
    static float mul(float a, float b) { return finite(a * b, kPoseFinite); }
};

}  // namespace

void blend_bone_poses(std::vector<BonePose>& poses,
                      std::span<const PoseContribution> contributions) {
    if (poses.size() >= 32 || contributions.size() > 10000) {
        fail("Animation pose update exceeds bounded domain");
    }
    std::vector<BonePose> work = poses;
    for (std::size_t i = 0; i < work.size(); ++i) {
        BonePose& pose = work[i];
        if (pose.bone != i + 1) fail("Animation pose bone indices must be consecutive");
        for (float v : pose.bind_offset) finite(v, kPoseFinite);
        for (float v : pose.local) finite(v, kPoseFinite);
        for (float v : pose.translation) finite(v, kPoseFinite);
        for (float v : pose.rotation) finite(v, kPoseFinite);
        if (pose.local[3] != 0.0f || pose.local[7] != 0.0f || pose.local[11] != 0.0f ||
            pose.local[15] != 1.0f) {
            fail("Animation pose requires affine local transforms");
        }
        pose.translation_sum = {};
        pose.rotation_sum = {};
        pose.translated = false;
        pose.rotated = false;
    }
    for (const PoseContribution& contribution : contributions) {
        const float w = finite(contribution.weight, kPoseFinite);
        if (w < 0.0f) fail("Negative animation contribution weights are unsupported");
        if (w == 0.0f) continue;
        const std::vector<BoneSample>& bones = contribution.sample.bones;
        if (bones.size() != work.size()) fail("Animation pose contribution bone count mismatch");
        for (std::size_t j = 0; j < bones.size(); ++j) {
            const BoneSample& bone = bones[j];
            BonePose& pose = work[j];
            if (bone.bone != pose.bone) fail("Animation pose contribution bone order mismatch");
            if (bone.has_translation) {
                for (float v : bone.translation) finite(v, kPoseFinite);
                finite(bone.translation_w, kPoseFinite);
                for (int k = 0; k < 3; ++k) {
                    pose.translation_sum[k] = finite(
                        pose.translation_sum[k] + finite(w * bone.translation[k], kPoseFinite),
                        kPoseFinite);
                }
                pose.translation_sum[3] = 1.0f;
            }
            if (bone.has_rotation) {
                for (float v : bone.rotation) finite(v, kPoseFinite);
                for (int k = 0; k < 4; ++k) {
                    pose.rotation_sum[k] =
                        finite(pose.rotation_sum[k] + finite(w * bone.rotation[k], kPoseFinite),
                               kPoseFinite);
                }
            }
        }
    }
    for (BonePose& pose : work) {
        if (!all_zero(pose.translation_sum)) {
            pose.translation_sum[3] = 1.0f;
            pose.local[12] = pose.translation_sum[0];
            pose.local[13] = pose.translation_sum[1];
            pose.local[14] = pose.translation_sum[2];
            pose.local[15] = 1.0f;
            pose.translation = pose.translation_sum;
            pose.translated = true;
        } else if (all_zero(pose.translation)) {
            pose.translation = {pose.bind_offset[0], pose.bind_offset[1], pose.bind_offset[2],
                                1.0f};
        }
        if (!all_zero(pose.rotation_sum)) {
            const Float4 q = normalise_pose_quaternion(pose.rotation_sum);
            const std::array<float, 12> basis = quaternion_basis(q[0], q[1], q[2], q[3], PoseOps{});
            std::copy(basis.begin(), basis.end(), pose.local.begin());
            pose.rotation = q;
            pose.rotated = true;
        } else if (all_zero(pose.rotation)) {
            pose.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
        }
    }
    poses = std::move(work);
}

}  // namespace tovik
