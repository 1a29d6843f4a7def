#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "animation_fixture.h"
#include "error_text.h"
#include "root_clip.h"

namespace tovik {
namespace {

using test::error_of;

// Node 0 at (10, 20, 30).
SkeletonDefinition rooted_skeleton() {
    return *read_skeleton_definition(
        test::write_skeleton({{-1, 0, {10, 20, 30}}, {0, 1, {0, 1, 0}}}));
}

AnimationClip root_clip(test::ClipSpec spec, const test::ClipKeys& keys) {
    return read_animation_clip(test::write_clip(spec, 2, keys), 2);
}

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
    EXPECT_EQ(s.delta, (Float4{0.5f, 1, 0, 0.5f}));
    EXPECT_EQ(s.translation, (Float4{10, 20, 33, 1}));
    EXPECT_FALSE(s.has_rotation);
    EXPECT_TRUE(s.clip_translation);
    // Base offsets apply to the delta axes only, reflected with the mirror.
    spec.base_offsets_word = 1;
    spec.base_offsets = {7, 8, 9};
    const AnimationClip based = root_clip(spec, keys);
    EXPECT_EQ(sample_root_clip(based, skeleton, 0.25f, 0.5f, {}, {0, 0, 0, 1}).translation,
              (Float4{17, 28, 33, 1}));
    ClipPlaybackControls mirror;
    mirror.mirror = true;
    const RootClipSample m = sample_root_clip(based, skeleton, 0.25f, 0.5f, mirror, {0, 0, 0, 1});
    EXPECT_EQ(m.translation, (Float4{3, 28, 33, 1}));
    EXPECT_EQ(m.delta, (Float4{-0.5f, 1, 0, 0.5f}));
}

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
    const float t = -6.0f + 6.2831855f;
    EXPECT_EQ(s.yaw, 1.0f * (3.0f + 0.5f * t));
    EXPECT_NEAR(s.yaw, 3.14159265, 1e-6);
    ClipPlaybackControls mirror;
    mirror.mirror = true;
    EXPECT_EQ(sample_root_clip(clip, rooted_skeleton(), 0.5f, 1.0f, mirror, {0, 0, 0, 1}).yaw,
              -s.yaw);
}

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
    EXPECT_NEAR(turned.translation[0], -20.0f, 1e-5);
    EXPECT_NEAR(turned.translation[1], 11.0f, 1e-5);
    EXPECT_EQ(turned.translation[3], 1.0f);
    EXPECT_NEAR(turned.rotation[2], h, 1e-7);
    EXPECT_NEAR(turned.rotation[3], h, 1e-7);
}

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
    wide_mask.translation_mask = 4;
    AnimationClip short_frame = clip;
    short_frame.frames[1].keys.pop_back();
    AnimationClip no_key = clip;
    no_key.frames[0].keys[0].has_rotation = false;
    AnimationClip stray_yaw = clip;
    stray_yaw.frames[1].has_yaw = true;
    const SkeletonDefinition three = test::chain_skeleton(3);
    const struct {
        const char* name;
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
    EXPECT_EQ(error_of([&] {
                  sample_root_clip(clip, skeleton, 0.5f, 0.0f, {}, {0, 0, 0, INFINITY});
              }),
              "Root clip requires finite input/arithmetic");
    EXPECT_EQ(error_of([&] { sample_root_clip_default(clip, skeleton, 1.0f, 0.0f); }),
              "Root clip phase outside supported default domain");
    EXPECT_NO_THROW(sample_root_clip_default(clip, skeleton, 0.5f, 0.25f));
}

RootClipSample rotation_sample(std::uint32_t anchor, Float4 q) {
    RootClipSample s;
    s.anchor = anchor;
    s.rotation = q;
    s.has_rotation = true;
    s.clip_rotation = true;
    return s;
}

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
    EXPECT_FALSE(evaluate_root_animation(state, acc.anchors[1].sums, {}).applied);
    EXPECT_EQ(state.position, (Float4{5, 5, 5, 1}));
    EXPECT_TRUE(state.pose_rotation_set);
}

TEST(RootAccumulator, RejectsBadRegistriesAndSamples) {
    const std::vector<RootAnchorReference> anchors = {{1, {0, 0, 0, 1}, true},
                                                      {2, {0, 0, 0, 1}, false}};
    const std::vector<RootAnchorReference> twice = {{1, {}, false}, {1, {}, false}};
    const std::vector<RootAnchorReference> many(257);
    RootClipSample stray_delta = rotation_sample(1, {0, 0, 0, 1});
    stray_delta.has_delta = true;
    RootClipSample unflagged = rotation_sample(1, {0, 0, 0, 1});
    unflagged.clip_rotation = false;
    const struct {
        const char* name;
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

}  // namespace
}  // namespace tovik
