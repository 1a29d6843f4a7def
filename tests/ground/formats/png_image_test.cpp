/*
 * Checks the PNG reader and writer against bytes worked out by hand or by a second calculation in
 * the test. Reader tests build small files with the fixture, decode them and compare the RGBA
 * bytes or the exact error text. Writer tests look at the produced bytes by offset, or pass them
 * back through the reader. The fixture builds its chunks with write_png_chunk from the code under
 * test, so a fault there can show up in reader tests as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crc32.h"
#include "inflate.h"
#include "deflate_fixture.h"
#include "error_text.h"
#include "png_fixture.h"
#include "png_image.h"

namespace tovik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::make_png;
using test::PngLayout;

// Reads a big-endian number. The caller must ensure that at + 3 lies inside b, as the index is not
// checked. The casts come before the shifts so that a top byte of 0x80 or more does not shift into
// the sign bit of an int.
std::uint32_t be32_at(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
           std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

TEST(PngReader, ConvertsEachColourTypeAndDepthToRgba) {
    // The layout initialisers run in field order: width, height, depth, colour type, compression,
    // filter, interlace, extra chunks. Reordering the fields of PngLayout would silently change
    // these cases.
    struct Case {
        const char* name;
        PngLayout layout;
        Bytes rows;  // filter byte + row bytes, per row
        Bytes rgba;
    };
    const Bytes palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    // Samples below 8 bits are scaled to the full range: at depth 4, 0x5A holds 5 and 10, which
    // become 85 and 170 (times 17), and the key 5 makes the first pixel transparent. At depth 16
    // the output keeps the high byte but the key is compared in full, so 0x1234 turns transparent
    // while 0x1235 does not, though both show 0x12. In the palette case, 0x18 holds the indexes 0,
    // 1, 2 and two padding bits; entries past the end of tRNS get alpha 255.
    const std::vector<Case> cases = {
        {"grey depth 1, bit set", {1, 1, 1, 0, 0, 0, 0, {}}, {0, 0x80}, {255, 255, 255, 255}},
        {"grey depth 1, row of 9 packed high bits first",
         {9, 1, 1, 0, 0, 0, 0, {}},
         {0, 0xA0, 0x80},
         {255, 255, 255, 255, 0, 0,   0, 255, 255, 255, 255, 255, 0, 0,   0,   255, 0,   0,
          0,   255, 0,   0,   0, 255, 0, 0,   0,   255, 0,   0,   0, 255, 255, 255, 255, 255}},
        {"grey depth 2 scales 1 to 85",
         {2, 1, 2, 0, 0, 0, 0, {}},
         {0, 0x70},
         {85, 85, 85, 255, 255, 255, 255, 255}},
        {"grey depth 4 with tRNS key 5",
         {2, 1, 4, 0, 0, 0, 0, {{"tRNS", {0, 5}}}},
         {0, 0x5A},
         {85, 85, 85, 0, 170, 170, 170, 255}},
        {"grey depth 8 with tRNS key",
         {2, 1, 8, 0, 0, 0, 0, {{"tRNS", {0, 7}}}},
         {0, 7, 8},
         {7, 7, 7, 0, 8, 8, 8, 255}},
        {"grey depth 16 keyed on all 16 bits",
         {3, 1, 16, 0, 0, 0, 0, {{"tRNS", {0x12, 0x34}}}},
         {0, 0x12, 0x34, 0x12, 0x35, 0xAB, 0xCD},
         {0x12, 0x12, 0x12, 0, 0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB, 255}},
        {"RGB depth 8 with tRNS",
         {2, 1, 8, 2, 0, 0, 0, {{"tRNS", {0, 1, 0, 2, 0, 3}}}},
         {0, 1, 2, 3, 1, 2, 4},
         {1, 2, 3, 0, 1, 2, 4, 255}},
        {"RGB depth 16 keyed on all 16 bits",
         {2, 1, 16, 2, 0, 0, 0, {{"tRNS", {1, 2, 3, 4, 5, 6}}}},
         {0, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 7},
         {1, 3, 5, 0, 1, 3, 5, 255}},
        {"palette depth 2, tRNS shorter than the palette",
         {3, 1, 2, 3, 0, 0, 0, {{"PLTE", palette}, {"tRNS", {9}}}},
         {0, 0x18},
         {10, 20, 30, 9, 40, 50, 60, 255, 70, 80, 90, 255}},
        {"grey with alpha depth 8", {1, 1, 8, 4, 0, 0, 0, {}}, {0, 100, 7}, {100, 100, 100, 7}},
        {"grey with alpha depth 16",
         {1, 1, 16, 4, 0, 0, 0, {}},
         {0, 100, 1, 7, 2},
         {100, 100, 100, 7}},
        {"RGBA depth 8", {1, 1, 8, 6, 0, 0, 0, {}}, {0, 1, 2, 3, 4}, {1, 2, 3, 4}},
        {"RGBA depth 16 keeps the high bytes",
         {1, 1, 16, 6, 0, 0, 0, {}},
         {0, 1, 9, 2, 9, 3, 9, 4, 9},
         {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        const Image image = read_png(make_png(c.layout, c.rows));
        EXPECT_EQ(image.width, c.layout.width) << c.name;
        EXPECT_EQ(image.height, c.layout.height) << c.name;
        EXPECT_EQ(image.rgba, c.rgba) << c.name;
    }
}

TEST(PngReader, ReversesEveryRowFilter) {
    // 3 x 2 RGB (step 3); the second row uses the filter under test against a
    // known first row, the first row uses it against the absent row.
    const Bytes top = {10, 20, 30, 200, 100, 50, 0, 255, 128};
    const Bytes bottom = {5, 6, 7, 250, 1, 2, 90, 91, 92};
    // Applies a filter the way an encoder does: each byte minus a prediction from the unfiltered
    // left (a), upper (b) and upper-left (c) bytes. The row above must be at least as long as the
    // row itself.
    auto filter = [](unsigned type, const Bytes& row, const Bytes& above) {
        Bytes out = {std::uint8_t(type)};
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int a = i >= 3 ? row[i - 3] : 0;
            const int b = above[i];
            const int c = i >= 3 ? above[i - 3] : 0;
            int pred = 0;
            if (type == 1) pred = a;
            if (type == 2) pred = b;
            if (type == 3) pred = (a + b) / 2;
            if (type == 4) {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                          pc = std::abs(p - c);
                // Paeth picks the neighbour closest to p, and ties go to a, then b, then c;
                // another order would not match the reader. For byte 3 of the bottom row, a = 5, b
                // = 200, c = 10 give p = 195 and distances 190, 5, 185, so b is chosen and 250 -
                // 200 = 50 is stored.
                pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            // The difference wraps modulo 256: 5 minus an upper byte of 10 is stored as 251, and
            // adding 10 again gives 5.
            out.push_back(std::uint8_t(row[i] - pred));
        }
        return out;
    };
    // PNG treats the missing row above the first one as zeros. The parentheses matter: braces
    // would make a vector of two elements.
    const Bytes none(9, 0);
    for (unsigned type = 0; type <= 4; ++type) {
        Bytes rows = filter(type, top, none);
        // The row above is passed unfiltered, because the reader predicts from bytes it has
        // already restored.
        const Bytes second = filter(type, bottom, top);
        rows.insert(rows.end(), second.begin(), second.end());
        for (const bool alpha : {false, true}) {
            // The RGBA variant (colour type 6) decodes straight into the image.
            PngLayout layout{3, 2, 8, 2, 0, 0, 0, {}};
            Bytes want;
            Bytes input = rows;
            if (alpha) {
                layout = PngLayout{3, 2, 8, 6, 0, 0, 0, {}};
                Bytes top4, bottom4;
                for (int i = 0; i < 3; ++i) {
                    // Alpha differs per pixel, 40 to 42 on top and 0 to 2 below, so a wrong step
                    // or a fixed alpha of 255 would show in the result.
                    top4.insert(top4.end(),
                                {top[3 * i], top[3 * i + 1], top[3 * i + 2], std::uint8_t(40 + i)});
                    bottom4.insert(bottom4.end(), {bottom[3 * i], bottom[3 * i + 1],
                                                   bottom[3 * i + 2], std::uint8_t(i)});
                }
                // Same filter with a step of 4 bytes, as the left neighbour is one whole RGBA
                // pixel back.
                auto filter4 = [&](const Bytes& row, const Bytes& above) {
                    Bytes out = {std::uint8_t(type)};
                    for (std::size_t i = 0; i < row.size(); ++i) {
                        const int a = i >= 4 ? row[i - 4] : 0, b = above[i],
                                  c = i >= 4 ? above[i - 4] : 0;
                        int pred = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : 0;
                        if (type == 4) {
                            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                                      pc = std::abs(p - c);
                            pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                        }
                        out.push_back(std::uint8_t(row[i] - pred));
                    }
                    return out;
                };
                input = filter4(top4, Bytes(12, 0));
                const Bytes s = filter4(bottom4, top4);
                input.insert(input.end(), s.begin(), s.end());
                want = top4;
                want.insert(want.end(), bottom4.begin(), bottom4.end());
            } else {
                // RGB has no alpha in the file, so each expected pixel gets 255.
                for (const Bytes* r : {&top, &bottom})
                    for (int i = 0; i < 3; ++i)
                        want.insert(want.end(),
                                    {(*r)[3 * i], (*r)[3 * i + 1], (*r)[3 * i + 2], 255});
            }
            EXPECT_EQ(read_png(make_png(layout, input)).rgba, want)
                << "filter " << type << (alpha ? " RGBA" : " RGB");
        }
    }
}

TEST(PngReader, RejectsBrokenFilesWithTheirMessages) {
    const PngLayout rgba{1, 1, 8, 6, 0, 0, 0, {}};
    const Bytes pixel = {0, 1, 2, 3, 4};
    const Bytes good = make_png(rgba, pixel);
    auto with = [](PngLayout layout, std::vector<test::PngChunk> extra = {}) {
        layout.extra = std::move(extra);
        return layout;
    };
    // Takes the zlib bytes as they are, so a damaged stream reaches the reader; make_png would
    // wrap them in a new, valid one.
    auto chunks_file = [&](const PngLayout& layout, const Bytes& zlib) {
        return test::png_file(test::png_chunks(layout, zlib));
    };

    Bytes bad_crc_text = test::png_file({{"IHDR", test::ihdr_data(rgba)},
                                         {"tEXt", {'a', 0, 'b'}},
                                         {"IDAT", test::stored_zlib(pixel)},
                                         {"IEND", {}}});
    // The index adds the signature (8), the IHDR chunk (25), the length and type of the text chunk
    // (8) and its data (3), which gives the first CRC byte; the 1 picks the second.
    bad_crc_text[8 + 25 + 8 + 3 + 1] ^= 1;  // a CRC byte of the text chunk
    Bytes no_iend = good;
    // An empty IEND chunk takes 12 bytes: length, type and CRC of 4 each.
    no_iend.resize(no_iend.size() - 12);
    Bytes cut_chunk = good;
    cut_chunk.resize(cut_chunk.size() - 1);
    // A 1 x 1 RGBA image at depth 8 needs exactly 5 bytes, one filter byte and four samples. Six
    // bytes hit the inflate limit, while four inflate without error and fail the size comparison
    // afterwards.
    Bytes extra_output = pixel;
    extra_output.push_back(9);
    Bytes short_output = pixel;
    short_output.pop_back();
    Bytes zlib_preset = test::stored_zlib(pixel);
    zlib_preset[0] = 0x78;
    zlib_preset[1] = 0x20 | 0x1B;  // 0x783B is a multiple of 31 with the dictionary bit
    Bytes zlib_method = test::stored_zlib(pixel);
    zlib_method[0] = 0x79;
    Bytes zlib_check = test::stored_zlib(pixel);
    zlib_check[1] = 0x02;
    Bytes cut_zlib = test::stored_zlib(pixel);
    // The last 4 bytes are the Adler-32, so cutting 6 also removes the last two bytes of the
    // stored block.
    cut_zlib.resize(cut_zlib.size() - 6);
    Bytes huge_length = good;
    // The length is big-endian, so changing its first byte turns 13 into 0xFF00000D.
    huge_length[8] = 0xFF;  // IHDR length above the file size

    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    };
    // Most cases change one thing in a valid file. The largest image declares 8192 rows of 65,537
    // bytes, over 536 million in total, yet supplies only 5; it passes the dimension check and
    // must fail on the data size.
    const std::vector<Case> cases = {
        {"empty", {}, "Not a PNG file"},
        {"wrong signature",
         {0x89, 'P', 'N', 'X', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0},
         "Not a PNG file"},
        {"signature only", Bytes(good.begin(), good.begin() + 8), "Truncated image file"},
        {"damaged CRC of a text chunk", bad_crc_text, "PNG chunk CRC mismatch: tEXt"},
        {"no IEND", no_iend, "Truncated image file"},
        {"IEND cut", cut_chunk, "Truncated PNG chunk"},
        {"chunk length beyond the file", huge_length, "Truncated PNG chunk"},
        {"interlaced", make_png({1, 1, 8, 6, 0, 0, 1, {}}, pixel),
         "Interlaced PNG is not supported; save it without interlacing"},
        {"compression method 1", make_png({1, 1, 8, 6, 1, 0, 0, {}}, pixel),
         "Unsupported PNG compression or filter method"},
        {"filter method 1", make_png({1, 1, 8, 6, 0, 1, 0, {}}, pixel),
         "Unsupported PNG compression or filter method"},
        {"IHDR of 12 bytes",
         test::png_file({{"IHDR", Bytes(12, 0)}, {"IDAT", test::stored_zlib(pixel)}, {"IEND", {}}}),
         "Invalid PNG header"},
        {"no IHDR", test::png_file({{"IDAT", test::stored_zlib(pixel)}, {"IEND", {}}}),
         "PNG without IHDR"},
        {"width 0", make_png({0, 1, 8, 6, 0, 0, 0, {}}, pixel), "PNG size 0 x 1 outside 1..8192"},
        {"huge dimensions", make_png({8193, 100000, 8, 6, 0, 0, 0, {}}, pixel),
         "PNG size 8193 x 100000 outside 1..8192"},
        {"colour type 5", make_png({1, 1, 8, 5, 0, 0, 0, {}}, pixel), "Invalid PNG colour type"},
        {"palette of depth 16", make_png({1, 1, 16, 3, 0, 0, 0, {}}, pixel),
         "Unsupported PNG bit depth"},
        {"RGB of depth 4", make_png({1, 1, 4, 2, 0, 0, 0, {}}, pixel), "Unsupported PNG bit depth"},
        {"palette missing", make_png({1, 1, 8, 3, 0, 0, 0, {}}, {0, 0}), "PNG palette missing"},
        {"palette of 4 bytes",
         make_png(with({1, 1, 8, 3, 0, 0, 0, {}}, {{"PLTE", {1, 2, 3, 4}}}), {0, 0}),
         "PNG palette missing"},
        {"palette index out of range",
         make_png(with({1, 1, 8, 3, 0, 0, 0, {}}, {{"PLTE", {1, 2, 3}}}), {0, 1}),
         "PNG palette index out of range"},
        {"zlib stream of 5 bytes", chunks_file(rgba, {0x78, 0x01, 1, 0, 0}),
         "Truncated zlib stream"},
        {"preset dictionary", chunks_file(rgba, zlib_preset), "Unsupported zlib header"},
        {"compression method 9", chunks_file(rgba, zlib_method), "Unsupported zlib header"},
        {"header check not a multiple of 31", chunks_file(rgba, zlib_check),
         "Unsupported zlib header"},
        {"one byte too many", make_png(rgba, extra_output), "Inflated data exceeds its limit"},
        {"one byte short", make_png(rgba, short_output), "PNG image data size mismatch"},
        {"largest image from a few bytes", make_png({8192, 8192, 16, 6, 0, 0, 0, {}}, pixel),
         "PNG image data size mismatch"},
        {"truncated IDAT stream", chunks_file(rgba, cut_zlib), "Truncated deflate stream"},
        {"row filter 5", make_png(rgba, {5, 1, 2, 3, 4}), "Invalid PNG row filter"},
    };
    // Messages are compared in full, so rewording an error in the reader means changing it here
    // too.
    for (const Case& c : cases)
        EXPECT_EQ(test::error_of([&] { read_png(c.file); }), c.message) << c.name;
}

// The second header makes the image 2 x 1 with a palette. Index 1 exists only in the second
// palette, so keeping the first would fail instead of giving 4, 5, 6.
TEST(PngReader, LaterIhdrAndPaletteReplaceEarlierOnesAndIdatChunksJoin) {
    // One row: filter 0, then the palette indexes 1 and 0. The stream is split after 4 bytes, and
    // an unknown chunk between the parts must be skipped without ending the image data.
    const Bytes zlib = test::stored_zlib({0, 1, 0});
    const Bytes file = test::png_file({
        {"IHDR", test::ihdr_data({5, 5, 8, 6, 0, 0, 0, {}})},
        {"IHDR", test::ihdr_data({2, 1, 8, 3, 0, 0, 0, {}})},
        {"PLTE", {9, 9, 9}},
        {"PLTE", {1, 2, 3, 4, 5, 6}},
        {"IDAT", Bytes(zlib.begin(), zlib.begin() + 4)},
        {"zzZz", {1, 2}},
        {"IDAT", Bytes(zlib.begin() + 4, zlib.end())},
        {"IEND", {}},
    });
    const Image image = read_png(file);
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.rgba, (Bytes{4, 5, 6, 255, 1, 2, 3, 255}));
}

TEST(PngWriter, WritesStoredBlocksThatReadBack) {
    Image image;
    // One row of 20,000 pixels gives 80,001 raw bytes with the filter byte, more than one stored
    // block can hold (65,535). The width is above the reader's limit of 8192, so this test
    // inflates the stream itself and does not call read_png.
    image.width = 20000;
    image.height = 1;
    image.rgba.resize(80000);
    for (std::size_t i = 0; i < image.rgba.size(); ++i)
        image.rgba[i] = std::uint8_t(i * 7 + i / 251);
    const Bytes file = write_png(image);

    // Signature, IHDR (13 bytes: depth 8, RGBA, no interlace), one IDAT, IEND.
    ASSERT_GT(file.size(), 33u);
    EXPECT_EQ(be32_at(file, 8), 13u);
    // Offset 24 follows the signature (8), the chunk length and type (8) and the width and height
    // (8).
    EXPECT_EQ(Bytes(file.begin() + 24, file.begin() + 29), (Bytes{8, 6, 0, 0, 0}));
    const std::size_t idat = 33;
    const std::uint32_t idat_len = be32_at(file, idat);
    EXPECT_EQ(std::string(file.begin() + idat + 4, file.begin() + idat + 8), "IDAT");
    const Bytes data(file.begin() + idat + 8, file.begin() + idat + 8 + idat_len);
    EXPECT_EQ(data[0], 0x78);
    EXPECT_EQ(data[1], 0x01);
    // 80,001 raw bytes: blocks of 65,535 and 14,466, BFINAL on the second only.
    EXPECT_EQ(Bytes(data.begin() + 2, data.begin() + 7), (Bytes{0, 0xFF, 0xFF, 0x00, 0x00}));
    // Skips the zlib header, the first block header and the first block's data.
    const std::size_t second = 2 + 5 + 65535;
    // The length and its complement are little-endian, unlike PNG's own numbers: 14466 is 0x3882,
    // stored as 0x82, 0x38 and then 0x7D, 0xC7.
    EXPECT_EQ(Bytes(data.begin() + second, data.begin() + second + 5),
              (Bytes{1, 14466 & 0xFF, 14466 >> 8, std::uint8_t(~14466 & 0xFF),
                     std::uint8_t((~14466 >> 8) & 0xFF)}));
    EXPECT_EQ(idat_len, 2 + 5 + 65535 + 5 + 14466 + 4);
    // The Adler-32 of the raw data closes the stream.
    std::uint32_t a = 1, b = 0;
    // The checksum covers the filter byte too, hence the shift by one into the pixel data.
    // Reducing at each step keeps both sums below 65521, so nothing overflows.
    for (std::size_t i = 0; i < 80001; ++i) {
        const std::uint8_t v = i == 0 ? 0 : image.rgba[i - 1];
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(be32_at(data, data.size() - 4), (b << 16) | a);
    // IEND has no data, so its CRC covers the type alone and is the same in every PNG.
    EXPECT_EQ(Bytes(file.end() - 12, file.end()),
              (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));

    Bytes raw = {0};
    raw.insert(raw.end(), image.rgba.begin(), image.rgba.end());
    // inflate takes the deflate data without the zlib header, hence the skipped 2 bytes. The four
    // Adler-32 bytes stay at the end of the input, and the limit is exactly the raw size.
    EXPECT_EQ(inflate(std::span<const std::uint8_t>(data).subspan(2), 80001), raw);
}

TEST(PngWriter, ImagesReadBack) {
    // The last size uses the widest row the reader accepts; its 98,307 raw bytes need more than
    // one stored block.
    for (const auto& [w, h] : {std::pair{1u, 1u}, std::pair{3u, 5u}, std::pair{8192u, 3u}}) {
        Image image{w, h, Bytes(std::size_t(w) * h * 4)};
        for (std::size_t i = 0; i < image.rgba.size(); ++i)
            image.rgba[i] = std::uint8_t(i * 13 + i / 7);
        const Image back = read_png(write_png(image));
        EXPECT_EQ(back.width, w);
        EXPECT_EQ(back.height, h);
        EXPECT_EQ(back.rgba, image.rgba) << w << "x" << h;
    }
}

TEST(PngWriter, RejectsInvalidImages) {
    struct Case {
        std::uint32_t width, height;
        std::size_t bytes;
    };
    // With a width or height of 0 the empty buffer matches the computed size, so a size check
    // alone would accept it. A 2 x 2 image needs 16 bytes, and the cases lie one below and one
    // above. 40000 x 40000 would need 6,400,000,000 bytes, more than 32 bits can hold.
    for (const Case& c :
         {Case{0, 1, 0}, Case{1, 0, 0}, Case{2, 2, 15}, Case{2, 2, 17}, Case{40000, 40000, 0}}) {
        Image image{c.width, c.height, Bytes(c.bytes)};
        EXPECT_EQ(test::error_of([&] { write_png(image); }), "Invalid image for PNG")
            << c.width << "x" << c.height;
    }
}

// The leading 7 shows that the chunk is appended and earlier bytes stay. The length counts the
// data only (3), while the CRC covers type and data (7 bytes). The expected CRC comes from
// crc32_update, so this checks which bytes are covered, not the CRC calculation itself.
TEST(PngWriter, ChunkCarriesLengthTypeDataAndCrc) {
    Bytes out = {7};
    const Bytes data = {'a', 'b', 'c'};
    write_png_chunk("tEXt", data, out);
    const Bytes typed = {'t', 'E', 'X', 't', 'a', 'b', 'c'};
    const std::uint32_t crc = crc32_update(0, typed);
    EXPECT_EQ(out, (Bytes{7, 0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 'b', 'c', std::uint8_t(crc >> 24),
                          std::uint8_t(crc >> 16), std::uint8_t(crc >> 8), std::uint8_t(crc)}));
}

}  // namespace
}  // namespace tovik
