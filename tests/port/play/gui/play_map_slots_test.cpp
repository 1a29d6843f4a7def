#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "aim_view.h"
#include "error_text.h"
#include "gui_runtime.h"
#include "hud_markers.h"
#include "hud_object.h"
#include "hud_screen_files.h"
#include "hud_test_services.h"
#include "localization.h"
#include "mission_script_host.h"
#include "mission_script_world.h"
#include "play_gui_host.h"
#include "play_hud_bindings.h"
#include "play_objective_markers.h"
#include "player_targeting.h"
#include "tovik_test_paths.h"

namespace play_map_slots_test {

using namespace tovik;
using tovik::test::error_of;

Localization player_names() {
    StringPool pool;
    for (const auto& [key, text] : std::map<std::string, std::string>{{"playername0", "Vale"}}) {
        StringPoolEntry entry;
        std::copy(key.begin(), key.end(), entry.key.begin());
        entry.text = text;
        pool.entries.push_back(entry);
    }
    return Localization(pool);
}

// A level's host with the HUD (its callout nodes bound to the overlay's text
// layout), the IAMAP screen and a map state; the player is object 1 at the
// origin, the objects 7, 9 and 12 stand at x = id and the scripts mark them.
struct MapHost {
    GuiFontSet fonts;
    PlayGuiHost host{&fonts, [](const std::string& key) -> std::optional<std::string> { return key; }};
    gui::GuiRuntime runtime{host};
    tovik::test::FixtureHudServices services;
    HudObject hud;
    MissionScriptWorld world;
    Population population = with_player();
    MissionScriptHost mission{{}, population, world, MissionObjectiveInputs{}};
    Localization names = player_names();
    std::vector<std::int32_t> looked_up;
    int handles[16]{};

    MapHost() {
        services.screen_fixture = "IARCADEN_CALLOUTS";
        hud = tovik::test::fixture_hud(services, true);
        hud.text_layout_bound = true;
        hud.line_count = [](const IeTextObject&) { return 1; };
        hud.font_height = [](std::int32_t) { return 16; };
        host.runtime = &runtime;
        host.hud = &hud;
        host.mission = &mission;
        host.strings = &names;
        host.local_player = {1, true};
        // No combat session: the player's callout takes its name slot alone.
        host.listed_flags.second = true;
        host.map_state = HudMapState{map_camera_for_level(12, {{{-100, -100, 0, 1}, {100, 100, 10, 1}, true}}), {}};
        host.map_state->camera.reset();
        const auto bytes = tovik::test::hud_screen_file("IAMAP");
        host.map_screen.emplace(parse_ie_file(bytes.data(), bytes.size()), 0, nullptr);
        host.map_nodes = bind_iamap_radar_nodes(*host.map_screen);
        host.object_position_call = [this](std::int32_t id) -> std::optional<PlayGuiHost::ObjectPosition> {
            looked_up.push_back(id);
            if (id != 1 && id != 7 && id != 9 && id != 12 && id != 30 && id != 1500) return std::nullopt;
            return PlayGuiHost::ObjectPosition{&handles[id % 16], {static_cast<float>(id), 0.0f, 0.0f, 1.0f}};
        };
    }

    static Population with_player() {
        Population p;
        PopulationNpc player;
        player.id = 1;
        p.npcs.push_back(player);
        return p;
    }

    // Objectives 1 to 3 of stage 0, each with a menu text; 2 and 3 with a
    // map text.
    void add_objectives() {
        ObjectiveNatives& natives = mission.objective_natives;
        for (std::uint32_t n = 1; n <= 3; ++n) {
            ObjectiveHost::Prototype prototype;
            prototype.id = natives.stages().add(0);
            prototype.properties["SetType"] = {Value(std::uint32_t{0})};
            prototype.properties["SetMenuString"] = {Value("obj" + std::to_string(n))};
            if (n >= 2) prototype.properties["SetMapString"] = {Value("Map text " + std::to_string(n))};
            natives.configuration().prototypes().push_back(prototype);
        }
    }

