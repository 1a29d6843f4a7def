#pragma once

#include <array>
#include <cstdint>

#include "mpeg2_bit_reader.h"
#include "mpeg2_headers.h"

namespace tovik::mpeg2 {

// The state one slice carries from macroblock to macroblock; zeroed at the
// start of every slice.
struct SliceState {
    int32_t quantiser_scale = 0;
    int32_t dc_predictor[3] = {0, 0, 0};
    int32_t pmv[2][2][2] = {};
    bool previous_valid = false;
    bool previous_forward = false;
    bool previous_backward = false;
    int32_t previous_motion_type = 0;
    int32_t previous_vectors[2][2][2] = {};
    int32_t previous_field_select[2][2] = {};
};

using Block = std::array<int32_t, 64>;

// The cosine table: T[k][x] = 32768 * C(k) * cos((2x + 1) k pi / 16), rounded.
extern const int32_t idct_cosine[8][8];

// Exact separable inverse transform of dequantised coefficients in natural
// order: 64-bit sums, one rounding, results limited to -256..255.
Block inverse_dct(const Block& coefficients);

// The same by the plain path alone, the reference for the faster ones.
Block inverse_dct_reference(const Block& coefficients);

// Reads, dequantises and transforms one coded block (0-3 luminance, 4 blue,
// 5 red); returns samples (intra) or differences (non-intra), top row first.
Block decode_block(BitReader& reader, const StreamParameters& params, SliceState& slice, int block,
                   bool intra);

// The same block written into the picture at dst (rows stride apart): its
// samples (intra) or its differences added to the prediction there, limited
// to 0..255.
void decode_block_into(BitReader& reader, const StreamParameters& params, SliceState& slice,
                       int block, bool intra, uint8_t* dst, int stride);

// The coefficient reading and dequantisation alone, in natural order.
Block decode_coefficients(BitReader& reader, const StreamParameters& params, SliceState& slice,
                          int block, bool intra);

}  // namespace tovik::mpeg2
