#pragma once
// COL version 5 collision geometry: triangles over a shared vertex table, a
// surface record per triangle and a bounding-volume tree of internal nodes and
// leaves.
//
// Three readers share the layout: the plain mesh the terrain aggregate takes,
// the gather index that answers box queries for the actor collision world, and
// the triangle reader and expansion that give a candidate triangle in world
// space with its normal. Collision arithmetic never flushes: an operand or
// result that is not finite and normal or zero is an error. Every failure is a
// std::runtime_error with a one-sentence message.

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "binary_reader.h"

namespace tovik {

// ---- The file and the plain mesh ------------------------------------------------

struct ColMeshTriangle {
    std::uint32_t v0 = 0, v1 = 0, v2 = 0;
    std::uint16_t surface_word = 0;  // the 16 bits at triangle offset 10, as read
    float coefficient = 0;           // positive infinity is kept
    std::uint32_t flags_word = 0;    // the 32 bits at triangle offset 12, as read
    bool operator==(const ColMeshTriangle&) const = default;
};

struct ColMesh {
    std::vector<std::array<float, 3>> vertices;
    std::vector<ColMeshTriangle> triangles;
};

ColMesh parse_wxm_collision(ByteSpan file);

// The version a collision file declares ("COL" and a version byte); 0 for
// bytes that do not say.
int col_version(ByteSpan bytes);

// The size and magic every gather input must have.
void check_col5_input(ByteSpan file);

// True for zero and for finite values that are not subnormal.
inline bool is_normal_or_zero(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t exponent = bits & 0x7F800000u;
    return exponent != 0x7F800000u && (exponent != 0 || (bits & 0x7FFFFFFFu) == 0);
}

// ---- The gather index -------------------------------------------------------------

struct Col5Box {
    std::array<float, 3> min{};
    std::array<float, 3> max{};
    bool operator==(const Col5Box&) const = default;
};

struct Col5Node {
    Col5Box bounds;
    std::array<std::uint32_t, 8> children{};  // file addresses as read, 0 for none
    bool empty = true;                        // no children at all
};

struct Col5Leaf {
    Col5Box bounds;
    std::vector<std::uint32_t> triangles;
};

struct Col5Index {
    std::uint32_t node_count = 0;
    std::uint32_t node_table = 0;
    std::uint32_t leaf_count = 0;
    std::uint32_t leaf_table = 0;
    std::vector<Col5Node> nodes;
    std::vector<Col5Leaf> leaves;
    std::vector<Col5Box> triangle_bounds;
    std::vector<std::uint8_t> surface_flags;  // byte 0 of each triangle's surface
};

// Owned by the caller and reused between queries: the index list keeps its
// storage. A triangle reached through two leaves is listed twice.
struct Col5QueryResult {
    std::vector<std::uint32_t> triangles;
    std::uint64_t nodes_visited = 0;
    std::uint64_t leaves_visited = 0;
    std::uint64_t references_visited = 0;
    std::uint64_t triangle_hits = 0;
    std::uint64_t masked_hits = 0;
};

// Validates the whole structure once, so queries never leave the tables. The
// index is never modified afterwards; any number of threads may query it.
std::shared_ptr<const Col5Index> build_col5_index(ByteSpan file);

void check_col5_query(const Col5Box& box);

// Lists the triangles whose bounds touch `box`, except those whose surface
// flags share a bit with `exclude`. On an error the result holds what was
// gathered before it.
void query_col5(const Col5Index& index, const Col5Box& box, std::uint8_t exclude,
                Col5QueryResult& result);

// ---- Triangle expansion -----------------------------------------------------------

struct CollisionTriangleSource {
    std::uint64_t geometry = 0;  // non-zero
    std::uint32_t triangle = 0;
    std::uint64_t owner = 0;
    bool operator==(const CollisionTriangleSource&) const = default;
};

// 16 floats in column order (elements 0..3 are the first column).
using ColumnMatrix4 = std::array<float, 16>;
using OwnerTransformResolver = std::function<std::optional<ColumnMatrix4>()>;

struct RawCollisionTriangle {
    std::array<std::array<float, 4>, 3> vertices{};  // x, y, z, w
    std::uint32_t coefficient = 0;                   // the float's bits as read
    std::array<std::uint8_t, 16> surface{};
    std::uint8_t zero = 0;
    std::uint8_t first_flag = 0;   // bit 7 of triangle byte 11
    std::uint8_t second_flag = 0;  // bit 7 of triangle byte 12
    CollisionTriangleSource source;
    bool operator==(const RawCollisionTriangle&) const = default;
};

struct ExpandedCollisionTriangle : RawCollisionTriangle {
    std::array<float, 4> normal{};
    bool operator==(const ExpandedCollisionTriangle&) const = default;
};

RawCollisionTriangle read_col_triangle(ByteSpan file, const CollisionTriangleSource& source,
                                       const OwnerTransformResolver& resolver);

ExpandedCollisionTriangle expand_collision_triangle(const RawCollisionTriangle& raw);

// Clears `out` (keeping its storage) and expands the triangles in order; on an
// error the triangles expanded so far stay in `out`.
void expand_collision_triangles(std::span<const RawCollisionTriangle> raw,
                                std::vector<ExpandedCollisionTriangle>& out);
std::vector<ExpandedCollisionTriangle> expanded_collision_triangles(
    std::span<const RawCollisionTriangle> raw);

float checked_add(float a, float b);
float checked_sub(float a, float b);
float checked_mul(float a, float b);
std::array<float, 4> transform_point4(const ColumnMatrix4& m, const std::array<float, 4>& v);

}  // namespace tovik
