#pragma once
// "PARTS.PRN", a printed-looking table of part names under numbered columns:
// a header line gives one number per column, the lines below names in those
// columns; an empty line starts a new table.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

struct PartsPrnRow {
    std::string name;  // at most 15 characters
    std::int32_t number = 0;
};

// The rows in the order found: line by line, and within a line column by column.
std::vector<PartsPrnRow> read_parts_prn(std::span<const std::uint8_t> bytes);

// The leading integer of a text as the C library reads it, saturated to 64
// bits; a byte of 0x80 or more where a sign, digit or the end is expected fails.
std::int64_t parts_atoi(std::string_view text);

}  // namespace tovik
