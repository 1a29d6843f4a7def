#pragma once
// Palettized TDX levels are stored exactly as the console uploaded them into
// its rasterizer's (RQ's) local memory. A level uploaded as 32-bit words is
// sampled as 8-bit or 4-bit indices, so its texel order is only found by
// writing the words through the 32-bit memory layout and reading them back
// through the 8-bit or 4-bit one. This file models that write and read-back.
//
// Error texts (std::runtime_error):
//   "TDX upload exceeds RQ memory"
//   "TDX sampling reads outside the uploaded texels"

#include <cstdint>
#include <vector>

#include "binary_reader.h"

namespace tovik {

// One RQ image transfer of a TDX frame, as its transfer packet describes it.
struct TdxTransfer {
    std::uint32_t width = 0;  // in pixels of the destination storage mode
    std::uint32_t height = 0;
    std::uint32_t buffer_width = 0;  // destination buffer width, units of 64 pixels
    std::uint32_t byte_count = 0;
    std::uint32_t data_address = 0;  // the DMA tag's address
    bool has_texels = false;         // the transfer moves at least one quadword
};

// How a palettized level's texels are stored.
enum class TdxLevelMode {
    direct8,  // 8-bit indices, row order
    direct4,  // 4-bit indices, row order, low nibble first
    words8,   // uploaded as 32-bit words, sampled as 8-bit indices
    words4,   // uploaded as 32-bit words, sampled as 4-bit indices
};

inline constexpr std::uint64_t kRqMemoryBytes = 4u << 20;

// How a level uploaded as words is read back. Every sampler gives the same
// texels and the same errors; they differ only in speed.
enum class TdxSampler {
    memory_image,  // through a memory image, checking each texel's word was written
    portable,      // fully written levels straight from the words, in plain C++
    avx512,        // the same with AVX-512 F, BW and VBMI
};

// True when this processor can run the sampler; the first two always can.
bool tdx_sampler_available(TdxSampler sampler);

// The fastest sampler this processor can run.
TdxSampler tdx_best_sampler();

// Reconstructs one level of w x h texels from `frame`: the texels start at
// `texel_position`, the palette records (R, G, B, A) at `palette_position`.
// Returns R, G, B, A per texel in row order and fills `raw_alpha` with the
// stored alpha of each texel (128 for every texel without the alpha flag).
// `sampling_buffer_width` is the level's read buffer width in 64-texel units.
std::vector<std::uint8_t> upload_tdx_to_rq(ByteSpan frame, const TdxTransfer& transfer,
                                           TdxLevelMode mode, std::uint64_t texel_position,
                                           std::uint32_t w, std::uint32_t h,
                                           std::uint32_t sampling_buffer_width,
                                           std::uint64_t palette_position, bool alpha,
                                           std::vector<std::uint8_t>& raw_alpha);

// The same, keeping the stored alpha only when `raw_alpha` is not null, with
// the given sampler (the best one by default). A sampler this processor cannot
// run fails with "TDX sampler is not available on this processor".
std::vector<std::uint8_t> upload_tdx_to_rq(ByteSpan frame, const TdxTransfer& transfer,
                                           TdxLevelMode mode, std::uint64_t texel_position,
                                           std::uint32_t w, std::uint32_t h,
                                           std::uint32_t sampling_buffer_width,
                                           std::uint64_t palette_position, bool alpha,
                                           std::vector<std::uint8_t>* raw_alpha,
                                           TdxSampler sampler = tdx_best_sampler());

}  // namespace tovik
