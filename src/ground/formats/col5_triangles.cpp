// One COL5 triangle placed by its owner's transform, and its normal.

#include <algorithm>
#include <bit>
#include <cfloat>
#include <stdexcept>
#include <string>

#include "col5_collision.h"
#include "col5_tables.h"

namespace tovik {
namespace {

// The bound applies to one expansion call. Each raw triangle carries its own source, so a
// collection may mix geometries.
constexpr std::uint64_t kMaxCollection = 1000000;
constexpr std::uint64_t kCol5TrianglesRecordBytes = kCol5RecordBytes;
constexpr const char* kArithmetic = "Collision expansion requires finite normal-or-zero arithmetic";

[[noreturn]] void col5_triangles_fail(const char* message) {
    throw std::runtime_error(message);
}

// Hands the value back unchanged or throws, so it can wrap any operand or result inside an
// expression.
float checked(float value) {
    if (!is_normal_or_zero(value)) col5_triangles_fail(kArithmetic);
    return value;
}

// Reads the bit itself because -0.0f < 0.0f is false, and normal_component must tell the two zeros
// apart.
bool sign_bit(float value) {
    return std::bit_cast<std::uint32_t>(value) >> 31;
}

// The coefficient stays raw bits until its exponent is known. With all exponent bits set it would
// be an infinity or NaN as a float, and checked_mul would refuse it. For example, 0xFF800000 with
// a cross of 2.0 differs in sign and gives -FLT_MAX, while a cross of -2.0 gives FLT_MAX.
float normal_component(float cross, std::uint32_t coefficient) {
    if ((coefficient & 0x7F800000u) != 0x7F800000u)
        return checked_mul(cross, std::bit_cast<float>(coefficient));
    // The console clamps a product with its largest exponent to the largest
    // finite value, and a zero product to zero, signed by the operands' signs.
    const bool negative = sign_bit(cross) != bool(coefficient >> 31);
    // Both zeros compare equal here, so the sign has to be taken before this test.
    if (cross == 0.0f) return negative ? -0.0f : 0.0f;
    return negative ? -FLT_MAX : FLT_MAX;
}

}  // namespace

// Operands are tested before the operation and the result after it, so a sum of two finite values
// that overflows is caught as well.
float checked_add(float a, float b) {
    return checked(checked(a) + checked(b));
}
float checked_sub(float a, float b) {
    return checked(checked(a) - checked(b));
}
float checked_mul(float a, float b) {
    return checked(checked(a) * checked(b));
}

// Element i + 4 * c is row i of column c. The products are added strictly left to right with a
// check after each step, and regrouping them could change the rounding or which inputs throw.
std::array<float, 4> transform_point4(const ColumnMatrix4& m, const std::array<float, 4>& v) {
    std::array<float, 4> out{};
    for (int i = 0; i < 4; ++i) {
        float sum = checked_add(checked_mul(m[i], v[0]), checked_mul(m[i + 4], v[1]));
        sum = checked_add(sum, checked_mul(m[i + 8], v[2]));
        out[i] = checked_add(sum, checked_mul(m[i + 12], v[3]));
    }
    return out;
}

RawCollisionTriangle read_col_triangle(ByteSpan file, const CollisionTriangleSource& source,
                                       const OwnerTransformResolver& resolver) {
    // The length is tested first so that the magic word and the header are read only from a file
    // long enough to hold them.
    if (file.size() < kCol5HeaderBytes) col5_triangles_fail(kBinaryFieldOutsideInput);
    if (file.size() > kCol5MaxInput || read_u32_at(file, 0) != 0x054C4F43u)  // "COL" 0x05
        col5_triangles_fail("Collision expansion requires raw bounded COL5");
    if (source.geometry == 0 || !resolver)
        col5_triangles_fail(
            "Collision expansion needs geometry identity and explicit owner resolver");
    const Col5Header header = read_col5_header(file);
    const std::uint32_t triangles = header.triangles;
    const std::uint32_t triangle_table = header.triangle_table;
    const std::uint32_t vertices = header.vertices;
    const std::uint32_t vertex_table = header.vertex_table;
    const std::uint32_t surfaces = header.surfaces;
    const std::uint32_t surface_table = header.surface_table;
    // Requiring source.triangle below the count also refuses a file with no triangles, since no
    // index is below 0.
    if (triangles > kCol5MaxTriangles || vertices > kCol5MaxVertices ||
        surfaces > kCol5MaxSurfaces || source.triangle >= triangles)
        col5_triangles_fail("Collision expansion table/index extent unsupported");

    constexpr const char* kAlignment = "Collision expansion table alignment/header overlap";
    // The header's own 48 bytes are the first range, so the overlap check covers them together
    // with the three tables.
    std::vector<Col5TableRange> ranges{{0, kCol5HeaderBytes}};
    add_col5_table(file, triangle_table, triangles, kCol5TrianglesRecordBytes, kAlignment, ranges);
    add_col5_table(file, vertex_table, vertices, kCol5TrianglesRecordBytes, kAlignment, ranges);
    add_col5_table(file, surface_table, surfaces, kCol5TrianglesRecordBytes, kAlignment, ranges);
    check_col5_tables_apart(ranges, "Collision expansion tables overlap");

    // The record size is 64-bit, so the product cannot wrap at 32 bits. With the table at 48,
    // triangle 2 starts at 48 + 16 * 2 = 80.
    const std::uint64_t record = triangle_table + kCol5TrianglesRecordBytes * source.triangle;
    // The upper seven bits hold the surface index, so 0x07 selects surface 3 and no triangle can
    // name a surface above 127.
    const std::uint32_t surface = read_u8_at(file, record + 10) >> 1;
    if (surface >= surfaces) col5_triangles_fail("Collision expansion surface outside table");

    RawCollisionTriangle raw;
    raw.source = source;
    // The three 16-bit vertex indices sit at record offsets 4, 6 and 8, and each is tested before
    // it is used to form an address.
    for (std::uint64_t k = 0; k < 3; ++k) {
        const std::uint32_t v = read_u16_at(file, record + 4 + 2 * k);
        if (v >= vertices) col5_triangles_fail("Collision expansion vertex outside table");
        for (std::uint64_t a = 0; a < 4; ++a)
            raw.vertices[k][a] =
                checked(read_f32_at(file, vertex_table + kCol5TrianglesRecordBytes * v + 4 * a));
    }
    raw.coefficient = read_u32_at(file, record);
    // Without a matrix the vertices stay as the file has them. With one, all four components go
    // through it, the fourth being the file's value and not an assumed 1.
    if (const std::optional<ColumnMatrix4> matrix = resolver())
        for (auto& vertex : raw.vertices) vertex = transform_point4(*matrix, vertex);

    const ByteSpan surface_record = read_bytes_at(
        file, surface_table + kCol5TrianglesRecordBytes * surface, kCol5TrianglesRecordBytes);
    std::copy(surface_record.begin(), surface_record.end(), raw.surface.begin());
    raw.zero = 0;
    raw.first_flag = read_u8_at(file, record + 11) >> 7;
    raw.second_flag = read_u8_at(file, record + 12) >> 7;
    return raw;
}

ExpandedCollisionTriangle expand_collision_triangle(const RawCollisionTriangle& raw) {
    ExpandedCollisionTriangle out;
    // Assigns just the base part; the normal is filled in below.
    static_cast<RawCollisionTriangle&>(out) = raw;
    try {
        std::array<float, 4> e1{}, e2{};
        // The cross product uses three components, but the fourth difference is checked too and
        // can make the expansion throw.
        for (int i = 0; i < 4; ++i) {
            e1[i] = checked_sub(raw.vertices[1][i], raw.vertices[0][i]);
            e2[i] = checked_sub(raw.vertices[2][i], raw.vertices[0][i]);
        }
        // The indices rotate: j = 2 takes a = 0, b = 1. Edges (1,0,0) and (0,1,0) thus give a
        // cross of (0,0,1), which the coefficient scales; no unit length is enforced. Swapping
        // vertices 1 and 2 reverses the cross.
        for (int j = 0; j < 3; ++j) {
            const int a = (j + 1) % 3, b = (j + 2) % 3;
            const float cross = checked_sub(checked_mul(e1[a], e2[b]), checked_mul(e1[b], e2[a]));
            out.normal[j] = normal_component(cross, raw.coefficient);
        }
        out.normal[3] = 0.0f;
    } catch (const std::runtime_error& e) {
        // Rethrown as the same type with the triangle's identity added, because the arithmetic
        // helpers do not know which triangle they serve.
        throw std::runtime_error(std::string(e.what()) + " (normal of COL geometry " +
                                 std::to_string(raw.source.geometry) + " triangle " +
                                 std::to_string(raw.source.triangle) + ", object " +
                                 std::to_string(raw.source.owner) + ")");
    }
    return out;
}

// An oversized collection throws before out is touched. If a triangle fails later, out holds the
// ones expanded before it.
void expand_collision_triangles(std::span<const RawCollisionTriangle> raw,
                                std::vector<ExpandedCollisionTriangle>& out) {
    if (raw.size() > kMaxCollection)
        col5_triangles_fail("Collision triangle collection exceeds bounded extent");
    out.clear();
    out.reserve(raw.size());
    for (const RawCollisionTriangle& triangle : raw)
        out.push_back(expand_collision_triangle(triangle));
}

std::vector<ExpandedCollisionTriangle> expanded_collision_triangles(
    std::span<const RawCollisionTriangle> raw) {
    std::vector<ExpandedCollisionTriangle> out;
    expand_collision_triangles(raw, out);
    return out;
}

}  // namespace tovik
