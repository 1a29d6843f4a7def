/*
 * Exercises palette building, chunk skinning and morphing on small models that go through the real
 * reader. model_of writes chunk specs to file bytes and parses them again, so the models have
 * passed the reader's own checks; a state no file can yield is made by editing the parsed model.
 * The second bone of two_bones shifts by (10, 20, 30), so an output position shows which bone
 * moved it. error_of gives the text of a throw, or an empty string, and texts are compared
 * exactly.
 */
#include "skm_skinning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "error_text.h"
#include "skm_fixture.h"

namespace tovik {
namespace {

using test::error_of;
using test::skm_vertex;
using test::SkmChunkSpec;

SkmMatrix identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}
SkmMatrix translation(float x, float y, float z) {
    SkmMatrix m = identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// Vertex i differs from the others only in x, which is 1 + i, so the output x identifies it. The
// strip stays at four slots whatever the vertex count, so a caller asking for three vertices has
// to replace it, as the blended case does.
SkmChunkSpec chunk_of(std::uint16_t program, std::size_t vertices = 4) {
    SkmChunkSpec spec;
    for (std::size_t i = 0; i < vertices; ++i)
        spec.vertices.push_back(skm_vertex(1.0f + i, 2, 3, 0, 0, 1, 0.5f, 0.25f));
    spec.rows = {{0, static_cast<std::uint16_t>(vertices), 140, 0}};
    spec.strip = {0, 1, 2, 3};
    spec.program = program;
    return spec;
}

SkmModel model_of(const std::vector<SkmChunkSpec>& specs, std::uint32_t bones = 2) {
    std::vector<std::vector<std::uint8_t>> chunks;
    std::vector<std::uint8_t> counts;
    for (const auto& spec : specs) {
        chunks.push_back(test::skm_chunk(spec));
        counts.push_back(static_cast<std::uint8_t>(spec.vertices.size()));
    }
    return read_skm_model(test::skm_file(chunks, counts), bones);
}

// context() hands out a raw pointer to the first entry's floats plus the entry count. The entries
// must not be empty, and the palette has to outlive the context without its vector being resized.
struct Palette {
    std::vector<SkmPaletteEntry> entries;
    SkinContext context() const {
        return {entries.front().data(), static_cast<std::uint32_t>(entries.size())};
    }
};

Palette two_bones() {
    const std::vector<SkmMatrix> pose = {identity(), translation(10, 20, 30)};
    const std::vector<SkmMatrix> offsets = {identity(), identity()};
    return {build_skm_palette(pose, offsets, {})};
}

TEST(SkmSkinning, PaletteProducts) {
    const std::vector<SkmMatrix> pose = {translation(1, 2, 3)};
    const std::vector<SkmMatrix> offsets = {translation(10, 0, 0)};
    const std::vector<SkmMatrix> extras = {translation(0, 100, 0)};
    const auto plain = build_skm_palette(pose, offsets, {});
    // Two translations multiply to the sum of their shifts, 1 + 10 in x. With no extras, the
    // position matrix at 0 and the normal matrix at 16 agree.
    EXPECT_EQ(plain[0][12], 11.0f);
    EXPECT_EQ(plain[0][16 + 12], 11.0f);
    const auto extra = build_skm_palette(pose, offsets, extras);
    EXPECT_EQ(extra[0][13], 102.0f);     // the position matrix takes the extra
    EXPECT_EQ(extra[0][16 + 13], 2.0f);  // the normal matrix does not
    EXPECT_EQ(error_of([&] { build_skm_palette(pose, {}, {}); }), "SKM palette count mismatch");
    SkmMatrix bad = identity();
    bad[5] = NAN;
    const std::vector<SkmMatrix> nan_pose = {bad};
    EXPECT_EQ(error_of([&] { build_skm_palette(nan_pose, offsets, {}); }),
              "SKM nonfinite input or arithmetic");
    // 3e38 is itself finite, but the summed shift of 6e38 is past the float maximum of about
    // 3.4e38, so here the result is refused and not an input.
    const std::vector<SkmMatrix> huge = {translation(3e38f, 0, 0)};
    EXPECT_EQ(error_of([&] { build_skm_palette(huge, huge, {}); }),
              "SKM nonfinite input or arithmetic");
}

// Every element of each of the three lists is read: an infinity or NaN in
// any one place refuses the palette, and a large, a denormal and a negative
// zero value in that place do not.
TEST(SkmSkinning, PaletteRefusesANonfiniteValueInAnyElement) {
    const float bad_values[] = {INFINITY, -INFINITY, NAN, -NAN};
    const float good_values[] = {1e30f, -1e30f, std::numeric_limits<float>::denorm_min(), -0.0f};
    for (int list = 0; list < 3; ++list) {
        for (int element = 0; element < 16; ++element) {
            const auto palette_with = [&](float value) {
                std::vector<SkmMatrix> lists[3] = {{identity(), identity()},
                                                   {identity(), identity()},
                                                   {identity(), identity()}};
                // The value goes into the second bone, so checking the first matrix of a list
                // alone would not pass.
                lists[list][1][element] = value;
                return error_of([&] { build_skm_palette(lists[0], lists[1], lists[2]); });
            };
            for (float value : bad_values) {
                EXPECT_EQ(palette_with(value), "SKM nonfinite input or arithmetic")
                    << list << ' ' << element << ' ' << value;
            }
            for (float value : good_values)
                EXPECT_EQ(palette_with(value), "") << list << ' ' << element << ' ' << value;
        }
    }
}

TEST(SkmSkinning, BranchesStripsAndWeights) {
    const Palette palette = two_bones();
    // Program 12 skins positions through its first bone; normals stay 0.
    const SkmMesh rigid =
        read_skm_meshes(model_of({chunk_of(12)}), palette.context(), std::nullopt);
    ASSERT_EQ(rigid.vertices.size(), 4u);
    // Ten floats per vertex: position with w in 0 to 3, normal in 4 to 6, uv in 8 and 9. Vertex 0
    // at (1, 2, 3) plus the shift (10, 20, 30) gives (11, 22, 33).
    EXPECT_EQ(rigid.vertices[0], (std::array<float, 10>{11, 22, 33, 1, 0, 0, 0, 0, 0.5f, 0.25f}));
    // Strip slots 0, 1, 2, 3 give (0, 1, 2) and (2, 1, 3).
    EXPECT_EQ(rigid.triangles, (std::vector<std::array<std::int32_t, 3>>{{0, 1, 2}, {2, 1, 3}}));
    EXPECT_EQ(rigid.triangle_chunks, (std::vector<std::int32_t>{0, 0}));

    const SkmMesh general =
        read_skm_meshes(model_of({chunk_of(24)}), palette.context(), std::nullopt);
    EXPECT_EQ(general.vertices[1], (std::array<float, 10>{12, 22, 33, 1, 0, 0, 1, 0, 0.5f, 0.25f}));

    // Two influences: each vertex is the weighted sum; one outside both stays 0.
    SkmChunkSpec blended = chunk_of(24, 3);
    // The first row starts one vertex in and covers vertex 1, the second covers vertex 0. Vertex 1
    // ends up on bone 0 with weight 0.5 and vertex 0 on bone 1 with 0.25, which leaves vertex 2
    // outside both.
    blended.rows = {{1, 1, 133, 1}, {0, 1, 140, 0}};
    blended.weights = {{0.25f}, {0.5f}};
    blended.strip = {0, 1, 2};
    const SkmMesh sum = read_skm_meshes(model_of({blended}), palette.context(), std::nullopt);
    // Weights that do not add up to 1 are not rescaled: 11 x 0.25 = 2.75 and 2 x 0.5 = 1.
    EXPECT_EQ(sum.vertices[0][0], (1.0f + 10.0f) * 0.25f);
    EXPECT_EQ(sum.vertices[1][0], 2.0f * 0.5f);
    EXPECT_EQ(sum.vertices[2][0], 0.0f);
    EXPECT_EQ(sum.vertices[2][8], 0.5f);  // uv is still copied

    struct Case {
        std::uint16_t program;
        MorphContext morph;
        const char* error;
    };
    // Programs 16 and 20 refuse to run without a base-shape context, a context of 3 is refused
    // even on program 24, and program 10 runs with none.
    const Case cases[] = {
        {16, std::nullopt, "SKM morph program requires explicit base-shape context"},
        {16, MorphContext{0}, ""},
        {20, std::nullopt, "SKM morph program requires explicit base-shape context"},
        {22, MorphContext{0}, ""},
        {24, MorphContext{3}, "SKM active morph targets are not supported"},
        {6, std::nullopt, "SKM microprogram has no recovered model-space skinning contract"},
        {10, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] {
                      read_skm_meshes(model_of({chunk_of(c.program)}), palette.context(), c.morph);
                  }),
                  c.error)
            << c.program;
    }
    EXPECT_EQ(
        error_of([&] { read_skm_meshes(model_of({blended}), palette.context(), std::nullopt); }),
        "");
    blended.program = 8;
    EXPECT_EQ(
        error_of([&] { read_skm_meshes(model_of({blended}), palette.context(), std::nullopt); }),
        "SKM microprogram requires single-bone render branch");
    // A single influence with a weight other than 1 cannot come from a file;
    // the skinning still refuses it.
    SkmModel odd = model_of({chunk_of(24)});
    // The influence holds one weight per vertex, so changing vertex 2 alone shows that the check
    // goes past the first weight.
    odd.chunks[0].influences[0].weights[2] = 0.5f;
    EXPECT_EQ(error_of([&] { read_skm_meshes(odd, palette.context(), std::nullopt); }),
              "SKM single influence must use implicit weight one");
    // The pointer still reaches both entries, but the count says one, so the chunk's bone 1 is out
    // of range by the count alone.
    const SkinContext one_bone{palette.entries.front().data(), 1};
    EXPECT_EQ(error_of([&] { read_skm_meshes(model_of({chunk_of(24)}), one_bone, std::nullopt); }),
              "SKM invalid skin influence");
}

