/*
 * Tests the TDX texture decoder on files built from known palettes, indices and texels, so the
 * expected colours come straight from the stored records. palettized and true_colour describe a
 * file, test::write_tdx turns the description into bytes, decode_tdx decodes them, and
 * expect_levels compares the result level by level. The refusal tests patch fields of a valid file
 * and compare the whole error message. Later tests cover the shared decode hook, which has to be
 * reset after use, HOG members whose frames run past their listed length, and the way from decoded
 * levels to PNG.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "error_text.h"
#include "png_image.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"

namespace tovik {
namespace {

using test::error_of;
using test::store_u16;
using test::store_u32;
using test::store_u64;
using Bytes = std::vector<std::uint8_t>;

// The colour a palette index must decode to, straight from the stored records.
Bytes expected_level(const Bytes& palette, const Bytes& indices, bool alpha) {
    // A palette of 1024 bytes has 256 records of 4 bytes. These are stored in a permuted order, so
    // the index goes through palette_record_of; the 16 records of a 4-bit palette are taken in
    // order.
    const bool palette256 = palette.size() == 1024;
    Bytes out;
    for (std::uint8_t index : indices) {
        const std::uint32_t r = palette256 ? test::palette_record_of(index) : index;
        const std::uint8_t a = palette[r * 4 + 3];
        out.insert(out.end(), palette.begin() + r * 4, palette.begin() + r * 4 + 3);
        // A stored alpha of 128 means opaque, so smaller values are doubled and the rest saturate:
        // 64 gives 128, 127 gives 254, 200 gives 255. Without alpha the stored value is ignored.
        out.push_back(!alpha ? 255 : a >= 128 ? 255 : std::uint8_t(a * 2));
    }
    return out;
}

// A palettized fixture with every level in the given modes.
test::TdxFixture palettized(std::uint16_t format, std::uint16_t w, std::uint16_t h, std::uint16_t t,
                            const std::vector<TdxLevelMode>& modes, std::uint32_t frames = 1) {
    test::TdxFixture f = test::palettized_fixture(format, w, h, t, modes);
    const std::uint32_t colours = format == 4 ? 16 : 256;
    for (std::uint32_t k = 0; k < frames; ++k) {
        test::TdxFixtureFrame frame;
        // The second argument is the alpha of the colours: 64, 112 and 160 for frames 0 to 2, 208
        // for frame 3, while frame 4 would wrap to 0.
        frame.palette = test::ramp_palette(colours, std::uint8_t(0x40 + 0x30 * k));
        for (std::size_t i = 0; i < modes.size(); ++i)
            frame.levels.push_back(
                {modes[i], test::counting_indices(w >> i, h >> i, colours, std::uint32_t(i + k))});
        f.frames.push_back(frame);
    }
    return f;
}

test::TdxFixture true_colour(std::uint16_t format, std::uint16_t w, std::uint16_t h,
                             const Bytes& texels, std::uint16_t flags = 0) {
    test::TdxFixture f;
    f.format = format;
    f.width = w;
    f.height = h;
    f.flags = flags;
    // Rounds up to whole units of 64 texels: a width of 8 or 64 gives 1, 65 gives 2.
    f.sampling_width = std::uint16_t((w + 63) / 64);
    f.frames.push_back({{}, {}, texels});
    return f;
}

// Compares level 0 with rgba and the smaller levels with mips, which does not hold level 0: level
// i is mips[i - 1]. The frame number picks the fixture's side alone, so t must already be the
// texture of that frame.
void expect_levels(const Texture& t, const test::TdxFixture& f, std::size_t frame = 0) {
    const auto& fr = f.frames[frame];
    const bool alpha = (f.flags & 6) != 0;
    ASSERT_EQ(t.mips.size(), fr.levels.size() - 1);
    EXPECT_EQ(t.rgba, expected_level(fr.palette, fr.levels[0].indices, alpha));
    for (std::size_t i = 1; i < fr.levels.size(); ++i)
        EXPECT_EQ(t.mips[i - 1], expected_level(fr.palette, fr.levels[i].indices, alpha))
            << "level " << i;
}

TEST(TdxDecoder, PalettizedFormatsDecodeEveryLevel) {
    using M = TdxLevelMode;
    struct Case {
        const char* name;
        std::uint16_t format, w, h, t;
        std::vector<M> modes;
    };
    const Case cases[] = {
        {"8-bit 16x16", 8, 16, 16, 2, {M::words8}},
        {"8-bit 64x32", 8, 64, 32, 2, {M::words8}},
        {"8-bit 512x512", 8, 512, 512, 8, {M::words8}},
        {"8-bit 256x256 words mips", 8, 256, 256, 4, {M::words8, M::words8, M::words8, M::words8}},
        {"8-bit direct mips", 8, 64, 64, 2, {M::words8, M::direct8, M::direct8, M::direct8}},
        {"8-bit 512x512 six mips",
         8,
         512,
         512,
         8,
         {M::words8, M::words8, M::words8, M::words8, M::words8, M::direct8, M::direct8}},
        {"4-bit 32x32 words", 4, 32, 32, 2, {M::words4}},
        {"4-bit 16x16 direct", 4, 16, 16, 2, {M::direct4}},
        {"4-bit 256x128 words", 4, 256, 128, 4, {M::words4}},
        {"4-bit mips", 4, 128, 128, 2, {M::words4, M::words4, M::direct4, M::direct4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TdxFixture f = palettized(c.format, c.w, c.h, c.t, c.modes);
        const Texture t = decode_tdx(test::write_tdx(f).bytes);
        EXPECT_EQ(t.width, c.w);
        EXPECT_EQ(t.height, c.h);
        EXPECT_FALSE(t.alpha);
        EXPECT_EQ(t.frame_count, 1u);
        EXPECT_TRUE(t.raw_alpha.empty());
        expect_levels(t, f);
    }
}

TEST(TdxDecoder, SplitTextureOnlyAtItsFullWidth) {
    test::TdxFixture f = palettized(8, 1024, 64, 16, {TdxLevelMode::words8});
    f.split = true;
    // The first packet carries 12 rows and the second the rest. The limit is half the level, which
    // the last check meets with 32 rows.
    f.split_rows = 12;
    const Texture t = decode_tdx(test::write_tdx(f).bytes);
    EXPECT_EQ(t.width, 1024u);
    expect_levels(t, f);

    // The same size with one transfer is refused by its width.
    test::TdxFile one = test::write_tdx(f);
    // Offset 36 holds the transfer count. Without a second transfer the file counts as an ordinary
    // texture, for which 1024 is too wide.
    store_u16(one.bytes, 36, 1);
    EXPECT_EQ(error_of([&] { decode_tdx(one.bytes); }),
              "Unsupported TDX dimensions; expected supported powers of two");
    // The second packet must continue the first one's texels.
    test::TdxFile moved = test::write_tdx(f);
    // The word 84 bytes into a packet says where its texels lie; 0 is no longer the place behind
    // the first packet's rows.
    store_u32(moved.bytes, moved.level_packets[1] + 84, 0);
    EXPECT_EQ(error_of([&] { decode_tdx(moved.bytes); }), "Unsupported TDX split transfer layout");
    // A first packet of half the level or more is no split.
    f.split_rows = 32;
    EXPECT_EQ(error_of([&] { decode_tdx(test::write_tdx(f).bytes); }),
              "Unsupported TDX mipmaps, animation or transfer count");
}

TEST(TdxDecoder, AlphaOfPalettizedTexturesKeepsRawAlphaAbove128) {
    test::TdxFixture f = palettized(8, 16, 16, 2, {TdxLevelMode::words8});
    f.flags = 2;
    // 200 is above the opaque value 128, so the decoded 255 loses it; raw_alpha then keeps the
    // stored byte for each of the 16 x 16 texels.
    f.frames[0].palette = test::ramp_palette(256, 200);
    const Texture t = decode_tdx(test::write_tdx(f).bytes);
    EXPECT_TRUE(t.alpha);
    expect_levels(t, f);
    ASSERT_EQ(t.raw_alpha.size(), 1u);
    EXPECT_EQ(t.raw_alpha[0], Bytes(256, 200));

    // Exactly 128 still maps to 255 without loss, so no raw copy is kept.
    f.frames[0].palette = test::ramp_palette(256, 128);
    EXPECT_TRUE(decode_tdx(test::write_tdx(f).bytes).raw_alpha.empty());
}

TEST(TdxDecoder, TrueColourTexels) {
    // 32-bit: stored alpha 127 -> 254, 128 -> 255, 200 -> 255; raw alpha kept
    // only when some stored alpha exceeds 128.
    struct Case {
        std::uint8_t stored, out;
        bool raw_kept;
    };
    for (const Case c :
         {Case{0, 0, false}, Case{127, 254, false}, Case{128, 255, false}, Case{200, 255, true}}) {
        Bytes texels;
        for (int j = 0; j < 64; ++j) texels.insert(texels.end(), {1, 2, 3, c.stored});
        // The flags are 0 here, yet alpha is expected: 32-bit texels carry their own.
        const Texture t = decode_tdx(test::write_tdx(true_colour(32, 8, 8, texels)).bytes);
        EXPECT_TRUE(t.alpha);
        EXPECT_EQ(t.rgba[3], c.out) << int(c.stored);
        EXPECT_EQ(t.rgba[0], 1);
        EXPECT_EQ(t.raw_alpha.size(), c.raw_kept ? 1u : 0u);
    }
    // 24-bit: black texels turn transparent only with the alpha flag.
    for (const std::uint16_t flags : {0, 2, 4}) {
        Bytes texels(16 * 8 * 3, 0);
        // Byte 3 is the red of the second texel, which makes it 9, 0, 0 and no longer black. Its
        // alpha must stay 255 with the flags too, while that of the black first texel turns to 0.
        texels[3] = 9;
        const Texture t = decode_tdx(test::write_tdx(true_colour(24, 16, 8, texels, flags)).bytes);
        EXPECT_EQ(t.alpha, flags != 0);
        EXPECT_EQ(t.rgba[3], flags != 0 ? 0 : 255);
        EXPECT_EQ((Bytes{t.rgba[4], t.rgba[7]}), (Bytes{9, 255}));
        EXPECT_TRUE(t.raw_alpha.empty());
    }
}

// Up to 2047 zero bytes may follow the frames; 2048 are refused, and so is a short padding with
// one nonzero byte. error_of gives an empty string when nothing is thrown, which is how the
// accepted rows are checked.
TEST(TdxDecoder, PaddingAfterTheFrames) {
    struct Case {
        std::uint32_t padding;
        int nonzero_at;  // -1: all zero
        const char* error;
    };
    const Case cases[] = {{0, -1, ""},
                          {2047, -1, ""},
                          {2048, -1, "Invalid TDX frame length or padding"},
                          {16, 15, "Invalid TDX frame length or padding"}};
    for (const Case& c : cases) {
        test::TdxFixture f = palettized(4, 32, 32, 2, {TdxLevelMode::words4});
        f.padding = c.padding;
        Bytes bytes = test::write_tdx(f).bytes;
        if (c.nonzero_at >= 0) bytes[bytes.size() - c.padding + c.nonzero_at] = 1;
        EXPECT_EQ(error_of([&] { decode_tdx(bytes); }), c.error) << c.padding;
    }
}

TEST(TdxDecoder, MipChainsMayEndWithEmptyLevels) {
    using M = TdxLevelMode;
    struct Case {
        std::uint16_t format, size;
        std::vector<M> modes;
        std::size_t mips;
    };
    // Direct 4-bit levels of 4 x 4 and 2 x 2 and 8-bit levels of 2 x 2 and
    // 1 x 1 carry less than a quadword: they decode to nothing.
    const Case cases[] = {
        {4, 32, {M::words4, M::direct4, M::direct4, M::direct4, M::direct4}, 2},
        {8, 16, {M::words8, M::direct8, M::direct8, M::direct8, M::direct8}, 2},
        {8, 16, {M::words8, M::direct8, M::direct8}, 2},
    };
    // In the first row the 32 x 32 texture has 4-bit levels of 16, 8, 4 and 2 texels a side: 128,
    // 32, 8 and 2 bytes. The last two are below the 16 bytes of a quadword, which leaves 2 mips.
    // The third row has no level that small and yields 2 as well.
    for (const Case& c : cases) {
        test::TdxFixture f = palettized(c.format, c.size, c.size, 2, c.modes);
        const Texture t = decode_tdx(test::write_tdx(f).bytes);
        ASSERT_EQ(t.mips.size(), c.mips);
        // The file is already written, so this trims the expectation alone: expect_levels compares
        // the mip count with the fixture's levels, and the empty ones must be gone from it.
        f.frames[0].levels.resize(c.mips + 1);
        f.mip_count = std::uint16_t(c.mips);
        expect_levels(t, f);
    }
}

// Frame 0 is the returned texture itself and frames holds the others, so three frames give two
// entries and frame k is frames[k - 1]. The entries report a frame_count of 1 and nest no further.
TEST(TdxDecoder, AnimationFramesAndTheirChecks) {
    using M = TdxLevelMode;
    const test::TdxFixture f = palettized(8, 32, 16, 2, {M::words8, M::direct8}, 3);
    const Texture t = decode_tdx(test::write_tdx(f).bytes);
    EXPECT_EQ(t.frame_count, 3u);
    ASSERT_EQ(t.frames.size(), 2u);
    expect_levels(t, f, 0);
    for (std::size_t k = 1; k < 3; ++k) {
        SCOPED_TRACE(k);
        expect_levels(t.frames[k - 1], f, k);
        EXPECT_EQ(t.frames[k - 1].frame_count, 1u);
        EXPECT_TRUE(t.frames[k - 1].frames.empty());
    }
}

// Each case breaks one field of a valid file and names the error.
TEST(TdxDecoder, RefusesEveryDeviationWithItsMessage) {
    using M = TdxLevelMode;
    // Four valid files for the table below, one per layout: an 8-bit texture with a mip, 4-bit
    // texels sent as words, 4-bit texels sent directly, and 32-bit true colour. Packet offsets
    // differ between layouts, so an edit has to use those of the base it names.
    const test::TdxFile base8 = test::write_tdx(palettized(8, 64, 64, 2, {M::words8, M::direct8}));
    const test::TdxFile base4 = test::write_tdx(palettized(4, 32, 32, 2, {M::words4}));
    const test::TdxFile base4d = test::write_tdx(palettized(4, 16, 16, 2, {M::direct4}));
    Bytes tc_texels(8 * 8 * 4, 7);
    const test::TdxFile base32 = test::write_tdx(true_colour(32, 8, 8, tc_texels));
    struct Case {
        const char* name;
        const test::TdxFile* base;
        std::function<void(Bytes&, const test::TdxFile&)> edit;
        const char* error;
    };
    const std::uint64_t L0 = base8.level_packets[0];
    const std::uint64_t L1 = base8.level_packets[1];
    const Case cases[] = {
        {"short file", &base8, [](Bytes& b, auto&) { b.resize(63); }, "Binary field outside input"},
        {"version", &base8, [](Bytes& b, auto&) { store_u16(b, 0, 4); },
         "Unsupported TDX version; expected 5"},
        {"flags", &base8, [](Bytes& b, auto&) { store_u16(b, 2, 8); }, "Unsupported TDX flags"},
        {"format", &base8, [](Bytes& b, auto&) { store_u16(b, 8, 16); },
         "Unsupported TDX pixel format"},
        {"storage mode", &base8, [](Bytes& b, auto&) { store_u16(b, 10, 20); },
         "Unsupported TDX pixel format"},
        {"mip count", &base8, [](Bytes& b, auto&) { store_u16(b, 28, 7); },
         "Unsupported TDX mipmaps, animation or transfer count"},
        {"transfer count", &base8, [](Bytes& b, auto&) { store_u16(b, 36, 3); },
         "Unsupported TDX mipmaps, animation or transfer count"},
        {"palette count", &base8, [](Bytes& b, auto&) { store_u16(b, 38, 2); },
         "Unsupported TDX mipmaps, animation or transfer count"},
        {"relocated", &base8, [](Bytes& b, auto&) { store_u32(b, 60, 1); },
         "Relocated TDX data is unsupported"},
        {"palette geometry", &base8, [](Bytes& b, auto&) { store_u16(b, 16, 8); },
         "Unsupported TDX palette geometry or format"},
        {"palette bits", &base4, [](Bytes& b, auto&) { store_u16(b, 20, 16); },
         "Unsupported TDX palette geometry or format"},
        {"width not a power of two", &base8, [](Bytes& b, auto&) { store_u16(b, 4, 48); },
         "Unsupported TDX dimensions; expected supported powers of two"},
        {"height below the palette width", &base4, [](Bytes& b, auto&) { store_u16(b, 6, 4); },
         "Unsupported TDX dimensions; expected supported powers of two"},
        {"sampling width odd", &base8, [](Bytes& b, auto&) { store_u16(b, 12, 3); },
         "Unsupported TDX sampling buffer width"},
        {"mip below one texel", &base4,
         [](Bytes& b, auto&) {
             // Level 6 of a 32 x 32 texture would be 32 >> 6 = 0 texels wide. The transfer count
             // rises with it to 7, one per level, so that the two counts agree and the level size
             // is what fails.
             store_u16(b, 28, 6);
             store_u16(b, 36, 7);
         },
         "Unsupported TDX mip level below one texel"},
        {"frame count zero", &base8, [](Bytes& b, auto&) { store_u16(b, 34, 0); },
         "Unsupported TDX animation frame count"},
        {"frame count past the file", &base8, [](Bytes& b, auto&) { store_u16(b, 34, 2); },
         "TDX relative offset outside frame"},
        {"frame length below 32", &base8, [](Bytes& b, auto&) { store_u32(b, 56, 31); },
         "Invalid TDX frame length or padding"},
        {"level area past the frame", &base8, [](Bytes& b, auto&) { store_u32(b, 88, 0x100000); },
         "TDX relative offset outside frame"},
        {"palette area past the frame", &base8, [](Bytes& b, auto&) { store_u32(b, 92, 0x100000); },
         "TDX relative offset outside frame"},
        {"true colour level area past the frame", &base32,
         [](Bytes& b, auto&) { store_u32(b, 88, 0x100000); }, "TDX relative offset outside frame"},
        {"unaligned packet", &base8, [](Bytes& b, auto&) { store_u32(b, 64, 8); },
         "Unaligned TDX transfer registers"},
        {"register address", &base8, [L0](Bytes& b, auto&) { store_u64(b, L0 + 24, 0x54); },
         "Unsupported TDX RQ transfer register sequence"},
        {"destination base", &base8, [L0](Bytes& b, auto&) { b[L0 + 4] = 1; },
         "Unsupported TDX transfer: unexpected upload format or base"},
        {"destination position", &base8, [L0](Bytes& b, auto&) { store_u64(b, L0 + 16, 1); },
         "Unsupported TDX transfer position or direction"},
        {"direction", &base8, [L0](Bytes& b, auto&) { store_u64(b, L0 + 48, 1); },
         "Unsupported TDX transfer position or direction"},
        {"transfer width zero", &base8, [L0](Bytes& b, auto&) { store_u32(b, L0 + 32, 0); },
         "Unsupported TDX transfer dimensions"},
        {"transfer height 513", &base8, [L0](Bytes& b, auto&) { store_u32(b, L0 + 36, 513); },
         "Unsupported TDX transfer dimensions"},
        {"image tag", &base8, [L0](Bytes& b, auto&) { b[L0 + 64] ^= 1; },
         "TDX transfer length or IMAGE/REF tag mismatch"},
        {"REF tag id", &base8, [L0](Bytes& b, auto&) { store_u16(b, L0 + 82, 0x1000); },
         "TDX transfer length or IMAGE/REF tag mismatch"},
        {"buffer width zero", &base8, [L0](Bytes& b, auto&) { b[L0 + 6] = 0; },
         "Invalid TDX transfer buffer width"},
        {"palette transfer", &base8,
         [](Bytes& b, const test::TdxFile& f) { b[f.palette_packet + 6] = 2; },
         "Unsupported TDX palette transfer geometry"},
        {"mip packet area", &base8, [](Bytes& b, auto&) { store_u16(b, 52, 128); },
         "Unsupported TDX mip packet size"},
        {"upload-to-sampling", &base8, [L0](Bytes& b, auto&) { b[L0 + 6] = 2; },
         "Unsupported TDX upload-to-sampling geometry"},
        {"direct mip geometry", &base8, [L1](Bytes& b, auto&) { store_u32(b, L1 + 32, 16); },
         "TDX transfer length or IMAGE/REF tag mismatch"},
        {"direct 4-bit packet areas", &base4d, [](Bytes& b, auto&) { store_u16(b, 52, 256); },
         "Unsupported direct PSMT4 transfer geometry or packet size"},
        {"direct 4-bit buffer width", &base4d,
         [](Bytes& b, const test::TdxFile& f) { b[f.level_packets[0] + 6] = 1; },
         "Unsupported direct PSMT4 transfer geometry or packet size"},
        {"swizzled 4-bit packet areas", &base4, [](Bytes& b, auto&) { store_u16(b, 54, 256); },
         "Unsupported swizzled PSMT4 transfer geometry or packet size"},
        {"level before the palette's end", &base8,
         [L0](Bytes& b, auto&) { store_u32(b, L0 + 84, 0); },
         "Unsupported or overlapping TDX payload layout"},
        {"level with a gap", &base8,
         [L1](Bytes& b, auto&) { store_u32(b, L1 + 84, 128 + 4096 + 16); },
         "Unsupported or overlapping TDX payload layout"},
        {"level 0 without texels", &base4,
         [](Bytes& b, const test::TdxFile& f) {
             // The transfer shrinks to 1 x 1 together with the lengths in its two tags. Changing
             // the size alone would give the tag mismatch seen in the direct mip geometry case,
             // and the geometry check would not be reached.
             const std::uint64_t p = f.level_packets[0];
             store_u32(b, p + 32, 1);
             store_u32(b, p + 36, 1);
             store_u64(b, p + 64, std::uint64_t(2) << 58);
             store_u16(b, p + 80, 0);
         },
         "Unsupported swizzled PSMT4 transfer geometry or packet size"},
        {"true colour palette word", &base32, [](Bytes& b, auto&) { store_u32(b, 84, 1); },
         "Unsupported palette on a 32-bit TDX"},
        {"true colour mips", &base32, [](Bytes& b, auto&) { store_u16(b, 28, 1); },
         "Unsupported TDX mipmaps, animation or transfer count"},
        {"true colour size", &base32, [](Bytes& b, auto&) { store_u16(b, 4, 4); },
         "Unsupported TDX dimensions; expected supported powers of two"},
        {"true colour sampling width", &base32, [](Bytes& b, auto&) { store_u16(b, 12, 0); },
         "Unsupported TDX sampling buffer width"},
        {"true colour packet area", &base32, [](Bytes& b, auto&) { store_u16(b, 52, 256); },
         "Unsupported PSMCT32/24 transfer geometry or packet size"},
        {"true colour texels overlap", &base32,
         [](Bytes& b, const test::TdxFile& f) {
             store_u32(b, f.level_packets[0] + 84, 16);
             b.resize(b.size() + 16);
             // The length at offset 56 leaves out the 64-byte file header, and it has to grow with
             // the 16 appended bytes for the frame to fill the file.
             store_u32(b, 56, std::uint32_t(b.size() - 64));
             store_u32(b, f.level_packets[0] + 84, 0);
         },
         "Unsupported or overlapping TDX payload layout"},
    };
    for (const Case& c : cases) {
        // A fresh copy per case keeps the edits from adding up, so a message belongs to one case
        // alone.
        Bytes bytes = c.base->bytes;
        c.edit(bytes, *c.base);
        EXPECT_EQ(error_of([&] { decode_tdx(bytes); }), c.error) << c.name;
    }
    // A true-colour frame has no palette area to check.
    Bytes no_palette_area = base32.bytes;
    store_u32(no_palette_area, 92, 0x100000);
    EXPECT_EQ(error_of([&] { decode_tdx(no_palette_area); }), "");
    // The unedited bases decode.
    for (const test::TdxFile* f : {&base8, &base4, &base4d, &base32})
        EXPECT_EQ(error_of([&] { decode_tdx(f->bytes); }), "");
}

TEST(TdxDecoder, MipLevelsWiderThanAPageNeedMatchingWords) {
    using M = TdxLevelMode;
    // Level 1 of a 512-wide texture is 256 texels wide: its words must span
    // the level's sampling width.
    test::TdxFile f = test::write_tdx(palettized(8, 512, 64, 8, {M::words8, M::words8}));
    // Shows that the unedited file decodes, so the refusal below comes from the one byte changed.
    EXPECT_EQ(error_of([&] { decode_tdx(f.bytes); }), "");
    f.bytes[f.level_packets[1] + 6] = 4;
    EXPECT_EQ(error_of([&] { decode_tdx(f.bytes); }),
              "Unsupported TDX mip level wider than one RQ page");
}

// Results of the hooks below, which are plain functions without captured state. The counters are
// atomic because the counting hooks run on several decoding threads at once.
std::atomic<int> base_calls{0};
std::atomic<int> frame_calls{0};
// Not protected by a lock, so recording_hook is for tests that decode on one thread.
std::vector<std::uint32_t> hook_order;

// Tells the base texture from its frames by frame_count, which is 1 for the frames. A still
// texture has 1 as well and would count as a frame.
void recording_hook(Texture& t) {
    hook_order.push_back(t.frame_count);
    (t.frame_count > 1 ? base_calls : frame_calls)++;
}
void counting_hook_a(Texture&) {
    base_calls++;
}
void counting_hook_b(Texture&) {
    frame_calls++;
}

// The hook outlives a test, so it is reset on the way out, also when a fatal assertion returns
// early; textures decoded by later tests would otherwise pass through it.
struct HookGuard {
    ~HookGuard() { set_texture_decoded_hook(nullptr); }
};

TEST(TdxDecoder, HookRunsOnTheBaseThenOnEachFrame) {
    HookGuard guard;
    const test::TdxFixture f = palettized(8, 16, 16, 2, {TdxLevelMode::words8}, 3);
    const Bytes bytes = test::write_tdx(f).bytes;
    hook_order.clear();
    set_texture_decoded_hook(recording_hook);
    const Texture t = decode_tdx(bytes);
    EXPECT_EQ(hook_order, (std::vector<std::uint32_t>{3, 1, 1}));
    // parse_tdx never calls it, and a failed decode does not either.
    parse_tdx(bytes);
    Bytes broken = bytes;
    store_u16(broken, 0, 1);
    EXPECT_NE(error_of([&] { decode_tdx(broken); }), "");
    EXPECT_EQ(hook_order.size(), 3u);
    set_texture_decoded_hook(nullptr);
    decode_tdx(bytes);
    EXPECT_EQ(hook_order.size(), 3u);
}

// Checks that swapping the hook does not disturb running decodes. The counters get an upper bound
// alone: 3 threads x 200 decodes of a still texture call a hook at most 600 times, and how many
// meet no hook depends on timing.
TEST(TdxDecoder, HookMayBeReplacedWhileOtherThreadsDecode) {
    HookGuard guard;
    const Bytes bytes = test::write_tdx(palettized(4, 32, 32, 2, {TdxLevelMode::words4})).bytes;
    base_calls = 0;
    frame_calls = 0;
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (int i = 0; !stop; ++i)
            set_texture_decoded_hook(i % 3 == 0   ? nullptr
                                     : i % 3 == 1 ? counting_hook_a
                                                  : counting_hook_b);
    });
    std::vector<std::thread> decoders;
    for (int k = 0; k < 3; ++k)
        decoders.emplace_back([&] {
            for (int i = 0; i < 200; ++i) decode_tdx(bytes);
        });
    // The decoders are joined before stop is set, so the swapping goes on throughout their work.
    // The swapper is joined next, since it uses stop by reference and could otherwise install a
    // hook after the guard has reset it.
    for (auto& d : decoders) d.join();
    stop = true;
    swapper.join();
    EXPECT_LE(base_calls + frame_calls, 600);
}

// A HOG image: directory, then the members back to back.
struct Hog {
    Bytes image;
    // Absolute positions in the image; the directory stores the same offsets relative to the first
    // member.
    std::vector<std::uint64_t> offsets;
};

// Lays out 20 bytes of header, n + 1 offsets of 4 bytes, n names of 8 bytes, then the members. For
// two members the names start at 20 + 12 = 32 and the data at 32 + 16 = 48. The resize fills with
// zeros, which also pads names shorter than 8 bytes.
Hog hog_of(const std::vector<Bytes>& members) {
    Hog h;
    const std::uint32_t n = std::uint32_t(members.size());
    const std::uint32_t names = 20 + 4 * (n + 1);
    const std::uint32_t start = names + 8 * n;
    h.image.resize(start);
    store_u32(h.image, 4, n);
    store_u32(h.image, 8, 20);
    store_u32(h.image, 12, names);
    store_u32(h.image, 16, start);
    std::uint32_t at = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        store_u32(h.image, 20 + 4 * i, at);
        h.offsets.push_back(start + at);
        const std::string name = "T" + std::to_string(i) + ".TDX";
        // A slot has 8 bytes: T0.TDX takes 6 and T999.TDX fills it, so this naming holds for up to
        // 1000 members.
        std::copy(name.begin(), name.end(), h.image.begin() + names + 8 * i);
        h.image.insert(h.image.end(), members[i].begin(), members[i].end());
        at += std::uint32_t(members[i].size());
    }
    // The extra offset marks the end of the last member, so a length is the difference of two
    // neighbouring entries.
    store_u32(h.image, 20 + 4 * n, at);
    return h;
}

TEST(TdxDecoder, MemberBytesRunIntoTheNextMember) {
    const Bytes one = test::write_tdx(palettized(4, 32, 32, 2, {TdxLevelMode::words4})).bytes;
    const std::uint64_t stated = one.size() - 100;
    // Member 0 is listed 100 bytes short: its frames run into member 1,
    // whose first 100 bytes are member 0's last ones.
    Bytes next(one.begin() + std::ptrdiff_t(stated), one.end());
    next.insert(next.end(), one.begin(), one.end());
    const Hog hog = hog_of({Bytes(one.begin(), one.begin() + std::ptrdiff_t(stated)), next});
    const std::uint64_t m0 = hog.offsets[0];
    const std::uint64_t m1 = hog.offsets[1];
    // Member 1's relocation word lies in the overrun; a header 62 bytes
    // before the stated end has only its last two relocation bytes there.
    const std::vector<std::uint64_t> positions = {m0, m1, m1 - 62, m1 + 100};
    // Relocation words lie 60 bytes into a header. For the header at m1 that is stated + 60 to
    // stated + 63 of the result; for m1 - 62 it is m1 - 2 to m1 + 1, of which two bytes are past
    // the stated end. The words of m0 and m1 + 100 lie outside the 100 overrun bytes and change
    // nothing.
    const Bytes got = tdx_member_bytes(hog.image, m0, stated, positions);
    Bytes want = one;
    // The word reads as 1, low byte first, in the overrun. The bytes before stated stay as stored,
    // so the texture's own relocation word is still 0 and decode_tdx accepts the result.
    want[stated + 60] = 1;
    want[stated + 61] = want[stated + 62] = want[stated + 63] = 0;
    want[stated] = want[stated + 1] = 0;
    EXPECT_EQ(got, want);
    EXPECT_EQ(decode_tdx(got).width, 32u);

    // A member that holds its frames, a short one, and one whose frames would
    // run past the image come back as listed.
    EXPECT_EQ(tdx_member_bytes(hog.image, m1, next.size(), positions),
              Bytes(hog.image.begin() + std::ptrdiff_t(m1), hog.image.end()));
    // 63 bytes cannot hold the 64-byte header, so the listed bytes come back without a look at the
    // frames.
    EXPECT_EQ(tdx_member_bytes(hog.image, m0, 63, positions).size(), 63u);
    const Bytes cut(hog.image.begin(), hog.image.begin() + std::ptrdiff_t(m0 + one.size() - 1));
    EXPECT_EQ(tdx_member_bytes(cut, m0, stated, positions).size(), stated);
    // m0 lies behind the directory, so a member as long as the whole image must end past it.
    EXPECT_EQ(error_of([&] { tdx_member_bytes(hog.image, m0, hog.image.size(), positions); }),
              "TDX member outside its HOG image");
}

TEST(TdxDecoder, DecodedLevelsWriteAsPng) {
    // Set TOVIK_TDX_PNG_DIR to look at the decoded levels.
    const test::TdxFixture f =
        palettized(8, 64, 64, 2, {TdxLevelMode::words8, TdxLevelMode::direct8});
    const Texture t = decode_tdx(test::write_tdx(f).bytes);
    const Image level0{t.width, t.height, t.rgba};
    const Bytes png = write_png(level0);
    EXPECT_EQ(read_png(png).rgba, t.rgba);
    // With the variable unset nothing is written to disk. The folder must already exist, as the
    // stream does not create it.
    if (const char* dir = std::getenv("TOVIK_TDX_PNG_DIR")) {
        std::ofstream(std::string(dir) + "/tdx_level0.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        const Bytes mip = write_png(Image{t.width / 2, t.height / 2, t.mips[0]});
        std::ofstream(std::string(dir) + "/tdx_level1.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(mip.data()), std::streamsize(mip.size()));
    }
}

}  // namespace
}  // namespace tovik
