/*
 * Generated grids are simplified and the resulting levels are checked for refusals, sizes, errors,
 * seams, outlines, protected vertices and independence from the thread count. Levels are lists of
 * indices into the input positions, so most checks compare a level directly with the mesh it came
 * from. Cases that need odd topology edit the grid first, by appending vertices or triangles, and
 * rely on its row-by-row vertex numbering.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "error_text.h"
#include "mesh_fixture.h"
#include "mesh_simplifier.h"

namespace mesh_simplifier_test {
namespace {

using namespace tovik::mods;
using tovik::test::error_of;
using tovik::test::grid_mesh;
using tovik::test::TriangleMesh;

// The options every replacement model is simplified with.
constexpr SimplifyOptions kModelOptions{0.25f, 512, 0.1f, 6};

std::set<std::uint32_t> used_vertices(const std::vector<std::array<std::uint32_t, 3>>& triangles) {
    std::set<std::uint32_t> used;
    for (const auto& t : triangles) used.insert(t.begin(), t.end());
    return used;
}

std::vector<SimplifiedLevel> levels_of(const TriangleMesh& mesh, const SimplifyOptions& options = kModelOptions) {
    return simplify_mesh(mesh.positions, mesh.triangles, options);
}

TEST(MeshSimplifier, SmallOrUnreducibleRequestsGiveNoLevelsWithoutReadingTheMesh) {
    // Every triangle names a vertex outside the mesh: the working state would
    // refuse it, so an empty result shows it was never built.
    const std::vector<std::array<float, 3>> positions{{0, 0, 0}};
    const std::vector<std::array<std::uint32_t, 3>> triangles(600, {7, 8, 9});
    struct Case {
        const char* name;
        SimplifyOptions options;
    };
    // The mesh has 600 triangles, so a minimum of 600 or 1000 leaves nothing to do, and a ratio
    // must lie strictly between 0 and 1 to ask for a reduction.
    const Case cases[] = {
        {"exactly min_triangles", {0.25f, 600, 0.1f, 6}},
        {"more than the triangles", {0.25f, 1000, 0.1f, 6}},
        {"ratio 0", {0.0f, 512, 0.1f, 6}},
        {"ratio 1", {1.0f, 512, 0.1f, 6}},
        {"negative ratio", {-0.5f, 512, 0.1f, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SimplifiedLevel> levels;
        EXPECT_EQ(error_of([&] { levels = simplify_mesh(positions, triangles, c.options); }), "");
        EXPECT_TRUE(levels.empty());
    }
    // The counter-check: with a minimum of 599 the 600 triangles are one too many, work starts,
    // and the same mesh now raises the error. Without it the empty results above would prove
    // little.
    EXPECT_EQ(error_of([&] { simplify_mesh(positions, triangles, {0.25f, 599, 0.1f, 6}); }),
              "simplify: a triangle names a vertex outside the mesh");
}

TEST(MeshSimplifier, BadTrianglesAreRefusedInInputOrder) {
    struct Case {
        const char* name;
        std::vector<std::array<float, 3>> positions;
        std::vector<std::array<std::uint32_t, 3>> triangles;
    };
    // The third case puts {0, 0, 0} ahead of {5, 1, 2} on three vertices: a degenerate triangle is
    // passed over without an error and does not end the index check.
    const Case cases[] = {
        {"no vertices, one triangle", {}, {{0, 1, 2}}},
        {"last corner past the end", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 3}}},
        {"after a degenerate triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {5, 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A minimum of 0 triangles is needed here, because meshes of one or two triangles would
        // otherwise return early with no levels and no error.
        EXPECT_EQ(error_of([&] { simplify_mesh(c.positions, c.triangles, {0.25f, 0, 0.1f, 6}); }),
                  "simplify: a triangle names a vertex outside the mesh");
    }
}

TEST(MeshSimplifier, AFlatGridShrinksByQuartersWithRisingErrors) {
    const TriangleMesh mesh = grid_mesh(64, 64, 1, 0.0f);  // 8192 flat triangles
    const auto levels = levels_of(mesh);
    ASSERT_GE(levels.size(), 2u);
    std::size_t previous = mesh.triangles.size();
    float error = 0.0f;
    for (const SimplifiedLevel& level : levels) {
        // Each level is measured against the one before it, starting from the mesh: 0.9 of 8192 is
        // 7372.8, so the first level may hold at most 7372 triangles. The 512 and the 6 below
        // repeat numbers from kModelOptions and must follow it.
        EXPECT_LE(static_cast<double>(level.triangles.size()), 0.9 * static_cast<double>(previous));
        EXPECT_GE(level.triangles.size(), 512u);
        EXPECT_GE(level.error, error);
        previous = level.triangles.size();
        error = level.error;
    }
    // A plane loses nothing: every collapse costs only the outline's pull.
    EXPECT_LT(levels.front().triangles.size(), mesh.triangles.size() / 2);
    EXPECT_LE(levels.size(), 6u);
}

TEST(MeshSimplifier, SeamVerticesStayInEveryLevelUnderBothNames) {
    TriangleMesh mesh = grid_mesh(48, 48, 2, 0.2f, 24);
    // A row has 49 vertices, so the seam copies start after the 2401 grid vertices, one per row.
    // Row 3 of the seam is vertex 3 * 49 + 24 = 171 and its copy is 2404.
    const std::uint32_t first_copy = 49 * 49;
    const auto levels = levels_of(mesh);
    ASSERT_FALSE(levels.empty());
    for (const SimplifiedLevel& level : levels) {
        const auto used = used_vertices(level.triangles);
        for (std::uint32_t y = 0; y <= 48; ++y) {
            EXPECT_TRUE(used.count(y * 49 + 24)) << "original " << y;
            EXPECT_TRUE(used.count(first_copy + y)) << "copy " << y;
        }
    }
}

TEST(MeshSimplifier, TrianglesDegenerateByWeldingAppearInNoLevel) {
    TriangleMesh mesh = grid_mesh(40, 40, 3, 0.1f);
    // A vertex at the bit-identical position of vertex 0, and -0.0 beside 0.0
    // which is a different position.
    const auto twin = static_cast<std::uint32_t>(mesh.positions.size());
    mesh.positions.push_back(mesh.positions[0]);
    mesh.positions.push_back({-0.0f, 0.0f, mesh.positions[0][2]});
    // Three different indices, but 0 and twin (41 * 41 = 1681) share a position, so the triangle
    // has no area once equal positions are joined.
    mesh.triangles.push_back({0, 1, twin});
    const auto levels = levels_of(mesh);
    ASSERT_FALSE(levels.empty());
    for (const SimplifiedLevel& level : levels)
        for (const auto& t : level.triangles) {
            EXPECT_NE(t[2], twin);
            const auto& a = mesh.positions[t[0]];
            const auto& b = mesh.positions[t[1]];
            const auto& c = mesh.positions[t[2]];
            // Corners are compared by coordinates, since different indices alone would let two
            // vertices at one position through.
            EXPECT_TRUE(a != b && b != c && a != c);
        }
}

TEST(MeshSimplifier, AnOpenGridKeepsItsOutline) {
    const TriangleMesh mesh = grid_mesh(50, 50, 4, 0.3f);
    // Exact float comparison works because the outline coordinates come from 0 / 50 and 50 / 50
    // times 10, which give 0 and 10 without rounding, and levels refer to those same input
    // vertices.
    const auto on_outline = [&](std::uint32_t v) {
        const auto& p = mesh.positions[v];
        return p[0] == 0.0f || p[0] == 10.0f || p[1] == 0.0f || p[1] == 10.0f;
    };
    const auto levels = levels_of(mesh);
    ASSERT_FALSE(levels.empty());
    for (const SimplifiedLevel& level : levels) {
        // Every edge used once (the level's border) joins two outline vertices
        // on one side of the square, and the four corners stay.
        std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
        // std::minmax orders the two ends, so neighbours that walk a shared edge in opposite
        // directions raise the same counter. An inner edge ends at 2 and a border edge at 1.
        for (const auto& t : level.triangles)
            for (int i = 0; i < 3; ++i) ++edges[std::minmax(t[i], t[(i + 1) % 3])];
        for (const auto& [edge, uses] : edges) {
            if (uses != 1) continue;
            ASSERT_TRUE(on_outline(edge.first) && on_outline(edge.second));
            const auto& p = mesh.positions[edge.first];
            const auto& q = mesh.positions[edge.second];
            // Both ends lying on the outline is not enough: an edge from (0, 0.2) to (0.2, 0)
            // would cut a corner off. Sharing an x or a y rules that out.
            EXPECT_TRUE(p[0] == q[0] || p[1] == q[1]);
        }
        const auto used = used_vertices(level.triangles);
        for (const std::uint32_t corner : {0u, 50u, 50u * 51u, 51u * 51u - 1u}) EXPECT_TRUE(used.count(corner));
    }
}

TEST(MeshSimplifier, VerticesWhereBordersMeetOrEdgesRepeatAreNeverRemoved) {
    // Two grids sharing one corner vertex (two border loops meet there), and
    // a third grid with a triangle repeated (a repeated directed edge).
    TriangleMesh mesh = grid_mesh(30, 30, 5, 0.1f);
    const TriangleMesh other = grid_mesh(30, 30, 6, 0.1f);
    const auto offset = static_cast<std::uint32_t>(mesh.positions.size());
    const std::uint32_t shared = 30;  // the first grid's corner (10, 0)
    for (auto p : other.positions) mesh.positions.push_back({p[0] + 10.0f, p[1] - 10.0f, p[2]});
    // The other grid's corner (0, 10) lands on (10, 0): weld it by copying bits.
    mesh.positions[offset + 30 * 31] = mesh.positions[shared];
    for (const auto& t : other.triangles) mesh.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
    // Index 31 * 15 + 15 = 480 belongs to the first grid; the second grid's indices start at 961,
    // so the search below cannot match there.
    const std::uint32_t repeated = 31 * 15 + 15;  // inside the first grid
    // The loop walks a copy, so the append cannot disturb the range being iterated. The first
    // match is the lower triangle of the cell at (15, 15), {480, 481, 512}.
    for (const auto& t : std::vector(mesh.triangles)) {
        if (t[0] == repeated) {
            mesh.triangles.push_back(t);
            break;
        }
    }
    const auto levels = levels_of(mesh);
    ASSERT_FALSE(levels.empty());
    for (const SimplifiedLevel& level : levels) {
        const auto used = used_vertices(level.triangles);
        // Either index proves that the corner survived, because both now have the same position.
        EXPECT_TRUE(used.count(shared) || used.count(offset + 30 * 31));
        EXPECT_TRUE(used.count(repeated));
    }
}

TEST(MeshSimplifier, OneAndEightThreadsGiveTheSameLevels) {
    const TriangleMesh mesh = grid_mesh(200, 200, 7, 0.5f, 100);  // over 32,768 vertices
    // 201 * 201 grid vertices and 201 seam copies make 40602, above the 32768 the test wants.
    ASSERT_GE(mesh.positions.size(), 0x8000u);
    const auto one = simplify_mesh_on_threads(mesh.positions, mesh.triangles, kModelOptions, 1);
    const auto eight = simplify_mesh_on_threads(mesh.positions, mesh.triangles, kModelOptions, 8);
    const auto chosen = simplify_mesh(mesh.positions, mesh.triangles, kModelOptions);
    ASSERT_FALSE(one.empty());
    ASSERT_EQ(one.size(), eight.size());
    ASSERT_EQ(one.size(), chosen.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
        // Triangles must match in order as well as in content, and the errors are compared
        // exactly, so a last-bit difference caused by the split into threads fails. The size
        // assertions above keep the indexing in range.
        EXPECT_EQ(one[i].triangles, eight[i].triangles);
        EXPECT_EQ(one[i].error, eight[i].error);
        EXPECT_EQ(one[i].triangles, chosen[i].triangles);
    }
}

TEST(MeshSimplifier, AStepErrorIsRaisedAfterEveryRangeFinished) {
    const TriangleMesh mesh = grid_mesh(200, 200, 8, 0.0f);
    MeshSimplifier simplifier(mesh.positions, mesh.triangles);
    simplifier.set_thread_count(8);
    // The 201 * 201 grid gives 40401 vertices. Split over 8 threads, the first range holds 40401 /
    // 8 = 5050 of them, so 35351 marks are expected at the end.
    const std::size_t count = mesh.positions.size();
    // Bytes rather than vector<bool>, whose packed bits would make threads that mark neighbouring
    // vertices write to the same memory.
    std::vector<std::uint8_t> visited(count, 0);
    const std::string error = error_of([&] {
        simplifier.parallel_for(count, [&](std::size_t i, std::size_t) {
            if (i == 0) throw std::runtime_error("simplify: step failed");
            visited[i] = 1;
        });
    });
    EXPECT_EQ(error, "simplify: step failed");
    // The first range stopped at its first vertex; the seven others ran to
    // their ends before the error left.
    EXPECT_EQ(std::count(visited.begin(), visited.end(), 1), static_cast<std::ptrdiff_t>(count - count / 8));
}

}  // namespace
}  // namespace mesh_simplifier_test
