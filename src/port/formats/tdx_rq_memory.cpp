#include "tdx_rq_memory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace tovik {
namespace {

constexpr const char* kUploadTooLarge = "TDX upload exceeds RQ memory";
constexpr const char* kSamplingOutside = "TDX sampling reads outside the uploaded texels";

constexpr std::uint32_t bit(std::uint32_t value, unsigned k) {
    return (value >> k) & 1u;
}

// The memory layouts interleave coordinate bits. Every layout below splits
// into a page number that adds the x and y parts and a position inside the
// page whose bits come from x alone, y alone, or an XOR of both; so an
// address is ((page_x + page_y) << page_shift) | (low_x ^ low_y), and the x
// parts are tabulated once per level instead of per texel.

// 32-bit pixel storage: pages of 64 x 32 pixels, 8192 bytes.
std::uint32_t ct32_low_x(std::uint32_t x) {
    return bit(x, 0) << 2 | bit(x, 1) << 4 | bit(x, 2) << 5 | bit(x, 3) << 8 | bit(x, 4) << 10 |
           bit(x, 5) << 12;
}
std::uint32_t ct32_low_y(std::uint32_t y) {
    return bit(y, 0) << 3 | bit(y, 1) << 6 | bit(y, 2) << 7 | bit(y, 3) << 9 | bit(y, 4) << 11;
}

// 8-bit texel storage: pages of 128 x 64 texels, byte addresses.
std::uint32_t t8_low_x(std::uint32_t x) {
    return bit(x, 0) << 2 | bit(x, 1) << 4 | bit(x, 2) << 5 | bit(x, 3) << 1 | bit(x, 4) << 8 |
           bit(x, 5) << 10 | bit(x, 6) << 12;
}
std::uint32_t t8_low_y(std::uint32_t y) {
    return bit(y, 1) << 0 | (bit(y, 1) ^ bit(y, 2)) << 5 | bit(y, 0) << 3 | bit(y, 2) << 6 |
           bit(y, 3) << 7 | bit(y, 4) << 9 | bit(y, 5) << 11;
}

// 4-bit texel storage: pages of 128 x 128 texels, nibble addresses.
std::uint32_t t4_low_x(std::uint32_t x) {
    return bit(x, 0) << 3 | bit(x, 1) << 5 | bit(x, 2) << 6 | bit(x, 3) << 1 | bit(x, 4) << 2 |
           bit(x, 5) << 10 | bit(x, 6) << 12;
}
std::uint32_t t4_low_y(std::uint32_t y) {
    return bit(y, 1) << 0 | (bit(y, 1) ^ bit(y, 2)) << 6 | bit(y, 0) << 4 | bit(y, 2) << 7 |
           bit(y, 3) << 8 | bit(y, 4) << 9 | bit(y, 5) << 11 | bit(y, 6) << 13;
}

// The x part of every column: page in the high bits, in-page bits below
// `page_shift`. Adding the y page and XOR-ing the y bits gives the address.
template <typename Low>
std::vector<std::uint64_t> x_parts(std::uint32_t count, unsigned page_bits, unsigned page_shift,
                                   Low low) {
    std::vector<std::uint64_t> parts(count);
    for (std::uint32_t x = 0; x < count; ++x)
        parts[x] = std::uint64_t(x >> page_bits) << page_shift | low(x);
    return parts;
}

struct Palette {
    std::vector<std::uint32_t> colour;  // R, G, B, A' in memory order
    std::vector<std::uint8_t> raw_alpha;
};

Palette read_palette(ByteSpan frame, std::uint64_t position, std::uint32_t entries, bool alpha) {
    const ByteSpan records = read_bytes_at(frame, position, std::uint64_t(entries) * 4);
    Palette palette;
    palette.colour.resize(entries);
    palette.raw_alpha.resize(entries);
    for (std::uint32_t i = 0; i < entries; ++i) {
        // The 256-colour palette is stored with index bits 3 and 4 exchanged.
        const std::uint32_t s =
            entries == 256 ? (i & ~0x18u) | ((i & 0x08u) << 1) | ((i & 0x10u) >> 1) : i;
        std::array<std::uint8_t, 4> rgba;
        std::memcpy(rgba.data(), records.data() + 4 * s, 4);
        const std::uint8_t stored = rgba[3];
        rgba[3] = !alpha ? 255 : stored >= 128 ? 255 : std::uint8_t(2 * stored);
        std::memcpy(&palette.colour[i], rgba.data(), 4);
        palette.raw_alpha[i] = alpha ? stored : 128;
    }
    return palette;
}

// Reads the level back through the 8-bit layout (byte addresses, pages of
// 128 x 64) or the 4-bit one (nibble addresses, pages of 128 x 128).
template <bool kRawAlpha, bool kFourBit>
void sample_words(const std::uint8_t* memory, const std::vector<std::uint8_t>& written,
                  std::uint32_t w, std::uint32_t h, std::uint64_t pages_per_row,
                  const Palette& palette, std::uint8_t* out, std::uint8_t* out_alpha) {
    constexpr unsigned kPageRowBits = kFourBit ? 7 : 6;
    constexpr unsigned kPageShift = kFourBit ? 14 : 13;
    constexpr unsigned kWordShift = kFourBit ? 3 : 2;
    const std::uint32_t* colour = palette.colour.data();
    const std::uint8_t* alpha_of = palette.raw_alpha.data();
    const std::vector<std::uint64_t> read_x =
        x_parts(w, 7, kPageShift, kFourBit ? t4_low_x : t8_low_x);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint64_t page_y = ((y >> kPageRowBits) * pages_per_row) << kPageShift;
        const std::uint32_t low_y = kFourBit ? t4_low_y(y) : t8_low_y(y);
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint64_t address = page_y + (read_x[x] ^ low_y);
            if (!written[address >> kWordShift]) throw std::runtime_error(kSamplingOutside);
            std::uint8_t index = 0;
            if constexpr (kFourBit) {
                const std::uint8_t byte = memory[address >> 1];
                index = (address & 1) ? byte >> 4 : byte & 0x0Fu;
            } else {
                index = memory[address];
            }
            std::memcpy(out, colour + index, 4);
            out += 4;
            if constexpr (kRawAlpha) *out_alpha++ = alpha_of[index];
        }
    }
}

