/*
 * Tests a GUI host that adds two buttons to a pause menu read from a disc image and builds further
 * screens out of that disc's own screens. The suite makes one small ISO; each test then opens it,
 * wires a counting archive reader and a cheat listener into a new host, opens screens by file name
 * and checks the parsed node trees. Read counts show when the host's cache answered instead of the
 * disc. The remaining tests select cheat rows and look up overlay strings. Cheat switches, the
 * menu flags and the listener belong to the process, so tear-down has to restore them after each
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "error_text.h"
#include "gui_decor_assets.h"
#include "gui_file.h"
#include "gui_host_records.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "disc_test_support.h"
#include "iso_fixture.h"
#include "pause_menu_extras.h"
#include "localization.h"
#include "play_gui_host.h"
#include "play_port_pages.h"
#include "port_cheats.h"
#include "port_pages.h"
#include "port_unlocks.h"

namespace play_port_pages_test {

using namespace tovik;
using Bytes = std::vector<std::uint8_t>;
using tovik::test::error_of;

// INGAMENU.GUI's seven buttons 30 apart, the paused label and the X-button
// message, and GAMEOPT2.GUI's templates of the port pages' rows.
test::NodeSpec screen_source(bool ingamenu) {
    // Gives a node its rectangle as x, y, width, height. Only y differs between nodes here, so the
    // tests can check layout through rect[1] alone.
    const auto at = [](test::NodeSpec spec, float y, bool decorated) {
        spec.rect = {10.0F, y, 600.0F, 24.0F};
        spec.decorated = decorated;
        return spec;
    };
    test::NodeSpec root = at(test::node("GuiWidget", ingamenu ? "ingamenu" : "gameopt2"), 0.0F, true);
    if (ingamenu) {
        // The group is 210 high, which is seven rows of 30. The layout checks rely on this: an
        // eighth row makes it 240.
        test::NodeSpec group = at(test::node("GuiWidget", "ingame_button_grp"), 100.0F, false);
        group.rect[3] = 210.0F;
        for (int i = 0; i < 7; ++i)
            group.children.push_back(
                at(test::node("GuiButtonWidget", "0" + std::to_string(i + 1)), 300.0F - 30.0F * i, true));
        // Both texts lie below or beside the button column, and y grows upward, so a lower number
        // is further down the screen. The paused label at 80 has to make way when a button is
        // added at 90.
        root.children = {group, at(test::node("GuiTextWidget", "label_paused"), 80.0F, false),
                         at(test::node("GuiTextWidget", "xbutton_message"), 40.0F, false)};
    } else {
        // The port screens look these nodes up as templates, so the names must stay as they are;
        // the positions are arbitrary values for the fixture.
        root.children = {at(test::node("GuiTextWidget", "label_controlsettings"), 200.0F, false),
                         at(test::node("GuiWidget", "textbackground8"), 52.0F, true),
                         at(test::node("GuiTextWidget", "label_freelookx"), 70.0F, false),
                         at(test::node("GuiButtonWidget", "value_manualaim"), 50.0F, true),
                         at(test::node("GuiTextWidget", "label_manualaim"), 50.0F, false)};
    }
    return root;
}

// Wraps one GUI file in an archive of its own, giving the outer archive a member such as
// INGAMENU.HOG that holds INGAMENU.GUI.
std::pair<std::string, Bytes> screen_member(const std::string& name, const Bytes& gui) {
    return {name + ".HOG", disc_test::make_hog({{name + ".GUI", gui}})};
}

// A disc whose NTSC.HOG holds INGAMENU and GAMEOPT2 as the game's screens
// are stored (a nested archive each), plus a screen that is no GUI file.
class PlayPortPages : public ::testing::Test {
protected:
    // Runs once for the suite, since the image is only read by the tests. If the ISO tools are
    // absent it returns early and dir_ stays null, which SetUp takes as the sign to skip.
    static void SetUpTestSuite() {
        if (!disc_test::iso_tools_available()) return;
        dir_ = std::make_unique<disc_test::TempDir>();
        const std::vector<disc_test::FixtureFile> files{
            {"GAMEDATA/FRONTEND/NTSC.HOG",
             disc_test::make_hog({screen_member("INGAMENU", test::gui_bytes(screen_source(true))),
                                  screen_member("GAMEOPT2", test::gui_bytes(screen_source(false))),
                                  screen_member("NOTGUI", disc_test::bytes_of("GU"))})}};
        iso_ = disc_test::make_iso(dir_->path(), "pages", files);
    }
    static void TearDownTestSuite() { dir_.reset(); }

    // A skip here leaves out the test body, but TearDown still runs, so TearDown must not depend
    // on image_.
    void SetUp() override {
        if (!dir_) GTEST_SKIP() << "xorriso and isoinfo are needed to make the disc image";
        image_ = std::make_unique<disc_test::OpenImage>(iso_);
        // The host finds screens through this list. It lists archives with their extension, while
        // the reader is called with the bare screen name, which is why reads is keyed by
        // "INGAMENU".
        host.hog_names = {"INGAMENU.HOG", "GAMEOPT2.HOG", "NOTGUI.HOG"};
        host.hog_reader = [this](const std::string& screen) {
            // Counted before the load, so a read that fails or gives no GUI file is counted too.
            ++reads[screen];
            return load_gui_file(image_->image, screen);
        };
        set_port_cheat_listener([this](PortCheat cheat, bool on) { heard.emplace_back(static_cast<int>(cheat), on); });
    }
    // The process-wide switches as a fresh process has them.
    void TearDown() override {
        set_pause_menu_extras(false);
        set_port_cheat_menu_enabled(true);
        // The listener is dropped before the switches are cleared, so turning cheats off cannot
        // call a lambda whose captured locals ended with the test body.
        set_port_cheat_listener({});
        for (int i = 0; i < kPortCheatCount; ++i) set_port_cheat(static_cast<PortCheat>(i), false);
    }

    // The screen as the GUI runtime receives it from slot 29.
    GuiNode opened(const std::string& file) {
        // An empty result means the host refused or did not find the screen. Throwing makes the
        // test fail with the file name instead of handing a null buffer to the parser.
        const Bytes bytes = host.stream_open(file, 0);
        if (bytes.empty()) throw std::runtime_error("no screen " + file);
        return parse_gui_file(bytes.data(), bytes.size()).root;
    }
    // Names come back in child order, so comparisons check the order of the buttons as well as
    // their presence. The menu must contain ingame_button_grp, because the lookup result is
    // dereferenced unchecked.
    static std::vector<std::string> button_names(const GuiNode& menu) {
        std::vector<std::string> names;
        for (const GuiNode& b : find_named_node(menu, "ingame_button_grp")->children) names.push_back(b.name);
        return names;
    }

    struct NoPage : gui::PortSettingsScreen {
        std::string page_title() const override { return ""; }
        std::string row_label(std::int32_t) const override { return ""; }
        std::string value_text(std::int32_t) const override { return ""; }
        bool activate_row(std::int32_t, std::int32_t) override { return false; }
        std::uint64_t revision() const override { return 0; }
        bool back() override { return false; }
        void reset() override {}
        void leave() override {}
    };

    static inline std::unique_ptr<disc_test::TempDir> dir_;
    static inline std::filesystem::path iso_;
    std::unique_ptr<disc_test::OpenImage> image_;
    // Declared before host, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse, so the fonts outlive the host.
    GuiFontSet fonts;
    PlayGuiHost host{&fonts, [](const std::string&) { return std::optional<std::string>(); }};
    NoPage settings_page;
    std::map<std::string, int> reads;
    // Each listener call in order, as cheat number and new state.
    std::vector<std::pair<int, bool>> heard;
};

TEST_F(PlayPortPages, ThePauseMenuGainsItsButtonsOnlyWithTheExtras) {
    const std::vector<std::string> seven{"01", "02", "03", "04", "05", "06", "07"};
    host.port_settings_screen = &settings_page;
    // Extras off: the file as the disc has it, even with both pages offered.
    EXPECT_EQ(button_names(opened("INGAMENU.GUI")), seven);

    // Extras on, a new level: both buttons, the ninth squeezing the group.
    set_pause_menu_extras(true);
    // The first open left the seven-button tree in the cache. Emptying it stands for the level
    // change and forces the second read counted below.
    host.hog_cache.clear();
    const GuiNode menu = opened("INGAMENU.GUI");
    std::vector<std::string> nine = seven;
    nine.insert(nine.end(), {"08", "09"});
    EXPECT_EQ(button_names(menu), nine);
    const GuiNode& group = *find_named_node(menu, "ingame_button_grp");
    EXPECT_EQ(group.children[0].rect[1], 300.0F);  // button 0 stays
    // The spacing d is -30 (y grows upward): button 8 moves by 8 x (7d/8 - d)
    // from 60, in the height the group had with eight buttons.
    EXPECT_EQ(group.children[8].rect[1], 60.0F + 8 * 3.75F);
    // One extra row of 30 on top of 210; the ninth button adds no height. For the same reason the
    // label moves down only once, from 80 to 50.
    EXPECT_EQ(group.rect[3], 240.0F);
    EXPECT_EQ(find_named_node(menu, "label_paused")->rect[1], 50.0F);
    EXPECT_EQ(find_named_node(menu, "08")->text->text, "$StartMenu7");
    EXPECT_EQ(find_named_node(menu, "09")->text->text, "$StartMenu8");

    // The second open is the cached tree: no read, no buttons added again.
    EXPECT_EQ(button_names(opened("INGAMENU.GUI")), nine);
    // One read with the extras off and one after the cache was emptied; the third open added none.
    EXPECT_EQ(reads["INGAMENU"], 2);

    // Without the cheat menu only the Port Settings button comes, unsqueezed.
    set_port_cheat_menu_enabled(false);
    host.hog_cache.clear();
    const GuiNode eight = opened("INGAMENU.GUI");
    std::vector<std::string> with_settings = seven;
    with_settings.push_back("09");
    EXPECT_EQ(button_names(eight), with_settings);
    // Position follows the place in the column, not the name: "09" is now the eighth button, so it
    // sits at 300 - 7 x 30 = 90.
    EXPECT_EQ(find_named_node(eight, "09")->rect[1], 90.0F);
    EXPECT_EQ(find_named_node(eight, "label_paused")->rect[1], 50.0F);

    // A screen that is no GUI file opens as nothing.
    EXPECT_TRUE(host.stream_open("NOTGUI.GUI", 0).empty());
    EXPECT_TRUE(host.stream_open("NOSUCH.GUI", 0).empty());
}

TEST_F(PlayPortPages, ThePortScreensAreBuiltFromTheDiscsScreens) {
    // Nothing is offered: the pseudo-archives are not found.
    set_port_cheat_menu_enabled(false);
    for (const char* name : {"PORTCHEATS.GUI", "PORTSETTINGS.GUI", "PORTMENU.GUI"})
        EXPECT_TRUE(host.stream_open(name, 0).empty()) << name;
    EXPECT_EQ(host.open_screen_file("PORTCHEATS.GUI", 3), nullptr);  // the cheat menu is off
    EXPECT_EQ(host.open_screen_file("X.GUI", 6), nullptr);            // past the port menu
    // The refusals above happen before any source screen is read.
    EXPECT_TRUE(reads.empty());

    set_port_cheat_menu_enabled(true);
    host.port_settings_screen = &settings_page;
    host.port_menu = true;
    const GuiNode cheats = opened("PORTCHEATS.GUI");
    EXPECT_EQ(cheats.name, "portcheats");
    // Three nodes for each of the ten cheat rows and one more for the screen itself, 31 in all.
    EXPECT_EQ(cheats.children.size(), 1U + 10 * 3);
    EXPECT_EQ(find_named_node(cheats, "pc_label7")->text->text, "$PortCheat7");
    // The node stores the key with a leading "$"; the lookup takes it without.
    EXPECT_EQ(*port_menu_pages("PortCheat7"), "Unlock All Levels");

    const GuiNode settings = opened("PORTSETTINGS.GUI");
    EXPECT_EQ(settings.name, "portsettings");
    // Rows count from 0, so the last settings row is 8.
    EXPECT_NE(find_named_node(settings, "ps_label8"), nullptr);
    EXPECT_EQ(find_named_node(settings, "ps_label9"), nullptr);

    const GuiNode menu = opened("PORTMENU.GUI");
    EXPECT_EQ(menu.name, "portmenu");
    // The pause menu extras are still off here, so the port menu's two buttons depend on the pages
    // offered and not on that switch. The seven disc buttons are gone.
    EXPECT_EQ(button_names(menu), (std::vector<std::string>{"08", "09"}));
    // The cheat and settings screens are cached separately, and building each one reads GAMEOPT2
    // again.
    EXPECT_EQ(reads["GAMEOPT2"], 2);
    EXPECT_EQ(reads["INGAMENU"], 1);
    // Cached for the level.
    opened("PORTCHEATS.GUI");
    EXPECT_EQ(reads["GAMEOPT2"], 2);
    EXPECT_EQ(host.port_settings_page(), &settings_page);
    EXPECT_TRUE(host.port_menu_available());
}

TEST_F(PlayPortPages, AMissingSourceScreenRaisesAndCachesNothing) {
    // Both pages must be offered, or the host would answer with an empty result before it looked
    // for the source screen.
    host.port_settings_screen = &settings_page;
    host.port_menu = true;
    host.hog_reader = [this](const std::string& screen) {
        ++reads[screen];
        return disc_test::bytes_of("NOPE");
    };
    struct Case {
        const char* file;
        std::string error;
    };
    for (const Case& c : {Case{"PORTCHEATS.GUI", "port-only Cheats screen: GAMEOPT2.GUI is not in the front end"},
                          Case{"PORTSETTINGS.GUI",
                               "port-only Port Settings screen: GAMEOPT2.GUI is not in the front end"},
                          Case{"PORTMENU.GUI", "port-only port menu: INGAMENU.GUI is not in the front end"}})
        EXPECT_EQ(error_of([&] { host.stream_open(c.file, 0); }), c.error) << c.file;
    // A failed build leaves no entry behind, so a later open tries the source again.
    EXPECT_TRUE(host.hog_cache.empty());
    EXPECT_TRUE(host.host_log.empty());
    host.hog_reader = {};
    EXPECT_EQ(error_of([&] { host.stream_open("INGAMENU.GUI", 0); }),
              "unhosted(0x36e1b0): the GUI archives (stream open 'INGAMENU.GUI')");
}

TEST_F(PlayPortPages, TheCheatRowsChangeTheSharedState) {
    EXPECT_TRUE(host.port_cheats_available());
    EXPECT_EQ(host.port_cheat_row_count(), 10);
    std::vector<int> actions;
    // Runs one past both ends on purpose: this query answers false for a row out of range, where
    // select and row_state raise.
    for (int row = -1; row <= 10; ++row)
        if (host.port_cheat_row_is_action(row)) actions.push_back(row);
    EXPECT_EQ(actions, (std::vector<int>{3, 6, 7, 8, 9}));

    // Infinite Ammo on, then off: one line and one call each.
    EXPECT_FALSE(host.port_cheat_select(2));
    EXPECT_TRUE(host.port_cheat_row_state(2));
    EXPECT_EQ(port_cheat_on(PortCheat::InfiniteAmmo), 1);
    EXPECT_FALSE(host.port_cheat_select(2));
    EXPECT_FALSE(host.port_cheat_row_state(2));
    // End Level twice: both selections end the level, the listener hears it once.
    EXPECT_TRUE(host.port_cheat_select(3));
    EXPECT_TRUE(host.port_cheat_select(3));
    // Max Rank only tells the listener.
    EXPECT_FALSE(host.port_cheat_select(8));
    EXPECT_FALSE(host.port_cheat_row_state(8));
    // Five selections give four calls, because End Level was already on the second time. The log
    // below still has a line for each selection.
    EXPECT_EQ(heard, (std::vector<std::pair<int, bool>>{{2, true}, {2, false}, {3, true}, {8, true}}));
    EXPECT_EQ(host.host_log, (std::vector<std::string>{"port-only cheat Infinite Ammo On",
                                                       "port-only cheat Infinite Ammo Off",
                                                       "port-only cheat End Level selected",
                                                       "port-only cheat End Level selected",
                                                       "port-only cheat Max Rank selected"}));

    // Rows outside the ten raise before anything changes.
    for (const int row : {10, -1}) {
        EXPECT_EQ(error_of([&] { host.port_cheat_select(row); }), "port-only Cheats: row out of range") << row;
        EXPECT_EQ(error_of([&] { host.port_cheat_row_state(row); }), "port-only Cheats: row out of range") << row;
    }
    // The four failed calls added neither a listener call nor a log line.
    EXPECT_EQ(heard.size(), 4U);
    EXPECT_EQ(host.host_log.size(), 5U);
    set_port_cheat_menu_enabled(false);
    EXPECT_FALSE(host.port_cheats_available());
}

TEST_F(PlayPortPages, UnlockAllWeaponsSetsTheAgentRecordsBits) {
    // The play session's listener applies the unlock to the front end's agent.
    ProfileAwards awards;
    // The middle number is a bit index counted from byte 0xB08. Bit 6 is mask 0x40 in that byte;
    // bit 575 is 71 x 8 + 7, so mask 0x80 in byte 0xB08 + 71 = 0xB4F.
    awards.registries.weapons = {{-1, 6, 0}, {-1, 575, 1}};
    AgentData record;
    // Replaces the fixture's listener, so heard stays empty in this test. Only the switch to on
    // may unlock.
    set_port_cheat_listener([&](PortCheat cheat, bool on) {
        if (cheat == PortCheat::UnlockAllWeapons && on) port_unlock_weapons(record, awards);
    });
    EXPECT_FALSE(host.port_cheat_select(6));
    EXPECT_EQ(record.record[0xB08], 1 << 6);
    EXPECT_EQ(record.record[0xB4F], 0x80);
    EXPECT_EQ(host.host_log, (std::vector<std::string>{"port-only cheat Unlock All Weapons selected"}));
    // A bit past the record raises through the slot and keeps the bits before it.
    awards.registries.weapons.push_back({-1, 576, 2});
    // The listener runs inside port_cheat_select, so its exception reaches the caller. It also
    // shows that this row calls the listener on every selection, unlike End Level.
    EXPECT_EQ(error_of([&] { host.port_cheat_select(6); }), "port cheat: an unlock bit past +b4f");
    EXPECT_EQ(record.record[0xB08], 1 << 6);
}

TEST_F(PlayPortPages, TheOverlayAnswersThePortStringsFirst) {
    // STRINGS.DAT as the level has it (keys stored lower case).
    StringPool pool;
    for (const auto& [k, text] : std::vector<std::pair<std::string, std::string>>{
             {"startmenu7", "level seven"}, {"startmenu8", "level eight"}, {"continue", "Continue"}}) {
        StringPoolEntry entry;
        // Copies only the characters and does not grow the key, so entry.key must already have
        // room for them.
        std::copy(k.begin(), k.end(), entry.key.begin());
        entry.text = text;
        pool.entries.push_back(entry);
    }
    const Localization strings(pool);
    struct Case {
        bool cheat_menu;
        std::string key;
        std::optional<std::string> text;
    };
    // The pairs with the same key show the order of lookup: with the cheat menu on "StartMenu7" is
    // the port's "Cheats", with it off the level's own string shows through. "StartMenu8" stays
    // with the port either way, and "PortCheat10" is one past the last row, so it has no text.
    for (const Case& c : {Case{true, "StartMenu7", "Cheats"}, Case{false, "StartMenu7", "level seven"},
                          Case{false, "StartMenu8", "Port Settings"}, Case{false, "StartMenuOpt8", "Port-only settings"},
                          Case{false, "PortCheat0", std::nullopt}, Case{true, "PortCheat0", "Infinite Health"},
                          Case{true, "PortCheat10", std::nullopt}, Case{true, "continue", "Continue"},
                          Case{true, "missing", std::nullopt}}) {
        // The flag is read at lookup time, so it is set anew for each case; TearDown puts it back.
        set_port_cheat_menu_enabled(c.cheat_menu);
        EXPECT_EQ(play_overlay_text(strings, c.key), c.text) << c.key << " " << c.cheat_menu;
    }
}

}  // namespace play_port_pages_test
