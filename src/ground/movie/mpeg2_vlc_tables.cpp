/*
 * Turns the MPEG-2 variable-length codes, written as rows of "0" and "1" text, into direct lookup
 * tables. parse_code_text makes each text a number and a bit length, and the builders then copy a
 * code's entry into every slot whose leading bits are that code. A decoder can therefore peek a
 * fixed number of bits, use them as an index and learn both the value and how many bits to
 * consume, as read_vlc does for the single-value tables. Coefficient codes get a table of their
 * own, with a full 16-bit level and a shorter first level derived from it. A slot of zero means
 * that no code starts with those bits.
 */
#include "mpeg2_vlc_tables.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tovik::mpeg2 {

namespace {

// Values 1 to 33 are increments; 34 and 35 are signals that the caller must handle itself. An
// increment of 40, for example, comes as the escape (33) followed by "0001 0" (7). Bit patterns
// not listed, such as eleven zeros, leave empty slots, which read_vlc rejects.
const ValueRow address_increment[] = {
    {"1", 1},
    {"011", 2},
    {"010", 3},
    {"0011", 4},
    {"0010", 5},
    {"0001 1", 6},
    {"0001 0", 7},
    {"0000 111", 8},
    {"0000 110", 9},
    {"0000 1011", 10},
    {"0000 1010", 11},
    {"0000 1001", 12},
    {"0000 1000", 13},
    {"0000 0111", 14},
    {"0000 0110", 15},
    {"0000 0101 11", 16},
    {"0000 0101 10", 17},
    {"0000 0101 01", 18},
    {"0000 0101 00", 19},
    {"0000 0100 11", 20},
    {"0000 0100 10", 21},
    {"0000 0100 011", 22},
    {"0000 0100 010", 23},
    {"0000 0100 001", 24},
    {"0000 0100 000", 25},
    {"0000 0011 111", 26},
    {"0000 0011 110", 27},
    {"0000 0011 101", 28},
    {"0000 0011 100", 29},
    {"0000 0011 011", 30},
    {"0000 0011 010", 31},
    {"0000 0011 001", 32},
    {"0000 0011 000", 33},
    {"0000 0001 000", 34},  // escape: 33 more
    {"0000 0001 111", 35},  // stuffing
};

// Macroblock type flags: 1 intra, 2 pattern, 4 backward, 8 forward, 16 quantiser.
const ValueRow type_i[] = {
    {"1", 1},
    {"01", 17},
};

// The values are sums of the flags above: 10 is forward with pattern (8 + 2), and 26 adds a new
// quantiser (16 + 8 + 2). The 2 alone is a coded pattern without the forward flag, so no vector is
// announced for it.
const ValueRow type_p[] = {
    {"1", 10},      {"01", 2},      {"001", 8},      {"0001 1", 1},
    {"0001 0", 26}, {"0000 1", 18}, {"0000 01", 17},
};

// Here 12 is both directions (8 + 4) and 30 is both with pattern and quantiser (16 + 8 + 4 + 2).
// Six zero bits are the one pattern without a meaning, as in the table for P pictures.
const ValueRow type_b[] = {
    {"10", 12},    {"11", 14},     {"010", 4},      {"011", 6},      {"0010", 8},     {"0011", 10},
    {"0001 1", 1}, {"0001 0", 30}, {"0000 11", 26}, {"0000 10", 22}, {"0000 01", 17},
};

// Each value is a six-bit mask with one bit per block of a 4:2:0 macroblock, the first block in
// the highest bit. 60 is binary 111100: all four luminance blocks and neither chrominance block.
// Every mask from 0 to 63 occurs once.
const ValueRow pattern[] = {
    {"111", 60},         {"1101", 4},         {"1100", 8},         {"1011", 16},
    {"1010", 32},        {"1001 1", 12},      {"1001 0", 48},      {"1000 1", 20},
    {"1000 0", 40},      {"0111 1", 28},      {"0111 0", 44},      {"0110 1", 52},
    {"0110 0", 56},      {"0101 1", 1},       {"0101 0", 61},      {"0100 1", 2},
    {"0100 0", 62},      {"0011 11", 24},     {"0011 10", 36},     {"0011 01", 3},
    {"0011 00", 63},     {"0010 111", 5},     {"0010 110", 9},     {"0010 101", 17},
    {"0010 100", 33},    {"0010 011", 6},     {"0010 010", 10},    {"0010 001", 18},
    {"0010 000", 34},    {"0001 1111", 7},    {"0001 1110", 11},   {"0001 1101", 19},
    {"0001 1100", 35},   {"0001 1011", 13},   {"0001 1010", 49},   {"0001 1001", 21},
    {"0001 1000", 41},   {"0001 0111", 14},   {"0001 0110", 50},   {"0001 0101", 22},
    {"0001 0100", 42},   {"0001 0011", 15},   {"0001 0010", 51},   {"0001 0001", 23},
    {"0001 0000", 43},   {"0000 1111", 25},   {"0000 1110", 37},   {"0000 1101", 26},
    {"0000 1100", 38},   {"0000 1011", 29},   {"0000 1010", 45},   {"0000 1001", 53},
    {"0000 1000", 57},   {"0000 0111", 30},   {"0000 0110", 46},   {"0000 0101", 54},
    {"0000 0100", 58},   {"0000 0011 1", 31}, {"0000 0011 0", 47}, {"0000 0010 1", 55},
    {"0000 0010 0", 59}, {"0000 0001 1", 27}, {"0000 0001 0", 39}, {"0000 0000 1", 0},
};

// Magnitudes; a sign bit follows every code but the one of 0.
const ValueRow motion[] = {
    {"1", 0},
    {"01", 1},
    {"001", 2},
    {"0001", 3},
    {"0000 11", 4},
    {"0000 101", 5},
    {"0000 100", 6},
    {"0000 011", 7},
    {"0000 0101 1", 8},
    {"0000 0101 0", 9},
    {"0000 0100 1", 10},
    {"0000 0100 01", 11},
    {"0000 0100 00", 12},
    {"0000 0011 11", 13},
    {"0000 0011 10", 14},
    {"0000 0011 01", 15},
    {"0000 0011 00", 16},
};

// The value is the size in bits of the DC difference that follows the code, 0 meaning no
// difference. The codes use up every possible bit pattern, so a lookup here finds no empty slot;
// the same holds for the chrominance codes.
const ValueRow dc_luminance[] = {
    {"100", 0},      {"00", 1},        {"01", 2},           {"101", 3},
    {"110", 4},      {"1110", 5},      {"1111 0", 6},       {"1111 10", 7},
    {"1111 110", 8}, {"1111 1110", 9}, {"1111 1111 0", 10}, {"1111 1111 1", 11},
};

// Not interchangeable with the luminance codes: "00" is size 0 here but size 1 there, so the table
// must match the block's component.
const ValueRow dc_chrominance[] = {
    {"00", 0},
    {"01", 1},
    {"10", 2},
    {"110", 3},
    {"1110", 4},
    {"1111 0", 5},
    {"1111 10", 6},
    {"1111 110", 7},
    {"1111 1110", 8},
    {"1111 1111 0", 9},
    {"1111 1111 10", 10},
    {"1111 1111 11", 11},
};

// The codes of 14 to 16 bits are the same in both coefficient tables.
#define TOVIK_MPEG2_LONG_DCT_ROWS                                                                  \
    {"0000 0000 0111 11", 0, 16}, {"0000 0000 0111 10", 0, 17}, {"0000 0000 0111 01", 0, 18},      \
        {"0000 0000 0111 00", 0, 19}, {"0000 0000 0110 11", 0, 20}, {"0000 0000 0110 10", 0, 21},  \
        {"0000 0000 0110 01", 0, 22}, {"0000 0000 0110 00", 0, 23}, {"0000 0000 0101 11", 0, 24},  \
        {"0000 0000 0101 10", 0, 25}, {"0000 0000 0101 01", 0, 26}, {"0000 0000 0101 00", 0, 27},  \
        {"0000 0000 0100 11", 0, 28}, {"0000 0000 0100 10", 0, 29}, {"0000 0000 0100 01", 0, 30},  \
        {"0000 0000 0100 00", 0, 31}, {"0000 0000 0011 000", 0, 32},                               \
        {"0000 0000 0010 111", 0, 33}, {"0000 0000 0010 110", 0, 34},                              \
        {"0000 0000 0010 101", 0, 35}, {"0000 0000 0010 100", 0, 36},                              \
        {"0000 0000 0010 011", 0, 37}, {"0000 0000 0010 010", 0, 38},                              \
        {"0000 0000 0010 001", 0, 39}, {"0000 0000 0010 000", 0, 40},                              \
        {"0000 0000 0011 111", 1, 8}, {"0000 0000 0011 110", 1, 9}, {"0000 0000 0011 101", 1, 10}, \
        {"0000 0000 0011 100", 1, 11}, {"0000 0000 0011 011", 1, 12},                              \
        {"0000 0000 0011 010", 1, 13}, {"0000 0000 0011 001", 1, 14},                              \
        {"0000 0000 0001 0011", 1, 15}, {"0000 0000 0001 0010", 1, 16},                            \
        {"0000 0000 0001 0001", 1, 17}, {"0000 0000 0001 0000", 1, 18},                            \
        {"0000 0000 0001 0100", 6, 3}, {"0000 0000 0001 1010", 11, 2},                             \
        {"0000 0000 0001 1001", 12, 2}, {"0000 0000 0001 1000", 13, 2},                            \
        {"0000 0000 0001 0111", 14, 2}, {"0000 0000 0001 0110", 15, 2},                            \
        {"0000 0000 0001 0101", 16, 2}, {"0000 0000 0001 1111", 27, 1},                            \
        {"0000 0000 0001 1110", 28, 1}, {"0000 0000 0001 1101", 29, 1},                            \
        {"0000 0000 0001 1100", 30, 1}, {                                                          \
        "0000 0000 0001 1011", 31, 1                                                               \
    }

// Table zero; its first-coefficient code "1" is read by the block decoder.
const CoefficientRow dct_zero[] = {
    {"11", 0, 1},
    {"011", 1, 1},
    {"0100", 0, 2},
    {"0101", 2, 1},
    {"0010 1", 0, 3},
    {"0011 1", 3, 1},
    {"0011 0", 4, 1},
    {"0001 10", 1, 2},
    {"0001 11", 5, 1},
    {"0001 01", 6, 1},
    {"0001 00", 7, 1},
    {"0000 110", 0, 4},
    {"0000 100", 2, 2},
    {"0000 111", 8, 1},
    {"0000 101", 9, 1},
    {"0010 0110", 0, 5},
    {"0010 0001", 0, 6},
    {"0010 0101", 1, 3},
    {"0010 0100", 3, 2},
    {"0010 0111", 10, 1},
    {"0010 0011", 11, 1},
    {"0010 0010", 12, 1},
    {"0010 0000", 13, 1},
    {"0000 0010 10", 0, 7},
    {"0000 0011 00", 1, 4},
    {"0000 0010 11", 2, 3},
    {"0000 0011 11", 4, 2},
    {"0000 0010 01", 5, 2},
    {"0000 0011 10", 14, 1},
    {"0000 0011 01", 15, 1},
    {"0000 0010 00", 16, 1},
    {"0000 0001 1101", 0, 8},
    {"0000 0001 1000", 0, 9},
    {"0000 0001 0011", 0, 10},
    {"0000 0001 0000", 0, 11},
    {"0000 0001 1011", 1, 5},
    {"0000 0001 0100", 2, 4},
    {"0000 0001 1100", 3, 3},
    {"0000 0001 0010", 4, 3},
    {"0000 0001 1110", 6, 2},
    {"0000 0001 0101", 7, 2},
    {"0000 0001 0001", 8, 2},
    {"0000 0001 1111", 17, 1},
    {"0000 0001 1010", 18, 1},
    {"0000 0001 1001", 19, 1},
    {"0000 0001 0111", 20, 1},
    {"0000 0001 0110", 21, 1},
    {"0000 0000 1101 0", 0, 12},
    {"0000 0000 1100 1", 0, 13},
    {"0000 0000 1100 0", 0, 14},
    {"0000 0000 1011 1", 0, 15},
    {"0000 0000 1011 0", 1, 6},
    {"0000 0000 1010 1", 1, 7},
    {"0000 0000 1010 0", 2, 5},
    {"0000 0000 1001 1", 3, 4},
    {"0000 0000 1001 0", 5, 3},
    {"0000 0000 1000 1", 9, 2},
    {"0000 0000 1000 0", 10, 2},
    {"0000 0000 1111 1", 22, 1},
    {"0000 0000 1111 0", 23, 1},
    {"0000 0000 1110 1", 24, 1},
    {"0000 0000 1110 0", 25, 1},
    {"0000 0000 1101 1", 26, 1},
    TOVIK_MPEG2_LONG_DCT_ROWS,
};

// Table one. It shares many codes with table zero but gives some a different meaning: "10" is run
// 0, level 1 here, while in table zero it ends the block. It needs no special code for the first
// coefficient.
const CoefficientRow dct_one[] = {
    {"10", 0, 1},
    {"010", 1, 1},
    {"110", 0, 2},
    {"0010 1", 2, 1},
    {"0111", 0, 3},
    {"0011 1", 3, 1},
    {"0001 10", 4, 1},
    {"0011 0", 1, 2},
    {"0001 11", 5, 1},
    {"0000 110", 6, 1},
    {"0000 100", 7, 1},
    {"1110 0", 0, 4},
    {"0000 111", 2, 2},
    {"0000 101", 8, 1},
    {"1111 000", 9, 1},
    {"1110 1", 0, 5},
    {"0001 01", 0, 6},
    {"1111 001", 1, 3},
    {"0010 0110", 3, 2},
    {"1111 010", 10, 1},
    {"0010 0001", 11, 1},
    {"0010 0101", 12, 1},
    {"0010 0100", 13, 1},
    {"0001 00", 0, 7},
    {"0010 0111", 1, 4},
    {"1111 1100", 2, 3},
    {"1111 1101", 4, 2},
    {"0000 0010 0", 5, 2},
    {"0000 0010 1", 14, 1},
    {"0000 0011 1", 15, 1},
    {"0000 0011 01", 16, 1},
    {"1111 011", 0, 8},
    {"1111 100", 0, 9},
    {"0010 0011", 0, 10},
    {"0010 0010", 0, 11},
    {"0010 0000", 1, 5},
    {"0000 0011 00", 2, 4},
    {"0000 0001 1100", 3, 3},
    {"0000 0001 0010", 4, 3},
    {"0000 0001 1110", 6, 2},
    {"0000 0001 0101", 7, 2},
    {"0000 0001 0001", 8, 2},
    {"0000 0001 1111", 17, 1},
    {"0000 0001 1010", 18, 1},
    {"0000 0001 1001", 19, 1},
    {"0000 0001 0111", 20, 1},
    {"0000 0001 0110", 21, 1},
    {"1111 1010", 0, 12},
    {"1111 1011", 0, 13},
    {"1111 1110", 0, 14},
    {"1111 1111", 0, 15},
    {"0000 0000 1011 0", 1, 6},
    {"0000 0000 1010 1", 1, 7},
    {"0000 0000 1010 0", 2, 5},
    {"0000 0000 1001 1", 3, 4},
    {"0000 0000 1001 0", 5, 3},
    {"0000 0000 1000 1", 9, 2},
    {"0000 0000 1000 0", 10, 2},
    {"0000 0000 1111 1", 22, 1},
    {"0000 0000 1111 0", 23, 1},
    {"0000 0000 1110 1", 24, 1},
    {"0000 0000 1110 0", 25, 1},
    {"0000 0000 1101 1", 26, 1},
    TOVIK_MPEG2_LONG_DCT_ROWS,
};

#undef TOVIK_MPEG2_LONG_DCT_ROWS

// Enters one code in the 16-bit table. The entry must not be zero, since zero marks a free slot;
// callers ensure this by putting the code's length in the top byte.
void fill_dct(DctTable& table, uint32_t bits, int32_t length, uint32_t entry) {
    // A length outside 1..16 would make the shifts below invalid or, at 0, claim the whole table.
    if (length <= 0 || length > 16) {
        throw std::logic_error("MPEG-2 DCT table: code too long");
    }
    // The code is moved to the top of a 16-bit index, and all values of the bits below it belong
    // to it. For "0110", first is 6 << 12 = 24576 and count is 4096, so slots 24576 to 28671 get
    // the entry.
    const uint32_t first = bits << (16 - length);
    const uint32_t count = 1u << (16 - length);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t& slot = table.entries->at[first + i];
        // An occupied slot means that two codes are equal or that one begins with the other,
        // whichever was entered first. Decoding would then be ambiguous, so the build stops.
        if (slot != 0) {
            throw std::logic_error("MPEG-2 DCT table: codes are not prefix-free");
        }
        slot = entry;
    }
}

