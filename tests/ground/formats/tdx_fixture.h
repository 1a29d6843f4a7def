#pragma once
// Writes TDX files for the tests. The rasterizer's memory layouts are modelled
// here bit by bit, apart from the decoder's tables: the writer places each
// wanted palette index at its sampling address and reads the words to upload
// back through the 32-bit write layout, so a decode that matches the wanted
// indices agrees with this model.

#include <cstdint>
#include <vector>

#include "tdx_rq_memory.h"

namespace tovik::test {

// Byte address of 32-bit pixel (x, y) with buffer width `b` (64-pixel units).
std::uint64_t rq_write_address32(std::uint32_t x, std::uint32_t y, std::uint32_t b);
// Byte address of 8-bit texel (x, y) with sampling width `t` (64-texel units).
std::uint64_t rq_read_address8(std::uint32_t x, std::uint32_t y, std::uint32_t t);
// Nibble address of 4-bit texel (x, y).
std::uint64_t rq_read_nibble4(std::uint32_t x, std::uint32_t y, std::uint32_t t);
// Where the 256-colour palette stores index i (bits 3 and 4 exchanged).
std::uint32_t palette_record_of(std::uint32_t i);

// The W x H words (4 bytes each, row order) whose upload samples as the w x h
// `indices` (one index per byte). Sampling words the upload does not cover
// makes the writer fail loudly.
std::vector<std::uint8_t> swizzle_indices(const std::vector<std::uint8_t>& indices, std::uint32_t w,
                                          std::uint32_t h, bool four_bit, std::uint32_t W,
                                          std::uint32_t H, std::uint32_t buffer_width,
                                          std::uint32_t sampling_width);

struct TdxFixtureLevel {
    TdxLevelMode mode = TdxLevelMode::words8;
    std::vector<std::uint8_t> indices;  // w x h, one palette index per texel
};

struct TdxFixtureFrame {
    std::vector<std::uint8_t> palette;  // records as stored: 16 or 256 x (R, G, B, A)
    std::vector<TdxFixtureLevel> levels;
    std::vector<std::uint8_t> texels;  // true colour: 3 or 4 bytes a texel, as stored
};

struct TdxFixture {
    std::uint16_t format = 8;
    std::uint16_t width = 16;
    std::uint16_t height = 16;
    std::uint16_t flags = 0;
    std::uint16_t sampling_width = 2;
    std::uint16_t mip_count = 0;
    // Split 8-bit texture: level 0 goes up in two packets, the first of
    // `split_rows` rows of words.
    bool split = false;
    std::uint32_t split_rows = 0;
    std::vector<TdxFixtureFrame> frames;
    std::uint32_t padding = 0;
};

// Frame 0's positions (counted from the header, as the frame's own offsets
// are) with the file.
struct TdxFile {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> level_packets;  // one per packet (two for level 0 when split)
    std::uint64_t palette_packet = 0;
    std::uint64_t palette_texels = 0;
    std::vector<std::uint64_t> level_texels;
    std::uint64_t extent = 0;
};

TdxFile write_tdx(const TdxFixture& fixture);

// A palettized fixture's header fields: `format` (8 or 4) at w x h, sampling
// width t, a mip chain of one level per entry of `modes`; no frames yet.
TdxFixture palettized_fixture(std::uint16_t format, std::uint16_t w, std::uint16_t h, std::uint16_t t,
                              const std::vector<TdxLevelMode>& modes);

// Little-endian stores for tweaking fixtures; the vector grows to hold them.
void store_u16(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint16_t v);
void store_u32(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint32_t v);
void store_u64(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint64_t v);

// Frequently used pieces: a palette whose record r is (r, 255 - r, r * 7, a),
// and w x h indices counting up.
std::vector<std::uint8_t> ramp_palette(std::uint32_t entries, std::uint8_t alpha);
std::vector<std::uint8_t> counting_indices(std::uint32_t w, std::uint32_t h, std::uint32_t modulo,
                                           std::uint32_t seed = 0);
// A 32-bit true-colour file of 16 x 16 texels, texel t stored as
// (t + seed, 3 (t + seed), 200, 0x40).
std::vector<std::uint8_t> true_colour_tdx(std::uint8_t seed = 0);

}  // namespace tovik::test
