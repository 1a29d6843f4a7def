/*
 * Checks the radar blips and map sprites of a marker set, then the radar's own geometry, danger
 * meter and waypoint arrow. Events go into the set, which maps a marker's key to a sprite index;
 * the sprite names an element on the screen, and the tests read the result there. Removal happens
 * in stages: the key is unmapped and the sprite fades, collect_faded() reports it once its
 * playhead is back at 0, and release_blip() then gives it up. Error texts are compared in full,
 * since they tell which check refused the call.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "error_text.h"
#include "hud_markers.h"
#include "hud_test_services.h"
#include "ie_file.h"

namespace hud_markers_test {

using tovik::HudSpriteEvent;
using tovik::test::error_of;

// The order of the members matters: the HUD is built from the services, and screen refers into the
// HUD's own screen, so both have to exist before it.
struct Radar {
    tovik::test::FixtureHudServices services;
    tovik::HudObject hud = tovik::test::fixture_hud(services);
    tovik::IeScreen& screen = *hud.screen;
    tovik::HudMarkerSet set;
};

// Goes from key to sprite index to element. The key must be mapped, since the optional index is
// dereferenced unchecked.
std::array<std::uint8_t, 4> colour_of(tovik::IeScreen& screen, const tovik::HudMarkerSet& set,
                                      std::uint32_t key) {
    return screen.element(set.sprites[*set.sprite_of(key)].element).colour;
}

TEST(HudMarkers, BlipsAreAddedRecolouredFadedAndReleasedOnce) {
    Radar r;
    // An event starts with its action (0 adds, 1 removes, 2 recolours), then the marker's key and
    // the key of the object it stands for.
    r.set.update_blip(r.screen, r.hud.radar, {0, 1, 10, false, 0, 0, 0}, 1.0f, 1.25f);
    r.set.update_blip(r.screen, r.hud.radar, {0, 2, 11, false, 1, 0, 0}, 1.0f, 1.25f);
    EXPECT_EQ(r.screen.element(r.set.sprites[0].element).node,
              static_cast<std::uint32_t>(r.hud.radar.triangle));
    EXPECT_EQ(r.screen.element(r.set.sprites[1].element).node,
              static_cast<std::uint32_t>(r.hud.radar.square));
    // The blip keeps its element's own colour until recoloured.
    EXPECT_EQ(colour_of(r.screen, r.set, 1), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    r.set.update_blip(r.screen, r.hud.radar, {2, 1, 0, false, 0, 3, 0.5f}, 1.0f, 1.25f);
    // Channels are cut down to bytes, not rounded: half green is 0.5 * 255 = 127.5 and becomes
    // 127.
    EXPECT_EQ(colour_of(r.screen, r.set, 1), (std::array<std::uint8_t, 4>{255, 127, 0, 255}));
    EXPECT_EQ(r.set.live_count(), 2u);

    // Re-adding a key maps it to the new sprite; the old one stays.
    r.set.update_blip(r.screen, r.hud.radar, {0, 1, 12, true, 0, 0, 0}, 1.0f, 1.25f);
    EXPECT_EQ(r.set.sprite_of(1), 2u);
    EXPECT_EQ(r.set.sprites.size(), 3u);

    // The key is unmapped at once, but the sprite keeps its slot while it fades, so the indices of
    // the others do not move.
    r.set.update_blip(r.screen, r.hud.radar, {1, 2, 0, false, 0, 0, 0}, 1.0f, 1.25f);
    EXPECT_FALSE(r.set.sprite_of(2));
    EXPECT_TRUE(r.set.sprites[1].fading);
    r.screen.element(r.set.sprites[1].element).playhead.time = 0.6f;
    // The playhead is at 0.6 and not yet at 0, so nothing is reported. The callback is asked
    // whether a sprite's object still exists.
    EXPECT_TRUE(r.set.collect_faded(r.screen, [](std::uint32_t) { return true; }).empty());
    r.screen.advance(0.5f);  // the playhead runs back to 0
    const auto faded = r.set.collect_faded(r.screen, [](std::uint32_t v) { return v != 12; });
    // Losing its object only stops sprite 2 from being tracked; the list holds the index of the
    // sprite that has finished fading.
    EXPECT_EQ(faded, (std::vector<std::size_t>{1}));
    EXPECT_FALSE(r.set.sprites[2].tracked);  // its object is gone
    r.set.release_blip(r.screen, 1);
    EXPECT_TRUE(r.set.sprites[1].removed);
    // Sprites 0 and 2 are left. Sprite 0 still counts although key 1 no longer leads to it.
    EXPECT_EQ(r.set.live_count(), 2u);
    EXPECT_EQ(error_of([&] { r.set.release_blip(r.screen, 1); }),
              "HUD markers 00261090: a blip released twice");
}

TEST(HudMarkers, RefusalsNameTheirRoutine) {
    Radar r;
    tovik::HudRadarNodes no_nodes;
    tovik::HudMarkerSet& set = r.set;
    // The cases share one set and run in order. The last one adds key 1 before its recolour fails,
    // and the colour check after the loop needs that blip.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] {
             set.update_blip(r.screen, no_nodes, {0, 1, 1, false, 0, 0, 0}, 1, 1);
         },
         "HUD markers 003ef010: a radar blip on a null node (00274940)"},
        {[&] {
             set.update_blip(r.screen, r.hud.radar, {1, 9, 0, false, 0, 0, 0}, 1, 1);
         },
         "HUD markers 003e9770: a marker without a radar blip (+4)"},
        {[&] {
             set.update_blip(r.screen, r.hud.radar, {2, 9, 0, false, 0, 0, 0}, 1, 1);
         },
         "HUD markers 003e7ee0: a marker without a radar blip (+4)"},
        {[&] {
             set.update_map_sprite(r.screen, {-1, -1, -1, -1}, {0, 1, 1, false, 0, 0, 0}, 1, 1);
         },
         "HUD markers 002747b8: a map sprite on a null node (003ef010)"},
        {[&] {
             set.update_map_sprite(r.screen, {1, 1, 1, 1}, {1, 9, 0, false, 0, 0, 0}, 1, 1);
         },
         "HUD markers 003e9770: a marker without a map sprite (+8)"},
        {[&] { set.rebuild_map_sprite(r.screen, 1, 9, 0); },
         "HUD markers 00272ad0: a record without a map sprite (+8)"},
        {[&] { set.set_blip_colour(r.screen, 9, {}); },
         "HUD markers 003e7ee0: a marker without a radar blip (+4)"},
        {[&] { set.place_player_arrow(r.screen, -1, 5u); },
         "HUD markers 0026dc1c: the player arrow on a null node (003ef010)"},
        {[&] { tovik::marker_colour(4, 0, 0, 0); },
         "HUD markers 00274260: no constant colour for the threat case"},
        {[&] {
             set.update_blip(r.screen, r.hud.radar, {0, 1, 1, false, 0, 0, 0}, 1, 1);
             set.update_blip(r.screen, r.hud.radar, {2, 1, 1, false, 0, 9, 0}, 1, 1);
         },
         "HUD markers 00274260: no constant colour for the threat case"},
    };
    for (const auto& [run, message] : cases) EXPECT_EQ(error_of(run), message);
    // A failed recolour keeps the colour.
    EXPECT_EQ(colour_of(r.screen, set, 1), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
}

TEST(HudMarkers, MapSpritesColourAtOnceAndTheArrowFades) {
    tovik::test::FixtureHudServices services;
    const auto bytes = tovik::test::hud_screen_file("IAMAP");
    tovik::IeScreen map(tovik::parse_ie_file(bytes.data(), bytes.size()), 0, nullptr);
    const tovik::HudMapNodes nodes = tovik::bind_iamap_radar_nodes(map);
    // The first two marker shapes share one node on the map, unlike the triangle and square on the
    // radar.
    EXPECT_EQ(nodes[0], nodes[1]);
    EXPECT_TRUE(map.node(nodes[2]).visible);
    tovik::HudMarkerSet set;
    // Unlike a radar blip, which stays white until a recolour event, a map sprite has its colour
    // straight from the add event.
    set.update_map_sprite(map, nodes, {0, 1, 10, false, 0, 0, 0}, 1, 1);
    set.update_map_sprite(map, nodes, {0, 2, 11, true, 2, 0, 0}, 1, 1);
    EXPECT_EQ(map.element(set.sprites[0].element).colour,
              (std::array<std::uint8_t, 4>{76, 76, 255, 255}));
    EXPECT_EQ(map.element(set.sprites[1].element).colour,
              (std::array<std::uint8_t, 4>{255, 76, 76, 255}));
    EXPECT_EQ(map.element(set.sprites[1].element).node, static_cast<std::uint32_t>(nodes[2]));
    // Rebuilding does not reuse the sprite: the old one fades out and key 1 moves to a new one at
    // index 2. The player arrow placed next therefore gets index 3.
    set.rebuild_map_sprite(map, nodes[3], 1, 10);
    EXPECT_TRUE(set.sprites[0].fading);
    EXPECT_EQ(set.sprite_of(1), 2u);

    set.place_player_arrow(map, nodes[0], 77u);
    EXPECT_TRUE(set.has_player_arrow);
    EXPECT_EQ(map.element(set.sprites[3].element).colour,
              (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    // The flag is cleared at once, while the arrow's sprite stays in the set and fades.
    set.release_player_arrow(map);
    EXPECT_FALSE(set.has_player_arrow);
    EXPECT_TRUE(set.sprites[3].fading);

    // Each fixture lacks a single node, and that is enough for the whole binding to be refused.
    for (const char* lacking : {"IAMAP_NO_radartrianglelong", "IAMAP_NO_radarobjectivesel"}) {
        const auto b = tovik::test::hud_screen_file(lacking);
        tovik::IeScreen other(tovik::parse_ie_file(b.data(), b.size()), 0, nullptr);
        EXPECT_EQ(error_of([&] { tovik::bind_iamap_radar_nodes(other); }),
                  "HUD markers 0026e070: an IAMAP node is missing");
    }
}

TEST(HudRadar, PlacementColoursAndMeters) {
    // Straight ahead along the view's y: on the rim beyond the inner
    // distance, spread by the inner scale inside it.
    tovik::IeMatrix identity{};
    for (std::size_t i = 0; i < 4; ++i) identity[i][i] = 1.0f;
    const tovik::HudRadarConfig config;
    // Ahead in the world is +y, but on the radar it is +z. An object 300 away is held at the rim,
    // 55 from the middle; one 75 away lands at 44, four fifths of the way out.
    EXPECT_EQ(tovik::radar_blip_placement(identity, {{0, 300, 0, 1}, {0, 1, 0}}, config).position,
              (std::array<float, 4>{0, 0, 55, 1}));
    EXPECT_EQ(tovik::radar_blip_placement(identity, {{0, 75, 0, 1}, {0, 1, 0}}, config).position[2],
              44.0f);
    // Both refusals put the object at distance 0 and differ in the config, which leads them to two
    // separate divisions. A zero divisor is an error here and does not yield an infinity.
    EXPECT_EQ(
        error_of([&] {
            tovik::radar_blip_placement(identity, {{0, 0, 0, 1}, {0, 1, 0}}, {55, 0.0f, 0.0f});
        }),
        "HUD markers 00261454: div.s by zero (not modelled)");
    EXPECT_EQ(
        error_of([&] {
            tovik::radar_blip_placement(identity, {{0, 0, 0, 1}, {0, 1, 0}}, {55, -1.0f, 4.0f});
        }),
        "HUD markers 00261410: div.s by zero (not modelled)");
    EXPECT_EQ(tovik::radar_view_matrix({}), identity);

    // Case 3 keeps red at 1 and blue at 0 and varies green alone; case 0 has a fixed colour.
    EXPECT_EQ(tovik::marker_colour(3, 0.5f, 0.2f, 1.25f), (std::array<float, 4>{1, 0.5f, 0, 1}));
    EXPECT_EQ(tovik::marker_colour(3, 1.0f, 0.25f, 1.25f), (std::array<float, 4>{1, 0.75f, 0, 1}));
    EXPECT_EQ(tovik::marker_colour(0, 1, 1, 1), (std::array<float, 4>{0.5f, 0.5f, 1, 1}));

    Radar r;
    tovik::IeScreen& s = r.screen;
    const tovik::HudRadarNodes& n = r.hud.radar;
    // 0.98 exactly still runs toward a frame: 0 + 22 x 0.98 -> 21.
    EXPECT_EQ(tovik::hud_danger_meter(s, n, false, 0.784f, {}), 1.0f);
    EXPECT_EQ(s.element(n.danger_meter).playhead.end, 21.0f);
    // Above it the meter loops between the last and the dim frame.
    const auto fraction = tovik::hud_danger_meter(s, n, false, 1.0f, {});
    EXPECT_EQ(s.element(n.danger_meter).playhead.start, 22.0f);
    EXPECT_EQ(s.element(n.danger_meter).playhead.end, 28.0f);
    ASSERT_TRUE(fraction);
    // The fraction runs from 1 at frame 22 down to 0 at frame 28, over the 6 frames of the loop.
    EXPECT_EQ(*fraction, (28.0f - s.element(n.danger_meter).playhead.time) / 6.0f);
    EXPECT_FALSE(tovik::hud_danger_meter(s, n, true, 0.5f, {}));
    EXPECT_EQ(
        error_of([&] {
            // With the last and the dim frame both 22 the loop has no length to divide by.
            tovik::hud_danger_meter(s, n, false, 1.0f, {1.25f, 0, 22, 22});
        }),
        "HUD radar 00261614: div.s by zero (dangerDimFrame == dangerLastFrame, not modelled)");
    r.hud.update_radar(false, 1.0f, {});
    EXPECT_NE(r.hud.danger_dim, 1.0f);
}

TEST(HudRadar, WaypointArrowNorthAndPlayerMarker) {
    Radar r;
    tovik::IeScreen& s = r.screen;
    const tovik::HudRadarNodes& n = r.hud.radar;
    tovik::HudRadarFrame frame;
    frame.orientation = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    frame.facing = {0, 1, 0, 0};
    frame.has_waypoint = true;
    frame.waypoint = {0, 225, 0, 1};  // 1.5 times the maximum distance
    r.hud.radar_value(frame);
    EXPECT_TRUE(s.element(n.selected_waypoint).shown);
    EXPECT_EQ(s.element(n.selected_waypoint).playhead.end, 4.5f);
    // 100 is inside the maximum distance of 150, so the arrow is hidden.
    frame.waypoint = {0, 100, 0, 1};
    r.hud.radar_value(frame);
    EXPECT_FALSE(s.element(n.selected_waypoint).shown);
    // 600 is four times the maximum distance, and the playhead's end is then 0.
    frame.waypoint = {0, 600, 0, 1};
    r.hud.radar_value(frame);
    EXPECT_EQ(s.element(n.selected_waypoint).playhead.end, 0.0f);
    frame.maximum_distance = 0.0f;
    EXPECT_EQ(error_of([&] { r.hud.radar_value(frame); }),
              "HUD radar 0026182c: div.s by a zero RadarMaxDist (not modelled)");

    for (const auto& [fixture, message] : std::vector<std::pair<std::string, std::string>>{
             {"IARCADEN_NO_northindicator",
              "HUD radar 002616f8: 003e8070 on a null north indicator element"},
             {"IARCADEN_NO_playermarker",
              "HUD radar 0026191c: 003e8070 on a null player marker element"}}) {
        // The fixture name has to be set before fixture_hud() builds the screen, so each case gets
        // its own services and HUD.
        tovik::test::FixtureHudServices services;
        services.screen_fixture = fixture;
        tovik::HudObject hud = tovik::test::fixture_hud(services);
        // A default frame is enough to reach both elements, so neither depends on a waypoint being
        // set.
        EXPECT_EQ(error_of([&] { hud.radar_value({}); }), message);
    }
}

}  // namespace hud_markers_test