// Where the byte at in-page offset `o` of a 32-bit page came from: its offset
// in the uploaded rows (W words each) from the page's first word.
std::uint64_t ct32_source_offset(std::uint32_t o, std::uint32_t W) {
    const std::uint32_t x = bit(o, 2) | bit(o, 4) << 1 | bit(o, 5) << 2 | bit(o, 8) << 3 |
                            bit(o, 10) << 4 | bit(o, 12) << 5;
    const std::uint32_t y =
        bit(o, 3) | bit(o, 6) << 1 | bit(o, 7) << 2 | bit(o, 9) << 3 | bit(o, 11) << 4;
    return (std::uint64_t(y) * W + x) * 4 + (o & 3u);
}

// The upload's geometry as the sampling sees it. Words are written once each
// (the buffer is at least as wide as the upload), so a page is fully written
// exactly when all of its 64 x 32 pixels lie inside the upload.
struct WordsLayout {
    std::uint32_t width = 0;  // W, H: the upload in words
    std::uint32_t height = 0;
    std::uint32_t buffer_width = 0;   // in pages
    std::uint64_t pages_per_row = 0;  // of the sampling

    bool page_full(std::uint64_t page) const {
        const std::uint64_t px = page % buffer_width;
        const std::uint64_t py = page / buffer_width;
        return (px + 1) * 64 <= width && (py + 1) * 32 <= height;
    }
    // The offset of a full page's first word in the uploaded rows.
    std::uint64_t page_source(std::uint64_t page) const {
        return ((page / buffer_width) * 32 * width + (page % buffer_width) * 64) * 4;
    }
};

