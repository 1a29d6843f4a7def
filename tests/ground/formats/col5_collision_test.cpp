/*
 * Tests three ways of reading COL5 collision bytes. parse_wxm_collision yields a plain mesh;
 * build_col5_index validates the tables and the tree once, and query_col5 then gathers the
 * triangles whose bounds touch a box; read_col_triangle and expand_collision_triangle fetch one
 * triangle from the raw bytes and compute its normal. Fixtures start as a Col5Desc, have their
 * bounds fitted, become bytes through write_col5 and may then be damaged at offsets taken from the
 * returned layout. Random queries are checked against a brute force that works on the description
 * instead of the bytes.
 */
#include "binary_writer.h"
#include "col5_collision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "col5_fixture.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::Col5ChildDesc;
using test::Col5Desc;
using test::Col5File;
using test::error_of;
using Bytes = std::vector<std::uint8_t>;

constexpr float kInf = std::numeric_limits<float>::infinity();

// Two triangles on four vertices, one leaf holding both under one node.
Col5Desc small_geometry() {
    // Expected numbers in many tests depend on this exact shape: triangle 0 lies flat at z = 0,
    // triangle 1 rises to (4, 4, 2), and their surfaces carry flags 0x01 and 0x06, so a mask can
    // separate them.
    Col5Desc desc;
    desc.vertices = {{0, 0, 0, 1}, {4, 0, 0, 1}, {0, 4, 0, 1}, {4, 4, 2, 1}};
    desc.triangles = {{0.5f, {0, 1, 2}, 0, true, false}, {-1.0f, {1, 3, 2}, 1, false, true}};
    desc.surfaces = {{0x01, 2, 3}, {0x06, 5, 6}};
    desc.leaves = {{{}, {}, {0, 1}, std::nullopt}};
    desc.nodes = {{{}, {}, {Col5ChildDesc{true, 0, std::nullopt}}}};
    // The leaf and the node above were given empty bounds. This derives them from the geometry, so
    // it has to run after the rest is in place.
    test::fit_col5_bounds(desc);
    return desc;
}

// ---- The plain mesh -------------------------------------------------------------

TEST(Col5File, PlainMeshReadsVerticesAndTriangles) {
    Col5File file = test::write_col5(small_geometry());
    file.bytes[file.layout.triangle_table + 13] = 0x5A;  // inside the flags word
    const ColMesh mesh = parse_wxm_collision(file.bytes);
    ASSERT_EQ(mesh.vertices.size(), 4u);
    EXPECT_EQ(mesh.vertices[3], (std::array<float, 3>{4, 4, 2}));
    ASSERT_EQ(mesh.triangles.size(), 2u);
    // The fourth number is the raw surface word: the surface index shifted left by one, with the
    // first flag in bit 15. Surface 0 with the flag gives 0x8000, surface 1 without it 0x0002. The
    // last number is the flags word, where the patched byte lands in bits 8 to 15 and the second
    // flag is 0x80.
    EXPECT_EQ(mesh.triangles[0], (ColMeshTriangle{0, 1, 2, 0x8000, 0.5f, 0x5A00u}));
    EXPECT_EQ(mesh.triangles[1], (ColMeshTriangle{1, 3, 2, 0x0002, -1.0f, 0x80u}));

    const ColMesh empty = parse_wxm_collision(test::write_col5(Col5Desc{}).bytes);
    EXPECT_TRUE(empty.vertices.empty());
    EXPECT_TRUE(empty.triangles.empty());
}

TEST(Col5File, PlainMeshErrors) {
    const Col5File base = test::write_col5(small_geometry());
    const auto& L = base.layout;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> mutate;
        std::string error;
    };
    // Header offset 20 is the triangle count, 28 the vertex count and 32 the vertex table's
    // position. A vertex takes 16 bytes, so a count of 4000 passes the limit but needs 64000 bytes
    // and fails on the extent. This reader is laxer than the index builder below: it takes
    // subnormal coordinates and unaligned tables.
    const std::vector<Case> cases = {
        {"47 bytes", [](Bytes& b) { b.resize(47); }, "Binary field outside input"},
        {"version 4", [](Bytes& b) { b[3] = 4; }, "Invalid model chunk marker at 0"},
        {"too many triangles", [](Bytes& b) { put_u32_at(b, 20, 1000001); },
         "Collision count exceeds supported limits"},
        {"too many vertices", [](Bytes& b) { put_u32_at(b, 28, 65537); },
         "Collision count exceeds supported limits"},
        {"vertex table past the end", [](Bytes& b) { put_u32_at(b, 28, 4000); },
         "Binary field outside input"},
        {"infinite vertex", [&](Bytes& b) { put_f32_at(b, L.vertex_table + 4, kInf); },
         "Nonfinite model value"},
        {"subnormal vertex", [&](Bytes& b) { put_f32_at(b, L.vertex_table + 4, FLT_MIN / 4); }, ""},
        {"NaN coefficient", [&](Bytes& b) { put_u32_at(b, L.triangle_table, 0x7FC00000u); },
         "Unsupported collision coefficient"},
        {"negative infinity", [&](Bytes& b) { put_f32_at(b, L.triangle_table, -kInf); },
         "Unsupported collision coefficient"},
        {"positive infinity", [&](Bytes& b) { put_f32_at(b, L.triangle_table, kInf); }, ""},
        {"vertex index 4 of 4", [&](Bytes& b) { b[L.triangle_table + 16 + 8] = 4; },
         "Collision index outside vertex array"},
        {"unaligned tables are fine here",
         [&](Bytes& b) {
             // Three padding bytes push the vertices off their alignment. The header position has
             // to move with them, or reading would start inside the padding.
             b.insert(b.begin() + std::ptrdiff_t(L.vertex_table), 3, 0);
             put_u32_at(b, 32, std::uint32_t(L.vertex_table + 3));
         },
         ""},
    };
    for (const Case& c : cases) {
        // Mutations work on a fresh copy, so damage from one row cannot reach the next.
        Bytes bytes = base.bytes;
        c.mutate(bytes);
        EXPECT_EQ(error_of([&] { parse_wxm_collision(bytes); }), c.error) << c.name;
    }
}