// The width must be at least the length of the longest code, or the build throws. The parsed
// vector is a temporary that lives until the call returns, which is enough because the table keeps
// no reference to it.
VlcTable built(std::span<const ValueRow> rows, int32_t width) {
    return build_vlc_table(parse_code_text(rows), width);
}

}  // namespace

// The length is kept beside the number because leading zeros count: "01" and "001" both have bits
// 1 but are different codes. "0001 10" gives bits 6, length 6. An empty text gives length 0, which
// both builders reject.
PlainCode parse_code_text(const char* text) {
    PlainCode code{0, 0};
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == ' ') {
            // Spaces only group the digits and add nothing to the length.
            continue;
        }
        if (*c != '0' && *c != '1') {
            throw std::logic_error("MPEG-2 table: bad code text");
        }
        code.bits = code.bits * 2 + static_cast<uint32_t>(*c - '0');
        ++code.length;
    }
    return code;
}

// Keeps the order of the rows and gives one code per row; a bad text in any row throws and no
// codes are returned.
std::vector<ValueCode> parse_code_text(std::span<const ValueRow> rows) {
    std::vector<ValueCode> codes;
    codes.reserve(rows.size());
    for (const ValueRow& row : rows) {
        const PlainCode code = parse_code_text(row.code);
        codes.push_back({code.bits, code.length, row.value});
    }
    return codes;
}

