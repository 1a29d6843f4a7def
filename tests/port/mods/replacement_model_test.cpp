/*
 * Checks replacement model vertices, palettes and boxes with small hand-made numbers. Two helpers
 * build the inputs: a palette entry that only translates, and a vertex bound to one bone. The
 * tests then skin vertices on the CPU, ask whether a model suits GPU skinning, and take the bounds
 * of a pose. Bones missing from the palette must give an exact error text.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "error_text.h"
#include "replacement_model.h"

namespace tovik::gfx {
namespace {

using test::error_of;

SkinPaletteEntry moved_by(float x, float y, float z) {
    SkinPaletteEntry e{};
    // The entry holds two 4x4 matrices, at 0 and at 16, and 5 * i walks the diagonal of each: 0,
    // 5, 10, 15. The translation goes into the first alone.
    for (int i = 0; i < 4; ++i) e[5 * i] = e[16 + 5 * i] = 1.0f;
    e[12] = x;  // column-major translation
    e[13] = y;
    e[14] = z;
    return e;
}

ReplacementVertex vertex_on(std::uint8_t bone, float weight) {
    ReplacementVertex v;
    v.position = {1, 2, 3};
    v.normal = {0, 1, 0};
    v.influences = 1;
    v.bones[0] = bone;
    v.weights[0] = weight;
    return v;
}

TEST(ReplacementModel, SkinsThroughEachInfluenceWithMorphDeltas) {
    ReplacementModel model;
    ReplacementVertex v = vertex_on(0, 0.25f);
    v.influences = 2;
    v.bones[1] = 2;
    v.weights[1] = 0.75f;
    model.vertices = {v};
    const std::vector<SkinPaletteEntry> palette = {moved_by(4, 0, 0), moved_by(0, 0, 0),
                                                   moved_by(0, 8, 0)};
    // Bone 0 adds 0.25 * 4 = 1 to x and bone 2 adds 0.75 * 8 = 6 to y, so (1, 2, 3) becomes (2, 8,
    // 3).
    const auto plain = model.skin_vertex(palette, nullptr, 0);
    EXPECT_EQ(plain.position, (std::array<float, 3>{2.0f, 8.0f, 3.0f}));
    EXPECT_EQ(plain.normal, (std::array<float, 3>{0.0f, 1.0f, 0.0f}));
    const std::vector<float> morph = {1, 0, 0, 0, 0, 1};  // position delta, then normal delta
    const auto morphed = model.skin_vertex(palette, &morph, 0);
    EXPECT_EQ(morphed.position, (std::array<float, 3>{3.0f, 8.0f, 3.0f}));
    // The summed normal is not rescaled to length one.
    EXPECT_EQ(morphed.normal, (std::array<float, 3>{0.0f, 1.0f, 1.0f}));
    // Two entries cover bones 0 and 1, but the second influence names bone 2.
    const std::vector<SkinPaletteEntry> short_palette(2, moved_by(0, 0, 0));
    EXPECT_EQ(error_of([&] { model.skin_vertex(short_palette, nullptr, 0); }),
              "model replacement: bone 2 outside the palette");
}

TEST(ReplacementModel, GpuSkinnableOnlyWhenEverythingFits) {
    ReplacementModel base;
    base.vertices = {vertex_on(5, 1.0f)};
    base.triangles = {{0, 0, 0}};
    ReplacementModel morphing = base;
    morphing.shapes.resize(1);
    ReplacementModel empty = base;
    empty.triangles.clear();
    ReplacementModel boxed = base;
    boxed.bone_boxes.resize(9);
    struct Case {
        const ReplacementModel* model;
        std::size_t palette;
        bool expected;
    };
    // Bone 5 needs six entries, and 128 is the largest palette accepted. Nine boxes need nine
    // entries, even though the vertex uses bone 5 only. A morph shape or an empty triangle list
    // rules the model out.
    const Case cases[] = {{&base, 6, true},    {&base, 5, false},     {&base, 128, true},
                          {&base, 129, false}, {&morphing, 6, false}, {&empty, 6, false},
                          {&boxed, 8, false},  {&boxed, 9, true}};
    for (const Case& c : cases)
        EXPECT_EQ(c.model->gpu_skinnable(c.palette), c.expected) << c.palette;
}

TEST(ReplacementModel, PosedBoundsUseOnlyNonEmptyBoxes) {
    ReplacementModel model;
    model.bone_boxes.resize(6);
    for (auto& box : model.bone_boxes) box = {{1, 0, 0}, {0, 0, 0}};  // empty: min x above max x
    model.bone_boxes[0] = {{-1, -1, -1}, {1, 1, 1}};
    model.bone_boxes[5] = {{0, 0, 0}, {2, 3, 4}};
    std::vector<SkinPaletteEntry> palette(6, moved_by(0, 0, 0));
    palette[5] = moved_by(10, 0, 0);
    std::array<float, 3> lo{};
    std::array<float, 3> hi{};
    // Bone 5's box moves to x 10..12, and its union with bone 0's box gives the corners below.
    ASSERT_TRUE(model.posed_bounds(palette, lo, hi));
    EXPECT_EQ(lo, (std::array<float, 3>{-1, -1, -1}));
    EXPECT_EQ(hi, (std::array<float, 3>{12, 3, 4}));
    // Bones 1 to 4 are empty and need no palette entry; bone 5 does.
    palette.resize(5);
    EXPECT_EQ(error_of([&] { model.posed_bounds(palette, lo, hi); }),
              "model replacement: bone 5 outside the palette");
    ReplacementModel unboxed;
    EXPECT_EQ(error_of([&] { unboxed.posed_bounds(palette, lo, hi); }),
              "model replacement: bounds of a model without bone boxes need the model importer, "
              "which is not built yet");
}

}  // namespace
}  // namespace tovik::gfx
