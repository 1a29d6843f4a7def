#include "mpeg2_block.h"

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

Block inverse_dct(const Block& f) {
    // Row pass, skipping rows that are all zero; rows[v] remembers which
    // rows take part in the column pass.
    int64_t r[8][8];
    int used[8];
    int used_count = 0;
    for (int v = 0; v < 8; ++v) {
        const int32_t* row = &f[v * 8];
        bool any = false;
        for (int u = 0; u < 8; ++u) {
            any |= row[u] != 0;
        }
        if (!any) {
            continue;
        }
        used[used_count++] = v;
        for (int x = 0; x < 8; ++x) {
            int64_t sum = 0;
            for (int u = 0; u < 8; ++u) {
                sum += static_cast<int64_t>(idct_cosine[u][x]) * row[u];
            }
            r[v][x] = sum;
        }
    }
    // Column pass, one used row at a time so the inner loop runs along x.
    int64_t acc[8][8] = {};
    for (int i = 0; i < used_count; ++i) {
        const int v = used[i];
        for (int y = 0; y < 8; ++y) {
            const int64_t t = idct_cosine[v][y];
            for (int x = 0; x < 8; ++x) {
                acc[y][x] += t * r[v][x];
            }
        }
    }
    Block out{};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            int64_t value = (acc[y][x] + (int64_t{1} << 31)) >> 32;
            value = value < -256 ? -256 : (value > 255 ? 255 : value);
            out[y * 8 + x] = static_cast<int32_t>(value);
        }
    }
    return out;
}

Block decode_coefficients(BitReader& reader, const StreamParameters& params, SliceState& slice,
                          int block, bool intra) {
    int32_t qf[64] = {};
    int k = 0;
    const DctTable* table = &dct_table_zero();
    const std::array<uint8_t, 64>* matrix = &params.non_intra_matrix;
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
        qf[0] = slice.dc_predictor[cc];
        k = 1;
        if (params.intra_vlc_format != 0) {
            table = &dct_table_one();
        }
        matrix = &params.intra_matrix;
    } else if (reader.peek(1) != 0) {
        // The first coefficient of a non-intra block: "1" then the sign.
        reader.position += 1;
        qf[0] = reader.read(1) != 0 ? -1 : 1;
        k = 1;
    }
    for (;;) {
        if (!reader.can_load()) {
            throw std::runtime_error("MPEG-2: read past the end of a unit");
        }
        const uint32_t entry = (*table)[static_cast<uint32_t>(reader.peek(16))];
        if (entry == 0) {
            throw std::runtime_error("MPEG-2: invalid DCT coefficient VLC at bit " +
                                     std::to_string(reader.position));
        }
        reader.position += entry >> 24;
        const uint32_t kind = (entry >> 16) & 0xff;
        if (kind == DctTable::kind_end_of_block) {
            break;
        }
        int32_t run;
        int32_t level;
        if (kind == DctTable::kind_escape) {
            run = static_cast<int32_t>(reader.read(6));
            level = static_cast<int32_t>(reader.read(12));
            if (level >= 2048) {
                level -= 4096;
            }
        } else {
            run = static_cast<int32_t>(entry & 0xff);
            level = static_cast<int32_t>((entry >> 8) & 0xff);
            if (reader.read(1) != 0) {
                level = -level;
            }
        }
        k += run;
        if (k > 63) {
            throw std::runtime_error("MPEG-2: DCT coefficient index overflow");
        }
        qf[k] = level;
        ++k;
    }

    const std::array<uint8_t, 64>& scan =
        params.alternate_scan != 0 ? alternate_scan_order : zigzag_scan;
    const int32_t q = slice.quantiser_scale;
    Block f{};
    int32_t sum = 0;
    for (int i = 0; i < 64; ++i) {
        if (qf[i] == 0) {
            continue;
        }
        const int p = scan[i];
        const int32_t w = (*matrix)[p];
        int64_t value;
        if (intra && i == 0) {
            value = static_cast<int64_t>(qf[0]) * (8 >> params.intra_dc_precision);
        } else if (intra) {
            value = (2 * static_cast<int64_t>(qf[i]) * w * q) / 32;
        } else {
            const int64_t s = qf[i] > 0 ? 1 : -1;
            value = ((2 * static_cast<int64_t>(qf[i]) + s) * w * q) / 32;
        }
        value = value < -2048 ? -2048 : (value > 2047 ? 2047 : value);
        f[p] = static_cast<int32_t>(value);
        sum += f[p];
    }
    // Mismatch control: an even sum toggles the lowest bit of the last one.
    if ((sum & 1) == 0) {
        f[63] += (f[63] & 1) != 0 ? -1 : 1;
    }
    return f;
}

Block decode_block(BitReader& reader, const StreamParameters& params, SliceState& slice, int block,
                   bool intra) {
    return inverse_dct(decode_coefficients(reader, params, slice, block, intra));
}

}  // namespace tovik::mpeg2
