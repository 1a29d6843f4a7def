#include "mpeg2_headers.h"

#include <stdexcept>

namespace tovik::mpeg2 {

const std::array<uint8_t, 64> default_intra_matrix = {
    8,  16, 19, 22, 26, 27, 29, 34,  //
    16, 16, 22, 24, 27, 29, 34, 37,  //
    19, 22, 26, 27, 29, 34, 34, 38,  //
    22, 22, 26, 27, 29, 34, 37, 40,  //
    22, 26, 27, 29, 32, 35, 40, 48,  //
    26, 27, 29, 32, 35, 40, 48, 58,  //
    26, 27, 29, 34, 38, 46, 56, 69,  //
    27, 29, 35, 38, 46, 56, 69, 83,
};

const std::array<uint8_t, 64> zigzag_scan = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,   //
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,  //
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,  //
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

const std::array<uint8_t, 64> alternate_scan_order = {
    0,  8,  16, 24, 1, 9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49,  //
    41, 33, 26, 18, 3, 11, 4,  12, 19, 27, 34, 42, 50, 58, 35, 43,  //
    51, 59, 20, 28, 5, 13, 6,  14, 21, 29, 36, 44, 52, 60, 37, 45,  //
    53, 61, 22, 30, 7, 15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63,
};

StreamParameters::StreamParameters() : intra_matrix(default_intra_matrix) {
    non_intra_matrix.fill(16);
}

namespace {

// Matrices are sent in zigzag order whatever the scan of the pictures.
void read_matrix(BitReader& reader, std::array<uint8_t, 64>& matrix) {
    for (int k = 0; k < 64; ++k) {
        matrix[zigzag_scan[k]] = static_cast<uint8_t>(reader.read(8));
    }
}

}  // namespace

void read_sequence_header(BitReader& reader, StreamParameters& params) {
    // The size is stored only once it passes, so a refused header never
    // leaves a size that disagrees with the planes in use.
    const auto width = static_cast<int32_t>(reader.read(12));
    const auto height = static_cast<int32_t>(reader.read(12));
    if (width <= 0 || height <= 0 || width > kMaxWidth || height > kMaxHeight) {
        throw std::runtime_error("MPEG-2: unsupported picture size");
    }
    params.width = width;
    params.height = height;
    // Aspect, frame rate, bit rate, marker, buffer size, parameter limits:
    // the timing comes from the container, so none of it is kept.
    reader.skip(4);
    reader.skip(4);
    reader.skip(18);
    reader.skip(1);
    reader.skip(10);
    reader.skip(1);
    params.intra_matrix = default_intra_matrix;
    params.non_intra_matrix.fill(16);
    if (reader.read(1) != 0) {
        read_matrix(reader, params.intra_matrix);
    }
    if (reader.read(1) != 0) {
        read_matrix(reader, params.non_intra_matrix);
    }
    params.have_sequence_header = true;
    params.progressive_sequence = 1;
    params.mb_width = (params.width + 15) / 16;
    params.mb_height = (params.height + 15) / 16;
}

void read_extension(BitReader& reader, StreamParameters& params) {
    const uint64_t identifier = reader.read(4);
    if (identifier == 8) {
        params.f_code[0][0] = static_cast<int32_t>(reader.read(4));
        params.f_code[0][1] = static_cast<int32_t>(reader.read(4));
        params.f_code[1][0] = static_cast<int32_t>(reader.read(4));
        params.f_code[1][1] = static_cast<int32_t>(reader.read(4));
        params.intra_dc_precision = static_cast<int32_t>(reader.read(2));
        params.picture_structure = static_cast<int32_t>(reader.read(2));
        reader.skip(1);  // top_field_first
        params.frame_pred_frame_dct = static_cast<int32_t>(reader.read(1));
        params.concealment_motion_vectors = static_cast<int32_t>(reader.read(1));
        params.q_scale_type = static_cast<int32_t>(reader.read(1));
        params.intra_vlc_format = static_cast<int32_t>(reader.read(1));
        params.alternate_scan = static_cast<int32_t>(reader.read(1));
        if (params.picture_structure != 3) {
            throw std::runtime_error("MPEG-2: field pictures are not used by MVX movies");
        }
        if (params.concealment_motion_vectors != 0) {
            throw std::runtime_error(
                "MPEG-2: concealment motion vectors are not used by MVX movies");
        }
        params.have_picture_coding_extension = true;
    } else if (identifier == 1) {
        // Sequence extension: only progressive_sequence matters here. An
        // interlaced sequence has an even number of macroblock rows (its
        // height rounded up to 32 lines), and encoders send slices for all of
        // them; without this a valid stream of, say, 144 lines would fail.
        reader.skip(8);  // profile_and_level_indication
        params.progressive_sequence = static_cast<int32_t>(reader.read(1));
        if (params.have_sequence_header) {
            params.mb_height = params.progressive_sequence != 0 ? (params.height + 15) / 16
                                                                : 2 * ((params.height + 31) / 32);
        }
    } else if (identifier == 3) {
        if (reader.read(1) != 0) {
            read_matrix(reader, params.intra_matrix);
        }
        if (reader.read(1) != 0) {
            read_matrix(reader, params.non_intra_matrix);
        }
    }
}

void read_picture_header(BitReader& reader, StreamParameters& params) {
    params.temporal_reference = static_cast<int32_t>(reader.read(10));
    params.picture_coding_type = static_cast<int32_t>(reader.read(3));
    if (params.picture_coding_type < 1 || params.picture_coding_type > 3) {
        throw std::runtime_error("MPEG-2: unsupported picture type");
    }
    reader.skip(16);  // vbv_delay
    if (params.picture_coding_type >= 2) {
        reader.skip(1);
        reader.skip(3);
    }
    if (params.picture_coding_type == 3) {
        reader.skip(1);
        reader.skip(3);
    }
    for (auto& direction : params.f_code) {
        direction[0] = 15;
        direction[1] = 15;
    }
    params.have_picture_coding_extension = false;
}

}  // namespace tovik::mpeg2
