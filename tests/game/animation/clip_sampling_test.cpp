/*
 * Checks how a clip is sampled at a phase and how samples are blended into bone poses, down to the
 * exact error text for refused input. The sampling tests write clip data from a ClipSpec, read it
 * back as an AnimationClip and sample it against a small skeleton. The blending tests skip the
 * clip: they build BoneSample records by hand and pass them with weights to blend_bone_poses,
 * which updates the poses in place. Samples and poses both leave out the root, so entry i stands
 * for node i + 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "animation_fixture.h"
#include "clip_sampling.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::error_of;

// Node 1 and 2 trade places when mirrored; node 2 sits at (0.5, 0, 0).
SkeletonDefinition mirrored_skeleton() {
    // A row holds parent, mirror partner and offset. Row 0 is the root, and node 3 is its own
    // partner, so its key must stay on node 3 under mirroring.
    return *read_skeleton_definition(test::write_skeleton(
        {{-1, 0, {}}, {0, 2, {-0.5f, 0, 0}}, {0, 1, {0.5f, 0, 0}}, {0, 3, {0, 1, 0}}}));
}

TEST(ClipSample, MirroredTranslationTakesThePartnersOffset) {
    const SkeletonDefinition skeleton = mirrored_skeleton();
    test::ClipSpec spec;
    // Four intervals need five keys, hence the five equal frames below. Bit n of a mask stands for
    // node n: 0b0010 gives node 1 a translation, 0b1010 gives nodes 1 and 3 a rotation.
    spec.intervals = 4;
    spec.translation_mask = 0b0010;
    spec.rotation_mask = 0b1010;
    test::ClipKeys keys;
    keys.translations.assign(5, {{}, {1, 2, 3, 0.25f}, {}, {}});
    keys.rotations.assign(5, {{}, {0.1f, 0.2f, 0.3f, 0.9f}, {}, {0, 0, 0, 1}});
    const AnimationClip clip = read_animation_clip(test::write_clip(spec, 4, keys), 4);
    ClipPlaybackControls mirror;
    mirror.mirror = true;
    const ClipSample sample = sample_clip(clip, skeleton, 0.0f, mirror);
    ASSERT_EQ(sample.bones.size(), 3u);
    EXPECT_EQ(sample.bones[0].bone, 1u);
    // Node 1 now draws on node 2, which has no translation track, so the channel is reported as
    // absent instead of being filled in.
    EXPECT_FALSE(sample.bones[0].has_translation);
    const BoneSample& moved = sample.bones[1];
    EXPECT_EQ(moved.bone, 2u);
    // Node 1's key x of 1 and its offset of -0.5 give 0.5 unmirrored; the mirrored x is -0.5 while
    // y and z keep their sign. The w word is carried over unchanged. A rotation behaves the other
    // way round: x and w stay, y and z change sign.
    EXPECT_EQ(moved.translation, (std::array<float, 3>{-0.5f, 2, 3}));
    EXPECT_EQ(moved.translation_w, 0.25f);
    EXPECT_EQ(moved.rotation, (Float4{0.1f, -0.2f, -0.3f, 0.9f}));
    EXPECT_EQ(sample.bones[2].bone, 3u);
    EXPECT_TRUE(sample.bones[2].has_rotation);
    // Unmirrored, the key lands on node 1 with node 1's offset.
    const ClipSample plain = sample_clip(clip, skeleton, 0.0f, ClipPlaybackControls{});
    EXPECT_EQ(plain.bones[0].translation, (std::array<float, 3>{0.5f, 2, 3}));
}

TEST(ClipSample, OppositeKeysInterpolateWithoutPassingThroughZero) {
    const SkeletonDefinition skeleton = test::chain_skeleton(2);
    test::ClipSpec spec;
    spec.intervals = 1;
    spec.rotation_mask = 0b10;
    test::ClipKeys keys;
    // The two keys are q and -q, which describe the same rotation. A plain average at the midpoint
    // would be all zeros, so one key has to change sign before the blend.
    keys.rotations = {{{}, {0.6f, 0, 0, 0.8f}}, {{}, {-0.6f, 0, 0, -0.8f}}};
    const AnimationClip clip = read_animation_clip(test::write_clip(spec, 2, keys), 2);
    const ClipSample sample = sample_clip_default(clip, skeleton, 0.5f);
    EXPECT_EQ(sample.frame, 0u);
    EXPECT_EQ(sample.next_frame, 1u);
    EXPECT_EQ(sample.fraction, 0.5f);
    EXPECT_EQ(sample.bones[0].rotation, (Float4{0.6f, 0, 0, 0.8f}));
    // With a negative dot product and a negative w the result is negated whole.
    EXPECT_EQ(clip_qlerp({-0.6f, 0, 0, -0.8f}, {0.6f, 0, 0, 0.8f}, 0.25f, 0.75f, "x"),
              (Float4{0.6f, -0.0f, -0.0f, 0.8f}));
}

TEST(ClipSample, OneBoneSkeletonKeepsFramesButNoBones) {
    const SkeletonDefinition skeleton = test::chain_skeleton(1);
    test::ClipSpec spec;
    spec.intervals = 4;
    spec.rotation_mask = 1;
    const AnimationClip clip = read_animation_clip(test::write_clip(spec, 1), 1);
    // The frame position is phase times intervals: 0.375 * 4 = 1.5, so frame 1, next frame 2,
    // fraction 0.5. It must be worked out even though the root is the sole node and yields no
    // sample.
    const ClipSample sample = sample_clip_default(clip, skeleton, 0.375f);
    EXPECT_TRUE(sample.bones.empty());
    EXPECT_EQ(sample.frame, 1u);
    EXPECT_EQ(sample.next_frame, 2u);
    EXPECT_EQ(sample.fraction, 0.5f);
}

TEST(ClipSample, DefaultSamplerAcceptsTheEndOnlyForClipsThatDoNotLoop) {
    const SkeletonDefinition skeleton = test::chain_skeleton(2);
    test::ClipSpec spec;
    spec.intervals = 3;
    spec.translation_mask = 2;
    const AnimationClip once = read_animation_clip(test::write_clip(spec, 2), 2);
    // Phase 1 lands on 3 * 1 = 3, the last of the four keys. A looping clip refuses the same
    // phase, so its callers have to stay below 1.
    EXPECT_EQ(sample_clip_default(once, skeleton, 1.0f).frame, 3u);
    spec.loops = true;
    const AnimationClip looping = read_animation_clip(test::write_clip(spec, 2), 2);
    EXPECT_EQ(error_of([&] { sample_clip_default(looping, skeleton, 1.0f); }),
              "Animation phase outside supported default interval");
}

TEST(ClipSample, RejectsMismatchesWithTheirMessages) {
    const SkeletonDefinition chain = test::chain_skeleton(3);
    test::ClipSpec spec;
    spec.intervals = 2;
    spec.translation_mask = 0b110;
    spec.rotation_mask = 0b100;
    const AnimationClip clip = read_animation_clip(test::write_clip(spec, 3), 3);
    ClipPlaybackControls mirror;
    mirror.mirror = true;
    // A mirror map onto the root, and two nodes onto one partner.
    const SkeletonDefinition to_root =
        *read_skeleton_definition(test::write_skeleton({{-1, 0, {}}, {0, 0, {}}, {0, 2, {}}}));
    const SkeletonDefinition shared =
        *read_skeleton_definition(test::write_skeleton({{-1, 0, {}}, {0, 2, {}}, {0, 2, {}}}));
    const SkeletonDefinition outside =
        *read_skeleton_definition(test::write_skeleton({{-1, 0, {}}, {0, 7, {}}, {0, 2, {}}}));
    // Each altered copy fails only if its phase selects the altered frame. With two intervals,
    // phase 0.25 is position 0.5 and uses frames 0 and 1, while 0.75 is position 1.5 and uses
    // frames 1 and 2.
    AnimationClip bad_key = clip;
    bad_key.frames[1].keys[2].has_rotation = false;
    AnimationClip short_frame = clip;
    short_frame.frames[0].keys.pop_back();
    AnimationClip wide_mask = clip;
    // Bit 3 names a fourth node, but the skeleton's nodes end at 2.
    wide_mask.rotation_mask = 0b1000;
    AnimationClip lost_frame = clip;
    lost_frame.frames.pop_back();
    AnimationClip nonfinite = clip;
    nonfinite.frames[0].keys[1].translation[3] = std::numeric_limits<float>::infinity();
    const std::string permutation = "Animation mirror map is not a non-root permutation";
    // The clip and skeleton members are references. The temporary chain_skeleton(4) in the table
    // lives as long as the array because it is bound during brace initialisation of an aggregate;
    // giving this struct a constructor would end that and leave the reference dangling.
    const struct {
        const char* name;
        const AnimationClip& clip;
        const SkeletonDefinition& skeleton;
        float phase;
        bool mirror;
        std::string message;
    } cases[] = {
        {"NaN phase", clip, chain, std::nanf(""), false,
         "Animation sample requires finite arithmetic"},
        {"skeleton of another size", clip, test::chain_skeleton(4), 0.5f, false,
         "Animation sample clip/skeleton mismatch"},
        {"frame list short", lost_frame, chain, 0.5f, false,
         "Animation sample frame extent mismatch"},
        {"mask beyond bones", wide_mask, chain, 0.5f, false,
         "Animation sample mask exceeds skeleton"},
        {"malformed frame", short_frame, chain, 0.25f, false,
         "Animation sample selected a malformed frame"},
        {"key without its channel", bad_key, chain, 0.75f, false,
         "Animation sample channel/mask mismatch"},
        {"mirror onto the root", clip, to_root, 0.5f, true, permutation},
        {"two onto one partner", clip, shared, 0.5f, true, permutation},
        {"partner outside", clip, outside, 0.5f, true, permutation},
        {"nonfinite key", nonfinite, chain, 0.25f, false,
         "Animation sample requires finite arithmetic"},
        {"phase outside", clip, chain, 1.5f, false,
         "Clip playback controls outside supported domain"},
    };
    for (const auto& c : cases) {
        ClipPlaybackControls controls;
        controls.mirror = c.mirror;
        // error_of yields an empty string when nothing is thrown, so a case that is wrongly
        // accepted shows up as a mismatch too.
        EXPECT_EQ(error_of([&] { sample_clip(c.clip, c.skeleton, c.phase, controls); }), c.message)
            << c.name;
    }
    // Every node its own partner is a permutation.
    EXPECT_NO_THROW(sample_clip(clip, chain, 0.5f, mirror));
}

TEST(PoseBlend, FreshPosesAndAnEmptyBlend) {
    const SkeletonDefinition skeleton = test::chain_skeleton(3);
    std::vector<BonePose> poses = make_bone_poses(skeleton);
    ASSERT_EQ(poses.size(), 2u);
    EXPECT_EQ(poses[1].bone, 2u);
    EXPECT_EQ(poses[1].local[12], 2.0f);
    EXPECT_EQ(poses[1].local[15], 1.0f);
    // A fresh pose carries its offset in the matrix alone. Blending an empty list still fills
    // translation and rotation from the rest state, and both flags stay false because no
    // contribution touched the bone.
    EXPECT_EQ(poses[1].translation, (Float4{}));
    blend_bone_poses(poses, {});
    EXPECT_EQ(poses[1].translation, (Float4{2, 0, 0, 1}));
    EXPECT_EQ(poses[1].rotation, (Float4{0, 0, 0, 1}));
    EXPECT_FALSE(poses[1].translated);
    EXPECT_FALSE(poses[1].rotated);
    EXPECT_TRUE(make_bone_poses(test::chain_skeleton(1)).empty());
    // 33 nodes is one above the limit of 32, which counts the root.
    EXPECT_EQ(error_of([] { make_bone_poses(test::chain_skeleton(33)); }),
              "Animation pose skeleton must have 1..32 bones");
}

// Nothing is checked here, neither bone count nor order nor weight, which lets the failure tests
// build contributions that blend_bone_poses must refuse.
PoseContribution contribution(float weight, std::vector<BoneSample> bones) {
    PoseContribution c;
    c.weight = weight;
    c.sample.bones = std::move(bones);
    return c;
}

// Only the rotation flag is set; the translation channel stays at its default, which the tests
// rely on being absent.
BoneSample rotated(std::uint32_t bone, Float4 q) {
    BoneSample s;
    s.bone = bone;
    s.rotation = q;
    s.has_rotation = true;
    return s;
}

BoneSample translated(std::uint32_t bone, std::array<float, 3> t) {
    BoneSample s;
    s.bone = bone;
    s.translation = t;
    s.translation_w = 1.0f;
    s.has_translation = true;
    return s;
}

TEST(PoseBlend, OppositeRotationsCancelAndLeaveTheRotation) {
    std::vector<BonePose> poses = make_bone_poses(test::chain_skeleton(2));
    // (0, 0, 1, 0) is a half turn about z, so the matrix diagonal becomes -1, -1, 1. This moves
    // the pose away from its rest state, so that the second blend can show that it keeps the
    // current rotation and does not reset it.
    const std::vector<PoseContribution> turn = {contribution(1.0f, {rotated(1, {0, 0, 1, 0})})};
    blend_bone_poses(poses, turn);
    EXPECT_TRUE(poses[0].rotated);
    EXPECT_EQ(poses[0].local[0], -1.0f);
    EXPECT_EQ(poses[0].local[5], -1.0f);
    EXPECT_EQ(poses[0].local[10], 1.0f);
    const Float4 q = {0.6f, 0, 0, 0.8f};
    const Float4 minus_q = {-0.6f, -0.0f, -0.0f, -0.8f};
    // The weighted sum is 0.5 * q + 0.5 * -q = 0. Unlike clip_qlerp, the pose blend does not align
    // signs first, so these cancel; an exact zero is no error but means no rotation this time. The
    // rotated flag describes the latest call, so it drops back to false.
    const std::vector<PoseContribution> cancel = {contribution(0.5f, {rotated(1, q)}),
                                                  contribution(0.5f, {rotated(1, minus_q)})};
    const Matrix16 before = poses[0].local;
    blend_bone_poses(poses, cancel);
    EXPECT_FALSE(poses[0].rotated);
    EXPECT_EQ(poses[0].rotation, (Float4{0, 0, 1, 0}));
    EXPECT_EQ(poses[0].local, before);
}

TEST(PoseBlend, WeightsAreNotNormalised) {
    std::vector<BonePose> poses = make_bone_poses(test::chain_skeleton(3));
    const std::vector<PoseContribution> half = {
        contribution(0.5f, {translated(1, {2, 0, 0}), BoneSample{2}}),
        contribution(0.0f, {}),  // a weight of 0 is skipped before its bones are looked at
    };
    blend_bone_poses(poses, half);
    // 0.5 * 2 = 1. Dividing by the total weight of 0.5 would give 2 instead. The result's w is 1,
    // not the weighted 0.5.
    EXPECT_EQ(poses[0].translation, (Float4{1, 0, 0, 1}));
    EXPECT_EQ(poses[0].local[12], 1.0f);
    EXPECT_TRUE(poses[0].translated);
    EXPECT_FALSE(poses[1].translated);
    EXPECT_EQ(poses[1].translation, (Float4{2, 0, 0, 1}));
}

TEST(PoseBlend, FailuresLeaveThePosesAsTheyWere) {
    const SkeletonDefinition skeleton = test::chain_skeleton(3);
    const std::vector<BonePose> fresh = make_bone_poses(skeleton);
    std::vector<BonePose> not_consecutive = fresh;
    not_consecutive[1].bone = 5;
    std::vector<BonePose> not_affine = fresh;
    not_affine[0].local[15] = 2.0f;
    std::vector<BonePose> nonfinite = fresh;
    nonfinite[1].rotation[2] = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // Samples with a bone index and no channels, used where a contribution must still list every
    // bone in order.
    const BoneSample none1{1}, none2{2};
    // The 32 default records share one bone index, so they would break the consecutive rule as
    // well; the size check has to come first. 2 * 3e38 exceeds the float range of about 3.4e38.
    // For the norm, 1e-30 squared is 1e-60, which is zero as a float: a nonzero sum with a zero
    // norm is an error, while a sum of exactly zero leaves the rotation alone.
    const struct {
        const char* name;
        std::vector<BonePose> poses;
        std::vector<PoseContribution> contributions;
        std::string message;
    } cases[] = {
        {"32 records",
         std::vector<BonePose>(32),
         {},
         "Animation pose update exceeds bounded domain"},
        {"10,001 contributions", fresh, std::vector<PoseContribution>(10001),
         "Animation pose update exceeds bounded domain"},
        {"bones not consecutive",
         not_consecutive,
         {},
         "Animation pose bone indices must be consecutive"},
        {"not affine", not_affine, {}, "Animation pose requires affine local transforms"},
        {"nonfinite rotation", nonfinite, {}, "Animation pose requires finite arithmetic"},
        {"NaN weight",
         fresh,
         {contribution(std::nanf(""), {none1, none2})},
         "Animation pose requires finite arithmetic"},
        {"negative weight",
         fresh,
         {contribution(-0.5f, {none1, none2})},
         "Negative animation contribution weights are unsupported"},
        {"bone count",
         fresh,
         {contribution(1.0f, {none1})},
         "Animation pose contribution bone count mismatch"},
        {"bone order",
         fresh,
         {contribution(1.0f, {none2, none1})},
         "Animation pose contribution bone order mismatch"},
        {"overflowing sum",
         fresh,
         {contribution(2.0f, {translated(1, {3e38f, 0, 0}), none2})},
         "Animation pose requires finite arithmetic"},
        {"infinite rotation",
         fresh,
         {contribution(1.0f, {rotated(1, {inf, 0, 0, 1}), none2})},
         "Animation pose requires finite arithmetic"},
        {"rotation norm underflow",
         fresh,
         {contribution(1.0f, {rotated(1, {1e-30f, 0, 0, 0}), none2})},
         "Animation pose quaternion norm underflow"},
    };
    for (const auto& c : cases) {
        std::vector<BonePose> poses = c.poses;
        EXPECT_EQ(error_of([&] { blend_bone_poses(poses, c.contributions); }), c.message) << c.name;
        ASSERT_EQ(poses.size(), c.poses.size());
        // Comparing rotation here as well would fail the nonfinite case, whose NaN does not equal
        // itself.
        for (std::size_t i = 0; i < poses.size(); ++i) {
            EXPECT_EQ(poses[i].translation, c.poses[i].translation) << c.name;
            EXPECT_EQ(poses[i].local, c.poses[i].local) << c.name;
        }
    }
}

// Faults that show only in a value between the inputs and the result (a dot
// product that overflows while the blend of the keys stays finite, a weighted
// key that overflows and is then cancelled), and two faults in one call, of
// which the one met first in bone order is named.
TEST(ClipSample, FaultsInsideTheArithmeticAndTheFirstOfTwoFaults) {
    // The last argument is the text to throw. Here the blend is 3e38 and fits, but the dot
    // product, 9e76, does not.
    EXPECT_EQ(error_of([] {
                  clip_qlerp({3e38f, 0, 0, 0}, {3e38f, 0, 0, 0}, 0.5f, 0.5f, "dot");
              }),
              "dot");
    // 2 * 3e38 - 3e38 would be 3e38, yet the first product already overflows and must be caught.
    EXPECT_EQ(error_of([] { clip_lerp(3e38f, 3e38f, 2.0f, -1.0f, "lerp"); }), "lerp");
    // The dot product is 1e38, just inside the float range. The result keeps its length of 1e19,
    // so clip_qlerp does not normalise.
    EXPECT_EQ(clip_qlerp({1e19f, 0, 0, 0}, {1e19f, 0, 0, 0}, 0.5f, 0.5f, "x"),
              (Float4{1e19f, 0, 0, 0}));

    const SkeletonDefinition chain = test::chain_skeleton(3);
    test::ClipSpec spec;
    spec.intervals = 2;
    spec.translation_mask = 0b110;
    spec.rotation_mask = 0b110;
    const AnimationClip clip = read_animation_clip(test::write_clip(spec, 3), 3);
    const float inf = std::numeric_limits<float>::infinity();
    const std::string finite = "Animation sample requires finite arithmetic";
    const std::string mismatch = "Animation sample channel/mask mismatch";
    // Phase 0.25 of two intervals blends frames 0 and 1 half and half, so faults in either frame
    // are reached. The first two copies hold both kinds of fault in opposite bone order, which
    // fixes that bone 1 is finished before bone 2 is looked at.
    AnimationClip first_nonfinite = clip;
    first_nonfinite.frames[0].keys[1].rotation[2] = inf;
    first_nonfinite.frames[0].keys[2].has_rotation = false;
    AnimationClip first_mismatch = clip;
    first_mismatch.frames[0].keys[1].has_translation = false;
    first_mismatch.frames[0].keys[2].translation[0] = std::nanf("");
    AnimationClip dot_overflow = clip;
    dot_overflow.frames[0].keys[2].rotation = {3e38f, 0, 0, 0};
    dot_overflow.frames[1].keys[2].rotation = {3e38f, 0, 0, 0};
    AnimationClip unused_w = clip;
    unused_w.frames[1].keys[1].translation[3] = inf;
    const struct {
        const char* name;
        const AnimationClip& clip;
        std::string message;
    } cases[] = {
        {"bone 1 nonfinite, bone 2 mismatched", first_nonfinite, finite},
        {"bone 1 mismatched, bone 2 nonfinite", first_mismatch, mismatch},
        {"keys whose dot product overflows", dot_overflow, finite},
        {"the next key's w word", unused_w, finite},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { sample_clip(c.clip, chain, 0.25f, ClipPlaybackControls{}); }),
                  c.message)
            << c.name;
    }
}

TEST(PoseBlend, FaultsInsideTheSumsAndTheFirstOfTwoFaults) {
    const std::vector<BonePose> fresh = make_bone_poses(test::chain_skeleton(3));
    const float inf = std::numeric_limits<float>::infinity();
    const std::string finite = "Animation pose requires finite arithmetic";
    const BoneSample none1{1}, none2{2};
    BoneSample bad_w = translated(1, {1, 0, 0});
    bad_w.translation_w = inf;
    // In the first case the products are 6e38 and -6e38. Summed in double they would cancel to 0
    // and hide the overflow, so the check must act on float values. The last case fixes that
    // contributions are handled one after another: the negative weight of the second must not be
    // reported before the fault in the first.
    const struct {
        const char* name;
        std::vector<PoseContribution> contributions;
        std::string message;
    } cases[] = {
        {"an overflowing product cancelled by the next contribution",
         {contribution(2.0f, {translated(1, {3e38f, 0, 0}), none2}),
          contribution(2.0f, {translated(1, {-3e38f, 0, 0}), none2})},
         finite},
        {"a nonfinite w word", {contribution(1.0f, {bad_w, none2})}, finite},
        {"bone 1 nonfinite, bone 2 out of order",
         {contribution(1.0f, {rotated(1, {inf, 0, 0, 1}), none1})},
         finite},
        {"bone 1 out of order, bone 2 nonfinite",
         {contribution(1.0f, {none2, rotated(2, {inf, 0, 0, 1})})},
         "Animation pose contribution bone order mismatch"},
        {"a fault in the first contribution before a negative weight",
         {contribution(1.0f, {translated(1, {inf, 0, 0}), none2}),
          contribution(-1.0f, {none1, none2})},
         finite},
    };
    for (const auto& c : cases) {
        std::vector<BonePose> poses = fresh;
        EXPECT_EQ(error_of([&] { blend_bone_poses(poses, c.contributions); }), c.message) << c.name;
        // Some of these faults come after a bone or a contribution has been processed, so results
        // must not reach the poses until the whole call has succeeded.
        for (std::size_t i = 0; i < poses.size(); ++i) {
            EXPECT_EQ(poses[i].translation, fresh[i].translation) << c.name;
            EXPECT_EQ(poses[i].local, fresh[i].local) << c.name;
        }
    }
}

}  // namespace
}  // namespace tovik
