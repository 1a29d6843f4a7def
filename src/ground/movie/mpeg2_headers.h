#pragma once

#include <array>
#include <cstdint>

#include "mpeg2_bit_reader.h"

namespace tovik::mpeg2 {

// The largest picture the decoder plays; a sequence header past it is refused.
inline constexpr int32_t kMaxWidth = 1920;
inline constexpr int32_t kMaxHeight = 1152;

// The decoding parameters that the sequence header, the extensions and the
// picture header set.
struct StreamParameters {
    int32_t width = 0;
    int32_t height = 0;
    int32_t mb_width = 0;
    int32_t mb_height = 0;
    // From the sequence extension: an interlaced sequence codes its frames in
    // macroblock rows for a height rounded up to 32 lines.
    int32_t progressive_sequence = 1;
    std::array<uint8_t, 64> intra_matrix{};       // natural (row-major) order
    std::array<uint8_t, 64> non_intra_matrix{};   // natural order
    int32_t f_code[2][2] = {{15, 15}, {15, 15}};  // [forward, backward][horizontal, vertical]
    int32_t intra_dc_precision = 0;
    int32_t picture_structure = 3;
    int32_t frame_pred_frame_dct = 0;
    int32_t concealment_motion_vectors = 0;
    int32_t q_scale_type = 0;
    int32_t intra_vlc_format = 0;
    int32_t alternate_scan = 0;
    int32_t temporal_reference = 0;
    int32_t picture_coding_type = 0;  // 1 = I, 2 = P, 3 = B
    bool have_sequence_header = false;
    bool have_picture_coding_extension = false;

    StreamParameters();
};

// The default intra quantiser matrix in natural order.
extern const std::array<uint8_t, 64> default_intra_matrix;
// scan[k] is the natural position (row * 8 + column) of the k-th coefficient.
extern const std::array<uint8_t, 64> zigzag_scan;
extern const std::array<uint8_t, 64> alternate_scan_order;

// Each reads the unit after its start code (0xB3, 0xB5, 0x00) and throws
// std::runtime_error with an "MPEG-2: " message on what the decoder refuses.
void read_sequence_header(BitReader& reader, StreamParameters& params);
void read_extension(BitReader& reader, StreamParameters& params);
void read_picture_header(BitReader& reader, StreamParameters& params);

}  // namespace tovik::mpeg2
