/*
 * Feeds small hand-made batches to the functions that turn them into device vertices, and compares
 * the output exactly, or the error text where a batch is refused. The flush number, shape and
 * flags of a batch decide its treatment: ordinary triangles, figures with their own clip,
 * selection bars, lines or sprites. Helpers fill in neutral vertices and a matching strip count,
 * so each case states just what sets it apart. Results are appended to the caller's vector, which
 * the test of indexed figures depends on.
 */
#include "gui_triangles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "error_text.h"

namespace gui_triangles_test {

using tovik::GuiBatch;
using tovik::GuiDeviceVertex;
using tovik::GuiVertex;
using tovik::test::error_of;

// The defaults are neutral: colour 128 comes out as 1 and texture position 2048 as 0, so a plain
// vertex(x, y) matches a plain device(x, y).
GuiVertex vertex(float x, float y, float z = 0, std::int32_t c = 128, float s = 2048,
                 float t = 2048) {
    GuiVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.w = 1;
    v.r = v.g = v.b = v.a = c;
    v.s = s;
    v.t = t;
    return v;
}

// One colour value fills all four channels; depth and w come last.
GuiDeviceVertex device(float x, float y, float u = 0, float v = 0, float c = 1, float depth = 0,
                       float w = 1) {
    return {x, y, u, v, c, c, c, c, depth, w};
}

GuiBatch triangles(std::vector<GuiVertex> vertices,
                   std::uint32_t flush = tovik::kGuiTriangleFlush) {
    GuiBatch batch = tovik::default_gui_batch();
    batch.flush = flush;
    // The size has to be read before the next line moves the vertices away.
    batch.strips = {static_cast<std::int32_t>(vertices.size())};
    batch.vertices = std::move(vertices);
    return batch;
}

std::vector<GuiDeviceVertex> run(const GuiBatch& batch,
                                 const tovik::GuiViewProjection* camera = nullptr) {
    std::vector<GuiDeviceVertex> out;
    tovik::gui_triangles(batch, camera, out);
    return out;
}

// A figure matrix that sends z to w: every vertex becomes w = 1 + z.
std::array<float, 16> z_to_w() {
    std::array<float, 16> m = tovik::kGuiIdentity;
    // Element 11 adds z to the resulting w, and the vertex's own w of 1 is kept, so a z of 3 gives
    // a w of 4.
    m[11] = 1;
    return m;
}

TEST(GuiTriangles, ExactVertexOutputOfEachKind) {
    struct Case {
        std::string name;
        // A function and not a finished batch, so that each case can change fields in place before
        // it is run.
        std::function<GuiBatch()> make;
        std::vector<GuiDeviceVertex> expected;
    };
    const std::vector<Case> cases = {
        {"plain textured triangle with over-bright and negative colours",
         [] {
             // Colours are limited to 0 to 255 and then divided by 128, so 300 gives 255 / 128, -5
             // gives 0 and 64 gives 0.5. Texture positions lose 2048: 2049 becomes 1, 2048.5
             // becomes 0.5 and 2047 becomes -1.
             GuiBatch b = triangles({vertex(1, 2, 0, 300, 2049, 2050), vertex(3, 4, 0, -5),
                                     vertex(5, 6, 0, 64, 2048.5f, 2047)});
             b.flags = tovik::kGuiTexturedFlag;
             return b;
         },
         {device(1, 2, 1, 2, 255.0f / 128), device(3, 4, 0, 0, 0), device(5, 6, 0.5f, -1, 0.5f)}},
        {"untextured triangle keeps no texture coordinates",
         [] {
             // The texture positions of 2100 would give 52, but without the textured flag they
             // come out as 0.
             return triangles({vertex(0, 0, 0, 128, 2100, 2100), vertex(1, 0), vertex(0, 1)});
         },
         {device(0, 0), device(1, 0), device(0, 1)}},
        {"matrix moves the triangle",
         [] {
             GuiBatch b = triangles({vertex(0, 0), vertex(1, 0), vertex(0, 1)});
             // The matrix doubles x and then adds 10 to x and -20 to y, so (1, 0) goes to (12,
             // -20).
             b.matrix[0] = 2;
             b.matrix[12] = 10;
             b.matrix[13] = -20;
             return b;
         },
         {device(10, -20), device(12, -20), device(10, -19)}},
        {"z' of 1000 is kept",
         [] {
             // The limit itself still passes, and the z does not reach the output: the depth stays
             // 0.
             return triangles({vertex(0, 0, 1000), vertex(1, 0), vertex(0, 1)});
         },
         {device(0, 0), device(1, 0), device(0, 1)}},
        {"z' of 1000.5 drops its triangle only",
         [] {
             // The first vertex is over the limit and takes its whole triangle along, while the
             // second triangle stays. A z of -0.0 in that one does not count as negative.
             return triangles({vertex(0, 0, 1000.5f), vertex(1, 0), vertex(0, 1), vertex(5, 5),
                               vertex(6, 5), vertex(5, 6, -0.0f)});
         },
         {device(5, 5), device(6, 5), device(5, 6)}},
        {"negative z' drops",
         [] {
             // One vertex below zero is enough to drop all three.
             return triangles({vertex(0, 0), vertex(1, 0, -0.5f), vertex(0, 1)});
         },
         {}},
        {"shared flush keeps far triangles",
         [] {
             // A z of 2000 would be dropped from an ordinary batch, but this flush has no such
             // limit at 1000.
             return triangles({vertex(0, 0, 2000), vertex(1, 0), vertex(0, 1)},
                              tovik::kGuiSharedFlush);
         },
         {device(0, 0), device(1, 0), device(0, 1)}},
        {"selection bar emits 0 1 2 1 2 3 untransformed",
         [] {
             // Four vertices make two triangles that share the edge 1-2. The matrix would add 100
             // to x and the texture positions are far from 2048, yet neither shows in the output,
             // even with the textured flag set.
             GuiBatch b = triangles({vertex(0, 0, 0, 128, 3000, 3000), vertex(4, 0), vertex(0, 2),
                                     vertex(4, 2, 0, 64)});
             b.shape = tovik::kSelectionBarShape;
             b.flags = tovik::kGuiTexturedFlag;
             b.matrix[12] = 100;
             return b;
         },
         {device(0, 0), device(4, 0), device(0, 2), device(4, 0), device(0, 2),
          device(4, 2, 0, 0, 0.5f)}},
        {"own clip projects with its clip matrix",
         [] {
             GuiBatch b =
                 triangles({vertex(0.5f, 0.25f, 1), vertex(0, 0, 0), vertex(1, 1, 3)}, 0x2BFA90);
             b.own_clip = true;
             // The first vertex has z 1 and so w 2. Its x and y are scaled by 320 and 224 to 160
             // and 56 without being divided by w, which is handed on. The depth is (z + w) / 2,
             // here 1.5, and 3.5 for the vertex with z 3 and w 4.
             b.matrix = z_to_w();
             b.clip_matrix = tovik::kGuiIdentity;
             return b;
         },
         {device(160, 56, 0, 0, 1, 1.5f, 2), device(0, 0, 0, 0, 1, 0.5f, 1),
          device(320, 224, 0, 0, 1, 3.5f, 4)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.make()), c.expected) << c.name;
    }
}

TEST(GuiTriangles, PerspectiveCameraScalesProjectedPositions) {
    tovik::GuiViewProjection camera;
    camera.projection = tovik::kGuiIdentity;
    camera.projection[14] = 1;  // z' + 1 into the clip z
    camera.x_scale = 0.5f;
    camera.y_scale = 2;
    GuiBatch b = triangles({vertex(1, 1, 2), vertex(0, 0), vertex(-1, 0.5f)});
    b.perspective = true;
    // The camera's scales come on top of 320 and 224: 1 * 0.5 * 320 = 160 and 1 * 2 * 224 = 448.
    // The depth is half of clip z plus w, so a z of 2 gives (3 + 1) / 2 = 2.
    EXPECT_EQ(run(b, &camera),
              (std::vector<GuiDeviceVertex>{device(160, 448, 0, 0, 1, 2), device(0, 0, 0, 0, 1, 1),
                                            device(-160, 224, 0, 0, 1, 1)}));
    // The same batch without a camera is refused and not drawn unprojected.
    EXPECT_EQ(error_of([&] { run(b); }),
              "00371200 batch under the perspective camera record (+61, 003ed240) without its "
              "projection");
}

TEST(GuiTriangles, IndexedFigureTransformsEachSourceVertexOnce) {
    GuiBatch b = triangles({vertex(0, 0), vertex(1, 0), vertex(0, 1), vertex(1, 1)}, 0x26CA70);
    b.own_clip = true;
    // With indices the strip count covers the six indices, not the four vertices.
    b.strips = {6};
    b.indices = {0, 1, 2, 2, 1, 3};
    b.clip_matrix = tovik::kGuiIdentity;
    // The caller's cache is reset to the batch's vertices and maps each to
    // its first copy in `out` (after what `out` already held).
    std::vector<std::int64_t> cache{7, 7, 7, 7, 7, 7, 7, 7};
    // One vertex is already there, so the new ones start at position 1 and a cache that ignored
    // this would be off by one.
    std::vector<GuiDeviceVertex> out{device(9, 9)};
    tovik::gui_triangles(b, nullptr, out, &cache);
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[4], out[3]);  // vertex 2 again
    EXPECT_EQ(out[5], out[2]);  // vertex 1 again
    // Vertex 3 at (1, 1) with z 0 and w 1: scaled to 320 and 224, with a depth of (0 + 1) / 2.
    EXPECT_EQ(out[6], device(320, 224, 0, 0, 1, 0.5f, 1));
    // The indices 0 1 2 2 1 3 land at positions 1 to 6. Vertices 0, 1 and 2 first appear at 1, 2
    // and 3, and vertex 3 at 6; the eight old values are gone.
    EXPECT_EQ(cache, (std::vector<std::int64_t>{1, 2, 3, 6}));
}

