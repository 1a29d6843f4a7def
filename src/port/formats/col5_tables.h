#pragma once
// The structural tables of a COL5 file as byte ranges, checked the same way by
// the gather index and the triangle reader (each with its own sentences).

#include <cstdint>
#include <vector>

#include "binary_reader.h"

namespace tovik {

struct Col5TableRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

inline constexpr std::uint64_t kCol5HeaderBytes = 48;

// Checks that `count` records of `record_bytes` at `offset` lie inside the
// file ("Binary field outside input") and, when there are any, start at 48 or
// later on a multiple of 16 (`alignment_message`); then registers the range.
void add_col5_table(ByteSpan file, std::uint64_t offset, std::uint64_t count,
                    std::uint64_t record_bytes, const char* alignment_message,
                    std::vector<Col5TableRange>& ranges);

// Sorts the ranges by start and raises `overlap_message` when two overlap.
void check_col5_tables_apart(std::vector<Col5TableRange>& ranges, const char* overlap_message);

}  // namespace tovik
