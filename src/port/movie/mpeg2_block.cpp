#include "mpeg2_block.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "mpeg2_idct.h"
#include "mpeg2_vlc_tables.h"

namespace tovik::mpeg2 {

const int32_t idct_cosine[8][8] = {
    {23170, 23170, 23170, 23170, 23170, 23170, 23170, 23170},
    {32138, 27246, 18205, 6393, -6393, -18205, -27246, -32138},
    {30274, 12540, -12540, -30274, -30274, -12540, 12540, 30274},
    {27246, -6393, -32138, -18205, 18205, 32138, 6393, -27246},
    {23170, -23170, -23170, 23170, 23170, -23170, -23170, 23170},
    {18205, -32138, 6393, 27246, -27246, -6393, 32138, -18205},
    {12540, -30274, 30274, -12540, -12540, 30274, -30274, 12540},
    {6393, -18205, 27246, -32138, 32138, -27246, 18205, -6393},
};

namespace {

// The mask of the rows holding a non-zero value.
uint32_t nonzero_rows(const Block& f) {
    uint32_t row_mask = 0;
    for (int v = 0; v < 8; ++v) {
        const int32_t* row = &f[static_cast<size_t>(v) * 8];
        if ((row[0] | row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7]) != 0) {
            row_mask |= 1u << v;
        }
    }
    return row_mask;
}

}  // namespace

Block inverse_dct(const Block& f) {
    Block out;
    inverse_dct_any(f.data(), out.data());
    return out;
}

Block inverse_dct_reference(const Block& f) {
    Block out;
    inverse_dct_plain(f.data(), nonzero_rows(f), out.data());
    return out;
}

namespace {

// Reads and dequantises one block; row_mask gets a bit for every row that
// may hold a non-zero coefficient.
Block read_coefficients(BitReader& reader, const StreamParameters& params, SliceState& slice,
                        int block, bool intra, uint32_t& row_mask) {
    // Each coefficient is dequantised as it is read: the scan index only
    // grows, so every natural position is written at most once.
    Block f;
    clear_coefficients(f.data());
    int32_t sum = 0;
    int k = 0;
    static const DctTable& table_zero = dct_table_zero();
    static const DctTable& table_one = dct_table_one();
    const DctTable* table = &table_zero;
    const uint8_t* matrix = params.non_intra_matrix.data();
    const uint8_t* scan =
        params.alternate_scan != 0 ? alternate_scan_order.data() : zigzag_scan.data();
    const int32_t q = slice.quantiser_scale;
    if (intra) {
        const bool luminance = block < 4;
        const int32_t size =
            read_vlc(reader, luminance ? dc_size_luminance_table() : dc_size_chrominance_table());
        int32_t diff = 0;
        if (size > 0) {
            diff = static_cast<int32_t>(reader.read(static_cast<unsigned>(size)));
            if (diff < (1 << (size - 1))) {
                diff = diff - (1 << size) + 1;
            }
        }
        const int cc = luminance ? 0 : block - 3;
        slice.dc_predictor[cc] += diff;
        const int64_t dc =
            static_cast<int64_t>(slice.dc_predictor[cc]) * (8 >> params.intra_dc_precision);
        f[0] = static_cast<int32_t>(dc < -2048 ? -2048 : (dc > 2047 ? 2047 : dc));
        sum = f[0];
        row_mask = 1;
        k = 1;
        if (params.intra_vlc_format != 0) {
            table = &table_one;
        }
        matrix = params.intra_matrix.data();
    } else if (reader.peek(1) != 0) {
        // The first coefficient of a non-intra block: "1" then the sign.
        reader.position += 1;
        const int32_t level = reader.read(1) != 0 ? -1 : 1;
        const int p = scan[0];
        f[p] = std::clamp(((2 * level + level) * matrix[p] * q) / 32, -2048, 2047);
        sum = f[p];
        row_mask = 1u << (p >> 3);
        k = 1;
    }
    // The loop works on a copy of the reader so that its position and the
    // row mask stay in registers; the caller's reader is updated on the way out.
    BitReader r = reader;
    uint32_t rows = row_mask;
    for (;;) {
        if (!r.can_load()) {
            reader.position = r.position;
            throw std::runtime_error("MPEG-2: read past the end of a unit");
        }
        const uint64_t bits = r.window_unchecked();
        const uint32_t entry = (*table)[static_cast<uint32_t>(bits >> 48)];
        if (entry == 0) {
            reader.position = r.position;
            throw std::runtime_error("MPEG-2: invalid DCT coefficient VLC at bit " +
                                     std::to_string(r.position));
        }
        const uint32_t length = entry >> 24;
        const uint32_t kind = (entry >> 16) & 0xff;
        int32_t run;
        int32_t level;
        if (kind == DctTable::kind_run_level) {
            // The sign bit follows the code inside the same window.
            run = static_cast<int32_t>(entry & 0xff);
            level = static_cast<int32_t>((entry >> 8) & 0xff);
            if (((bits >> (63 - length)) & 1) != 0) {
                level = -level;
            }
            r.position += length + 1;
        } else if (kind == DctTable::kind_end_of_block) {
            r.position += length;
            break;
        } else {
            // Escape: six bits of run and a 12-bit two's-complement level,
            // all inside the window after the six-bit code.
            run = static_cast<int32_t>((bits >> (64 - length - 6)) & 0x3f);
            level = static_cast<int32_t>((bits >> (64 - length - 18)) & 0xfff);
            if (level >= 2048) {
                level -= 4096;
            }
            r.position += length + 18;
        }
        k += run;
        if (k > 63) {
            reader.position = r.position;
            throw std::runtime_error("MPEG-2: DCT coefficient index overflow");
        }
        if (level != 0) {
            const int p = scan[k];
            const int32_t w = matrix[p];
            const int32_t numerator = intra ? 2 * level : 2 * level + (level > 0 ? 1 : -1);
            int32_t value = (numerator * w * q) / 32;
            value = value < -2048 ? -2048 : (value > 2047 ? 2047 : value);
            f[p] = value;
            sum += value;
            rows |= 1u << (p >> 3);
        }
        ++k;
    }
    reader.position = r.position;
    row_mask = rows;
    // Mismatch control: an even sum toggles the lowest bit of the last one.
    if ((sum & 1) == 0) {
        f[63] += (f[63] & 1) != 0 ? -1 : 1;
        row_mask |= 1u << 7;
    }
    return f;
}

}  // namespace

Block decode_coefficients(BitReader& reader, const StreamParameters& params, SliceState& slice,
                          int block, bool intra) {
    uint32_t row_mask = 0;
    return read_coefficients(reader, params, slice, block, intra, row_mask);
}

Block decode_block(BitReader& reader, const StreamParameters& params, SliceState& slice, int block,
                   bool intra) {
    uint32_t row_mask = 0;
    const Block f = read_coefficients(reader, params, slice, block, intra, row_mask);
    Block out;
    inverse_dct_fast(f.data(), row_mask, out.data());
    return out;
}

}  // namespace tovik::mpeg2
