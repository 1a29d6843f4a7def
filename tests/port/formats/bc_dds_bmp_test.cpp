/*
 * Checks the texture and image code from single compressed blocks up to files on disk: BC1 and BC3
 * decoding, DDS parsing, size probing from a file's first bytes, BMP encoding, and loading by path
 * with an optional archive in front. Block and DDS inputs are built in memory by bc1_block and
 * dds_header, so the expected pixels and sizes can be worked out by hand. Failures are compared by
 * exact message text, so rewording an exception breaks a test here. The file-system tests share a
 * fixture that owns a temporary folder and clears the archive host, which would otherwise carry
 * over from one test to the next.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "binary_writer.h"
#include "bc_blocks.h"
#include "bmp_writer.h"
#include "dds_image.h"
#include "error_text.h"
#include "image_files.h"
#include "png_fixture.h"

namespace tovik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgb = std::array<std::uint8_t, 3>;

// Reads four bytes as a little-endian number; at + 3 must lie inside b, because the vector is
// indexed without a check. The casts come before the shifts: a plain byte promotes to int, where
// 128 or more shifted by 24 does not fit.
std::uint32_t le32_at(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// Lays out one BC1 block: two 5:6:5 endpoint colours, then 32 index bits, two per texel with texel
// 0 in the lowest bits. The order of c0 and c1 matters, since their comparison selects the
// four-colour or the three-colour palette.
Bytes bc1_block(std::uint16_t c0, std::uint16_t c1, std::uint32_t indices) {
    Bytes b(8);
    put_u16_at(b, 0, c0);
    put_u16_at(b, 2, c1);
    put_u32_at(b, 4, indices);
    return b;
}

// With c0 > c1 entries 2 and 3 are thirds of the way between the endpoints: red 255 and 0 give 170
// and 85. Otherwise entry 2 is the midpoint, 255 / 2 = 127 rounded down, and entry 3 is black.
// Equal endpoints count as the second case.
TEST(BcBlocks, ColourPalettes) {
    struct Case {
        std::uint16_t c0, c1;
        // Set to get the four-colour palette whatever the order of the endpoints, as BC3 colour
        // blocks need.
        bool forced;
        std::array<Rgb, 4> want;
    };
    const Case cases[] = {
        {0xF800, 0x001F, false, {Rgb{255, 0, 0}, Rgb{0, 0, 255}, Rgb{170, 0, 85}, Rgb{85, 0, 170}}},
        {0x001F, 0xF800, false, {Rgb{0, 0, 255}, Rgb{255, 0, 0}, Rgb{127, 0, 127}, Rgb{0, 0, 0}}},
        {0x001F, 0xF800, true, {Rgb{0, 0, 255}, Rgb{255, 0, 0}, Rgb{85, 0, 170}, Rgb{170, 0, 85}}},
        // Bit replication: r5 = 16 -> 132, g6 = 33 -> 134, b5 = 1 -> 8.
        {std::uint16_t(16 << 11 | 33 << 5 | 1),
         std::uint16_t(16 << 11 | 33 << 5 | 1),
         false,
         {Rgb{132, 134, 8}, Rgb{132, 134, 8}, Rgb{132, 134, 8}, Rgb{0, 0, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bc1_palette(c.c0, c.c1, c.forced), c.want) << c.c0 << " " << c.c1;
}

// The first alpha being larger gives six steps of a seventh, so 255 * 6 / 7 = 218 rounded down.
// Otherwise there are four steps of a fifth, 255 / 5 = 51 and so on, and the last two entries are
// fixed at 0 and 255. Equal endpoints take the second form, which is why 100, 100 still ends in 0,
// 255.
TEST(BcBlocks, AlphaPalettes) {
    EXPECT_EQ(bc3_alpha_palette(0, 255),
              (std::array<std::uint8_t, 8>{0, 255, 51, 102, 153, 204, 0, 255}));
    EXPECT_EQ(bc3_alpha_palette(255, 0),
              (std::array<std::uint8_t, 8>{255, 0, 218, 182, 145, 109, 72, 36}));
    EXPECT_EQ(bc3_alpha_palette(100, 100),
              (std::array<std::uint8_t, 8>{100, 100, 100, 100, 100, 100, 0, 255}));
}

TEST(BcBlocks, Bc1ThreeColourIndexThreeIsTransparentBlackButBc3TakesItsAlpha) {
    // Every texel uses index 3 (all index bits set).
    const Bytes bc1 = bc1_block(0x1234, 0x1234, 0xFFFFFFFFu);
    const Bytes rgba1 = decode_bc_texture(bc1, 4, 4, 8);
    for (std::size_t t = 0; t < 16; ++t)
        EXPECT_EQ(Bytes(rgba1.begin() + 4 * t, rgba1.begin() + 4 * t + 4), (Bytes{0, 0, 0, 0}))
            << t;

    // BC3 with the same colour bytes: four-colour, index 3 = (c0 + 2 c1) / 3 = c0;
    // alpha indices 0 .. 7 then 7, 6, ... give the alpha palette in order.
    Bytes bc3(16, 0);
    // Endpoints 0 and 255 in rising order select the alpha palette that ends in fixed 0 and 255,
    // so indices 6 and 7 are covered too.
    bc3[0] = 0;
    bc3[1] = 255;
    std::uint64_t bits = 0;
    // Packs sixteen 3-bit indices, texel 0 lowest, into 48 bits. Texel 8 gets 15 - 8 = 7 and texel
    // 15 gets 0, so the second half runs backwards and swapped halves would show.
    for (unsigned t = 0; t < 16; ++t) bits |= std::uint64_t(t < 8 ? t : 15 - t) << (3 * t);
    // The 48 bits fill bytes 2 to 7, lowest byte first; the colour block follows at byte 8.
    for (int i = 0; i < 6; ++i) bc3[2 + i] = std::uint8_t(bits >> (8 * i));
    std::copy(bc1.begin(), bc1.end(), bc3.begin() + 8);
    const Bytes rgba3 = decode_bc_texture(bc3, 4, 4, 16);
    const auto alphas = bc3_alpha_palette(0, 255);
    // The expected colour comes from the forced palette, because the plain one would give black at
    // index 3 for these equal endpoints.
    const Rgb colour = bc1_palette(0x1234, 0x1234, true)[3];
    for (unsigned t = 0; t < 16; ++t) {
        EXPECT_EQ(rgba3[4 * t], colour[0]);
        EXPECT_EQ(rgba3[4 * t + 1], colour[1]);
        EXPECT_EQ(rgba3[4 * t + 2], colour[2]);
        EXPECT_EQ(rgba3[4 * t + 3], alphas[t < 8 ? t : 15 - t]) << t;
    }
}

TEST(BcBlocks, EdgeBlocksAreClippedAndTexelsFollowRowMajorIndices) {
    // 6 x 6: four blocks, each a single colour, so every texel shows which block
    // it came from; index t of block 0 picks colour 0 or 1 to check the layout.
    const std::uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    Bytes level;
    for (int b = 0; b < 4; ++b) {
        const std::uint32_t indices =
            b == 0 ? 0x00001010u : 0;  // texels 2 and 6 of block 0 use index 1
        // With c1 at 0 each colour is the larger endpoint, so the blocks are four-colour and index
        // 1 is opaque black, not transparent.
        const Bytes block = bc1_block(colours[b], 0x0000, indices);
        level.insert(level.end(), block.begin(), block.end());
    }
    const Bytes rgba = decode_bc_texture(level, 6, 6, 8);
    ASSERT_EQ(rgba.size(), 6u * 6 * 4);
    const Rgb expanded[4] = {Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}, Rgb{255, 255, 255}};
    for (unsigned y = 0; y < 6; ++y) {
        for (unsigned x = 0; x < 6; ++x) {
            // Two blocks span the width of 6, so texel (4, 1) belongs to block 1 and texel (1, 4)
            // to block 2. Only the first two columns or rows of an edge block fall inside the
            // image.
            const unsigned block = (y / 4) * 2 + x / 4;
            Rgb want = expanded[block];
            // For block 0 both x and y are below 4, so y * 4 + x is the texel's index inside the
            // block; the image itself has a stride of 6.
            if (block == 0 && (y * 4 + x == 2 || y * 4 + x == 6)) want = Rgb{0, 0, 0};
            const std::size_t at = (y * 6 + x) * 4;
            EXPECT_EQ((Rgb{rgba[at], rgba[at + 1], rgba[at + 2]}), want) << x << "," << y;
            EXPECT_EQ(rgba[at + 3], 255);
        }
    }
}

// Sizes round up to whole blocks, so 6 x 6 takes 2 * 2 * 8 = 32 bytes and a 1 x 1 level still
// takes a full block.
TEST(BcBlocks, LevelSizesAndErrors) {
    EXPECT_EQ(bc_level_size(6, 6, 8), 32u);
    EXPECT_EQ(bc_level_size(1, 1, 16), 16u);
    EXPECT_EQ(bc_level_size(8192, 4, 16), 2048u * 16);
    // Each side has 2^30 blocks, and 2^60 * 16 = 2^64 is one more than 64 bits hold. The result
    // must stay at the maximum: a wrapped size of 0 would let data of any length pass a truncation
    // check.
    EXPECT_EQ(bc_level_size(0xFFFFFFFFu, 0xFFFFFFFFu, 16), 0xFFFFFFFFFFFFFFFFull);
    struct Case {
        std::size_t bytes;
        std::uint32_t w, h, block;
        const char* message;
    };
    // The truncated rows are one byte short of the need: 31 of 32 for 6 x 6 in BC1, and 15 of 16
    // for a single BC3 block.
    const Case cases[] = {
        {8, 4, 4, 4, "Block-compressed texture: 4 bytes a block (BC1 8, BC3 16)"},
        {8, 4, 4, 0, "Block-compressed texture: 0 bytes a block (BC1 8, BC3 16)"},
        {8, 0, 4, 8, "Block-compressed texture of no size"},
        {8, 4, 0, 8, "Block-compressed texture of no size"},
        {31, 6, 6, 8, "Block-compressed level truncated"},
        {15, 1, 1, 16, "Block-compressed level truncated"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::error_of([&] { decode_bc_texture(Bytes(c.bytes), c.w, c.h, c.block); }),
                  c.message);
    EXPECT_EQ(test::error_of([] { check_bc_block_size(12); }),
              "Block-compressed texture: 12 bytes a block (BC1 8, BC3 16)");
}

// A DDS header of 128 bytes (plus the DX10 extension when a DXGI format is given).
struct DdsLayout {
    std::uint32_t width = 4, height = 4;
    // Null means an uncompressed layout described by bit_count and masks; otherwise it must point
    // to at least four characters.
    const char* fourcc = nullptr;
    // Written only when fourcc is "DX10"; for other layouts it has no effect.
    std::uint32_t dxgi = 0;
    // Kept apart from mips so that a header can hold a level count without the flag that makes it
    // valid, or the flag with a count of 0.
    bool mip_flag = false;
    std::uint32_t mips = 0;
    std::uint8_t pf_flags = 0;
    std::uint32_t bit_count = 0;
    // In the order red, green, blue, alpha; a zero mask means the channel is absent.
    std::array<std::uint32_t, 4> masks{};
};

// Returns the header only, 128 bytes or 148 with the DX10 extension, so tests append pixel data at
// the end. The 128 bytes are the 4-byte magic and a 124-byte structure, whose own size is stored
// at offset 4.
Bytes dds_header(const DdsLayout& s) {
    Bytes b(128, 0);
    std::memcpy(b.data(), "DDS ", 4);
    put_u32_at(b, 4, 124);
    // The base flags mark size and pixel format as present; 0x20000 says that the level count at
    // offset 28 is to be used.
    put_u32_at(b, 8, 0x1007 | (s.mip_flag ? 0x20000 : 0));
    put_u32_at(b, 12, s.height);
    put_u32_at(b, 16, s.width);
    put_u32_at(b, 28, s.mips);
    put_u32_at(b, 76, 32);
    b[80] = s.pf_flags;
    if (s.fourcc != nullptr) {
        // The four-character code counts only with this flag, which is added to whatever flags the
        // layout asked for.
        b[80] |= 0x04;
        std::memcpy(b.data() + 84, s.fourcc, 4);
    }
    put_u32_at(b, 88, s.bit_count);
    for (int i = 0; i < 4; ++i) put_u32_at(b, 92 + 4 * i, s.masks[i]);
    if (s.fourcc != nullptr && std::string(s.fourcc) == "DX10") {
        b.resize(148, 0);
        put_u32_at(b, 128, s.dxgi);
        // Resource dimension 3 is a 2D texture, and the array size of 1 at offset 140 makes it a
        // single image.
        put_u32_at(b, 132, 3);
        put_u32_at(b, 140, 1);
    }
    return b;
}

TEST(DdsReader, BlockCompressedLevelsStopAfterTheOneByOneLevel) {
    struct Case {
        DdsLayout layout;
        std::size_t data_bytes;
        std::vector<std::size_t> level_sizes;
    };
    // Level sides halve, rounding down but not below 1: 5 x 3 in BC1 gives 16 bytes, then 2 x 1
    // and 1 x 1 at 8 each, 32 in all. A count of 5 still yields three levels, and a missing flag
    // or a count of 0 yields one.
    const Case cases[] = {
        {{5, 3, "DXT1", 0, true, 3}, 32, {16, 8, 8}},
        {{5, 3, "DXT1", 0, true, 5}, 32, {16, 8, 8}},
        {{5, 3, "DXT1", 0, false, 3}, 16, {16}},
        {{5, 3, "DXT1", 0, true, 0}, 16, {16}},
        {{8, 8, "DXT5", 0, true, 9}, 112, {64, 16, 16, 16}},
        {{8, 4, "DX10", 71, true, 2}, 24, {16, 8}},
        {{4, 4, "DX10", 78, false, 0}, 16, {16}},
    };
    for (const Case& c : cases) {
        Bytes file = dds_header(c.layout);
        const std::size_t header = file.size();
        for (std::size_t i = 0; i < c.data_bytes; ++i) file.push_back(std::uint8_t(i));
        const auto levels = read_dds_levels(file);
        ASSERT_TRUE(levels.has_value()) << c.layout.fourcc;
        EXPECT_EQ(levels->width, c.layout.width);
        EXPECT_EQ(levels->height, c.layout.height);
        std::vector<std::size_t> sizes;
        std::size_t offset = header;
        for (const auto& level : levels->levels) {
            sizes.push_back(level.size());
            // Levels are views into the caller's buffer, packed without gaps after the header. The
            // file bytes must therefore outlive them and must not be resized while they are in
            // use.
            EXPECT_EQ(level.data(), file.data() + offset);
            offset += level.size();
        }
        EXPECT_EQ(sizes, c.level_sizes) << c.layout.fourcc << " " << c.layout.mips;
    }
}

TEST(DdsReader, UncompressedFilesScaleEachMaskedChannel) {
    struct Case {
        const char* name;
        DdsLayout layout;
        std::uint32_t pixel;
        Bytes rgba;
    };
    // Channels are scaled from their mask's range to 0..255, rounding down: 512 * 255 / 1023 gives
    // 127. A channel with no mask reads as 255, and so does alpha when its flag is not set, even
    // if an alpha mask is given.
    const Case cases[] = {
        {"RGBA masks with alpha",
         {1, 1, nullptr, 0, false, 0, 0x41, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
         0x80402010u,
         {0x10, 0x20, 0x40, 0x80}},
        {"no alpha flag is opaque",
         {1, 1, nullptr, 0, false, 0, 0x40, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
         0x00112233u,
         {0x11, 0x22, 0x33, 255}},
        {"10-bit red 1023",
         {1, 1, nullptr, 0, false, 0, 0x40, 32, {0x3FF, 0xFFC00, 0x3FF00000, 0}},
         0x3FFu,
         {255, 0, 0, 255}},
        {"10-bit red 512",
         {1, 1, nullptr, 0, false, 0, 0x40, 32, {0x3FF, 0xFFC00, 0x3FF00000, 0}},
         512u,
         {127, 0, 0, 255}},
        {"zero mask is full",
         {1, 1, nullptr, 0, false, 0, 0x40, 32, {0xFF, 0, 0, 0}},
         0x7Fu,
         {127, 255, 255, 255}},
        {"DX10 R8G8B8A8", {1, 1, "DX10", 28}, 0x04030201u, {1, 2, 3, 4}},
        {"DX10 B8G8R8A8 swaps red and blue", {1, 1, "DX10", 87}, 0x04030201u, {3, 2, 1, 4}},
    };
    for (const Case& c : cases) {
        Bytes file = dds_header(c.layout);
        file.resize(file.size() + 4);
        // The pixel goes in the last four bytes, lowest byte first, which works for both header
        // lengths. Thus 0x04030201 is stored as 1, 2, 3, 4, and a BGRA format reads red from the
        // third byte.
        put_u32_at(file, file.size() - 4, c.pixel);
        const Image image = read_dds(file);
        EXPECT_EQ(image.width, 1u);
        EXPECT_EQ(image.rgba, c.rgba) << c.name;
        EXPECT_EQ(read_image(file).rgba, c.rgba) << c.name;
    }
}

TEST(DdsReader, DecodesLevelZeroOfBlockCompressedFiles) {
    Bytes file = dds_header({4, 4, "DXT1", 0, true, 3});
    // 0xE4 is 11 10 01 00 in binary; read from the low end it gives indices 0, 1, 2, 3, so the
    // first row shows the whole palette.
    const Bytes block = bc1_block(0xF800, 0x001F, 0x000000E4u);  // first row: indices 0, 1, 2, 3
    file.insert(file.end(), block.begin(), block.end());
    file.insert(file.end(), 16, 0);  // the 2 x 2 and 1 x 1 levels
    const Image image = read_dds(file);
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.height, 4u);
    EXPECT_EQ(Bytes(image.rgba.begin(), image.rgba.begin() + 16),
              (Bytes{255, 0, 0, 255, 0, 0, 255, 255, 170, 0, 85, 255, 85, 0, 170, 255}));
}

TEST(DdsReader, RejectsBadFilesWithTheirMessages) {
    // Appends zero bytes after the header; the truncation cases pass one byte fewer than their
    // layout needs.
    auto with_pixels = [](DdsLayout layout, std::size_t bytes) {
        Bytes f = dds_header(layout);
        f.resize(f.size() + bytes);
        return f;
    };
    // The wrong header size is tried on an uncompressed and on a block-compressed file, each
    // otherwise complete, so that the size field alone causes the failure.
    Bytes bad_header_size = with_pixels({1, 1, nullptr, 0, false, 0, 0x40, 32, {0xFF, 0, 0, 0}}, 4);
    put_u32_at(bad_header_size, 4, 128);
    Bytes bad_header_size_bc = with_pixels({4, 4, "DXT1"}, 8);
    put_u32_at(bad_header_size_bc, 4, 0);
    Bytes dx10_cut = dds_header({1, 1, "DX10", 28});
    // 140 bytes end inside the 20-byte DX10 extension, after the format word but before the array
    // size.
    dx10_cut.resize(140);

    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    };
    // Two levels of 8 x 8 BC1 need 32 + 8 = 40 bytes, so 39 must fail although level zero is
    // whole. The 8193 row has far too little data as well, which shows that the size limit is
    // checked before the data length.
    const std::vector<Case> cases = {
        {"4-byte file", {'D', 'D', 'S', ' '}, "Not a DDS file"},
        {"no magic", Bytes(200, 0), "Not a DDS file"},
        {"header size 128", bad_header_size, "Invalid DDS header size"},
        {"BC header size 0", bad_header_size_bc, "Invalid DDS header size"},
        {"width 0", with_pixels({0, 4, "DXT1"}, 8), "DDS size outside 1..8192"},
        {"height 8193", with_pixels({4, 8193, nullptr, 0, false, 0, 0x40, 32}, 4),
         "DDS size outside 1..8192"},
        {"BC1 data short", with_pixels({8, 8, "DXT1"}, 31), "Truncated DDS image data"},
        {"BC1 mip short", with_pixels({8, 8, "DXT1", 0, true, 2}, 39), "Truncated DDS image data"},
        {"BC3 DX10 data short", with_pixels({4, 4, "DX10", 77}, 15), "Truncated DDS image data"},
        {"RGBA data short",
         with_pixels({2, 2, nullptr, 0, false, 0, 0x41, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
                     15),
         "Truncated DDS image data"},
        {"16-bit masks",
         with_pixels({1, 1, nullptr, 0, false, 0, 0x40, 16, {0xF800, 0x07E0, 0x001F, 0}}, 4),
         "Unsupported DDS pixel format; use uncompressed 24-bit RGB or 32-bit RGBA"},
        {"no RGB flag", with_pixels({1, 1, nullptr, 0, false, 0, 0x00, 32, {0xFF, 0, 0, 0}}, 4),
         "Unsupported DDS pixel format; use uncompressed 24-bit RGB or 32-bit RGBA"},
        {"DXT3", with_pixels({4, 4, "DXT3"}, 16),
         "Unsupported DDS fourcc; use uncompressed 32-bit RGBA, BC1 (DXT1) or BC3 (DXT5)"},
        {"DX10 header cut", dx10_cut, "Truncated DDS DX10 header"},
        {"DX10 float format", with_pixels({1, 1, "DX10", 2}, 16),
         "Unsupported DDS DXGI format 2; use R8G8B8A8_UNORM, B8G8R8A8_UNORM, BC1_UNORM or "
         "BC3_UNORM"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::error_of([&] { read_dds(c.file); }), c.message) << c.name;
    // Once the magic matches, a short header is an error. Without a full magic, or for a valid DDS
    // that is not block-compressed, the result is empty instead, so callers can try another route.
    EXPECT_EQ(test::error_of([] {
                  read_dds_levels(Bytes{'D', 'D', 'S', ' ', 0});
              }),
              "Truncated DDS header");
    EXPECT_FALSE(read_dds_levels(Bytes{'D', 'D', 'S'}).has_value());
    EXPECT_FALSE(
        read_dds_levels(with_pixels({1, 1, nullptr, 0, false, 0, 0x40, 32}, 4)).has_value());
}

// 0 stands for anything that is not BC1 or BC3, and sRGB variants share the block size of their
// linear forms.
TEST(DdsReader, BlockSizeByCode) {
    struct Case {
        const char* name;
        Bytes file;
        std::uint32_t block;
    };
    Bytes dx10_short = dds_header({4, 4, "DX10", 71});
    // 131 bytes leave three of the format word's four, which gives 0 and not an exception.
    dx10_short.resize(131);
    const std::vector<Case> cases = {
        {"no fourcc", dds_header({4, 4, nullptr, 0, false, 0, 0x40, 32}), 0},
        {"DXT1", dds_header({4, 4, "DXT1"}), 8},
        {"DXT5", dds_header({4, 4, "DXT5"}), 16},
        {"DXT3", dds_header({4, 4, "DXT3"}), 0},
        {"DX10 BC1", dds_header({4, 4, "DX10", 71}), 8},
        {"DX10 BC1 sRGB", dds_header({4, 4, "DX10", 72}), 8},
        {"DX10 BC3", dds_header({4, 4, "DX10", 77}), 16},
        {"DX10 BC3 sRGB", dds_header({4, 4, "DX10", 78}), 16},
        {"DX10 BC2", dds_header({4, 4, "DX10", 74}), 0},
        {"DX10 without its format word", dx10_short, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(dds_block_size(c.file), c.block) << c.name;
    Bytes cut = dds_header({4, 4, "DXT1"});
    // 86 bytes end inside the code at offset 84, and 83 bytes end inside the flags word at offset
    // 80; both throw, unlike the short DX10 extension above.
    cut.resize(86);
    EXPECT_EQ(test::error_of([&] { dds_block_size(cut); }), "Truncated image file");
    cut.resize(83);
    EXPECT_EQ(test::error_of([&] { dds_block_size(cut); }), "Truncated image file");
}

TEST(ImageInfo, ReadsSizesFromTheFirstBytes) {
    const Bytes png = test::make_png({300, 200, 8, 6, 0, 0, 0, {}}, {});
    Bytes png_late_ihdr = test::png_file({{"tEXt", {'a', 0, 'b'}},
                                          {"IHDR", test::ihdr_data({1, 1, 8, 6, 0, 0, 0, {}})},
                                          {"IDAT", {}},
                                          {"IEND", {}}});
    const Bytes dds = dds_header({640, 480, "DXT5"});
    struct Case {
        const char* name;
        Bytes head;
        ImageInfo info;
        std::string error;
    };
    // 24 bytes are enough for a PNG: signature 8, chunk header 8, width and height 4 each. A DDS
    // needs 20, as its width ends there; the block size is then 0 because the code lies further
    // on, so 0 does not prove the file uncompressed.
    const std::vector<Case> cases = {
        {"PNG", Bytes(png.begin(), png.begin() + 24), {300, 200, 0}, ""},
        {"DDS with its whole header", dds, {640, 480, 16}, ""},
        {"DDS of 20 bytes", Bytes(dds.begin(), dds.begin() + 20), {640, 480, 0}, ""},
        {"DDS of 19 bytes", Bytes(dds.begin(), dds.begin() + 19), {}, "Truncated DDS header"},
        {"PNG of 23 bytes", Bytes(png.begin(), png.begin() + 23), {}, "PNG without IHDR first"},
        {"PNG with a text chunk first", png_late_ihdr, {}, "PNG without IHDR first"},
        {"BMP", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, {}, "Not a PNG or DDS file"},
    };
    for (const Case& c : cases) {
        if (!c.error.empty()) {
            EXPECT_EQ(test::error_of([&] { read_image_info(c.head); }), c.error) << c.name;
            continue;
        }
        const ImageInfo info = read_image_info(c.head);
        EXPECT_EQ(info.width, c.info.width) << c.name;
        EXPECT_EQ(info.height, c.info.height) << c.name;
        EXPECT_EQ(info.block_size, c.info.block_size) << c.name;
    }
    EXPECT_EQ(test::error_of([] {
                  read_image(Bytes{'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
              }),
              "Not a PNG file");
}

TEST(Bmp, HeaderAndPixelsAsGiven) {
    const Bytes pixels = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                          13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    // Three by two pixels of four bytes make 24, and the 14-byte and 40-byte headers bring the
    // file to 78. Rows of 32-bit pixels need no padding.
    const Bytes file = encode_bmp(3, 2, pixels);
    ASSERT_EQ(file.size(), 54u + 24);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(le32_at(file, 2), 78u);
    EXPECT_EQ(le32_at(file, 6), 0u);
    EXPECT_EQ(le32_at(file, 10), 54u);
    EXPECT_EQ(le32_at(file, 14), 40u);
    EXPECT_EQ(le32_at(file, 18), 3u);
    // A negative height marks rows stored top to bottom, which lets the pixels follow in the order
    // given.
    EXPECT_EQ(std::int32_t(le32_at(file, 22)), -2);
    // Two 16-bit fields read as one number: one plane in the low half, 32 bits a pixel in the high
    // half.
    EXPECT_EQ(le32_at(file, 26), 1u | 32u << 16);
    EXPECT_EQ(le32_at(file, 30), 0u);
    EXPECT_EQ(le32_at(file, 34), 24u);
    EXPECT_EQ(Bytes(file.begin() + 38, file.begin() + 54), Bytes(16, 0));
    EXPECT_EQ(Bytes(file.begin() + 54, file.end()), pixels);
}

TEST(Bmp, DimensionLimits) {
    EXPECT_EQ(encode_bmp(16384, 1, Bytes(16384 * 4)).size(), 54u + 16384 * 4);
    EXPECT_EQ(encode_bmp(1, 16384, Bytes(16384 * 4)).size(), 54u + 16384 * 4);
    struct Case {
        std::uint32_t w, h;
        std::size_t bytes;
    };
    // Zero sides are refused even with a matching length of 0, and 2 x 2 takes exactly 16 bytes,
    // so both 15 and 17 fail.
    for (const Case& c : {Case{16385, 1, 16385 * 4}, Case{1, 16385, 16385 * 4}, Case{0, 1, 0},
                          Case{1, 0, 0}, Case{2, 2, 15}, Case{2, 2, 17}}) {
        EXPECT_EQ(test::error_of([&] { encode_bmp(c.w, c.h, Bytes(c.bytes)); }),
                  "Invalid BMP dimensions or data")
            << c.w << "x" << c.h << " " << c.bytes;
    }
}

// Gives each test its own empty folder and removes it afterwards.
class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Named for the run too: two runs at once must not share the folder.
        dir_ = std::filesystem::temp_directory_path() /
               ("tovik_image_files_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(std::random_device{}()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // The host is a borrowed pointer to an object on a test's stack. Clearing it here keeps
        // the next test from reaching a destroyed one when a test ends before its own reset.
        set_image_archive_host(nullptr);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

TEST_F(ImageFiles, WritesAndLoadsPngAndBmp) {
    Image image{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
    const auto png = dir_ / "a.png";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before write_png_file opens the same path.
    std::ofstream(png)
        << "old content that is longer than the new file would be, to see it replaced";
    write_png_file(png, image);
    const Image back = load_image_file(png);
    EXPECT_EQ(back.rgba, image.rgba);
    const ImageInfo info = read_image_file_info(png);
    EXPECT_EQ(info.width, 2u);
    EXPECT_EQ(info.height, 1u);

    const auto bmp = dir_ / "a.bmp";
    write_bmp(bmp, 2, 1, image.rgba);
    EXPECT_EQ(read_image_bytes(bmp), encode_bmp(2, 1, image.rgba));
}

TEST_F(ImageFiles, FailuresNameThePath) {
    const auto missing = dir_ / "missing.png";
    const auto no_dir = dir_ / "no" / "such" / "dir.png";
    EXPECT_EQ(test::error_of([&] { read_image_bytes(missing); }),
              "Cannot open image " + missing.string());
    EXPECT_EQ(test::error_of([&] { load_image_file(missing); }),
              "Cannot open image " + missing.string());
    EXPECT_EQ(test::error_of([&] { read_image_file_info(missing); }),
              "Cannot open image " + missing.string());
    EXPECT_EQ(test::error_of([&] {
                  write_png_file(no_dir, Image{1, 1, {1, 2, 3, 4}});
              }),
              "Cannot create " + no_dir.string());
    // One pixel needs four bytes and gets three. The last check of this test shows that the
    // refused image leaves no file behind.
    EXPECT_EQ(test::error_of([&] {
                  write_png_file(dir_ / "x.png", Image{1, 1, {1, 2, 3}});
              }),
              "Invalid image for PNG");
    EXPECT_EQ(test::error_of([&] { write_bmp(no_dir, 1, 1, Bytes(4)); }),
              "Cannot create extracted script " + no_dir.string() + " (no such file or directory)");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "x.png"));
}

// An archive holding one member, "mods/pack.zip/t.png", and nothing else.
class OneMemberArchive : public ImageArchiveHost {
public:
    explicit OneMemberArchive(Bytes member) : member_(std::move(member)) {}
    std::optional<Bytes> read_member(const std::filesystem::path& path) override {
        if (!inside(path)) return std::nullopt;
        if (path.filename() != "t.png")
            throw std::runtime_error("Cannot open " + path.string() +
                                     " (no such member in pack.zip)");
        return member_;
    }
    Prefix read_member_prefix(const std::filesystem::path& path, std::uint64_t count) override {
        // Recorded before the path is looked at, so requests for outside or unknown paths are
        // counted too.
        prefix_counts.push_back(count);
        if (!inside(path)) return {};
        // The true flag with no bytes says that the path belongs to the archive but the member
        // does not exist, which differs from the default answer above.
        if (path.filename() != "t.png") return {true, std::nullopt};
        // The count is cut to the member's size, since a small image can be shorter than the
        // prefix asked for.
        return {true, Bytes(member_.begin(),
                            member_.begin() +
                                std::ptrdiff_t(std::min<std::uint64_t>(count, member_.size())))};
    }
    std::vector<std::uint64_t> prefix_counts;

private:
    // Compares the parent path by its text, so only direct children written in exactly this form
    // count as inside.
    static bool inside(const std::filesystem::path& p) {
        return p.parent_path() == "mods/pack.zip";
    }
    Bytes member_;
};

TEST_F(ImageFiles, ArchiveMembersComeBeforeTheFileSystem) {
    const Bytes png = write_png(Image{3, 2, Bytes(24, 7)});
    OneMemberArchive archive(png);
    EXPECT_EQ(set_image_archive_host(&archive), nullptr);
    EXPECT_EQ(read_image_bytes("mods/pack.zip/t.png"), png);
    EXPECT_EQ(load_image_file("mods/pack.zip/t.png").rgba, Bytes(24, 7));
    EXPECT_EQ(read_image_file_info("mods/pack.zip/t.png").width, 3u);
    // One entry shows that only the info call asked for a prefix; 148 bytes cover a DDS header
    // with its DX10 extension. The check has to precede the u.png info lookup, which would add
    // another request.
    EXPECT_EQ(archive.prefix_counts, (std::vector<std::uint64_t>{148}));
    // The host's own exception text passes through for a full read, while the info call below
    // reports a missing member in the loader's words.
    EXPECT_EQ(test::error_of([] { read_image_bytes("mods/pack.zip/u.png"); }),
              "Cannot open " + std::filesystem::path("mods/pack.zip/u.png").string() +
                  " (no such member in pack.zip)");
    EXPECT_EQ(test::error_of([] { read_image_file_info("mods/pack.zip/u.png"); }),
              "Cannot open image " + std::filesystem::path("mods/pack.zip/u.png").string());
    // Outside the archive the file system answers.
    const auto file = dir_ / "b.png";
    write_png_file(file, Image{1, 1, {9, 9, 9, 9}});
    EXPECT_EQ(load_image_file(file).rgba, (Bytes{9, 9, 9, 9}));
    // The setter returns the previous host, and unhooking it here comes before archive goes out of
    // scope.
    EXPECT_EQ(set_image_archive_host(nullptr), &archive);
}

}  // namespace
}  // namespace tovik
