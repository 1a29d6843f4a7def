/*
 * Checks the conversion of planar YCbCr frames to RGBA bytes, both into a vector that the call
 * sizes itself and into a caller's buffer for a range of rows. Frames start out flat, and some
 * tests overwrite planes so that single samples can be told apart. Expected colours are recomputed
 * here in 16.16 fixed point. Refusals are compared as message text, with an empty string where
 * nothing may be thrown.
 */
#include "movie_frame.h"

#include <gtest/gtest.h>

#include "../../support/error_text.h"

namespace {

using tovik::movie::frame_to_rgba;
using tovik::movie::MovieFrame;
using tovik::test::error_of;

// Chroma has half the luma resolution both ways, rounded up so that an odd last column or row
// still has a sample: 3 x 2 luma gets 2 x 1 chroma.
MovieFrame flat_frame(int width, int height, uint8_t y, uint8_t cb, uint8_t cr) {
    MovieFrame frame;
    frame.width = width;
    frame.height = height;
    frame.y.assign(static_cast<size_t>(width * height), y);
    const size_t chroma = static_cast<size_t>(((width + 1) / 2) * ((height + 1) / 2));
    frame.cb.assign(chroma, cb);
    frame.cr.assign(chroma, cr);
    return frame;
}

TEST(FrameToRgba, BlackAndWhiteGreys) {
    struct Case {
        uint8_t y;
        uint8_t expected;
    };
    // With neutral chroma, 16 gives 16 * 76309 - 1188176 = 32768, which shifts down to 0, and 235
    // gives 16744439, which shifts down to 255. Luma 0 and 255 land at -19 and 278, so they need
    // the clamp.
    for (const Case& c : {Case{16, 0}, Case{235, 255}, Case{0, 0}, Case{255, 255}}) {
        std::vector<uint8_t> rgba;
        frame_to_rgba(flat_frame(2, 2, c.y, 128, 128), rgba);
        ASSERT_EQ(rgba.size(), 16u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(rgba[i * 4 + 0], c.expected) << int(c.y);
            EXPECT_EQ(rgba[i * 4 + 1], c.expected) << int(c.y);
            EXPECT_EQ(rgba[i * 4 + 2], c.expected) << int(c.y);
            EXPECT_EQ(rgba[i * 4 + 3], 255);
        }
    }
}

TEST(FrameToRgba, SaturatedColoursClampAndFollowTheFormula) {
    // Pure red in studio range: Y 81, Cb 90, Cr 240.
    std::vector<uint8_t> rgba;
    frame_to_rgba(flat_frame(2, 2, 81, 90, 240), rgba);
    // 1188176 is 16 * 76309 less 32768: one constant removes the black level and adds the half
    // that rounds the shift. Here red comes to 254, green to 0, and blue to -1 before the clamp.
    const int32_t yv = 81 * 76309 - 1188176;
    const int32_t cb = 90 - 128;
    const int32_t cr = 240 - 128;
    auto clamp = [](int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    EXPECT_EQ(rgba[0], clamp((yv + 104597 * cr) >> 16));
    EXPECT_EQ(rgba[1], clamp((yv - 25675 * cb - 53279 * cr) >> 16));
    EXPECT_EQ(rgba[2], clamp((yv + 132201 * cb) >> 16));
    EXPECT_GE(rgba[0], 250);
    EXPECT_LE(rgba[2], 5);
}

TEST(FrameToRgba, PlaneAndRowChecks) {
    MovieFrame odd = flat_frame(3, 2, 100, 128, 128);
    ASSERT_EQ(odd.cb.size(), 2u);
    std::vector<uint8_t> rgba;
    EXPECT_EQ(error_of([&] { frame_to_rgba(odd, rgba); }), "");
    EXPECT_EQ(rgba.size(), 24u);

    // One sample is what 3 / 2 rounded down would give. The size check has to come before the
    // output is resized, or kept would lose its contents.
    MovieFrame narrow = odd;
    narrow.cb.resize(1);
    narrow.cr.resize(1);
    std::vector<uint8_t> kept(5, 7);
    EXPECT_EQ(error_of([&] { frame_to_rgba(narrow, kept); }), "frame_to_rgba: plane sizes");
    EXPECT_EQ(kept, std::vector<uint8_t>(5, 7));

    MovieFrame short_luma = odd;
    short_luma.y.pop_back();
    EXPECT_EQ(error_of([&] { frame_to_rgba(short_luma, rgba); }), "frame_to_rgba: plane sizes");

    std::vector<uint8_t> out(24, 9);
    // An empty range inside the picture is accepted and writes nothing; one past the height, below
    // zero or reversed is refused before a byte is written.
    EXPECT_EQ(error_of([&] { frame_to_rgba(odd, out.data(), 1, 1); }), "");
    EXPECT_EQ(out, std::vector<uint8_t>(24, 9));
    EXPECT_EQ(error_of([&] { frame_to_rgba(odd, out.data(), 0, 3); }), "frame_to_rgba: rows");
    EXPECT_EQ(error_of([&] { frame_to_rgba(odd, out.data(), -1, 1); }), "frame_to_rgba: rows");
    EXPECT_EQ(error_of([&] { frame_to_rgba(odd, out.data(), 2, 1); }), "frame_to_rgba: rows");
    EXPECT_EQ(out, std::vector<uint8_t>(24, 9));

    // Only row 1 is written, at offset width * 4.
    EXPECT_EQ(error_of([&] { frame_to_rgba(odd, out.data(), 1, 2); }), "");
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[11], 9);
    EXPECT_EQ(out[15], 255);

    MovieFrame empty;
    EXPECT_EQ(error_of([&] { frame_to_rgba(empty, rgba); }), "");
    EXPECT_TRUE(rgba.empty());
}

// Only the blue channel depends on Cb alone (with Cr at 128), so it shows the
// chroma sample each pixel used.
int blue_of(const std::vector<uint8_t>& rgba, int width, int x, int y) {
    return rgba[static_cast<size_t>((y * width + x) * 4 + 2)];
}

TEST(FrameToRgba, ChromaEdgesRepeatTheLastColumnAndRow) {
    // Width 3, height 3: chroma 2 x 2. Distinct Cb values per column and row.
    MovieFrame frame = flat_frame(3, 3, 128, 128, 128);
    frame.cb = {60, 200, 100, 160};
    std::vector<uint8_t> rgba;
    frame_to_rgba(frame, rgba);

    auto expected_blue = [&](int x, int y) {
        const int cw = 2;
        const int ch = 2;
        const int f = y / 2;
        // Even rows blend with the chroma row above, odd rows with the one below, 3 to 1, held at
        // the edges. Pixel (2, 2) takes 3 * 160 + 200 = 680 twice, so (1360 + 4) / 8 = 170.
        const int second = (y % 2) ? std::min(f + 1, ch - 1) : (f < 1 ? 0 : f - 1);
        auto s = [&](int j) { return 3 * frame.cb[f * cw + j] + frame.cb[second * cw + j]; };
        const int j = x / 2;
        const int k = (x % 2) ? std::min(j + 1, cw - 1) : j;
        const int cb = (s(j) + s(k) + 4) / 8 - 128;
        const int v = (128 * 76309 - 1188176 + 132201 * cb) >> 16;
        return v < 0 ? 0 : (v > 255 ? 255 : v);
    };
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(blue_of(rgba, 3, x, y), expected_blue(x, y)) << x << "," << y;
        }
    }
    // Column 2 (even) uses chroma column 1 only; row 2 with ch = 2 reads rows 1 and 0.
    // Pixel 1 in row 0 blends columns 0 and 1; pixel 2 uses column 1 twice.
    EXPECT_NE(blue_of(rgba, 3, 1, 0), blue_of(rgba, 3, 2, 0));

    // Width 4 keeps the last chroma column twice at the right edge.
    MovieFrame wide = flat_frame(4, 2, 128, 128, 128);
    wide.cb = {60, 200};
    frame_to_rgba(wide, rgba);
    EXPECT_EQ(blue_of(rgba, 4, 2, 0), blue_of(rgba, 4, 3, 0));
    EXPECT_NE(blue_of(rgba, 4, 1, 0), blue_of(rgba, 4, 2, 0));
}

TEST(FrameToRgba, RowRangesMatchTheWholeFrame) {
    MovieFrame frame = flat_frame(5, 7, 0, 0, 0);
    for (size_t i = 0; i < frame.y.size(); ++i) {
        frame.y[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    for (size_t i = 0; i < frame.cb.size(); ++i) {
        frame.cb[i] = static_cast<uint8_t>(i * 53 + 7);
        frame.cr[i] = static_cast<uint8_t>(i * 91 + 3);
    }
    std::vector<uint8_t> whole;
    frame_to_rgba(frame, whole);
    std::vector<uint8_t> pieces(whole.size(), 0);
    // The cuts leave odd row 3 alone, away from row 2 that shares its chroma row, so a piece must
    // pick chroma by picture position and read beyond its own rows.
    frame_to_rgba(frame, pieces.data(), 0, 3);
    frame_to_rgba(frame, pieces.data(), 3, 4);
    frame_to_rgba(frame, pieces.data(), 4, 7);
    EXPECT_EQ(pieces, whole);
}

}  // namespace