// Each shape gets one 32-byte block of a single repeated value. A byte b acts as a delta of (b -
// 128) / 256: 255 gives 0.49609375 and 128 gives 0.
MorphData face_data(std::uint8_t byte, std::size_t shapes = 1) {
    MorphData data;
    data.kind = 0;
    data.chunk_count = 1;
    for (std::size_t s = 0; s < shapes; ++s)
        data.shapes.push_back({std::vector<std::uint8_t>(32, byte)});
    return data;
}

TEST(SkmSkinning, Morphs) {
    const SkmModel face = model_of({chunk_of(20)});
    SkmModel out;
    // False means nothing was applied: a lone target of weight 0 counts the same as an empty list.
    EXPECT_FALSE(apply_skm_morph(face, face_data(255), {{0, 0.0f}}, out));
    EXPECT_FALSE(apply_skm_morph(face, face_data(255), {}, out));
    ASSERT_TRUE(apply_skm_morph(face, face_data(255), {{0, 2.0f}}, out));
    EXPECT_EQ(out.chunks[0].vertices[0].position[0], 1.0f + 0.49609375f * 2.0f);
    EXPECT_EQ(out.chunks[0].vertices[0].normal[2], 1.0f + 0.49609375f * 2.0f);
    EXPECT_EQ(out.chunks[0].vertices[0].normal[0], 0.0f);  // not a morphed component
    // The delta is zero but the weight is not, so the call still reports true and fills out with
    // unchanged positions.
    ASSERT_TRUE(apply_skm_morph(face, face_data(128), {{0, 1.0f}}, out));
    EXPECT_EQ(out.chunks[0].vertices[3].position, face.chunks[0].vertices[3].position);

    // Hand: dense 48-byte blocks, weights (0, 0.5) apply both.
    SkmModel hand = model_of({chunk_of(16)});
    MorphData hand_data;
    hand_data.kind = 1;
    hand_data.chunk_count = 1;
    hand_data.shapes = {{std::vector<std::uint8_t>(48, 192)}, {std::vector<std::uint8_t>(48, 64)}};
    ASSERT_TRUE(apply_skm_morph(hand, hand_data, {{0, 0.0f}, {1, 0.5f}}, out));
    // Byte 192 is a delta of 0.25 and 64 one of -0.25, so y becomes 2 - 0.125 = 1.875. One active
    // target is enough for the call to return true.
    EXPECT_EQ(out.chunks[0].vertices[0].position[1], 2.0f + (0.25f * 0.0f + -0.25f * 0.5f));
    EXPECT_FALSE(apply_skm_morph(hand, hand_data, {{0, 0.0f}, {1, 0.0f}}, out));

    struct Case {
        const char* what;
        std::function<bool()> call;
        const char* error;
    };
    const Case cases[] = {
        {"shape index",
         [&] {
             return apply_skm_morph(face, face_data(1), {{1, 1.0f}}, out);
         },
         "SKM morph shape index outside table"},
        {"too many face targets",
         [&] {
             // All nine targets name the valid shape 0, so their number is what gets refused.
             return apply_skm_morph(face, face_data(1, 9), MorphTargets(9, {0, 1.0f}), out);
         },
         "SKM morph target limit"},
        {"subnormal weight",
         [&] {
             // 1e-40 is below the smallest normal float, about 1.18e-38. It is refused, not
             // treated as weight 0.
             return apply_skm_morph(face, face_data(1), {{0, 1e-40f}}, out);
         },
         "SKM unsupported morph scalar or arithmetic"},
        {"hand data on a face chunk",
         [&] {
             return apply_skm_morph(face, hand_data, {{0, 1.0f}}, out);
         },
         "SKM shape kind does not match microprogram"},
        {"absent hand block",
         [&] {
             MorphData sparse = hand_data;
             sparse.shapes[0][0].reset();
             return apply_skm_morph(hand, sparse, {{0, 1.0f}}, out);
         },
         "SKM dense hand shape has absent block"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.call), c.error) << c.what;

    // Morphed decoding runs the morph programs with the base-shape context.
    const Palette palette = two_bones();
    SkmModel scratch;
    SkmMesh mesh;
    // Morphs into scratch, then skins that: x is 1.9921875 after the delta and bone 1 adds 10. The
    // caller passes no MorphContext, though program 20 needs one when read_skm_meshes is called
    // directly.
    read_skm_meshes_morphed(face, palette.context(), face_data(255), {{0, 2.0f}}, scratch, mesh);
    EXPECT_EQ(mesh.vertices[0][0], 10.0f + (1.0f + 0.49609375f * 2.0f));
}

}  // namespace
}  // namespace tovik