TEST(Col5File, InputCheck) {
    Bytes bytes = test::write_col5(small_geometry()).bytes;
    EXPECT_EQ(error_of([&] { check_col5_input(bytes); }), "");
    const std::string unbounded = "COL gather requires bounded unrelocated COL5 input";
    bytes[3] = 4;
    EXPECT_EQ(error_of([&] { check_col5_input(bytes); }), unbounded);
    // Byte 3 still holds the wrong version, but three bytes are too few to read the marker, so the
    // extent error comes first.
    EXPECT_EQ(error_of([&] { check_col5_input(ByteSpan(bytes.data(), 3)); }),
              "Binary field outside input");
    // The right version is restored so that the 47-byte span fails for its length alone, one byte
    // short of the 48-byte header.
    bytes[3] = 5;
    EXPECT_EQ(error_of([&] { check_col5_input(ByteSpan(bytes.data(), 47)); }),
              "Binary field outside input");
    // Only the size is looked at before the limit is refused.
    EXPECT_EQ(error_of([&] { check_col5_input(ByteSpan(bytes.data(), 0x8000001)); }), unbounded);
}

// ---- The gather index -------------------------------------------------------------

std::string build_error(const Bytes& bytes) {
    return error_of([&] { build_col5_index(bytes); });
}

// A chain of `depth` nodes, each the only child of the one before, ending in a leaf.
Col5Desc chain_geometry(std::uint32_t depth) {
    Col5Desc desc = small_geometry();
    desc.nodes.clear();
    // Depth 3 links node 0 to 1, 1 to 2 and 2 to leaf 0. The child index is a node number or a
    // leaf number depending on the flag before it.
    for (std::uint32_t n = 0; n < depth; ++n)
        desc.nodes.push_back(
            {{}, {}, {Col5ChildDesc{n + 1 == depth, n + 1 == depth ? 0 : n + 1, std::nullopt}}});
    test::fit_col5_bounds(desc);
    return desc;
}

// Rows expect one exact message, so they also pin the order of checks: 65537 nodes would run past
// the end of the file as well, yet the exceeded bound is what must be reported.
TEST(Col5Index, StructuralChecks) {
    const Col5File base = test::write_col5(small_geometry());
    const auto& L = base.layout;
    // A node record has its minimum at 0, its maximum at 16 and 32-bit child positions from 32 on,
    // so 36 is the second child and 60 the eighth. A child is a file position, and where it points
    // decides whether it is taken as a node or a leaf.
    const std::uint64_t node = L.node_table;
    // A leaf record takes 48 bytes: minimum at 0, maximum at 16, reference count at 32 and the
    // position of its index list at 36. The base file has one leaf, so leaf + 48 is already past
    // the table.
    const std::uint64_t leaf = L.leaf_table;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> mutate;
        std::string error;
    };
    // The surface rows patch the low byte of the surface word, whose index starts at bit 1: 4
    // means surface 2, which is outside the table, while 3 means surface 1 with an ignored low
    // bit.
    const std::vector<Case> cases = {
        {"too many nodes", [](Bytes& b) { put_u32_at(b, 4, 65537); },
         "COL gather table count exceeds bound"},
        {"too many leaves", [](Bytes& b) { put_u32_at(b, 12, 1000001); },
         "COL gather table count exceeds bound"},
        {"too many surfaces", [](Bytes& b) { put_u32_at(b, 40, 65537); },
         "COL gather table count exceeds bound"},
        {"node table past the end", [](Bytes& b) { put_u32_at(b, 4, 1000); },
         "Binary field outside input"},
        {"node table over the header", [](Bytes& b) { put_u32_at(b, 8, 32); },
         "COL gather table alignment/header overlap"},
        {"unaligned surface table",
         [&](Bytes& b) { put_u32_at(b, 44, std::uint32_t(L.surface_table + 4)); },
         "COL gather table alignment/header overlap"},
        {"vertex table over the triangles",
         [&](Bytes& b) { put_u32_at(b, 32, std::uint32_t(L.triangle_table + 16)); },
         "COL gather structural tables overlap"},
        {"leaf table inside the node table",
         [&](Bytes& b) { put_u32_at(b, 16, std::uint32_t(node + 16)); },
         "COL gather structural tables overlap"},
        {"ambiguous classifier",
         [&](Bytes& b) {
             // Leaves moved before the nodes, where they no longer overlap them.
             put_u32_at(b, 16, 48);
             // The single 48-byte leaf after the 48-byte header ends at 96, where the nodes now
             // begin. With leaves below nodes, a child's position no longer tells the two kinds
             // apart.
             put_u32_at(b, 8, std::uint32_t(48 + 48));
             put_u32_at(b, 4, 1);
             put_u32_at(b, 12, 1);
         },
         "COL gather node/leaf address classifier would be ambiguous"},
        {"triangles without leaves", [](Bytes& b) { put_u32_at(b, 12, 0); },
         "COL gather triangles have no leaf table"},
        {"child 32 bytes off a node record",
         [&](Bytes& b) { put_u32_at(b, node + 32, std::uint32_t(node + 32)); },
         "COL gather child outside internal-node table"},
        {"child below the node table", [&](Bytes& b) { put_u32_at(b, node + 32, 16); },
         "COL gather child outside internal-node table"},
        {"child off a leaf record",
         [&](Bytes& b) { put_u32_at(b, node + 36, std::uint32_t(leaf + 16)); },
         "COL gather child outside leaf table"},
        {"child leaf past the count",
         [&](Bytes& b) { put_u32_at(b, node + 36, std::uint32_t(leaf + 48)); },
         "COL gather child outside leaf table"},
        {"self child", [&](Bytes& b) { put_u32_at(b, node + 60, std::uint32_t(node)); },
         "COL gather cyclic or excessive-depth tree"},
        {"reversed node bounds", [&](Bytes& b) { put_f32_at(b, node + 4, 100); },
         "Reversed COL node/leaf bounds outside supported domain"},
        {"infinite node bound", [&](Bytes& b) { put_f32_at(b, node + 16, kInf); },
         "COL gather requires finite normal-or-zero coordinates"},
        {"subnormal node bound", [&](Bytes& b) { put_f32_at(b, node + 16, FLT_MIN / 2); },
         "COL gather requires finite normal-or-zero coordinates"},
        {"reversed leaf bounds", [&](Bytes& b) { put_f32_at(b, leaf + 24, -1); },
         "Reversed COL node/leaf bounds outside supported domain"},
        {"leaf list over the vertex table",
         [&](Bytes& b) { put_u32_at(b, leaf + 36, std::uint32_t(L.vertex_table + 8)); },
         "COL leaf indices overlap a structural table"},
        {"leaf list over the header", [&](Bytes& b) { put_u32_at(b, leaf + 36, 44); },
         "COL leaf indices overlap a structural table"},
        {"unaligned leaf list",
         [&](Bytes& b) { put_u32_at(b, leaf + 36, std::uint32_t(L.lists[0] - 2)); },
         "Unaligned COL leaf index list"},
        {"leaf list past the end", [&](Bytes& b) { put_u32_at(b, leaf + 32, 3); },
         "Binary field outside input"},
        {"leaf references over the bound", [&](Bytes& b) { put_u32_at(b, leaf + 32, 1000001); },
         "COL gather leaf references exceed bound"},
        {"leaf triangle index 2 of 2", [&](Bytes& b) { put_u32_at(b, L.lists[0] + 4, 2); },
         "COL leaf triangle index outside table"},
        {"triangle vertex 4 of 4", [&](Bytes& b) { b[L.triangle_table + 16 + 6] = 4; },
         "COL triangle vertex outside table"},
        {"surface 2 of 2", [&](Bytes& b) { b[L.triangle_table + 10] = 4; },
         "COL gather surface index outside table"},
        {"surface bit 0 is not read", [&](Bytes& b) { b[L.triangle_table + 10] = 3; }, ""},
        {"subnormal vertex", [&](Bytes& b) { put_f32_at(b, L.vertex_table + 16 * 3 + 8, -FLT_MIN / 8); },
         "COL gather requires finite normal-or-zero coordinates"},
        {"wrong magic", [](Bytes& b) { b[0] = 'X'; },
         "COL gather requires bounded unrelocated COL5 input"},
    };
    // The undamaged file has to build, or the rows below could fail for a reason other than their
    // mutation.
    ASSERT_EQ(build_error(base.bytes), "");
    for (const Case& c : cases) {
        Bytes bytes = base.bytes;
        c.mutate(bytes);
        EXPECT_EQ(build_error(bytes), c.error) << c.name;
    }
}

