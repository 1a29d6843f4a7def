#include "clip_sampling.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>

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

// Sampling and blending run each check of theirs through a guard. `Raise`
// throws at the first failed check, in the order the checks stand: the
// sentence a caller sees. `Note` is the quick pass of a frame: it only notes a
// fault and checks fewer values, relying on NaN and infinity carrying through
// every later sum and product: `step` marks a value whose fault reaches a later
// checked one, `check` one both passes look at, `carried` a value whose every
// step the raising pass has already checked. When the quick pass notes
// anything, the call runs again with `Raise`, which names the first fault.
struct Raise {
    float step(float v, const char* message) const { return finite(v, message); }
    float check(float v, const char* message) const { return finite(v, message); }
    float carried(float v, const char*) const { return v; }
    bool reject(const char* message) const { fail(message); }
};

struct Note {
    bool noted = false;
    float step(float v, const char*) const { return v; }
    float check(float v, const char*) {
        noted |= is_nonfinite_bits(v);
        return v;
    }
    float carried(float v, const char* message) { return check(v, message); }
    bool reject(const char*) {
        noted = true;
        return false;
    }
};

template <typename Guard>
float lerp_guarded(float a, float b, float t, float one_minus_t, const char* message, Guard& g) {
    const float left = g.step(a * one_minus_t, message);
    const float right = g.step(b * t, message);
    return g.check(left + right, message);
}

template <typename Guard>
Float4 qlerp_guarded(const Float4& a, const Float4& b, float t, float one_minus_t,
                     const char* message, Guard& g) {
    float dot = g.step(a[0] * b[0], message);
    dot = g.step(dot + g.step(a[1] * b[1], message), message);
    dot = g.step(dot + g.step(a[2] * b[2], message), message);
    dot = g.check(dot + g.step(a[3] * b[3], message), message);
    const bool flip = dot < 0.0f;
    Float4 out{};
    for (int i = 0; i < 4; ++i) {
        out[i] = lerp_guarded(a[i], flip ? -b[i] : b[i], t, one_minus_t, message, g);
    }
    if (flip && out[3] < 0.0f) {
        for (float& c : out) c = -c;
    }
    return out;
}

// The keys of every non-root bone between two checked frames, in clip order.
template <typename Guard>
bool sample_bones(ClipSample& sample, const AnimationClip& clip, const SkeletonDefinition& skeleton,
                  const ClipFrame& first, const ClipFrame& second, float t, float one_minus_t,
                  const ClipPlaybackControls& controls, Guard& g) {
    const std::uint32_t bones = clip.bones;
    std::array<bool, 32> claimed{};
    claimed[0] = true;
    sample.bones.clear();
    sample.bones.reserve(bones - 1);
    for (std::uint32_t l = 1; l < bones; ++l) {
        const ClipBoneKey& s = first.keys[l];
        const ClipBoneKey& e = second.keys[l];
        const bool translated = ((clip.translation_mask >> l) & 1u) != 0;
        const bool rotated = ((clip.rotation_mask >> l) & 1u) != 0;
        if (s.has_translation != translated || e.has_translation != translated ||
            s.has_rotation != rotated || e.has_rotation != rotated) {
            return g.reject("Animation sample channel/mask mismatch");
        }
        const std::uint32_t target = controls.mirror ? skeleton.nodes[l].mirror_partner() : l;
        if (target >= bones || claimed[target]) {
            return g.reject("Animation mirror map is not a non-root permutation");
        }
        claimed[target] = true;
        BoneSample bone;
        bone.bone = target;
        if (translated) {
            const auto& offset = skeleton.nodes[target].offset;
            for (int j = 0; j < 3; ++j) {
                g.step(s.translation[j], kSampleFinite);
                g.step(e.translation[j], kSampleFinite);
                g.step(offset[j], kSampleFinite);
            }
            g.check(s.translation[3], kSampleFinite);
            g.check(e.translation[3], kSampleFinite);
            for (int j = 0; j < 3; ++j) {
                float v = lerp_guarded(s.translation[j], e.translation[j], t, one_minus_t,
                                       kSampleFinite, g);
                if (controls.mirror && j == 0) v = -v;
                bone.translation[j] = g.check(v + offset[j], kSampleFinite);
            }
            bone.translation_w = s.translation[3] + 0.0f;
            bone.has_translation = true;
        }
        if (rotated) {
            for (int j = 0; j < 4; ++j) {
                g.step(s.rotation[j], kSampleFinite);
                g.step(e.rotation[j], kSampleFinite);
            }
            bone.rotation = qlerp_guarded(s.rotation, e.rotation, t, one_minus_t, kSampleFinite, g);
            if (controls.mirror) {
                bone.rotation[1] = -bone.rotation[1];
                bone.rotation[2] = -bone.rotation[2];
            }
            bone.has_rotation = true;
        }
        sample.bones.push_back(bone);
    }
    return true;
}

}  // namespace

