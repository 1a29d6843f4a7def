/*
 * Feeds hand-made sprite batches to build_particle_vertices and checks the vertices, runs and copy
 * boxes that it puts into a ParticleDrawList. Batches with the heat-haze program go to a vertex
 * list of their own and add boxes to copy from the target; the others share one list. A batch that
 * has sprites adds a run with its first vertex, vertex count, texture and blend index. Sprite
 * corners are given in 1/16 pixel and become clip-space positions through the target size passed
 * in. A batch that cannot be drawn must raise an error and not be dropped silently.
 */
#include "particle_draw_list.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "error_text.h"

namespace particle_draw_list_test {
using namespace tovik;
using particle::ParticleSprite;
using particle::ParticleSpriteBatch;

// Texture pointers are only carried through to the runs, never used.
std::array<char, 2> texture_storage;
gfx::Texture* const kTextureA = reinterpret_cast<gfx::Texture*>(&texture_storage[0]);
gfx::Texture* const kTextureB = reinterpret_cast<gfx::Texture*>(&texture_storage[1]);
// Made-up addresses that serve as keys: lookup compares them, and nothing in these tests reads
// through them.
const auto* const kDefinitionA = reinterpret_cast<const particle::ParticleDefinition*>(0x10);
const auto* const kDefinitionB = reinterpret_cast<const particle::ParticleDefinition*>(0x20);

gfx::Texture* lookup(const particle::ParticleDefinition* definition) {
    if (definition == kDefinitionA) return kTextureA;
    if (definition == kDefinitionB) return kTextureB;
    // An unknown or null definition has no texture, which the refusal cases use to bring about
    // that error.
    return nullptr;
}

ParticleSprite sprite(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    ParticleSprite s;
    s.xy0 = {x0, y0};
    s.xy1 = {x1, y1};
    // The texture coordinates are divided by the third value, so it is 1 here and not 0.
    s.stq0 = {1.0f, 1.0f, 1.0f};
    s.stq1 = {1.0f, 1.0f, 1.0f};
    return s;
}

ParticleSpriteBatch batch(const particle::ParticleDefinition* definition, std::uint32_t program,
                          std::uint64_t blend, std::vector<ParticleSprite> sprites) {
    ParticleSpriteBatch b;
    b.definition = definition;
    b.program = program;
    b.blend = blend;
    b.sprites = std::move(sprites);
    return b;
}

// Copies one vertex out of the flat list. It does not check the range, so callers first assert the
// size of the list.
std::vector<float> vertex(const std::vector<float>& floats, std::size_t index, std::size_t stride) {
    return {floats.begin() + static_cast<std::ptrdiff_t>(index * stride),
            floats.begin() + static_cast<std::ptrdiff_t>((index + 1) * stride)};
}

TEST(BuildParticleVertices, SpriteBecomesTwoClipSpaceTriangles) {
    // 640 x 480 target; corners at pixels (160, 120) and (480, 360).
    ParticleSprite s = sprite(160 * 16, 120 * 16, 480 * 16, 360 * 16);
    // Depth is divided by 2^24, so 0x800000 becomes 0.5.
    s.z1 = 0x800000;
    // The third value divides the first two: {1, 2, 2} gives 0.5 and 1, and {3, 1, 4} gives 0.75
    // and 0.25.
    s.stq0 = {1.0f, 2.0f, 2.0f};
    s.stq1 = {3.0f, 1.0f, 4.0f};
    s.colour = {128, 64, 255, 0};
    ParticleDrawList list;
    build_particle_vertices({batch(kDefinitionA, 0x5E0, 0x8000000044, {s})}, lookup, false, false,
                            640.0f, 480.0f, list);
    ASSERT_EQ(list.particle_vertices.size(), 6 * kParticleVertexFloats);
    EXPECT_TRUE(list.heat_haze_vertices.empty());
    EXPECT_TRUE(list.copy_boxes.empty());
    // A colour byte of 128 stands for 1.0, so 64 gives 0.5 and 255 gives 255 / 128 = 1.9921875,
    // with no clamp to 1.
    const std::vector<float> colour = {1.0f, 0.5f, 1.9921875f, 0.0f};
    // The corners run top left, top right, bottom left, then bottom left, top right, bottom right;
    // the two triangles share the diagonal between bottom left and top right.
    const std::array<std::array<float, 5>, 6> expected = {{
        {-0.5f, 0.5f, 0.5f, 0.5f, 1.0f},
        {0.5f, 0.5f, 0.5f, 0.75f, 1.0f},
        {-0.5f, -0.5f, 0.5f, 0.5f, 0.25f},
        {-0.5f, -0.5f, 0.5f, 0.5f, 0.25f},
        {0.5f, 0.5f, 0.5f, 0.75f, 1.0f},
        {0.5f, -0.5f, 0.5f, 0.75f, 0.25f},
    }};
    for (std::size_t i = 0; i < 6; ++i) {
        std::vector<float> want(expected[i].begin(), expected[i].end());
        want.insert(want.end(), colour.begin(), colour.end());
        EXPECT_EQ(vertex(list.particle_vertices, i, kParticleVertexFloats), want) << i;
    }
}

TEST(BuildParticleVertices, DepthIsReadUnsigned) {
    ParticleSprite s = sprite(0, 0, 16, 16);
    s.z1 = -1;
    ParticleDrawList list;
    build_particle_vertices({batch(kDefinitionA, 0x8A0, 0x8000000068, {s})}, lookup, false, false,
                            1.0f, 1.0f, list);
    // 0xffffffff rounds to 2^32 as a float: 256, not a small negative depth.
    EXPECT_EQ(list.particle_vertices[2], 256.0f);
}

TEST(BuildParticleVertices, RunsFollowBatchesAndSkipEmptyOnes) {
    const ParticleSprite s = sprite(0, 0, 16, 16);
    const std::vector<ParticleSpriteBatch> batches = {
        batch(kDefinitionA, 0x5E0, 0x8000000068, {s, s}),
        batch(kDefinitionB, 0x5E0, 0x8000000048, {}),
        batch(kDefinitionB, particle::kHeatHazeProgram, 0, {s}),
        batch(kDefinitionA, 0x8A0, 0x8000000042, {s}),
        batch(kDefinitionB, 0x8A0, 0x8000000046, {s}),
    };
    ParticleDrawList list;
    list.has_targets = true;
    list.width = 33;
    // Leftovers from an earlier build. The vertices and boxes must be replaced, not added to,
    // while the target fields set above must stay.
    list.particle_vertices.assign(100, 9.0f);
    list.copy_boxes.resize(4);
    build_particle_vertices(batches, lookup, true, true, 64.0f, 64.0f, list);
    struct Run {
        std::int32_t first, count;
        gfx::Texture* texture;
        std::int32_t blend;
    };
    // First vertices count within each list. The haze run starts at 0 in its own list, so the run
    // after it goes on at 12, where the first batch's two sprites ended. The empty second batch
    // leaves no run.
    const Run expected[] = {{0, 12, kTextureA, 1},
                            {0, 6, kTextureB, kHeatHazeBlend},
                            {12, 6, kTextureA, 4},
                            {18, 6, kTextureB, 3}};
    ASSERT_EQ(list.runs.size(), std::size(expected));
    for (std::size_t i = 0; i < list.runs.size(); ++i) {
        EXPECT_EQ(list.runs[i].first_vertex, expected[i].first) << i;
        EXPECT_EQ(list.runs[i].vertex_count, expected[i].count) << i;
        EXPECT_EQ(list.runs[i].texture, expected[i].texture) << i;
        EXPECT_EQ(list.runs[i].blend_index, expected[i].blend) << i;
    }
    // Four sprites in the shared list at six vertices each; the haze sprite is counted in its own
    // list below.
    EXPECT_EQ(list.particle_vertices.size(), 24 * kParticleVertexFloats);
    EXPECT_EQ(list.heat_haze_vertices.size(), 6 * kHeatHazeVertexFloats);
    EXPECT_EQ(list.copy_boxes.size(), 1u);
    // The target fields belong to whoever snapshots the targets.
    EXPECT_TRUE(list.has_targets);
    EXPECT_EQ(list.width, 33u);
}

TEST(BuildParticleVertices, HeatHazeCopyBoxesAreClampedToTheTarget) {
    struct Case {
        std::int32_t x0, y0, x1, y1;
        // Left and top round down, right and bottom round up, and the result is then clamped. In
        // the first case 168 / 16 = 10.5 gives 10, 324 / 16 = 20.25 gives 21, and 960 / 16 = 60 is
        // cut to 50.
        HazeCopyBox box;
    };
    // 100 x 50 target; coordinates in 1/16 pixel.
    const Case cases[] = {
        {168, -32, 324, 960, {10, 0, 0, 21, 50, 1}},   // partly off the top and bottom
        {324, 40, 168, 24, {10, 1, 0, 21, 3, 1}},      // corners in either order
        {3200, -16, 3200, -16, {100, 0, 0, 100, 0, 1}},  // wholly outside: empty
        {160, 160, 160, 160, {10, 10, 0, 10, 10, 1}},  // a point: empty
    };
    for (const Case& c : cases) {
        ParticleSprite s = sprite(c.x0, c.y0, c.x1, c.y1);
        ParticleDrawList list;
        build_particle_vertices({batch(kDefinitionA, particle::kHeatHazeProgram, 0, {s})}, lookup,
                                true, true, 100.0f, 50.0f, list);
        // A box with no area is still recorded, so the point and the sprite outside the target
        // also give one box.
        ASSERT_EQ(list.copy_boxes.size(), 1u);
        const HazeCopyBox& b = list.copy_boxes[0];
        EXPECT_EQ((std::array{b.left, b.top, b.front, b.right, b.bottom, b.back}),
                  (std::array{c.box.left, c.box.top, c.box.front, c.box.right, c.box.bottom,
                              c.box.back}))
            << c.x0 << "," << c.y0;
    }
}

TEST(BuildParticleVertices, HeatHazeVerticesCarryScreenCopyCoordinates) {
    // 32 / 16 = 2 pixels, so the sprite covers the whole 2 x 2 target and its corners land at -1
    // and 1.
    ParticleSprite s = sprite(0, 0, 32, 32);
    s.uv0 = {0.125f, 0.25f};
    s.uv1 = {0.5f, 0.75f};
    s.colour = {0, 0, 0, 128};
    ParticleDrawList list;
    build_particle_vertices({batch(kDefinitionA, particle::kHeatHazeProgram, 0, {s})}, lookup,
                            true, true, 2.0f, 2.0f, list);
    ASSERT_EQ(list.heat_haze_vertices.size(), 6 * kHeatHazeVertexFloats);
    // A vertex holds the position, the texture pair, the screen-copy pair and then the colour, 11
    // floats in all.
    const std::vector<float> first = {-1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.125f, 0.25f,
                                      0.0f,  0.0f, 0.0f, 1.0f};
    const std::vector<float> last = {1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.75f,
                                     0.0f, 0.0f,  0.0f, 1.0f};
    EXPECT_EQ(vertex(list.heat_haze_vertices, 0, kHeatHazeVertexFloats), first);
    EXPECT_EQ(vertex(list.heat_haze_vertices, 5, kHeatHazeVertexFloats), last);
    // (x1, y0) mixes the second corner's s with the first corner's t.
    EXPECT_EQ(list.heat_haze_vertices[1 * kHeatHazeVertexFloats + 5], 0.5f);
    EXPECT_EQ(list.heat_haze_vertices[1 * kHeatHazeVertexFloats + 6], 0.25f);
}

TEST(BuildParticleVertices, BatchesTheRendererCannotDrawAreRefused) {
    const ParticleSprite s = sprite(0, 0, 16, 16);
    struct Case {
        ParticleSpriteBatch batch;
        bool screen_fx;
        bool frame_copy;
        std::string error;
    };
    // The cases also fix the order of the checks. The first has both a bad blend and no texture,
    // and the blend is reported. Batches without sprites are refused as well, so the checks come
    // before empty ones are skipped. A heat-haze batch is not judged by its blend, and a missing
    // screen copy is reported before a missing frame copy.
    const Case cases[] = {
        {batch(nullptr, 0x5E0, 0x8000000045, {s}), true, true,
         "particle draw: RQ ALPHA_1 0000008000000045 (def+d0) is not hosted"},
        {batch(kDefinitionA, 0x5E0, 0, {}), true, true,
         "particle draw: RQ ALPHA_1 0000000000000000 (def+d0) is not hosted"},
        {batch(nullptr, 0x5E0, 0x8000000044, {}), true, true,
         "particle draw: no texture for the batch's definition"},
        {batch(nullptr, particle::kHeatHazeProgram, 0x8000000045, {s}), true, true,
         "heat-haze draw: no texture for the batch's definition"},
        {batch(kDefinitionA, particle::kHeatHazeProgram, 0, {s}), false, false,
         "heat-haze draw: ScreenFxBuf (0037bd40) was not copied"},
        {batch(kDefinitionA, particle::kHeatHazeProgram, 0, {s}), true, false,
         "heat-haze draw: no frame copy for Cd (0037bd40)"},
    };
    for (const Case& c : cases) {
        ParticleDrawList list;
        EXPECT_EQ(test::error_of([&] {
                      build_particle_vertices({c.batch}, lookup, c.screen_fx, c.frame_copy, 64.0f,
                                              64.0f, list);
                  }),
                  c.error);
    }
    // An empty lookup counts as finding no texture, even for a definition that the usual lookup
    // knows.
    ParticleDrawList list;
    EXPECT_EQ(test::error_of([&] {
                  build_particle_vertices({batch(kDefinitionA, 0x5E0, 0x8000000044, {s})}, {},
                                          true, true, 64.0f, 64.0f, list);
              }),
              "particle draw: no texture for the batch's definition");
}

}  // namespace particle_draw_list_test
