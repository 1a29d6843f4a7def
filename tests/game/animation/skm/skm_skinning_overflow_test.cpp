// Skinning refuses every result that overflows or turns NaN, in each
// influence and in the sum over influences, and looks only at the palette
// entries the chunk uses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "skm_skinning.h"

namespace tovik {
namespace {

using test::error_of;

constexpr float kInf = std::numeric_limits<float>::infinity();

SkmPaletteEntry scaled(float position_scale, float normal_scale) {
    SkmPaletteEntry entry{};
    for (std::size_t d = 0; d < 4; ++d) {
        entry[5 * d] = d == 3 ? 1.0f : position_scale;
        entry[16 + 5 * d] = d == 3 ? 1.0f : normal_scale;
    }
    return entry;
}

TEST(SkmSkinningOverflow, EveryInfluenceAndTheirSumAreChecked) {
    struct Case {
        std::string name;
        std::vector<SkmPaletteEntry> palette;  // three bones; the chunk uses 0 and 1
        float x;
        std::vector<float> weights;  // one per influence, one vertex
        std::string error;
    };
    const SkmPaletteEntry one = scaled(1.0f, 1.0f);
    SkmPaletteEntry nan_entry = one;
    nan_entry[3] = std::nanf("");
    SkmPaletteEntry infinite_normal = one;
    infinite_normal[16 + 10] = kInf;
    const std::string nonfinite = "SKM nonfinite input or arithmetic";
    const std::vector<Case> cases = {
        {"finite", {one, scaled(2.0f, 1.0f), one}, 3.0f, {0.5f, 0.5f}, ""},
        {"unused bone", {one, one, nan_entry}, 3.0f, {0.5f, 0.5f}, ""},
        {"used bone", {nan_entry, one, one}, 3.0f, {0.5f, 0.5f}, nonfinite},
        {"normal matrix", {one, infinite_normal, one}, 3.0f, {0.5f, 0.5f}, nonfinite},
        {"product", {scaled(3e38f, 1.0f), one, one}, 2.0f, {0.5f, 0.5f}, nonfinite},
        {"weight", {one, one, one}, 2.0f, {3e38f, 0.5f}, nonfinite},
        {"sum", {scaled(2e38f, 1.0f), scaled(2e38f, 1.0f), one}, 1.0f, {1.0f, 1.0f}, nonfinite},
        {"opposite", {scaled(3e38f, 1.0f), scaled(-3e38f, 1.0f), one}, 1.0f, {1.0f, 1.0f}, ""},
    };
    for (const Case& c : cases) {
        SkmModel model;
        model.bone_count = 3;
        SkmChunk chunk;
        chunk.program = 24;
        chunk.vertices = {SkmVertex{{c.x, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, {0.25f, 0.5f}}};
        chunk.influences = {SkmInfluence{0, 0, 0, 0, {c.weights[0]}},
                            SkmInfluence{0, 0, 1, 0, {c.weights[1]}}};
        model.chunks = {chunk};
        const SkinContext skin{c.palette.front().data(), 3};
        SkmMesh mesh;
        EXPECT_EQ(error_of([&] { read_skm_meshes(model, skin, std::nullopt, mesh); }), c.error)
            << c.name;
        if (c.name == "finite") {
            ASSERT_EQ(mesh.vertices.size(), 1u);
            // x: 0.5 x 3 + 0.5 x 6; z of the normal: 0.5 + 0.5; the uv is copied.
            EXPECT_EQ(mesh.vertices[0][0], 4.5f);
            EXPECT_EQ(mesh.vertices[0][6], 1.0f);
            EXPECT_EQ(mesh.vertices[0][8], 0.25f);
        }
    }
}

TEST(SkmSkinningOverflow, ReusedMeshStartsFromZero) {
    // A rigid chunk writes no normals: a mesh that held another result must
    // not keep them.
    SkmModel model;
    model.bone_count = 1;
    SkmChunk chunk;
    chunk.program = 12;
    chunk.vertices = {SkmVertex{{1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f}}};
    chunk.influences = {SkmInfluence{0, 0, 0, 0, {1.0f}}};
    model.chunks = {chunk};
    const SkmPaletteEntry one = scaled(1.0f, 1.0f);
    SkmMesh mesh;
    mesh.vertices.assign(1, std::array<float, 10>{9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    read_skm_meshes(model, SkinContext{one.data(), 1}, std::nullopt, mesh);
    EXPECT_EQ(mesh.vertices[0], (std::array<float, 10>{1, 2, 3, 1, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace tovik