std::vector<CoefficientCode> parse_code_text(std::span<const CoefficientRow> rows) {
    std::vector<CoefficientCode> codes;
    codes.reserve(rows.size());
    for (const CoefficientRow& row : rows) {
        const PlainCode code = parse_code_text(row.code);
        codes.push_back({code.bits, code.length, row.run, row.level});
    }
    return codes;
}

// Builds a table of 2^width slots indexed by the next width bits of the stream, first bit highest.
// With width 10, the motion code "0001" of value 3 fills slots 64 to 127, as its six remaining
// index bits may be anything.
VlcTable build_vlc_table(std::span<const ValueCode> codes, int32_t width) {
    VlcTable table;
    table.width = width;
    table.entries.assign(size_t{1} << width, 0);
    for (const ValueCode& code : codes) {
        // Also keeps the shifts below from going negative, and guarantees a nonzero length in each
        // entry.
        if (code.length <= 0 || code.length > width) {
            throw std::logic_error("MPEG-2 table: code too long");
        }
        // The low byte holds the length and the 16 bits above it the value, so length 4 and value
        // 3 give 0x304. A code of value 0 still gives a nonzero entry through its length, which
        // keeps it distinct from an empty slot. The cast to 16 bits stops the sign bits of a
        // negative value from spreading higher.
        const uint32_t entry = (static_cast<uint32_t>(static_cast<uint16_t>(code.value)) << 8) |
                               static_cast<uint32_t>(code.length);
        const uint32_t first = code.bits << (width - code.length);
        const uint32_t count = 1u << (width - code.length);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t& slot = table.entries[first + i];
            // Catches duplicates and prefixes in either order, since both would claim a common
            // slot.
            if (slot != 0) {
                throw std::logic_error("MPEG-2 table: codes are not prefix-free");
            }
            slot = entry;
        }
    }
    return table;
}

