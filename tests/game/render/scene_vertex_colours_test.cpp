/*
 * Checks that stored colour bytes are copied into mesh vertices as floats, skipping vertices that
 * belong to terrain ranges, and that a range reaching past the colours or the mesh is refused with
 * a message naming the limit.
 */
#include "scene_vertex_colours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::scene_vertex_colours_test {
namespace {

// Eight vertices with colour bytes 8 v, 8 v + 1, 8 v + 2; two terrain
// batches over vertices 2..3 and 6.
SceneVertexColours colours() {
    SceneVertexColours c;
    for (std::uint8_t v = 0; v < 8; ++v) {
        for (std::uint8_t k = 0; k < 3; ++k) c.colour_bytes.push_back(8 * v + k);
    }
    // Each pair is a first vertex and a count, so vertices 2, 3 and 6 are terrain and 0, 1, 4, 5
    // and 7 are not.
    c.terrain_ranges = {{2, 2}, {6, 1}};
    return c;
}

TEST(SceneVertexColours, WritesTheBytesOfVerticesOutsideTheTerrain) {
    const SceneVertexColours c = colours();
    struct Case {
        std::uint64_t first, count, written;
        std::vector<std::uint64_t> changed;
    };
    // The return value counts written vertices, not requested ones: 3..5 asks for three, but 3 is
    // terrain, so it gives 2. An empty range starting at 8, just past the last vertex, is
    // accepted.
    for (const Case& k : std::vector<Case>{{0, 8, 5, {0, 1, 4, 5, 7}},
                                           {2, 2, 0, {}},
                                           {3, 3, 2, {4, 5}},
                                           {8, 0, 0, {}}}) {
        Mesh mesh;
        mesh.vertices.resize(8);
        EXPECT_EQ(write_scene_vertex_colours(c, mesh, k.first, k.count), k.written) << k.first;
        for (std::uint64_t v = 0; v < 8; ++v) {
            const bool written =
                std::find(k.changed.begin(), k.changed.end(), v) != k.changed.end();
            const MeshVertex& out = mesh.vertices[v];
            // Byte 128 maps to 1.0, so vertex 1 gets 8 / 128 = 0.0625. Red cannot tell whether
            // vertex 0 was written, since its byte is 0; blue can, at 2 / 128.
            EXPECT_EQ(out.r, written ? static_cast<float>(8 * v) / 128 : 0.0f) << v;
            EXPECT_EQ(out.b, written ? static_cast<float>(8 * v + 2) / 128 : 0.0f) << v;
        }
    }
    EXPECT_TRUE(terrain_vertex(c, 6));
    EXPECT_FALSE(terrain_vertex(c, 7));
}

TEST(SceneVertexColours, RangesOutsideTheColoursOrTheMeshAreRefused) {
    SceneVertexColours c = colours();
    Mesh mesh;
    mesh.vertices.resize(8);
    EXPECT_EQ(test::error_of([&] { write_scene_vertex_colours(c, mesh, 7, 2); }),
              "Scene vertex colours: vertices 7..9 outside the 8 scene colours");
    // The limit is the smaller of the two sizes: five mesh vertices now win over eight colours,
    // and the message reports 5. Its end is exclusive, so 4..6 means vertices 4 and 5.
    mesh.vertices.resize(5);
    EXPECT_EQ(test::error_of([&] { write_scene_vertex_colours(c, mesh, 4, 2); }),
              "Scene vertex colours: vertices 4..6 outside the 5 scene colours");
    // The mesh still has five vertices, so the three complete colours are now the limit; the tenth
    // byte is ignored.
    c.colour_bytes.resize(10);  // three whole vertices
    EXPECT_EQ(test::error_of([&] { write_scene_vertex_colours(c, mesh, 0, 4); }),
              "Scene vertex colours: vertices 0..4 outside the 3 scene colours");
}

}  // namespace
}  // namespace tovik::scene_vertex_colours_test
