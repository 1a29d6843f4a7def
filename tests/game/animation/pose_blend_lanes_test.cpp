// The blend's clip sampling in vector lanes, in plain C++ lanes, and through
// stored samples (sample_clip, then add_sample) must give the same bits and
// the same errors.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "animation_fixture.h"
#include "clip_sampling.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::error_of;

enum class BlendPath { fast, portable, stored };

struct LaneClip {
    const AnimationClip* clip = nullptr;
    float weight = 0.0f;
    float phase = 0.0f;
    ClipPlaybackControls controls;
};

// Blends the clips into `poses` along one path; returns the error, or "".
std::string blend_along(BlendPath path, std::vector<BonePose>& poses,
                        const SkeletonDefinition& skeleton, const std::vector<LaneClip>& clips) {
    return error_of([&] {
        PoseBlender blender;
        blender.begin(poses);
        for (const LaneClip& c : clips) {
            switch (path) {
                case BlendPath::fast:
                    blender.add_clip(c.weight, *c.clip, skeleton, c.phase, c.controls);
                    break;
                case BlendPath::portable:
                    blender.add_clip_portable(c.weight, *c.clip, skeleton, c.phase, c.controls);
                    break;
                case BlendPath::stored:
                    blender.add_sample(
                        {c.weight, sample_clip(*c.clip, skeleton, c.phase, c.controls)});
                    break;
            }
        }
        if (path == BlendPath::portable) {
            blender.finish_portable(poses);
        } else {
            blender.finish(poses);
        }
    });
}

std::vector<std::uint32_t> lane_bits(const float* v, std::size_t n) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(std::bit_cast<std::uint32_t>(v[i]));
    return out;
}

// Every field of every pose, bit for bit.
void expect_same_poses(const std::vector<BonePose>& a, const std::vector<BonePose>& b,
                       const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(lane_bits(a[i].local.data(), 16), lane_bits(b[i].local.data(), 16))
            << what << " pose " << i;
        EXPECT_EQ(lane_bits(a[i].translation.data(), 4), lane_bits(b[i].translation.data(), 4))
            << what << " pose " << i;
        EXPECT_EQ(lane_bits(a[i].rotation.data(), 4), lane_bits(b[i].rotation.data(), 4))
            << what << " pose " << i;
        EXPECT_EQ(lane_bits(a[i].translation_sum.data(), 4),
                  lane_bits(b[i].translation_sum.data(), 4))
            << what << " pose " << i;
        EXPECT_EQ(lane_bits(a[i].rotation_sum.data(), 4), lane_bits(b[i].rotation_sum.data(), 4))
            << what << " pose " << i;
        EXPECT_EQ(a[i].translated, b[i].translated) << what << " pose " << i;
        EXPECT_EQ(a[i].rotated, b[i].rotated) << what << " pose " << i;
    }
}

// The three paths agree on the error and, without one, on the poses.
void expect_paths_agree(const SkeletonDefinition& skeleton, const std::vector<LaneClip>& clips,
                        const std::string& what, const std::string& expected_error) {
    const std::vector<BonePose> fresh = make_bone_poses(skeleton);
    std::vector<BonePose> stored = fresh;
    const std::string stored_error = blend_along(BlendPath::stored, stored, skeleton, clips);
    EXPECT_EQ(stored_error, expected_error) << what;
    for (BlendPath path : {BlendPath::fast, BlendPath::portable}) {
        const std::string name = what + (path == BlendPath::fast ? " (fast)" : " (portable)");
        std::vector<BonePose> poses = fresh;
        EXPECT_EQ(blend_along(path, poses, skeleton, clips), stored_error) << name;
        expect_same_poses(poses, stored, name);
    }
}