// Entries hold the length in bits 24 and up, the kind from bit 16, the level in bits 8 to 15 and
// the run in the low byte. Level and run must each fit their byte, or they would spill into the
// field above; the rows here reach only 40 and 31. Levels are magnitudes, without a sign.
DctTable build_dct_table(std::span<const CoefficientCode> codes, PlainCode end_of_block,
                         PlainCode escape) {
    DctTable table;
    table.entries = std::make_unique<DctTable::Entries>();
    std::fill(std::begin(table.entries->at), std::end(table.entries->at), 0u);
    for (const CoefficientCode& code : codes) {
        fill_dct(table, code.bits, code.length,
                 (static_cast<uint32_t>(code.length) << 24) | (DctTable::kind_run_level << 16) |
                     (static_cast<uint32_t>(code.level) << 8) | code.run);
    }
    // Escape and end of block go through the same check as the coefficients, so passing the end
    // code of the wrong table is caught: "10" would collide with the first row of table one. Their
    // entries carry no run or level.
    fill_dct(table, escape.bits, escape.length,
             (static_cast<uint32_t>(escape.length) << 24) | (DctTable::kind_escape << 16));
    fill_dct(
        table, end_of_block.bits, end_of_block.length,
        (static_cast<uint32_t>(end_of_block.length) << 24) | (DctTable::kind_end_of_block << 16));
    // The first level is derived last, once the 16-bit table is complete. Each of its slots stands
    // for the 2^rest neighbouring 16-bit slots that share their leading first_width bits.
    constexpr int rest = 16 - DctTable::first_width;
    for (uint32_t i = 0; i < (1u << DctTable::first_width); ++i) {
        const uint32_t* same = &table.entries->at[i << rest];
        const uint32_t entry = same[0];
        // A slot is copied only if all those neighbours agree, so the bits beyond first_width
        // cannot change the answer. The length test ensures that a copied entry never consumes
        // more bits than were used to find it. A range without codes is copied as well, so its
        // zero still reads as invalid.
        const bool whole =
            std::all_of(same, same + (1 << rest), [&](uint32_t e) { return e == entry; }) &&
            (entry >> 24) <= DctTable::first_width;
        // Where the neighbours differ, the slot says only that the code is longer, with length 0
        // and no run or level; the answer then has to come from the 16-bit table.
        table.entries->first[i] = whole ? entry : DctTable::kind_longer << 16;
    }
    return table;
}

