/*
 * Tests how one clip sample of the root bone is built and how weighted samples are summed per
 * anchor. Small cases check values worked out by hand and the text of each rejection. Two large
 * sweeps run the library calls beside stepwise functions defined here, which test intermediate
 * results for finiteness as they arise. Results are turned into strings of raw float bits, or into
 * the error text, so one string comparison covers both success and failure. A change to arithmetic
 * order, to the order of checks or to a message in the library therefore has to be matched in the
 * stepwise functions.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "animation_fixture.h"
#include "error_text.h"
#include "clip_sampling.h"
#include "root_clip.h"

namespace tovik {
namespace {

using test::error_of;

// Node 0 at (10, 20, 30).
SkeletonDefinition rooted_skeleton() {
    // Two nodes, to agree with the two bones root_clip gives its clips; sampling compares the
    // counts before it reads a key.
    return *read_skeleton_definition(
        test::write_skeleton({{-1, 0, {10, 20, 30}}, {0, 1, {0, 1, 0}}}));
}

// The same bone count goes to the writer and the reader. Changing one 2 means changing the other
// and the node count of rooted_skeleton.
AnimationClip root_clip(test::ClipSpec spec, const test::ClipKeys& keys) {
    return read_animation_clip(test::write_clip(spec, 2, keys), 2);
}

// Both keys hold (1, 2, 3), so the blend fraction has no influence and the results follow from the
// rate alone. X and y are delta axes: they leave the translation and appear in the delta times the
// rate 0.5. Z stays in the translation, giving 30 + 3 = 33.
TEST(RootClipSample, DeltaAxesMoveIntoTheDelta) {
    test::ClipSpec spec;
    spec.translation_mask = 1;
    spec.delta_axes = {1, 1, 0};
    test::ClipKeys keys;
    keys.translations.assign(2, {{1, 2, 3, 1}});
    const AnimationClip clip = root_clip(spec, keys);
    const SkeletonDefinition skeleton = rooted_skeleton();
    const RootClipSample s =
        sample_root_clip(clip, skeleton, 0.25f, 0.5f, ClipPlaybackControls{}, {0, 0, 0, 1});
    EXPECT_EQ(s.rate, 0.5f);
    EXPECT_EQ(s.anchor, spec.anchor);
    EXPECT_TRUE(s.has_delta);
    // W is scaled by the rate like the axes, 1 * 0.5, but is not subject to the axis switches. Z
    // would be 1.5 and is zeroed because its switch is 0.
    EXPECT_EQ(s.delta, (Float4{0.5f, 1, 0, 0.5f}));
    EXPECT_EQ(s.translation, (Float4{10, 20, 33, 1}));
    EXPECT_FALSE(s.has_rotation);
    EXPECT_TRUE(s.clip_translation);
    // Base offsets apply to the delta axes only, reflected with the mirror.
    spec.base_offsets_word = 1;
    // The 9 for z must not show up in the result, since z is not a delta axis: x is 10 + 7, y is
    // 20 + 8, and z stays 33.
    spec.base_offsets = {7, 8, 9};
    const AnimationClip based = root_clip(spec, keys);
    EXPECT_EQ(sample_root_clip(based, skeleton, 0.25f, 0.5f, {}, {0, 0, 0, 1}).translation,
              (Float4{17, 28, 33, 1}));
    ClipPlaybackControls mirror;
    mirror.mirror = true;
    const RootClipSample m = sample_root_clip(based, skeleton, 0.25f, 0.5f, mirror, {0, 0, 0, 1});
    // The mirror negates the base offset but not the skeleton's own offset, so x is 10 - 7 = 3
    // rather than -17.
    EXPECT_EQ(m.translation, (Float4{3, 28, 33, 1}));
    EXPECT_EQ(m.delta, (Float4{-0.5f, 1, 0, 0.5f}));
}

// Keys 3 and -3 differ by -6 directly but by about 0.283 across the seam at pi. Halfway along the
// short way lies pi; plain interpolation would give 0.
TEST(RootClipSample, YawCrossesTheSeamTheShortWay) {
    test::ClipSpec spec;
    spec.rotation_mask = 1;
    spec.yaw_word = 1;
    test::ClipKeys keys;
    keys.yaws = {3.0f, -3.0f};
    const AnimationClip clip = root_clip(spec, keys);
    const RootClipSample s =
        sample_root_clip(clip, rooted_skeleton(), 0.5f, 1.0f, {}, {0, 0, 0, 1});
    EXPECT_TRUE(s.has_yaw);
    // Repeats the sampler's wrap in float arithmetic, so that the next check can ask for exact
    // equality instead of a tolerance.
    const float t = -6.0f + 6.2831855f;
    EXPECT_EQ(s.yaw, 1.0f * (3.0f + 0.5f * t));
    EXPECT_NEAR(s.yaw, 3.14159265, 1e-6);
    ClipPlaybackControls mirror;
    mirror.mirror = true;
    EXPECT_EQ(sample_root_clip(clip, rooted_skeleton(), 0.5f, 1.0f, mirror, {0, 0, 0, 1}).yaw,
              -s.yaw);
}

// The reference is a quarter turn about z. Without a root rotation channel the translation stays
// offset plus key, (11, 20, 30). With one, the whole sum is turned, offset included, so x becomes
// -20 and y becomes 11.
TEST(RootClipSample, ReferenceTurnsOnlyClipsWithARootRotation) {
    const float h = 0.70710677f;
    const Float4 quarter = {0, 0, h, h};
    test::ClipKeys keys;
    keys.translations.assign(2, {{1, 0, 0, 1}});
    test::ClipSpec without;
    without.translation_mask = 1;
    const RootClipSample plain =
        sample_root_clip(root_clip(without, keys), rooted_skeleton(), 0.0f, 0.0f, {}, quarter);
    EXPECT_EQ(plain.translation, (Float4{11, 20, 30, 1}));
    test::ClipSpec with = without;
    with.rotation_mask = 1;
    const RootClipSample turned =
        sample_root_clip(root_clip(with, keys), rooted_skeleton(), 0.0f, 0.0f, {}, quarter);
    // The turn goes through the rounded 0.70710677, hence a tolerance here, while w has to come
    // through exactly.
    EXPECT_NEAR(turned.translation[0], -20.0f, 1e-5);
    EXPECT_NEAR(turned.translation[1], 11.0f, 1e-5);
    EXPECT_EQ(turned.translation[3], 1.0f);
    EXPECT_NEAR(turned.rotation[2], h, 1e-7);
    EXPECT_NEAR(turned.rotation[3], h, 1e-7);
}

// Starts from one valid clip and spoils a single property in each copy, so that the expected
// message can come from that property alone.
TEST(RootClipSample, RejectsMismatchedClips) {
    test::ClipSpec spec;
    spec.translation_mask = 1;
    spec.rotation_mask = 3;
    spec.loops = true;
    spec.intervals = 2;
    const AnimationClip clip = root_clip(spec, {});
    const SkeletonDefinition skeleton = rooted_skeleton();
    AnimationClip lost_frame = clip;
    lost_frame.frames.pop_back();
    AnimationClip wide_mask = clip;
    // Value 4 sets bit 2, which would be a third bone; two bones allow only bits 0 and 1.
    wide_mask.translation_mask = 4;
    AnimationClip short_frame = clip;
    short_frame.frames[1].keys.pop_back();
    AnimationClip no_key = clip;
    no_key.frames[0].keys[0].has_rotation = false;
    AnimationClip stray_yaw = clip;
    stray_yaw.frames[1].has_yaw = true;
    const SkeletonDefinition three = test::chain_skeleton(3);
    // The phase has to select the spoiled frame. With two intervals, 0.5 lands on frame 1, while
    // the missing key sits in frame 0 and is sampled at phase 0.
    const struct {
        const char* name;
        // Held by reference, so the spoiled copies above must outlive this table.
        const AnimationClip& clip;
        const SkeletonDefinition& skeleton;
        float phase;
        std::string message;
    } cases[] = {
        {"skeleton size", clip, three, 0.5f, "Root clip/skeleton mismatch"},
        {"frame list", lost_frame, skeleton, 0.5f, "Root clip frame extent mismatch"},
        {"mask", wide_mask, skeleton, 0.5f, "Root clip mask exceeds skeleton"},
        {"malformed frame", short_frame, skeleton, 0.5f, "Root clip selected malformed frame"},
        {"key without its channel", no_key, skeleton, 0.0f,
         "Root clip channel/mask/header mismatch"},
        {"yaw without the header", stray_yaw, skeleton, 0.5f,
         "Root clip channel/mask/header mismatch"},
        {"NaN phase", clip, skeleton, std::nanf(""), "Root clip requires finite input/arithmetic"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] {
                      sample_root_clip(c.clip, c.skeleton, c.phase, 0.0f,
                                       default_playback_controls(clip), {0, 0, 0, 1});
                  }),
                  c.message)
            << c.name;
    }
    // An infinite reference component is refused even though its x, y and z are plain zeros.
    EXPECT_EQ(error_of([&] {
                  sample_root_clip(clip, skeleton, 0.5f, 0.0f, {}, {0, 0, 0, INFINITY});
              }),
              "Root clip requires finite input/arithmetic");
    // The default entry point refuses the end phase 1.0, while the call below shows that 0.5 is
    // accepted.
    EXPECT_EQ(error_of([&] { sample_root_clip_default(clip, skeleton, 1.0f, 0.0f); }),
              "Root clip phase outside supported default domain");
    EXPECT_NO_THROW(sample_root_clip_default(clip, skeleton, 0.5f, 0.25f));
}

// The root sampling as it was first written, every value checked as it is
// made: the witness that the gathered checks raise exactly when these would
// and leave the very same bits.
constexpr const char* kStepwiseFinite = "Root clip requires finite input/arithmetic";
// Pi and two pi as floats. The wrapped yaw is compared bit for bit, so another rounding of either
// constant could make the sweep fail.
constexpr float kStepwisePi = 3.1415927f;
constexpr float kStepwiseTwoPi = 6.2831855f;

// Being noreturn, it lets a check stand as a plain statement ahead of code that relies on it. The
// messages are compared as text with those of the library.
[[noreturn]] void stepwise_fail(const char* message) {
    throw std::runtime_error(message);
}

// Hands the value back unchanged, so it can wrap any part of an expression. An overflow to
// infinity is then caught at the operation that made it, before a later step could turn it into
// something else.
float stepwise_finite(float v) {
    if (!std::isfinite(v)) stepwise_fail(kStepwiseFinite);
    return v;
}

// Works in stages: finite inputs, clip shape, frame selection, key flags, translation and delta,
// yaw and rotation, and last the reference turn. The order decides which message wins when a clip
// has several faults, so it is part of what the sweep compares.
RootClipSample stepwise_root_sample(const AnimationClip& clip, const SkeletonDefinition& skeleton,
                                    float phase, float rate, const ClipPlaybackControls& controls,
                                    const Float4& reference_rotation) {
    stepwise_finite(phase);
    stepwise_finite(rate);
    for (float c : reference_rotation) stepwise_finite(c);
    const std::uint32_t bones = clip.bones;
    if (clip.version != 3 || bones < 1 || bones > 32 || skeleton.nodes.size() != bones) {
        stepwise_fail("Root clip/skeleton mismatch");
    }
    const std::uint64_t records = clip_frame_count(clip.intervals, clip.loops);
    if (clip.intervals == 0 || records > 10000 || records != clip.frames.size()) {
        stepwise_fail("Root clip frame extent mismatch");
    }
    // Shifting a 32-bit value by 32 is undefined, and with 32 bones no mask bit can lie outside
    // anyway. For two bones, (1 << 2) - 1 is 3, so bits 2 to 31 count as outside.
    if (bones < 32) {
        const std::uint32_t outside = ~((1u << bones) - 1u);
        if ((clip.translation_mask & outside) != 0 || (clip.rotation_mask & outside) != 0) {
            stepwise_fail("Root clip mask exceeds skeleton");
        }
    }
    // From here on the selection's step is used instead of the raw rate, so the effect of the
    // playback controls on the rate reaches both the delta and the yaw.
    const ClipFrameSelection selection = select_clip_frames(clip, phase, rate, controls);
    RootClipSample sample;
    sample.anchor = clip.root_anchor_key();
    sample.frame = selection.frame;
    sample.next_frame = selection.next_frame;
    sample.fraction = selection.fraction;
    sample.rate = selection.step;
    const float t = selection.fraction;
    const float one_minus_t = stepwise_finite(1.0f - t);
    const float s = selection.step;
    const ClipFrame& first = clip.frames[selection.frame];
    const ClipFrame& second = clip.frames[selection.next_frame];
    // Must come before keys[0] is read below. The frame list was only checked for its length, not
    // for the keys inside each frame.
    if (first.keys.size() != bones || second.keys.size() != bones) {
        stepwise_fail("Root clip selected malformed frame");
    }
    // Bit 0 of a mask belongs to bone 0, the root. Yaw is expected only where the root also has a
    // rotation channel.
    const bool ct = (clip.translation_mask & 1u) != 0;
    const bool cr = (clip.rotation_mask & 1u) != 0;
    const bool cy = cr && clip.root_yaw_word() != 0;
    const ClipBoneKey& k0 = first.keys[0];
    const ClipBoneKey& k1 = second.keys[0];
    // The flags have to agree in both directions and in both selected frames: a missing key is
    // refused, and so is a key or yaw that the header does not announce.
    if (k0.has_translation != ct || k1.has_translation != ct || k0.has_rotation != cr ||
        k1.has_rotation != cr || first.has_yaw != cy || second.has_yaw != cy) {
        stepwise_fail("Root clip channel/mask/header mismatch");
    }
    sample.clip_translation = ct;
    sample.clip_rotation = cr;

    if (ct) {
        Float4 v{};
        for (int j = 0; j < 3; ++j) {
            // Each key is checked before it is weighted, so a NaN in the second frame raises even
            // when t is 0.
            v[j] = stepwise_finite(stepwise_finite(k0.translation[j]) * one_minus_t +
                                   stepwise_finite(k1.translation[j]) * t);
        }
        // W comes from the first key and is not interpolated. Adding 0.0f turns -0.0 into +0.0,
        // which matters because the results are compared by bits.
        v[3] = stepwise_finite(k0.translation[3]) + 0.0f;
        // Negated before the delta is split off, so delta and translation are mirrored together.
        if (controls.mirror) v[0] = -v[0];
        if (clip.root_delta_word() != 0) {
            Float4 d{};
            // Scaled and checked for all axes before any is zeroed, so an overflow raises even on
            // an axis whose delta is then dropped.
            for (int j = 0; j < 4; ++j) d[j] = stepwise_finite(v[j] * s);
            for (int j = 0; j < 3; ++j) {
                // Each axis ends up in one place only. With v = (1, 2, 3), step 0.5 and switches
                // {1, 1, 0}, the delta keeps (0.5, 1, 0) and the translation keeps (0, 0, 3).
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
        if (clip.base_offsets_word() != 0) {
            for (int j = 0; j < 3; ++j) {
                // An offset on an axis without a delta is not even tested for finiteness, so a NaN
                // there has no effect.
                if (clip.root_delta_axis(j) != 0) base[j] = stepwise_finite(clip.base_offset(j));
            }
            if (controls.mirror) base[0] = -base[0];
        }
        const auto& offset = skeleton.nodes[0].offset;
        // The fourth component is 0 so that adding the offset leaves the key's w as it was.
        const Float4 o = {stepwise_finite(offset[0]), stepwise_finite(offset[1]),
                          stepwise_finite(offset[2]), 0.0f};
        // Base and key are added first, the skeleton offset last. Float addition is not
        // associative, so another grouping could change the last bits or where an overflow
        // appears.
        for (int j = 0; j < 4; ++j)
            sample.translation[j] = stepwise_finite(o[j] + stepwise_finite(base[j] + v[j]));
        sample.has_translation = true;
    }

    if (cr) {
        if (cy) {
            const float u = stepwise_finite(first.yaw[0]);
            float step = stepwise_finite(stepwise_finite(second.yaw[0]) - u);
            // One turn is added or taken away at most. From 3 to -3 the step is -6, which becomes
            // about 0.283. The sum below is not wrapped again, so a yaw may come out slightly
            // beyond pi.
            if (step < -kStepwisePi) {
                step = stepwise_finite(step + kStepwiseTwoPi);
            } else if (step > kStepwisePi) {
                step = stepwise_finite(step - kStepwiseTwoPi);
            }
            float sum = stepwise_finite(u + stepwise_finite(t * step));
            if (controls.mirror) sum = -sum;
            // The result is the blended angle times the step, not the angle itself: at step 0.5 a
            // blended yaw of 3 gives 1.5.
            sample.yaw = stepwise_finite(s * sum);
            sample.has_yaw = true;
        }
        // All eight components are checked before the blend, so a bad key raises no matter how
        // little weight it has.
        for (int j = 0; j < 4; ++j) {
            stepwise_finite(k0.rotation[j]);
            stepwise_finite(k1.rotation[j]);
        }
        sample.rotation = clip_qlerp(k0.rotation, k1.rotation, t, one_minus_t, kStepwiseFinite);
        // Reflecting x turns a rotation (x, y, z, w) into (x, -y, -z, w). This keeps the rotation
        // in step with the negated x of translation and delta.
        if (controls.mirror) {
            sample.rotation[1] = -sample.rotation[1];
            sample.rotation[2] = -sample.rotation[2];
        }
        sample.has_rotation = true;
        // Skipped for a w of exactly 1, so the identity reference adds no rounding. Because the
        // block sits inside the rotation branch, a clip that does not key the root's rotation
        // keeps its translation and delta unturned.
        if (reference_rotation[3] != 1.0f) {
            // The reference is the left factor; swapping the operands would change the result,
            // since quaternion products do not commute. Yaw is left as it is.
            sample.rotation = root_math::product(reference_rotation, sample.rotation, kStepwiseFinite);
            if (sample.has_translation) {
                sample.translation =
                    root_math::rotate(sample.translation, reference_rotation, kStepwiseFinite);
            }
            if (sample.has_delta) {
                sample.delta = root_math::rotate(sample.delta, reference_rotation, kStepwiseFinite);
            }
        }
    }
    return sample;
}

// Writes floats as integer bit patterns. This tells -0.0 from 0.0 and lets equal NaNs match,
// neither of which a float comparison would do.
std::string sample_bits(const RootClipSample& s) {
    std::string out;
    const auto put = [&](float v) { out += std::to_string(std::bit_cast<std::uint32_t>(v)) + " "; };
    for (float v : s.translation) put(v);
    for (float v : s.rotation) put(v);
    for (float v : s.delta) put(v);
    put(s.yaw);
    put(s.fraction);
    put(s.rate);
    out += std::to_string(s.anchor) + " " + std::to_string(s.frame) + " " +
           std::to_string(s.next_frame) + " " + std::to_string(s.has_translation) +
           std::to_string(s.has_rotation) + std::to_string(s.has_delta) +
           std::to_string(s.has_yaw) + std::to_string(s.clip_translation) +
           std::to_string(s.clip_rotation);
    return out;
}

// The sample, or the error text.
std::string outcome(auto&& sample) {
    // Filled inside the guarded call and returned only when there was no error. The "error: "
    // prefix keeps a message from being taken for bits and lets the sweep count failures.
    std::string bits;
    const std::string error = error_of([&] { bits = sample_bits(sample()); });
    return error.empty() ? bits : "error: " + error;
}

// Crosses clips, skeletons, controls, phases, rates and references. The direct call must match the
// stepwise sampling, and the path through the blender must match a blend followed by that same
// sampling.
TEST(RootClipSample, GatheredChecksAndTheBlendsFramesMatchTheStepwiseSampling) {
    const float h = 0.70710677f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Finite, so it passes a check on the input itself, but doubling it gives 6.0e38, beyond the
    // float maximum of about 3.4e38. It reaches the checks on intermediate results.
    const float big = 3.0e38f;
    test::ClipSpec spec;
    spec.intervals = 4;
    spec.loops = true;
    spec.translation_mask = 3;
    spec.rotation_mask = 3;
    spec.yaw_word = 1;
    spec.delta_axes = {1, 0, 1};
    spec.base_offsets_word = 1;
    spec.base_offsets = {0.5f, -2.0f, 4.0f};
    test::ClipKeys keys;
    for (std::uint32_t f = 0; f < 4; ++f) {
        const float a = 0.3f * static_cast<float>(f) + 0.1f;
        keys.translations.push_back({{1.5f * a, -a, 2.0f + a, 1}, {a, 1, 0, 1}});
        keys.rotations.push_back(
            {{0, std::sin(a), 0, std::cos(a)}, {std::sin(a), 0, 0, f == 2 ? -std::cos(a) : std::cos(a)}});
        // Gives 2.8, -3, 2.2 and 1.9. The step into frame 1 is -5.8 and the step out of it 5.2, so
        // both wrap branches are reached.
        keys.yaws.push_back(f == 1 ? -3.0f : 2.9f - a);
    }
    const AnimationClip full = root_clip(spec, keys);
    // Rotation and translation without yaw, delta or base offsets, and without looping.
    test::ClipSpec plain_spec = spec;
    plain_spec.yaw_word = 0;
    plain_spec.delta_axes = {0, 0, 0};
    plain_spec.base_offsets_word = 0;
    plain_spec.loops = false;
    const AnimationClip plain = root_clip(plain_spec, keys);
    test::ClipSpec moving_spec = spec;
    // Only bone 1 is keyed for rotation, so the root takes the path where the reference turn is
    // left out while the delta axes stay active.
    moving_spec.rotation_mask = 2;
    moving_spec.yaw_word = 0;
    const AnimationClip moving = root_clip(moving_spec, keys);

    // Nonfinite and overflowing values in each input the sampling reads.
    std::vector<std::pair<std::string, AnimationClip>> clips = {
        {"full", full}, {"plain", plain}, {"moving", moving}};
    // Copies the base before changing it. The base is one of the three local clips, not an element
    // of the list, so a growing list cannot invalidate the reference.
    const auto with = [&](const char* name, const AnimationClip& base, auto&& change) {
        AnimationClip c = base;
        change(c);
        clips.emplace_back(name, c);
    };
    for (std::size_t f = 0; f < 4; ++f) {
        for (int j = 0; j < 4; ++j) {
            // Touches one component of one frame at a time, so a gathered check that forgets a
            // component or one of the two selected frames shows up as a difference.
            with("translation nan", full, [&](AnimationClip& c) { c.frames[f].keys[0].translation[j] = nan; });
            with("translation big", full, [&](AnimationClip& c) { c.frames[f].keys[0].translation[j] = big; });
            with("rotation inf", full, [&](AnimationClip& c) { c.frames[f].keys[0].rotation[j] = inf; });
            with("rotation big", full, [&](AnimationClip& c) { c.frames[f].keys[0].rotation[j] = big; });
            with("moving translation inf", moving,
                 [&](AnimationClip& c) { c.frames[f].keys[0].translation[j] = -inf; });
        }
        with("yaw nan", full, [&](AnimationClip& c) { c.frames[f].yaw[0] = nan; });
        with("yaw big", full, [&](AnimationClip& c) { c.frames[f].yaw[0] = -big; });
        // The stepwise sampling reads keys[0] alone, so this NaN must not make the direct root
        // sampling fail.
        with("other bone nan", full, [&](AnimationClip& c) { c.frames[f].keys[1].translation[0] = nan; });
    }
    const SkeletonDefinition skeleton = rooted_skeleton();
    SkeletonDefinition far_root = skeleton;
    // Added to a key translation of the same size and sign, this offset overflows in the final
    // sum, though both parts are finite.
    far_root.nodes[0].offset = {big, 0, -big};

    // Entry 0 keeps the defaults. The others combine mirroring, reversal, looping, a narrowed
    // range and a phase offset.
    std::vector<ClipPlaybackControls> controls(6);
    controls[1].mirror = true;
    controls[2].reverse = true;
    controls[2].loop = true;
    controls[3].range_start = 0.25f;
    controls[3].range_end = 0.75f;
    controls[3].loop = true;
    controls[4].phase_offset = 0.5f;
    controls[4].mirror = true;
    controls[5].range_start = 0.5f;
    controls[5].reverse = true;
    const float phases[] = {0.0f, 0.62f, 0.999f};
    // Rate 2 makes the large values overflow, a negative rate flips the sign of delta and yaw, and
    // 3.0e38 overflows once multiplied by anything above about 1.13.
    const float rates[] = {0.0f, 2.0f, -0.5f, nan, big};
    // In order: the identity that skips the turn, a turn about z, one about y with negative w, and
    // a NaN.
    const Float4 references[] = {{0, 0, 0, 1}, {0, 0, h, h}, {0, h, 0, -h}, {0, 0, 0, nan}};
    const SkeletonDefinition* skeletons[] = {&skeleton, &far_root};

    std::size_t compared = 0, failures = 0;
    // Two skeletons, six controls, three phases, five rates and four references make 720
    // comparisons per clip. With 95 clips that is 68,400, so a new value in any list multiplies
    // the running time.
    for (const auto& [name, clip] : clips) {
        for (const SkeletonDefinition* bones : skeletons) {
            for (const ClipPlaybackControls& control : controls) {
                for (float phase : phases) {
                    for (float rate : rates) {
                        for (const Float4& reference : references) {
                            const std::string expected = outcome([&] {
                                return stepwise_root_sample(clip, *bones, phase, rate, control,
                                                            reference);
                            });
                            const std::string direct = outcome([&] {
                                return sample_root_clip(clip, *bones, phase, rate, control,
                                                        reference);
                            });
                            // As the player runs it, the blend sampling the clip first.
                            const std::string player_before = outcome([&] {
                                // The blend has to run here too: if it refuses the clip, its error
                                // comes first on the real path and must be the expected outcome.
                                PoseBlender blend;
                                blend.begin(make_bone_poses(*bones));
                                blend.add_clip(1.0f, clip, *bones, phase, control);
                                return stepwise_root_sample(clip, *bones, phase, rate, control,
                                                            reference);
                            });
                            const std::string player = outcome([&] {
                                PoseBlender blend;
                                blend.begin(make_bone_poses(*bones));
                                // The frames chosen by the blend are passed on, so the root
                                // sampling does not select them again. The rate is not among the
                                // blend's arguments and has to be given separately below.
                                const ClipFrameSelection frames =
                                    blend.add_clip(1.0f, clip, *bones, phase, control);
                                return sample_root_clip_selected(clip, *bones, frames, rate,
                                                                 control, reference);
                            });
                            ++compared;
                            // Searching backwards from position 0 can match only at the start, so
                            // this asks whether the text begins with the prefix.
                            if (expected.rfind("error: ", 0) == 0) ++failures;
                            const std::string where = name + " phase " + std::to_string(phase) +
                                                      " rate " + std::to_string(rate);
                            EXPECT_EQ(direct, expected) << where;
                            EXPECT_EQ(player, player_before) << where;
                        }
                    }
                }
            }
        }
    }
    // Both the samples and the errors were exercised.
    EXPECT_GT(failures, compared / 10);
    EXPECT_LT(failures, compared);
}

// Checks that clip_frame_step, which takes no phase, gives the step that the full frame selection
// reports, with the same errors for NaN, infinite or otherwise refused steps.
TEST(ClipFrameStep, MatchesTheFrameSelectionsStep) {
    test::ClipSpec spec;
    spec.intervals = 7;
    spec.rotation_mask = 1;
    const AnimationClip clip = root_clip(spec, {});
    std::vector<ClipPlaybackControls> controls(5);
    controls[1].reverse = true;
    controls[2].range_start = 0.2f;
    controls[2].range_end = 0.7f;
    controls[3].range_start = 0.2f;
    controls[3].phase_offset = 0.25f;
    controls[4].reverse = true;
    controls[4].range_end = 0.3f;
    controls[4].loop = true;
    const float steps[] = {0.0f, 0.01f, 1.0f, 1.0e37f, 3.0e38f, -0.0f, -0.25f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    for (const ClipPlaybackControls& c : controls) {
        for (float step : steps) {
            // Both start at 0, so after an error on both sides the value comparison still holds
            // and the error texts decide.
            std::uint32_t selected = 0, alone = 0;
            const std::string selected_error = error_of([&] {
                // Compared as bits, so that a step of -0.0 has to keep its sign in both functions.
                selected = std::bit_cast<std::uint32_t>(select_clip_frames(clip, 0.4f, step, c).step);
            });
            const std::string alone_error = error_of(
                [&] { alone = std::bit_cast<std::uint32_t>(clip_frame_step(clip, step, c)); });
            EXPECT_EQ(alone_error, selected_error) << step;
            EXPECT_EQ(alone, selected) << step;
        }
    }
}

// Sums weighted samples into the anchor that has their key, testing intermediate values as they
// arise. The registry is checked in full before the first contribution is read. An error may leave
// the output partly filled, so it is meaningful only after a normal return.
void stepwise_accumulate(std::span<const RootAnchorReference> anchors,
                                std::span<const RootClipContribution> contributions,
                                RootAccumulation& out) {
    // Tested before the output is touched. An empty registry is refused, but an empty list of
    // contributions is fine and leaves zero sums.
    if (anchors.empty() || anchors.size() > 256 || contributions.size() > 10000) {
        stepwise_fail("Root clip accumulator registry/contribution limit");
    }
    out.anchors.clear();
    out.translation_total = {};
    out.rotation_total = {};
    out.any_translation = false;
    out.any_rotation = false;
    for (const RootAnchorReference& anchor : anchors) {
        // Compares with all earlier keys, which at 256 anchors is at most 32,640 comparisons.
        // Unique keys are what lets the loop below stop at the first match.
        for (const RootAnchorAccumulation& seen : out.anchors) {
            if (seen.key == anchor.key) stepwise_fail("Root clip accumulator duplicate anchor");
        }
        out.anchors.push_back({anchor.key, {}});
    }
    std::size_t at = 0;
    for (const RootClipContribution& c : contributions) {
        // Finiteness comes first: a NaN is neither below nor equal to zero and would slip past
        // both of the next tests.
        const float w = stepwise_finite(c.weight);
        if (w < 0.0f) stepwise_fail("Root clip accumulator negative weight unsupported");
        // Leaves before the sample is looked at, so an unknown anchor or a bad channel is ignored
        // at weight 0. A weight of -0.0 also ends here.
        if (w == 0.0f) continue;
        const RootClipSample& s = c.sample;
        // Keys are unique, so the last contribution's anchor, when it has the
        // key, is the one a search would find.
        if (at >= out.anchors.size() || out.anchors[at].key != s.anchor) {
            at = 0;
            while (at < out.anchors.size() && out.anchors[at].key != s.anchor) ++at;
            if (at == out.anchors.size()) stepwise_fail("Root clip accumulator unresolved anchor");
        }
        // A sample must carry exactly the channels its clip keys. A delta needs a translation and
        // a yaw needs a rotation, because each is summed as a part of the other.
        if (s.has_translation != s.clip_translation || s.has_rotation != s.clip_rotation ||
            (s.has_delta && !s.has_translation) || (s.has_yaw && !s.has_rotation)) {
            stepwise_fail("Root clip accumulator inconsistent sample channels");
        }
        // The bucket indexes four sums further down. It is checked even when the sample has no
        // delta to put there.
        if (c.bucket > 3) stepwise_fail("Root clip accumulator unsupported motion bucket");
        RootAccumulationSums& sums = out.anchors[at].sums;
        sums.weight = stepwise_finite(sums.weight + w);
        if (s.has_yaw)
            sums.yaw_sum =
                stepwise_finite(sums.yaw_sum + stepwise_finite(stepwise_finite(s.yaw) * w));
        if (s.has_rotation) {
            // A quaternion and its negative describe the same rotation but cancel when summed.
            // With a sign reference, a sample pointing away from it is subtracted: (0, 0, -0.6,
            // -0.8) against (0, 0, 0, 1) has dot -0.8 and so adds up with (0, 0, 0.6, 0.8).
            bool flip = false;
            if (c.sign_reference) {
                // The same index works in both lists because the output anchors were appended in
                // registry order.
                const RootAnchorReference& anchor = anchors[at];
                if (!anchor.reference_set)
                    stepwise_fail("Root clip accumulator unset sign reference");
                const Float4& q = s.rotation;
                const Float4& r = anchor.reference;
                float dot =
                    stepwise_finite(stepwise_finite(q[0] * r[0]) + stepwise_finite(q[1] * r[1]));
                dot = stepwise_finite(stepwise_finite(q[2] * r[2]) + dot);
                dot = stepwise_finite(stepwise_finite(q[3] * r[3]) + dot);
                flip = dot < 0.0f;
            }
            for (int k = 0; k < 4; ++k) {
                const float term = stepwise_finite(w * stepwise_finite(s.rotation[k]));
                sums.rotation_sum[k] = stepwise_finite(flip ? sums.rotation_sum[k] - term
                                                             : sums.rotation_sum[k] + term);
            }
            // Sums the identity by weight, so x, y and z stay 0 and w becomes the total weight of
            // all rotating contributions, whatever their anchor.
            const Float4 unit = {0.0f, 0.0f, 0.0f, 1.0f};
            for (int k = 0; k < 4; ++k) {
                out.rotation_total[k] =
                    stepwise_finite(out.rotation_total[k] + stepwise_finite(w * unit[k]));
            }
            out.any_rotation = true;
        }
        if (s.has_translation) {
            for (int k = 0; k < 4; ++k) {
                sums.translation_sum[k] =
                    stepwise_finite(sums.translation_sum[k] +
                                     stepwise_finite(w * stepwise_finite(s.translation[k])));
            }
            if (s.has_delta) {
                // The contribution picks the bucket, not the sample, so the same sample can be
                // counted under different kinds of motion.
                Float4& bucket = sums.bucket_sums[c.bucket];
                for (int k = 0; k < 4; ++k) {
                    bucket[k] = stepwise_finite(
                        bucket[k] + stepwise_finite(w * stepwise_finite(s.delta[k])));
                }
            }
            // Set to 1, not summed: unlike the rotation total, this one does not record how much
            // weight was added.
            out.translation_total[3] = 1.0f;
            out.any_translation = true;
        }
    }
}

// Sets both rotation flags, since the accumulator refuses a sample in which they differ.
RootClipSample rotation_sample(std::uint32_t anchor, Float4 q) {
    RootClipSample s;
    s.anchor = anchor;
    s.rotation = q;
    s.has_rotation = true;
    s.clip_rotation = true;
    return s;
}

// Two half-weight samples on anchor 1 hold opposite signs of one rotation; the first also moves
// and yaws. The sums are then half of the first sample's translation, delta and yaw, and the full
// rotation.
TEST(RootAccumulator, SumsPerAnchorWithSignReferences) {
    const std::vector<RootAnchorReference> anchors = {{1, {0, 0, 0, 1}, true},
                                                      {2, {0, 0, 0, 1}, false}};
    const Float4 q = {0, 0, 0.6f, 0.8f};
    const Float4 minus_q = {-0.0f, -0.0f, -0.6f, -0.8f};
    RootClipSample moving = rotation_sample(1, q);
    moving.translation = {2, 0, 0, 1};
    moving.has_translation = moving.clip_translation = true;
    moving.delta = {4, 0, 0, 0};
    moving.has_delta = true;
    moving.yaw = 0.5f;
    moving.has_yaw = true;
    const std::vector<RootClipContribution> contributions = {
        {0.5f, moving, 2, true},
        {0.5f, rotation_sample(1, minus_q), 0, true},
        {0.0f, rotation_sample(99, q), 0, false},  // weight 0: skipped, anchor unknown
    };
    const RootAccumulation acc = accumulate_root_clips(anchors, contributions);
    ASSERT_EQ(acc.anchors.size(), 2u);
    const RootAccumulationSums& one = acc.anchors[0].sums;
    EXPECT_EQ(one.weight, 1.0f);
    EXPECT_EQ(one.rotation_sum, q);  // opposite signs sum constructively
    // W is 0.5 because only one of the two contributions has a translation, though the anchor's
    // weight is 1.
    EXPECT_EQ(one.translation_sum, (Float4{1, 0, 0, 0.5f}));
    EXPECT_EQ(one.bucket_sums[2], (Float4{2, 0, 0, 0}));
    EXPECT_EQ(one.yaw_sum, 0.25f);
    EXPECT_EQ(acc.rotation_total, (Float4{0, 0, 0, 1}));
    EXPECT_EQ(acc.translation_total, (Float4{0, 0, 0, 1}));
    EXPECT_TRUE(acc.any_rotation);
    EXPECT_TRUE(acc.any_translation);
    // Without the sign reference the two cancel.
    const std::vector<RootClipContribution> unaligned = {
        {0.5f, rotation_sample(1, q), 0, false}, {0.5f, rotation_sample(1, minus_q), 0, false}};
    EXPECT_EQ(accumulate_root_clips(anchors, unaligned).anchors[0].sums.rotation_sum,
              (Float4{0, 0, 0, 0}));
    // An anchor without contributions has weight 0, so root motion leaves it alone.
    EXPECT_EQ(acc.anchors[1].sums.weight, 0.0f);
    RootAnimationState state;
    state.position = {5, 5, 5, 1};
    // With weight 0 nothing is applied and the position stays, yet pose_rotation_set is expected
    // to be true after the call.
    EXPECT_FALSE(evaluate_root_animation(state, acc.anchors[1].sums, {}).applied);
    EXPECT_EQ(state.position, (Float4{5, 5, 5, 1}));
    EXPECT_TRUE(state.pose_rotation_set);
}

TEST(RootAccumulator, RejectsBadRegistriesAndSamples) {
    const std::vector<RootAnchorReference> anchors = {{1, {0, 0, 0, 1}, true},
                                                      {2, {0, 0, 0, 1}, false}};
    const std::vector<RootAnchorReference> twice = {{1, {}, false}, {1, {}, false}};
    // All 257 keys are alike as well, so the expected message also shows that the limit is tested
    // before duplicates.
    const std::vector<RootAnchorReference> many(257);
    RootClipSample stray_delta = rotation_sample(1, {0, 0, 0, 1});
    stray_delta.has_delta = true;
    RootClipSample unflagged = rotation_sample(1, {0, 0, 0, 1});
    unflagged.clip_rotation = false;
    const struct {
        const char* name;
        // The braces of the first case bind this to a temporary, which lives as long as the table
        // because the struct is an aggregate initialised with braces. Giving the struct a
        // constructor would end that.
        const std::vector<RootAnchorReference>& anchors;
        std::vector<RootClipContribution> contributions;
        std::string message;
    } cases[] = {
        {"no anchors", {}, {}, "Root clip accumulator registry/contribution limit"},
        {"257 anchors", many, {}, "Root clip accumulator registry/contribution limit"},
        {"10,001 contributions", anchors, std::vector<RootClipContribution>(10001),
         "Root clip accumulator registry/contribution limit"},
        {"duplicate", twice, {}, "Root clip accumulator duplicate anchor"},
        {"negative",
         anchors,
         {{-0.5f, rotation_sample(1, {0, 0, 0, 1}), 0, false}},
         "Root clip accumulator negative weight unsupported"},
        {"unknown anchor",
         anchors,
         {{0.5f, rotation_sample(3, {0, 0, 0, 1}), 0, false}},
         "Root clip accumulator unresolved anchor"},
        {"delta without translation",
         anchors,
         {{0.5f, stray_delta, 0, false}},
         "Root clip accumulator inconsistent sample channels"},
        {"rotation the clip does not key",
         anchors,
         {{0.5f, unflagged, 0, false}},
         "Root clip accumulator inconsistent sample channels"},
        {"bucket 4",
         anchors,
         {{0.5f, rotation_sample(1, {0, 0, 0, 1}), 4, false}},
         "Root clip accumulator unsupported motion bucket"},
        {"unset sign reference",
         anchors,
         {{0.5f, rotation_sample(2, {0, 0, 0, 1}), 0, true}},
         "Root clip accumulator unset sign reference"},
        {"NaN weight",
         anchors,
         {{std::nanf(""), rotation_sample(1, {0, 0, 0, 1}), 0, false}},
         "Root clip requires finite input/arithmetic"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { accumulate_root_clips(c.anchors, c.contributions); }), c.message)
            << c.name;
    }
}

// Covers the sums of each anchor in registry order, then the totals and flags. Zero signs and any
// difference in rounding thus count as a mismatch.
std::string accumulation_bits(const RootAccumulation& a) {
    std::string out;
    const auto put = [&](float v) { out += std::to_string(std::bit_cast<std::uint32_t>(v)) + " "; };
    const auto put4 = [&](const Float4& v) {
        for (float c : v) put(c);
    };
    for (const RootAnchorAccumulation& anchor : a.anchors) {
        out += std::to_string(anchor.key) + ": ";
        put(anchor.sums.weight);
        put(anchor.sums.yaw_sum);
        put4(anchor.sums.rotation_sum);
        put4(anchor.sums.translation_sum);
        for (const Float4& bucket : anchor.sums.bucket_sums) put4(bucket);
    }
    put4(a.translation_total);
    put4(a.rotation_total);
    return out + std::to_string(a.any_translation) + std::to_string(a.any_rotation);
}

// Pairs every sample with every other, so a bad value is met both as the first contribution and on
// top of sums already begun.
TEST(RootAccumulator, GatheredChecksMatchTheStepwiseAccumulation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float big = 3.0e38f;
    // The first reference has dot 0.36 - 0.64 = -0.28 with the sample below, so asking for sign
    // alignment really flips it. The second has no reference set and the third holds a NaN; both
    // matter only when alignment is requested.
    const std::vector<RootAnchorReference> anchors = {{1, {0, 0.6f, 0, -0.8f}, true},
                                                      {2, {0, 0, 0, 1}, false},
                                                      {3, {nan, 0, 0, 1}, true}};
    RootClipSample full;
    full.anchor = 1;
    full.translation = {1, -2, 3, 1};
    full.rotation = {0, 0.6f, 0, 0.8f};
    full.delta = {0.5f, 0, -0.25f, 0.5f};
    full.yaw = 0.75f;
    full.has_translation = full.clip_translation = true;
    full.has_rotation = full.clip_rotation = true;
    full.has_delta = full.has_yaw = true;
    std::vector<RootClipSample> samples = {full};
    const auto poisoned = [&](auto&& change) {
        RootClipSample s = full;
        change(s);
        samples.push_back(s);
    };
    // One component at a time, with 3.0e38 standing for values that pass the input check but may
    // overflow when weighted or summed.
    for (float bad : {nan, inf, big}) {
        for (int k = 0; k < 4; ++k) {
            poisoned([&](RootClipSample& s) { s.translation[k] = bad; });
            poisoned([&](RootClipSample& s) { s.rotation[k] = bad; });
            poisoned([&](RootClipSample& s) { s.delta[k] = bad; });
        }
        poisoned([&](RootClipSample& s) { s.yaw = bad; });
    }
    poisoned([&](RootClipSample& s) { s.anchor = 2; });
    poisoned([&](RootClipSample& s) { s.anchor = 2; s.yaw = big; });
    poisoned([&](RootClipSample& s) { s.anchor = 3; });
    poisoned([&](RootClipSample& s) { s.has_delta = false; s.has_yaw = false; });
    // The translation flags and the delta go together; clearing fewer of them would only reach the
    // check for inconsistent channels.
    poisoned([&](RootClipSample& s) {
        s.has_translation = s.clip_translation = s.has_delta = false;
    });
    // Used for the second contribution. Zero hides whatever is wrong with its sample, -1 and NaN
    // are refused, and 3.0e38 overflows on the translation's y of -2.
    const float weights[] = {0.5f, 0.0f, big, -1.0f, nan};

    std::size_t compared = 0, failures = 0;
    for (const RootClipSample& first : samples) {
        for (const RootClipSample& second : samples) {
            for (float w : weights) {
                // Three bits set four things: the low two give the first bucket, the next bucket
                // up (wrapping at 4) goes to the second, bit 2 asks for alignment of the first and
                // bit 0 of the second. For flags 5 the buckets are 1 and 2, both aligned.
                for (int flags = 0; flags < 8; ++flags) {
                    const std::vector<RootClipContribution> contributions = {
                        {0.25f, first, static_cast<std::uint8_t>(flags & 3), (flags & 4) != 0},
                        {w, second, static_cast<std::uint8_t>((flags + 1) & 3), (flags & 1) != 0}};
                    // Uses a fresh output per run and, after an error, keeps only the text, so
                    // partly written sums are never compared.
                    const auto outcome_of = [&](auto&& accumulate) {
                        RootAccumulation out;
                        const std::string error = error_of([&] { accumulate(out); });
                        return error.empty() ? accumulation_bits(out) : "error: " + error;
                    };
                    const std::string expected = outcome_of([&](RootAccumulation& out) {
                        stepwise_accumulate(anchors, contributions, out);
                    });
                    const std::string gathered = outcome_of([&](RootAccumulation& out) {
                        accumulate_root_clips_into(anchors, contributions, out);
                    });
                    ++compared;
                    if (expected.rfind("error: ", 0) == 0) ++failures;
                    // The running number identifies the failing combination, since the loops
                    // always run in the same order.
                    EXPECT_EQ(gathered, expected) << compared;
                }
            }
        }
    }
    // Of 45 * 45 * 5 * 8 = 81,000 combinations more than 8,100 must fail, and by the next line at
    // least one must succeed; otherwise the sweep would test only one kind of outcome.
    EXPECT_GT(failures, compared / 10);
    EXPECT_LT(failures, compared);
}

}  // namespace
}  // namespace tovik
