// The radar, map, tracer and meter arithmetic against the numpy float32
// model of make_hud_model.py, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "hud_markers.h"
#include "hud_test_services.h"
#include "hud_values.h"
#include "zh_math.h"

#ifdef TOVIK_HAVE_HUD_MODEL
#include "hud_model.h"
#endif

namespace hud_model_test {

#ifdef TOVIK_HAVE_HUD_MODEL

// The cases hold bit patterns, so both conversions copy bits rather than numbers. Comparing the
// integers is stricter than comparing floats: 0x80000000 and 0 are both zero as floats but differ
// here.
float f(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}
std::uint32_t b(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

tovik::IeMatrix matrix_of(const std::array<std::uint32_t, 16>& bits) {
    tovik::IeMatrix m{};
    // The flat index splits into row and column, so entry 6 lands in m[1][2].
    for (std::size_t i = 0; i < 16; ++i) m[i / 4][i % 4] = f(bits[i]);
    return m;
}

TEST(HudModel, RadarBlipsAndMapSpritesMatchTheModel) {
    tovik::test::FixtureHudServices services;
    tovik::HudObject hud = tovik::test::fixture_hud(services);
    tovik::IeScreen& screen = *hud.screen;
    std::size_t index = 0;
    for (const auto& c : tovik::test::kRadarModelCases) {
        SCOPED_TRACE(index++);
        const tovik::HudRadarViewInput input{matrix_of(c.camera), matrix_of(c.player), true};
        const tovik::IeMatrix view = tovik::radar_view_matrix(input);
        for (std::size_t i = 0; i < 16; ++i) ASSERT_EQ(b(view[i / 4][i % 4]), c.view[i]) << i;

        // Through a marker set and its element, as the frame places blips.
        tovik::HudMarkerSet set;
        // place_blips works on blips already in the set, and the checks below read sprites[0], so
        // the blip is added first.
        set.update_blip(screen, hud.radar, {0, 7, 99, false, 0, 0, 0.0f}, 1.0f, 1.25f);
        const tovik::HudObjectPose pose{
            {f(c.position[0]), f(c.position[1]), f(c.position[2]), f(c.position[3])},
            {f(c.facing[0]), f(c.facing[1]), f(c.facing[2])}};
        const tovik::HudRadarConfig config{c.radius, f(c.inner_distance), f(c.inner_scale)};
        set.place_blips(
            screen, view, [&](std::uint32_t) { return pose; }, config);
        const tovik::IeElement& element = screen.element(set.sprites[0].element);
        EXPECT_EQ(b(element.offset[0]), c.placed[0]);
        EXPECT_EQ(b(element.offset[2]), c.placed[1]);
        // The unused middle component must be positive zero; a negative zero would fail this bit
        // check.
        EXPECT_EQ(b(element.offset[1]), 0u);
        EXPECT_EQ(element.offset[3], 1.0f);
        // The expected turn is rebuilt from the model's two heading terms. With terms 1 and 0 the
        // inner angle is about -pi/2, so the heading is about +pi/2.
        const float heading = -tovik::zh_math::atan2f(-f(c.facing_terms[0]), f(c.facing_terms[1]));
        tovik::IeElement turned;
        turned.set_rotation(0.0f, heading, 0.0f);
        EXPECT_EQ(element.matrix, turned.matrix);

        // This writes the matrix of the same element, so the blip's rotation has to be checked
        // before it.
        set.place_map_sprites(
            screen, [&](std::uint32_t) { return matrix_of(c.world); }, f(c.map_scale));
        const tovik::IeMatrix& placed = screen.element(set.sprites[0].element).matrix;
        for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(b(placed[i / 4][i % 4]), c.map[i]) << i;
        // The screen outlives the loop while the marker set does not, so each case takes its
        // element out again.
        screen.remove_element(set.sprites[0].element);
    }
}

TEST(HudModel, TracerVerticesMatchTheModel) {
    std::vector<tovik::BulletTracerInput> pool;
    for (const auto& c : tovik::test::kTracerModelCases) {
        tovik::BulletTracerInput bullet{1, 1, 1, {}, 5, 4};
        for (std::size_t i = 0; i < 16; ++i) bullet.frame[i / 4][i % 4] = f(c.frame[i]);
        pool.push_back(bullet);
    }
    // All cases go through one call, and mesh m is matched with case m. The size assertion keeps
    // that indexing in range.
    const auto meshes = tovik::bullet_tracer_frame(pool);
    ASSERT_EQ(meshes.size(), tovik::test::kTracerModelCases.size());
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        SCOPED_TRACE(m);
        // The 32 floats are eight positions of four components each.
        for (std::size_t i = 0; i < 32; ++i)
            EXPECT_EQ(b(meshes[m].positions[i / 4][i % 4]),
                      tovik::test::kTracerModelCases[m].positions[i])
                << i;
    }
}

TEST(HudModel, MeterFillsMatchTheModel) {
    for (const auto& c : tovik::test::kMeterModelCases) {
        const tovik::HudMeterFill fill = tovik::hud_meter_fill(
            {f(c.health), c.health_maximum, c.second_maximum, c.second_value}, true, true);
        // Both fills are dereferenced next, so a missing one has to end the test here.
        ASSERT_TRUE(fill.health && fill.second);
        EXPECT_EQ(b(*fill.health), c.health_time) << f(c.health) << " of " << c.health_maximum;
        EXPECT_EQ(b(*fill.second), c.second_time) << c.second_value << " of " << c.second_maximum;
    }
}

#else
TEST(HudModel, NeedsNumpy) {
    GTEST_SKIP() << "python3 with numpy was not found at configure time";
}
#endif

}  // namespace hud_model_test
