#include "tdx_rq_memory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "tdx_lookup_avx512.h"
#include "tdx_words_rows.h"

namespace tovik {
namespace {

constexpr const char* kUploadTooLarge = "TDX upload exceeds RQ memory";
constexpr const char* kSamplingOutside = "TDX sampling reads outside the uploaded texels";
constexpr const char* kNoSampler = "TDX sampler is not available on this processor";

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
    std::uint32_t entries = 0;
    std::array<std::uint32_t, 256> colour{};  // R, G, B, A' in memory order
    std::array<std::uint8_t, 256> raw_alpha{};
};

Palette read_palette(ByteSpan frame, std::uint64_t position, std::uint32_t entries, bool alpha) {
    const ByteSpan records = read_bytes_at(frame, position, std::uint64_t(entries) * 4);
    Palette palette;
    palette.entries = entries;
    // The 256-colour palette is stored with index bits 3 and 4 exchanged:
    // runs of eight records move together.
    for (std::uint32_t run = 0; run < entries; run += 8) {
        const std::uint32_t s =
            entries == 256 ? (run & ~0x18u) | ((run & 0x08u) << 1) | ((run & 0x10u) >> 1) : run;
        std::memcpy(&palette.colour[run], records.data() + 4 * s, 32);
    }
    auto* bytes = reinterpret_cast<std::uint8_t*>(palette.colour.data());
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint8_t stored = bytes[4 * i + 3];
        bytes[4 * i + 3] = !alpha ? 255 : stored >= 128 ? 255 : std::uint8_t(2 * stored);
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

using tdx_detail::PageRow;
using tdx_detail::TileRow;
using tdx_detail::WordsLayout;

// Whether every word the sampling of a w x h level reads was uploaded, for
// the read-back in quads (w a multiple of 4, whole pages wide or one page).
// Words are written once each (the buffer is at least as wide as the
// upload), so each page holds the upload's words that fall in it: its full
// 64 x 32 or, at the upload's right and bottom edges, fewer.
bool sampled_words_written(const WordsLayout& layout, std::uint32_t w, std::uint32_t h,
                           bool four_bit) {
    if (std::uint64_t(layout.width) > std::uint64_t(layout.buffer_width) * 64) return false;
    if (w == 0 || h == 0) return false;
    const std::uint32_t tile_width = std::min(w, 128u);
    const std::uint32_t tile_rows = std::min(h, four_bit ? 128u : 64u);
    if (w % 4 != 0 || w % tile_width != 0) return false;
    // The words a page's sampling reads: the last two quads of each row
    // reach furthest, one of them in each block.
    const std::uint32_t quads = tile_width / 4;
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    for (std::uint32_t r = 0; r < tile_rows; ++r) {
        const PageRow row = tdx_detail::page_row(four_bit, r);
        for (std::uint32_t q = quads >= 2 ? quads - 2 : 0; q < quads; ++q) {
            const std::uint32_t odd = ((q & 1u) * 16) ^ row.swap;
            rows = std::max(rows, row.word_row + (four_bit ? 8 * (q >> 3) : 0) + 1);
            columns =
                std::max(columns, (row.column + (four_bit ? 0 : 32 * (q >> 2)) + odd) / 4 + 4);
        }
    }
    const std::uint32_t pages_down = (h + (four_bit ? 127 : 63)) / (four_bit ? 128 : 64);
    for (std::uint64_t ty = 0; ty < pages_down; ++ty) {
        for (std::uint64_t tx = 0; tx < w / tile_width; ++tx) {
            const std::uint64_t page = ty * layout.pages_per_row + tx;
            const std::uint64_t first_column = (page % layout.buffer_width) * 64;
            const std::uint64_t first_row = (page / layout.buffer_width) * 32;
            if (first_column + columns > layout.width || first_row + rows > layout.height)
                return false;
        }
    }
    return true;
}

// One quad: the indices at `at` and the three words after it. The colours
// are loaded before any is stored, as the stores may alias anything.
template <bool kRawAlpha, bool kFourBit>
inline void sample_quad(const std::uint8_t* at, unsigned shift, const std::uint32_t* colour,
                        const std::uint8_t* alpha_of, std::uint8_t* out, std::uint8_t* out_alpha) {
    std::uint32_t i0 = at[0];
    std::uint32_t i1 = at[4];
    std::uint32_t i2 = at[8];
    std::uint32_t i3 = at[12];
    if constexpr (kFourBit) {
        i0 = (i0 >> shift) & 0x0Fu;
        i1 = (i1 >> shift) & 0x0Fu;
        i2 = (i2 >> shift) & 0x0Fu;
        i3 = (i3 >> shift) & 0x0Fu;
    }
    const std::array<std::uint32_t, 4> texels = {colour[i0], colour[i1], colour[i2], colour[i3]};
    std::memcpy(out, texels.data(), 16);
    if constexpr (kRawAlpha) {
        const std::array<std::uint8_t, 4> raw = {alpha_of[i0], alpha_of[i1], alpha_of[i2],
                                                 alpha_of[i3]};
        std::memcpy(out_alpha, raw.data(), 4);
    }
}

// The same read-back when every word it reads was uploaded: each texel is
// taken straight from the uploaded words, a quad of four at a time, with no
// memory image and no per-texel check.
template <bool kRawAlpha, bool kFourBit>
void sample_full_pages(const std::uint8_t* words, const WordsLayout& layout, std::uint32_t w,
                       std::uint32_t first, std::uint32_t count, const Palette& palette,
                       std::uint8_t* out, std::uint8_t* out_alpha) {
    const std::uint32_t* colour = palette.colour.data();
    const std::uint8_t* alpha_of = palette.raw_alpha.data();
    const std::uint32_t tile_width = std::min(w, 128u);
    // A run is the quads of one eight-word source: 16 texels of 8-bit
    // indices or 32 of 4-bit ones. Its quads alternate between the two
    // 16-byte blocks and step through the bytes of the words.
    constexpr std::uint32_t kRunTexels = kFourBit ? 32 : 16;
    constexpr unsigned kPairs = kFourBit ? 4 : 2;
    constexpr unsigned kByteStep = kFourBit ? 1 : 2;
    for (std::uint32_t y = first; y < first + count; ++y) {
        for (std::uint32_t tx = 0; tx < w / tile_width; ++tx) {
            const TileRow row = tdx_detail::words_tile_row(words, layout, kFourBit, y, tx);
            const unsigned shift = kFourBit ? row.select : 0;
            if (tile_width < kRunTexels) {
                for (std::uint32_t q = 0; q < tile_width / 4; ++q) {
                    sample_quad<kRawAlpha, kFourBit>(row.source +
                                                         tdx_detail::quad_offset(row, kFourBit, q) +
                                                         tdx_detail::quad_byte(row, kFourBit, q),
                                                     shift, colour, alpha_of, out, out_alpha);
                    out += 16;
                    if constexpr (kRawAlpha) out_alpha += 4;
                }
                continue;
            }
            const unsigned base = kFourBit ? 0 : row.select;
            for (std::uint32_t run = 0; run < tile_width / kRunTexels; ++run) {
                const std::uint8_t* source =
                    row.source + (kFourBit ? run * row.chunk_stride : 32 * run) + base;
                const std::uint8_t* even = source + row.swap;
                const std::uint8_t* odd = source + (row.swap ^ 16u);
                for (unsigned pair = 0; pair < kPairs; ++pair) {
                    sample_quad<kRawAlpha, kFourBit>(even + kByteStep * pair, shift, colour,
                                                     alpha_of, out, out_alpha);
                    sample_quad<kRawAlpha, kFourBit>(odd + kByteStep * pair, shift, colour,
                                                     alpha_of, out + 16, out_alpha + 4);
                    out += 32;
                    if constexpr (kRawAlpha) out_alpha += 8;
                }
            }
        }
    }
}

// Direct levels: indices in row order, 4-bit ones low nibble first; texels
// first .. first + count - 1.
template <bool kRawAlpha, bool kFourBit>
void sample_direct(const std::uint8_t* indices, std::uint64_t first, std::uint64_t count,
                   const Palette& palette, std::uint8_t* out, std::uint8_t* out_alpha) {
    const std::uint32_t* colour = palette.colour.data();
    const std::uint8_t* alpha_of = palette.raw_alpha.data();
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t j = first + k;
        std::uint8_t index = 0;
        if constexpr (kFourBit)
            index = (j & 1) ? indices[j / 2] >> 4 : indices[j / 2] & 0x0Fu;
        else
            index = indices[j];
        std::memcpy(out + 4 * k, colour + index, 4);
        if constexpr (kRawAlpha) out_alpha[k] = alpha_of[index];
    }
}

// A level is built a batch at a time in buffers on the stack, each batch
// appended to vectors reserved to the level's size: a vector sized up front
// would be zero-filled first, a second pass over the whole level. A batch
// (8 KiB of texels) stays in the first-level cache with its source rows, and
// holds at least one row of the widest level.
constexpr std::uint32_t kBatchTexels = 2048;

// fill(first, count, out, out_alpha) writes units first .. first + count - 1
// (`unit` texels each): R, G, B, A to `out` and, with `sample_alpha`, the
// stored alpha to `out_alpha`. Without it every stored alpha reads 128.
template <typename Fill>
std::vector<std::uint8_t> build_level(std::uint64_t units, std::uint64_t unit,
                                      std::vector<std::uint8_t>* raw_alpha, bool sample_alpha,
                                      Fill&& fill) {
    alignas(64) std::array<std::uint8_t, 4 * kBatchTexels> buffer;
    alignas(64) std::array<std::uint8_t, kBatchTexels> alpha_buffer;
    const std::uint64_t texels = units * unit;
    std::vector<std::uint8_t> rgba;
    rgba.reserve(texels * 4);
    std::vector<std::uint8_t> raw;
    if (sample_alpha)
        raw.reserve(texels);
    else if (raw_alpha)
        raw.assign(texels, 128);
    const std::uint64_t batch = std::max<std::uint64_t>(1, kBatchTexels / unit);
    for (std::uint64_t first = 0; first < units; first += batch) {
        const std::uint64_t count = std::min(batch, units - first);
        fill(first, count, buffer.data(), alpha_buffer.data());
        rgba.insert(rgba.end(), buffer.data(), buffer.data() + 4 * count * unit);
        if (sample_alpha)
            raw.insert(raw.end(), alpha_buffer.data(), alpha_buffer.data() + count * unit);
    }
    if (raw_alpha) *raw_alpha = std::move(raw);
    return rgba;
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

bool tdx_sampler_available(TdxSampler sampler) {
    switch (sampler) {
        case TdxSampler::memory_image:
        case TdxSampler::portable:
            return true;
        case TdxSampler::avx512: {
            // CPUID is slow under a hypervisor: asked once.
            static const bool supported = tdx_detail::avx512_lookup_supported();
            return supported;
        }
    }
    return false;
}

TdxSampler tdx_best_sampler() {
    static const TdxSampler best =
        tdx_sampler_available(TdxSampler::avx512) ? TdxSampler::avx512 : TdxSampler::portable;
    return best;
}

std::vector<std::uint8_t> upload_tdx_to_rq(ByteSpan frame, const TdxTransfer& transfer,
                                           TdxLevelMode mode, std::uint64_t texel_position,
                                           std::uint32_t w, std::uint32_t h,
                                           std::uint32_t sampling_buffer_width,
                                           std::uint64_t palette_position, bool alpha,
                                           std::vector<std::uint8_t>* raw_alpha,
                                           TdxSampler sampler) {
    if (!tdx_sampler_available(sampler)) throw std::runtime_error(kNoSampler);
    const bool four_bit = mode == TdxLevelMode::direct4 || mode == TdxLevelMode::words4;
    const Palette palette = read_palette(frame, palette_position, four_bit ? 16 : 256, alpha);
    const std::uint64_t texels = std::uint64_t(w) * h;
    // Without the alpha flag every raw alpha byte is 128.
    const bool sample_alpha = raw_alpha != nullptr && alpha;

    if (mode == TdxLevelMode::direct8 || mode == TdxLevelMode::direct4) {
        const ByteSpan indices =
            read_bytes_at(frame, texel_position, four_bit ? (texels + 1) / 2 : texels);
        return build_level(texels, 1, raw_alpha, sample_alpha,
                           [&](std::uint64_t first, std::uint64_t count, std::uint8_t* out,
                               std::uint8_t* out_alpha) {
                               dispatch(
                                   sample_alpha, four_bit, [&]<bool kRawAlpha, bool kFourBit>() {
                                       sample_direct<kRawAlpha, kFourBit>(
                                           indices.data(), first, count, palette, out, out_alpha);
                                   });
                           });
    }

    // Size the memory to what this upload writes: the highest write address
    // is the sum of the highest x and y parts.
    const std::uint32_t W = transfer.width;
    const std::uint32_t H = transfer.height;
    const std::uint64_t page_row = std::uint64_t(transfer.buffer_width) * 8192;
    // Both parts grow with their coordinate (each spreads its bits upwards in
    // order, and a page row outweighs any in-page y part), so the last column
    // and row reach furthest; without page rows, the last row of the first
    // page does.
    std::uint64_t size = 0;
    if (W != 0 && H != 0) {
        const std::uint64_t max_x = std::uint64_t((W - 1) >> 6) << 13 | ct32_low_x(W - 1);
        const std::uint64_t max_y =
            ((H - 1) >> 5) * page_row + ct32_low_y(page_row != 0 ? H - 1 : std::min(H - 1, 31u));
        size = max_x + max_y + 4;
    }
    if (size > kRqMemoryBytes) throw std::runtime_error(kUploadTooLarge);

    const bool words4 = mode == TdxLevelMode::words4;
    const std::uint64_t pages_per_row = sampling_buffer_width >> 1;
    const ByteSpan words = read_bytes_at(frame, texel_position, std::uint64_t(W) * H * 4);
    const WordsLayout layout{W, H, transfer.buffer_width, pages_per_row};
    if (sampler != TdxSampler::memory_image && w <= kBatchTexels &&
        sampled_words_written(layout, w, h, words4)) {
        if (sampler == TdxSampler::avx512 && w % 64 == 0) {
            tdx_detail::PalettePlanes planes;
            for (std::uint32_t i = 0; i < palette.entries; ++i) {
                std::array<std::uint8_t, 4> rgba_of;
                std::memcpy(rgba_of.data(), &palette.colour[i], 4);
                for (int c = 0; c < 4; ++c) planes.plane[c][i] = rgba_of[c];
                planes.plane[4][i] = palette.raw_alpha[i];
            }
            return build_level(h, w, raw_alpha, sample_alpha,
                               [&](std::uint64_t first, std::uint64_t count, std::uint8_t* out,
                                   std::uint8_t* out_alpha) {
                                   tdx_detail::sample_rows_avx512(
                                       words.data(), layout, words4, w, std::uint32_t(first),
                                       std::uint32_t(count), planes, out,
                                       sample_alpha ? out_alpha : nullptr);
                               });
        }
        return build_level(h, w, raw_alpha, sample_alpha,
                           [&](std::uint64_t first, std::uint64_t count, std::uint8_t* out,
                               std::uint8_t* out_alpha) {
                               dispatch(sample_alpha, words4, [&]<bool kRawAlpha, bool kFourBit>() {
                                   sample_full_pages<kRawAlpha, kFourBit>(
                                       words.data(), layout, w, std::uint32_t(first),
                                       std::uint32_t(count), palette, out, out_alpha);
                               });
                           });
    }

    std::vector<std::uint8_t> rgba(texels * 4);
    std::vector<std::uint8_t> raw;
    if (raw_alpha) raw.assign(texels, 128);
    std::uint8_t* out = rgba.data();
    std::uint8_t* out_alpha = raw.data();
    const std::vector<std::uint64_t> write_x = x_parts(W, 6, 13, ct32_low_x);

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
