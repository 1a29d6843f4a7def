#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "colour_patches.h"
#include "error_text.h"

namespace colour_patches_test {
namespace {

using namespace tovik;
using namespace tovik::mods;
using tovik::test::error_of;

// A vertex at (x, y, z) with colour bytes of (r, g, b) / 128.
WxmVertex vertex(float x, float y, float z, float r = 1, float g = 1, float b = 1) {
    WxmVertex v;
    v.x = x, v.y = y, v.z = z;
    v.red = r, v.green = g, v.blue = b, v.alpha = 1;
    return v;
}

std::int64_t brute_nearest(const std::vector<WxmVertex>& list, const WxmVertex& q) {
    std::int64_t best = -1;
    double best_d = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const double dx = list[i].x - q.x, dy = list[i].y - q.y, dz = list[i].z - q.z;
        const double d = dx * dx + dy * dy + dz * dz;
        if (best < 0 || d < best_d) best = static_cast<std::int64_t>(i), best_d = d;
    }
    return best;
}

TEST(ColourPatches, TheGridFindsWhatAFullScanFinds) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> spread(-50, 50);
    for (const std::size_t count : {1u, 7u, 300u, 5000u}) {
        SCOPED_TRACE(count);
        std::vector<WxmVertex> disc;
        // Flat in z and clustered in x: cells far from cubic and uneven.
        for (std::size_t i = 0; i < count; ++i)
            disc.push_back(vertex(spread(random) * (i % 3 == 0 ? 0.01f : 1.0f), spread(random), 0.5f));
        const VertexGrid grid = build_vertex_grid(disc);
        EXPECT_LE(static_cast<std::uint64_t>(grid.nx) * grid.ny * grid.nz, 8 * count + 64);
        EXPECT_EQ(grid.members.size(), count);
        for (int q = 0; q < 400; ++q) {
            const WxmVertex query = vertex(spread(random) * 1.3f, spread(random) * 1.3f, spread(random) * 0.1f);
            ASSERT_EQ(nearest_disc_vertex(grid, query), brute_nearest(disc, query));
        }
    }
    EXPECT_EQ(nearest_disc_vertex(build_vertex_grid({}), vertex(0, 0, 0)), -1);
}

TEST(ColourPatches, TiesGoToTheMatchingColourAndTextureThenTheLowerIndex) {
    WxmVertex query = vertex(0, 0, 0, 0.5f);
    query.u = 0.25f;
    WxmVertex other_colour = vertex(1, 0, 0, 1.0f);
    other_colour.u = 0.25f;
    WxmVertex matching = vertex(-1, 0, 0, 0.5f);
    matching.u = 0.25f;
    WxmVertex other_uv = vertex(0, 1, 0, 0.5f);
    const std::vector<WxmVertex> disc = {other_colour, other_uv, matching, matching};
    EXPECT_EQ(nearest_disc_vertex(build_vertex_grid(disc), query), 2);
    // All at one point: a single cell from the size floor.
    const std::vector<WxmVertex> point(5, vertex(3, 3, 3));
    const VertexGrid grid = build_vertex_grid(point);
    EXPECT_EQ(grid.nx * grid.ny * grid.nz, 1);
    EXPECT_EQ(nearest_disc_vertex(grid, vertex(9, 9, 9)), 0);
}

TEST(ColourPatches, EachReplacementVertexTakesItsNearestDiscChangeRescaled) {
    WxmModel disc;
    // Disc vertex 0 at x 0 with red byte 200, vertex 1 at x 10 with byte 0.
    disc.vertices = {vertex(0, 0, 0, 200.0f / 128), vertex(10, 0, 0, 0.0f), vertex(20, 0, 0)};
    // Set 7 changes vertex 0's red by 100 and vertex 1's red by 30 (two
    // overlapping spans on vertex 1 add up); set 9 touches only vertex 2.
    disc.colour_patches = {{7, {{0, 0, {100, 10}}, {0, 1, {20}}}}, {9, {{0, 2, {5}}}}};
    WxmModel replacement;
    replacement.vertices = {vertex(0.1f, 0, 0),  // 0: none near 20
                            vertex(9, 0, 0),      // 1
                            vertex(12, 0, 0),     // 2
                            vertex(0.2f, 0, 0, 50.0f / 128),  // 3: disc 0
                            vertex(0, 0.1f, 0, 50.0f / 128),  // 4: disc 0
                            vertex(0, 0.2f, 0, 50.0f / 128),  // 5: disc 0
                            vertex(0, 0.3f, 0, 0.0f),         // 6: disc 0 but R = 0: no change
                            vertex(10.5f, 0, 0, 50.0f / 128)};  // 7: disc 1 (D = 0)
    replacement.vertices[0].red = 50.0f / 128;
    replacement.vertices[1].red = 50.0f / 128;
    replacement.vertices[2].red = 50.0f / 128;
    const ColourPatchTransfer transfer = transfer_colour_patches(disc, replacement);
    ASSERT_EQ(transfer.sets.size(), 2u);
    EXPECT_EQ(transfer.sets[0].key, 7u);
    // D 200, P 100, R 50: 25. D 0, P 30: T = (0 - 30) mod 256
    // = 226, Delta = -226, clamped to R - 255 = -205, modulo 256 = 51.
    // Vertex 6 (R = 0) is left unchanged, so vertex 7 opens a new span.
    const std::vector<WxmColourPatchSpan> expected = {{0, 0, {25, 51, 51, 25, 25, 25}}, {0, 7, {51}}};
    EXPECT_EQ(transfer.sets[0].spans, expected);
    EXPECT_EQ(transfer.sets[1].key, 9u);
    EXPECT_TRUE(transfer.sets[1].spans.empty());  // no replacement vertex is nearest to disc vertex 2
    EXPECT_EQ(transfer.patched_vertices, 7u);

    disc.colour_patches.push_back({11, {{0, 2, {1, 1}}}});
    EXPECT_EQ(error_of([&] { transfer_colour_patches(disc, replacement); }),
              "a colour patch span is outside the vertices");
    disc.colour_patches.clear();
    const ColourPatchTransfer none = transfer_colour_patches(disc, replacement);
    EXPECT_TRUE(none.sets.empty());
    EXPECT_EQ(none.patched_vertices, 0u);
}

TEST(ColourPatches, ALightSwitchChangesTheReplacementLikeItsNearestDiscVertex) {
    // Applying the rebuilt set takes each replacement byte R to R x T / D.
    WxmModel disc;
    disc.vertices = {vertex(0, 0, 0, 1.5f, 1.0f, 0.5f)};
    disc.colour_patches = {{1, {{0, 0, {0x102030u}}}}};
    WxmModel replacement;
    replacement.vertices = {vertex(0.5f, 0, 0, 0.75f, 1.9f, 1.0f)};
    const auto transfer = transfer_colour_patches(disc, replacement);
    ASSERT_EQ(transfer.sets[0].spans.size(), 1u);
    const std::uint32_t w = transfer.sets[0].spans[0].deltas[0];
    const auto d = vertex_colour_bytes(disc.vertices[0]);
    const auto r = vertex_colour_bytes(replacement.vertices[0]);
    for (int c = 0; c < 3; ++c) {
        const int change = (0x102030 >> (8 * c)) & 0xFF;
        const double ratio = static_cast<double>(d[c] - change) / d[c];
        const int off = (r[c] - static_cast<int>((w >> (8 * c)) & 0xFF) + 256) % 256;
        EXPECT_NEAR(off, r[c] * ratio, 0.51) << c;
    }
}

}  // namespace
}  // namespace colour_patches_test