TEST(GuiTriangles, RefusesMalformedBatches) {
    struct Case {
        std::string name;
        // Applied to a valid triangle, so the change is what causes the error.
        std::function<void(GuiBatch&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"w of 0.999", [](GuiBatch& b) { b.vertices[1].w = 0.999f; },
         "00371200 vertex with w != 1 (a projected IE node is not hosted)"},
        {"own clip on an ordinary batch", [](GuiBatch& b) { b.own_clip = true; },
         "GUI batch: a 002bfa90 / 0035b390 / 0028d870 / 00341f00 / 0026ca70 figure batch or a "
         "0026cdb4 IAMAP batch carries its own camera clip, no other does"},
        {"figure without own clip", [](GuiBatch& b) { b.flush = 0x35B390; },
         "GUI batch: a 002bfa90 / 0035b390 / 0028d870 / 00341f00 / 0026ca70 figure batch or a "
         "0026cdb4 IAMAP batch carries its own camera clip, no other does"},
        {"indices on an ordinary batch",
         [](GuiBatch& b) {
             b.indices = {0, 1, 2};
         },
         "GUI triangle indices require an ordinary figure batch"},
        {"unknown flush", [](GuiBatch& b) { b.flush = 1234; },
         "GUI batch for an unknown flush 1234"},
        {"sprite flush", [](GuiBatch& b) { b.flush = tovik::kSubtitleDraw; },
         "gui_triangles: not a 00371200 batch"},
        {"partial triangle",
         [](GuiBatch& b) {
             // The strip count goes up along with the vertices, so the totals agree and the fourth
             // vertex itself is what gets refused.
             b.vertices.push_back(vertex(0, 0));
             b.strips = {4};
         },
         "00371200 batch with a partial triangle"},
        {"negative strip",
         [](GuiBatch& b) {
             // -1 + 4 is 3, which equals the number of vertices, so a check of the total alone
             // would let this through.
             b.strips = {-1, 4};
         },
         "GUI batch with a negative strip count"},
        {"strips disagree", [](GuiBatch& b) { b.strips = {2}; },
         "GUI batch strip counts disagree with its vertices"},
        {"selection bar of three", [](GuiBatch& b) { b.shape = tovik::kSelectionBarShapeAlt; },
         "002ab2a0 / 00347b40 selection bar batch of an unexpected shape"},
    };
    for (const Case& c : cases) {
        GuiBatch b = triangles({vertex(0, 0), vertex(1, 0), vertex(0, 1)});
        c.change(b);
        EXPECT_EQ(error_of([&] { run(b); }), c.message) << c.name;
    }
    // The w message holds for own-clip batches of no figure or IAMAP flush,
    // and an IAMAP batch with its clip takes any w.
    GuiBatch iamap = triangles({vertex(0, 0), vertex(1, 0), vertex(0, 1)}, tovik::kGuiIamapFlush);
    iamap.own_clip = true;
    iamap.vertices[1].w = 0.999f;
    iamap.clip_matrix = tovik::kGuiIdentity;
    EXPECT_EQ(run(iamap).size(), 3u);
    GuiBatch bad_index = triangles({vertex(0, 0), vertex(1, 0), vertex(0, 1)}, 0x2A2590);
    bad_index.own_clip = true;
    // Three vertices have indices 0 to 2, so 3 is the first one outside. The strip count of 3
    // still matches the three indices.
    bad_index.indices = {0, 1, 3};
    EXPECT_EQ(error_of([&] { run(bad_index); }), "GUI triangle index outside the batch's vertices");
}

