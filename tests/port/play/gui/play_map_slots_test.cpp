#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "error_text.h"
#include "gui_runtime.h"
#include "hud_object.h"
#include "play_gui_host.h"

namespace play_map_slots_test {

using namespace tovik;
using tovik::test::error_of;

struct Host {
    GuiFontSet fonts;
    PlayGuiHost host{&fonts, [](const std::string& key) -> std::optional<std::string> { return key; }};
    gui::GuiRuntime runtime{host};
    Host() { host.runtime = &runtime; }
};

TEST(PlayMapSlots, TheMapTakesTheTickerForItsLabelsAndGivesItBack) {
    Host t;
    EXPECT_EQ(error_of([&] { t.host.hud_map_open(); }),
              "unhosted(0x26dbc0): the HUD map open without the HUD (hud + 6a0)");
    HudObject hud;
    t.host.hud = &hud;
    hud.maximum_display = 4.0f;
    hud.set_ticker_text("waiting notice", {1, 1, 1, 1}, 1, false);
    hud.set_ticker_text("map label", {1, 1, 1, 1}, 2, false);
    t.host.hud_map_open();
    EXPECT_TRUE(hud.map_shown);
    EXPECT_EQ(hud.fade_out_for_room_time, 0.25f);
    EXPECT_EQ(hud.minimum_display, 0.5f);
    EXPECT_EQ(hud.maximum_display, -1.0f);
    EXPECT_EQ(hud.ticker_minimum, 2);

    t.host.hud_map_close();
    EXPECT_FALSE(hud.map_shown);
    EXPECT_EQ(hud.fade_out_for_room_time, 0.5f);
    EXPECT_EQ(hud.minimum_display, 1.5f);
    EXPECT_EQ(hud.maximum_display, 4.0f);
    EXPECT_EQ(hud.ticker_minimum, 0);
    // The map's labels go; other notices stay.
    EXPECT_TRUE(hud.ticker_slots[0].in_use);
    EXPECT_FALSE(hud.ticker_slots[1].in_use);
}

TEST(PlayMapSlots, ResetPutsTheCameraBackToItsWidestView) {
    Host t;
    EXPECT_EQ(error_of([&] { t.host.hud_map_reset(); }),
              "unhosted(0x26c130): the HUD map reset without the map camera (built with the map "
              "screen)");
    t.host.map_camera = map_camera_for_level(12, {{{-100, -100, 0, 1}, {100, 100, 10, 1}, true}});
    t.host.map_camera->pitch = 1.0f;
    t.host.map_camera->followed = 9;
    t.host.hud_map_reset();
    EXPECT_EQ(t.host.map_camera->pitch, 0.35f);
    EXPECT_EQ(t.host.map_camera->followed, 0u);
    EXPECT_EQ(t.host.map_camera->field_of_view, t.host.map_camera->widest_field_of_view);
}

}  // namespace play_map_slots_test
