/*
 * Checks how palettized TDX texels come out as RGBA once their words have been uploaded to a
 * modelled memory and sampled back through another pixel layout. The decoding tests put a palette
 * and texel bytes into one frame buffer, run upload_tdx_to_rq on it, and judge the result against
 * hand-picked bytes, the fixture's separate address model or the memory_image sampler. With the
 * ramp palettes, red tells which palette record a texel used, so colours can be turned back into
 * indices. Error cases compare the text that error_of returns, where an empty text means the call
 * succeeded.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "error_text.h"
#include "tdx_fixture.h"
#include "tdx_rq_memory.h"

namespace tovik {
namespace {

using test::error_of;

// A frame span holding a palette at 0 and texel bytes at `texels_at`.
struct RqInput {
    // Palette bytes first, texel bytes straight after them, with no packet headers in between.
    std::vector<std::uint8_t> frame;
    // Equals the palette's size in bytes: 64 for 16 records, 1024 for 256.
    std::uint64_t texels_at = 0;
};

RqInput rq_input(const std::vector<std::uint8_t>& palette,
                 const std::vector<std::uint8_t>& texels) {
    RqInput in;
    in.frame = palette;
    // Has to be taken before the insert below, while the size still counts the palette alone.
    in.texels_at = in.frame.size();
    in.frame.insert(in.frame.end(), texels.begin(), texels.end());
    return in;
}

// The byte count follows from the size at four bytes a word, so 8 x 8 words ask for 256 bytes. The
// frame must hold that many after `texels_at`, or the upload is refused.
TdxTransfer words_transfer(std::uint32_t W, std::uint32_t H, std::uint32_t B) {
    return TdxTransfer{W, H, B, W * H * 4, 0, true};
}

// The index a texel was decoded from, read back from the ramp palette's red
// channel (record r has red r).
std::uint32_t index_of(const std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t x,
                       std::uint32_t y, bool palette256) {
    const std::uint32_t record = rgba[(std::uint64_t(y) * w + x) * 4];
    // Exchanging bits 3 and 4 twice gives back the start value, so the function that maps index to
    // record also maps record to index: red 16 means record 16, hence index 8. A 16-record palette
    // is stored in index order and needs no mapping.
    return palette256 ? test::palette_record_of(record) : record;
}

TEST(TdxRqMemory, EightBitSwizzleFollowsTheUploadedWords) {
    // 8 x 8 words whose 256 bytes are all different: byte k of the word at
    // (wx, wy) holds (wy * 8 + wx) * 4 + k.
    std::vector<std::uint8_t> words(256);
    // Distinct values matter: each texel then names exactly one uploaded byte, so a wrong address
    // cannot pass by chance.
    for (std::uint32_t i = 0; i < 256; ++i) words[i] = std::uint8_t(i);
    const RqInput in = rq_input(test::ramp_palette(256, 0x80), words);
    std::vector<std::uint8_t> raw;
    const auto rgba = upload_tdx_to_rq(in.frame, words_transfer(8, 8, 1), TdxLevelMode::words8,
                                       in.texels_at, 16, 16, 2, 0, false, raw);
    auto byte_of_word = [](std::uint32_t wx, std::uint32_t wy, std::uint32_t k) {
        return (wy * 8 + wx) * 4 + k;
    };
    // These three checks do not use the fixture's address functions. byte_of_word gives 4, 2 and
    // 17 here, so a mistake shared by the decoder and the model would still show.
    EXPECT_EQ(index_of(rgba, 16, 1, 0, true), byte_of_word(1, 0, 0));
    EXPECT_EQ(index_of(rgba, 16, 8, 0, true), byte_of_word(0, 0, 2));
    EXPECT_EQ(index_of(rgba, 16, 0, 2, true), byte_of_word(4, 0, 1));
    // Every texel against the model written apart in the fixture.
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            // The low two bits of the address pick the byte within a word, the rest picks the
            // word. The loops below search the 64 uploaded words for the one written at that
            // place.
            const std::uint64_t a = test::rq_read_address8(x, y, 2);
            std::uint32_t wx = 0, wy = 0;
            for (; wy < 8; ++wy) {
                for (wx = 0; wx < 8; ++wx)
                    if (test::rq_write_address32(wx, wy, 1) == (a & ~3u)) break;
                // The inner break leaves only the inner loop, so this one is needed to keep wy on
                // the matching row. Without a match wy ends at 8 and the assertion below stops the
                // test.
                if (wx < 8) break;
            }
            ASSERT_LT(wy, 8u);
            EXPECT_EQ(index_of(rgba, 16, x, y, true), byte_of_word(wx, wy, a & 3)) << x << "," << y;
        }
    }
}

// The 16 x 8 words hold 512 bytes, or 1024 nibbles, just as many as the 32 x 32 texels. Each
// nibble is therefore expected in the image exactly once.
TEST(TdxRqMemory, FourBitSwizzleFollowsTheUploadedWords) {
    // 16 x 8 words, all zero but byte 0 of the words at (4, 0) and (1, 0).
    std::vector<std::uint8_t> words(16 * 8 * 4);
    // Two different nibbles in one byte tell the right nibble order from a swapped one.
    words[(0 * 16 + 4) * 4] = 0xA5;
    words[(0 * 16 + 1) * 4] = 0x03;
    const RqInput in = rq_input(test::ramp_palette(16, 0x80), words);
    std::vector<std::uint8_t> raw;
    const auto rgba = upload_tdx_to_rq(in.frame, words_transfer(16, 8, 1), TdxLevelMode::words4,
                                       in.texels_at, 32, 32, 2, 0, false, raw);
    // The counts cover the whole image, because a check of single texels would miss a nibble that
    // also lands somewhere else.
    int tens = 0, fives = 0, threes = 0;
    for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 32; ++x) {
            const std::uint32_t index = index_of(rgba, 32, x, y, false);
            tens += index == 0xA;
            fives += index == 0x5;
            threes += index == 0x3;
        }
    }
    EXPECT_EQ(index_of(rgba, 32, 0, 2, false), 0xAu);  // high nibble of byte 0 of (4, 0)
    EXPECT_EQ(index_of(rgba, 32, 1, 0, false), 0x3u);  // low nibble of byte 0 of (1, 0)
    EXPECT_EQ(tens, 1);
    EXPECT_EQ(fives, 1);
    EXPECT_EQ(threes, 1);
}

// The indices count up rather than being random. swizzle_indices places them with the fixture's
// model, and the decoder has to bring them back in row order.
TEST(TdxRqMemory, RandomLevelsMatchTheModel) {
    struct Case {
        bool four_bit;
        std::uint32_t w, h, t;
    };
    const Case cases[] = {{false, 16, 16, 2},   {false, 64, 32, 2},  {false, 128, 64, 2},
                          {false, 256, 128, 4}, {false, 512, 64, 8}, {true, 32, 32, 2},
                          {true, 128, 128, 2},  {true, 256, 128, 4}, {true, 128, 256, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.four_bit ? " 4-bit" : " 8-bit"));
        // A word carries four 8-bit or eight 4-bit texels. The width halves in both cases, and the
        // height falls to a half or a quarter: 128 x 128 at 4 bits takes 64 x 32 words.
        const std::uint32_t W = c.w / 2;
        const std::uint32_t H = c.four_bit ? c.h / 4 : c.h / 2;
        // Both widths count in units of 64, one of texels and one of words. As W is half of w, B
        // is half of t: 256 texels mean t = 4, W = 128 and B = 2. An odd t would round down, so
        // the cases use even ones.
        const std::uint32_t B = c.t / 2;
        const auto indices = test::counting_indices(c.w, c.h, c.four_bit ? 16 : 256, c.w);
        const auto words = test::swizzle_indices(indices, c.w, c.h, c.four_bit, W, H, B, c.t);
        const RqInput in = rq_input(test::ramp_palette(c.four_bit ? 16 : 256, 0x80), words);
        std::vector<std::uint8_t> raw;
        const auto rgba = upload_tdx_to_rq(in.frame, words_transfer(W, H, B),
                                           c.four_bit ? TdxLevelMode::words4 : TdxLevelMode::words8,
                                           in.texels_at, c.w, c.h, c.t, 0, false, raw);
        // Must hold before the loop, since index_of reads the buffer without a bounds check.
        ASSERT_EQ(rgba.size(), std::uint64_t(c.w) * c.h * 4);
        for (std::uint32_t j = 0; j < c.w * c.h; ++j)
            ASSERT_EQ(index_of(rgba, c.w, j % c.w, j / c.w, !c.four_bit), indices[j]) << j;
    }
}

// The direct mode takes the bytes as indices in row order, with an empty transfer, so this sees
// the palette lookup apart from any swizzling.
TEST(TdxRqMemory, PaletteExchangesIndexBitsThreeAndFour) {
    std::vector<std::uint8_t> palette(256 * 4, 0);
    palette[8 * 4] = 80;    // record 8
    palette[16 * 4] = 160;  // record 16
    palette[16 * 4 + 1] = 1;
    // 8 and 16 are binary 01000 and 10000, so exchanging the two bits turns each into the other.
    const RqInput in = rq_input(palette, {8, 16, 0, 0});
    std::vector<std::uint8_t> raw;
    const auto rgba =
        upload_tdx_to_rq(in.frame, {}, TdxLevelMode::direct8, in.texels_at, 4, 1, 1, 0, false, raw);
    EXPECT_EQ(rgba[0], 160);  // index 8 takes record 16
    EXPECT_EQ(rgba[1], 1);
    EXPECT_EQ(rgba[4], 80);  // index 16 takes record 8
}

// Byte 0x21 gives indices 1 then 2, and 0x43 gives 3 then 4. Red equals the index here because 16
// records need no bit exchange.
TEST(TdxRqMemory, DirectFourBitReadsLowNibbleFirst) {
    const RqInput in = rq_input(test::ramp_palette(16, 0), {0x21, 0x43});
    std::vector<std::uint8_t> raw;
    const auto rgba =
        upload_tdx_to_rq(in.frame, {}, TdxLevelMode::direct4, in.texels_at, 4, 1, 1, 0, false, raw);
    EXPECT_EQ((std::vector<std::uint8_t>{rgba[0], rgba[4], rgba[8], rgba[12]}),
              (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// With the flag, the stored alpha is doubled and capped at 255: 64 gives 128, 127 gives 254, and
// 128 would give 256 but stops at 255. Without it, the output is 255 and the raw value 128
// whatever was stored. `raw` receives one undoubled byte per texel.
TEST(TdxRqMemory, PaletteAlphaScalesOnlyWithTheAlphaFlag) {
    struct Case {
        bool alpha;
        std::uint8_t stored, out, raw;
    };
    const Case cases[] = {{true, 0, 0, 0},       {true, 64, 128, 64},   {true, 127, 254, 127},
                          {true, 128, 255, 128}, {true, 200, 255, 200}, {false, 0, 255, 128},
                          {false, 64, 255, 128}, {false, 200, 255, 128}};
    for (const Case& c : cases) {
        // 0x10 selects records 0 and 1, which share the same alpha in a ramp palette.
        const RqInput in = rq_input(test::ramp_palette(16, c.stored), {0x10});
        std::vector<std::uint8_t> raw;
        const auto rgba = upload_tdx_to_rq(in.frame, {}, TdxLevelMode::direct4, in.texels_at, 2, 1,
                                           1, 0, c.alpha, raw);
        EXPECT_EQ(rgba[3], c.out) << int(c.stored) << " alpha " << c.alpha;
        EXPECT_EQ(rgba[7], c.out);
        EXPECT_EQ(raw, (std::vector<std::uint8_t>{c.raw, c.raw}));
    }
}

TEST(TdxRqMemory, RefusesUploadsAndSamplingOutsideTheModel) {
    const auto palette = test::ramp_palette(256, 0x80);
    std::vector<std::uint8_t> raw;
    // Sampling 16 x 16 texels from only 8 x 4 uploaded words.
    const RqInput half = rq_input(palette, std::vector<std::uint8_t>(8 * 4 * 4));
    // 16 x 16 texels of one byte need 256 uploaded bytes, but 8 x 4 words supply 128, so some
    // sampling addresses hit words that were not written.
    EXPECT_EQ(error_of([&] {
                  upload_tdx_to_rq(half.frame, words_transfer(8, 4, 1), TdxLevelMode::words8,
                                   half.texels_at, 16, 16, 2, 0, false, raw);
              }),
              "TDX sampling reads outside the uploaded texels");
    // A read past the memory's end: the upload writes only the first page.
    const RqInput page = rq_input(palette, std::vector<std::uint8_t>(64 * 32 * 4));
    // The upload brings 8192 bytes while 128 x 128 texels need 16384, so at least half of them
    // have no data behind them.
    EXPECT_EQ(error_of([&] {
                  upload_tdx_to_rq(page.frame, words_transfer(64, 32, 1), TdxLevelMode::words8,
                                   page.texels_at, 128, 128, 2, 0, false, raw);
              }),
              "TDX sampling reads outside the uploaded texels");
    // Rows 480 .. 511 with a buffer 63 pages wide lie far past 4 MiB; the
    // memory check comes before any texel is read.
    EXPECT_EQ(error_of([&] {
                  // This transfer needs 2048 bytes and the frame holds 8192, so a short input
                  // cannot be the cause of the error.
                  upload_tdx_to_rq(page.frame, words_transfer(1, 512, 63), TdxLevelMode::words8,
                                   page.texels_at, 2, 2, 2, 0, false, raw);
              }),
              "TDX upload exceeds RQ memory");
    // Exactly 4 MiB is allowed: 512 x 512 words, 8 pages a row.
    const RqInput full = rq_input(palette, std::vector<std::uint8_t>(512 * 512 * 4));
    EXPECT_EQ(error_of([&] {
                  upload_tdx_to_rq(full.frame, words_transfer(512, 512, 8), TdxLevelMode::words8,
                                   full.texels_at, 16, 16, 2, 0, false, raw);
              }),
              "");
    // Here the frame holds 128 texel bytes and the transfer claims 256, so the input itself runs
    // out, which is reported with a different text from uncovered sampling.
    EXPECT_EQ(error_of([&] {
                  upload_tdx_to_rq(half.frame, words_transfer(8, 8, 1), TdxLevelMode::words8,
                                   half.texels_at, 16, 16, 2, 0, false, raw);
              }),
              "Binary field outside input");
}

// Every sampler reads a level back exactly as the memory image does: random
// words and palettes (stored alphas on both sides of 128), every mode, with
// and without the alpha flag and the stored alpha, over sizes from single
// quads to many pages, partly written pages (some just one word row or
// column short of what the sampling reads) and uploads larger than the
// level; the errors are the same texts.
TEST(TdxRqMemory, SamplersAgreeWithTheMemoryImage) {
    using M = TdxLevelMode;
    // The direct modes have no upload and leave W, H and B at zero.
    struct Case {
        M mode;
        std::uint32_t w, h, t;  // level and sampling width
        std::uint32_t W, H, B;  // upload in words and its buffer width
    };
    const Case cases[] = {
        {M::words8, 4, 4, 2, 2, 2, 1},          {M::words8, 8, 2, 2, 4, 1, 1},
        {M::words8, 32, 32, 2, 16, 16, 1},      {M::words8, 64, 64, 2, 32, 32, 1},
        {M::words8, 128, 64, 2, 64, 32, 1},     {M::words8, 64, 128, 2, 64, 64, 1},
        {M::words8, 256, 256, 4, 128, 128, 2},  {M::words8, 512, 512, 8, 256, 256, 4},
        {M::words8, 1024, 128, 16, 512, 64, 8}, {M::words8, 128, 64, 4, 128, 64, 2},
        {M::words8, 128, 128, 2, 64, 32, 1},    {M::words8, 256, 64, 4, 64, 32, 1},
        {M::words8, 2, 1, 2, 1, 1, 1},          {M::words8, 16, 8, 2, 64, 32, 1},
        {M::words4, 4, 4, 2, 2, 1, 1},          {M::words4, 32, 32, 2, 16, 8, 1},
        {M::words4, 64, 64, 2, 32, 16, 1},      {M::words4, 128, 128, 2, 64, 32, 1},
        {M::words4, 256, 128, 4, 128, 32, 2},   {M::words4, 128, 256, 2, 64, 64, 1},
        {M::words4, 512, 512, 8, 256, 128, 4},  {M::words4, 64, 256, 2, 64, 64, 1},
        {M::words4, 256, 256, 4, 64, 64, 1},    {M::direct8, 5, 3, 1, 0, 0, 0},
        {M::words8, 64, 64, 2, 31, 32, 1},      {M::words8, 64, 64, 2, 32, 31, 1},
        {M::words8, 64, 48, 2, 32, 24, 1},      {M::words8, 192, 64, 4, 96, 32, 2},
        {M::words8, 128, 64, 2, 63, 32, 1},     {M::words8, 256, 64, 4, 127, 32, 2},
        {M::words4, 64, 64, 2, 32, 15, 1},      {M::words4, 64, 64, 2, 31, 16, 1},
        {M::words4, 32, 128, 2, 32, 32, 1},     {M::words4, 32, 128, 2, 32, 31, 1},
        {M::direct8, 64, 64, 1, 0, 0, 0},       {M::words8, 0, 4, 2, 2, 2, 1},
        {M::words4, 4, 0, 2, 2, 1, 1},          {M::direct4, 3, 3, 1, 0, 0, 0},
        {M::direct4, 128, 128, 1, 0, 0, 0},
    };
    // The seed is fixed and mt19937 gives the same sequence for it each time, so a failing case
    // can be repeated.
    std::mt19937 random(20261217);
    auto bytes = [&](std::uint64_t n) {
        std::vector<std::uint8_t> b(n);
        for (auto& v : b) v = std::uint8_t(random());
        return b;
    };
    for (const Case& c : cases) {
        const bool four_bit = c.mode == M::words4 || c.mode == M::direct4;
        const bool direct = c.mode == M::direct8 || c.mode == M::direct4;
        const std::uint64_t texels = std::uint64_t(c.w) * c.h;
        // Direct texels are packed without row padding, and an odd 4-bit count rounds up: 3 x 3 is
        // 9 texels in 5 bytes. Uploaded modes are sized by their words, whatever the level needs.
        const std::uint64_t size =
            direct ? (four_bit ? (texels + 1) / 2 : texels) : std::uint64_t(c.W) * c.H * 4;
        const RqInput in = rq_input(bytes(four_bit ? 64 : 1024), bytes(size));
        const TdxTransfer transfer = direct ? TdxTransfer{} : words_transfer(c.W, c.H, c.B);
        for (const bool alpha : {false, true}) {
            for (const bool keep_raw : {false, true}) {
                SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.w << "x" << c.h
                                                << " alpha " << alpha << " raw " << keep_raw);
                // If the call throws, the assignment does not happen and `rgba` stays empty, so
                // failing cases can pass through the same comparisons as working ones.
                auto run = [&](TdxSampler sampler, std::vector<std::uint8_t>& rgba,
                               std::vector<std::uint8_t>& raw) {
                    return test::error_of([&] {
                        rgba = upload_tdx_to_rq(in.frame, transfer, c.mode, in.texels_at, c.w, c.h,
                                                c.t, 0, alpha, keep_raw ? &raw : nullptr, sampler);
                    });
                };
                std::vector<std::uint8_t> want, want_raw;
                // This run sets both the wanted pixels and the wanted error; the cases do not list
                // which of them fail.
                const std::string want_error = run(TdxSampler::memory_image, want, want_raw);
                for (const TdxSampler sampler : {TdxSampler::portable, TdxSampler::avx512}) {
                    std::vector<std::uint8_t> got, got_raw;
                    const std::string error = run(sampler, got, got_raw);
                    // A sampler the processor lacks has to fail with this text and not fall back
                    // quietly to another one. There is no output to compare then.
                    if (!tdx_sampler_available(sampler)) {
                        EXPECT_EQ(error, "TDX sampler is not available on this processor");
                        continue;
                    }
                    EXPECT_EQ(error, want_error) << int(sampler);
                    ASSERT_EQ(got.size(), want.size()) << int(sampler);
                    EXPECT_TRUE(got == want) << int(sampler);
                    EXPECT_TRUE(got_raw == want_raw) << int(sampler);
                }
            }
        }
    }
}

// The memory image is the yardstick of the test above, so it must not be picked as the best
// sampler.
TEST(TdxRqMemory, BestSamplerIsAvailable) {
    EXPECT_TRUE(tdx_sampler_available(tdx_best_sampler()));
    EXPECT_NE(tdx_best_sampler(), TdxSampler::memory_image);
}

}  // namespace
}  // namespace tovik