// Node i trades places with i + 1 for odd i below the last; offsets vary.
SkeletonDefinition lanes_skeleton(std::uint32_t bones, std::mt19937& random) {
    std::uniform_real_distribution<float> offset(-3.0f, 3.0f);
    std::vector<test::SkeletonNodeSpec> nodes(bones);
    for (std::uint32_t i = 0; i < bones; ++i) {
        nodes[i].parent = static_cast<int>(i) - 1;
        std::uint32_t partner = i;
        if (i % 2 == 1 && i + 1 < bones) partner = i + 1;
        if (i % 2 == 0 && i > 0) partner = i - 1;
        nodes[i].mirror = static_cast<std::uint8_t>(partner);
        nodes[i].offset = {offset(random), offset(random), offset(random)};
    }
    return *read_skeleton_definition(test::write_skeleton(nodes));
}

AnimationClip lanes_clip(std::uint32_t bones, std::mt19937& random) {
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::uniform_int_distribution<std::uint32_t> pick(0, 7);
    test::ClipSpec spec;
    spec.intervals = 1 + pick(random) % 5;
    spec.loops = pick(random) % 2 == 0;
    spec.translation_mask =
        static_cast<std::uint32_t>(random()) & (bones == 32 ? ~0u : (1u << bones) - 1);
    spec.rotation_mask =
        static_cast<std::uint32_t>(random()) & (bones == 32 ? ~0u : (1u << bones) - 1);
    if (spec.translation_mask == 0 && spec.rotation_mask == 0) spec.rotation_mask = 0b10;
    const std::uint32_t frames = spec.intervals + (spec.loops ? 0 : 1);
    test::ClipKeys keys;
    for (std::uint32_t f = 0; f < frames; ++f) {
        std::vector<Float4> translations(bones), rotations(bones);
        for (std::uint32_t b = 0; b < bones; ++b) {
            translations[b] = {value(random), value(random), value(random), value(random)};
            // Now and then an exact zero, a negative zero, or the previous
            // frame's key turned round (a dot product of exactly minus one).
            switch (pick(random)) {
                case 0:
                    rotations[b] = {0.0f, -0.0f, 0.0f, -0.0f};
                    break;
                case 1:
                    if (f > 0) {
                        const Float4& p = keys.rotations[f - 1][b];
                        rotations[b] = {-p[0], -p[1], -p[2], -p[3]};
                        break;
                    }
                    [[fallthrough]];
                default:
                    rotations[b] = {value(random), value(random), value(random), value(random)};
            }
        }
        keys.translations.push_back(translations);
        keys.rotations.push_back(rotations);
    }
    return read_animation_clip(test::write_clip(spec, bones, keys), bones);
}

TEST(PoseBlendLanes, RandomClipsGiveTheStoredSamplesBits) {
    std::mt19937 random(20261217);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int trial = 0; trial < 300; ++trial) {
        const std::uint32_t bones = std::array<std::uint32_t, 5>{2, 3, 9, 31, 32}[trial % 5];
        const SkeletonDefinition skeleton = lanes_skeleton(bones, random);
        std::vector<AnimationClip> clips;
        const std::size_t count = 1 + static_cast<std::size_t>(random() % 4);
        for (std::size_t i = 0; i < count; ++i) clips.push_back(lanes_clip(bones, random));
        std::vector<LaneClip> blend;
        for (const AnimationClip& clip : clips) {
            LaneClip c;
            c.clip = &clip;
            c.weight = random() % 6 == 0 ? 0.0f : unit(random) * 2.0f;
            c.phase = clip.loops ? unit(random) * 0.999f : unit(random);
            c.controls.loop = clip.loops;
            c.controls.mirror = random() % 2 == 0;
            c.controls.reverse = random() % 3 == 0;
            blend.push_back(c);
        }
        expect_paths_agree(skeleton, blend, "trial " + std::to_string(trial), "");
        if (HasFailure()) break;
    }
}

