/*
 * Pins the limits and numeric results of the HUD helpers: text lengths, missing radar nodes, meter
 * fills and bullet tracer meshes. The first test runs a table of deferred calls through error_of
 * and compares the resulting message; the second checks computed geometry and meter values
 * directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "hud_object.h"
#include "hud_test_services.h"
#include "hud_values.h"

namespace hud_limits_test {

using tovik::test::error_of;

// Each limit the HUD keeps with its exact message; a case one below the
// limit passes.
TEST(HudLimits, EachLimitHasItsMessage) {
    tovik::test::FixtureHudServices services;
    // One hud serves the whole table: the rows capture it by reference and run in table order, so
    // a later row sees whatever an earlier one did to it.
    tovik::HudObject hud = tovik::test::fixture_hud(services);
    tovik::HudMarkerSet blips;
    const auto localize = [](const std::string&) { return std::optional<std::string>(); };
    // The three leading ones keep this tracer from being an idle one: a zero in one of those
    // places gives a mesh that is not valid, as the next test shows, instead of the error wanted
    // here.
    tovik::BulletTracerInput nan_bullet{1, 1, 1, {}, 0, 0};
    nan_bullet.frame[2][1] = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string what;
        std::function<void()> run;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"30-byte PDA name",
         [&] { hud.add_pda_message(std::string(30, 'n'), "a", localize, false); }, ""},
        {"46-byte PDA text",
         [&] { hud.add_pda_message("Kerr", std::string(46, 't'), localize, false); }, ""},
        {"31-byte PDA name",
         [&] { hud.add_pda_message(std::string(31, 'n'), "a", localize, false); },
         "HUD 00241db8: a PDA name longer than 30 bytes overruns the frame"},
        {"47-byte PDA text",
         [&] { hud.add_pda_message("Kerr", std::string(47, 't'), localize, false); },
         "HUD 00241dc4: a PDA text longer than 46 bytes overruns the frame"},
        {"127-byte ticker text", [&] { hud.set_ticker_text(std::string(127, 'x'), {}, 1, false); },
         ""},
        {"128-byte ticker text", [&] { hud.set_ticker_text(std::string(128, 'x'), {}, 1, false); },
         "HUD 003fa43c: a ticker text of 128 bytes or more overruns the slot"},
        {"blip on a missing node",
         [&] {
             blips.update_blip(*hud.screen, tovik::HudRadarNodes{}, {0, 1, 2, false, 0, 0, 0}, 1,
                               1);
         },
         "HUD markers 003ef010: a radar blip on a null node (00274940)"},
        {"zero health maximum",
         [] {
             // The input order is health, its maximum, the second maximum, then the second value,
             // and the two flags pick which meters are worked out. A zero maximum is an error just
             // for a meter that is asked for.
             tovik::hud_meter_fill({50.0f, 0, 10, 5}, true, false);
         },
         "HUD meter: zero maximum (division by zero)"},
        {"zero second maximum",
         [] {
             tovik::hud_meter_fill({50.0f, 100, 0, 5}, false, true);
         },
         "HUD meter: zero maximum (division by zero)"},
        {"zero maximum not wanted",
         [] {
             tovik::hud_meter_fill({50.0f, 0, 0, 5}, false, false);
         },
         ""},
        {"health 2^31",
         [] {
             // 2^31 is one past the largest 32-bit signed integer, and a float holds it exactly;
             // -2^31 in the next row is the smallest such integer and still passes.
             tovik::hud_meter_fill({2147483648.0f, 100, 1, 1}, true, true);
         },
         "HUD meter: health outside the integer range"},
        {"health -2^31",
         [] {
             tovik::hud_meter_fill({-2147483648.0f, 100, 1, 1}, true, true);
         },
         ""},
        {"health NaN",
         [] {
             tovik::hud_meter_fill({std::nanf(""), 100, 1, 1}, true, true);
         },
         "HUD meter: health outside the integer range"},
        {"nonfinite tracer frame", [&] { tovik::bullet_tracer(nan_bullet); },
         "Bullet tracer: nonfinite frame"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.run), c.error) << c.what;
}

TEST(HudValues, TracerMeshAndMeterEnds) {
    // Straight up: a zero-width tracer; the far end half transparent.
    tovik::BulletTracerInput up{1, 1, 1, {}, 77, 12};
    up.frame[1] = {0, 0, 1, 0};
    up.frame[3] = {10, 20, 30, 1};
    const tovik::BulletTracerMesh mesh = tovik::bullet_tracer(up);
    ASSERT_TRUE(mesh.valid);
    // The mesh starts at the position in frame[3] and trails back along frame[1]: with that axis
    // pointing up z, the far end is at 30 - 8 = 22.
    EXPECT_EQ(mesh.positions[0], (std::array<float, 4>{10, 20, 30, 1}));
    EXPECT_EQ(mesh.positions[7], (std::array<float, 4>{10, 20, 22, 1}));
    EXPECT_EQ(mesh.kind, 12);
    EXPECT_EQ(mesh.texture, 77u);
    EXPECT_EQ(mesh.texture_coordinates[1], (std::array<float, 4>{1, 1, 1, 0}));
    EXPECT_EQ(mesh.texture_coordinates[2], (std::array<float, 4>{0, 0.75f, 1, 0}));
    EXPECT_EQ(mesh.colours[6][3], 0.5f);
    EXPECT_EQ(mesh.colours[5][3], 1.0f);
    EXPECT_EQ(mesh.indices[3], 0);
    EXPECT_EQ(mesh.indices[35], 7);
    EXPECT_EQ(mesh.state, (std::array<std::uint32_t, 2>{68, 128}));
    // A zero in one of the three leading fields is enough to leave the mesh invalid, without an
    // error.
    for (const tovik::BulletTracerInput& idle :
         {tovik::BulletTracerInput{0, 1, 1, {}, 0, 0}, tovik::BulletTracerInput{1, 0, 1, {}, 0, 0},
          tovik::BulletTracerInput{1, 1, 0, {}, 0, 0}}) {
        EXPECT_FALSE(tovik::bullet_tracer(idle).valid);
    }
    const std::vector<tovik::BulletTracerInput> pool = {up, {}, up};
    // The default input in the middle is idle and yields no mesh, so three inputs give two.
    EXPECT_EQ(tovik::bullet_tracer_frame(pool).size(), 2u);

    EXPECT_EQ(tovik::hud_meter_fill({100.0f, 100, 10, 10}, true, true),
              (tovik::HudMeterFill{0.0f, 0.0f}));
    // An empty meter reads 45 and a full one 0. Health is cut to a whole number first: 0.9 counts
    // as 0 and gives 45, where an uncut 0.9 of 100 would give about 44.6.
    EXPECT_EQ(tovik::hud_meter_fill({0.9f, 100, 10, 0}, true, true),
              (tovik::HudMeterFill{45.0f, 45.0f}));
    EXPECT_EQ(tovik::hud_meter_fill({50.0f, 100, 10, 0}, false, false), tovik::HudMeterFill{});
}

}  // namespace hud_limits_test