float clip_lerp(float a, float b, float t, float one_minus_t, const char* message) {
    const Raise raise;
    return lerp_guarded(a, b, t, one_minus_t, message, raise);
}

Float4 clip_qlerp(const Float4& a, const Float4& b, float t, float one_minus_t,
                  const char* message) {
    const Raise raise;
    return qlerp_guarded(a, b, t, one_minus_t, message, raise);
}

void sample_clip_into(ClipSample& sample, const AnimationClip& clip,
                      const SkeletonDefinition& skeleton, float phase,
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
    Note quick;
    if (!sample_bones(sample, clip, skeleton, first, second, t, one_minus_t, controls, quick) ||
        quick.noted) {
        Raise raise;
        sample_bones(sample, clip, skeleton, first, second, t, one_minus_t, controls, raise);
    }
    if (controls.mirror) {
        std::sort(sample.bones.begin(), sample.bones.end(),
                  [](const BoneSample& x, const BoneSample& y) { return x.bone < y.bone; });
    }
}

ClipSample sample_clip(const AnimationClip& clip, const SkeletonDefinition& skeleton, float phase,
                       const ClipPlaybackControls& controls) {
    ClipSample sample;
    sample_clip_into(sample, clip, skeleton, phase, controls);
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

constexpr std::size_t kMaxPoses = 31;

template <typename Guard>
Float4 normalise_pose_quaternion(const Float4& q, Guard& g) {
    float s = g.step(q[0] * q[0], kPoseFinite);
    s = g.step(s + g.step(q[1] * q[1], kPoseFinite), kPoseFinite);
    s = g.step(s + g.step(q[2] * q[2], kPoseFinite), kPoseFinite);
    s = g.check(s + g.step(q[3] * q[3], kPoseFinite), kPoseFinite);
    if (s <= 0.0f) {
        g.reject("Animation pose quaternion norm underflow");
        return {};
    }
    const float k = g.check(1.0f / g.check(std::sqrt(s), kPoseFinite), kPoseFinite);
    Float4 out{};
    for (int i = 0; i < 4; ++i) out[i] = g.check(q[i] * k, kPoseFinite);
    return out;
}

struct PoseOps {
    static float add(float a, float b) { return finite(a + b, kPoseFinite); }
    static float sub(float a, float b) { return finite(a - b, kPoseFinite); }
    static float mul(float a, float b) { return finite(a * b, kPoseFinite); }
};

// Unchecked: every operand and partial result reaches the basis, whose twelve
// values the quick pass checks.
struct PlainOps {
    static float add(float a, float b) { return a + b; }
    static float sub(float a, float b) { return a - b; }
    static float mul(float a, float b) { return a * b; }
};

template <typename Guard>
using BasisOps =
    std::conditional_t<std::is_same_v<std::remove_cvref_t<Guard>, Note>, PlainOps, PoseOps>;

// What a blend sets, worked out before any pose changes.
struct PoseBlendWork {
    std::array<Float4, kMaxPoses> translation_sum{};
    std::array<Float4, kMaxPoses> rotation_sum{};
    std::array<Float4, kMaxPoses> rotation{};
    std::array<std::array<float, 12>, kMaxPoses> basis{};
};

template <typename Guard>
bool work_out_blend(const std::vector<BonePose>& poses,
                    std::span<const PoseContribution> contributions, PoseBlendWork& work,
                    Guard& g) {
    for (std::size_t i = 0; i < poses.size(); ++i) {
        const BonePose& pose = poses[i];
        if (pose.bone != i + 1) return g.reject("Animation pose bone indices must be consecutive");
        for (float v : pose.bind_offset) g.check(v, kPoseFinite);
        for (float v : pose.local) g.check(v, kPoseFinite);
        for (float v : pose.translation) g.check(v, kPoseFinite);
        for (float v : pose.rotation) g.check(v, kPoseFinite);
        if (pose.local[3] != 0.0f || pose.local[7] != 0.0f || pose.local[11] != 0.0f ||
            pose.local[15] != 1.0f) {
            return g.reject("Animation pose requires affine local transforms");
        }
        work.translation_sum[i] = {};
        work.rotation_sum[i] = {};
    }
    for (const PoseContribution& contribution : contributions) {
        const float w = g.check(contribution.weight, kPoseFinite);
        if (w < 0.0f) return g.reject("Negative animation contribution weights are unsupported");
        if (w == 0.0f) continue;
        const std::vector<BoneSample>& bones = contribution.sample.bones;
        if (bones.size() != poses.size()) {
            return g.reject("Animation pose contribution bone count mismatch");
        }
        for (std::size_t j = 0; j < bones.size(); ++j) {
            const BoneSample& bone = bones[j];
            if (bone.bone != poses[j].bone) {
                return g.reject("Animation pose contribution bone order mismatch");
            }
            if (bone.has_translation) {
                Float4& sum = work.translation_sum[j];
                for (float v : bone.translation) g.step(v, kPoseFinite);
                g.check(bone.translation_w, kPoseFinite);
                for (int k = 0; k < 3; ++k) {
                    sum[k] =
                        g.step(sum[k] + g.step(w * bone.translation[k], kPoseFinite), kPoseFinite);
                }
                sum[3] = 1.0f;
            }
            if (bone.has_rotation) {
                Float4& sum = work.rotation_sum[j];
                for (float v : bone.rotation) g.step(v, kPoseFinite);
                for (int k = 0; k < 4; ++k) {
                    sum[k] =
                        g.step(sum[k] + g.step(w * bone.rotation[k], kPoseFinite), kPoseFinite);
                }
            }
        }
    }
    for (std::size_t i = 0; i < poses.size(); ++i) {
        for (float v : work.translation_sum[i]) g.carried(v, kPoseFinite);
        for (float v : work.rotation_sum[i]) g.carried(v, kPoseFinite);
        if (all_zero(work.rotation_sum[i])) continue;
        const Float4 q = normalise_pose_quaternion(work.rotation_sum[i], g);
        const std::array<float, 12> basis =
            quaternion_basis(q[0], q[1], q[2], q[3], BasisOps<Guard>{});
        for (float v : basis) g.carried(v, kPoseFinite);
        work.rotation[i] = q;
        work.basis[i] = basis;
    }
    return true;
}

}  // namespace

void blend_bone_poses(std::vector<BonePose>& poses,
                      std::span<const PoseContribution> contributions) {
    if (poses.size() >= 32 || contributions.size() > 10000) {
        fail("Animation pose update exceeds bounded domain");
    }
    PoseBlendWork work;
    Note quick;
    if (!work_out_blend(poses, contributions, work, quick) || quick.noted) {
        Raise raise;
        work_out_blend(poses, contributions, work, raise);
    }
    for (std::size_t i = 0; i < poses.size(); ++i) {
        BonePose& pose = poses[i];
        pose.translation_sum = work.translation_sum[i];
        pose.rotation_sum = work.rotation_sum[i];
        pose.translated = false;
        pose.rotated = false;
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
            std::copy(work.basis[i].begin(), work.basis[i].end(), pose.local.begin());
            pose.rotation = work.rotation[i];
            pose.rotated = true;
        } else if (all_zero(pose.rotation)) {
            pose.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
        }
    }
}

}  // namespace tovik
