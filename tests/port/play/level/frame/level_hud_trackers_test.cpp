#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_triangles.h"
#include "hud_math.h"
#include "hud_object.h"
#include "hud_test_services.h"
#include "lan_actor_keys.h"
#include "level_hud_trackers.h"
#include "localization.h"
#include "remote_player_screens.h"

namespace level_hud_trackers_test {

using tovik::ConsoleVector;
using tovik::HudCalloutObject;
using tovik::play::CameraFrame;
using tovik::play::HudTrackerSources;
using tovik::play::LevelHudTrackers;
using tovik::play::script_key_callout_lookup;
using tovik::test::error_of;

// A camera at the origin looking along +y with z up, whose vertical field
// of view makes the horizontal half angle a quarter turn's half.
CameraFrame straight_camera() {
    CameraFrame frame;
    frame.view = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    frame.fov = 2.0f * std::atan(0.75f);
    return frame;
}

struct TrackerLevel {
    tovik::test::FixtureHudServices services;
    tovik::HudObject hud;
    std::optional<HudCalloutObject> object;
    std::optional<CameraFrame> camera = straight_camera();
    tovik::HudCalloutGui gui;
    std::ostringstream out;

    explicit TrackerLevel(std::array<float, 4> point)
        : services(with_callout_texts()), hud(tovik::test::fixture_hud(services)) {
        hud.line_count = [](const tovik::IeTextObject&) { return 1; };
        hud.font_height = [](std::int32_t) { return 16; };
        object = HudCalloutObject{{1, 1, 0}, point, std::uint8_t{0}};
    }
    static tovik::test::FixtureHudServices with_callout_texts() {
        tovik::test::FixtureHudServices s;
        s.screen_fixture = "IARCADEN_CALLOUTS";
        return s;
    }
    HudTrackerSources sources(bool mission_scripts = true) {
        HudTrackerSources s;
        s.lookup = [this](std::uint32_t) { return object; };
        s.camera = [this] { return camera; };
        s.gui = [this] { return gui; };
        s.mission_scripts = mission_scripts;
        return s;
    }
    const tovik::IeElement& element(std::size_t callout = 0) {
        return hud.screen->element(hud.callouts.at(callout).element);
    }
};

// Where a callout's element lands: the object straight ahead is the screen's
// middle, one as far right as it is ahead the right border, one three
// quarters as high as it is ahead the top border; behind the camera the
// depth turns negative.
TEST(LevelHudTrackers, ACalloutIsProjectedThroughTheGameCamera) {
    struct Case {
        std::array<float, 4> point;
        float x, y;
        bool in_front;
    };
    for (const Case& c : std::vector<Case>{{{0, 10, 0, 1}, 0, 0, true},
                                           {{10, 10, 0, 1}, 320, 0, true},
                                           {{0, 10, 7.5f, 1}, 0, 224, true},
                                           {{-5, 20, -3.75f, 1}, -80, -56, true},
                                           {{0, -10, 0, 1}, 0, 0, false}}) {
        SCOPED_TRACE(c.point[0] * 1000 + c.point[1] * 10 + c.point[2]);
        TrackerLevel level(c.point);
        LevelHudTrackers trackers(level.hud, level.sources());
        level.hud.place_callout(7, std::string("exit"), 0, false, false, 5.0f, 0.0f, nullptr);
        trackers.frame(0.0, 1.0f / 30.0f, 3, level.out);
        EXPECT_TRUE(level.element().shown);
        trackers.draw(3, level.out);
        EXPECT_NEAR(level.element().offset[0], c.x, 1e-3f);
        EXPECT_NEAR(level.element().offset[1], c.y, 1e-3f);
        EXPECT_EQ(level.element().offset[2] > 0.0f, c.in_front);
        EXPECT_EQ(level.hud.callouts.at(0).timer, 5.0f - 1.0f / 30.0f);
    }
}

// The GUI's perspective camera record of the frame draws a camera-space
// point (as the lock tracker places the reticle) where the trackers'
// projection puts a callout of that point: both are the one game camera.
TEST(LevelHudTrackers, TheGuiCameraDrawsAPointWhereTheCalloutsProjectionPutsIt) {
    const tovik::GuiViewProjection camera = tovik::play::game_gui_camera(straight_camera());
    const tovik::HudRenderCamera render = tovik::play::game_render_camera(straight_camera());
    for (const std::array<float, 4>& point : std::vector<std::array<float, 4>>{
             {0, 10, 0, 1}, {10, 10, 0, 1}, {0, 10, 7.5f, 1}, {-5, 20, -3.75f, 1}, {3, 4, -1, 1}}) {
        SCOPED_TRACE(point[0] * 1000 + point[1] * 10 + point[2]);
        tovik::GuiDrawList list;
        tovik::GuiBatch batch = list.pop_batch();
        batch.flush = 0x371200;
        batch.perspective = true;
        batch.strips = {3};
        tovik::GuiVertex v;
        v.x = point[0];
        v.y = point[1];
        v.z = point[2];
        v.w = 1.0f;
        batch.vertices.assign(3, v);
        std::vector<tovik::GuiDeviceVertex> out;
        tovik::gui_triangles(batch, &camera, out, nullptr);
        ASSERT_EQ(out.size(), 3u);
        const ConsoleVector screen = tovik::project_to_screen(render, point);
        EXPECT_NEAR(out[0].x / out[0].w, screen[0], 1e-3f);
        EXPECT_NEAR(out[0].y / out[0].w, screen[1], 1e-3f);
        EXPECT_NEAR(out[0].w, point[1], 1e-5f);
    }
}

// The report line comes when what the callouts show changes, and an object
// the lookup does not find hides its callout.
TEST(LevelHudTrackers, TheReportFollowsWhatTheCalloutsShow) {
    TrackerLevel level({0, 10, 0, 1});
    LevelHudTrackers trackers(level.hud, level.sources());
    level.hud.place_callout(7, std::string("exit"), 0, false, false, 5.0f, 0.0f, nullptr);
    for (std::uint32_t frame = 1; frame <= 3; ++frame) {
        if (frame == 3) level.object.reset();
        trackers.frame(frame / 30.0, 1.0f / 30.0f, frame, level.out);
        trackers.draw(frame, level.out);
    }
    EXPECT_EQ(level.out.str(),
              "HUD callouts at frame 1 (003e97d0, drawn by 003e7670): 1 callouts, 1 live "
              "trackers; object 7 kind 0 shown at (0.0, 0.0)\n"
              "HUD callouts at frame 3 (003e97d0, drawn by 003e7670): 1 callouts, 1 live "
              "trackers; object 7 kind 0 hidden\n");
}

// A cleared callout's tracker closes; once its element's time is below 0.5
// it is deleted a tenth of a second later through the scripts' scheduler,
// which a level without mission scripts does not have.
// The in-level GUI's three fields reach the callouts: a page that holds the
// pad hides them, and so does a screen that is up, unless the GUI's state
// is the weapon select's, under which the field stays in view.
TEST(LevelHudTrackers, TheGuisPagesAndScreensHideTheCallouts) {
    struct Case {
        tovik::HudCalloutGui gui;
        bool shown;
    };
    for (const Case& c : std::vector<Case>{{{false, false, 0}, true},
                                           {{true, false, 0}, false},
                                           {{false, true, 0}, false},
                                           {{false, true, 1}, true},
                                           {{true, true, 1}, false}}) {
        SCOPED_TRACE(c.gui.hide_all * 100 + c.gui.busy * 10 + c.gui.state);
        TrackerLevel level({0, 10, 0, 1});
        level.gui = c.gui;
        LevelHudTrackers trackers(level.hud, level.sources());
        level.hud.place_callout(7, std::string("exit"), 0, false, false, 5.0f, 0.0f, nullptr);
        trackers.frame(0.0, 1.0f / 30.0f, 3, level.out);
        EXPECT_EQ(level.element().shown, c.shown);
    }
}

// The names over three other players' figures as the level's HUD places
// them, for a table of figures at distances and angles: each name's first
// row starts at the point its own figure projects to, wherever that is, so
// the name moves with its figure as it comes near or walks off to a side,
// and names of figures that stand apart stand apart too. No name is lifted
// onto a band of its own: lifting near names to one height overprinted
// them whenever two figures stood near.
TEST(LevelHudTrackers, EachPlayersNameSitsAtItsOwnFigure) {
    constexpr float kRows = 2.0f * 16.0f;  // two rows of the name's font
    constexpr float kNameWidth = 150.0f;   // wider than "Agent 2" in any font
    // The straight camera's focal length in HUD units: x is it times the
    // point's right over its distance ahead.
    const float focal = 320.0f / std::tan(tovik::play::hud_horizontal_half_angle(straight_camera()));
    // The HUD's 448 rows span a 4:3 view's 480.
    const float focal_up = focal * 448.0f / 480.0f;
    // Points ahead of the camera at the origin (right, ahead, up): the
    // figures' points of three other players, in several stances.
    const auto at = [](float degrees, float distance, float up) {
        const float a = degrees * 3.14159265f / 180.0f;
        return std::array<float, 4>{distance * std::sin(a), distance * std::cos(a), up, 1};
    };
    struct Case {
        const char* what;
        std::array<std::array<float, 4>, 3> points;
    };
    const std::vector<Case> cases = {
        {"one near and low, two farther off to either side",
         {{{0.0f, 4.0f, -2.5f, 1}, {-2.5f, 9.0f, -1.0f, 1}, {2.5f, 9.0f, -1.0f, 1}}}},
        {"three abreast at 6 units, 25 degrees apart", {{at(-25, 6, -1.5f), at(0, 6, -1.5f), at(25, 6, -1.5f)}}},
        {"one behind the other, at 3, 8 and 20 units", {{at(0, 3, -1.5f), at(2, 8, -1.5f), at(-2, 20, -1.5f)}}},
        {"near figures far to the sides", {{at(-35, 3.5f, -2.0f), at(35, 3.5f, -2.0f), at(0, 12, -1.0f)}}},
        {"far figures near the horizon", {{at(-10, 40, -1.5f), at(10, 40, -1.5f), at(0, 70, -1.5f)}}},
    };
    tovik::StringPool pool;
    for (const char* key : {"playername1", "playername2", "playername3"}) {
        tovik::StringPoolEntry slot;
        std::copy_n(key, 11, slot.key.begin());
        slot.text = std::string("Agent ") + key[10];
        pool.entries.push_back(slot);
    }
    const tovik::Localization texts(std::move(pool));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tovik::test::FixtureHudServices services;
        services.screen_fixture = "IARCADEN_LEVEL";
        tovik::HudObject hud = tovik::test::fixture_hud(services);
        hud.line_count = [](const tovik::IeTextObject&) { return 2; };
        hud.font_height = [](std::int32_t) { return 16; };
        hud.text_layout_bound = true;
        tovik::play::netbind::NetworkRosters rosters;
        for (std::uint8_t client = 1; client <= 3; ++client) {
            tovik::play::netbind::NpcFigure figure;
            figure.key = 0x02000000u + client;
            rosters.add_figure(std::move(figure));
        }
        for (std::uint8_t client = 1; client <= 3; ++client) {
            tovik::play::netbind::LanRemote remote;
            remote.client = client;
            remote.key = 0x02000000u + client;
            remote.figure = &rosters.figure(client - 1u);
            rosters.lan_remotes.push_back(remote);
        }
        std::ostringstream out;
        tovik::play::PlayerNameRefresh refresh{&hud, true, std::nullopt, 0, &rosters, nullptr, &texts, &out, {}};
        for (std::uint8_t client = 1; client <= 3; ++client) tovik::play::refresh_player_name(refresh, client);
        ASSERT_EQ(hud.callouts.size(), 3u);
        for (const tovik::HudCallout& callout : hud.callouts)
            hud.screen->text_object(hud.screen->element(callout.element).text_object).font = 1;
        HudTrackerSources sources;
        sources.lookup = [&c](std::uint32_t key) {
            return std::optional<HudCalloutObject>(
                HudCalloutObject{{1, 1, 0}, c.points.at(key - 0x02000001u), std::uint8_t{0}});
        };
        sources.camera = [] { return std::optional<CameraFrame>(straight_camera()); };
        sources.mission_scripts = true;
        LevelHudTrackers trackers(hud, std::move(sources));
        trackers.frame(0.0, 1.0f / 30.0f, 3, out);
        trackers.draw(3, out);
        std::vector<std::array<float, 2>> placed, projected;
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const tovik::HudCallout& callout = hud.callouts.at(i);
            const std::array<float, 4>& p = c.points.at(callout.object_key - 0x02000001u);
            const tovik::IeElement& name = hud.screen->element(callout.element);
            EXPECT_TRUE(name.shown);
            projected.push_back({focal * p[0] / p[1], focal_up * p[2] / p[1]});
            EXPECT_NEAR(name.offset[0], projected.back()[0], 0.05f);
            EXPECT_NEAR(name.offset[1], projected.back()[1], 0.05f);
            placed.push_back({name.offset[0], name.offset[1]});
        }
        // Names whose figures project apart by more than a name's box do
        // not cover one another.
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = i + 1; j < 3; ++j) {
                const bool apart = std::fabs(projected[i][0] - projected[j][0]) > kNameWidth ||
                                   std::fabs(projected[i][1] - projected[j][1]) > kRows;
                if (!apart) continue;
                EXPECT_TRUE(std::fabs(placed[i][0] - placed[j][0]) > kNameWidth ||
                            std::fabs(placed[i][1] - placed[j][1]) > kRows)
                    << "names " << i << " and " << j << " overprint";
            }
    }
}

