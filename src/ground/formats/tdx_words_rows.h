#pragma once
// Where the texels of a fully written palettized level lie in its uploaded
// words, row by row. Shared by the plain and the vector read-back of
// tdx_rq_memory.cpp; the decoder's callers never need it.
//
// Composing the 8-bit (or 4-bit) sampling layout with the 32-bit write layout
// gives, for a row of a 128-texel-wide page, runs of four texels ("quads")
// that take one byte (or one nibble of it) from each of four consecutive
// uploaded words:
//   8-bit, row y of a 128 x 64 page: quad q reads the 16-byte block
//     32 (q >> 2) + 16 ((q & 1) ^ s) of uploaded row y0 | y2 << 1 | y[5:3] << 2,
//     byte y1 + 2 ((q >> 1) & 1);
//   4-bit, row y of a 128 x 128 page: quad q reads the 16-byte block
//     32 y[6:4] + 16 ((q & 1) ^ s) of uploaded row
//     y0 | y2 << 1 | y3 << 2 | (q >> 3) << 3, byte (q >> 1) & 3, nibble y1;
// with s = y1 ^ y2 and every uploaded row counted from the page's first word.

#include <cstdint>

namespace tovik::tdx_detail {

// The upload's geometry as the sampling sees it.
struct WordsLayout {
    std::uint32_t width = 0;  // W, H: the upload in words
    std::uint32_t height = 0;
    std::uint32_t buffer_width = 0;   // in pages
    std::uint64_t pages_per_row = 0;  // of the sampling

    // The offset of a page's first word in the uploaded rows (the upload no
    // wider than the buffer).
    std::uint64_t page_source(std::uint64_t page) const {
        return ((page / buffer_width) * 32 * width + (page % buffer_width) * 64) * 4;
    }
};

// Row r of a page as the quads read it, inside the page's words: quad 0's
// word row and its column in bytes.
struct PageRow {
    std::uint32_t word_row = 0;
    std::uint32_t column = 0;
    unsigned select = 0;  // 8-bit: byte 0 or 1; 4-bit: nibble shift 0 or 4
    unsigned swap = 0;    // 16 when the even quads read the second block
};

constexpr PageRow page_row(bool four_bit, std::uint32_t r) {
    const std::uint32_t y1 = (r >> 1) & 1u;
    const std::uint32_t y2 = (r >> 2) & 1u;
    PageRow row;
    row.swap = (y1 ^ y2) * 16;
    if (four_bit) {
        row.word_row = (r & 1u) | y2 << 1 | ((r >> 3) & 1u) << 2;
        row.column = 32 * (r >> 4);
        row.select = 4 * y1;
    } else {
        row.word_row = (r & 1u) | y2 << 1 | (r >> 3) << 2;
        row.select = y1;
    }
    return row;
}

// The same row of one page of the level, placed in the uploaded words.
struct TileRow {
    const std::uint8_t* source = nullptr;  // quad 0's run of eight words
    std::uint64_t chunk_stride = 0;        // 4-bit: bytes from quad 8k's words to quad 8k + 8's
    unsigned select = 0;
    unsigned swap = 0;
};

inline TileRow words_tile_row(const std::uint8_t* words, const WordsLayout& layout, bool four_bit,
                              std::uint32_t y, std::uint32_t tile_x) {
    const std::uint32_t rows = four_bit ? 128 : 64;
    const PageRow in_page = page_row(four_bit, y % rows);
    const std::uint64_t word_row = 4 * std::uint64_t(layout.width);
    TileRow row;
    row.source = words + layout.page_source((y / rows) * layout.pages_per_row + tile_x) +
                 in_page.word_row * word_row + in_page.column;
    row.chunk_stride = 8 * word_row;
    row.select = in_page.select;
    row.swap = in_page.swap;
    return row;
}

// Quad q's block from the row's source, and the byte it takes from each word.
constexpr std::uint64_t quad_offset(const TileRow& row, bool four_bit, std::uint32_t q) {
    const std::uint64_t odd = ((q & 1u) * 16) ^ row.swap;
    return four_bit ? (q >> 3) * row.chunk_stride + odd : 32 * std::uint64_t(q >> 2) + odd;
}
constexpr unsigned quad_byte(const TileRow& row, bool four_bit, std::uint32_t q) {
    return four_bit ? (q >> 1) & 3u : row.select + 2 * ((q >> 1) & 1u);
}

}  // namespace tovik::tdx_detail