// Reads one code and returns its value, without any sign bit that follows in the stream;
// decode_motion_vector reads that itself. An invalid code is a fault of the stream, hence
// runtime_error, while the builders throw logic_error for faults in the rows.
int32_t read_vlc(BitReader& reader, const VlcTable& table) {
    const uint32_t entry = table.entries[reader.peek(static_cast<unsigned>(table.width))];
    // The position has not moved yet, so the message names the bit where the bad code starts.
    if (entry == 0) {
        throw std::runtime_error("MPEG-2: invalid VLC at bit " + std::to_string(reader.position));
    }
    // The peek took the table's full width, but only the code's own length is consumed; the
    // remaining bits belong to whatever comes next.
    reader.position += entry & 0xff;
    // Going through int16_t restores the sign of a negative value that was stored as 16 bits.
    return static_cast<int16_t>(static_cast<uint16_t>(entry >> 8));
}

// The row functions return views of the constant arrays above, which stay valid for the whole run
// and need no table to be built.
std::span<const ValueRow> macroblock_address_increment_rows() {
    return address_increment;
}
std::span<const ValueRow> macroblock_type_i_rows() {
    return type_i;
}
std::span<const ValueRow> macroblock_type_p_rows() {
    return type_p;
}
std::span<const ValueRow> macroblock_type_b_rows() {
    return type_b;
}
std::span<const ValueRow> coded_block_pattern_rows() {
    return pattern;
}
std::span<const ValueRow> motion_code_rows() {
    return motion;
}
std::span<const ValueRow> dc_size_luminance_rows() {
    return dc_luminance;
}
std::span<const ValueRow> dc_size_chrominance_rows() {
    return dc_chrominance;
}
// Holds neither the end of block and escape codes nor the short first-coefficient code;
// dct_table_zero supplies the first two separately.
std::span<const CoefficientRow> dct_zero_rows() {
    return dct_zero;
}
std::span<const CoefficientRow> dct_one_rows() {
    return dct_one;
}