TEST(LevelHudTrackers, AClosedTrackerIsDeletedATenthOfASecondLater) {
    for (const bool scripts : {true, false}) {
        SCOPED_TRACE(scripts);
        TrackerLevel level({0, 10, 0, 1});
        LevelHudTrackers trackers(level.hud, level.sources(scripts));
        level.hud.place_callout(7, std::string("exit"), 0, false, false, 0.0f, 0.0f, nullptr);
        const std::int32_t element = level.hud.callouts.at(0).element;
        level.hud.clear_callouts(7, 0, false, false, false);
        level.hud.screen->element(element).playhead.time = 0.25f;
        if (!scripts) {
            EXPECT_EQ(error_of([&] { trackers.frame(1.0, 0.05f, 30, level.out); }),
                      "003cb230: a tracker's delayed delete without the script callback list "
                      "0055a2e0 (--mission-scripts)");
            continue;
        }
        trackers.frame(1.0, 0.05f, 30, level.out);
        EXPECT_FALSE(level.hud.trackers.at(0).deleted);
        trackers.frame(1.05, 0.05f, 31, level.out);
        EXPECT_FALSE(level.hud.trackers.at(0).deleted);
        trackers.frame(1.1, 0.05f, 32, level.out);
        EXPECT_TRUE(level.hud.trackers.at(0).deleted);
        EXPECT_EQ(level.out.str(),
                  "HUD tracker 0 deleted at frame 32 (003cb230, 0.1 s after its closing)\n");
    }
}

