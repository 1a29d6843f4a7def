/*
 * Checks the CPU skinning of replacement models against values worked out by hand and against a
 * reference loop, then the conditions for GPU skinning and the bounds of a posed model. A palette
 * entry holds two column-major 4x4 matrices, the first for positions and the second, from float 16
 * on, for normals. moved_by and vertex_on build entries and vertices simple enough to follow on
 * paper. Three of the four tests also pin the error texts for input that is too short or missing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "error_text.h"
#include "replacement_model.h"

namespace tovik::gfx {
namespace {

using test::error_of;

SkinPaletteEntry moved_by(float x, float y, float z) {
    SkinPaletteEntry e{};
    // Steps of five walk the diagonal of a 4x4 matrix, so both matrices start as the identity.
    // Only the first gets the translation below, which leaves normals unturned.
    for (int i = 0; i < 4; ++i) e[5 * i] = e[16 + 5 * i] = 1.0f;
    e[12] = x;  // column-major translation
    e[13] = y;
    e[14] = z;
    return e;
}

// Just one influence is set; a test that wants more raises influences and fills the next slots
// itself.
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
    const auto plain = model.skin_vertex(palette, nullptr, 0);
    // Bone 0 places the vertex at (5, 2, 3) and bone 2 at (1, 10, 3). Weighted by 0.25 and 0.75
    // this gives x = 1.25 + 0.75 = 2 and y = 0.5 + 7.5 = 8.
    EXPECT_EQ(plain.position, (std::array<float, 3>{2.0f, 8.0f, 3.0f}));
    EXPECT_EQ(plain.normal, (std::array<float, 3>{0.0f, 1.0f, 0.0f}));
    const std::vector<float> morph = {1, 0, 0, 0, 0, 1};  // position delta, then normal delta
    const auto morphed = model.skin_vertex(palette, &morph, 0);
    // The delta is added before the bones act: x starts at 2, the bones place it at 6 and 2, and
    // 0.25 * 6 + 0.75 * 2 = 3. The normal becomes (0, 1, 1), which shows that it is not scaled
    // back to unit length.
    EXPECT_EQ(morphed.position, (std::array<float, 3>{3.0f, 8.0f, 3.0f}));
    EXPECT_EQ(morphed.normal, (std::array<float, 3>{0.0f, 1.0f, 1.0f}));
    // Two entries cover bones 0 and 1, but the second influence uses bone 2.
    const std::vector<SkinPaletteEntry> short_palette(2, moved_by(0, 0, 0));
    EXPECT_EQ(error_of([&] { model.skin_vertex(short_palette, nullptr, 0); }),
              "model replacement: bone 2 outside the palette");
}

// The whole part's skinning gives each vertex the bits of a plain
// reference: each influence's placed point, then its weighted sum, in order.
TEST(ReplacementModel, WholePartMatchesTheReferenceBitForBit) {
    // The fixed seed repeats the same model on each run, so a failing vertex index can be looked
    // up again.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    ReplacementModel model;
    for (int v = 0; v < 300; ++v) {
        ReplacementVertex vertex;
        vertex.position = {value(rng), value(rng), value(rng)};
        vertex.normal = {value(rng), value(rng), value(rng)};
        vertex.uv = {value(rng), value(rng)};
        // Counts run from 0 to 9. A vertex with no influence keeps the zero position and normal
        // that the reference starts from.
        vertex.influences = static_cast<std::uint8_t>(v % 10);  // 8 and 9 both use 8
        for (int j = 0; j < 8; ++j) {
            vertex.bones[j] = static_cast<std::uint8_t>(rng() % 6);
            // The weights are random and need not add up to 1, so the skinning must not normalise
            // them.
            vertex.weights[j] = value(rng);
        }
        model.vertices.push_back(vertex);
    }
    std::vector<SkinPaletteEntry> palette(6);
    for (auto& entry : palette)
        for (float& f : entry) f = value(rng);
    std::vector<float> morph(6 * model.vertices.size());
    for (float& f : morph) f = value(rng);

    // The casts give both list items one type, without which the braced list would not compile.
    for (const std::vector<float>* deltas : {static_cast<const std::vector<float>*>(nullptr),
                                             static_cast<const std::vector<float>*>(&morph)}) {
        std::vector<std::array<float, 10>> out(model.vertices.size());
        model.skin_vertices(palette, deltas, out);
        for (std::size_t v = 0; v < model.vertices.size(); ++v) {
            const ReplacementVertex& vertex = model.vertices[v];
            std::array<float, 3> p = vertex.position;
            std::array<float, 3> n = vertex.normal;
            if (deltas) {
                for (int c = 0; c < 3; ++c) {
                    p[c] += morph[3 * v + c];
                    // Normal deltas follow the position deltas of all vertices. With 300 vertices,
                    // those of vertex 2 start at float 3 * 302 = 906.
                    n[c] += morph[3 * (model.vertices.size() + v) + c];
                }
            }
            // Layout of a skinned vertex: position, 1, normal, 0, then the texture coordinates,
            // which are copied unchanged.
            std::array<float, 10> want{0, 0, 0, 1, 0, 0, 0, 0, vertex.uv[0], vertex.uv[1]};
            for (std::size_t j = 0; j < std::min<std::size_t>(vertex.influences, 8); ++j) {
                const float* m = palette[vertex.bones[j]].data();
                for (int r = 0; r < 3; ++r) {
                    const float placed = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
                    const float turned = m[16 + r] * n[0] + m[20 + r] * n[1] + m[24 + r] * n[2];
                    // Float sums depend on their order, and memcmp sees even the last bit. Adding
                    // the influences in another order, or factoring out the weight, can make the
                    // comparison fail.
                    want[r] += vertex.weights[j] * placed;
                    want[4 + r] += vertex.weights[j] * turned;
                }
            }
            ASSERT_EQ(std::memcmp(out[v].data(), want.data(), sizeof want), 0) << v;
            // The single-vertex call must agree with the batch call to the bit. Twelve bytes are
            // three floats, and the normal starts at float 4.
            const auto one = model.skin_vertex(palette, deltas, v);
            ASSERT_EQ(std::memcmp(one.position.data(), want.data(), 12), 0) << v;
            ASSERT_EQ(std::memcmp(one.normal.data(), want.data() + 4, 12), 0) << v;
        }
    }

    // Each call below has one argument that is too short. out keeps its full size until the last
    // case, so the first two fail on the palette and on the deltas.
    std::vector<std::array<float, 10>> out(model.vertices.size());
    const std::vector<SkinPaletteEntry> short_palette(5);
    EXPECT_EQ(error_of([&] { model.skin_vertices(short_palette, nullptr, out); }),
              "model replacement: bone 5 outside the palette");
    const std::vector<float> short_morph(6 * model.vertices.size() - 1);
    EXPECT_EQ(error_of([&] { model.skin_vertices(palette, &short_morph, out); }),
              "model replacement: the morph deltas do not cover the vertices");
    out.pop_back();
    EXPECT_EQ(error_of([&] { model.skin_vertices(palette, nullptr, out); }),
              "model replacement: the skinned vertices do not match the model");
}

TEST(ReplacementModel, GpuSkinnableOnlyWhenEverythingFits) {
    ReplacementModel base;
    // The copies below are made from this finished base, so each differs from it in one respect
    // only.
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
    // Bone 5 needs a palette of at least 6, and 128 entries is the largest size accepted. Shapes
    // or a lack of triangles rule a model out even with a palette that suits the base. Nine bone
    // boxes need nine entries, although the vertex itself uses only bone 5.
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
    ASSERT_TRUE(model.posed_bounds(palette, lo, hi));
    EXPECT_EQ(lo, (std::array<float, 3>{-1, -1, -1}));
    // Bone 5 moves its box to x from 10 to 12. Joined with the box of bone 0, that gives -1 as the
    // lowest corner on each axis and (12, 3, 4) as the highest.
    EXPECT_EQ(hi, (std::array<float, 3>{12, 3, 4}));
    // Bones 1 to 4 are empty and need no palette entry; bone 5 does.
    palette.resize(5);
    EXPECT_EQ(error_of([&] { model.posed_bounds(palette, lo, hi); }),
              "model replacement: bone 5 outside the palette");
    // A model with no boxes at all is an error, not a false result.
    ReplacementModel unboxed;
    EXPECT_EQ(error_of([&] { unboxed.posed_bounds(palette, lo, hi); }),
              "model replacement: bounds of a model without bone boxes need the model importer, "
              "which is not built yet");
}

}  // namespace
}  // namespace tovik::gfx