TEST(Col5Index, TreeDepthAndEmptyBounds) {
    // The limit applies to nodes along one path from the root: 257 in a row are accepted and 258
    // are not. Cycles are reported with the same message.
    EXPECT_EQ(build_error(test::write_col5(chain_geometry(257)).bytes), "");
    EXPECT_EQ(build_error(test::write_col5(chain_geometry(258)).bytes),
              "COL gather cyclic or excessive-depth tree");

    // A node met twice, but not on one path, is fine (a shared subtree).
    Col5Desc shared = chain_geometry(3);
    // Node 2 is now reached from node 0 directly and also through node 1. A check that remembered
    // visited nodes for the whole walk, not for the current path, would wrongly call this a cycle.
    shared.nodes[0].children.push_back({false, 2, std::nullopt});
    EXPECT_EQ(build_error(test::write_col5(shared).bytes), "");
    // A cycle further down.
    Col5Desc cycle = chain_geometry(4);
    // Node 3 points back to node 1, so the loop 1, 2, 3, 1 does not include the root.
    cycle.nodes[3].children.push_back({false, 1, std::nullopt});
    EXPECT_EQ(build_error(test::write_col5(cycle).bytes),
              "COL gather cyclic or excessive-depth tree");

    // An empty node may carry the empty bounds; a leaf may not.
    Col5Desc empty_node = small_geometry();
    empty_node.nodes[0].children.push_back({false, 1, std::nullopt});
    // These bounds are reversed on all three axes and pass just because the node has no children.
    empty_node.nodes.push_back({{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}, {}});
    EXPECT_EQ(build_error(test::write_col5(empty_node).bytes), "");
    Col5Desc empty_leaf = empty_node;
    // No node links to this second leaf, and the build still refuses it: leaf bounds are checked
    // even where the tree does not lead.
    empty_leaf.leaves.push_back(
        {{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}, {}, std::nullopt});
    EXPECT_EQ(build_error(test::write_col5(empty_leaf).bytes),
              "Reversed COL node/leaf bounds outside supported domain");
    // Other reversed bounds on an empty node are refused too.
    Col5Desc odd = empty_node;
    // Having no children is not enough. The exemption needs the FLT_MAX pattern, so a plain box
    // from 1 down to 0 remains an error.
    odd.nodes[1].min = {1, 1, 1};
    odd.nodes[1].max = {0, 0, 0};
    EXPECT_EQ(build_error(test::write_col5(odd).bytes),
              "Reversed COL node/leaf bounds outside supported domain");
}

std::vector<std::uint32_t> sorted(std::vector<std::uint32_t> v) {
    // Sorting touches the by-value copy, so the caller keeps the query's order. Duplicates stay
    // in, which makes comparisons count them.
    std::sort(v.begin(), v.end());
    return v;
}