// Without the combat session the callouts say once that they stay hidden;
// before the level has a camera nothing is drawn; the map path needs the
// HUD map's view, which only the overlay's HUD map (--textured) gives.
TEST(LevelHudTrackers, WhatTheCalloutsLackIsSaid) {
    TrackerLevel level({0, 10, 0, 1});
    HudTrackerSources sources = level.sources();
    sources.lookup = nullptr;
    LevelHudTrackers trackers(level.hud, sources);
    level.hud.place_callout(7, std::string("exit"), 0, false, false, 5.0f, 0.0f, nullptr);
    level.camera.reset();
    for (std::uint32_t frame = 1; frame <= 2; ++frame) {
        trackers.frame(frame / 30.0, 1.0f / 30.0f, frame, level.out);
        trackers.draw(frame, level.out);
    }
    EXPECT_FALSE(level.element().shown);
    EXPECT_EQ(level.out.str(),
              "HUD callouts at frame 1 (00242400): hidden, their objects are the combat "
              "session's (--combat)\n");
    level.camera = straight_camera();
    level.hud.map_shown = true;
    EXPECT_EQ(error_of([&] { trackers.draw(3, level.out); }),
              "unhosted(0x244bd8): the HUD draw's map path without the HUD map (--gui-overlay "
              "--textured)");
    // With the map's view the map path places the callouts instead.
    sources.map_view = [] {
        tovik::ConsoleMatrix identity{};
        for (std::size_t i = 0; i < 4; ++i) identity[5 * i] = 1.0f;
        return std::optional<tovik::HudMapView>(tovik::HudMapView{identity, {}});
    };
    LevelHudTrackers with_map(level.hud, sources);
    EXPECT_EQ(error_of([&] { with_map.draw(4, level.out); }), "");
}