// Whether every page the sampling of a w x h level reads is fully written.
bool sampled_pages_full(const WordsLayout& layout, std::uint32_t w, std::uint32_t h,
                        bool four_bit) {
    if (std::uint64_t(layout.width) > std::uint64_t(layout.buffer_width) * 64) return false;
    const std::uint32_t tile_rows = four_bit ? 128 : 64;
    for (std::uint64_t ty = 0; ty * tile_rows < h; ++ty)
        for (std::uint64_t tx = 0; tx * 128 < w; ++tx)
            if (!layout.page_full(ty * layout.pages_per_row + tx)) return false;
    return true;
}

// The same read-back when every sampled page is fully written: each texel is
// taken straight from the uploaded words, with no memory image and no
// per-texel check. An in-page address is the x part XOR the y part, and the
// two share a single bit; splitting that bit off makes the source offset the
// sum of a column part (one table per value of the shared bit) and a row part.
template <bool kRawAlpha, bool kFourBit>
void sample_full_pages(const std::uint8_t* words, const WordsLayout& layout, std::uint32_t w,
                       std::uint32_t h, const Palette& palette, std::uint8_t* out,
                       std::uint8_t* out_alpha) {
    constexpr std::uint32_t kTileRows = kFourBit ? 128 : 64;
    constexpr std::uint32_t kShared = kFourBit ? 1u << 6 : 1u << 5;
    constexpr unsigned kNibbleBits = kFourBit ? 1 : 0;
    const std::uint32_t* colour = palette.colour.data();
    const std::uint8_t* alpha_of = palette.raw_alpha.data();
    const std::uint32_t tile_width = std::min(w, 128u);
    const std::uint32_t tiles_across = (w + 127) / 128;
    std::array<std::array<std::uint32_t, 128>, 2> columns;
    for (std::uint32_t k = 0; k < 2; ++k) {
        for (std::uint32_t x = 0; x < tile_width; ++x) {
            const std::uint32_t low = (kFourBit ? t4_low_x(x) : t8_low_x(x)) ^ (k ? kShared : 0);
            columns[k][x] = std::uint32_t(ct32_source_offset(low >> kNibbleBits, layout.width));
        }
    }
    // Rows y and y + 2 (y with bit 1 clear) differ in the y part by bit 0
    // and the shared bit, so texel x of row y and texel x ^ 4 of row y + 2
    // lie in the same word at neighbouring bytes (or in one byte, low nibble
    // and high nibble): one column look-up serves both.
    if (h % 4 == 0 && tile_width % 8 == 0) {
        const std::uint64_t stride = std::uint64_t(w);
        for (std::uint32_t y = 0; y < h; y += (y & 1) ? 3 : 1) {
            const std::uint64_t tile_y = y / kTileRows;
            const std::uint32_t low_y =
                kFourBit ? t4_low_y(y % kTileRows) : t8_low_y(y % kTileRows);
            const std::uint32_t* column = columns[(low_y & kShared) != 0].data();
            const std::uint64_t row =
                ct32_source_offset((low_y & ~kShared) >> kNibbleBits, layout.width);
            for (std::uint32_t tx = 0; tx < tiles_across; ++tx) {
                const std::uint8_t* source =
                    words + layout.page_source(tile_y * layout.pages_per_row + tx) + row;
                const std::uint64_t first = y * stride + tx * 128;
                const std::uint64_t second = first + 2 * stride;
                std::uint8_t* out_first = out + 4 * first;
                std::uint8_t* out_second = out + 4 * second;
                for (std::uint32_t x = 0; x < tile_width; ++x) {
                    const std::uint8_t* at = source + column[x];
                    std::uint8_t a = 0;
                    std::uint8_t b = 0;
                    if constexpr (kFourBit) {
                        a = at[0] & 0x0Fu;
                        b = at[0] >> 4;
                    } else {
                        a = at[0];
                        b = at[1];
                    }
                    std::memcpy(out_first + 4 * x, colour + a, 4);
                    std::memcpy(out_second + 4 * (x ^ 4), colour + b, 4);
                    if constexpr (kRawAlpha) {
                        out_alpha[first + x] = alpha_of[a];
                        out_alpha[second + (x ^ 4)] = alpha_of[b];
                    }
                }
            }
        }
        return;
    }
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint64_t tile_y = y / kTileRows;
        const std::uint32_t low_y = kFourBit ? t4_low_y(y % kTileRows) : t8_low_y(y % kTileRows);
        const std::uint32_t* column = columns[(low_y & kShared) != 0].data();
        const std::uint64_t row =
            ct32_source_offset((low_y & ~kShared) >> kNibbleBits, layout.width);
        const unsigned shift = kFourBit ? (low_y & 1u) * 4 : 0;
        for (std::uint32_t tx = 0; tx < tiles_across; ++tx) {
            const std::uint8_t* source =
                words + layout.page_source(tile_y * layout.pages_per_row + tx) + row;
            for (std::uint32_t x = 0; x < tile_width; ++x) {
                std::uint8_t index = source[column[x]];
                if constexpr (kFourBit) index = (index >> shift) & 0x0Fu;
                std::memcpy(out, colour + index, 4);
                out += 4;
                if constexpr (kRawAlpha) *out_alpha++ = alpha_of[index];
            }
        }
    }
}