    void mark(std::initializer_list<std::uint32_t> ids) {
        for (std::uint32_t id : ids) mission.objective_natives.markers().add_named_marker(id, "Mark" + std::to_string(id), std::nullopt);
        mission.objective_natives.markers().update([](std::uint32_t) { return true; });
    }
};

// The waypoint steps wrap both ways; an id no longer listed keeps the
// selection (yet the highlight and commit still run); one waypoint is
// selected once and then not stepped.
TEST(PlayMapSlots, WaypointStepsWrapAndKeepAnUnlistedSelection) {
    struct Case {
        std::vector<std::uint32_t> marks;
        std::optional<std::uint32_t> selected;
        bool next;
        bool moved;
        std::optional<std::uint32_t> after;
    };
    const Case cases[] = {
        {{7, 9, 12}, 12u, true, true, 7u},   {{7, 9, 12}, 7u, false, true, 12u},
        {{7, 9, 12}, 9u, true, true, 12u},   {{7, 9, 12}, 5u, true, true, 5u},
        {{7, 9, 12}, 5u, false, true, 5u},   {{7, 9, 12}, std::nullopt, false, true, 7u},
        {{7}, std::nullopt, true, true, 7u}, {{7}, 7u, true, false, 7u},
        {{}, std::nullopt, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        MapHost t;
        t.mark(std::initializer_list<std::uint32_t>{});
        for (std::uint32_t id : c.marks) t.mission.objective_natives.markers().add_named_marker(id, "Mark" + std::to_string(id), std::nullopt);
        t.mission.objective_natives.markers().update([](std::uint32_t) { return true; });
        MapObjectiveSelection& selection = t.host.map_state->selection;
        if (c.selected) selection = {*c.selected, true};
        const bool moved = c.next ? t.host.hud_map_next_waypoint() : t.host.hud_map_previous_waypoint();
        SCOPED_TRACE(::testing::Message() << c.marks.size() << " marks, next " << c.next);
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(selection.has_selection, c.after.has_value());
        if (c.after) {
            EXPECT_EQ(selection.selected, *c.after);
        }
        // A step that moves commits: the map is closed, so no ticker line,
        // only the focus.
        if (moved) {
            ASSERT_FALSE(t.host.host_log.empty());
            const bool listed = std::find(c.marks.begin(), c.marks.end(), selection.selected) != c.marks.end();
            EXPECT_EQ(t.host.host_log.back(), listed ? "0026c570: 00272d10 selects the waypoint " +
                                                           std::to_string(selection.selected)
                                                     : std::string("0026c570: 00272d10(manager, 0)"));
        } else {
            EXPECT_TRUE(t.host.host_log.empty());
        }
    }
}

// Open takes the ticker for the map's labels, puts the arrow and the
// player's callout on the map and commits; close gives everything back. A
// second open saves the map's own times, which the next close restores.
TEST(PlayMapSlots, OpenAndCloseTakeAndGiveBackTheTickerAndTheCallouts) {
    MapHost t;
    t.mark({7, 9});
    t.hud.maximum_display = 4.0f;
    t.hud.set_ticker_text("waiting notice", {1, 1, 1, 1}, 1, false);
    t.host.hud_map_open();
    EXPECT_TRUE(t.host.map_open);
    EXPECT_TRUE(t.hud.map_shown);
    EXPECT_TRUE(t.host.map_screen->node(0).active);
    EXPECT_TRUE(t.host.map_markers.has_player_arrow);
    EXPECT_EQ(t.hud.minimum_display, 0.5f);
    EXPECT_EQ(t.hud.maximum_display, -1.0f);
    EXPECT_EQ(t.hud.fade_out_for_room_time, 0.25f);
    EXPECT_EQ(t.hud.ticker_minimum, 2);
    EXPECT_EQ(t.host.map_state->camera.focus, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(t.host.host_log,
              (std::vector<std::string>{
                  "0026d940: 00242fa0(hud, 1, \" [\\x11Vale\\x10]\", 4, 1, 0, -1.0, -1.0) (origincallout2)",
                  "0026c570: 003fa3f0(hud + 100, \"\", 004ff090 (1, 1, 1, 1), 2, 1)",
                  "0026c570: 00272d10(manager, 0)",
                  "0026dbc0: the HUD map opened (ticker 0.5 / -1 / 0.25, level 2)"}));
    t.host.host_log.clear();
    t.host.hud_map_close();
    EXPECT_FALSE(t.host.map_open);
    EXPECT_FALSE(t.hud.map_shown);
    EXPECT_FALSE(t.host.map_screen->node(0).active);
    EXPECT_FALSE(t.host.map_markers.has_player_arrow);
    EXPECT_EQ(t.hud.minimum_display, 1.5f);
    EXPECT_EQ(t.hud.maximum_display, 4.0f);
    EXPECT_EQ(t.hud.fade_out_for_room_time, 0.5f);
    EXPECT_EQ(t.hud.ticker_minimum, 0);
    EXPECT_TRUE(t.hud.ticker_slots[0].in_use);  // the notice stays
    EXPECT_EQ(t.host.host_log,
              (std::vector<std::string>{"0026d810: 00242b40(hud, 1, 4, 1, 0)", "0026d720: the HUD map closed"}));

    // The map's labels go with the close; other notices stay.
    t.host.hud_map_open();
    t.hud.set_ticker_text("map label", {1, 1, 1, 1}, 2, false);
    t.host.hud_map_close();
    EXPECT_TRUE(t.hud.ticker_slots[0].in_use);
    for (std::size_t i = 1; i < t.hud.ticker_slots.size(); ++i) EXPECT_FALSE(t.hud.ticker_slots[i].in_use);

    t.host.hud_map_open();
    t.host.hud_map_open();
    t.host.hud_map_close();
    EXPECT_EQ(t.hud.minimum_display, 0.5f);
    EXPECT_EQ(t.hud.maximum_display, -1.0f);
    EXPECT_EQ(t.hud.fade_out_for_room_time, 0.25f);
}

// With the map open a commit puts the selected marker's name on the ticker,
// focuses the HUD on its object and widens the zoom to take in the player.
TEST(PlayMapSlots, CommitWithTheMapOpenShowsTheWaypointAndFitsTheZoom) {
    MapHost t;
    t.mark({7, 1500});
    t.host.hud_map_open();
    t.host.map_state->camera.field_of_view = t.host.map_state->camera.fit_field_of_view;
    t.host.host_log.clear();
    ASSERT_TRUE(t.host.hud_map_next_waypoint());
    EXPECT_EQ(t.host.map_state->selection.selected, 7u);
    EXPECT_EQ(t.hud.focused_map, &t.handles[7]);
    EXPECT_EQ(t.hud.focused_map_index, 7);
    EXPECT_EQ(t.host.host_log,
              (std::vector<std::string>{
                  "00272ad0's sprites of a record the HUD hosts no radar / map sprites for (needs --combat)",
                  "0026c570: 003fa3f0(hud + 100, \"Mark7\", 004ff090 (1, 1, 1, 1), 2, 1)",
                  "0026c570: 00272d10 selects the waypoint 7"}));
    HudMapCamera expected = t.host.map_state->camera;
    expected.field_of_view = expected.fit_field_of_view;
    expected.fit_fov({7, 0, 0, 1}, {1, 0, 0, 1}, 640.0f, 480.0f);
    EXPECT_EQ(t.host.map_state->camera.field_of_view, expected.field_of_view);
    // The far mark 1500 widens the zoom further.
    ASSERT_TRUE(t.host.hud_map_next_waypoint());
    EXPECT_GT(t.host.map_state->camera.field_of_view, expected.field_of_view);
    EXPECT_EQ(t.host.host_log.back(), "0026c570: 00272d10 selects the waypoint 1500");
    // The unhosted sprites note is written once a level.
    EXPECT_EQ(std::count(t.host.host_log.begin(), t.host.host_log.end(),
                         "00272ad0's sprites of a record the HUD hosts no radar / map sprites for (needs --combat)"),
              1);
}

// With the HUD hosting the records' sprites, the highlight moves from one
// waypoint to the next: the old record's map sprite goes back to the
// objective sprite and white, the new one takes the selected sprite and its
// colour on the radar.
TEST(PlayMapSlots, TheHighlightMovesTheSelectedSpriteAndColour) {
    MapHost t;
    t.mark({7, 9});
    // Records 1 and 2 of the radar binding: objectives 7 and 9.
    t.host.map_records = {{7, 1}, {9, 2}};
    for (std::uint32_t record : {1u, 2u}) {
        const HudSpriteEvent built{0, record, record == 1 ? 7u : 9u, false, 1, 0, 0};
        t.hud.radar_markers.update_blip(*t.hud.screen, t.hud.radar, built, 1.0f, 1.0f);
        t.host.map_markers.update_map_sprite(*t.host.map_screen, t.host.map_nodes, built, 1.0f, 1.0f);
    }
    const auto colour_of = [&](std::uint32_t record) {
        return t.hud.screen->element(t.hud.radar_markers.sprites.at(*t.hud.radar_markers.sprite_of(record)).element).colour;
    };
    const auto map_node_of = [&](std::uint32_t record) {
        return t.host.map_screen->element(t.host.map_markers.sprites.at(*t.host.map_markers.sprite_of(record)).element).node;
    };
    ASSERT_TRUE(t.host.hud_map_next_waypoint());
    EXPECT_EQ(t.host.highlighted, 7);
    EXPECT_EQ(map_node_of(1), static_cast<std::uint32_t>(t.host.map_nodes[3]));
    // 0.694, 0.345, 0.103 of 255, cut to whole levels.
    EXPECT_EQ(colour_of(1), (std::array<std::uint8_t, 4>{176, 87, 26, 255}));
    ASSERT_TRUE(t.host.hud_map_next_waypoint());
    EXPECT_EQ(t.host.highlighted, 9);
    EXPECT_EQ(map_node_of(1), static_cast<std::uint32_t>(t.host.map_nodes[2]));
    EXPECT_EQ(colour_of(1), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(map_node_of(2), static_cast<std::uint32_t>(t.host.map_nodes[3]));
    // Stepping back wraps to the first waypoint.
    ASSERT_TRUE(t.host.hud_map_previous_waypoint());
    EXPECT_EQ(t.host.highlighted, 7);
    EXPECT_EQ(map_node_of(2), static_cast<std::uint32_t>(t.host.map_nodes[2]));
    EXPECT_EQ(std::count(t.host.host_log.begin(), t.host.host_log.end(),
                         "00272ad0's sprites of a record the HUD hosts no radar / map sprites for (needs --combat)"),
              0);
}

// Each frame: the first waypoint is selected once the scripts mark one, a
// hold counts down to the re-centring on the selected waypoint (its line
// once), and the camera eases toward what it follows.
TEST(PlayMapSlots, TheFrameSelectsHoldsAndFollows) {
    MapHost t;
    std::ostringstream out;
    t.host.hud_map_frame(0.1f, 1, out);
    EXPECT_FALSE(t.host.map_state->selection.has_selection);
    EXPECT_EQ(t.host.map_state->camera.followed, 1u);  // the player, for want of another
    t.mark({7, 9});
    t.host.hud_map_frame(0.1f, 2, out);
    EXPECT_EQ(t.host.map_state->selection.selected, 7u);
    EXPECT_EQ(t.host.host_log.back(), "0026c570: 00272d10 selects the waypoint 7");
    t.host.hud_map_hold();
    t.host.hud_map_frame(0.1f, 3, out);
    EXPECT_TRUE(out.str().empty());
    t.host.hud_map_frame(0.2f, 4, out);
    EXPECT_EQ(out.str(), "HUD map at frame 4: 0026d620 centres object 7 (the L1 / R1 hold)\n");
    EXPECT_EQ(t.host.map_state->camera.followed, 7u);
    // Half way through the ease the focus stands between the player and 7.
    t.host.hud_map_frame(0.25f, 5, out);
    EXPECT_GT(t.host.map_state->camera.focus[0], 1.0f);
    EXPECT_LT(t.host.map_state->camera.focus[0], 7.0f);
    t.host.hud_map_frame(0.25f, 6, out);
    EXPECT_EQ(t.host.map_state->camera.focus[0], 7.0f);
    EXPECT_EQ(out.str(), "HUD map at frame 4: 0026d620 centres object 7 (the L1 / R1 hold)\n");
    t.host.map_state.reset();
    t.host.hud_map_frame(0.1f, 7, out);  // no map: nothing
}

// Hold starts the re-centring count-down; release follows the player again
// and reset returns to the widest view.
TEST(PlayMapSlots, HoldReleaseAndReset) {
    MapHost t;
    t.host.map_state->camera.followed = 9;
    t.host.hud_map_hold();
    EXPECT_EQ(t.host.map_state->camera.refollow_time, 0.25f);
    t.host.hud_map_release();
    EXPECT_EQ(t.host.map_state->camera.followed, 1u);
    EXPECT_EQ(t.host.map_state->camera.previous, 9u);
    EXPECT_EQ(t.host.map_state->camera.refollow_time, 0.0f);
    t.host.map_state->camera.pitch = 1.0f;
    t.host.hud_map_reset();
    EXPECT_EQ(t.host.map_state->camera.pitch, 0.35f);
    EXPECT_EQ(t.host.map_state->camera.followed, 0u);
    EXPECT_EQ(t.host.map_state->camera.field_of_view, t.host.map_state->camera.widest_field_of_view);
    EXPECT_EQ(t.host.host_log, (std::vector<std::string>{"0026d6d0: the L1 / R1 release, centred object 1",
                                                         "0026c130: the HUD map reset"}));
}

// A marker added while the map is open gets the player's callout when it is
// a session player; other states and a closed map are ignored. A target
// marker's removal and update (states 1 and 2, each frame for every tracked
// target) highlight nothing, open map or not, and say so once each: they
// never end the level.
TEST(PlayMapSlots, AddedMarkersOfSessionPlayersGetTheirCallout) {
    MapHost t;
    t.host.map_marker_added(1, 0);  // closed
    t.host.map_marker_added(1, 3);
    EXPECT_TRUE(t.host.host_log.empty());
    for (const bool open : {false, true}) {
        t.host.map_open = open;
        for (const std::uint32_t state : {1u, 2u, 2u, 1u}) EXPECT_NO_THROW(t.host.map_marker_added(1, state));
    }
    EXPECT_EQ(t.host.host_log,
              (std::vector<std::string>{
                  "0026c910: the map listener's highlight of a state-1 marker is not hosted; nothing is highlighted",
                  "0026c910: the map listener's highlight of a state-2 marker is not hosted; nothing is highlighted"}));
    t.host.host_log.clear();
    t.host.map_open = false;
    t.host.map_open = true;
    t.host.map_marker_added(7, 0);  // not a session player
    EXPECT_TRUE(t.host.host_log.empty());
    t.host.map_marker_added(1, 0);
    EXPECT_EQ(t.host.host_log,
              (std::vector<std::string>{
                  "0026c8d0: 00242fa0(hud, 1, \" [\\x11Vale\\x10]\", 4, 1, 0, -1.0, -1.0) (an added marker)"}));
}

// Each missing service is named by the operation that needs it, before it
// changes anything (open sets its flag first).
// A marker the level start adds before the HUD's targets update first ran
// (the equipment screen still standing) is no waypoint yet: the live list is
// the empty one the manager starts with, and the update lists it.
TEST(PlayMapSlots, AMarkerBeforeTheFirstTargetsUpdateIsNoWaypointYet) {
    MapHost t;
    t.mission.objective_natives.markers().add_named_marker(7, "Mark7", std::nullopt);
    EXPECT_TRUE(t.host.marker_waypoints().empty());
    t.mission.objective_natives.markers().update([](std::uint32_t) { return true; });
    EXPECT_EQ(t.host.marker_waypoints(), (std::vector<std::int32_t>{7}));
}

TEST(PlayMapSlots, MissingServicesRaiseTheUnhostedTexts) {
    const std::vector<std::pair<std::function<void(MapHost&)>, std::string>> cases = {
        {[](MapHost& t) { t.host.map_state.reset(); t.host.hud_map_open(); },
         "unhosted(0x26dbc0): the HUD map (hud + 6a0) needs --gui-overlay --textured"},
        {[](MapHost& t) { t.host.hud = nullptr; t.host.hud_map_close(); },
         "unhosted(0x26d720): the HUD map without the HUD"},
        {[](MapHost& t) { t.host.map_screen.reset(); t.host.hud_map_open(); },
         "unhosted(0x26dbc0): the IAMAP screen *(map + 8)"},
        {[](MapHost& t) { t.host.map_screen.reset(); t.host.hud_map_close(); },
         "unhosted(0x26d720): the IAMAP screen *(map + 8)"},
        {[](MapHost& t) { t.host.local_player.valid = false; t.host.hud_map_release(); },
         "unhosted(0x26d6d0): the player's id *004f82a0"},
        {[](MapHost& t) { t.host.local_player.valid = false; t.host.map_camera(); },
         "unhosted(0x26d040): the HUD map camera without the player's id *004f82a0"},
        {[](MapHost& t) { t.host.map_state.reset(); t.host.hud_map_hold(); },
         "unhosted(0x26d710): the HUD map (hud + 6a0) needs --gui-overlay --textured"},
        {[](MapHost& t) {
             t.mark({7});
             t.host.object_position_call = nullptr;
             t.host.hud_map_next_waypoint();
         },
         "unhosted(0x40c540): the HUD map's object lookup"},
        {[](MapHost& t) { t.host.map_open = true; t.host.object_position_call = nullptr; t.host.map_marker_added(1, 0); },
         "unhosted(0x26c95c): Object_LookupById 0040c540 of an added marker"},
        {[](MapHost& t) { t.hud.text_layout_bound = false; t.host.hud_map_open(); },
         "unhosted(0x26d940): the player callouts 00242fa0 need the overlay's text layout"},
        {[](MapHost& t) { t.host.map_player_callout_name(2); },
         "unhosted(0x2c9238): 002c9170 found no player of team 2 (the buffer stays unset)"},
        {[](MapHost& t) { t.host.strings = nullptr; t.host.player_name_slot(0, 0x3fdb50); },
         "unhosted(0x3fdb50): the name slot's GetString(\"PlayerName0\") (00135168)"},
        {[](MapHost& t) { t.host.player_name_slot(3, 0x3fdb50); },
         "00135178: GetString(\"PlayerName3\") is NULL (strncpy of NULL)"},
    };
    for (const auto& [run, message] : cases) {
        MapHost t;
        EXPECT_EQ(error_of([&] { run(t); }), message);
    }
    {
        // A level without the front end or combat has no agent to name: the
        // map the player's Select opens labels the player by name alone.
        MapHost unarmed;
        unarmed.host.listed_flags.second = false;
        std::string name;
        EXPECT_EQ(error_of([&] { name = unarmed.host.map_player_callout_name(0); }), "");
        EXPECT_NE(name.find("Vale"), std::string::npos) << name;
    }
    MapHost t;
    t.host.map_screen.reset();
    EXPECT_NE(error_of([&] { t.host.hud_map_open(); }), "");
    EXPECT_TRUE(t.host.map_open);
    EXPECT_TRUE(t.host.host_log.empty());
}

// Selecting objective 2 on the objectives screen selects the map marker of
// its place in the menu, highlights and commits it and puts its map text on
// the ticker; objective 1 has markers but no map text.
TEST(PlayMapSlots, ObjectiveSelectionSelectsItsMarkerAndPutsItsTextOnTheTicker) {
    MapHost t;
    t.add_objectives();
    MarkerObservers& markers = t.mission.objective_natives.markers();
    markers.add_named_marker(7, "Mark7", std::nullopt);
    markers.add_text_marker(9, 2, std::nullopt);
    markers.add_text_marker(12, 1, std::nullopt);
    markers.update([](std::uint32_t) { return true; });
    t.host.objective_select(2);
    EXPECT_TRUE(t.host.map_state->selection.has_selection);
    EXPECT_EQ(t.host.map_state->selection.selected, 9u);
    EXPECT_EQ(t.host.highlighted, 9);
    EXPECT_EQ(t.hud.focused_map_index, 9);
    const auto shown = std::find_if(t.hud.ticker_slots.begin(), t.hud.ticker_slots.end(),
                                    [](const HudObject::TickerSlot& slot) { return slot.in_use; });
    ASSERT_NE(shown, t.hud.ticker_slots.end());
    EXPECT_EQ(shown->text, "Map text 2");
    EXPECT_EQ(shown->priority, 2);
    EXPECT_EQ(shown->colour, (std::array<float, 3>{166.0f / 255.0f, 179.0f / 255.0f, 1.0f}));
    EXPECT_EQ(t.host.host_log,
              (std::vector<std::string>{
                  "00272ad0's sprites of a record the HUD hosts no radar / map sprites for (needs --combat)",
                  "00368234: objective 2: 00272ad0 highlights record 9",
                  "0026c570: 00272d10 selects the waypoint 9",
                  "00368234: 003fa3f0(hud + 100, \"Map text 2\", 00587c90, 2, 1)"}));
    t.host.host_log.clear();
    t.host.objective_select(1);
    EXPECT_EQ(t.host.map_state->selection.selected, 12u);
    EXPECT_EQ(t.host.host_log.back(), "00368234: 002749b0 NULL (no SetMapString), no ticker");
    t.host.host_log.clear();
    t.host.objective_select(3);
    EXPECT_EQ(t.host.host_log,
              (std::vector<std::string>{"003680a0 0x13: objective 3: 3 marker record(s), no kind-1 record of "
                                        "the objective: no match, returns 1"}));
    EXPECT_EQ(t.host.map_state->selection.selected, 12u);
}

// A scripted sequence of the play session's events on one HUD: the aim
// view's "nofire", a lock on and its release, the pad's interact prompt
// and the objective selection driving the map and the ticker. What the
// bindings print, the host's log, the HUD's element calls and the prompt's
// command lines for the GAMEGUI "interact" widget, with and without the
// overlay, equal the golden text.
std::string scripted_hud_sequence(bool overlay) {
    MapHost t;
    t.add_objectives();
    MarkerObservers& markers = t.mission.objective_natives.markers();
    markers.add_text_marker(9, 2, std::nullopt);
    markers.update([](std::uint32_t) { return true; });
    std::ostringstream out;
    std::uint32_t frame = 0;
    PlayHudCombatBindings combat;
    combat.hud = &t.hud;
    combat.frame = &frame;
    combat.out = &out;
    const Localization strings = [] {
        StringPool pool;
        StringPoolEntry entry;
        std::copy_n("interact", 8, entry.key.begin());
        entry.text = "Use";
        pool.entries.push_back(entry);
        return Localization(pool);
    }();
    GameScreenInteract prompt;
    prompt.present = true;
    PlayHudBindings hud;
    hud.hud = &t.hud;
    hud.frame = &frame;
    hud.out = &out;
    hud.strings = &strings;
    hud.interact = &prompt;
    hud.overlay = overlay;
    HudPadPromptInput near;
    near.player_present = true;
    near.b6 = 1;
    HudPadPromptInput held = near;
    held.hold = true;
    const auto no_box = [] { return std::optional<HudInteractBox>(); };
    TargetingEvent lock;
    lock.kind = TargetingEventKind::hud_lock_on;
    lock.hud_object = 458754;
    TargetingEvent release;
    release.kind = TargetingEventKind::hud_released;
    AimViewHudEvent nofire;
    nofire.kind = 0;

    const std::vector<std::function<void()>> frames = {
        [&] { combat.aim_view(nofire); },
        [&] { combat.targeting(lock); },
        [&] { hud.pad_interact_prompt(near, no_box); },
        [&] { hud.pad_interact_prompt(near, no_box); },
        [&] { t.host.objective_select(2); },
        [&] { combat.targeting(release); },
        [&] { hud.pad_interact_prompt(held, no_box); },
        [&] { t.host.objective_select(3); },
    };
    for (const auto& step : frames) {
        ++frame;
        step();
    }
    std::string text = "-- printed\n" + out.str() + "-- host log\n";
    for (const std::string& line : t.host.host_log) text += line + "\n";
    text += "-- HUD element calls\n";
    for (const std::string& line : t.hud.hosted_calls) text += line + "\n";
    text += "-- interact widget commands\n";
    for (const std::string& line : prompt.command_lines) text += line + "\n";
    text += "-- ticker and map\n";
    for (const HudObject::TickerSlot& slot : t.hud.ticker_slots)
        if (slot.in_use) text += "ticker priority " + std::to_string(slot.priority) + " \"" + slot.text + "\"\n";
    text += "selected waypoint " + std::to_string(t.host.map_state->selection.selected) + ", highlighted " +
            (t.host.highlighted ? std::to_string(*t.host.highlighted) : std::string("none")) + ", lock element " + std::to_string(t.hud.lock_element) + "\n";
    return text;
}

TEST(PlayHudSequence, TargetingInteractAndObjectiveEventsMatchTheGolden) {
    const std::string actual = "== with --gui-overlay\n" + scripted_hud_sequence(true) +
                               "== without --gui-overlay\n" + scripted_hud_sequence(false);
    std::ifstream in(TOVIK_HUD_SEQUENCE_GOLDEN, std::ios::binary);
    const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (actual != golden) {
        const std::filesystem::path written = std::filesystem::path(::testing::TempDir()) / "hud_sequence.actual";
        std::ofstream(written, std::ios::binary) << actual;
        ADD_FAILURE() << "the sequence differs from its golden text; this run's text is in " << written;
    }
}

// The play session's objective-marker queue, read once a frame: built
// markers get a radar blip and a map sprite in the plain style and join the
// map's selection; a removal moves the selection on and takes both away; a
// removal never built stops the pass with the items before it applied.
TEST(PlayObjectiveMarkerQueue, BuildsAndRemovalsFollowTheRadarTheMapAndItsSelection) {
    MapHost t;
    t.mark({7, 9});
    std::ostringstream out;
    std::uint32_t frame = 40;
    PlayObjectiveMarkers markers;
    markers.hud = &t.hud;
    markers.host = &t.host;
    markers.frame = &frame;
    markers.out = &out;
    markers.queue = {{false, 7, 1}, {false, 9, 1}};
    markers.run();
    EXPECT_EQ(markers.unread, 2u);
    EXPECT_EQ(markers.records, (std::map<std::uint32_t, std::uint32_t>{{7, 0}, {9, 1}}));
    EXPECT_EQ(t.host.map_records, markers.records);
    EXPECT_EQ(markers.shown, (std::vector<std::uint32_t>{7, 9}));
    ASSERT_TRUE(t.host.map_state->selection.has_selection);
    EXPECT_EQ(t.host.map_state->selection.selected, 7u);
    EXPECT_EQ(t.host.highlighted, 7);
    const auto map_node_of = [&](std::uint32_t record) {
        return t.host.map_screen->element(t.host.map_markers.sprites.at(*t.host.map_markers.sprite_of(record)).element).node;
    };
    ASSERT_TRUE(t.hud.radar_markers.sprite_of(0).has_value());
    ASSERT_TRUE(t.hud.radar_markers.sprite_of(1).has_value());
    EXPECT_EQ(map_node_of(0), static_cast<std::uint32_t>(t.host.map_nodes[3]));  // highlighted
    EXPECT_EQ(map_node_of(1), static_cast<std::uint32_t>(t.host.map_nodes[2]));  // plain
    // The plain style is the white of the sprite the build made; no sprite
    // of the record was faded for it.
    const tovik::HudMarkerSprite& plain = t.host.map_markers.sprites.at(*t.host.map_markers.sprite_of(1));
    EXPECT_EQ(t.host.map_screen->element(plain.element).colour, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    for (const tovik::HudMarkerSprite& sprite : t.host.map_markers.sprites)
        EXPECT_FALSE(sprite.key == 1 && sprite.fading) << "a faded sprite of the plain record";
    EXPECT_EQ(out.str(), "HUD objective marker at frame 40: 00274750 builds record 7 (kind 1) on the radar and the map\n"
                         "HUD objective marker at frame 40: 00274750 builds record 9 (kind 1) on the radar and the map\n");

    // The selected objective goes: the selection moves to 9, the highlight
    // with it; then a removal of an objective never built.
    out.str("");
    ++frame;
    markers.queue.push_back({true, 7, 1});
    markers.queue.push_back({true, 30, 1});
    markers.queue.push_back({true, 9, 1});
    EXPECT_EQ(error_of([&] { markers.run(); }), "00272d50: an objective record removed before it was built");
    EXPECT_EQ(markers.unread, 3u);
    EXPECT_EQ(markers.records, (std::map<std::uint32_t, std::uint32_t>{{9, 1}}));
    EXPECT_EQ(t.host.map_records, markers.records);
    EXPECT_EQ(markers.shown, (std::vector<std::uint32_t>{9}));
    EXPECT_EQ(t.host.map_state->selection.selected, 9u);
    EXPECT_EQ(t.host.highlighted, 9);
    EXPECT_FALSE(t.hud.radar_markers.sprite_of(0).has_value());
    EXPECT_FALSE(t.host.map_markers.sprite_of(0).has_value());
    EXPECT_EQ(out.str(), "HUD objective marker at frame 41: 00272d50 removes record 7\n");
    // The failing item stays unread: the pass fails again until it is gone.
    EXPECT_EQ(error_of([&] { markers.run(); }), "00272d50: an objective record removed before it was built");
    markers.queue.erase(markers.queue.begin() + 3);
    markers.run();
    EXPECT_FALSE(t.host.map_state->selection.has_selection);
    EXPECT_TRUE(markers.records.empty());
}

// Without the overlay's map the radar alone takes the marker; without the
// HUD's screen the queue names what it lacks.
TEST(PlayObjectiveMarkerQueue, TheRadarAloneAndTheMissingScreen) {
    MapHost t;
    std::ostringstream out;
    PlayObjectiveMarkers markers;
    markers.hud = &t.hud;
    markers.out = &out;
    markers.queue = {{false, 12, 2}, {true, 12, 2}};
    markers.run();
    EXPECT_EQ(out.str(), "HUD objective marker at frame 0: 00274750 builds record 12 (kind 2) on the radar\n"
                         "HUD objective marker at frame 0: 00272d50 removes record 12\n");
    EXPECT_TRUE(t.host.map_records.empty());
    // A HUD without its radar (no overlay) keeps the records and draws none.
    tovik::test::FixtureHudServices services;
    HudObject no_radar = tovik::test::fixture_hud(services, false);
    PlayObjectiveMarkers kept;
    kept.hud = &no_radar;
    kept.out = &out;
    kept.queue = {{false, 5, 0}};
    out.str("");
    kept.run();
    EXPECT_EQ(out.str(), "HUD objective marker at frame 0: 00274750 builds record 5 (kind 0), not drawn without --gui-overlay\n");
    EXPECT_EQ(kept.records, (std::map<std::uint32_t, std::uint32_t>{{5, 0}}));
    EXPECT_EQ(no_radar.radar_markers.live_count(), 0u);
    kept.queue.push_back({true, 5, 0});
    kept.run();
    EXPECT_TRUE(kept.records.empty());
    HudObject bare;
    PlayObjectiveMarkers unhosted;
    unhosted.hud = &bare;
    unhosted.out = &out;
    unhosted.queue = {{false, 3, 1}};
    EXPECT_EQ(error_of([&] { unhosted.run(); }), "00274750: an objective marker without the HUD's radar screen");
    EXPECT_EQ(unhosted.unread, 0u);
}

}  // namespace play_map_slots_test
