/*
 * Checks which lights a camera's light table lists, and the fog terms, frame snapshot and colour
 * patch registry used beside it. A table flattens the pools, places enabled lights against the
 * view and keeps those that pass as rows with entries; refs lead from a flat copy back to its pool
 * and slot. Fog values read through the snapshot stay those of the frame it was taken in until
 * take_frame_snapshot runs again.
 */
#include "light_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

#include "error_text.h"
#include "light_table_cases.h"

namespace tovik {
namespace light_table_test {

using test::error_of;

float from(std::uint32_t b) {
    return std::bit_cast<float>(b);
}

// Two free point slots and one free spot slot; the directional and ambient pools stay empty. A
// test claims a slot by setting its id, enabled flag, type and class code.
LevelLights empty_set() {
    LevelLights lights;
    lights.point_pool.assign(2, LevelLight{});
    lights.spot_pool.assign(1, LevelLight{});
    return lights;
}

#ifdef TOVIK_HAVE_LIGHT_TABLE_CASES

LevelLights generated_lights() {
    LevelLights lights;
    for (std::size_t i = 0; i < test::kLightTableLightCount; ++i) {
        const test::LightTableCaseLight& c = test::kLightTableLights[i];
        std::vector<LevelLight>& pool = light_pool(lights, c.pool);
        // The pool must grow before a reference into it is taken, since resize may move its
        // storage. Slots that the case data skips become default lights.
        if (pool.size() <= c.slot) pool.resize(c.slot + 1);
        LevelLight& l = pool[c.slot];
        l.id = c.slot + 1;
        l.class_code = c.class_code;
        l.enabled = c.enabled;
        l.type = c.type;
        for (int k = 0; k < 4; ++k) l.position[k] = from(c.position[k]);
        l.range = from(c.range);
        l.inverse_intensity = static_cast<float>(i);  // marks the record in the table
    }
    return lights;
}

TEST(LightTable, RandomCamerasListTheLightsABruteForceClassificationFinds) {
    const LevelLights lights = generated_lights();
    for (std::size_t k = 0; k < test::kLightTableCameraCount; ++k) {
        SCOPED_TRACE(k);
        const test::LightTableCaseCamera& c = test::kLightTableCameras[k];
        ConsoleMatrix view;
        for (int i = 0; i < 16; ++i) view[i] = from(c.view[i]);
        CameraLens lens{from(c.lens[0]), from(c.lens[1]), from(c.lens[2]), from(c.lens[3]),
                        c.orthographic,  from(c.lens[4]), from(c.lens[5]), from(c.lens[6]),
                        from(c.lens[7]), from(c.lens[8]), from(c.lens[9])};
        const LightTable table = build_light_table(lights, view, lens);
        std::vector<VisibleLight> want;
        for (std::size_t r = c.first_row; r < c.first_row + c.row_count; ++r)
            want.push_back({test::kLightTableRows[r].pool, test::kLightTableRows[r].slot,
                            test::kLightTableRows[r].light_class});
        // Rows must match in order as well as content. A mismatch ends the test here, because the
        // loop below indexes entries by row.
        ASSERT_EQ(table.rows, want);
        ASSERT_EQ(table.entries.size(), want.size());
        for (std::size_t r = 0; r < want.size(); ++r) {
            // Each entry points at its own record's flat copy.
            const LightTableEntry& e = table.entries[r];
            EXPECT_EQ(table.refs[e.flat_index], (FlatLightRef{want[r].pool, want[r].slot}));
            // The value is the light's index in the case list, which no other light shares, so a
            // match proves which record the entry was filled from.
            EXPECT_EQ(e.inverse_intensity,
                      light_pool(lights, want[r].pool)[want[r].slot].inverse_intensity);
        }
    }
}

#endif  // TOVIK_HAVE_LIGHT_TABLE_CASES

TEST(LightTable, FlattenedPoolsRunPointSpotDirectionalWithFreeSlots) {
    LevelLights lights = empty_set();
    lights.directional_pool.assign(1, LevelLight{});
    lights.ambient_pool.assign(1, LevelLight{});
    lights.spot_pool[0].range = 5.0f;
    const LightTable table = build_full_light_table(lights);
    EXPECT_TRUE(table.has_lights);
    EXPECT_TRUE(table.rows.empty() && table.entries.empty());
    // Flat indices run through the pools without gaps: points 0 and 1, spot 2, directional 3. Free
    // slots take their place too, and the ambient light is left out. That has_lights is true here
    // shows that it does not depend on an enabled light.
    EXPECT_EQ(table.refs,
              (std::vector<FlatLightRef>{
                  {kPointPool, 0}, {kPointPool, 1}, {kSpotPool, 0}, {kDirectionalPool, 0}}));
    EXPECT_EQ(table.flat_lights[2].range, 5.0f);
    EXPECT_FALSE(build_full_light_table(LevelLights{}).has_lights);
}

TEST(LightTable, ProjectionAndClassificationEdges) {
    // The figure lens is orthographic, 640 by 480. Depth 0 maps to -1 and depth 1000 to 1000 * 2 /
    // 1000 - 1 = 1.
    const ConsoleMatrix figure = camera_projection(default_figure_lens(0.5f));
    EXPECT_EQ(figure[0], 2.0f / 640.0f);
    EXPECT_EQ(figure[5], 2.0f / 480.0f);
    EXPECT_EQ(figure[10], 2.0f / 1000.0f);
    EXPECT_EQ(figure[14], -1.0f);
    EXPECT_EQ(figure[15], 1.0f);

    CameraLens lens{0.0f, 1.0f, 100.0f, 1.0f};
    EXPECT_EQ(error_of([&] { camera_projection(lens); }),
              "level lights: degenerate camera projection");
    lens.half_angle = std::nanf("");
    EXPECT_EQ(error_of([&] { camera_projection(lens); }), "level lights: camera values not finite");
    // The orthographic projection accepts a NaN half angle because it does not need the angle.
    // Placement refuses it, since the radius of the view sphere depends on the angle's cosine.
    CameraLens ortho = default_figure_lens(std::nanf(""));
    EXPECT_NO_THROW(camera_projection(ortho));
    LevelLights lights = empty_set();
    EXPECT_EQ(error_of([&] { place_level_lights(lights, kConsoleIdentity, ortho); }),
              "level lights: camera half angle not finite");
    ortho.ortho_height = 0.0f;
    EXPECT_EQ(error_of([&] { camera_projection(ortho); }),
              "level lights: degenerate orthographic projection");

    // An orthographic box of half width 1 (scale 1, width 2): a spot light
    // exactly on its x boundary counts as inside.
    CameraLens box = default_figure_lens(0.5f);
    box.ortho_width = 2.0f;
    box.ortho_height = 2.0f;
    box.ortho_far = 10.0f;
    LevelLight& spot = lights.spot_pool[0];
    spot.id = 1;
    spot.enabled = 1;
    spot.type = kSpotLightType;
    spot.class_code = kSpotLightClass;
    spot.position = {1.0f, 0.0f, 5.0f, 1.0f};
    // The third value of a row is the light's class: 3 inside the view volume, 2 when just the
    // view sphere holds the light. A light beyond both gets no row.
    EXPECT_EQ(place_level_lights(lights, kConsoleIdentity, box),
              (std::vector<VisibleLight>{{kSpotPool, 0, 3}}));
    spot.position = {1.5f, 5.0f, 0.0f, 1.0f};
    // With no range, the light's position alone decides. It lies 1.5 from the sphere's centre and
    // the radius is about 5.7; at x = 40 it is beyond the sphere and is dropped.
    spot.range = 0.0f;
    // Outside; the view sphere (radius 5 / cos 0.5 around (0, 5, 0)) still
    // holds the light.
    EXPECT_EQ(place_level_lights(lights, kConsoleIdentity, box),
              (std::vector<VisibleLight>{{kSpotPool, 0, 2}}));
    spot.position = {40.0f, 5.0f, 0.0f, 1.0f};
    EXPECT_TRUE(place_level_lights(lights, kConsoleIdentity, box).empty());
    spot.class_code = 0x4D1234;
    EXPECT_EQ(error_of([&] { place_level_lights(lights, kConsoleIdentity, box); }),
              "level lights: enabled light with an unsupported range method (vtable 004d1234)");
    // The valid class code must come back first, or the range method error would hide the position
    // check.
    spot.class_code = kSpotLightClass;
    spot.position[0] = std::nanf("");
    EXPECT_EQ(error_of([&] { place_level_lights(lights, kConsoleIdentity, box); }),
              "level lights: light position not finite");
    spot.position = {0.0f, 0.0f, 5.0f, 1.0f};
    // The copy keeps the spot's id, enabled flag and position, so it is placed like the spot
    // itself. Its type then disagrees with its pool, and building the table refuses it.
    lights.point_pool[0] = spot;
    lights.point_pool[0].type = kDirectionalLightType;
    EXPECT_EQ(error_of([&] { build_light_table(lights, kConsoleIdentity, box); }),
              "level lights: directional light in the point pool in the table");
    lights.point_pool[0].type = kSpotLightType;
    EXPECT_EQ(error_of([&] { build_light_table(lights, kConsoleIdentity, box); }),
              "level lights: spot-typed light outside the spot pool in the table");
}

// A table kept between frames is refilled, not appended to, and keeps its
// storage: a fill never shrinks what the caller reserved.
TEST(LightTable, ATableKeptBetweenFramesIsRefilledInPlace) {
    LevelLights lights;
    auto add = [&](std::uint8_t pool, std::uint8_t type, std::uint32_t class_code,
                   ConsoleVector position) {
        LevelLight l;
        l.id = static_cast<std::uint32_t>(light_pool(lights, pool).size() + 1);
        l.enabled = 1;
        l.type = type;
        l.class_code = class_code;
        l.range = 2.0f;
        l.position = position;
        l.inverse_intensity = static_cast<float>(l.id);
        light_pool(lights, pool).push_back(l);
    };
    // Under the identity view the box below covers x from -1 to 1 and depth 0 to 10. It holds the
    // first point light and the spot, while the second point light at x = 90 is far outside.
    add(kPointPool, kPointLightTypeBit, kPointLightClass, {0.5f, 0.0f, 5.0f, 1.0f});
    add(kPointPool, kPointLightTypeBit, kPointLightClass, {90.0f, 0.0f, 5.0f, 1.0f});
    add(kSpotPool, kSpotLightType, kSpotLightClass, {-0.5f, 0.0f, 3.0f, 1.0f});
    add(kDirectionalPool, kDirectionalLightType, kDirectionalLightClass, {0, 0, 0, 1});
    CameraLens near_box = default_figure_lens(0.5f);
    near_box.ortho_width = 2.0f;
    near_box.ortho_height = 2.0f;
    near_box.ortho_far = 10.0f;
    ConsoleMatrix moved = kConsoleIdentity;
    moved[12] = -90.0f;  // the second point light comes into view, the others leave

    LightTable kept;
    constexpr std::size_t kReserved = 64;
    kept.rows.reserve(kReserved);
    kept.flat_lights.reserve(kReserved);
    kept.entries.reserve(kReserved);
    kept.refs.reserve(kReserved);
    // A fill that reallocated or swapped in another vector would change these addresses, even if
    // the capacity happened to match.
    const VisibleLight* rows = kept.rows.data();
    const FlatLight* flat = kept.flat_lights.data();
    const LightTableEntry* entries = kept.entries.data();
    const FlatLightRef* refs = kept.refs.data();
    // Alternating the views makes the row count go 3, 2, 3, 2, so a shorter fill follows a longer
    // one and leftovers would show against the fresh table.
    for (const ConsoleMatrix& view : {kConsoleIdentity, moved, kConsoleIdentity, moved}) {
        build_light_table(lights, view, near_box, kept);
        const LightTable fresh = build_light_table(lights, view, near_box);
        EXPECT_EQ(kept.rows, fresh.rows);
        EXPECT_EQ(kept.flat_lights, fresh.flat_lights);
        EXPECT_EQ(kept.entries, fresh.entries);
        EXPECT_EQ(kept.refs, fresh.refs);
        EXPECT_EQ(kept.has_lights, fresh.has_lights);
        EXPECT_EQ(kept.rows.capacity(), kReserved);
        EXPECT_EQ(kept.flat_lights.capacity(), kReserved);
        EXPECT_EQ(kept.entries.capacity(), kReserved);
        EXPECT_EQ(kept.refs.capacity(), kReserved);
        EXPECT_EQ(kept.rows.data(), rows);
        EXPECT_EQ(kept.flat_lights.data(), flat);
        EXPECT_EQ(kept.entries.data(), entries);
        EXPECT_EQ(kept.refs.data(), refs);
    }
    // Comparing kept with fresh cannot reveal an error common to both overloads, so the rows are
    // also spelled out. The directional light is listed with class 1 in both views, although the
    // second one moves its position 90 units away.
    EXPECT_EQ(build_light_table(lights, kConsoleIdentity, near_box).rows,
              (std::vector<VisibleLight>{{kPointPool, 0, 3}, {kSpotPool, 0, 3}, {kDirectionalPool, 0, 1}}));
    EXPECT_EQ(build_light_table(lights, moved, near_box).rows,
              (std::vector<VisibleLight>{{kPointPool, 1, 3}, {kDirectionalPool, 0, 1}}));

    clear_light_table(kept);
    EXPECT_TRUE(kept.rows.empty() && kept.flat_lights.empty() && kept.entries.empty() &&
                kept.refs.empty() && !kept.has_lights);
    EXPECT_EQ(kept.refs.capacity(), kReserved);
}

TEST(LightTable, FogTermsMeetTheirValuesAtBothDistances) {
    struct Case {
        float a, b, s, e;
    };
    for (const Case& c : {Case{10.0f, 100.0f, 0.2f, 0.9f}, Case{5.0f, 400.0f, 0.0f, 1.0f},
                          Case{30.0f, 60.0f, 0.5f, 0.5f}}) {
        // Each pair has the form a + b / distance. For 10, 100, 0.2 and 0.9 the first pair must
        // give 255 * 0.8 = 204 at distance 10 and 25.5 at 100, so b is about 1983.3 and a about
        // 5.67. The unit pair, with 1 added, gives the fog value itself.
        const FogTerms t = apply_environment_fog(c.a, c.b, c.s, c.e);
        EXPECT_NEAR(t.a + t.b / c.a, 255.0f * (1.0f - c.s), 1e-3f);
        EXPECT_NEAR(t.a + t.b / c.b, 255.0f * (1.0f - c.e), 1e-3f);
        EXPECT_NEAR(t.unit_a + 1.0f + t.unit_b / c.a, c.s, 1e-5f);
        EXPECT_NEAR(t.unit_a + 1.0f + t.unit_b / c.b, c.e, 1e-5f);
        // 8388608 is 2 to the 23rd, where neighbouring floats are 1 apart, so the sum holds a
        // whole number of sixteenths. The b term is scaled without that offset.
        EXPECT_EQ(t.fixed_a, t.a * 16.0f + 8388608.0f);
        EXPECT_EQ(t.fixed_b, t.b * 16.0f);
    }
    // Equal distances saturate instead of failing.
    EXPECT_EQ(apply_environment_fog(50.0f, 50.0f, 0.2f, 0.8f).b, 3.4028235e38f);
    EXPECT_EQ(error_of([] { apply_environment_fog(1.0f, INFINITY, 0.0f, 1.0f); }),
              "level lights: fog values not finite");
}

TEST(LightTable, SnapshotHoldsTheFrameValuesAndTheFogColourPacks) {
    LevelLights lights;
    // With no current environment the colour reader throws, while environment_fog reports the same
    // state as an empty optional.
    EXPECT_EQ(error_of([&] { fog_colour_record(lights); }),
              "level lights: no current environment for the fog colour");
    EXPECT_FALSE(environment_fog(lights).has_value());
    EnvRecord e;
    e.fog_colour = {1.0f, 0.5f, 0.0f};
    e.fog_start_value = 0.25f;
    e.fog_end_value = 1.0f;
    e.near_distance = 20.0f;
    e.far_distance = 200.0f;
    lights.environments = {e, e};
    lights.environments[1].fog_colour = {0.0f, 0.0f, 0.0f};
    lights.environments[1].near_distance = 40.0f;
    lights.current_environment = 0;
    const FogColourRecord colour = fog_colour_record(lights);
    // Channels are scaled by 256, so 1.0 becomes 256, one more than a byte can hold. Packing keeps
    // the low eight bits: 256 gives 0 and 128 stays 128.
    EXPECT_EQ(colour, (FogColourRecord{{256, 128, 0, 128}, {256.0f, 128.0f, 0.0f, 256.0f}}));
    EXPECT_EQ(pack_colour_bytes(colour), (std::array<std::uint8_t, 3>{0, 128, 0}));

    // Taken before the selection, the snapshot holds 20 while the transition moves the live
    // distance to 20 + (40 - 20) * 0.5 = 30.
    take_frame_snapshot(lights);
    select_environment(lights, 1);
    advance_transition(lights, 0.5f);
    // The snapshot keeps the frame it was taken in.
    EXPECT_EQ(snapshot_near_distance(lights), 20.0f);
    EXPECT_EQ(environment_fog_colour(lights), colour);
    EXPECT_EQ(environment_fog(lights), apply_environment_fog(20.0f, 200.0f, 0.25f, 1.0f));
    take_frame_snapshot(lights);
    EXPECT_EQ(snapshot_near_distance(lights), 30.0f);
    EXPECT_EQ(environment_fog_colour(lights).words[0], 128);
    lights.transition.to.fog_colour[0] = std::nanf("");  // blended from the stored sides
    EXPECT_EQ(error_of([&] { take_frame_snapshot(lights); }),
              "level lights: fog colour NaN (00133420 cvt.w.s)");
}

TEST(LightTable, SharedModelDecodesMustAgree) {
    const std::vector<std::uint32_t> keys = {7, 8, 9, 7, 8, 9, 8, 7, 9, 1, 2};
    ColourPatchRegistry registry;
    // A call takes the run of keys from its start offset to the end of the span it is given. One
    // zero count, here the first of the two, is enough for the call to be ignored.
    apply_colour_patches(registry, 5, "crate", std::span(keys).first(3), 0, false, 0, 4);
    EXPECT_TRUE(registry.sets.empty());  // zero counts are ignored entirely
    apply_colour_patches(registry, 5, "crate", std::span(keys).first(3), 0, false, 2, 4);
    apply_colour_patches(registry, 5, "crate", std::span(keys).first(6), 3, true, 2, 4);
    // The runs from 0 and from 3 both hold 7, 8, 9, so they share one set that records both
    // starts. The second call alone passes true, and that marks the set.
    ASSERT_EQ(registry.sets.size(), 1u);
    EXPECT_EQ(registry.sets[0].starts, (std::vector<std::uint64_t>{0, 3}));
    EXPECT_TRUE(registry.sets[0].marked);
    EXPECT_EQ(registry.sets[0].slot, 0xFFFFFFFFu);
    // The run from 6 holds the same three keys as 8, 7, 9, so their order counts too.
    EXPECT_EQ(error_of([&] {
                  apply_colour_patches(registry, 5, "crate", std::span(keys).first(9), 6, false, 1,
                                       1);
              }),
              "level lights: 00377920 shared model crate decoded with different colour patch keys");
    // From 9 on two keys are left, 1 and 2. They differ from the set in value as well, but the
    // count is what must be reported.
    EXPECT_EQ(
        error_of([&] { apply_colour_patches(registry, 5, "crate", keys, 9, false, 1, 1); }),
        "level lights: 00377920 shared model crate decoded with different colour patch counts");
    // Offset 12 lies beyond the 11 keys, and model 6 has no set yet, so the range check cannot
    // rely on an earlier decode.
    EXPECT_EQ(error_of([&] { apply_colour_patches(registry, 6, "box", keys, 12, false, 1, 1); }),
              "level lights: 00377920 colour patch range outside the scene table");
}

}  // namespace light_table_test
}  // namespace tovik
