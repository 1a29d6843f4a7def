#include "clip_sampling.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "float_lanes.h"
#include "quaternion_basis.h"

namespace tovik {

namespace {

[[noreturn]] void clip_sampling_fail(const char* message) {
    throw std::runtime_error(message);
}

constexpr const char* kSampleFinite = "Animation sample requires finite arithmetic";
constexpr const char* kPoseFinite = "Animation pose requires finite arithmetic";

float clip_sampling_finite(float v, const char* message) {
    if (!std::isfinite(v)) clip_sampling_fail(message);
    return v;
}

bool mask_exceeds(std::uint32_t mask, std::uint32_t bones) {
    return bones < 32 && (mask & ~((1u << bones) - 1u)) != 0;
}

bool clip_sampling_all_zero(const Float4& v) {
    return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f && v[3] == 0.0f;
}

// a x (1 - t) + b x t, and the same lane by lane after turning b towards a's
// hemisphere (`dot` is a . b).
float lerp(float a, float b, float t, float one_minus_t) {
    return a * one_minus_t + b * t;
}

inline Float4 qlerp(const Float4& a, const Float4& b, float t, float one_minus_t, float& dot_out) {
    float dot = a[0] * b[0];
    dot = dot + a[1] * b[1];
    dot = dot + a[2] * b[2];
    dot = dot + a[3] * b[3];
    dot_out = dot;
    const bool flip = dot < 0.0f;
    Float4 out{};
    for (int i = 0; i < 4; ++i) out[i] = lerp(a[i], flip ? -b[i] : b[i], t, one_minus_t);
    if (flip && out[3] < 0.0f) {
        for (float& c : out) c = -c;
    }
    return out;
}

}  // namespace

float clip_lerp(float a, float b, float t, float one_minus_t, const char* message) {
    return clip_sampling_finite(lerp(a, b, t, one_minus_t), message);
}

Float4 clip_qlerp(const Float4& a, const Float4& b, float t, float one_minus_t,
                  const char* message) {
    float dot = 0.0f;
    const Float4 out = qlerp(a, b, t, one_minus_t, dot);
    FiniteFaults faults;
    faults.add(dot);
    faults.add(out);
    if (faults.any()) clip_sampling_fail(message);
    return out;
}

namespace {

// A clip checked against the skeleton, with its two frames for a phase.
struct SampleFrames {
    ClipFrameSelection selection;
    const ClipFrame* first = nullptr;
    const ClipFrame* second = nullptr;
    float t = 0.0f;
    float one_minus_t = 0.0f;
};

// What the bone walk reads, held apart from the clip so that the sums the walk
// stores cannot make it read them again.
struct ClipKeyView {
    const ClipBoneKey* first = nullptr;
    const ClipBoneKey* second = nullptr;
    const SkeletonNode* nodes = nullptr;
    std::uint32_t bones = 0;
    std::uint32_t translation_mask = 0;
    std::uint32_t rotation_mask = 0;
};

ClipKeyView clip_key_view(const AnimationClip& clip, const SkeletonDefinition& skeleton,
                          const SampleFrames& frames) {
    return {frames.first->keys.data(), frames.second->keys.data(),
            skeleton.nodes.data(),     clip.bones,
            clip.translation_mask,     clip.rotation_mask};
}

SampleFrames sample_frames(const AnimationClip& clip, const SkeletonDefinition& skeleton,
                           float phase, const ClipPlaybackControls& controls) {
    clip_sampling_finite(phase, kSampleFinite);
    const std::uint32_t bones = clip.bones;
    if (clip.version != 3 || bones < 1 || bones > 32 || skeleton.nodes.size() != bones) {
        clip_sampling_fail("Animation sample clip/skeleton mismatch");
    }
    const std::uint64_t records = clip_frame_count(clip.intervals, clip.loops);
    if (clip.intervals == 0 || records > 10000 || clip.frames.size() != records) {
        clip_sampling_fail("Animation sample frame extent mismatch");
    }
    if (mask_exceeds(clip.translation_mask, bones) || mask_exceeds(clip.rotation_mask, bones)) {
        clip_sampling_fail("Animation sample mask exceeds skeleton");
    }
    SampleFrames frames;
    frames.selection = select_clip_frames(clip, phase, 0.0f, controls);
    frames.t = frames.selection.fraction;
    frames.one_minus_t = clip_sampling_finite(1.0f - frames.t, kSampleFinite);
    frames.first = &clip.frames[frames.selection.frame];
    frames.second = &clip.frames[frames.selection.next_frame];
    if (frames.first->keys.size() != bones || frames.second->keys.size() != bones) {
        clip_sampling_fail("Animation sample selected a malformed frame");
    }
    return frames;
}

// Checks bone l's keys against the clip's masks and claims the node it
// drives; returns the node, or sets `problem` (an earlier bone's failed
// arithmetic is the caller's to report first). Unmirrored, bone l drives node
// l, which no earlier bone claimed.
template <bool Mirror>
inline std::uint32_t claim_bone(const ClipKeyView& view, std::uint32_t l,
                                std::array<bool, 32>& claimed, const char*& problem) {
    const ClipBoneKey& s = view.first[l];
    const ClipBoneKey& e = view.second[l];
    const bool translated = ((view.translation_mask >> l) & 1u) != 0;
    const bool rotated = ((view.rotation_mask >> l) & 1u) != 0;
    if (s.has_translation != translated || e.has_translation != translated ||
        s.has_rotation != rotated || e.has_rotation != rotated) {
        problem = "Animation sample channel/mask mismatch";
        return 0;
    }
    if constexpr (!Mirror) {
        return l;
    } else {
        const std::uint32_t target = view.nodes[l].mirror_partner();
        if (target >= view.bones || claimed[target]) {
            problem = "Animation mirror map is not a non-root permutation";
            return 0;
        }
        claimed[target] = true;
        return target;
    }
}

// Walks the non-root bones in the clip's order, claiming the node each one
// drives, and hands `visit(target, first key, second key)` each one.
template <typename Visit>
void walk_clip_bones(const AnimationClip& clip, const SkeletonDefinition& skeleton,
                     const ClipPlaybackControls& controls, const SampleFrames& frames,
                     Visit&& visit) {
    const ClipKeyView view = clip_key_view(clip, skeleton, frames);
    std::array<bool, 32> claimed{};
    claimed[0] = true;
    for (std::uint32_t l = 1; l < view.bones; ++l) {
        const char* problem = nullptr;
        const std::uint32_t target = controls.mirror ? claim_bone<true>(view, l, claimed, problem)
                                                     : claim_bone<false>(view, l, claimed, problem);
        if (problem != nullptr) clip_sampling_fail(problem);
        visit(target, view.first[l], view.second[l]);
    }
}

// Hands every non-root bone's sample to `take(bone)`, in the clip's bone
// order (a mirrored clip's targets are then out of order).
template <typename Take>
ClipFrameSelection sample_clip_bones(const AnimationClip& clip, const SkeletonDefinition& skeleton,
                                     float phase, const ClipPlaybackControls& controls,
                                     Take&& take) {
    const SampleFrames frames = sample_frames(clip, skeleton, phase, controls);
    const float t = frames.t;
    const float one_minus_t = frames.one_minus_t;
    walk_clip_bones(clip, skeleton, controls, frames,
                    [&](std::uint32_t target, const ClipBoneKey& s, const ClipBoneKey& e) {
                        const bool translated = s.has_translation;
                        const bool rotated = s.has_rotation;
                        // The keys, the offset and every product and sum reach the checked
                        // values, but for the w words, which are checked themselves.
                        BoneSample bone;
                        bone.bone = target;
                        FiniteFaults faults;
                        if (translated) {
                            const Float4 a = s.translation;
                            const Float4 b = e.translation;
                            const std::array<float, 3> offset = skeleton.nodes[target].offset;
                            Float4 v;
                            for (int j = 0; j < 4; ++j) v[j] = lerp(a[j], b[j], t, one_minus_t);
                            if (controls.mirror) v[0] = -v[0];
                            for (int j = 0; j < 3; ++j) bone.translation[j] = v[j] + offset[j];
                            bone.translation_w = a[3] + 0.0f;
                            bone.has_translation = true;
                            faults.add(Float4{bone.translation[0], bone.translation[1],
                                              bone.translation[2], a[3]});
                            faults.add(b[3]);
                        }
                        if (rotated) {
                            float dot = 0.0f;
                            bone.rotation = qlerp(s.rotation, e.rotation, t, one_minus_t, dot);
                            faults.add(bone.rotation);
                            faults.add(dot);
                            if (controls.mirror) {
                                bone.rotation[1] = -bone.rotation[1];
                                bone.rotation[2] = -bone.rotation[2];
                            }
                            bone.has_rotation = true;
                        }
                        if (faults.any()) clip_sampling_fail(kSampleFinite);
                        take(bone);
                    });
    return frames.selection;
}

// Samples the clip's non-root bones straight into the blend's sums (when
// `sum`), four lanes at a time with the scalar sampling's very operations.
// The sampling's checks gather over the whole clip: the first failing bone's
// error is the same sentence wherever it lies, and a later bone's other
// errors report an earlier failure first. Each bone adds to its own sums
// once, so the bone order (a mirrored clip's targets are out of order)
// leaves every sum as it is. Returns whether a sum failed to stay finite.
template <typename L, bool Mirror>
bool blend_clip_keys(const AnimationClip& clip, const SkeletonDefinition& skeleton,
                     const SampleFrames& frames, float weight, bool sum, Float4* translation_sums,
                     Float4* rotation_sums) {
    using V = typename L::V;
    const V zero = L::splat(0.0f);
    const V sign = L::splat(-0.0f);
    const V t = L::splat(frames.t);
    const V one_minus_t = L::splat(frames.one_minus_t);
    // A translation's w lane is (a.w x 0 + b.w x 0) + 0: +0 when both keys'
    // w words are finite, which is all the sampling asks of them, and NaN
    // otherwise. So it adds nothing to the sum's w lane, which holds 0 or 1
    // and is then set to 1.
    const V t_xyz = L::set(frames.t, frames.t, frames.t, 0.0f);
    const V one_minus_t_xyz =
        L::set(frames.one_minus_t, frames.one_minus_t, frames.one_minus_t, 0.0f);
    const V one_w = L::set(0.0f, 0.0f, 0.0f, 1.0f);
    const V mirror_x = L::bits(0x80000000u, 0u, 0u, 0u);
    const V mirror_yz = L::bits(0u, 0x80000000u, 0x80000000u, 0u);
    const V w = L::splat(weight);
    // x - x is +0 for a finite x and NaN otherwise: the lanes stay +0 until
    // a nonfinite value arrives, and the bits of NaN then stay NaN.
    V faults = zero;
    V sum_faults = zero;
    std::array<bool, 32> claimed{};
    claimed[0] = true;
    const ClipKeyView view = clip_key_view(clip, skeleton, frames);
    for (std::uint32_t l = 1; l < view.bones; ++l) {
        const char* problem = nullptr;
        const std::uint32_t target = claim_bone<Mirror>(view, l, claimed, problem);
        if (problem != nullptr) clip_sampling_fail(L::any_nan(faults) ? kSampleFinite : problem);
        const ClipBoneKey& s = view.first[l];
        const ClipBoneKey& e = view.second[l];
        if (s.has_translation) {
            V v = L::add(L::mul(L::load(s.translation.data()), one_minus_t_xyz),
                         L::mul(L::load(e.translation.data()), t_xyz));
            if constexpr (Mirror) v = L::bit_xor(v, mirror_x);
            const V r = L::add(v, L::load3(view.nodes[target].offset.data()));
            faults = L::bit_or(faults, L::sub(r, r));
            if (sum) {
                float* into = translation_sums[target - 1].data();
                const V n = L::add(L::load(into), L::mul(w, r));
                sum_faults = L::bit_or(sum_faults, L::sub(n, n));
                L::store(into, L::bit_or(n, one_w));
            }
        }
        if (s.has_rotation) {
            const V a = L::load(s.rotation.data());
            const V b = L::load(e.rotation.data());
            const V dot = L::ordered_sum(L::mul(a, b));
            // b turned towards a's hemisphere; a blend that then points to
            // negative w turns back whole.
            const V flip = L::bit_and(L::less(dot, zero), sign);
            V q = L::add(L::mul(a, one_minus_t), L::mul(L::bit_xor(b, flip), t));
            q = L::bit_xor(q, L::bit_and(flip, L::less(L::template broadcast<3>(q), zero)));
            faults = L::bit_or(faults, L::bit_or(L::sub(q, q), L::sub(dot, dot)));
            if constexpr (Mirror) q = L::bit_xor(q, mirror_yz);
            if (sum) {
                float* into = rotation_sums[target - 1].data();
                const V n = L::add(L::load(into), L::mul(w, q));
                sum_faults = L::bit_or(sum_faults, L::sub(n, n));
                L::store(into, n);
            }
        }
    }
    if (L::any_nan(faults)) clip_sampling_fail(kSampleFinite);
    return sum && L::any_nan(sum_faults);
}

}  // namespace

void sample_clip_into(ClipSample& sample, const AnimationClip& clip,
                      const SkeletonDefinition& skeleton, float phase,
                      const ClipPlaybackControls& controls) {
    sample.bones.clear();
    const ClipFrameSelection selection =
        sample_clip_bones(clip, skeleton, phase, controls,
                          [&](const BoneSample& bone) { sample.bones.push_back(bone); });
    sample.frame = selection.frame;
    sample.next_frame = selection.next_frame;
    sample.fraction = selection.fraction;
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
        clip_sampling_fail("Animation phase outside supported default interval");
    }
    return sample_clip(clip, skeleton, phase, default_playback_controls(clip));
}