// A callout's object key is the scripts' key: the scripts' player key asks
// the session for its own ID of the player, an NPC's actor ID and the
// session's own player ID ask for themselves, and a key the session does
// not know finds nothing (the callout stays hidden).
TEST(ScriptKeyCalloutLookup, ResolvesTheScriptsPlayerKeyToTheSessionsPlayer) {
    constexpr std::uint32_t kScriptPlayer = 458753;
    constexpr std::uint32_t kSessionPlayer = 1001;
    constexpr std::uint32_t kNpc = 2002;
    const HudCalloutObject player{{1, 1, 0}, std::array<float, 4>{1, 2, 3, 1}, std::uint8_t{0}};
    const HudCalloutObject npc{{1, 1, 0}, std::array<float, 4>{7, 8, 9, 1}, std::uint8_t{2}};
    std::vector<std::uint32_t> asked;
    const tovik::HudCalloutLookup lookup = script_key_callout_lookup(
        [&](std::uint32_t id) -> std::optional<HudCalloutObject> {
            asked.push_back(id);
            if (id == kSessionPlayer) return player;
            if (id == kNpc) return npc;
            return std::nullopt;
        },
        kScriptPlayer, kSessionPlayer);
    const struct {
        std::uint32_t key;
        std::uint32_t asks;
        std::optional<HudCalloutObject> found;
    } cases[] = {
        {kScriptPlayer, kSessionPlayer, player},
        {kSessionPlayer, kSessionPlayer, player},
        {kNpc, kNpc, npc},
        {4242, 4242, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        asked.clear();
        EXPECT_EQ(lookup(c.key), c.found);
        EXPECT_EQ(asked, std::vector<std::uint32_t>{c.asks});
    }
    // Without the session's lookup nothing is found.
    EXPECT_EQ(script_key_callout_lookup({}, kScriptPlayer, kSessionPlayer)(kScriptPlayer),
              std::nullopt);
}

}  // namespace level_hud_trackers_test
