#include "mpeg2_block.h"

#include <algorithm>
#include <stdexcept>
#include <string>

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

// The transform is computed exactly, with cosines of 15 fractional bits and
// one rounding at the end, but without 64-bit integer multiplies:
// - a row sum is at most 8 x 2048 x 32768 = 2^29 in magnitude, so the row
//   pass runs in 32-bit integers;
// - a column sum is below 2^47 and every product below 2^44, so the column
//   pass runs in doubles, whose 53-bit mantissa holds every value exactly.
// Both passes use the symmetry T[k][7 - x] = (-1)^k T[k][x]: outputs x and
// 7 - x are the sum and difference of an even-k part and an odd-k part.
namespace {

// The transform of the rows whose bit is set in row_mask; the other rows must
// be all zero (an empty row adds nothing to either pass).
Block inverse_dct_rows(const Block& f, uint32_t row_mask) {
    alignas(16) double rows[8][8];
    int used[8];
    int used_count = 0;
    for (int v = 0; v < 8; ++v) {
        if ((row_mask & (1u << v)) == 0) {
            continue;
        }
        const int32_t* row = &f[static_cast<size_t>(v) * 8];
        used[used_count++] = v;
        for (int x = 0; x < 4; ++x) {
            const int32_t even = idct_cosine[0][x] * row[0] + idct_cosine[2][x] * row[2] +
                                 idct_cosine[4][x] * row[4] + idct_cosine[6][x] * row[6];
            const int32_t odd = idct_cosine[1][x] * row[1] + idct_cosine[3][x] * row[3] +
                                idct_cosine[5][x] * row[5] + idct_cosine[7][x] * row[7];
            rows[v][x] = static_cast<double>(even + odd);
            rows[v][7 - x] = static_cast<double>(even - odd);
        }
    }
    // Column pass: the even-v and the odd-v rows each build their part of
    // the top four output rows; the first row of a part sets it.
    alignas(16) double parts[2][4][8];
    bool started[2] = {false, false};
    for (int i = 0; i < used_count; ++i) {
        const int v = used[i];
        double(*part)[8] = parts[v & 1];
        const double* r = rows[v];
        if (!started[v & 1]) {
            started[v & 1] = true;
            for (int y = 0; y < 4; ++y) {
                const double t = idct_cosine[v][y];
                for (int x = 0; x < 8; ++x) {
                    part[y][x] = t * r[x];
                }
            }
        } else {
            for (int y = 0; y < 4; ++y) {
                const double t = idct_cosine[v][y];
                for (int x = 0; x < 8; ++x) {
                    part[y][x] += t * r[x];
                }
            }
        }
    }
    for (int k = 0; k < 2; ++k) {
        if (!started[k]) {
            for (int i = 0; i < 32; ++i) {
                parts[k][i / 8][i % 8] = 0;
            }
        }
    }
    alignas(16) double sums[64];
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            sums[y * 8 + x] = parts[0][y][x] + parts[1][y][x];
            sums[(7 - y) * 8 + x] = parts[0][y][x] - parts[1][y][x];
        }
    }
    // The value is (S + 2^31) >> 32 = floor(S / 2^32 + 0.5), limited to
    // -256..255. Scaling by 2^-32 and adding 0.5 are exact; |S| < 2^47 keeps
    // the sum within +-32769, so adding 65536 makes it positive and the floor
    // a truncation.
    constexpr double scale = 1.0 / 4294967296.0;
    Block out;
    for (int i = 0; i < 64; ++i) {
        const int32_t value = static_cast<int32_t>(sums[i] * scale + 65536.5) - 65536;
        out[static_cast<size_t>(i)] = std::clamp(value, -256, 255);
    }
    return out;
}

}  // namespace

Block inverse_dct(const Block& f) {
    uint32_t row_mask = 0;
    for (int v = 0; v < 8; ++v) {
        const int32_t* row = &f[static_cast<size_t>(v) * 8];
        if ((row[0] | row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7]) != 0) {
            row_mask |= 1u << v;
        }
    }
    return inverse_dct_rows(f, row_mask);
}

namespace {

// Reads and dequantises one block; row_mask gets a bit for every row that
// may hold a non-zero coefficient.
Block read_coefficients(BitReader& reader, const StreamParameters& params, SliceState& slice,
                        int block, bool intra, uint32_t& row_mask) {
    // Each coefficient is dequantised as it is read: the scan index only
    // grows, so every natural position is written at most once.
    Block f{};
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
        f[p] = ((2 * level + level) * matrix[p] * q) / 32;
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
    return inverse_dct_rows(f, row_mask);
}

}  // namespace tovik::mpeg2