TEST(Col5Query, SmallCases) {
    const auto index = build_col5_index(test::write_col5(small_geometry()).bytes);
    Col5QueryResult result;
    // The calls share one result object, while the lambda returns a copy of its triangles.
    // Counters describe the latest query and do not add up: leaves_visited drops from 1 to 0 for
    // the distant box.
    const auto query = [&](Col5Box box, std::uint8_t mask) {
        query_col5(*index, box, mask, result);
        return result.triangles;
    };
    EXPECT_EQ(query({{0, 0, 0}, {4, 4, 2}}, 0), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(result.nodes_visited, 1u);
    EXPECT_EQ(result.leaves_visited, 1u);
    EXPECT_EQ(result.references_visited, 2u);
    EXPECT_EQ(result.triangle_hits, 2u);
    // Touching in one point: triangle 1's corner (4, 4, 2).
    EXPECT_EQ(query({{4, 4, 2}, {5, 5, 3}}, 0), (std::vector<std::uint32_t>{1}));
    // Above triangle 0 (z = 0) but inside triangle 1's bounds.
    EXPECT_EQ(query({{1, 1, 1}, {2, 2, 1}}, 0), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(query({{10, 10, 10}, {11, 11, 11}}, 0), (std::vector<std::uint32_t>{}));
    // The box misses the root's bounds, so the walk ends before a leaf is opened.
    EXPECT_EQ(result.leaves_visited, 0u);
    // Surface flags 0x01 and 0x06.
    EXPECT_EQ(query({{0, 0, 0}, {4, 4, 2}}, 0x04), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(result.triangle_hits, 2u);
    EXPECT_EQ(result.masked_hits, 1u);
    EXPECT_EQ(query({{0, 0, 0}, {4, 4, 2}}, 0x07), (std::vector<std::uint32_t>{}));
    EXPECT_EQ(result.masked_hits, 2u);
    EXPECT_EQ(query({{0, 0, 0}, {4, 4, 2}}, 0x08), (std::vector<std::uint32_t>{0, 1}));

    // The caller's storage is kept from query to query.
    result.triangles.reserve(64);
    // With room for 64 entries a two-entry answer needs no growth, so a changed pointer would mean
    // the vector was replaced instead of refilled.
    const auto* storage = result.triangles.data();
    query({{0, 0, 0}, {4, 4, 2}}, 0);
    EXPECT_EQ(result.triangles.data(), storage);

    EXPECT_EQ(error_of([&] { query({{1, 0, 0}, {0, 1, 1}}, 0); }), "Reversed COL query bounds");
    // The caller's box is held to the same number rule as the file: infinite and subnormal corners
    // are refused.
    EXPECT_EQ(error_of([&] {
                  query({{0, 0, 0}, {1, kInf, 1}}, 0);
              }),
              "COL gather requires finite normal-or-zero coordinates");
    EXPECT_EQ(error_of([&] {
                  query({{0, 0, FLT_MIN / 2}, {1, 1, 1}}, 0);
              }),
              "COL gather requires finite normal-or-zero coordinates");
}

TEST(Col5Query, SubnormalOverlapDifferenceRaises) {
    Col5Desc desc = small_geometry();
    // 1.5 and 2 times FLT_MIN are both normal, so the file builds and the box itself is
    // acceptable. The error arises in the overlap test, whose subtraction leaves 0.5 times
    // FLT_MIN.
    desc.vertices[0][0] = 1.5f * FLT_MIN;  // triangle 0's minimum x
    desc.vertices[2][0] = 1.5f * FLT_MIN;
    test::fit_col5_bounds(desc);
    const auto index = build_col5_index(test::write_col5(desc).bytes);
    Col5QueryResult result;
    // Query max x minus the triangle's min x is FLT_MIN / 2.
    EXPECT_EQ(error_of([&] {
                  query_col5(*index, {{-1, 0, 0}, {2 * FLT_MIN, 1, 1}}, 0, result);
              }),
              "COL gather requires finite normal-or-zero coordinates");
}

TEST(Col5Query, DuplicatesLeavesOnlyAndNothing) {
    // A triangle in two leaves that both overlap is reported twice.
    Col5Desc twice = small_geometry();
    // Leaf 1 repeats triangle 1 from leaf 0. Queries do not remove repeats, so a caller that wants
    // a triangle once has to do that itself.
    twice.leaves.push_back({{}, {}, {1}, std::nullopt});
    twice.nodes[0].children.push_back({true, 1, std::nullopt});
    test::fit_col5_bounds(twice);
    const auto index = build_col5_index(test::write_col5(twice).bytes);
    Col5QueryResult result;
    query_col5(*index, {{0, 0, 0}, {4, 4, 2}}, 0, result);
    EXPECT_EQ(result.triangles, (std::vector<std::uint32_t>{0, 1, 1}));
    EXPECT_EQ(result.leaves_visited, 2u);

    // Leaves but no nodes: leaf 0 alone answers.
    Col5Desc leaves_only = twice;
    // Both leaves are still in the file, yet triangle 1 is reported once: without nodes nothing
    // leads to leaf 1.
    leaves_only.nodes.clear();
    const auto flat = build_col5_index(test::write_col5(leaves_only).bytes);
    query_col5(*flat, {{0, 0, 0}, {4, 4, 2}}, 0, result);
    EXPECT_EQ(result.triangles, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(result.nodes_visited, 0u);

    Col5Desc nothing;
    // Vertices without triangles or leaves form a valid file. The missing leaf table is an error
    // when there are triangles to reach.
    nothing.vertices = small_geometry().vertices;
    const auto none = build_col5_index(test::write_col5(nothing).bytes);
    query_col5(*none, {{0, 0, 0}, {4, 4, 2}}, 0, result);
    EXPECT_TRUE(result.triangles.empty());
    EXPECT_EQ(result.leaves_visited, 0u);
}

TEST(Col5Query, DeepChainIsWalkedToTheBottom) {
    // This is the deepest chain the builder accepts, so the walk runs at its limit. A traversal
    // stack sized for less could not reach the leaf at the end.
    const auto index = build_col5_index(test::write_col5(chain_geometry(257)).bytes);
    Col5QueryResult result;
    query_col5(*index, {{0, 0, 0}, {4, 4, 2}}, 0, result);
    EXPECT_EQ(result.nodes_visited, 257u);
    EXPECT_EQ(result.triangles, (std::vector<std::uint32_t>{0, 1}));
}

// Every leaf reference whose leaf and triangle bounds touch the box, counted
// once per time the tree reaches the leaf.
struct Brute {
    std::vector<std::uint32_t> found;
    // hits is counted before masking, so it equals found.size() plus masked, the same split as
    // triangle_hits and masked_hits.
    std::uint64_t hits = 0, masked = 0;
};

// Collects leaf numbers from one child downward. Leaf bounds are not tested here but later in
// brute_force, and a leaf on two paths is added twice. The recursion has no guard against cycles,
// so the description has to be one that build_col5_index accepts.
void reach(const Col5Desc& desc, const Col5ChildDesc& child, std::vector<std::uint32_t>& leaves,
           const Col5Box& q) {
    // Boxes are closed, so equal edges count as touching, as in the (4, 4, 2) corner case. Plain
    // comparisons are used instead of subtraction, which keeps this reference independent of the
    // query's arithmetic.
    const auto touches = [&](const std::array<float, 3>& lo, const std::array<float, 3>& hi) {
        for (int a = 0; a < 3; ++a)
            if (q.max[a] < lo[a] || hi[a] < q.min[a]) return false;
        return true;
    };
    if (child.leaf) {
        leaves.push_back(child.index);
        return;
    }
    const auto& node = desc.nodes[child.index];
    if (node.children.empty() || !touches(node.min, node.max)) return;
    for (const auto& c : node.children) reach(desc, c, leaves, q);
}

Brute brute_force(const Col5Desc& desc, const Col5Box& q, std::uint8_t mask) {
    std::vector<std::uint32_t> leaves;
    // Node 0 is the root. Without nodes leaf 0 alone is considered, as in the leaves-only case
    // above.
    if (!desc.nodes.empty())
        reach(desc, {false, 0, std::nullopt}, leaves, q);
    else if (!desc.leaves.empty())
        leaves.push_back(0);
    Brute out;
    const auto touches = [&](const std::array<float, 3>& lo, const std::array<float, 3>& hi) {
        for (int a = 0; a < 3; ++a)
            if (q.max[a] < lo[a] || hi[a] < q.min[a]) return false;
        return true;
    };
    for (const std::uint32_t l : leaves) {
        const auto& leaf = desc.leaves[l];
        if (!touches(leaf.min, leaf.max)) continue;
        for (const std::uint32_t t : leaf.triangles) {
            // Starting from reversed extremes lets the first vertex set both ends.
            std::array<float, 3> lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
            for (const auto v : desc.triangles[t].vertices)
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min(lo[a], desc.vertices[v][a]);
                    hi[a] = std::max(hi[a], desc.vertices[v][a]);
                }
            if (!touches(lo, hi)) continue;
            ++out.hits;
            if (desc.surfaces[desc.triangles[t].surface][0] & mask)
                ++out.masked;
            else
                out.found.push_back(t);
        }
    }
    return out;
}

Col5Box random_box(std::mt19937& rng) {
    std::uniform_int_distribution<int> corner(-80, 1600), extent(0, 600);
    Col5Box box;
    for (int a = 0; a < 3; ++a) {
        // Corners run from -80 / 16 = -5 to 1600 / 16 = 100 and extents from 0 to 37.5, so a box
        // can be flat but not reversed. Sixteenths in this range are exact in float, which keeps
        // rounding out of the bounds.
        box.min[a] = float(corner(rng)) / 16;
        box.max[a] = box.min[a] + float(extent(rng)) / 16;
    }
    return box;
}

TEST(Col5Query, MatchesBruteForceOnRandomGeometries) {
    std::uint64_t total = 0, duplicates = 0, masked = 0;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        // Precedence makes the size 1 + ((seed * 97) % 900): seed 1 gives 98, seed 9 gives 874 and
        // seed 10 wraps round to 71.
        const Col5Desc desc = test::random_col5(rng, 1 + seed * 97 % 900);
        const auto index = build_col5_index(test::write_col5(desc).bytes);
        Col5QueryResult result;
        for (int q = 0; q < 150; ++q) {
            const Col5Box box = random_box(rng);
            // One query in three masks nothing, so plain gathering is covered too. The others draw
            // a random byte, which also advances the generator behind the next box.
            const std::uint8_t mask = q % 3 == 0 ? 0 : std::uint8_t(rng());
            query_col5(*index, box, mask, result);
            const Brute expected = brute_force(desc, box, mask);
            // The two sides may visit leaves in different orders, so sorted lists are compared.
            // Repeats count: a leaf reached twice has to report its triangles twice.
            ASSERT_EQ(sorted(result.triangles), sorted(expected.found)) << "seed " << seed;
            ASSERT_EQ(result.triangle_hits, expected.hits);
            ASSERT_EQ(result.masked_hits, expected.masked);
            total += result.triangles.size();
            masked += result.masked_hits;
            auto s = sorted(result.triangles);
            // std::unique moves one of each value to the front: {0, 1, 1} has size 3 and 2
            // distinct values, which adds 1.
            duplicates += s.size() - std::size_t(std::unique(s.begin(), s.end()) - s.begin());
        }
    }
    // The fixtures exercise what they are meant to.
    EXPECT_GT(total, 1000u);
    // A zero here would mean that the loop met no repeated triangles, leaving that rule untested.
    EXPECT_GT(duplicates, 0u);
    EXPECT_GT(masked, 0u);
}

TEST(Col5Query, EightThreadsShareOneIndex) {
    std::mt19937 rng(99);
    const Col5Desc desc = test::random_col5(rng, 2000);
    const auto index = build_col5_index(test::write_col5(desc).bytes);
    std::vector<Col5Box> boxes;
    for (int i = 0; i < 400; ++i) boxes.push_back(random_box(rng));
    // The answers are gathered on one thread before the others start and are kept unsorted, so a
    // concurrent query has to return the same triangles in the same order.
    std::vector<std::vector<std::uint32_t>> expected;
    Col5QueryResult single;
    for (const Col5Box& box : boxes) {
        query_col5(*index, box, 0x11, single);
        expected.push_back(single.triangles);
    }
    std::mutex mutex;
    int mismatches = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // The index is shared without a lock, so a query must not write to it. What a query
            // does write, its result, belongs to one thread.
            Col5QueryResult mine;
            int bad = 0;
            for (std::size_t round = 0; round < 3; ++round)
                for (std::size_t i = 0; i < boxes.size(); ++i) {
                    // Starts are 50 boxes apart, which spreads eight threads evenly over 400 boxes
                    // so that they tend to query different ones at a time. Thread 7 starts at 350
                    // and wraps to box 0 after 50 steps.
                    const std::size_t k = (i + std::size_t(t) * 50) % boxes.size();
                    query_col5(*index, boxes[k], 0x11, mine);
                    bad += mine.triangles != expected[k];
                }
            // Local counts are merged once per thread under the lock. The join below has to come
            // before mismatches is read without it.
            std::lock_guard lock(mutex);
            mismatches += bad;
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, 0);
}

// ---- Triangle expansion -------------------------------------------------------------

const OwnerTransformResolver kNoOwner = [] { return std::optional<ColumnMatrix4>{}; };

TEST(Col5Expansion, ReadsTrianglePlacedByItsOwner) {
    const Bytes bytes = test::write_col5(small_geometry()).bytes;
    // The source gives geometry, triangle and object in that order. A resolver that returns no
    // matrix leaves the vertices as the file stores them.
    const RawCollisionTriangle plain = read_col_triangle(bytes, {7, 0, 9}, kNoOwner);
    EXPECT_EQ(plain.vertices[1], (std::array<float, 4>{4, 0, 0, 1}));
    // The raw triangle keeps the coefficient as 32 bits, so it can also carry infinity and NaN
    // patterns on to the expansion.
    EXPECT_EQ(std::bit_cast<float>(plain.coefficient), 0.5f);
    EXPECT_EQ(plain.surface, (std::array<std::uint8_t, 16>{0x01, 2, 3}));
    EXPECT_EQ(plain.first_flag, 1);
    EXPECT_EQ(plain.second_flag, 0);
    EXPECT_EQ(plain.source, (CollisionTriangleSource{7, 0, 9}));

    // Column order: the translation is elements 12, 13, 14.
    int calls = 0;
    const OwnerTransformResolver owner = [&] {
        ++calls;
        return std::optional<ColumnMatrix4>(
            ColumnMatrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1});
    };
    const RawCollisionTriangle moved = read_col_triangle(bytes, {7, 1, 9}, owner);
    // One lookup serves the three vertices of a triangle.
    EXPECT_EQ(calls, 1);
    // Triangle 1 uses vertices 1, 3, 2: (4, 0, 0) plus (10, 20, 30) gives (14, 20, 30), and (4, 4,
    // 2) gives (14, 24, 32).
    EXPECT_EQ(moved.vertices[0], (std::array<float, 4>{14, 20, 30, 1}));
    EXPECT_EQ(moved.vertices[1], (std::array<float, 4>{14, 24, 32, 1}));
    EXPECT_EQ(moved.surface[0], 0x06);
    EXPECT_EQ(moved.second_flag, 1);

    // With w = 0 the translation is multiplied by 0, so just the scale 2, 3, 4 remains.
    EXPECT_EQ(transform_point4({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1}, {1, 1, 1, 0}),
              (std::array<float, 4>{2, 3, 4, 0}));
}

