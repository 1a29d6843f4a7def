/*
 * Opens, closes and walks through the pause menu of a GUI runtime and checks the screens on the
 * canvas, the focus, the shown widgets and the calls that reached a recording host. The fixture
 * serves small widget trees under page names and gives the host callbacks plain default answers,
 * so a test replaces just the page, text or callback it is about. Calls and diagnostic lines pile
 * up in the host and the runtime, so tests clear them right before the step whose effects they
 * compare. Widgets are looked up by name again after a screen changes, because menu and pages take
 * each other's place on the canvas.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "pause_screen_fixture.h"

namespace tovik::gui {
namespace {

using tovik::test::node;
using tovik::test::NodeSpec;
using tovik::test::tree;

// Ten buttons for nine entries, so a test can see that the tenth is left without an entry.
std::vector<NodeSpec> menu_buttons() {
    std::vector<NodeSpec> buttons;
    for (const char* name : {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10"})
        buttons.push_back(node("GuiButtonWidget", name));
    return buttons;
}

struct StartMenuTest : tovik::test::PauseScreenTest {
    void SetUp() override {
        // The base set-up runs first, so that the values set below are the ones that stay.
        PauseScreenTest::SetUp();
        runtime.in_game = true;
        runtime.hud_present = 1;
        serve("INGAMENU",
              {tree("GuiWidget", "ingame_button_grp", menu_buttons()),
               node("GuiTextWidget", "label_paused"), node("GuiTextWidget", "label_to_map")});
        serve("GAMEBACK", {node("GuiTextWidget", "buttonx"), node("GuiTextWidget", "select"),
                           node("GuiTextWidget", "buttondpad"), node("GuiTextWidget", "navigate"),
                           node("GuiTextWidget", "value_agentname")});
        // Each page holds one button named after it, such as "SCORES_button", which lets a test
        // tell which page is open. RADIOLOG is left out, and the test of an entry without its page
        // relies on that.
        for (const char* page : {"OBJECTIV", "BRIEFING", "SCORES", "SCOREONE", "PORTCHEATS"})
            serve(page, {node("GuiButtonWidget", std::string(page) + "_button")});
        // One caption for each entry value from 0 to 8; a test reads "entry 3" and knows that
        // entry 3 has the focus.
        for (int i = 0; i <= 8; ++i)
            host.strings["StartMenuOpt" + std::to_string(i)] = "entry " + std::to_string(i);
        host.strings["QuitTitle"] = "Quit";
        host.strings["QuitMessage"] = "Quit the mission?";
        host.on_has_objective_manager = [] { return false; };
        host.on_play_widget_sound = [](auto...) { return true; };
        host.on_current_agent = [] { return 4096u; };
        // There is no agent name here, which is why value_agentname is expected to show an empty
        // text.
        host.on_profile_agent_name = [](std::uint32_t) { return std::optional<std::string>(); };
        // With no cheats on offer and no settings page, entries 7 and 8 have nothing to open until
        // a test changes these answers.
        host.on_port_cheats_available = [] { return false; };
        host.on_port_settings_page = []() -> PortSettingsScreen* { return nullptr; };
        host.on_mission_end_request = [](std::int32_t) {};
    }
    // The menu on the canvas, if it is open.
    Widget* menu() const {
        // The backdrop is a child of the canvas too, so the menu is found by its type and not by
        // its position. The result is null while a page has taken the menu's place.
        for (Widget* screen : runtime.canvas.children)
            if (screen->type == 13) return screen;
        return nullptr;
    }
};

TEST_F(StartMenuTest, OpensOnceWithEntriesFromTheButtonGroup) {
    runtime.open_start_menu();
    EXPECT_EQ(open_screens(), (std::vector<std::string>{"GuiStartMenuBackdrop", "GuiStartMenu"}));
    EXPECT_EQ(runtime.canvas.children[0]->layer, -1);
    EXPECT_EQ(runtime.menu_open, 1);
    // The first of the fader and pad calls has to be the fader's, whatever number of pad resets
    // follows it.
    EXPECT_EQ(calls_among({"world_fader", "pad_reset"}).front(), "world_fader(1)");
    const GuiStartMenuData& data = *menu()->data.start_menu;
    const std::vector<std::string> expected{"01", "02", "03", "04", "05", "06", "07", "08", "09"};
    for (std::size_t i = 0; i < 9; ++i) {
        ASSERT_NE(data.entries[i], nullptr) << i;
        EXPECT_EQ(data.entries[i]->name, expected[i]);
        EXPECT_EQ(data.entries[i]->value, static_cast<std::int32_t>(i));
    }
    // Values 0 to 8 went to the first nine buttons; the tenth keeps -1, which marks it as no
    // entry.
    EXPECT_EQ(named("10")->value, -1);
    EXPECT_EQ(data.button_group, named("ingame_button_grp"));
    EXPECT_EQ(named("label_to_map")->text, "entry 0");
    EXPECT_EQ(named("value_agentname")->text, "");
    // The caption follows the focus.
    runtime.set_focus(named("04"));
    // Names count from 1 and values from 0, so "04" is entry 3 and takes its caption from
    // StartMenuOpt3.
    EXPECT_EQ(named("label_to_map")->text, "entry 3");
    EXPECT_EQ(data.selected_entry, 3);

    // Opening a menu that is already open must not reach the host at all, neither for the fader
    // nor for the pads.
    host.calls.clear();
    runtime.open_start_menu();
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(StartMenuTest, OpeningInALevelClosesTheWeaponSelect) {
    Widget& root = widget_factory_by_id(runtime, 0);
    Widget& select = widget_factory_by_id(runtime, 0);
    // A game root and a weapon select that is in state 1, enabled and focusable: the state that
    // opening the menu has to undo.
    runtime.game_root = &root;
    runtime.select_widget = &select;
    runtime.select_state = 1;
    select.flags |= kWidgetEnabled | kWidgetFocusable;
    runtime.open_start_menu();
    // Both the widget's flag and the runtime's state have to be cleared, and the menu still opens
    // in the same call.
    EXPECT_FALSE(select.has(kWidgetEnabled));
    EXPECT_EQ(runtime.select_state, 0);
    EXPECT_EQ(runtime.menu_open, 1);
}

TEST_F(StartMenuTest, NineEntriesOrdinalFirstThenTheNinthByName) {
    // "09" among the first children does not use up an ordinal entry.
    serve("INGAMENU", {tree("GuiWidget", "ingame_button_grp",
                            {node("GuiButtonWidget", "a"), node("GuiButtonWidget", "09"),
                             node("GuiButtonWidget", "b")})});
    runtime.open_start_menu();
    const GuiStartMenuData& data = *menu()->data.start_menu;
    // Buttons fill the entries in child order, but "09" is passed over and goes to index 8 by its
    // name. So "a" is entry 0, "b" is entry 1 although it is the third child, and entry 2 has no
    // button and stays null.
    EXPECT_EQ(data.entries[0], named("a"));
    EXPECT_EQ(data.entries[1], named("b"));
    EXPECT_EQ(data.entries[8], named("09"));
    EXPECT_EQ(data.entries[2], nullptr);
}

TEST_F(StartMenuTest, ClosingAndTogglingCallTheFaderAsTheyShould) {
    host.calls.clear();
    // Closing without an open menu does nothing, so the fader is not called for a world that the
    // menu did not fade.
    runtime.close_start_menu();
    EXPECT_TRUE(host.calls.empty());

    runtime.open_start_menu();
    host.calls.clear();
    runtime.toggle_start_menu();  // world_faded is clear
    // The backdrop leaves with the menu, so no screen is left on the canvas.
    EXPECT_TRUE(open_screens().empty());
    EXPECT_EQ(runtime.menu_open, 0);
    EXPECT_EQ(calls_among({"world_fader"}), (std::vector<std::string>{"world_fader(0)"}));

    runtime.toggle_start_menu();
    EXPECT_EQ(runtime.menu_open, 1);
    // The same single fader call is expected when world_faded is set as when it was clear above.
    runtime.world_faded = 1;
    host.calls.clear();
    runtime.close_start_menu();
    EXPECT_EQ(calls_among({"world_fader"}), std::vector<std::string>{"world_fader(0)"});
}

TEST_F(StartMenuTest, PagesReplaceTheMenuAndComeBackToTheirEntry) {
    struct Case {
        std::int32_t entry;
        bool network;
        std::vector<std::string> hidden;  // backdrop legends hidden while the page shows
        std::string page_button;
    };
    // Entry 4 is listed twice because its page depends on the game: SCOREONE in a local game,
    // SCORES in a network game. Entry 0 hides no legend, which checks that hiding is not done for
    // every page.
    const Case cases[] = {
        {0, false, {}, "OBJECTIV_button"},
        {2, false, {"buttonx", "select"}, "BRIEFING_button"},
        {4, false, {"buttondpad", "navigate"}, "SCOREONE_button"},
        {4, true, {"buttondpad", "navigate"}, "SCORES_button"},
    };
    const std::vector<std::string> legends{"buttonx", "select", "buttondpad", "navigate"};
    for (const Case& c : cases) {
        runtime.network_game = c.network;
        runtime.open_start_menu();
        Widget* open = menu();
        ASSERT_NE(open, nullptr);
        runtime.start_menu_select(*open, c.entry);
        // The menu has left the canvas by now, so the page is taken from the end of the children,
        // above the backdrop.
        Widget* page = runtime.canvas.children.back();
        EXPECT_EQ(menu(), nullptr) << c.entry;
        EXPECT_NE(GuiRuntime::find_widget(page, c.page_button), nullptr) << c.entry;
        // The page carries the number of the entry that opened it; after the return below, the
        // focus is expected on that same entry.
        EXPECT_EQ(page->value, c.entry);
        EXPECT_TRUE(page->has(kWidgetFocusable));
        for (const std::string& legend : legends) {
            const bool hidden =
                std::find(c.hidden.begin(), c.hidden.end(), legend) != c.hidden.end();
            EXPECT_EQ(named(legend)->has(kWidgetShown), !hidden) << c.entry << " " << legend;
        }
        runtime.return_to_menu(*page);
        // The menu is looked up afresh, because the pointer taken before the selection belongs to
        // the menu that the page replaced.
        ASSERT_NE(menu(), nullptr);
        EXPECT_EQ(runtime.focused(),
                  menu()->data.start_menu->entries[static_cast<size_t>(c.entry)]);
        // Legends hidden for the page must be shown again, or they would stay missing under the
        // menu and later pages.
        for (const std::string& legend : legends) EXPECT_TRUE(named(legend)->has(kWidgetShown));
        // Ends the round with an empty canvas; opening does nothing while a menu is open, so the
        // next case needs this.
        runtime.close_start_menu();
    }
}

TEST_F(StartMenuTest, StartOnAPageClosesItAndTheMenu) {
    runtime.open_start_menu();
    runtime.set_focus(named("03"));  // the briefing
    EXPECT_TRUE(press(kPadCross));
    EXPECT_NE(named("BRIEFING_button"), nullptr);
    // Triangle goes back one step, to the menu with the focus on the entry it came from. The page
    // is then opened again so that start is pressed on a page and not on the menu.
    EXPECT_TRUE(press(kPadTriangle));
    EXPECT_EQ(runtime.focused(), named("03"));
    EXPECT_TRUE(press(kPadCross));
    EXPECT_TRUE(press(kPadStart));
    EXPECT_TRUE(open_screens().empty());
    EXPECT_EQ(runtime.menu_open, 0);
}

TEST_F(StartMenuTest, EntriesWithoutTheirPageChangeNothing) {
    runtime.open_start_menu();
    host.calls.clear();
    // Entry 7 asks whether cheats are available and is told no; entry 8 asks for the settings page
    // and gets null. The values 9 and -1 lie outside 0 to 8 and must cause neither question, so
    // exactly two calls are expected.
    runtime.start_menu_select(*menu(), 7);
    runtime.start_menu_select(*menu(), 8);
    runtime.start_menu_select(*menu(), 9);
    runtime.start_menu_select(*menu(), -1);
    EXPECT_EQ(open_screens(), (std::vector<std::string>{"GuiStartMenuBackdrop", "GuiStartMenu"}));
    EXPECT_EQ(calls_among({"port_cheats_available", "port_settings_page"}),
              (std::vector<std::string>{"port_cheats_available()", "port_settings_page()"}));
    // With the cheats offered, entry 7 opens the port's cheats page.
    host.on_port_cheats_available = [] { return true; };
    // A cheats page with no rows is still a page, so entry 7 opens it and the menu gives way while
    // the backdrop stays.
    host.on_port_cheat_row_count = [] { return 0; };
    runtime.start_menu_select(*menu(), 7);
    EXPECT_EQ(open_screens(), (std::vector<std::string>{"GuiStartMenuBackdrop", "type 30"}));
}

// An entry whose page the disc lacks leaves the menu as it is, and one line
// says so; so does the quit entry without its question's texts.
TEST_F(StartMenuTest, AnEntryWithoutItsPageOnTheDiscSaysSoOnce) {
    runtime.open_start_menu();
    runtime.diagnostic_lines.clear();
    runtime.start_menu_select(*menu(), 1);  // RADIOLOG is not served
    EXPECT_EQ(open_screens(), (std::vector<std::string>{"GuiStartMenuBackdrop", "GuiStartMenu"}));
    // Taking away one of the two texts is enough to stop the question; QuitMessage is still there.
    host.strings.erase("QuitTitle");
    runtime.start_menu_select(*menu(), 6);
    // One line for each refused selection, in the order they were made.
    EXPECT_EQ(runtime.diagnostic_lines,
              (std::vector<std::string>{
                  "start menu entry 1: its page GuiRadioLog \"RADIOLOG\" is not on the disc; the menu stays",
                  "start menu entry 6: no QuitTitle / QuitMessage text, so no quit question"}));
    // A page that is there opens without a line.
    runtime.diagnostic_lines.clear();
    runtime.start_menu_select(*menu(), 0);
    EXPECT_TRUE(runtime.diagnostic_lines.empty());
}

TEST_F(StartMenuTest, TheQuitQuestionEndsTheMissionUnlessTheFlowIsEnding) {
    runtime.open_start_menu();
    Widget& open = *menu();
    runtime.native_screens = false;  // popups go to the host
    host.on_host_popup_open = [](auto...) { return 7; };
    // While the flow request is 19 or 20 the quit entry makes no host call; with 0 below it puts
    // the question.
    for (std::int32_t flow : {19, 20}) {
        runtime.flow_request = flow;
        host.calls.clear();
        runtime.start_menu_select(open, 6);
        EXPECT_TRUE(host.calls.empty()) << flow;
    }
    runtime.flow_request = 0;
    runtime.start_menu_select(open, 6);
    EXPECT_EQ(host.calls_of("host_popup_open"),
              std::vector<std::string>{
                  "host_popup_open(5, \"Quit\", \"Quit the mission?\", <INGAMENU>, 0)"});
    // Without both texts there is no question.
    host.strings.erase("QuitMessage");
    host.calls.clear();
    runtime.start_menu_select(open, 6);
    EXPECT_TRUE(host.calls_of("host_popup_open").empty());

    runtime.native_screens = true;
    host.calls.clear();
    // The answer is sent straight to the menu as a message, so no popup has to be shown and
    // answered first. The mission end is requested before the fader is called, and the menu closes
    // as part of the same message.
    EXPECT_TRUE(runtime.dispatch_message(open, nullptr, kMsgPopupAnswered, 0, 0));
    EXPECT_EQ(calls_among({"mission_end_request", "world_fader"}),
              (std::vector<std::string>{"mission_end_request(2)", "world_fader(0)"}));
    EXPECT_EQ(runtime.menu_open, 0);
}

TEST_F(StartMenuTest, AScreenIsActiveWhileAPopupShowsOrAFocusableWidgetHasTheFocus) {
    EXPECT_FALSE(runtime.screen_active());
    Widget& box = widget_factory_by_id(runtime, 0);
    runtime.message_box = &box;
    // A message box that is merely set does not count; it has to be awake, which the flag below
    // makes it.
    EXPECT_FALSE(runtime.screen_active());
    box.flags |= kWidgetAwake;
    EXPECT_TRUE(runtime.screen_active());
    // With the box gone, the focus alone decides the next answers.
    runtime.message_box = nullptr;
    Widget& button = widget_factory_by_id(runtime, 2);
    runtime.canvas.focus = &button;
    EXPECT_TRUE(runtime.screen_active());
    // The complement is computed as an int, so it is cast back to the 16 bits of the flags. The
    // button keeps the focus but can no longer make a screen active.
    button.flags &= static_cast<std::uint16_t>(~kWidgetFocusable);
    EXPECT_FALSE(runtime.screen_active());
    // A screen that is active keeps the pads as they are: only the two
    // screens reset them as each comes on top.
    button.flags |= kWidgetFocusable;
    host.calls.clear();
    runtime.open_start_menu();
    EXPECT_EQ(calls_among({"pad_reset", "world_fader"}),
              (std::vector<std::string>{"world_fader(1)", "pad_reset()", "pad_reset()"}));
    runtime.close_start_menu();
    runtime.canvas.focus = nullptr;
    host.calls.clear();
    runtime.open_start_menu();
    // No screen was active before this opening, as the focus had been cleared, so one more pad
    // reset is expected: three where the active case above had two.
    EXPECT_EQ(
        calls_among({"pad_reset", "world_fader"}),
        (std::vector<std::string>{"world_fader(1)", "pad_reset()", "pad_reset()", "pad_reset()"}));
}

}  // namespace
}  // namespace tovik::gui