std::vector<BonePose> make_bone_poses(const SkeletonDefinition& skeleton) {
    if (skeleton.nodes.empty() || skeleton.nodes.size() > 32) {
        clip_sampling_fail("Animation pose skeleton must have 1..32 bones");
    }
    const std::vector<SkeletonBindBone> bind = skeleton_bind_pose(skeleton);
    static constexpr float kBasis[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    for (const SkeletonBindBone& bone : bind) {
        for (int k = 0; k < 12; ++k) {
            if (!(bone.inverse_bind[k] == kBasis[k])) {
                clip_sampling_fail(
                    "Animation pose saved bind basis is outside supported initial domain");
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

// q over its length, into `out`.
template <typename L>
void normalise_pose_quaternion(const Float4& q, Float4& out) {
    const typename L::V v = L::load(q.data());
    const float s = clip_sampling_finite(L::first(L::ordered_sum(L::mul(v, v))), kPoseFinite);
    if (s <= 0.0f) clip_sampling_fail("Animation pose quaternion norm underflow");
    const float k =
        clip_sampling_finite(1.0f / clip_sampling_finite(std::sqrt(s), kPoseFinite), kPoseFinite);
    const typename L::V n = L::mul(v, L::splat(k));
    if (L::any_nan(L::sub(n, n))) clip_sampling_fail(kPoseFinite);
    L::store(out.data(), n);
}

// The basis of a normalised quaternion (each component within a rounding of
// 1): its entries stay within a few units of zero, far from overflow.
struct PlainOps {
    static float add(float a, float b) { return a + b; }
    static float sub(float a, float b) { return a - b; }
    static float mul(float a, float b) { return a * b; }
};

template <typename L>
void check_pose(const BonePose& pose, std::size_t index) {
    if (pose.bone != index + 1)
        clip_sampling_fail("Animation pose bone indices must be consecutive");
    const auto fault = [](typename L::V v) { return L::sub(v, v); };
    typename L::V faults = fault(L::load3(pose.bind_offset.data()));
    for (int r = 0; r < 4; ++r) faults = L::bit_or(faults, fault(L::load(&pose.local[4 * r])));
    faults = L::bit_or(faults, fault(L::load(pose.translation.data())));
    faults = L::bit_or(faults, fault(L::load(pose.rotation.data())));
    if (L::any_nan(faults)) clip_sampling_fail(kPoseFinite);
    if (pose.local[3] != 0.0f || pose.local[7] != 0.0f || pose.local[11] != 0.0f ||
        pose.local[15] != 1.0f) {
        clip_sampling_fail("Animation pose requires affine local transforms");
    }
}

}  // namespace

void PoseBlender::begin(const std::vector<BonePose>& poses) {
    pose_count_ = poses.size();
    contributions_ = 0;
    deferred_ = nullptr;
    // A longer list is refused by finish before any sum is read.
    summing_ = pose_count_ <= kMaxPoses;
    if (!summing_) return;
    for (std::size_t i = 0; i < pose_count_; ++i) {
        translation_sum_[i] = {};
        rotation_sum_[i] = {};
    }
}

void PoseBlender::defer(const char* message) {
    deferred_ = message;
    summing_ = false;
}

bool PoseBlender::accepts(float weight, std::size_t bone_count) {
    ++contributions_;
    if (!summing_) return false;
    if (!std::isfinite(weight)) {
        defer(kPoseFinite);
        return false;
    }
    if (weight < 0.0f) {
        defer("Negative animation contribution weights are unsupported");
        return false;
    }
    if (weight == 0.0f) return false;
    if (bone_count != pose_count_) {
        defer("Animation pose contribution bone count mismatch");
        return false;
    }
    return true;
}

// Every sum before is finite, so a new one is finite exactly when each
// product and partial sum was.
void PoseBlender::accumulate(std::size_t index, float weight, const BoneSample& bone) {
    FiniteFaults faults;
    if (bone.has_translation) {
        Float4& sum = translation_sum_[index];
        for (int k = 0; k < 3; ++k) sum[k] = sum[k] + weight * bone.translation[k];
        faults.add(Float4{sum[0], sum[1], sum[2], bone.translation_w});
        sum[3] = 1.0f;
    }
    if (bone.has_rotation) {
        Float4& sum = rotation_sum_[index];
        for (int k = 0; k < 4; ++k) sum[k] = sum[k] + weight * bone.rotation[k];
        faults.add(sum);
    }
    if (faults.any()) defer(kPoseFinite);
}

void PoseBlender::add_sample(const PoseContribution& contribution) {
    const std::vector<BoneSample>& bones = contribution.sample.bones;
    if (!accepts(contribution.weight, bones.size())) return;
    // finish refuses poses out of order first, so pose j is bone j + 1.
    for (std::size_t j = 0; j < bones.size() && summing_; ++j) {
        if (bones[j].bone != j + 1) {
            defer("Animation pose contribution bone order mismatch");
            return;
        }
        accumulate(j, contribution.weight, bones[j]);
    }
}

template <typename Lanes>
ClipFrameSelection PoseBlender::add_clip_with(float weight, const AnimationClip& clip,
                                const SkeletonDefinition& skeleton, float phase,
                                const ClipPlaybackControls& controls) {
    // A sample holds one entry per non-root bone; a clip without bones is
    // refused below.
    const bool sum = accepts(weight, clip.bones == 0 ? 0 : clip.bones - 1);
    const SampleFrames frames = sample_frames(clip, skeleton, phase, controls);
    const bool sum_fault =
        controls.mirror
            ? blend_clip_keys<Lanes, true>(clip, skeleton, frames, weight, sum,
                                           translation_sum_.data(), rotation_sum_.data())
            : blend_clip_keys<Lanes, false>(clip, skeleton, frames, weight, sum,
                                            translation_sum_.data(), rotation_sum_.data());
    if (sum_fault) defer(kPoseFinite);
    return frames.selection;
}

ClipFrameSelection PoseBlender::add_clip(float weight, const AnimationClip& clip,
                                         const SkeletonDefinition& skeleton, float phase,
                                         const ClipPlaybackControls& controls) {
    return add_clip_with<FastLanes>(weight, clip, skeleton, phase, controls);
}

ClipFrameSelection PoseBlender::add_clip_portable(float weight, const AnimationClip& clip,
                                                  const SkeletonDefinition& skeleton, float phase,
                                                  const ClipPlaybackControls& controls) {
    return add_clip_with<PortableLanes>(weight, clip, skeleton, phase, controls);
}

void PoseBlender::finish(std::vector<BonePose>& poses) {
    finish_with<FastLanes>(poses);
}

void PoseBlender::finish_portable(std::vector<BonePose>& poses) {
    finish_with<PortableLanes>(poses);
}

template <typename Lanes>
void PoseBlender::finish_with(std::vector<BonePose>& poses) {
    if (poses.size() >= 32 || contributions_ > 10000) {
        clip_sampling_fail("Animation pose update exceeds bounded domain");
    }
    if (poses.size() != pose_count_)
        clip_sampling_fail("Animation pose blend finished on other poses");
    for (std::size_t i = 0; i < poses.size(); ++i) check_pose<Lanes>(poses[i], i);
    if (deferred_ != nullptr) clip_sampling_fail(deferred_);
    // What the blend sets, worked out before any pose changes.
    std::array<Float4, kMaxPoses> rotation;
    for (std::size_t i = 0; i < poses.size(); ++i) {
        if (clip_sampling_all_zero(rotation_sum_[i])) continue;
        normalise_pose_quaternion<Lanes>(rotation_sum_[i], rotation[i]);
    }
    // Nothing below can fail.
    for (std::size_t i = 0; i < poses.size(); ++i) {
        BonePose& pose = poses[i];
        const Float4 translation_sum = translation_sum_[i];
        pose.rotation_sum = rotation_sum_[i];
        pose.translated = false;
        pose.rotated = false;
        if (!clip_sampling_all_zero(translation_sum)) {
            // Formed whole before it is stored: a store of one lane followed
            // by a load of all four stalls.
            const Float4 translation = {translation_sum[0], translation_sum[1], translation_sum[2],
                                        1.0f};
            pose.translation_sum = translation;
            pose.local[12] = translation[0];
            pose.local[13] = translation[1];
            pose.local[14] = translation[2];
            pose.local[15] = 1.0f;
            pose.translation = translation;
            pose.translated = true;
        } else {
            pose.translation_sum = translation_sum;
            if (clip_sampling_all_zero(pose.translation)) {
                pose.translation = {pose.bind_offset[0], pose.bind_offset[1], pose.bind_offset[2],
                                    1.0f};
            }
        }
        if (!clip_sampling_all_zero(pose.rotation_sum)) {
            const Float4& q = rotation[i];
            quaternion_basis_into(q[0], q[1], q[2], q[3], PlainOps{}, pose.local.data());
            pose.rotation = q;
            pose.rotated = true;
        } else if (clip_sampling_all_zero(pose.rotation)) {
            pose.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
        }
    }
}

void blend_bone_poses(std::vector<BonePose>& poses,
                      std::span<const PoseContribution> contributions) {
    PoseBlender blender;
    blender.begin(poses);
    for (const PoseContribution& contribution : contributions) blender.add_sample(contribution);
    blender.finish(poses);
}

}  // namespace tovik
