/*
 * Builds HUD objects over fixture screens and checks what the build finds, logs and refuses, then
 * what the later operations change. FixtureHudServices chooses the screen by its fixture name, so
 * a test sets screen_fixture before it calls fixture_hud. Results are read back from three places:
 * the HUD's own fields, the nodes and elements of its screen, and hosted_calls, the ordered log of
 * calls passed on elsewhere. Failures are compared as whole message texts through error_of.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "error_text.h"
#include "hud_object.h"
#include "hud_test_services.h"

namespace hud_object_test {

using tovik::HudObject;
using tovik::test::error_of;
using tovik::test::fixture_hud;
using tovik::test::FixtureHudServices;

// The log a build with a hosted radar has to leave. The whole vector is compared, so an added,
// missing or reordered call fails the test.
const std::vector<std::string> kBuildLog = {"file GAMEDATA\\COMMON\\IARCADEN.HOG IARCADEN.IE",
                                            "222b60 H+a8",
                                            "259420 H+634",
                                            "26e070 004ffb8c IAMAP",
                                            "2cb3d0 1",
                                            "4187c0 GuiGameScreen GAMEGUI",
                                            "4147a0+64 GUI 0",
                                            "41db80 value_timer_description",
                                            "41db80 value_timer",
                                            "418a80 GuiStartMenuBackdrop GAMEBACK",
                                            "418a80 GuiStartMenu INGAMENU"};

TEST(HudObject, BuildsItsPartsFromTheScreenInOrder) {
    FixtureHudServices services;
    tovik::HudInterfaceSettings settings;
    settings.set_info_bar_font(1);
    settings.set_interface_font_key(0xF0000001u);
    settings.set_text_colour(0, 255, 255, 0, 1.0f);
    // The settings are filled in before the build because the build already uses them, for the
    // screen's font and text colour among others.
    HudObject hud = fixture_hud(services, true, settings);
    EXPECT_EQ(hud.hosted_calls, kBuildLog);
    EXPECT_EQ(services.calls[0], "read GAMEDATA\\COMMON\\IARCADEN.HOG IARCADEN.IE");
    ASSERT_TRUE(hud.screen);
    tovik::IeScreen& screen = *hud.screen;
    // The font field is signed while the key is not. 0xF0000001 has its top bit set, so the field
    // holds -268435455 and the expected value needs the cast.
    EXPECT_EQ(screen.text_font, static_cast<std::int32_t>(0xF0000001u));
    EXPECT_EQ(hud.hud_address, 0x004ffb8cu);
    EXPECT_EQ(hud.hud_key, 0xF0000001u);
    EXPECT_EQ(hud.map_screen_handle, 0xA0000001u);
    EXPECT_EQ(hud.game_screen_handle, 0xA0000002u);
    EXPECT_EQ(hud.timer_description_widget, 0x41DB0001u);
    EXPECT_EQ(hud.timer_value_widget, 0x41DB0002u);
    // Before any focus is set the index is -2, which differs from the -1 left by clearing the
    // focus.
    EXPECT_EQ(hud.focused_map_index, -2);
    EXPECT_EQ(hud.interface_settings.bytes[57], 1);
    EXPECT_EQ(hud.ammo_mode, 7);
    EXPECT_EQ(screen.node(hud.target_lock_node).name, "target_lock");
    EXPECT_TRUE(screen.node(hud.target_lock_node).visible);
    EXPECT_TRUE(screen.node(hud.lock_switch_node).visible);
    EXPECT_TRUE(hud.radar_hosted);
    EXPECT_EQ(screen.node(hud.radar.triangle).name, "radartriangle");
    // Both radar fields refer to one node, so a change made through either shows in the other.
    EXPECT_EQ(hud.radar.second_triangle, hud.radar.triangle);
    EXPECT_EQ(screen.element(hud.radar.selected_waypoint).playhead.time, 9.0f);

    // The info bar: an empty text in the HUD key's font, mode 2.
    const tovik::IeTextObject& info = screen.text_object(hud.info_bar_text);
    EXPECT_EQ(info.text, std::optional<std::string>(""));
    EXPECT_EQ(info.font, static_cast<std::int32_t>(0xF0000001u));
    EXPECT_EQ(info.mode, 2);
    EXPECT_EQ(screen.element(hud.weapon_panel).bounds_id, 0x634u);
    const tovik::IeTextObject& ammo =
        screen.text_object(screen.element(hud.ammo_element).text_object);
    EXPECT_EQ(ammo.mode, 2);
    EXPECT_TRUE(ammo.single_line);
    EXPECT_FALSE(screen.element(hud.nofire).shown);
    // The icon starts on frames 200 to 210, below the ranges that the gadget indexes select in the
    // meters test.
    EXPECT_EQ(screen.element(hud.gadget_icon).playhead.time, 200.0f);
    EXPECT_EQ(screen.element(hud.gadget_icon).playhead.end, 210.0f);

    // The callout edges' bounds at frame 10; the origin node is put away.
    EXPECT_EQ(hud.callout_rectangles[0].x, -300.0f);
    EXPECT_EQ(hud.callout_rectangles[0].y, -200.0f);
    EXPECT_EQ(hud.callout_rectangles[0].width, 20.0f);
    EXPECT_EQ(hud.callout_rectangles[0].height, 400.0f);
    EXPECT_EQ(hud.callout_rectangles[3].y, -220.0f);
    const std::int32_t origin = screen.find_child(0, "origincallout2");
    // The origin node is inactive yet can still be found by name, and it has the same offset order
    // as the callout's top edge.
    EXPECT_FALSE(screen.node(origin).active);
    EXPECT_EQ(screen.node(origin).offset_order, 1);
    EXPECT_EQ(screen.node(screen.find_child(0, "hscallout_top")).offset_order, 1);
    // The normal interface colour is the screen's text colour.
    EXPECT_EQ(screen.text_colour, (std::array<float, 4>{1.0f, 1.0f, 0.0f, 1.0f}));
}

// The radar can be left out of the build. The build then logs one extra kind of entry for it, and
// later radar calls fail with a message instead of working on an empty radar.
TEST(HudObject, RadarNotHostedIsLoggedWithItsGroupNode) {
    FixtureHudServices services;
    HudObject hud = fixture_hud(services, false);
    // Entry 2 is read next, so a shorter log has to stop the test here.
    ASSERT_GE(hud.hosted_calls.size(), 3u);
    EXPECT_EQ(hud.hosted_calls[2], "2619b0 H+d0 N4");
    EXPECT_FALSE(hud.radar_hosted);
    EXPECT_EQ(error_of([&] { hud.update_radar(false, 0.5f, {}); }),
              "HUD 00261540: the radar +d0 is not hosted (constructed without host_radar)");
    EXPECT_EQ(error_of([&] { hud.radar_value({}); }),
              "HUD 00261690: the radar +d0 is not hosted (constructed without host_radar)");

    // With the group node gone the entry ends in 0 instead of a node number, and the build itself
    // does not fail.
    services.screen_fixture = "IARCADEN_NO_radargroup";
    EXPECT_EQ(fixture_hud(services, false).hosted_calls[2], "2619b0 H+d0 0");
}

TEST(HudObject, MissingNodesStopTheBuildWithTheirMessage) {
    struct Case {
        std::string fixture;
        bool radar;
        std::string error;  // empty: builds
    };
    // Each fixture lacks one part or has it incomplete. The gadget icon, the two meters and the
    // radar triangle are optional; the other parts listed stop the build. The last row lacks the
    // radar child as an earlier one does, but builds because that child is needed only when the
    // radar is hosted.
    const std::vector<Case> cases = {
        {"IARCADEN_NO_gadgeticon", true, ""},
        {"IARCADEN_NO_healthmeter", true, ""},
        {"IARCADEN_NO_armormeter", true, ""},
        {"IARCADEN_NO_radartriangle", true, ""},
        {"IARCADEN_NO_nofire", true,
         "HUD 003e8df4: the IE screen has no nofire element (null dereference)"},
        {"IARCADEN_NO_infobar", true,
         "HUD 003fa564: the IE screen has no infobar element (null dereference)"},
        {"IARCADEN_INFOBAR_NO_TEXT", true,
         "HUD 003fa564: the infobar element has no text object (003d08b0 on null)"},
        {"IARCADEN_NO_weaponselectpanel", true,
         "HUD 002461e0: the IE screen has no weaponselectpanel element (null dereference)"},
        {"IARCADEN_NO_ammocount", true,
         "HUD 00246208: the IE screen has no ammocount element (null dereference)"},
        {"IARCADEN_NO_armorhealthmeter", true,
         "HUD 00246168: the IE screen has no armorhealthmeter node (null dereference)"},
        {"IARCADEN_NO_hscallout", true,
         "HUD 0024626c: the IE screen has no hscallout node (null dereference)"},
        {"IARCADEN_NO_hscallout_left", true,
         "HUD 002462d0: the IE screen has no hscallout_* node (null dereference)"},
        {"IARCADEN_NO_hscallout_right", true,
         "HUD 002462dc: the IE screen has no hscallout_* node (null dereference)"},
        {"IARCADEN_NO_hscallout_top", true,
         "HUD 002462e8: the IE screen has no hscallout_* node (null dereference)"},
        {"IARCADEN_NO_hscallout_bottom", true,
         "HUD 002462f8: the IE screen has no hscallout_* node (null dereference)"},
        {"IARCADEN_NO_origincallout2", true,
         "HUD 00246320: the IE screen has no origincallout2 node (null dereference)"},
        {"IARCADEN_NO_target_lock", true,
         "HUD 00246138: the IE screen has no target_lock node (null dereference)"},
        {"IARCADEN_NO_target_lockswitch", true,
         "HUD 00246144: the IE screen has no target_lockswitch node (null dereference)"},
        {"IARCADEN_NO_radargroup", true,
         "HUD radar 002619e8: no \"radargroup\" node (00260d50 on a null node)"},
        {"IARCADEN_NO_radar", true,
         "HUD radar 00261a58: no \"radar\" child (003eebe0 on a null node)"},
        {"IARCADEN_NO_selected_waypoint", true,
         "HUD radar 00261a80: no \"selected_waypoint\" child (003f45a0 on a null element)"},
        {"IARCADEN_NO_radar", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Each case gets its own services, so no log or fixture name carries over to the next.
        FixtureHudServices services;
        services.screen_fixture = c.fixture;
        // An empty expected text means that the build threw nothing; the finished HUD is dropped
        // at once.
        EXPECT_EQ(error_of([&] { fixture_hud(services, c.radar); }), c.error);
    }
}

TEST(HudObject, MetersGadgetsAmmoAndMarks) {
    FixtureHudServices services;
    HudObject hud = fixture_hud(services);
    tovik::IeScreen& screen = *hud.screen;
    // The playhead end runs against the value: full health gives 0 and no health gives 45. The
    // second meter at 25 of 50 stops halfway, at 22.5.
    hud.set_meters({100.0f, 100, 50, 25});
    EXPECT_EQ(screen.element(hud.health_meter).playhead.end, 0.0f);
    EXPECT_EQ(screen.element(hud.armour_meter).playhead.end, 22.5f);
    hud.set_meters({0.0f, 100, 50, 50});
    EXPECT_EQ(screen.element(hud.health_meter).playhead.end, 45.0f);

    // Index 2 plays frames 260 to 270 and index 1 has 240 to 250, so neighbouring indexes lie 20
    // frames apart and each range is ten long.
    hud.show_gadget_icon(2);
    EXPECT_EQ(screen.element(hud.gadget_icon).playhead.time, 260.0f);
    EXPECT_EQ(screen.element(hud.gadget_icon).playhead.end, 270.0f);
    // With false the same range plays backwards, from 250 down to 240; with true it plays
    // forwards.
    hud.switch_gadget_icon(1, false);
    EXPECT_EQ(screen.element(hud.gadget_icon).playhead.time, 250.0f);
    EXPECT_EQ(screen.element(hud.gadget_icon).playhead.end, 240.0f);
    hud.switch_gadget_icon(1, true);
    EXPECT_EQ(screen.element(hud.gadget_icon).playhead.time, 240.0f);
    EXPECT_EQ(screen.element(hud.gadget_icon).playhead.end, 250.0f);

    // The text, the value and the mode are given separately; the value 12 is not parsed from the
    // text.
    hud.set_ammo_text("12/40", 12, 3);
    EXPECT_EQ(screen.text_object(screen.element(hud.ammo_element).text_object).text,
              std::optional<std::string>("12/40"));
    EXPECT_EQ(hud.ammo_value, 12);
    EXPECT_EQ(hud.ammo_mode, 3);
    hud.show_nofire();
    EXPECT_TRUE(screen.element(hud.nofire).shown);
    hud.hide_nofire();
    EXPECT_FALSE(screen.element(hud.nofire).shown);
    hud.show_info_bar(false);
    EXPECT_FALSE(screen.element(hud.info_bar_element).shown);

    // Without the icon and meters the operations do nothing.
    services.screen_fixture = "IARCADEN_NO_gadgeticon";
    HudObject plain = fixture_hud(services);
    // Nothing is compared after these calls; they pass by returning without an exception.
    plain.show_gadget_icon(2);
    plain.switch_gadget_icon(1, true);

    // An index of -1 means that the element has no text object. This spoils the first HUD's ammo
    // element, so it comes after the checks that read its text.
    screen.element(hud.ammo_element).text_object = -1;
    EXPECT_EQ(error_of([&] { hud.set_ammo_text("1", 1, 0); }),
              "HUD 003d08e4: the ammocount element has no text object (003d08b0 on null)");
    // A HUD that was never built has no ammo element at all, which is reported with a different
    // message from an element without text.
    HudObject empty;
    EXPECT_EQ(error_of([&] { empty.set_ammo_text("1", 1, 0); }),
              "HUD 003e7ec4: the ammo text on a null element (+69c)");
}

// Text colour 0 is the normal one and 1 is used for night vision. Switching changes the index, the
// settings and the screen's colour together.
TEST(HudObject, NightVisionColoursAndMapFocus) {
    FixtureHudServices services;
    tovik::HudInterfaceSettings settings;
    settings.set_text_colour(0, 255, 255, 0, 1.0f);
    settings.set_text_colour(1, 0, 255, 0, 0.5f);
    HudObject hud = fixture_hud(services, true, settings);
    hud.set_night_vision(true);
    EXPECT_EQ(hud.colour_index, 1);
    EXPECT_TRUE(hud.interface_settings.night_vision());
    EXPECT_EQ(hud.screen->text_colour, (std::array<float, 4>{0.0f, 1.0f, 0.0f, 0.5f}));
    // A notice takes the colour in force when it is posted, with the alpha kept apart from the
    // three colour components.
    hud.post_ticker_notice("goggles on");
    EXPECT_EQ(hud.ticker_slots[0].colour, (std::array<float, 3>{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(hud.ticker_slots[0].alpha, 0.5f);
    hud.set_night_vision(false);
    EXPECT_EQ(hud.interface_settings.current_text_colour(),
              (std::array<float, 4>{1.0f, 1.0f, 0.0f, 1.0f}));

    const int record = 0;
    hud.set_map_focus(&record, 3);
    // The record is returned only while the callback gives the index stored with it: 3 matches, 4
    // yields null.
    EXPECT_EQ(hud.focused_map_record([](const void*) { return 3; }), &record);
    EXPECT_EQ(hud.focused_map_record([](const void*) { return 4; }), nullptr);
    // A null record overrides the index passed with it, so 5 is stored as -1. Even a callback that
    // answers -1 then gets null.
    hud.set_map_focus(nullptr, 5);
    EXPECT_EQ(hud.focused_map_index, -1);
    EXPECT_EQ(hud.focused_map_record([](const void*) { return -1; }), nullptr);
}

TEST(HudObject, SubtitlesAreRecordedWhileTheGameScreenIsThere) {
    FixtureHudServices services;
    HudObject hud = fixture_hud(services);
    hud.show_subtitle("Hold the line");
    EXPECT_EQ(hud.hosted_calls.back(), "45ce10 GUI Hold the line 00000000 00000000");
    // A default HUD has no game screen, so the subtitle is dropped without an error or a log
    // entry.
    HudObject bare;
    bare.show_subtitle("nothing");
    EXPECT_TRUE(bare.hosted_calls.empty());
}

}  // namespace hud_object_test