TEST(Col5Expansion, ReadErrors) {
    Col5Desc desc = small_geometry();
    const Col5File base = test::write_col5(desc);
    const auto& L = base.layout;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> mutate;
        CollisionTriangleSource source;
        bool resolver;
        std::string error;
    };
    // The two surface table rows reach different checks: 8 bytes back breaks the alignment, while
    // 16 bytes back stays aligned and runs into the vertices. The node table plays no part in
    // reading one triangle, so a bad position there passes. Subnormals are refused even in a
    // vertex's fourth component.
    const std::vector<Case> cases = {
        {"47 bytes", [](Bytes& b) { b.resize(47); }, {1, 0, 0}, true, "Binary field outside input"},
        {"magic",
         [](Bytes& b) { b[3] = 6; },
         {1, 0, 0},
         true,
         "Collision expansion requires raw bounded COL5"},
        {"no geometry",
         [](Bytes&) {},
         {0, 0, 0},
         true,
         "Collision expansion needs geometry identity and explicit owner resolver"},
        {"no resolver",
         [](Bytes&) {},
         {1, 0, 0},
         false,
         "Collision expansion needs geometry identity and explicit owner resolver"},
        {"triangle 2 of 2",
         [](Bytes&) {},
         {1, 2, 0},
         true,
         "Collision expansion table/index extent unsupported"},
        {"too many vertices",
         [](Bytes& b) { put_u32_at(b, 28, 65537); },
         {1, 0, 0},
         true,
         "Collision expansion table/index extent unsupported"},
        {"vertex table past the end",
         [](Bytes& b) { put_u32_at(b, 28, 4000); },
         {1, 0, 0},
         true,
         "Binary field outside input"},
        {"unaligned surfaces",
         [&](Bytes& b) { put_u32_at(b, 44, std::uint32_t(L.surface_table - 8)); },
         {1, 0, 0},
         true,
         "Collision expansion table alignment/header overlap"},
        {"surfaces over the vertices",
         [&](Bytes& b) { put_u32_at(b, 44, std::uint32_t(L.surface_table - 16)); },
         {1, 0, 0},
         true,
         "Collision expansion tables overlap"},
        {"node table is not consulted", [](Bytes& b) { put_u32_at(b, 8, 3); }, {1, 0, 0}, true, ""},
        {"surface 2 of 2",
         [&](Bytes& b) { b[L.triangle_table + 10] = 4; },
         {1, 0, 0},
         true,
         "Collision expansion surface outside table"},
        {"vertex 4 of 4",
         [&](Bytes& b) { b[L.triangle_table + 8] = 4; },
         {1, 0, 0},
         true,
         "Collision expansion vertex outside table"},
        {"subnormal w",
         [&](Bytes& b) { put_f32_at(b, L.vertex_table + 12, FLT_MIN / 2); },
         {1, 0, 0},
         true,
         "Collision expansion requires finite normal-or-zero arithmetic"},
        {"NaN coordinate",
         [&](Bytes& b) { put_u32_at(b, L.vertex_table + 4, 0x7FC00000u); },
         {1, 0, 0},
         true,
         "Collision expansion requires finite normal-or-zero arithmetic"},
    };
    for (const Case& c : cases) {
        Bytes bytes = base.bytes;
        c.mutate(bytes);
        // A null resolver is refused, whereas kNoOwner is a valid answer of "no matrix". The
        // caller has to state that there is no owner instead of leaving it out.
        const OwnerTransformResolver resolver = c.resolver ? kNoOwner : nullptr;
        EXPECT_EQ(error_of([&] { read_col_triangle(bytes, c.source, resolver); }), c.error)
            << c.name;
    }

    // Surface 127 needs 128 surfaces.
    desc.triangles[0].surface = 127;
    // 127 entries are numbered 0 to 126, one too few. The file is written anew for both sizes, so
    // its count and table agree.
    desc.surfaces.resize(127);
    EXPECT_EQ(error_of([&] {
                  read_col_triangle(test::write_col5(desc).bytes, {1, 0, 0}, kNoOwner);
              }),
              "Collision expansion surface outside table");
    desc.surfaces.resize(128);
    desc.surfaces[127][0] = 0x42;
    EXPECT_EQ(read_col_triangle(test::write_col5(desc).bytes, {1, 0, 0}, kNoOwner).surface[0],
              0x42);
}

