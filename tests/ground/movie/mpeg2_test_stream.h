#pragma once
// Builds small MPEG-2 video streams unit by unit for the decoder tests: the
// headers with chosen fields, and slices of intra, forward, backward and
// skipped macroblocks written bit by bit from the decoder's own code rows.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "mpeg2_test_bits.h"
#include "mpeg2_vlc_tables.h"

namespace tovik::test {

// The code of a value in a table's rows, as (bits, length).
inline mpeg2::PlainCode code_of(std::span<const mpeg2::ValueRow> rows, int value) {
    for (const mpeg2::ValueRow& row : rows) {
        if (row.value == value) {
            return mpeg2::parse_code_text(row.code);
        }
    }
    throw std::logic_error("no code for " + std::to_string(value));
}

inline UnitBits& put_code(UnitBits& bits, mpeg2::PlainCode code) {
    return bits.put(code.bits, code.length);
}

struct CodingExtension {
    int f_code[2][2] = {{1, 1}, {1, 1}};
    int intra_dc_precision = 0;
    int frame_pred_frame_dct = 1;
    int q_scale_type = 0;
    int intra_vlc_format = 0;
    int alternate_scan = 0;
};

class StreamBuilder {
public:
    // Writes every start code as 00 00 00 01 when asked.
    explicit StreamBuilder(bool extra_zero = false) : extra_zero_(extra_zero) {}

    StreamBuilder& unit(uint8_t code, UnitBits& body) {
        if (extra_zero_) {
            bytes_.push_back(0);
        }
        bytes_.insert(bytes_.end(), {0, 0, 1, code});
        const std::vector<uint8_t>& storage = body.storage();
        bytes_.insert(bytes_.end(), storage.begin(), storage.end() - 16);
        return *this;
    }
    StreamBuilder& sequence_header(int width, int height) {
        UnitBits bits;
        bits.put(static_cast<uint64_t>(width), 12).put(static_cast<uint64_t>(height), 12);
        bits.put(1, 4).put(3, 4).put(1000, 18).put(1, 1).put(100, 10).put(0, 1);
        bits.put(0, 1).put(0, 1);  // no matrices
        return unit(0xB3, bits);
    }
    StreamBuilder& gop(bool closed) {
        UnitBits bits;
        bits.put(1 << 12, 25).put(closed ? 1 : 0, 1).put(0, 1);
        return unit(0xB8, bits);
    }
    StreamBuilder& picture(int temporal_reference, int type, const CodingExtension& ext = {}) {
        UnitBits bits;
        bits.put(static_cast<uint64_t>(temporal_reference), 10)
            .put(static_cast<uint64_t>(type), 3)
            .put(0xFFFF, 16);
        if (type >= 2) {
            bits.put(0, 1).put(7, 3);
        }
        if (type == 3) {
            bits.put(0, 1).put(7, 3);
        }
        bits.put(0, 1);
        unit(0x00, bits);
        UnitBits e;
        e.put(8, 4);
        for (const auto& direction : ext.f_code) {
            e.put(static_cast<uint64_t>(direction[0]), 4)
                .put(static_cast<uint64_t>(direction[1]), 4);
        }
        e.put(static_cast<uint64_t>(ext.intra_dc_precision), 2).put(3, 2).put(0, 1);
        e.put(static_cast<uint64_t>(ext.frame_pred_frame_dct), 1).put(0, 1);
        e.put(static_cast<uint64_t>(ext.q_scale_type), 1)
            .put(static_cast<uint64_t>(ext.intra_vlc_format), 1)
            .put(static_cast<uint64_t>(ext.alternate_scan), 1);
        e.put(0, 1).put(1, 1).put(1, 1).put(0, 1);
        return unit(0xB5, e);
    }
    StreamBuilder& slice(int row, UnitBits& body) {
        return unit(static_cast<uint8_t>(row + 1), body);
    }
    StreamBuilder& end() {
        UnitBits none;
        return unit(0xB7, none);
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    bool extra_zero_;
    std::vector<uint8_t> bytes_;
};

// Writes a slice body macroblock by macroblock. Intra blocks carry only a DC
// coefficient, so at DC precision 0 each 8 x 8 block is flat at its value.
class SliceWriter {
public:
    explicit SliceWriter(int quantiser_scale_code = 8) {
        bits.put(static_cast<uint64_t>(quantiser_scale_code), 5).put(0, 1);
    }

    SliceWriter& increment(int n) {
        while (n > 33) {
            put_code(bits, code_of(mpeg2::macroblock_address_increment_rows(), 34));
            n -= 33;
        }
        put_code(bits, code_of(mpeg2::macroblock_address_increment_rows(), n));
        return *this;
    }
    SliceWriter& stuffing() {
        put_code(bits, code_of(mpeg2::macroblock_address_increment_rows(), 35));
        return *this;
    }
    SliceWriter& escape() {
        put_code(bits, code_of(mpeg2::macroblock_address_increment_rows(), 34));
        return *this;
    }
    // An intra macroblock of the picture type (1 I, 2 P, 3 B): four luma
    // values, then blue and red. field_dct is written only when asked
    // (frame_pred_frame_dct clear).
    SliceWriter& intra(int picture_type, const int (&luma)[4], int cb, int cr, int field_dct = -1) {
        const std::span<const mpeg2::ValueRow> rows =
            picture_type == 1   ? mpeg2::macroblock_type_i_rows()
            : picture_type == 2 ? mpeg2::macroblock_type_p_rows()
                                : mpeg2::macroblock_type_b_rows();
        put_code(bits, code_of(rows, 1));
        if (field_dct >= 0) {
            bits.put(static_cast<uint64_t>(field_dct), 1);
        }
        for (int i = 0; i < 4; ++i) {
            dc(0, luma[i]);
        }
        dc(1, cb);
        dc(2, cr);
        return *this;
    }
    // The macroblock type of a P or B picture by its flags.
    SliceWriter& type(int picture_type, int flags) {
        put_code(bits, code_of(picture_type == 2 ? mpeg2::macroblock_type_p_rows()
                                                 : mpeg2::macroblock_type_b_rows(),
                               flags));
        return *this;
    }
    // One motion code (magnitude with sign), then the residual bits.
    SliceWriter& motion(int motion_code, int residual = 0, int residual_bits = 0) {
        const int magnitude = motion_code < 0 ? -motion_code : motion_code;
        put_code(bits, code_of(mpeg2::motion_code_rows(), magnitude));
        if (magnitude != 0) {
            bits.put(motion_code < 0 ? 1 : 0, 1);
        }
        if (residual_bits > 0 && magnitude != 0) {
            bits.put(static_cast<uint64_t>(residual), residual_bits);
        }
        return *this;
    }
    // A non-intra macroblock's reset of the DC predictors, as the decoder does.
    void reset_dc() { predictor_[0] = predictor_[1] = predictor_[2] = 128; }

    UnitBits bits;

private:
    void dc(int component, int value) {
        const int diff = value - predictor_[component];
        predictor_[component] = value;
        int size = 0;
        for (int m = diff < 0 ? -diff : diff; m != 0; m >>= 1) {
            ++size;
        }
        put_code(bits, code_of(component == 0 ? mpeg2::dc_size_luminance_rows()
                                              : mpeg2::dc_size_chrominance_rows(),
                               size));
        if (size > 0) {
            const int coded = diff > 0 ? diff : diff + (1 << size) - 1;
            bits.put(static_cast<uint64_t>(coded), size);
        }
        bits.code("10");  // end of block, table zero
    }
    int predictor_[3] = {128, 128, 128};
};

}  // namespace tovik::test
