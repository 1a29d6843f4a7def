/*
 * Samples bone 0 of a clip and blends the samples of many clips into weighted sums per anchor. The
 * sampling functions all end in sample_root_frames, which interpolates between two key frames and
 * splits the translation into a resting part and a per-step delta. accumulate_root_clips_into then
 * adds weight times sample to the matching anchor's sums. These stay undivided, as
 * evaluate_root_animation divides by the summed weight. Many nonfinite values are gathered in
 * GatheredFaults and raised at set points, not at each operation.
 */
#include "root_clip.h"

#include <cmath>
#include <stdexcept>

#include "clip_sampling.h"
#include "float_lanes.h"

namespace tovik {

namespace {

constexpr const char* kRootFinite = "Root clip requires finite input/arithmetic";

[[noreturn]] void root_clip_fail(const char* message) {
    throw std::runtime_error(message);
}

float root_clip_finite(float v) {
    if (!std::isfinite(v)) root_clip_fail(kRootFinite);
    return v;
}

// The gathered checks: x - x is +0 for a finite x and NaN otherwise, and a
// sum of them stays NaN once one is. Values in memory are taken four lanes at
// once; values just worked out one by one, as loading four lanes just stored
// one at a time would wait on the stores.
class GatheredFaults {
public:
    using L = FastLanes;
    void add(float v) { scalar_ += v - v; }
    void add_each(const Float4& v) {
        add(v[0]);
        add(v[1]);
        add(v[2]);
        add(v[3]);
    }
    void add_stored(const Float4& v) { add(L::load(v.data())); }
    // OR keeps a NaN lane: finite inputs leave zero bits, and a NaN's bits survive further ORs.
    // Nothing raises here, so the caller has to ask any() before using the values.
    void add(L::V v) { lanes_ = L::bit_or(lanes_, L::sub(v, v)); }
    bool any() const { return scalar_ != scalar_ || L::any_nan(lanes_); }

private:
    float scalar_ = 0.0f;
    L::V lanes_ = L::splat(0.0f);
};

constexpr float kRootClipPi = 3.1415927f;
constexpr float kRootClipTwoPi = 6.2831855f;

// Bone 0 at the frames of `selection`, which hold a key per bone.
RootClipSample sample_root_frames(const AnimationClip& clip, const SkeletonDefinition& skeleton,
                                  const ClipFrameSelection& selection,
                                  const ClipPlaybackControls& controls,
                                  const Float4& reference_rotation);

}  // namespace

// The order protects the reads: the frame count must match clip.frames before a selected index is
// used, and both chosen frames must hold a key per bone before keys[0] is read. Other frames are
// not examined.
RootClipSample sample_root_clip(const AnimationClip& clip, const SkeletonDefinition& skeleton,
                                float phase, float rate, const ClipPlaybackControls& controls,
                                const Float4& reference_rotation) {
    root_clip_finite(phase);
    root_clip_finite(rate);
    for (float c : reference_rotation) root_clip_finite(c);
    const std::uint32_t bones = clip.bones;
    if (clip.version != 3 || bones < 1 || bones > 32 || skeleton.nodes.size() != bones) {
        root_clip_fail("Root clip/skeleton mismatch");
    }
    const std::uint64_t records = clip_frame_count(clip.intervals, clip.loops);
    if (clip.intervals == 0 || records > 10000 || records != clip.frames.size()) {
        root_clip_fail("Root clip frame extent mismatch");
    }
    // Shifting a 32-bit value by 32 is undefined, and 32 bones leave no mask bit outside anyway.
    // For 3 bones, outside is 0xFFFFFFF8.
    if (bones < 32) {
        const std::uint32_t outside = ~((1u << bones) - 1u);
        if ((clip.translation_mask & outside) != 0 || (clip.rotation_mask & outside) != 0) {
            root_clip_fail("Root clip mask exceeds skeleton");
        }
    }
    const ClipFrameSelection selection = select_clip_frames(clip, phase, rate, controls);
    const ClipFrame& first = clip.frames[selection.frame];
    const ClipFrame& second = clip.frames[selection.next_frame];
    if (first.keys.size() != bones || second.keys.size() != bones) {
        root_clip_fail("Root clip selected malformed frame");
    }
    return sample_root_frames(clip, skeleton, selection, controls, reference_rotation);
}

RootClipSample sample_root_clip_selected(const AnimationClip& clip,
                                         const SkeletonDefinition& skeleton,
                                         const ClipFrameSelection& selection, float rate,
                                         const ClipPlaybackControls& controls,
                                         const Float4& reference_rotation) {
    // What sample_root_clip checks of the clip, the phase and the frames the
    // pose blend has checked alike; what is left is the step's and the
    // reference's, in its order.
    root_clip_finite(rate);
    for (float c : reference_rotation) root_clip_finite(c);
    // The selection's own step is replaced, on a copy, by one worked out from this rate; frames
    // and fraction are kept.
    ClipFrameSelection stepped = selection;
    stepped.step = clip_frame_step(clip, rate, controls);
    return sample_root_frames(clip, skeleton, stepped, controls, reference_rotation);
}

namespace {

RootClipSample sample_root_frames(const AnimationClip& clip, const SkeletonDefinition& skeleton,
                                  const ClipFrameSelection& selection,
                                  const ClipPlaybackControls& controls,
                                  const Float4& reference_rotation) {
    RootClipSample sample;
    sample.anchor = clip.root_anchor_key();
    sample.frame = selection.frame;
    sample.next_frame = selection.next_frame;
    sample.fraction = selection.fraction;
    sample.rate = selection.step;
    const float t = selection.fraction;
    const float one_minus_t = 1.0f - t;
    const float s = selection.step;
    const ClipFrame& first = clip.frames[selection.frame];
    const ClipFrame& second = clip.frames[selection.next_frame];
    // Bit 0 of each mask stands for bone 0. Yaw counts only alongside rotation, so without a
    // rotation channel the yaw word is ignored.
    const bool ct = (clip.translation_mask & 1u) != 0;
    const bool cr = (clip.rotation_mask & 1u) != 0;
    const bool cy = cr && clip.root_yaw_word() != 0;
    const ClipBoneKey& k0 = first.keys[0];
    const ClipBoneKey& k1 = second.keys[0];
    // Keys and masks have to agree both ways: an unannounced channel fails just as a missing one
    // does.
    if (k0.has_translation != ct || k1.has_translation != ct || k0.has_rotation != cr ||
        k1.has_rotation != cr || first.has_yaw != cy || second.has_yaw != cy) {
        root_clip_fail("Root clip channel/mask/header mismatch");
    }
    sample.clip_translation = ct;
    sample.clip_rotation = cr;

    // From here on every failure is the one sentence, so the inputs and the
    // results are gathered and checked once: the sample raises exactly when
    // a value checked on its own would have. A value built from finite ones
    // by a sum or product is nonfinite when any step of it was, so the last
    // step stands for the chain.
    GatheredFaults faults;
    // 1 - t is nonfinite whenever t is, so this covers the fraction too.
    faults.add(one_minus_t);
    if (ct) {
        const Float4& a = k0.translation;
        const Float4& b = k1.translation;
        // b[3] is not gathered because w comes from the first key alone. Adding +0 to it below
        // turns -0 into +0.
        faults.add_stored(a);
        faults.add(b[0]);
        faults.add(b[1]);
        faults.add(b[2]);
        Float4 v{};
        for (int j = 0; j < 3; ++j) v[j] = clip_lerp(a[j], b[j], t, one_minus_t, kRootFinite);
        v[3] = a[3] + 0.0f;
        faults.add_each(v);
        if (controls.mirror) v[0] = -v[0];
        // Each axis goes to one side, moving ones into the delta and the rest into the
        // translation. With v = (2, 3, 5), s = 0.5 and only axis 0 moving, d is (1, 0, 0) and v
        // becomes (0, 3, 5). d is checked before clearing, so an overflow on a dropped axis still
        // raises.
        if (clip.root_delta_word() != 0) {
            Float4 d{};
            for (int j = 0; j < 4; ++j) d[j] = v[j] * s;
            faults.add_each(d);
            for (int j = 0; j < 3; ++j) {
                if (clip.root_delta_axis(j) != 0) {
                    v[j] = 0.0f;
                } else {
                    d[j] = 0.0f;
                }
            }
            sample.delta = d;
            sample.has_delta = true;
        }
        Float4 base{};
        // Only axes flagged as moving take a base offset. It is mirrored like v, while the
        // skeleton's offset below is added as it stands.
        if (clip.base_offsets_word() != 0) {
            for (int j = 0; j < 3; ++j) {
                if (clip.root_delta_axis(j) != 0) base[j] = clip.base_offset(j);
            }
            faults.add_each(base);
            if (controls.mirror) base[0] = -base[0];
        }
        const auto& offset = skeleton.nodes[0].offset;
        const Float4 o = {offset[0], offset[1], offset[2], 0.0f};
        faults.add_each(o);
        for (int j = 0; j < 4; ++j) sample.translation[j] = o[j] + (base[j] + v[j]);
        faults.add_each(sample.translation);
        sample.has_translation = true;
    }

    if (cr) {
        if (cy) {
            const float u = first.yaw[0];
            const float u1 = second.yaw[0];
            // Takes the short way round: from 3.0 to -3.0 the raw step is -6.0, wrapped to about
            // 0.283, so halfway gives about 3.142 instead of 0. The single wrap is enough while
            // both keys lie within -pi to pi.
            float step = u1 - u;
            faults.add(step);
            if (step < -kRootClipPi) {
                step = step + kRootClipTwoPi;
            } else if (step > kRootClipPi) {
                step = step - kRootClipTwoPi;
            }
            const float turned = t * step;
            float sum = u + turned;
            if (controls.mirror) sum = -sum;
            sample.yaw = s * sum;
            faults.add(turned);
            faults.add(sample.yaw);
            sample.has_yaw = true;
        }
        faults.add_stored(k0.rotation);
        faults.add_stored(k1.rotation);
        if (faults.any()) root_clip_fail(kRootFinite);
        sample.rotation = clip_qlerp(k0.rotation, k1.rotation, t, one_minus_t, kRootFinite);
        // Mirroring across x keeps the x part of a rotation axis and reverses y and z, which
        // matches the negated x of the translation and the negated yaw.
        if (controls.mirror) {
            sample.rotation[1] = -sample.rotation[1];
            sample.rotation[2] = -sample.rotation[2];
        }
        sample.has_rotation = true;
        // A w of exactly 1 is taken as the identity and skipped. Rotation, translation and delta
        // turn together, or they would end up in different spaces. product and rotate raise by
        // themselves, so nothing is gathered here. Clips without a rotation channel do not get
        // this turn.
        if (reference_rotation[3] != 1.0f) {
            sample.rotation = root_math::product(reference_rotation, sample.rotation, kRootFinite);
            if (sample.has_translation) {
                sample.translation =
                    root_math::rotate(sample.translation, reference_rotation, kRootFinite);
            }
            if (sample.has_delta) {
                sample.delta = root_math::rotate(sample.delta, reference_rotation, kRootFinite);
            }
        }
    }
    // Needed for clips without rotation; for the others nothing was gathered since the check
    // above.
    if (faults.any()) root_clip_fail(kRootFinite);
    return sample;
}

}  // namespace

// The identity reference has w = 1, so sample_root_frames skips the reference turn.
RootClipSample sample_root_clip_default(const AnimationClip& clip,
                                        const SkeletonDefinition& skeleton, float phase,
                                        float rate) {
    if (clip.loops && phase == 1.0f)
        root_clip_fail("Root clip phase outside supported default domain");
    return sample_root_clip(clip, skeleton, phase, rate, default_playback_controls(clip),
                            {0.0f, 0.0f, 0.0f, 1.0f});
}

void accumulate_root_clips_into(std::span<const RootAnchorReference> anchors,
                                std::span<const RootClipContribution> contributions,
                                RootAccumulation& out) {
    if (anchors.empty() || anchors.size() > 256 || contributions.size() > 10000) {
        root_clip_fail("Root clip accumulator registry/contribution limit");
    }
    out.anchors.clear();
    out.translation_total = {};
    out.rotation_total = {};
    out.any_translation = false;
    out.any_rotation = false;
    // out.anchors keeps the order of anchors, so one index serves both lists below. With a
    // repeated key the search would stop at the first match and the second anchor would get
    // nothing, hence the error.
    for (const RootAnchorReference& anchor : anchors) {
        for (const RootAnchorAccumulation& seen : out.anchors) {
            if (seen.key == anchor.key) root_clip_fail("Root clip accumulator duplicate anchor");
        }
        out.anchors.push_back({anchor.key, {}});
    }
    std::size_t at = 0;
    for (const RootClipContribution& c : contributions) {
        const float w = root_clip_finite(c.weight);
        if (w < 0.0f) root_clip_fail("Root clip accumulator negative weight unsupported");
        // A zero weight is dropped before its sample is looked at, so an unknown anchor in it
        // raises nothing.
        if (w == 0.0f) continue;
        const RootClipSample& s = c.sample;
        // Keys are unique, so the last contribution's anchor, when it has the
        // key, is the one a search would find.
        if (at >= out.anchors.size() || out.anchors[at].key != s.anchor) {
            at = 0;
            while (at < out.anchors.size() && out.anchors[at].key != s.anchor) ++at;
            if (at == out.anchors.size()) root_clip_fail("Root clip accumulator unresolved anchor");
        }
        if (s.has_translation != s.clip_translation || s.has_rotation != s.clip_rotation ||
            (s.has_delta && !s.has_translation) || (s.has_yaw && !s.has_rotation)) {
            root_clip_fail("Root clip accumulator inconsistent sample channels");
        }
        if (c.bucket > 3) root_clip_fail("Root clip accumulator unsupported motion bucket");
        RootAccumulationSums& sums = out.anchors[at].sums;
        // Every failure from here is the one sentence but for an unset sign
        // reference, so the values are gathered and raised before it and at
        // the end. Each sum was finite before, so a new sum is nonfinite
        // exactly when its addend or the sum was.
        GatheredFaults faults;
        // Weight counts even when the sample lacks a channel, which dilutes that channel: a
        // translation of 4 at weight 1 beside a clip with none at weight 1 averages to 2.
        sums.weight = sums.weight + w;
        faults.add(sums.weight);
        if (s.has_yaw) {
            sums.yaw_sum = sums.yaw_sum + s.yaw * w;
            faults.add(sums.yaw_sum);
        }
        if (s.has_rotation) {
            bool flip = false;
            // q and -q are the same rotation but cancel when summed. A negative dot product with
            // the anchor's reference marks the opposite sign, and the term is subtracted: q = (0,
            // 0, 0, -1) against (0, 0, 0, 1) gives -1, so the sum's last lane grows by w.
            if (c.sign_reference) {
                const RootAnchorReference& anchor = anchors[at];
                if (faults.any()) root_clip_fail(kRootFinite);
                if (!anchor.reference_set)
                    root_clip_fail("Root clip accumulator unset sign reference");
                const Float4& q = s.rotation;
                const Float4& r = anchor.reference;
                float dot = q[0] * r[0] + q[1] * r[1];
                dot = q[2] * r[2] + dot;
                dot = q[3] * r[3] + dot;
                faults.add(dot);
                flip = dot < 0.0f;
            }
            using L = FastLanes;
            const L::V w4 = L::splat(w);
            const L::V term = L::mul(w4, L::load(s.rotation.data()));
            const L::V before = L::load(sums.rotation_sum.data());
            const L::V sum = flip ? L::sub(before, term) : L::add(before, term);
            L::store(sums.rotation_sum.data(), sum);
            faults.add(sum);
            // This total spans all anchors and adds weight times the identity rotation, so its w
            // is the summed weight of the samples with rotation and x, y, z stay 0.
            const L::V total = L::add(L::load(out.rotation_total.data()),
                                      L::mul(w4, L::set(0.0f, 0.0f, 0.0f, 1.0f)));
            L::store(out.rotation_total.data(), total);
            faults.add(total);
            out.any_rotation = true;
        }
        if (s.has_translation) {
            using L = FastLanes;
            const L::V w4 = L::splat(w);
            const L::V sum = L::add(L::load(sums.translation_sum.data()),
                                    L::mul(w4, L::load(s.translation.data())));
            L::store(sums.translation_sum.data(), sum);
            faults.add(sum);
            // Buckets stay apart because evaluate_root_animation adds bucket 0 as a plain vector
            // but preserves the summed lengths of buckets 1 to 3.
            if (s.has_delta) {
                Float4& bucket = sums.bucket_sums[c.bucket];
                const L::V moved =
                    L::add(L::load(bucket.data()), L::mul(w4, L::load(s.delta.data())));
                L::store(bucket.data(), moved);
                faults.add(moved);
            }
            // Set, not summed: the total is (0, 0, 0, 1) however many samples carry a translation.
            out.translation_total[3] = 1.0f;
            out.any_translation = true;
        }
        if (faults.any()) root_clip_fail(kRootFinite);
    }
}

RootAccumulation accumulate_root_clips(std::span<const RootAnchorReference> anchors,
                                       std::span<const RootClipContribution> contributions) {
    RootAccumulation out;
    accumulate_root_clips_into(anchors, contributions, out);
    return out;
}

}  // namespace tovik
