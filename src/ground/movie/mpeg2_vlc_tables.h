#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "mpeg2_bit_reader.h"

namespace tovik::mpeg2 {

// Rows as written in the program: a code text in groups of four bits, sign
// bits left out.
struct ValueRow {
    const char* code;
    int16_t value;
};
struct CoefficientRow {
    const char* code;
    uint8_t run;
    uint8_t level;
};

struct ValueCode {
    uint32_t bits;
    int32_t length;
    int16_t value;
};
struct CoefficientCode {
    uint32_t bits;
    int32_t length;
    uint8_t run;
    uint8_t level;
};
struct PlainCode {
    uint32_t bits;
    int32_t length;
};

// A direct lookup table of width w: entry = (value << 8) | length, 0 = none.
struct VlcTable {
    int32_t width = 0;
    std::vector<uint32_t> entries;
};

// Run and level lookup by the next 16 bits. Entry bits 0-7 run, 8-15 level,
// 16-23 kind, 24-31 code length without the sign bit; 0 = no code.
// A first table by the next 10 bits holds the entries of the codes of up to
// 10 bits (the common ones) and of prefixes that start no code; the rest are
// marked kind_longer and looked up by 16 bits. It stays in the first-level
// cache where the full table does not.
struct DctTable {
    static constexpr uint32_t kind_run_level = 1;
    static constexpr uint32_t kind_escape = 2;
    static constexpr uint32_t kind_end_of_block = 3;
    static constexpr uint32_t kind_longer = 4;
    static constexpr int first_width = 10;
    struct alignas(64) Entries {
        uint32_t first[1 << first_width];
        uint32_t at[65536];
    };
    std::unique_ptr<Entries> entries;
    uint32_t operator[](uint32_t index) const { return entries->at[index]; }
    uint32_t first(uint32_t index) const { return entries->first[index]; }
};

// Code texts: '0' and '1', spaces ignored; anything else is a logic error.
std::vector<ValueCode> parse_code_text(std::span<const ValueRow> rows);
std::vector<CoefficientCode> parse_code_text(std::span<const CoefficientRow> rows);
PlainCode parse_code_text(const char* text);

VlcTable build_vlc_table(std::span<const ValueCode> codes, int32_t width);
DctTable build_dct_table(std::span<const CoefficientCode> codes, PlainCode end_of_block,
                         PlainCode escape);

// Reads one code; throws "MPEG-2: invalid VLC at bit <n>" when none matches.
int32_t read_vlc(BitReader& reader, const VlcTable& table);

// The process-wide tables, built on first use.
const VlcTable& macroblock_address_increment_table();
const VlcTable& macroblock_type_i_table();
const VlcTable& macroblock_type_p_table();
const VlcTable& macroblock_type_b_table();
const VlcTable& coded_block_pattern_table();
const VlcTable& motion_code_table();
const VlcTable& dc_size_luminance_table();
const VlcTable& dc_size_chrominance_table();
const DctTable& dct_table_zero();
const DctTable& dct_table_one();

// The rows behind the tables, for checks.
std::span<const ValueRow> macroblock_address_increment_rows();
std::span<const ValueRow> macroblock_type_i_rows();
std::span<const ValueRow> macroblock_type_p_rows();
std::span<const ValueRow> macroblock_type_b_rows();
std::span<const ValueRow> coded_block_pattern_rows();
std::span<const ValueRow> motion_code_rows();
std::span<const ValueRow> dc_size_luminance_rows();
std::span<const ValueRow> dc_size_chrominance_rows();
std::span<const CoefficientRow> dct_zero_rows();
std::span<const CoefficientRow> dct_one_rows();

}  // namespace tovik::mpeg2
