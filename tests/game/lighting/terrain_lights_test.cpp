/*
 * Checks how point lights are picked for a piece of terrain and baked into its vertex colours.
 * Hand-built pools and tables go through select_terrain_lights, and the lights that come out are
 * compared with worked values. The later stages start from hand-made lights: terrain_bounds_sphere
 * gives the sphere that both the reach mask and the relight take, and the relight reads base bytes
 * and writes floats into the vertices. Errors are compared as whole texts through error_of. The
 * memo switch takes no object, so the test that turns it on turns it off again before it ends.
 */
#include "terrain_lights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "error_text.h"
#include "ranked_indices.h"

namespace tovik {
namespace terrain_lights_test {

using test::error_of;

// The result lists positions, not values: in {3, 1, 2} the smallest value sits at index 1, then
// index 2, then index 0.
TEST(RankedIndices, AscendingWithTheQuicksortsOrder) {
    EXPECT_EQ(ranked_indices(std::vector<float>{3, 1, 2}), (std::vector<std::uint64_t>{1, 2, 0}));
    EXPECT_TRUE(ranked_indices(std::vector<float>{}).empty());
    std::mt19937 rng(7);
    // Sizes 6 and 7 lie on either side of the insertion sort limit described below.
    for (const std::size_t n : {6u, 7u, 8u, 40u, 41u, 500u}) {
        std::vector<float> values(n);
        for (float& v : values) v = static_cast<float>(rng() % 16);  // many ties
        const std::vector<std::uint64_t> order = ranked_indices(values);
        std::vector<std::uint64_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        // Sorted, the answer must read 0 to n - 1, so each index occurs exactly once. This is an
        // ASSERT because the next loop uses the indices to read values.
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(sorted[i], i);
        for (std::size_t i = 1; i < n; ++i) ASSERT_LE(values[order[i - 1]], values[order[i]]);
    }
    // Below seven elements the sort is an insertion sort: ties keep their order.
    EXPECT_EQ(ranked_indices(std::vector<float>{2, 1, 2, 1}),
              (std::vector<std::uint64_t>{1, 3, 0, 2}));
}

// A light set whose point pool holds the given lights, all in the table.
struct Scene {
    LevelLights lights;
    LightTable table;
};

// Row i and entry i both name slot i of the point pool. The entries copy range, intensity and
// position here, so a test that changes those fields must do it before this call.
Scene scene_of(const std::vector<LevelLight>& points) {
    Scene s;
    s.lights.point_pool = points;
    for (std::uint64_t i = 0; i < points.size(); ++i) {
        s.table.rows.push_back({kPointPool, i, 3});
        s.table.entries.push_back(
            {points[i].type, i, points[i].range, points[i].inverse_intensity, points[i].position});
    }
    return s;
}

LevelLight point(float x, float range, float inverse) {
    LevelLight l;
    l.id = 1;
    l.enabled = 1;
    l.type = kPointLightTypeBit;
    l.class_code = kPointLightClass;
    l.position = {x, 0.0f, 0.0f, 1.0f};
    l.range = range;
    l.inverse_intensity = inverse;
    l.colour = {1.0f, 0.5f, 0.25f, 0.0f};
    return l;
}

// The box spans -1 to 1, and seven lights can reach it while six may stay. The one at x = 5 is the
// furthest of the seven and drops out.
TEST(TerrainLights, SelectionKeepsTheSixBestRanked) {
    std::vector<LevelLight> points;
    for (int i = 0; i < 7; ++i) points.push_back(point(static_cast<float>(i), 20.0f, 1.0f));
    points.push_back(point(1000.0f, 5.0f, 0.0f));  // out of reach whatever its score
    points[6].position[0] = 0.5f;                  // second nearest
    points[3].class_code = kDefaultRangeLightClass;
    Scene s = scene_of(points);
    std::vector<TerrainLight> out;
    select_terrain_lights(s.lights, s.table, {-1, -1, -1, 1}, {1, 1, 1, 1}, 4, out);
    ASSERT_EQ(out.size(), 6u);
    const std::vector<float> want_x = {0.0f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(out[i].position[0], want_x[i]) << i;
    // Full intensity becomes 128, so the colour 1, 0.5, 0.25 of point() turns into 128, 64, 32.
    EXPECT_EQ(out[0].colour, (std::array<float, 3>{128.0f, 64.0f, 32.0f}));
    // Entry 4 is the light at x = 3. Its record holds a range of 20, but its class makes the reach
    // 8.
    EXPECT_EQ(out[4].reach, 8.0f);  // the default range

    struct Case {
        const char* what;
        std::uint32_t mask;
        std::array<float, 4> low;
        const char* error;
    };
    for (const Case& c : {Case{"mask", 2, {0, 0, 0, 0}, "only the terrain mask 4 is hosted"},
                          Case{"bounds", 4, {NAN, 0, 0, 0}, "bounds not finite"}})
        EXPECT_EQ(error_of([&] {
                      select_terrain_lights(s.lights, s.table, c.low, {1, 1, 1, 1}, c.mask, out);
                  }),
                  std::string("terrain point lights: ") + c.error)
            << c.what;
    // The class is read from the pool, not from the table entry, so changing it after scene_of
    // still takes effect.
    s.lights.point_pool[0].class_code = 0x123;
    EXPECT_EQ(error_of([&] {
                  select_terrain_lights(s.lights, s.table, {-1, -1, -1, 1}, {1, 1, 1, 1}, 4, out);
              }),
              "terrain point lights: listed light with an unsupported range method");
    // Slot 0 still has its unsupported class, so this message also shows that the sizes are
    // compared before any light is looked at.
    s.table.entries.resize(257);
    EXPECT_EQ(error_of([&] {
                  select_terrain_lights(s.lights, s.table, {-1, -1, -1, 1}, {1, 1, 1, 1}, 4, out);
              }),
              "terrain point lights: light table rows and entries differ");
}

// The sphere has its centre at 0 and radius 2. Light 0 is 5 away and 3 + 2 just gets there, light
// 1 manages only 2.5 + 2, and light 2 sits on the centre, so bits 0 and 2 are set.
TEST(TerrainLights, ReachMaskCountsATouchAsReaching) {
    const TerrainSphere sphere = terrain_bounds_sphere({-2, 0, 0}, {2, 0, 0});
    EXPECT_EQ(sphere.radius, 2.0f);
    std::vector<TerrainLight> lights(3);
    lights[0].position = {5.0f, 0, 0};
    lights[0].reach = 3.0f;  // exactly touching
    lights[1].position = {5.0f, 0, 0};
    lights[1].reach = 2.5f;
    lights[2].position = {0, 0, 0};
    EXPECT_EQ(terrain_reach_mask(lights, sphere), 0b101u);
    EXPECT_EQ(terrain_reach_mask({}, sphere), 0u);
    EXPECT_EQ(error_of([&] { terrain_reach_mask(std::vector<TerrainLight>(33), sphere); }),
              "terrain point lights: more than 32 lights for a reach mask");
    // A box with a NaN still returns a sphere, only marked as failed. The error comes when the
    // mask is asked for.
    const TerrainSphere failed = terrain_bounds_sphere({NAN, 0, 0}, {1, 1, 1});
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(error_of([&] { terrain_reach_mask(lights, failed); }),
              "terrain point lights: WX value not a number");
}

TEST(TerrainLights, SpansAddTheLightsToTheBaseColours) {
    std::vector<TerrainVertex> vertices(4, TerrainVertex{});
    const float xs[] = {0.0f, 1.0f, 3.0f, 9.0f};
    for (int i = 0; i < 4; ++i) vertices[i][0] = xs[i];
    // Three bytes per vertex, matching the floats 8 to 10 of each vertex after division by 128.
    const std::vector<std::uint8_t> base = {10, 20, 30, 200, 200, 200, 0, 0, 0, 5, 5, 5};
    const TerrainSphere sphere = terrain_bounds_sphere({0, 0, 0}, {9, 0, 0});
    TerrainLight light;
    light.reach = 2.0f;
    light.attenuation_start = 2.0f;  // k saturates: full colour inside, none beyond
    light.colour = {100.0f, -30.0f, 0.0f};
    relight_terrain_span(std::span(&light, 1), sphere, 4, base, vertices);
    EXPECT_EQ(vertices[0][8], 110.0f / 128.0f);
    // The two ends differ: -10 is stored as byte 246, while a sum above 255 stays at 255.
    EXPECT_EQ(vertices[0][9], static_cast<std::uint8_t>(20 - 30) / 128.0f);  // wraps below zero
    EXPECT_EQ(vertices[1][8], 255.0f / 128.0f);                              // 300 stores 255
    EXPECT_EQ(vertices[2][8], 0.0f);
    // Each relight starts from the base bytes and not from the colours already in the vertices, so
    // repeated calls do not add up.
    relight_terrain_span({}, sphere, 4, base, vertices);  // no light: the base again
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(vertices[i][8 + j], base[3 * i + j] / 128.0f);
    EXPECT_EQ(error_of([&] { relight_terrain_span({}, sphere, 3, base, vertices); }),
              "terrain point lights: relight spans differ from the batch");
}

TEST(TerrainLights, TheMemoChangesNoColour) {
    std::mt19937 rng(155);
    std::uniform_real_distribution<float> at(-20.0f, 20.0f);
    std::vector<TerrainVertex> vertices(2000, TerrainVertex{});
    for (TerrainVertex& v : vertices) v = {at(rng), at(rng), at(rng)};
    std::vector<std::uint8_t> base(3 * vertices.size(), 40);
    std::vector<TerrainLight> lights(6);
    for (TerrainLight& l : lights) {
        l.position = {at(rng), at(rng), at(rng)};
        // Reaches run from 4 to 14 in a box 40 wide, so a light covers only part of the vertices.
        l.reach = 4.0f + std::abs(at(rng)) / 2.0f;
        l.attenuation_start = 1.0f;
        l.colour = {90.0f, 60.0f, 30.0f};
    }
    const TerrainSphere sphere = terrain_bounds_sphere({-20, -20, -20}, {20, 20, 20});
    // Both runs start from equal copies, and the comparison is exact, with no tolerance for
    // rounding.
    std::vector<TerrainVertex> off = vertices, on = vertices;
    set_terrain_light_memo(false);
    relight_terrain_span(lights, sphere, off.size(), base, off);
    set_terrain_light_memo(true);
    relight_terrain_span(lights, sphere, on.size(), base, on);
    set_terrain_light_memo(false);
    EXPECT_EQ(on, off);
    EXPECT_NE(off, vertices);  // some vertex was lit
}

}  // namespace terrain_lights_test
}  // namespace tovik
