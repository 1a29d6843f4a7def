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

// The bit of each scan position's row, for either scan order: the row mask
// grows by one load and an or per coefficient.
struct ScanRows {
    std::array<uint8_t, 64> zigzag;
    std::array<uint8_t, 64> alternate;
};

ScanRows make_scan_rows() {
    ScanRows rows{};
    for (size_t k = 0; k < 64; ++k) {
        rows.zigzag[k] = static_cast<uint8_t>(1u << (zigzag_scan[k] >> 3));
        rows.alternate[k] = static_cast<uint8_t>(1u << (alternate_scan_order[k] >> 3));
    }
    return rows;
}

// Reads run and level codes up to the end of block, dequantising each
// coefficient into f as it comes. A coefficient's magnitude m and sign s give
// (2m + odd) W q / 32 truncated toward zero, limited to 2047 or -2048.
template <bool intra>
void coefficient_loop(BitReader& r, const DctTable& table, const uint8_t* scan,
                      const uint8_t* scan_rows, const uint8_t* matrix, uint32_t q, int32_t* f,
                      int k, int32_t& sum, uint32_t& rows, BitReader& reader) {
    constexpr uint32_t odd = intra ? 0 : 1;
    // The tables are read through plain pointers held in registers: the
    // coefficient stores could otherwise be taken to change them.
    const uint32_t* const first = table.entries->first;
    const uint32_t* const longer = table.entries->at;
    // The bits come from a 64-bit window loaded at position, of which at
    // least 57 are valid; a code takes at most 24 (an escape), so a new
    // window is loaded (and the bound checked) only once more than 33 are
    // used. Codes never start in the zero padding behind a unit (sixteen
    // zeros are no code), so the bound fails exactly where a check before
    // every code would.
    uint64_t position = r.position;
    uint32_t used = 0;
    auto load = [&] {
        r.position = position;
        if (!r.can_load()) {
            reader.position = position;
            throw std::runtime_error("MPEG-2: read past the end of a unit");
        }
        return r.window_unchecked();
    };
    uint64_t window = load();
    for (;;) {
        if (used > 33) {
            position += used;
            used = 0;
            window = load();
        }
        const uint64_t bits = window << used;
        uint32_t entry = first[bits >> (64 - DctTable::first_width)];
        uint32_t magnitude;
        uint32_t negative;
        // The common code (a run and level of up to ten bits) takes the
        // first test; the rest are sorted out after it.
        if (((entry >> 16) & 0xff) != DctTable::kind_run_level) [[unlikely]] {
            if (((entry >> 16) & 0xff) == DctTable::kind_longer) {
                entry = longer[static_cast<uint32_t>(bits >> 48)];
            }
            if (entry == 0) {
                reader.position = position + used;
                throw std::runtime_error("MPEG-2: invalid DCT coefficient VLC at bit " +
                                         std::to_string(position + used));
            }
        }
        const uint32_t length = entry >> 24;
        const uint32_t kind = (entry >> 16) & 0xff;
        if (kind == DctTable::kind_run_level) [[likely]] {
            // The sign bit follows the code inside the same window.
            k += static_cast<int>(entry & 0xff);
            magnitude = (entry >> 8) & 0xff;
            negative = static_cast<uint32_t>(bits >> (63 - length)) & 1;
            used += length + 1;
        } else if (kind == DctTable::kind_end_of_block) {
            r.position = position + used + length;
            return;
        } else {
            // Escape: six bits of run and a 12-bit two's-complement level,
            // all inside the window after the six-bit code.
            k += static_cast<int>((bits >> (64 - length - 6)) & 0x3f);
            int32_t level = static_cast<int32_t>((bits >> (64 - length - 18)) & 0xfff);
            if (level >= 2048) {
                level -= 4096;
            }
            used += length + 18;
            if (level == 0) {
                // A zero level leaves the zero that stands there: every
                // position is visited at most once.
                if (k > 63) {
                    reader.position = position + used;
                    throw std::runtime_error("MPEG-2: DCT coefficient index overflow");
                }
                ++k;
                continue;
            }
            negative = level < 0 ? 1 : 0;
            magnitude = static_cast<uint32_t>(level < 0 ? -level : level);
        }
        if (k > 63) {
            reader.position = position + used;
            throw std::runtime_error("MPEG-2: DCT coefficient index overflow");
        }
        const int p = scan[k];
        const uint32_t value =
            std::min(((2 * magnitude + odd) * matrix[p] * q) >> 5, 2047 + negative);
        const auto signed_value = static_cast<int32_t>((value ^ (0u - negative)) + negative);
        f[p] = signed_value;
        sum += signed_value;
        rows |= scan_rows[k];
        ++k;
    }
}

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
    static const ScanRows scan_rows = make_scan_rows();
    const uint8_t* scan =
        params.alternate_scan != 0 ? alternate_scan_order.data() : zigzag_scan.data();
    const uint8_t* rows_of_scan =
        params.alternate_scan != 0 ? scan_rows.alternate.data() : scan_rows.zigzag.data();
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
    if (intra) {
        coefficient_loop<true>(r, *table, scan, rows_of_scan, matrix, static_cast<uint32_t>(q),
                               f.data(), k, sum, rows, reader);
    } else {
        coefficient_loop<false>(r, *table, scan, rows_of_scan, matrix, static_cast<uint32_t>(q),
                                f.data(), k, sum, rows, reader);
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

void decode_block_into(BitReader& reader, const StreamParameters& params, SliceState& slice,
                       int block, bool intra, uint8_t* dst, int stride) {
    uint32_t row_mask = 0;
    const Block f = read_coefficients(reader, params, slice, block, intra, row_mask);
    inverse_dct_into(f.data(), row_mask, !intra, dst, stride);
}

}  // namespace tovik::mpeg2