RawCollisionTriangle raw_triangle(std::array<std::array<float, 4>, 3> v, float coefficient) {
    RawCollisionTriangle raw;
    raw.vertices = v;
    raw.coefficient = std::bit_cast<std::uint32_t>(coefficient);
    // The error text checked further down repeats these numbers as geometry 7, triangle 3 and
    // object 9.
    raw.source = {7, 3, 9};
    return raw;
}

std::uint32_t bits(float f) {
    // Comparing bits separates -0.0 from 0.0, which == treats as equal.
    return std::bit_cast<std::uint32_t>(f);
}

TEST(Col5Expansion, Normals) {
    const std::array<std::array<float, 4>, 3> flat{{{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 3, 0, 1}}};
    const std::array<std::array<float, 4>, 3> point{{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}};
    // e1 = (2, 0, 0), e2 = (0, 3, 0): the cross product is (0, 0, 6).
    const ExpandedCollisionTriangle n = expand_collision_triangle(raw_triangle(flat, 0.5f));
    // The z of 6 times the coefficient 0.5 gives 3. The normal is not scaled to unit length, and
    // its fourth component is 0.
    EXPECT_EQ(n.normal, (std::array<float, 4>{0, 0, 3, 0}));
    // Viewed as its base type, the result equals the input, so expansion carries the raw fields
    // through unchanged.
    EXPECT_EQ(static_cast<const RawCollisionTriangle&>(n), raw_triangle(flat, 0.5f));
    EXPECT_EQ(expand_collision_triangle(raw_triangle(point, 2.0f)).normal,
              (std::array<float, 4>{0, 0, 0, 0}));

    struct Case {
        std::array<std::array<float, 4>, 3> vertices;
        float coefficient;
        std::array<std::uint32_t, 3> normal_bits;
    };
    // Plain multiplication would turn 0 times infinity into NaN, so these coefficients follow
    // their own rule: zero components take the coefficient's sign, others become FLT_MAX with the
    // sign of the product. Swapping the last two vertices turns z from 6 into -6, which gives
    // -FLT_MAX for positive infinity and FLT_MAX for negative.
    const std::vector<Case> cases = {
        // Degenerate with an exponent-255 coefficient: zeros signed by the rule.
        {point, kInf, {bits(0.0f), bits(0.0f), bits(0.0f)}},
        {point, -kInf, {bits(-0.0f), bits(-0.0f), bits(-0.0f)}},
        // A non-zero cross product clamps to the largest finite value.
        {flat, kInf, {bits(0.0f), bits(0.0f), bits(FLT_MAX)}},
        {flat, -kInf, {bits(-0.0f), bits(-0.0f), bits(-FLT_MAX)}},
        {{{{0, 0, 0, 1}, {0, 3, 0, 1}, {2, 0, 0, 1}}},
         kInf,
         {bits(0.0f), bits(0.0f), bits(-FLT_MAX)}},
        {{{{0, 0, 0, 1}, {0, 3, 0, 1}, {2, 0, 0, 1}}},
         -kInf,
         {bits(-0.0f), bits(-0.0f), bits(FLT_MAX)}},
    };
    for (const Case& c : cases) {
        const auto normal =
            expand_collision_triangle(raw_triangle(c.vertices, c.coefficient)).normal;
        EXPECT_EQ((std::array<std::uint32_t, 3>{bits(normal[0]), bits(normal[1]), bits(normal[2])}),
                  c.normal_bits)
            << c.coefficient;
        EXPECT_EQ(normal[3], 0.0f);
    }
    // A NaN pattern has the same exponent and follows the same rule.
    RawCollisionTriangle nan = raw_triangle(flat, 1.0f);
    // The sign bit is set and the exponent is 255, so this acts like negative infinity and turns
    // the z of 6 into -FLT_MAX.
    nan.coefficient = 0xFFC00000u;
    EXPECT_EQ(expand_collision_triangle(nan).normal[2], -FLT_MAX);
}

