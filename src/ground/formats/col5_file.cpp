// The COL5 file: the plain collision mesh, the input check and the table
// ranges shared by the gather index and the triangle reader.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "col5_collision.h"
#include "col5_tables.h"

namespace tovik {
namespace {

constexpr std::uint64_t kRecordBytes = kCol5RecordBytes;

[[noreturn]] void col5_file_fail(const char* message) {
    throw std::runtime_error(message);
}

// The version byte is part of the comparison, so another COL version fails just like a foreign
// file. Both callers make sure of at least four bytes first.
bool has_col5_magic(ByteSpan file) {
    return std::memcmp(read_bytes_at(file, 0, 4).data(), "COL\x05", 4) == 0;
}

}  // namespace

// Only picks out the fields and judges none of them: counts and table offsets are raw file values
// that the caller must bound before using them. The word at offset 36 is skipped.
Col5Header read_col5_header(ByteSpan file) {
    Col5Header h;
    h.nodes = read_u32_at(file, 4);
    h.node_table = read_u32_at(file, 8);
    h.leaves = read_u32_at(file, 12);
    h.leaf_table = read_u32_at(file, 16);
    h.triangles = read_u32_at(file, 20);
    h.triangle_table = read_u32_at(file, 24);
    h.vertices = read_u32_at(file, 28);
    h.vertex_table = read_u32_at(file, 32);
    h.surfaces = read_u32_at(file, 40);
    h.surface_table = read_u32_at(file, 44);
    return h;
}

void add_col5_table(ByteSpan file, std::uint64_t offset, std::uint64_t count,
                    std::uint64_t record_bytes, const char* alignment_message,
                    std::vector<Col5TableRange>& ranges) {
    const std::uint64_t bytes = count * record_bytes;
    // The result is dropped because the call serves only as a range check. It comes before the
    // test for an empty table, so the offset of an empty table is passed through it too.
    read_bytes_at(file, offset, bytes);
    // An empty table occupies nothing: it needs no alignment and adds no range that could collide.
    if (count == 0) return;
    if (offset < kCol5HeaderBytes || offset % 16 != 0) col5_file_fail(alignment_message);
    ranges.push_back({offset, offset + bytes});
}

// After sorting by start, comparing neighbours is enough to find any overlap. A table may begin
// exactly where the previous one ends. The list is left sorted, which the leaf list check of the
// gather index depends on.
void check_col5_tables_apart(std::vector<Col5TableRange>& ranges, const char* overlap_message) {
    std::sort(ranges.begin(), ranges.end(),
              [](const Col5TableRange& a, const Col5TableRange& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].start < ranges[i - 1].end) col5_file_fail(overlap_message);
}

void check_col5_input(ByteSpan file) {
    constexpr const char* kUnbounded = "COL gather requires bounded unrelocated COL5 input";
    // The order decides which message is given: a 3-byte file is reported as a field outside the
    // input, a short file with a wrong magic as unsupported input.
    if (file.size() > kCol5MaxInput) col5_file_fail(kUnbounded);
    if (file.size() < 4) col5_file_fail(kBinaryFieldOutsideInput);
    if (!has_col5_magic(file)) col5_file_fail(kUnbounded);
    if (file.size() < kCol5HeaderBytes) col5_file_fail(kBinaryFieldOutsideInput);
}

// Looks only at the triangle and vertex tables. Nodes, leaves and surfaces are not examined, and
// unlike build_col5_index it demands neither alignment nor separate tables.
ColMesh parse_wxm_collision(ByteSpan file) {
    if (file.size() < kCol5HeaderBytes) col5_file_fail(kBinaryFieldOutsideInput);
    if (!has_col5_magic(file)) col5_file_fail("Invalid model chunk marker at 0");
    const Col5Header header = read_col5_header(file);
    const std::uint32_t triangles = header.triangles;
    const std::uint64_t triangle_table = header.triangle_table;
    const std::uint32_t vertices = header.vertices;
    const std::uint64_t vertex_table = header.vertex_table;
    if (triangles > kCol5MaxTriangles || vertices > kCol5MaxVertices)
        col5_file_fail("Collision count exceeds supported limits");
    // Both tables are checked as a whole before memory is reserved for them, so the counts are
    // measured against the file first.
    read_bytes_at(file, triangle_table, kRecordBytes * triangles);
    read_bytes_at(file, vertex_table, kRecordBytes * vertices);

    ColMesh mesh;
    mesh.vertices.reserve(vertices);
    for (std::uint64_t v = 0; v < vertices; ++v) {
        std::array<float, 3> p{};
        for (std::uint64_t a = 0; a < 3; ++a)
            p[a] = read_finite_f32_at(file, vertex_table + kRecordBytes * v + 4 * a,
                                      "Nonfinite model value");
        mesh.vertices.push_back(p);
    }
    mesh.triangles.reserve(triangles);
    for (std::uint64_t t = 0; t < triangles; ++t) {
        const std::uint64_t r = triangle_table + kRecordBytes * t;
        ColMeshTriangle tri;
        tri.coefficient = read_f32_at(file, r);
        // The console accepts a positive infinity here (its largest exponent);
        // expansion gives such a triangle a clamped normal.
        if (std::isnan(tri.coefficient) || tri.coefficient == -INFINITY)
            col5_file_fail("Unsupported collision coefficient");
        tri.v0 = read_u16_at(file, r + 4);
        tri.v1 = read_u16_at(file, r + 6);
        tri.v2 = read_u16_at(file, r + 8);
        // Valid indices run from 0 to vertices - 1, so with no vertices any triangle fails. The
        // indices are 16 bits wide and reach no further than vertex 65535.
        if (tri.v0 >= vertices || tri.v1 >= vertices || tri.v2 >= vertices)
            col5_file_fail("Collision index outside vertex array");
        tri.surface_word = read_u16_at(file, r + 10);
        tri.flags_word = read_u32_at(file, r + 12);
        mesh.triangles.push_back(tri);
    }
    return mesh;
}

// Needs just four bytes and never throws. The version byte is returned as it stands, so "COL"
// followed by a zero byte also gives 0.
int col_version(ByteSpan bytes) {
    if (bytes.size() < 4 || bytes[0] != 'C' || bytes[1] != 'O' || bytes[2] != 'L') return 0;
    return bytes[3];
}

}  // namespace tovik