TEST(GuiTriangles, KindTests) {
    // Each figure flush must count as a triangle flush as well; the IAMAP flush below is a
    // triangle flush but no figure.
    for (std::uint32_t flush : tovik::kGuiFigureFlushes) {
        EXPECT_TRUE(tovik::is_figure_batch(flush));
        EXPECT_TRUE(tovik::is_triangle_batch(flush));
    }
    EXPECT_FALSE(tovik::is_figure_batch(tovik::kGuiIamapFlush));
    EXPECT_TRUE(tovik::is_triangle_batch(tovik::kGuiIamapFlush));
    EXPECT_TRUE(tovik::is_triangle_batch(tovik::kGuiSharedFlush));
    EXPECT_FALSE(tovik::is_triangle_batch(tovik::kGuiSpriteFlush));
    EXPECT_FALSE(tovik::is_triangle_batch(tovik::kSubtitleDraw));
    // A line batch is not answered with false as the sprite flushes are, but raises an error. The
    // message gives the flush in decimal: 3604912 is 0x3701b0, the number in the line error
    // further down.
    EXPECT_EQ(error_of([] { tovik::is_triangle_batch(tovik::kGuiLineFlush); }),
              "GUI batch for an unknown flush 3604912");
}

TEST(GuiLines, OneUnitWideQuadOrRefusal) {
    GuiBatch line = tovik::default_gui_batch();
    line.flush = tovik::kGuiLineFlush;
    line.strips = {2};
    line.vertices = {vertex(-10, 5, 0, 128), vertex(20, -5, 0, 64)};
    line.matrix[12] = 99;  // lines are never transformed
    std::vector<GuiDeviceVertex> out;
    tovik::gui_line_triangles(line, out);
    // Each end of the line is doubled one unit to the right, a to b and c to d, and the two
    // triangles share the edge from b to c. The colour follows its end of the line.
    const GuiDeviceVertex a = device(-10, 5), b = device(-9, 5), c = device(20, -5, 0, 0, 0.5f),
                          d = device(21, -5, 0, 0, 0.5f);
    EXPECT_EQ(out, (std::vector<GuiDeviceVertex>{a, b, c, c, b, d}));
    // The total is still two vertices, but they no longer form one strip.
    line.strips = {1, 1};
    EXPECT_EQ(error_of([&] { tovik::gui_line_triangles(line, out); }),
              "003701b0 batch that is not one two-vertex line");
}

