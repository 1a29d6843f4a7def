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
inline constexpr std::uint64_t kCol5RecordBytes = 16;  // triangles, vertices, surfaces
inline constexpr std::uint32_t kCol5MaxTriangles = 1000000;
inline constexpr std::uint32_t kCol5MaxVertices = 65536;
inline constexpr std::uint32_t kCol5MaxSurfaces = 65536;
// The largest input the gather index and the triangle reader take.
inline constexpr std::uint64_t kCol5MaxInput = 0x8000000;

// The header's counts and table offsets, read with the bounded reads.
struct Col5Header {
    std::uint32_t nodes = 0, node_table = 0;
    std::uint32_t leaves = 0, leaf_table = 0;
    std::uint32_t triangles = 0, triangle_table = 0;
    std::uint32_t vertices = 0, vertex_table = 0;
    std::uint32_t surfaces = 0, surface_table = 0;
};
Col5Header read_col5_header(ByteSpan file);

// Checks that `count` records of `record_bytes` at `offset` lie inside the
// file ("Binary field outside input") and, when there are any, start at 48 or
// later on a multiple of 16 (`alignment_message`); then registers the range.
void add_col5_table(ByteSpan file, std::uint64_t offset, std::uint64_t count,
                    std::uint64_t record_bytes, const char* alignment_message,
                    std::vector<Col5TableRange>& ranges);

// Sorts the ranges by start and raises `overlap_message` when two overlap.
void check_col5_tables_apart(std::vector<Col5TableRange>& ranges, const char* overlap_message);

}  // namespace tovik