TEST(Col5Expansion, ArithmeticErrorsNameTheTriangle) {
    // Expansion adds this suffix from the triangle's source. The checked helpers tested below know
    // no triangle and throw the bare text.
    const std::string suffix = " (normal of COL geometry 7 triangle 3, object 9)";
    const std::string arithmetic = "Collision expansion requires finite normal-or-zero arithmetic";
    // An edge difference that is subnormal: nothing is flushed here.
    EXPECT_EQ(error_of([&] {
                  // The x edge is (2.5 - 2) * FLT_MIN, half the smallest normal number, although
                  // both coordinates are normal.
                  expand_collision_triangle(raw_triangle(
                      {{{2 * FLT_MIN, 0, 0, 1}, {2.5f * FLT_MIN, 1, 0, 1}, {0, 0, 1, 1}}}, 1.0f));
              }),
              arithmetic + suffix);
    // A product that overflows, and a subnormal coefficient.
    EXPECT_EQ(error_of([&] {
                  // Both edges are finite, but 3e19 * 3e19 = 9e38 exceeds FLT_MAX, which is about
                  // 3.4e38.
                  expand_collision_triangle(
                      raw_triangle({{{0, 0, 0, 1}, {3e19f, 0, 0, 1}, {0, 3e19f, 0, 1}}}, 1.0f));
              }),
              arithmetic + suffix);
    EXPECT_EQ(error_of([&] {
                  expand_collision_triangle(
                      raw_triangle({{{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 3, 0, 1}}}, FLT_MIN / 4));
              }),
              arithmetic + suffix);

    struct Op {
        float (*fn)(float, float);
        float a, b;
        bool ok;
    };
    // Operands and results both have to be zero or finite and normal. Two normal operands can
    // still fail, as 1.5 * FLT_MIN - FLT_MIN leaves a subnormal, while equal values cancel to an
    // exact zero and pass.
    const std::vector<Op> ops = {
        {checked_add, 1, 2, true},
        {checked_add, FLT_MIN / 2, 0, false},
        {checked_add, FLT_MIN, -FLT_MIN, true},  // an exact zero result
        {checked_add, 1.5f * FLT_MIN, -FLT_MIN, false},
        {checked_sub, FLT_MAX, -FLT_MAX, false},
        {checked_sub, kInf, 1, false},
        {checked_mul, 1e20f, 1e20f, false},
        {checked_mul, FLT_MIN, 0.5f, false},
        {checked_mul, -0.0f, 5, true},
    };
    for (const Op& op : ops)
        EXPECT_EQ(error_of([&] { op.fn(op.a, op.b); }), op.ok ? "" : arithmetic)
            << op.a << " " << op.b;
}

