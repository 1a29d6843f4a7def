#include "play_hud_bindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_font.h"
#include "hud_object.h"
#include "localization.h"
#include "mission_script_host.h"
#include "mission_script_world.h"
#include "painter_font_fixture.h"

namespace play_hud_bindings_test {

using namespace tovik;
using tovik::test::error_of;

Localization strings_with(const char* key, const std::string& text) {
    StringPool pool;
    StringPoolEntry entry;
    std::copy(key, key + std::strlen(key), entry.key.begin());
    entry.text = text;
    pool.entries.push_back(entry);
    return Localization(pool);
}

TEST(PlayHudBindings, TickerNoticeWritesItsLineAndPostsTheText) {
    HudObject hud;
    std::ostringstream out;
    std::uint32_t frame = 12;
    PlayHudBindings b;
    b.frame = &frame;
    b.out = &out;
    EXPECT_EQ(error_of([&] { b.ticker_notice("x"); }), "00242b00: the ticker notice without the HUD");
    b.hud = &hud;
    b.ticker_notice(std::string("Alarm raised"));
    b.ticker_notice(std::nullopt);
    EXPECT_EQ(out.str(), "HUD notice at frame 12 (00242b00 ticker): Alarm raised\n"
                         "HUD notice at frame 12 (00242b00 ticker): (null)\n");
    std::vector<std::string> texts;
    for (const HudObject::TickerSlot& slot : hud.ticker_slots)
        if (slot.in_use) texts.push_back(slot.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Alarm raised"}));
}

TEST(PlayHudBindings, OverlayPlayerNameIsCutAtItsNulAndFifteenCharacters) {
    struct Case {
        std::string text;
        std::string name;
    };
    const Case cases[] = {
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"},
        {std::string("Kes\0tral", 8), "Kes"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const Localization strings = strings_with("playername0", c.text);
        PlayHudBindings b;
        b.strings = &strings;
        EXPECT_EQ(b.overlay_player_name(), c.name) << c.text;
    }
    const Localization other = strings_with("playername1", "x");
    PlayHudBindings b;
    const std::string error = "00135178: GetString(\"PlayerName0\") is NULL (strncpy of NULL)";
    EXPECT_EQ(error_of([&] { b.overlay_player_name(); }), error);
    b.strings = &other;
    EXPECT_EQ(error_of([&] { b.overlay_player_name(); }), error);
}

TEST(PlayHudBindings, ObjectiveDisplayNameTakesTheMenuTextOrTheNumber) {
    MissionScriptWorld world;
    Population population;
    PopulationNpc player;
    player.id = 1;
    population.npcs.push_back(player);
    MissionScriptHost mission{{}, population, world, MissionObjectiveInputs{}};
    ObjectiveNatives& natives = mission.objective_natives;
    for (int i = 0; i < 3; ++i) {
        ObjectiveHost::Prototype prototype;
        prototype.id = natives.stages().add(0);
        if (i == 1) prototype.properties["SetMenuString"] = {Value(std::string("Find the codes"))};
        if (i == 2) prototype.properties["SetMenuString"] = {Value(std::string(""))};
        natives.configuration().prototypes().push_back(prototype);
    }
    PlayHudBindings b;
    EXPECT_EQ(b.objective_display_name(2), "Objective 2");  // no mission HUD
    b.mission = &mission;
    EXPECT_EQ(b.objective_display_name(2), "Find the codes");
    EXPECT_EQ(b.objective_display_name(1), "Objective 1");
    EXPECT_EQ(b.objective_display_name(3), "Objective 3");
    EXPECT_EQ(b.objective_display_name(9), "Objective 9");
}

TEST(PlayChangeList, EveryAddRaisesTheFlagAndPairsStayUnique) {
    PlayChangeList list;
    list.add(5, 1);
    list.changed = false;
    list.add(5, 1);
    EXPECT_TRUE(list.changed);
    list.add(5, 2);
    list.add(6, 1);
    EXPECT_EQ(list.pairs, (std::vector<std::pair<std::uint32_t, std::int32_t>>{{5, 1}, {5, 2}, {6, 1}}));
}

}  // namespace play_hud_bindings_test

namespace play_hud_bindings_test {

TEST(PlayHudBindings, HudTextServicesUseTheOverlayFontsOfTheHudKeys) {
    GuiFontSet fonts;
    fonts.insert(12, tovik::test::painter_test_font());
    IeTextObject object;
    object.width = 1000;
    object.height = 200;
    struct Case {
        std::uint32_t key;
        const char* text;
        std::string result;
    };
    const std::vector<Case> cases = {
        {0xF0000000u, "one two", "1"},
        {0xF0000000u, "one\ntwo", "2"},
        {0xF0000001u, "one", "003d04c0: HUD text font handle 4026531841"},  // font 13 not loaded
        {0xF0000003u, "one", "003d04c0: HUD text font handle 4026531843"},
        {12u, "one", "003d04c0: HUD text font handle 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        object.font = static_cast<std::int32_t>(c.key);
        object.text = c.text;
        std::string got;
        try {
            got = std::to_string(hud_text_line_count(fonts, object));
        } catch (const std::exception& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.result);
    }
    EXPECT_EQ(hud_font_line_height(fonts, static_cast<std::int32_t>(0xF0000000u)), 10);
    EXPECT_EQ(error_of([&] { hud_font_line_height(fonts, 3); }), "0036a2f0: HUD text font handle 3");

    HudObject hud;
    bind_hud_text_layout(hud, fonts);
    EXPECT_TRUE(hud.text_layout_bound);
    object.font = static_cast<std::int32_t>(0xF0000000u);
    object.text = "one\ntwo";
    EXPECT_EQ(hud.line_count(object), 2);
    EXPECT_EQ(hud.font_height(static_cast<std::int32_t>(0xF0000000u)), 10);
}

}  // namespace play_hud_bindings_test