// Faults anywhere in a bone's arithmetic, faults that come out only in a
// sum, values that must not count as faults, and which of two errors wins.
TEST(PoseBlendLanes, FaultsAndTheirOrderMatchTheStoredSamples) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    const float big = std::numeric_limits<float>::max();
    const std::string sample = "Animation sample requires finite arithmetic";
    const std::string pose = "Animation pose requires finite arithmetic";
    const std::string mismatch = "Animation sample channel/mask mismatch";
    const std::string permutation = "Animation mirror map is not a non-root permutation";
    // Nodes 1 and 2 are partners, node 3 its own.
    const SkeletonDefinition skeleton = *read_skeleton_definition(test::write_skeleton(
        {{-1, 0, {}}, {0, 2, {0.5f, 0, 0}}, {0, 1, {-0.5f, 0, 0}}, {0, 3, {0, 1, 0}}}));
    const SkeletonDefinition bad_offset = *read_skeleton_definition(test::write_skeleton(
        {{-1, 0, {}}, {0, 2, {0.5f, 0, 0}}, {0, 1, {-0.5f, 0, big}}, {0, 3, {0, 1, 0}}}));
    const SkeletonDefinition shared = *read_skeleton_definition(
        test::write_skeleton({{-1, 0, {}}, {0, 2, {}}, {0, 2, {}}, {0, 3, {}}}));
    test::ClipSpec spec;
    spec.intervals = 2;
    spec.translation_mask = 0b1110;
    spec.rotation_mask = 0b1110;
    const AnimationClip base = read_animation_clip(test::write_clip(spec, 4), 4);

    struct Change {
        int frame, bone;
        bool rotation;
        int lane;
        float value;
    };
    const struct {
        const char* name;
        std::vector<Change> changes;
        const SkeletonDefinition& skeleton;
        bool mirror;
        float weight;
        std::string message;
    } cases[] = {
        {"first key's x", {{0, 1, false, 0, inf}}, skeleton, false, 1.0f, sample},
        {"second key's z", {{1, 3, false, 2, nan}}, skeleton, true, 1.0f, sample},
        {"first key's w word", {{0, 2, false, 3, -inf}}, skeleton, false, 1.0f, sample},
        {"second key's w word", {{1, 2, false, 3, inf}}, skeleton, true, 1.0f, sample},
        {"rotation x", {{0, 1, true, 0, nan}}, skeleton, false, 1.0f, sample},
        {"rotation w", {{1, 3, true, 3, inf}}, skeleton, true, 1.0f, sample},
        {"a dot product that overflows",
         {{0, 2, true, 0, 3e38f}, {1, 2, true, 0, 3e38f}},
         skeleton,
         false,
         1.0f,
         sample},
        {"an offset sum that overflows",
         {{0, 1, false, 2, big}, {1, 1, false, 2, big}},
         bad_offset,
         true,
         1.0f,
         sample},
        {"w words at the float limit",
         {{0, 1, false, 3, big}, {1, 1, false, 3, big}},
         skeleton,
         false,
         3.0f,
         ""},
        {"a weighted translation that overflows",
         {{0, 3, false, 1, 3e38f}, {1, 3, false, 1, 3e38f}},
         skeleton,
         false,
         4.0f,
         pose},
        {"a weighted rotation that overflows",
         {{0, 1, true, 3, 1e19f}, {1, 1, true, 3, 1e19f}},
         skeleton,
         true,
         1e20f,
         pose},
        {"a fault before a mismatch",
         {{0, 1, true, 1, inf}, {1, 2, true, -1, 0}},
         skeleton,
         false,
         1.0f,
         sample},
        {"a mismatch before a fault",
         {{0, 1, false, -1, 0}, {0, 2, true, 1, inf}},
         skeleton,
         false,
         1.0f,
         mismatch},
        {"a fault before a shared partner", {{0, 1, false, 0, inf}}, shared, true, 1.0f, sample},
        {"a shared partner", {}, shared, true, 1.0f, permutation},
        {"a sample fault under a zero weight",
         {{1, 1, false, 1, inf}},
         skeleton,
         false,
         0.0f,
         sample},
    };
    for (const auto& c : cases) {
        AnimationClip clip = base;
        for (const Change& change : c.changes) {
            ClipBoneKey& key = clip.frames[change.frame].keys[change.bone];
            if (change.lane < 0) {
                // Drop the channel from this one key.
                (change.rotation ? key.has_rotation : key.has_translation) = false;
            } else {
                (change.rotation ? key.rotation : key.translation)[change.lane] = change.value;
            }
        }
        LaneClip blend;
        blend.clip = &clip;
        blend.weight = c.weight;
        blend.phase = 0.3f;
        blend.controls.mirror = c.mirror;
        expect_paths_agree(c.skeleton, {blend}, c.name, c.message);
    }
}