TEST(Col5Expansion, Collections) {
    const std::array<std::array<float, 4>, 3> flat{{{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 3, 0, 1}}};
    // The third triangle has the subnormal edge from the test above and sits between good ones, so
    // the failure comes midway.
    const std::vector<RawCollisionTriangle> raw = {
        raw_triangle(flat, 1.0f), raw_triangle(flat, 2.0f),
        raw_triangle({{{2 * FLT_MIN, 0, 0, 1}, {2.5f * FLT_MIN, 1, 0, 1}, {0, 0, 1, 1}}}, 1.0f),
        raw_triangle(flat, 3.0f)};
    const auto two = expanded_collision_triangles({raw.data(), 2});
    ASSERT_EQ(two.size(), 2u);
    // The z of 6 is multiplied by the second triangle's coefficient 2.
    EXPECT_EQ(two[1].normal[2], 12.0f);

    // The five old entries are discarded, and two new ones stand for the triangles ahead of the
    // failing third. A caller that catches the error therefore holds a partial result, not its
    // previous contents.
    std::vector<ExpandedCollisionTriangle> out(5);
    EXPECT_NE(error_of([&] { expand_collision_triangles(raw, out); }), "");
    EXPECT_EQ(out.size(), 2u);  // what was expanded before the failure stays

    // The count is refused before anything is read or changed.
    const std::span<const RawCollisionTriangle> too_many(raw.data(), 1000001);
    EXPECT_EQ(error_of([&] { expand_collision_triangles(too_many, out); }),
              "Collision triangle collection exceeds bounded extent");
    EXPECT_EQ(out.size(), 2u);
}

TEST(Col5Expansion, QueriedTrianglesExpandFromTheSameBytes) {
    // The gather index and the triangle reader agree on one lattice.
    const Col5Desc desc = test::lattice_col5(5, 200, 3);
    const Bytes bytes = test::write_col5(desc).bytes;
    const auto index = build_col5_index(bytes);
    Col5QueryResult result;
    query_col5(*index, {{1, 1, 1}, {2, 2, 2}}, 0, result);
    // An empty answer would let the loops below pass without comparing anything.
    ASSERT_FALSE(result.triangles.empty());
    std::vector<RawCollisionTriangle> raw;
    // Without an owner the vertices stay in the file's own space, the one the index bounds use. A
    // transform here would make the comparison below meaningless.
    for (const std::uint32_t t : result.triangles)
        raw.push_back(read_col_triangle(bytes, {5, t, 0}, kNoOwner));
    for (const auto& triangle : expanded_collision_triangles(raw)) {
        // The source survives expansion, so its triangle number leads back to the matching bounds.
        // The comparisons are inclusive because an outermost vertex lies exactly on the edge of
        // its box.
        const Col5Box& box = index->triangle_bounds[triangle.source.triangle];
        for (const auto& v : triangle.vertices)
            for (int a = 0; a < 3; ++a) {
                EXPECT_GE(v[a], box.min[a]);
                EXPECT_LE(v[a], box.max[a]);
            }
    }
}

}  // namespace
}  // namespace tovik