// Direct levels: indices in row order, 4-bit ones low nibble first.
template <bool kRawAlpha, bool kFourBit>
void sample_direct(const std::uint8_t* indices, std::uint64_t texels, const Palette& palette,
                   std::uint8_t* out, std::uint8_t* out_alpha) {
    const std::uint32_t* colour = palette.colour.data();
    const std::uint8_t* alpha_of = palette.raw_alpha.data();
    for (std::uint64_t j = 0; j < texels; ++j) {
        std::uint8_t index = 0;
        if constexpr (kFourBit)
            index = (j & 1) ? indices[j / 2] >> 4 : indices[j / 2] & 0x0Fu;
        else
            index = indices[j];
        std::memcpy(out + 4 * j, colour + index, 4);
        if constexpr (kRawAlpha) out_alpha[j] = alpha_of[index];
    }
}

// Calls f.template operator()<kRawAlpha, kFourBit>() for the run-time pair.
template <typename F>
void dispatch(bool raw_alpha, bool four_bit, F&& f) {
    if (raw_alpha && four_bit)
        f.template operator()<true, true>();
    else if (raw_alpha)
        f.template operator()<true, false>();
    else if (four_bit)
        f.template operator()<false, true>();
    else
        f.template operator()<false, false>();
}

}  // namespace