// The finish's checks and normalisation in both kinds of lanes, from poses
// and rotation sums at the edges of what they accept.
TEST(PoseBlendLanes, FinishGivesTheSameBitsAndErrorsInBothLanes) {
    const SkeletonDefinition skeleton = test::chain_skeleton(4);
    const std::vector<BonePose> fresh = make_bone_poses(skeleton);
    const float inf = std::numeric_limits<float>::infinity();
    const std::string finite = "Animation pose requires finite arithmetic";
    const auto with = [&](auto change) {
        std::vector<BonePose> poses = fresh;
        change(poses);
        return poses;
    };
    const auto rotation = [](Float4 q) {
        PoseContribution c;
        c.weight = 1.0f;
        for (std::uint32_t b = 1; b <= 3; ++b) {
            BoneSample bone;
            bone.bone = b;
            bone.has_rotation = b == 2;
            bone.rotation = q;
            c.sample.bones.push_back(bone);
        }
        return c;
    };
    const Float4 plain{0.1f, -0.2f, 0.3f, 0.9f};
    const struct {
        const char* name;
        std::vector<BonePose> poses;
        Float4 sum;
        std::string message;
    } cases[] = {
        {"fresh poses", fresh, plain, ""},
        {"bones out of order", with([](auto& p) { p[2].bone = 2; }), plain,
         "Animation pose bone indices must be consecutive"},
        {"an infinite bind offset", with([&](auto& p) { p[1].bind_offset[2] = -inf; }), plain,
         finite},
        {"a NaN translation word", with([](auto& p) { p[0].local[13] = std::nanf(""); }), plain,
         finite},
        {"a NaN translation", with([](auto& p) { p[2].translation[3] = std::nanf(""); }), plain,
         finite},
        {"an infinite rotation", with([&](auto& p) { p[0].rotation[1] = inf; }), plain, finite},
        {"not affine", with([](auto& p) { p[1].local[7] = 0.5f; }), plain,
         "Animation pose requires affine local transforms"},
        {"a sum whose square underflows",
         fresh,
         {1e-30f, 0, -1e-30f, 0},
         "Animation pose quaternion norm underflow"},
        {"a sum whose square is subnormal", fresh, {3e-22f, 0, 0, -2e-22f}, ""},
        {"a sum whose square overflows", fresh, {0, 2e19f, 0, 0}, finite},
        {"a large sum", fresh, {0, 1e19f, 0, -1e19f}, ""},
        {"negative zeros", fresh, {-0.0f, 0, -0.0f, 0}, ""},
    };
    for (const auto& c : cases) {
        std::vector<BonePose> fast = c.poses;
        std::vector<BonePose> portable = c.poses;
        const PoseContribution contribution = rotation(c.sum);
        const std::string fast_error = error_of([&] {
            PoseBlender blender;
            blender.begin(fast);
            blender.add_sample(contribution);
            blender.finish(fast);
        });
        EXPECT_EQ(fast_error, c.message) << c.name;
        EXPECT_EQ(error_of([&] {
                      PoseBlender blender;
                      blender.begin(portable);
                      blender.add_sample(contribution);
                      blender.finish_portable(portable);
                  }),
                  c.message)
            << c.name;
        expect_same_poses(fast, portable, c.name);
        if (fast_error.empty() && c.sum[1] == -0.2f) {
            // The rotation reaches the pose's matrix.
            EXPECT_NE(fast[1].local, c.poses[1].local) << c.name;
            EXPECT_TRUE(fast[1].rotated) << c.name;
        }
    }
}

}  // namespace
}  // namespace tovik