TEST(GuiSprites, RectanglesFromStripPairs) {
    GuiBatch b = tovik::default_gui_batch();
    b.slot = 12;
    // Vertex i lies at (i, -i) with colour 100 + 30 * i. Vertices 6 and 7 get 280 and 310, which
    // come out limited to 255.
    for (int i = 0; i < 8; ++i) b.vertices.push_back(vertex(float(i), float(-i), 0, 100 + i * 30));
    // With 2048 taken off, these give the texture corners 2 and 1 of the last rectangle.
    b.vertices[6].s = 2050;
    b.vertices[7].t = 2049;
    b.strips = {4, 4};
    std::vector<tovik::SpriteRectangle> rectangles;
    tovik::sprite_rectangles(b, rectangles);
    ASSERT_EQ(rectangles.size(), 3u);
    EXPECT_EQ(rectangles[0].x0, 0);
    EXPECT_EQ(rectangles[0].x1, 1);
    EXPECT_EQ(rectangles[1].x0, 2);
    EXPECT_EQ(rectangles[2],
              (tovik::SpriteRectangle{
                  12, 6, -6, 7, -7, 2, 0, 0, 1, {255, 255, 255, 255}, {255, 255, 255, 255}}));
    EXPECT_EQ(rectangles[0].colour1, (std::array<std::int32_t, 4>{130, 130, 130, 130}));

    std::vector<GuiDeviceVertex> out;
    // A rectangle becomes two triangles that share the edge from its top right to its bottom left
    // corner in the order listed: x0 y0, x1 y0, x0 y1, then x0 y1, x1 y0, x1 y1. The texture u
    // goes with x and v with y.
    tovik::append_sprite_vertices(rectangles[2], out);
    const float full = 255.0f / 128;
    EXPECT_EQ(out,
              (std::vector<GuiDeviceVertex>{device(6, -6, 2, 0, full), device(7, -6, 0, 0, full),
                                            device(6, -7, 2, 1, full), device(6, -7, 2, 1, full),
                                            device(7, -6, 0, 0, full), device(7, -7, 0, 1, full)}));

    struct Case {
        std::vector<std::int32_t> strips;
        std::size_t vertices;
        std::string message;
    };
    // In the second case -1 + 5 equals the 4 vertices, so the sign itself has to be checked. The
    // last case is an empty batch, which raises nothing.
    for (const Case& c :
         std::vector<Case>{{{3}, 3, "GUI strip with an odd vertex count"},
                           {{-1, 5}, 4, "GUI batch with a negative strip count"},
                           {{4}, 6, "GUI batch strip counts disagree with its vertices"},
                           {{}, 0, ""}}) {
        b.strips = c.strips;
        b.vertices.resize(c.vertices);
        rectangles.clear();
        EXPECT_EQ(error_of([&] { tovik::sprite_rectangles(b, rectangles); }), c.message);
    }
    // Holds for the last case, the empty batch, which gives no rectangle either.
    EXPECT_TRUE(rectangles.empty());
}

}  // namespace gui_triangles_test