std::vector<std::uint8_t> upload_tdx_to_rq(ByteSpan frame, const TdxTransfer& transfer,
                                           TdxLevelMode mode, std::uint64_t texel_position,
                                           std::uint32_t w, std::uint32_t h,
                                           std::uint32_t sampling_buffer_width,
                                           std::uint64_t palette_position, bool alpha,
                                           std::vector<std::uint8_t>* raw_alpha) {
    const bool four_bit = mode == TdxLevelMode::direct4 || mode == TdxLevelMode::words4;
    const Palette palette = read_palette(frame, palette_position, four_bit ? 16 : 256, alpha);
    const std::uint64_t texels = std::uint64_t(w) * h;
    std::vector<std::uint8_t> rgba(texels * 4);
    // Without the alpha flag every raw alpha byte is 128: filled in one go.
    const bool sample_alpha = raw_alpha != nullptr && alpha;
    std::vector<std::uint8_t> raw;
    if (raw_alpha) raw.assign(texels, 128);
    std::uint8_t* out = rgba.data();
    std::uint8_t* out_alpha = raw.data();

    if (mode == TdxLevelMode::direct8 || mode == TdxLevelMode::direct4) {
        const ByteSpan indices =
            read_bytes_at(frame, texel_position, four_bit ? (texels + 1) / 2 : texels);
        dispatch(sample_alpha, four_bit, [&]<bool kRawAlpha, bool kFourBit>() {
            sample_direct<kRawAlpha, kFourBit>(indices.data(), texels, palette, out, out_alpha);
        });
        if (raw_alpha) *raw_alpha = std::move(raw);
        return rgba;
    }

    // Size the memory to what this upload writes: the highest write address
    // is the sum of the highest x and y parts.
    const std::uint32_t W = transfer.width;
    const std::uint32_t H = transfer.height;
    const std::uint64_t page_row = std::uint64_t(transfer.buffer_width) * 8192;
    const std::vector<std::uint64_t> write_x = x_parts(W, 6, 13, ct32_low_x);
    std::uint64_t max_x = 0;
    for (const std::uint64_t part : write_x) max_x = std::max(max_x, part);
    std::uint64_t max_y = 0;
    for (std::uint32_t y = 0; y < H; ++y)
        max_y = std::max<std::uint64_t>(max_y, (y >> 5) * page_row + ct32_low_y(y));
    const std::uint64_t size = W == 0 || H == 0 ? 0 : max_x + max_y + 4;
    if (size > kRqMemoryBytes) throw std::runtime_error(kUploadTooLarge);

    const bool words4 = mode == TdxLevelMode::words4;
    const std::uint64_t pages_per_row = sampling_buffer_width >> 1;
    const ByteSpan words = read_bytes_at(frame, texel_position, std::uint64_t(W) * H * 4);
    const WordsLayout layout{W, H, transfer.buffer_width, pages_per_row};
    if (sampled_pages_full(layout, w, h, words4)) {
        dispatch(sample_alpha, words4, [&]<bool kRawAlpha, bool kFourBit>() {
            sample_full_pages<kRawAlpha, kFourBit>(words.data(), layout, w, h, palette, out,
                                                   out_alpha);
        });
        if (raw_alpha) *raw_alpha = std::move(raw);
        return rgba;
    }

    // Otherwise the upload goes through a memory image. Sampling reads at
    // most this far: one page past the last page it names.
    const std::uint64_t last_page = w == 0 || h == 0 ? 0
                                    : words4 ? ((h - 1) >> 7) * pages_per_row + ((w - 1) >> 7)
                                             : ((h - 1) >> 6) * pages_per_row + ((w - 1) >> 7);
    const std::uint64_t reach = (last_page + 1) * 8192;

    // Only written words are ever read, so the bytes need no clearing; the
    // written flags span every word sampling may reach, so one flag test
    // covers both "past the memory" and "never written".
    const std::unique_ptr<std::uint8_t[]> memory(new std::uint8_t[size + 4]);
    std::vector<std::uint8_t> written(std::max(size, reach) / 4 + 1);
    for (std::uint32_t y = 0; y < H; ++y) {
        const std::uint64_t row = (y >> 5) * page_row + ct32_low_y(y);
        const std::uint8_t* source = words.data() + std::uint64_t(y) * W * 4;
        for (std::uint32_t x = 0; x < W; ++x) {
            const std::uint64_t address = row + write_x[x];
            std::memcpy(memory.get() + address, source + 4 * std::uint64_t(x), 4);
            written[address >> 2] = 1;
        }
    }
    dispatch(sample_alpha, words4, [&]<bool kRawAlpha, bool kFourBit>() {
        sample_words<kRawAlpha, kFourBit>(memory.get(), written, w, h, pages_per_row, palette, out,
                                          out_alpha);
    });
    if (raw_alpha) *raw_alpha = std::move(raw);
    return rgba;
}

std::vector<std::uint8_t> upload_tdx_to_rq(ByteSpan frame, const TdxTransfer& transfer,
                                           TdxLevelMode mode, std::uint64_t texel_position,
                                           std::uint32_t w, std::uint32_t h,
                                           std::uint32_t sampling_buffer_width,
                                           std::uint64_t palette_position, bool alpha,
                                           std::vector<std::uint8_t>& raw_alpha) {
    return upload_tdx_to_rq(frame, transfer, mode, texel_position, w, h, sampling_buffer_width,
                            palette_position, alpha, &raw_alpha);
}

}  // namespace tovik