// Function-local statics: built once per process under thread-safe
// initialisation; a build that throws is tried again at the next use.
const VlcTable& macroblock_address_increment_table() {
    // The width is the length of the longest code, here 11 bits for 2048 slots. A longer code
    // added to the rows needs a larger width, or the first use throws.
    static const VlcTable table = built(address_increment, 11);
    return table;
}
const VlcTable& macroblock_type_i_table() {
    // Four slots: "1" fills 2 and 3, "01" fills 1, and 0 stays empty, so "00" is rejected.
    static const VlcTable table = built(type_i, 2);
    return table;
}
const VlcTable& macroblock_type_p_table() {
    static const VlcTable table = built(type_p, 6);
    return table;
}
const VlcTable& macroblock_type_b_table() {
    static const VlcTable table = built(type_b, 6);
    return table;
}
const VlcTable& coded_block_pattern_table() {
    static const VlcTable table = built(pattern, 9);
    return table;
}
const VlcTable& motion_code_table() {
    // Slots 0 to 11 stay empty, because the smallest code, "0000 0011 00", is 12 as a ten-bit
    // index.
    static const VlcTable table = built(motion, 10);
    return table;
}
const VlcTable& dc_size_luminance_table() {
    // The longest luminance code has nine bits, so at width 10 even that one fills two slots.
    static const VlcTable table = built(dc_luminance, 10);
    return table;
}
const VlcTable& dc_size_chrominance_table() {
    static const VlcTable table = built(dc_chrominance, 10);
    return table;
}
// The one-bit code "1" for a first coefficient cannot be in this table, as it is a prefix of both
// "11" and the end code "10". A block decoder has to test for it before looking up a first
// coefficient here, or "10" would be taken as the end of the block.
const DctTable& dct_table_zero() {
    static const DctTable table =
        build_dct_table(parse_code_text(std::span<const CoefficientRow>(dct_zero)),
                        parse_code_text("10"), parse_code_text("0000 01"));
    return table;
}
// The end code here is "0110", which differs only in its last bit from "0111" (run 0, level 3);
// the escape is the same as in table zero.
const DctTable& dct_table_one() {
    static const DctTable table =
        build_dct_table(parse_code_text(std::span<const CoefficientRow>(dct_one)),
                        parse_code_text("0110"), parse_code_text("0000 01"));
    return table;
}

}  // namespace tovik::mpeg2
