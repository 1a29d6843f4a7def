/*
 * Checks upload_texture_levels, which turns a Texture into a description plus one pointer and row
 * pitch per mip level. Block-compressed levels pass through by pointer, or are decoded into
 * owned_levels when the device or the texture size rules compression out; already decoded pixels
 * are pointed at directly. Since the upload borrows memory, the Texture and the TextureUpload must
 * both be alive when create_on hands the pointers to a recording device and returns the stored
 * bytes. The last test damages sizes and compares the error text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bc_blocks.h"
#include "bc_texture_upload.h"
#include "error_text.h"
#include "recording_device.h"

namespace tovik {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A texture with block-compressed levels of pseudo-random blocks.
Texture compressed_texture(std::uint32_t w, std::uint32_t h, std::uint32_t block,
                           std::uint32_t levels) {
    Texture t;
    t.width = w;
    t.height = h;
    t.block_size = block;
    // The fixed seed gives equal bytes for equal arguments, so failures repeat. Bits 16 to 23 are
    // taken because the low bits of such a generator cycle quickly.
    std::uint32_t seed = 12345;
    for (std::uint32_t i = 0; i < levels; ++i) {
        // Each side halves but stops at 1: 16 x 4 goes to 8 x 2, 4 x 1, 2 x 1 and 1 x 1. Without
        // the clamp the 2 x 1 level would have height 0.
        Bytes level(bc_level_size(std::max(1u, w >> i), std::max(1u, h >> i), block));
        for (auto& b : level) b = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        t.block_compressed_levels.push_back(level);
    }
    return t;
}

// Creates the texture on the recording device the way a renderer does and
// returns what the device stored, one packed image per level.
std::vector<Bytes> create_on(gfx::RecordingDevice& device, const TextureUpload& up) {
    const auto texture = device.create_texture(up.desc, up.levels.data(), {"replacement texture"});
    // The reference cast throws std::bad_cast if the device made another texture type. The stored
    // images are copied out because the local handle ends with this function.
    return dynamic_cast<gfx::RecordingTexture&>(*texture).subresources;
}

TEST(TextureUpload, CompressedLevelsGoToADeviceThatTakesThem) {
    struct Case {
        const char* name;
        std::uint32_t w, h, block, levels;
        bool with_mips;
        std::uint8_t format;
        std::vector<std::uint32_t> pitches;
    };
    // A pitch is blocks per row times block size, a partial block counting as whole: BC1 at 8 x 8
    // has 2 blocks of 8 bytes, so 16, and its smaller levels have one block, so 8. The number of
    // pitches is also the expected level count, hence a single one where mips are left out.
    const Case cases[] = {
        {"BC1 8x8 with mips", 8, 8, 8, 4, true, 6, {16, 8, 8, 8}},
        {"BC1 8x8 level 0 only", 8, 8, 8, 4, false, 6, {16}},
        {"BC3 16x4 with mips", 16, 4, 16, 5, true, 7, {64, 32, 16, 16, 16}},
    };
    for (const Case& c : cases) {
        const Texture t = compressed_texture(c.w, c.h, c.block, c.levels);
        gfx::RecordingDevice device;
        const TextureUpload up = upload_texture_levels(&device, t, c.with_mips);
        EXPECT_EQ(up.desc.format, c.format) << c.name;
        EXPECT_EQ(up.desc.mip_levels, c.pitches.size()) << c.name;
        EXPECT_EQ(up.desc.width, c.w);
        EXPECT_EQ(up.desc.height, c.h);
        EXPECT_EQ(up.desc.array_layers, 1u);
        EXPECT_EQ(up.desc.samples, 1u);
        EXPECT_EQ(up.desc.usage, 0);
        EXPECT_EQ(up.desc.bind, 8u);
        // This path must not copy: nothing is owned, and the pointers compared below are those of
        // the texture's own vectors.
        EXPECT_TRUE(up.owned_levels.empty()) << c.name;
        ASSERT_EQ(up.levels.size(), c.pitches.size()) << c.name;
        for (std::size_t i = 0; i < up.levels.size(); ++i) {
            EXPECT_EQ(up.levels[i].data, t.block_compressed_levels[i].data())
                << c.name << " level " << i;
            EXPECT_EQ(up.levels[i].row_pitch, c.pitches[i]) << c.name << " level " << i;
        }
        const std::vector<Bytes> stored = create_on(device, up);
        for (std::size_t i = 0; i < stored.size(); ++i)
            EXPECT_EQ(stored[i], t.block_compressed_levels[i]) << c.name;
    }
}

TEST(TextureUpload, CompressedLevelsAreDecodedWhenTheDeviceCannotTakeThem) {
    gfx::RecordingDevice bc_device;
    gfx::RecordingDevice plain_device("plain", gfx::Capabilities{true, false});
    struct Case {
        const char* name;
        gfx::RecordingDevice* device;
        std::uint32_t w, h, block, levels;
    };
    // Three separate reasons force decoding: a device without the capability, a side that is not a
    // multiple of 4 (in 8 x 6 just the height), and a null device.
    const Case cases[] = {
        {"device without block compression", &plain_device, 8, 8, 8, 4},
        {"6x6 on a device with block compression", &bc_device, 6, 6, 16, 3},
        {"8x6 on a device with block compression", &bc_device, 8, 6, 8, 4},
        {"no device", nullptr, 8, 8, 16, 4},
    };
    for (const Case& c : cases) {
        const Texture t = compressed_texture(c.w, c.h, c.block, c.levels);
        const TextureUpload up = upload_texture_levels(c.device, t, true);
        EXPECT_EQ(up.desc.format, 1) << c.name;
        EXPECT_EQ(up.desc.mip_levels, c.levels) << c.name;
        ASSERT_EQ(up.owned_levels.size(), c.levels) << c.name;
        for (std::uint32_t i = 0; i < c.levels; ++i) {
            // Decoded rows take 4 bytes a pixel without padding, so the 6 x 6 texture has pitches
            // 24, 12 and 4.
            const std::uint32_t w = std::max(1u, c.w >> i), h = std::max(1u, c.h >> i);
            EXPECT_EQ(up.owned_levels[i],
                      decode_bc_texture(t.block_compressed_levels[i], w, h, c.block))
                << c.name;
            // The pointers refer into the same upload object, so they have to stay valid when it
            // is returned by value.
            EXPECT_EQ(up.levels[i].data, up.owned_levels[i].data()) << c.name;
            EXPECT_EQ(up.levels[i].row_pitch, w * 4) << c.name;
        }
        gfx::RecordingDevice sink("sink", gfx::Capabilities{true, false});
        const std::vector<Bytes> stored = create_on(c.device != nullptr ? *c.device : sink, up);
        for (std::uint32_t i = 0; i < c.levels; ++i)
            EXPECT_EQ(stored[i], up.owned_levels[i]) << c.name;
    }
}

TEST(TextureUpload, DecodedTexturesPointAtTheirLevels) {
    Texture t;
    t.width = 4;
    t.height = 2;
    t.rgba = Bytes(32, 1);
    // mips leaves out level 0: mips[0] is the 2 x 1 level and mips[1] the 1 x 1 level. The fill
    // values differ so that a level taken from the wrong place shows.
    t.mips = {Bytes(8, 2), Bytes(4, 3)};
    gfx::RecordingDevice device;
    const TextureUpload with = upload_texture_levels(&device, t, true);
    EXPECT_EQ(with.desc.format, 1);
    EXPECT_EQ(with.desc.mip_levels, 3u);
    ASSERT_EQ(with.levels.size(), 3u);
    EXPECT_EQ(with.levels[0].data, t.rgba.data());
    EXPECT_EQ(with.levels[0].row_pitch, 16u);
    EXPECT_EQ(with.levels[1].data, t.mips[0].data());
    EXPECT_EQ(with.levels[1].row_pitch, 8u);
    EXPECT_EQ(with.levels[2].data, t.mips[1].data());
    EXPECT_EQ(with.levels[2].row_pitch, 4u);
    const std::vector<Bytes> stored = create_on(device, with);
    EXPECT_EQ(stored[0], t.rgba);
    EXPECT_EQ(stored[2], t.mips[1]);

    const TextureUpload without = upload_texture_levels(nullptr, t, false);
    EXPECT_EQ(without.desc.mip_levels, 1u);
    ASSERT_EQ(without.levels.size(), 1u);
    EXPECT_EQ(without.levels[0].data, t.rgba.data());
}

TEST(TextureUpload, RejectsInconsistentTextures) {
    Texture no_size;
    Texture bad_block = compressed_texture(4, 4, 8, 1);
    bad_block.block_size = 12;
    Texture no_levels = compressed_texture(4, 4, 8, 0);
    Texture short_mip = compressed_texture(8, 8, 8, 3);
    // Level 2 is 2 x 2 but still takes one whole 8-byte block, so 7 bytes remain. The table uses
    // this texture twice, because a level that was not asked for is not measured.
    short_mip.block_compressed_levels[2].pop_back();
    Texture long_level0 = compressed_texture(8, 8, 16, 1);
    long_level0.block_compressed_levels[0].push_back(0);
    Texture bad_rgba_mip;
    bad_rgba_mip.width = 4;
    bad_rgba_mip.height = 4;
    bad_rgba_mip.rgba = Bytes(64);
    bad_rgba_mip.mips = {Bytes(16), Bytes(8)};  // the 1 x 1 level holds 4 bytes
    Texture short_rgba = bad_rgba_mip;
    // The bad 1 x 1 mip was copied along, but the case asks for no mips, so level 0 with 60 of 64
    // bytes is what gets reported.
    short_rgba.rgba.resize(60);

    struct Case {
        const char* name;
        const Texture* texture;
        bool with_mips;
        std::string message;
    };
    const Case cases[] = {
        {"no size", &no_size, true, "Texture upload of no size"},
        {"block size 12", &bad_block, true,
         "Block-compressed texture: 12 bytes a block (BC1 8, BC3 16)"},
        {"no compressed levels", &no_levels, true, "Block-compressed texture without levels"},
        {"short last mip", &short_mip, true, "Block-compressed level size mismatch"},
        {"short last mip, mips not asked for", &short_mip, false, ""},
        {"level 0 one byte long", &long_level0, false, "Block-compressed level size mismatch"},
        {"RGBA mip of the wrong size", &bad_rgba_mip, true, "Decoded mip level size mismatch"},
        {"RGBA mip ignored without mips", &bad_rgba_mip, false, ""},
        {"RGBA level 0 short", &short_rgba, false, "Decoded texture size mismatch"},
    };
    gfx::RecordingDevice device;
    for (const Case& c : cases)
        EXPECT_EQ(test::error_of([&] { upload_texture_levels(&device, *c.texture, c.with_mips); }),
                  c.message)
            << c.name;
}

}  // namespace
}  // namespace tovik
