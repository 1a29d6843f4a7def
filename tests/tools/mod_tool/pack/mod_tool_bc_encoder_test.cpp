// The BC1/BC3 encoder's blocks byte for byte, its fits on the edge cases of
// the alpha and colour palettes, the edge texels of partial blocks and the
// DDS file around a level chain.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bc_blocks.h"
#include "error_text.h"
#include "mod_tool_bc_encoder.h"

namespace mod_tool_bc_encoder_test {

using namespace tovik::mod_tool;
using tovik::test::error_of;
using Bytes = std::vector<std::uint8_t>;

// Tests the block encoder from RGBA8 pixels to finished blocks, and the DDS writer that puts a
// header before them. compress_bc splits an image into 4 x 4 blocks of 8 or 16 bytes, and the
// tests also call the colour and alpha fits directly to compare their end points, indices and
// squared errors. Expected bytes follow from the block formats, so a change in rounding or in the
// choice between equal fits shows up here. u32_at reads a little-endian header field by its offset
// from the start of the file and needs four bytes there.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

TEST(BcEncoder, OneColourAndTwoColourBlocksAreByteExact) {
    const Bytes one = {200, 100, 50, 255};
    // The 1 x 1 image fills its whole block with one colour, so both end points are equal and all
    // indices are 0. Each end point is stored low byte first.
    EXPECT_EQ(compress_bc(one, 1, 1, 8), (Bytes{0x26, 0xC3, 0x26, 0xC3, 0, 0, 0, 0}));
    BlockColours flat{};
    flat.fill({200, 100, 50});
    const Bc1ColourFit fit = encode_bc1_colour_block(flat);
    EXPECT_EQ(fit.c0, 0xC326);
    EXPECT_EQ(fit.c1, 0xC326);
    // The stored colour widens back to 198, 101, 49. That is off by 2, 1 and 1, so a texel costs 4
    // + 1 + 1 = 6 and 16 texels cost 96.
    EXPECT_EQ(fit.error, 96);

    // Top two rows black, bottom two white.
    Bytes split(4 * 4 * 4, 0);
    // 32 bytes are 8 texels, or two rows. The black ones also have alpha 0, which leaves no trace
    // in the block.
    for (std::size_t i = 32; i < split.size(); ++i) split[i] = 255;
    // White is the larger end point and comes first, so black is index 1: four 2-bit ones make
    // 0x55 for each of the top two rows.
    EXPECT_EQ(compress_bc(split, 4, 4, 8), (Bytes{0xFF, 0xFF, 0, 0, 0x55, 0x55, 0, 0}));
    BlockColours colours{};
    for (int k = 0; k < 16; ++k) colours[k] = k < 8 ? std::array<int, 3>{0, 0, 0} : std::array<int, 3>{255, 255, 255};
    EXPECT_EQ(encode_bc1_colour_block(colours).error, 0);
}

TEST(BcEncoder, AlphaPartsTakeTheBetterOfTheTwoPalettes) {
    struct Case {
        const char* name;
        BlockAlphas alphas;
        int a0, a1;
    };
    BlockAlphas all200;
    all200.fill(200);
    BlockAlphas ends{};
    // Both palettes hold 0 and 255 exactly; the expected ends 255, 0 are those of the eight-value
    // one.
    for (int k = 0; k < 16; ++k) ends[k] = k % 2 ? 255 : 0;
    BlockAlphas three{};
    // Ends in falling order give eight blended values; otherwise there are six, plus fixed 0 and
    // 255. With 128 as both ends, the second kind meets all three values exactly.
    for (int k = 0; k < 16; ++k) three[k] = k < 6 ? 0 : k < 11 ? 128 : 255;
    BlockAlphas steps{};
    for (int k = 0; k < 16; ++k) steps[k] = (k % 4) * 10;
    const Case cases[] = {
        {"all 200", all200, 200, 200},
        {"0 and 255", ends, 255, 0},
        {"0, 128, 255", three, 128, 128},
        {"0, 10, 20, 30", steps, 10, 30},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 8> part{};
        encode_bc3_alpha_block(part, c.alphas);
        EXPECT_EQ(part[0], c.a0) << c.name;
        EXPECT_EQ(part[1], c.a1) << c.name;
        // The index field holds the fit's nearest entries.
        std::uint64_t bits = 0;
        // The indices take six bytes, lowest first: 16 texels of 3 bits make 48 bits.
        for (int i = 0; i < 6; ++i) bits |= std::uint64_t(part[2 + i]) << (8 * i);
        const Bc3AlphaFit fit = fit_bc3_alpha(c.alphas, part[0], part[1]);
        for (int k = 0; k < 16; ++k) EXPECT_EQ((bits >> (3 * k)) & 7u, fit.indices[k]) << c.name;
    }
    // The nearest blend to 128 is 145, which is 17 away, and five texels hold 128: 5 * 17 * 17.
    EXPECT_EQ(fit_bc3_alpha(three, 255, 0).error, 5 * 289);
    // The palette is 30, 0, 25, 21, 17, 12, 8, 4. A 10 costs 4 and a 20 costs 1, four times each,
    // which makes 20. On the tie the lower index is taken.
    EXPECT_EQ(fit_bc3_alpha(steps, 30, 0).error, 20);
    EXPECT_EQ(fit_bc3_alpha(steps, 30, 0).indices[1], 5);  // 10 ties between 12 and 8
    // The palette is 10, 30, 14, 18, 22, 26, 0, 255, so just the 20s miss, by 2: 4 * 4 = 16. That
    // beats 20, which is why this case expects 10, 30.
    EXPECT_EQ(fit_bc3_alpha(steps, 10, 30).error, 16);
    // The all-200 part: indices all 0.
    std::array<std::uint8_t, 8> part{};
    encode_bc3_alpha_block(part, all200);
    EXPECT_EQ(part, (std::array<std::uint8_t, 8>{200, 200, 0, 0, 0, 0, 0, 0}));
}

TEST(BcEncoder, PartialBlocksRepeatTheLastColumnAndRow) {
    // 5 x 5: a red last column, a blue last row; every other texel grey.
    Bytes pixels(5 * 5 * 4, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            std::uint8_t* p = &pixels[(y * 5 + x) * 4];
            // The column is tested first, so the corner texel is red and the right-hand blocks
            // hold no blue.
            const std::array<std::uint8_t, 4> c = x == 4   ? std::array<std::uint8_t, 4>{255, 0, 0, 255}
                                                : y == 4 ? std::array<std::uint8_t, 4>{0, 0, 255, 255}
                                                         : std::array<std::uint8_t, 4>{128, 128, 128, 255};
            std::copy(c.begin(), c.end(), p);
        }
    const Bytes bc1 = compress_bc(pixels, 5, 5, 8);
    // Five texels need two blocks each way, so there are four blocks, stored row by row: the right
    // one starts at byte 8 and the lower left one at 16.
    ASSERT_EQ(bc1.size(), 32u);
    EXPECT_EQ(compress_bc(pixels, 5, 5, 16).size(), 64u);
    // The right block holds red only, the bottom one blue only: one colour each.
    const Bytes red = compress_bc(Bytes{255, 0, 0, 255}, 1, 1, 8);
    const Bytes blue = compress_bc(Bytes{0, 0, 255, 255}, 1, 1, 8);
    EXPECT_EQ(Bytes(bc1.begin() + 8, bc1.begin() + 16), red);
    EXPECT_EQ(Bytes(bc1.begin() + 16, bc1.begin() + 24), blue);
    // And the game's decoder shows them back at those texels.
    const Bytes shown = tovik::decode_bc_texture(bc1, 5, 5, 8);
    // The offsets pick the red byte of the top right texel and the blue byte of the bottom left
    // one.
    EXPECT_EQ(shown[(0 * 5 + 4) * 4 + 0], 255);
    EXPECT_EQ(shown[(4 * 5 + 0) * 4 + 2], 255);
}

TEST(BcEncoder, Rgb565RoundsHalvesAwayAndClamps) {
    EXPECT_EQ(pack_rgb565(255, 255, 255), 0xFFFF);
    // Values out of range are clamped before packing: -10 gives 0 and 300 gives the full green
    // field of 63.
    EXPECT_EQ(pack_rgb565(-10, 300, 0), 0x07E0);
    // 200 * 31 / 255 rounds to 24, 100 * 63 / 255 to 25 and 50 * 31 / 255 to 6, which pack to
    // 0xC326.
    EXPECT_EQ(pack_rgb565(200, 100, 50), 0xC326);
    // The end points go in rising order and come back with the larger one first, which keeps the
    // block in its four-colour form.
    EXPECT_EQ(fit_bc1_colours(BlockColours{}, 0x0000, 0xFFFF).c0, 0xFFFF);
}

TEST(BcEncoder, RefusesBadSizes) {
    // Four bytes are right for one texel, so the block size is the sole cause of the error.
    EXPECT_EQ(error_of([] { compress_bc(Bytes(4), 1, 1, 4); }),
              "Block-compressed texture: 4 bytes a block (BC1 8, BC3 16)");
    // With a zero side the empty buffer does match width * height * 4, yet it is refused; 2 x 2
    // needs 16 bytes, not 15.
    for (const auto& [w, h, n] : {std::array<std::uint32_t, 3>{0, 1, 0}, {1, 0, 0}, {2, 2, 15}})
        EXPECT_EQ(error_of([&] { compress_bc(Bytes(n), w, h, 8); }),
                  "Block compression: the image is not width * height RGBA8 texels");
}

TEST(DdsWriter, WritesTheHeaderAndLevels) {
    // The levels are 4 x 4, 2 x 2 and 1 x 1, and each still takes one whole block. The file is
    // thus 128 + 3 * 8 = 152 bytes.
    BlockTexture t{4, 4, 8, {Bytes(8, 1), Bytes(8, 2), Bytes(8, 3)}};
    const Bytes dds = write_dds(t);
    ASSERT_EQ(dds.size(), 152u);
    EXPECT_EQ(std::string(dds.begin(), dds.begin() + 4), "DDS ");
    EXPECT_EQ(u32_at(dds, 4), 124u);
    EXPECT_EQ(u32_at(dds, 8), 0x000A1007u);
    EXPECT_EQ(u32_at(dds, 12), 4u);
    EXPECT_EQ(u32_at(dds, 16), 4u);
    EXPECT_EQ(u32_at(dds, 20), 8u);
    EXPECT_EQ(u32_at(dds, 28), 3u);
    EXPECT_EQ(u32_at(dds, 76), 32u);
    EXPECT_EQ(u32_at(dds, 80), 4u);
    EXPECT_EQ(std::string(dds.begin() + 84, dds.begin() + 88), "DXT1");
    EXPECT_EQ(u32_at(dds, 108), 0x401008u);
    // The fill values 1 and 3 show that the levels follow the header in order, largest first.
    EXPECT_EQ(dds[128], 1);
    EXPECT_EQ(dds[151], 3);
    // With one level left, the field at 108 loses the bits that it carried for a chain.
    t.levels.resize(1);
    const Bytes single = write_dds(t);
    EXPECT_EQ(u32_at(single, 108), 0x1000u);
    EXPECT_EQ(u32_at(single, 28), 1u);

    // The second level is 4 x 4, a single block of 16 bytes, so 32 is refused.
    const BlockTexture bc3{8, 8, 16, {Bytes(64), Bytes(32)}};
    EXPECT_EQ(error_of([&] { write_dds(bc3); }), "DDS level size mismatch");
    const Bytes dxt5 = write_dds(BlockTexture{8, 8, 16, {Bytes(64), Bytes(16)}});
    EXPECT_EQ(std::string(dxt5.begin() + 84, dxt5.begin() + 88), "DXT5");
    EXPECT_EQ(dxt5.size(), 128u + 64u + 16u);
    EXPECT_EQ(error_of([] { write_dds(BlockTexture{4, 4, 4, {Bytes(4)}}); }),
              "A DDS holds BC1 (8) or BC3 (16) blocks");
    EXPECT_EQ(error_of([] { write_dds(BlockTexture{0, 4, 8, {Bytes(8)}}); }), "Invalid image for DDS");
    EXPECT_EQ(error_of([] { write_dds(BlockTexture{4, 4, 8, {}}); }), "Invalid image for DDS");
}

}  // namespace mod_tool_bc_encoder_test
