// The light coronas' sprite calls, the corona camera of the current
// environment and the corona draw's report.

#include "light_coronas.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "error_text.h"
#include "light_table.h"

namespace light_coronas_test {
namespace {

using namespace tovik;
using namespace tovik::play;
using tovik::test::error_of;

// A spot light 0x00030001 and a point light of id 5, with one environment
// whose near and far distances are 2 and 100.
LevelLights two_lights() {
    LevelLights lights;
    lights.spot_pool.resize(1);
    lights.spot_pool[0].id = 0x00030001u;
    lights.point_pool.resize(3);
    lights.point_pool[2].id = 5;
    EnvRecord env;
    env.near_distance = 2.0f;
    env.far_distance = 100.0f;
    env.fog_start_value = 0.0f;
    env.fog_end_value = 1.0f;
    lights.environments = {env};
    lights.current_environment = 0;
    return lights;
}

// Builds a record whose colour rows differ in their first component, 0.1 times the row number, so
// a row copied to the wrong element is noticed. Both flags are on and the radius is 5 unless a
// test changes them.
CoronaLightRecord record(std::uint8_t pool, std::uint64_t slot, std::uint32_t rows) {
    CoronaLightRecord r;
    r.pool = pool;
    r.slot = slot;
    r.position = {1, 2, 3, 1};
    r.row_count = rows;
    for (std::uint32_t k = 0; k < rows; ++k) r.rows[k] = {0.1f * static_cast<float>(k), 0.5f, 1.0f, 0.25f};
    r.glare = 1;
    r.ordinary = 1;
    r.radius = 5.0f;
    return r;
}

const std::array<std::int32_t, 9> kFlares = {1, 4, 2, 6, 3, 5, 5, 3, 3};

TEST(LightCoronas, EachRecordBecomesACallOfItsRowsWithTheFlareTableAndItsName) {
    const LevelLights lights = two_lights();
    std::vector<CoronaLightRecord> records = {record(kSpotPool, 0, 9), record(kPointPool, 2, 1)};
    // The second record turns off both flags and takes another radius, so a value carried over
    // from the first record would be seen.
    records[1].glare = 0;
    records[1].ordinary = 0;
    records[1].radius = 4.0f;
    std::vector<CoronaSpriteCall> calls;
    std::vector<std::string> labels;
    append_light_corona_calls(lights, records, kFlares, calls, labels);
    ASSERT_EQ(calls.size(), 2u);
    // Labels print the id, not the slot, in decimal: 0x00030001 is 3 * 65536 + 1 = 196609.
    EXPECT_EQ(labels, (std::vector<std::string>{"light 196609 (0025f4c0)", "point light 5 (0025f4c0)"}));
    const CoronaSpriteCall& flare = calls[0];
    EXPECT_EQ(flare.position, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(flare.element_count, 9u);
    // Keys come from the table passed in, colours from the record, offsets and sizes from the
    // shared element tables, all matched by the same index.
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(flare.texture_keys[i], kFlares[i]);
        EXPECT_EQ(flare.colours[i], records[0].rows[i]);
        EXPECT_EQ(flare.offsets[i], kFlareElementOffsets[i]);
        EXPECT_EQ(flare.sizes[i], kFlareElementScales[i]);
    }
    EXPECT_EQ(flare.offsets[8], -370.0f);
    EXPECT_EQ(flare.sizes[2], 2.0f);
    EXPECT_TRUE(flare.glare);
    EXPECT_TRUE(flare.glare_band);
    EXPECT_EQ(flare.size_scale, 5.0f);
    // A glow: one element; the rows past the count stay empty.
    const CoronaSpriteCall& glow = calls[1];
    EXPECT_EQ(glow.element_count, 1u);
    // The flare table holds 4 at this index, so a 0 shows that copying stopped at the row count of
    // 1.
    EXPECT_EQ(glow.texture_keys[1], 0);
    EXPECT_EQ(glow.sizes[1], 0.0f);
    EXPECT_FALSE(glow.glare);
    EXPECT_FALSE(glow.glare_band);
    EXPECT_EQ(glow.size_scale, 4.0f);
}

TEST(LightCoronas, ARecordPastItsPoolOrOfTooManyRowsIsRefused) {
    const LevelLights lights = two_lights();
    std::vector<CoronaSpriteCall> calls;
    std::vector<std::string> labels;
    // The point pool has three records, slots 0 to 2, so slot 3 is the first one outside.
    const std::vector<CoronaLightRecord> past = {record(kPointPool, 3, 1)};
    EXPECT_EQ(error_of([&] { append_light_corona_calls(lights, past, kFlares, calls, labels); }),
              "0025f4c0: a corona light past its pool");
    const std::vector<CoronaLightRecord> rows = {record(kSpotPool, 0, 10)};
    EXPECT_EQ(error_of([&] { append_light_corona_calls(lights, rows, kFlares, calls, labels); }),
              "0025f4c0: a corona light of more than nine rows");
    // The list is still empty after both refusals, so neither bad record left a partly filled call
    // behind.
    EXPECT_TRUE(calls.empty());
}

TEST(LightCoronas, TheCameraTakesTheEnvironmentsFarDistanceFogBitStartAndTerms) {
    LevelLights lights = two_lights();
    // A fog ending at 0 fogs nothing (frame mode 0x75).
    lights.environments[0].fog_end_value = 0.0f;
    CoronaCamera camera = environment_corona_camera(lights, 1.5f);
    // The near depth is the caller's argument, not the environment's near distance of 2, while the
    // far depth does come from the environment.
    EXPECT_EQ(camera.near_depth, 1.5f);
    EXPECT_EQ(camera.far_depth, 100.0f);
    EXPECT_FALSE(camera.fog);
    EXPECT_EQ(camera.fog_start, 2.0f);
    const FogTerms terms = environment_fog_terms(lights);
    EXPECT_EQ(camera.fog_term_x, terms.a);
    EXPECT_EQ(camera.fog_term_y, terms.b);
    // Either fog of a fog ending above 0 fogs the coronas: with the fog pass
    // (frame mode 0xF5) and without it (the fog mode flag, 0x175).
    lights.environments[0].fog_end_value = 1.0f;
    EXPECT_TRUE(environment_corona_camera(lights, 1.5f).fog);
    lights.environments[0].fog_mode = 0x80;
    EXPECT_TRUE(environment_corona_camera(lights, 1.5f).fog);
    // The fog starts at the near distance the step's snapshot kept.
    LevelLights stepped = lights;
    take_frame_snapshot(stepped);
    // Changed after the snapshot was taken: the camera must still report 2, not 7. Without a
    // snapshot, as in the first case, the fog start is the environment's own near distance.
    stepped.environments[0].near_distance = 7.0f;
    EXPECT_EQ(environment_corona_camera(stepped, 1.5f).fog_start, 2.0f);
    // Fog values that are no numbers leave the terms undefined.
    lights.environments[0].fog_end_value = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(error_of([&] { environment_corona_camera(lights, 1.5f); }),
              "Corona fog: the environment's fog terms are undefined (001339b0: equal near and far, or "
              "overflow)");
    // Clears the index while the environment list stays filled, so the error depends on the
    // missing selection and not on an empty list.
    lights.current_environment.reset();
    EXPECT_EQ(error_of([&] { environment_corona_camera(lights, 1.5f); }),
              "003781b0: no current environment for the fog near +0x158");
}

TEST(LightCoronas, TheReportCountsTheProbedCallsAndTheirSprites) {
    // Three outcomes, paired by index with the calls further down: a flare drawn, one that stopped
    // early with a status, and a single sprite with glare.
    std::vector<CoronaDrawn> results(3);
    results[0].elements_drawn = 9;
    results[0].screen_x = 2100;
    results[0].screen_y = 2000;
    results[0].probe_half_size = 6;
    results[0].visibility = 255;
    results[1].status = "clipped in depth";
    results[2].elements_drawn = 1;
    results[2].glare = 12;
    // The entry with a status is not counted as probed, which leaves 2 of 3, and the sprites add
    // up to 9 + 1 = 10.
    EXPECT_EQ(corona_draw_summary(0, 0, 1, 2, results),
              "mode 0: 0 pass-1 + 1 pass-0 GOB glow, 2 light coronas; 2 probed, 10 sprites");
    std::vector<CoronaSpriteCall> calls(3);
    calls[0].element_count = 9;
    calls[0].texture_keys[0] = 1;
    calls[0].sizes[0] = 1.0f;
    // The half size in the report is the first element's size times this scale, 1 * 5 = 5. The
    // third call leaves its size at 0 and so prints half 0.
    calls[0].size_scale = 5.0f;
    calls[2].element_count = 1;
    calls[2].glare_band = true;
    std::ostringstream out;
    // Two labels for three calls: the call without one is printed as a plain corona. The second
    // result's status takes the place of all its numbers.
    write_corona_call_lines(out, calls, std::vector<std::string>{"light 1 (0025f4c0)", "light 2 (0025f4c0)"},
                            results);
    EXPECT_EQ(out.str(),
              "  light 1 (0025f4c0) at (0, 0, 0): RQ (2100, 2000) box 6, fade 1, visibility 255, 9 sprites of "
              "9 (texture 1, half 5)\n"
              "  light 2 (0025f4c0) at (0, 0, 0): clipped in depth\n"
              "  corona at (0, 0, 0): RQ (0, 0) box 0, fade 1, visibility -1, 1 sprites of 1 (texture 0, half "
              "0), glare alpha 12 (full-screen sprite)\n");
}

}  // namespace
}  // namespace light_coronas_test
