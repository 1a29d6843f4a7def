/*
 * Builds small clip files in memory and checks what the reader makes of them: the decoded frames
 * when the bytes are consistent, or the exact error text when they are not. The fixture's writer
 * lays out a 112-byte header followed by the frames, and a channel takes four floats, 16 bytes,
 * per frame. Tests that need a damaged file patch bytes at fixed offsets after writing, so those
 * offsets depend on the masks chosen in the spec.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "animation_clip.h"
#include "animation_fixture.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::Bytes;
using test::ClipSpec;
using test::error_of;

TEST(ClipReader, RootRotationWithYawIsTwoChannelsOf32BytesPerFrame) {
    ClipSpec spec;
    spec.intervals = 2;
    spec.rotation_mask = 1;
    spec.yaw_word = 1;
    test::ClipKeys keys;
    keys.yaws = {0.5f, -1.0f, 2.0f};
    keys.rotations = {{{0, 0, 0.5f, 0.75f}}, {{0, 0, 0, 1}}, {{1, 0, 0, 0}}};
    const Bytes file = test::write_clip(spec, 3, keys);
    // Two intervals without looping give three frames, and each holds a yaw block and one
    // rotation: 2 * 16 = 32 bytes.
    ASSERT_EQ(file.size(), 112u + 32u * 3);
    const AnimationClip clip = read_animation_clip(file, 3);
    // The stride counts floats, not bytes: 8 floats are the 32 bytes.
    EXPECT_EQ(clip.stride, 8u);
    EXPECT_EQ(clip.bones, 3u);
    ASSERT_EQ(clip.frames.size(), 3u);
    EXPECT_TRUE(clip.frames[0].has_yaw);
    // The first float is the yaw angle; 7, 8 and 9 are filler that the writer appends and the
    // reader keeps.
    EXPECT_EQ(clip.frames[1].yaw, (Float4{-1.0f, 7.0f, 8.0f, 9.0f}));
    EXPECT_EQ(clip.frames[0].keys[0].rotation, (Float4{0, 0, 0.5f, 0.75f}));
    EXPECT_TRUE(clip.frames[0].keys[0].has_rotation);
    EXPECT_FALSE(clip.frames[0].keys[0].has_translation);
    EXPECT_FALSE(clip.frames[0].keys[1].has_rotation);
    EXPECT_EQ(clip.frames[0].keys.size(), 3u);
    EXPECT_EQ(clip.root_anchor_key(), spec.anchor);
    EXPECT_EQ(clip.header[12], file[12]);
}

TEST(ClipReader, YawWordWithoutRootRotationReadsNoYawBlock) {
    ClipSpec spec;
    // Bit 0 is clear, so bone 0 has no rotation and neither writer nor reader makes a yaw block.
    // The 8 floats are bone 0's translation and bone 1's rotation.
    spec.rotation_mask = 2;
    spec.translation_mask = 1;
    spec.yaw_word = 1;
    const Bytes file = test::write_clip(spec, 2);
    ASSERT_EQ(file.size(), 112u + 32u * 2);
    const AnimationClip clip = read_animation_clip(file, 2);
    EXPECT_EQ(clip.stride, 8u);
    EXPECT_FALSE(clip.frames[0].has_yaw);
    // The writer's formula for frame 1, bone 0: 0.5 * 1 + 0, 0.25 * 0, -0.125 * 1.
    EXPECT_EQ(clip.frames[1].keys[0].translation, (Float4{0.5f, 0, -0.125f, 1}));
}

TEST(ClipReader, FrameCountFollowsTheLoopFlag) {
    for (const bool loops : {true, false}) {
        ClipSpec spec;
        spec.intervals = 10;
        spec.loops = loops;
        spec.rotation_mask = 1;
        const AnimationClip clip = read_animation_clip(test::write_clip(spec, 1), 1);
        // A clip that does not loop stores one closing frame more than it has intervals.
        EXPECT_EQ(clip.frames.size(), loops ? 10u : 11u);
        EXPECT_EQ(clip.loops, loops);
    }
}

TEST(ClipReader, ZeroPaddingToTheNext2048BytesOnly) {
    ClipSpec spec;
    spec.intervals = 3;
    spec.translation_mask = 3;
    spec.pad = true;
    // Four frames of two translations take 128 bytes, so 240 with the header; the rest up to 2048
    // is zeros.
    Bytes padded = test::write_clip(spec, 2);
    ASSERT_EQ(padded.size(), 2048u);
    EXPECT_EQ(read_animation_clip(padded, 2).frames.size(), 4u);
    Bytes dirty = padded;
    dirty.back() = 1;
    EXPECT_EQ(error_of([&] { read_animation_clip(dirty, 2); }),
              "Clip payload extent does not match frame count");
    Bytes longer = padded;
    // Zeros alone are not enough: the padding must end at the first 2048-byte boundary after the
    // data. 4096 goes past it, and 1000 below stops short of it.
    longer.resize(4096, 0);
    EXPECT_EQ(error_of([&] { read_animation_clip(longer, 2); }),
              "Clip payload extent does not match frame count");
    Bytes shorter = padded;
    shorter.resize(1000);
    EXPECT_EQ(error_of([&] { read_animation_clip(shorter, 2); }),
              "Clip payload extent does not match frame count");
}

TEST(ClipReader, MaskBit31IsAcceptedForThirtyTwoBones) {
    ClipSpec spec;
    spec.translation_mask = 0x80000000u;
    spec.rotation_mask = 0x80000001u;
    const AnimationClip clip = read_animation_clip(test::write_clip(spec, 32), 32);
    EXPECT_TRUE(clip.frames[0].keys[31].has_translation);
    EXPECT_TRUE(clip.frames[0].keys[31].has_rotation);
    // Same masks, one bone fewer: bit 31 now names a bone that does not exist.
    EXPECT_EQ(error_of([&] { read_animation_clip(test::write_clip(spec, 31), 31); }),
              "Clip channel mask exceeds supplied skeleton");
}

TEST(ClipReader, ChecksRunInTheirOrder) {
    ClipSpec good;
    good.intervals = 2;
    good.translation_mask = 1;
    good.rotation_mask = 3;
    // Three channels make a stride of 12 and 48 bytes a frame; three frames give a 256-byte file.
    const Bytes base = test::write_clip(good, 2);
    ASSERT_NO_THROW(read_animation_clip(base, 2));
    // Patches a copy, so the cases do not see one another's damage.
    auto with_u32 = [&](std::size_t at, std::uint32_t v) {
        Bytes b = base;
        test::put_u32(b, at, v);
        return b;
    };
    auto with_f32 = [&](std::size_t at, float v) {
        Bytes b = base;
        test::put_f32(b, at, v);
        return b;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // 10,000 intervals on 32 bones: 320,000 bone frames pass check 8, and a
    // looping 10,000-frame clip passes the frame bound; both then fail the extent.
    ClipSpec big;
    big.intervals = 10000;
    big.loops = true;
    big.rotation_mask = 1;
    Bytes big_header = test::write_clip(big, 1);
    // Cutting to the bare header keeps the table small and leaves the payload too short for the
    // frame count, so an extent error shows that the earlier checks passed.
    big_header.resize(112);
    ClipSpec huge = big;
    huge.loops = false;
    Bytes huge_header = test::write_clip(huge, 1);
    huge_header.resize(112);
    ClipSpec wide;
    wide.intervals = 40000;
    wide.loops = true;
    wide.rotation_mask = 1;
    Bytes wide_header = test::write_clip(wide, 1);
    wide_header.resize(112);
    // Several rows break more than one rule, and the expected text shows which check comes first:
    // the 111 zero bytes also lack the version, and the 10,001-frame header also lacks its
    // payload.
    const struct {
        const char* name;
        Bytes file;
        std::uint32_t bones;
        std::string message;
    } cases[] = {
        {"111 bytes", Bytes(111, 0), 2, "Animation clip input outside bounded size"},
        {"above 64 MiB", Bytes(64 * 1024 * 1024 + 1, 0), 2,
         "Animation clip input outside bounded size"},
        {"no bones", base, 0, "Clip bone count must be 1..32"},
        {"33 bones", base, 33, "Clip bone count must be 1..32"},
        {"version 2", with_u32(0, 2), 2, "Only SKA version 3 is supported"},
        {"no intervals", with_u32(4, 0), 2, "Animation clip has no frame intervals"},
        {"zero period", with_f32(12, 0.0f), 2, "Clip frame period must be positive and finite"},
        {"negative period", with_f32(12, -1.0f), 2,
         "Clip frame period must be positive and finite"},
        {"infinite period", with_f32(12, inf), 2, "Clip frame period must be positive and finite"},
        {"NaN period", with_f32(12, std::nanf("")), 2,
         "Clip frame period must be positive and finite"},
        {"mask beyond bones", base, 1, "Clip channel mask exceeds supplied skeleton"},
        {"no channels",
         [&] {
             // Both masks are cleared but the stride word still says 12.
             Bytes b = with_u32(28, 0);
             test::put_u32(b, 32, 0);
             return b;
         }(),
         2, "Clip stride does not match channel layout"},
        {"stride off by one", with_u32(8, 13), 2, "Clip stride does not match channel layout"},
        {"10,001 frames", huge_header, 1, "Clip decoded frame count exceeds safety bound"},
        {"10,000 frames on 32 bones", big_header, 32,
         "Clip payload extent does not match frame count"},
        {"10,000 frames short", big_header, 1, "Clip payload extent does not match frame count"},
        {"40,000 frames", wide_header, 1, "Clip decoded frame count exceeds safety bound"},
        {"one byte short", Bytes(base.begin(), base.end() - 1), 2,
         "Clip payload extent does not match frame count"},
        {"infinite translation", with_f32(112 + 4, inf), 2, "Nonfinite clip channel value"},
        {"NaN rotation", with_f32(112 + 16 + 12, std::nanf("")), 2, "Nonfinite clip channel value"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { read_animation_clip(c.file, c.bones); }), c.message) << c.name;
    }
}

TEST(ClipReader, YawAngleIsCheckedButTheRestOfItsBlockIsNot) {
    ClipSpec spec;
    spec.rotation_mask = 1;
    spec.yaw_word = 7;
    Bytes file = test::write_clip(spec, 1);
    // These two floats follow the yaw angle in frame 0's yaw block; the rotation starts 16 bytes
    // in.
    test::put_f32(file, 112 + 4, std::nanf(""));
    test::put_f32(file, 112 + 8, std::numeric_limits<float>::infinity());
    test::put_f32(file, 112 + 16, 1e-40f);  // subnormal rotation component passes
    const AnimationClip clip = read_animation_clip(file, 1);
    EXPECT_TRUE(std::isnan(clip.frames[0].yaw[1]));
    EXPECT_EQ(clip.frames[0].keys[0].rotation[0], 1e-40f);
    // A frame is 32 bytes here, so this is the yaw angle of frame 1.
    test::put_f32(file, 112 + 32 + 0, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(error_of([&] { read_animation_clip(file, 1); }), "Nonfinite root yaw value");
}

}  // namespace
}  // namespace tovik
