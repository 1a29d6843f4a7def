/*
 * Drives the port menu, its cheats page and its settings page through the GUI runtime, with a
 * recording host and small widget trees in place of real page files. The fixture's SetUp serves
 * those files and installs the host callbacks; a test then opens the menu, moves the focus,
 * presses pad buttons and compares the open screens, widget states and recorded calls. The
 * settings page object is shared state: the runtime reaches it through a host callback, while
 * tests change its rows and answers between steps. Logs and focus carry over from step to step, so
 * the order of clears, focus changes and presses matters.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "error_text.h"
#include "pause_screen_fixture.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::node;
using tovik::test::NodeSpec;
using tovik::test::tree;

// A settings page whose rows the test sets; it records what the runtime
// asked of it.
struct FakeSettingsPage : PortSettingsScreen {
    std::string title = "PORT SETTINGS";
    // Rows 0 to 8. The six entries after the first three start as empty strings, and an empty
    // label is what hides a row, whatever its value holds.
    std::array<std::string, 9> labels{"Window", "Renderer", "VSync"};
    std::array<std::string, 9> values{"Full screen", "Vulkan", "On"};
    // The runtime compares this to decide whether to redraw. A test that changes a value must also
    // raise it, or call settings_refresh itself, before the new text shows.
    std::uint64_t counter = 1;
    // The answer activate_row gives. With false, a left or right press plays no select sound.
    bool changes = true;
    // True means the page used up the back press and stays open; false lets the runtime close it,
    // which then calls leave.
    bool handles_back = false;
    std::vector<std::string> log;

    std::string page_title() const override { return title; }
    std::string row_label(std::int32_t row) const override {
        return labels[static_cast<std::size_t>(row)];
    }
    std::string value_text(std::int32_t row) const override {
        return values[static_cast<std::size_t>(row)];
    }
    // The row can be -1 when the focus is not on a row, so it is only logged here and never used
    // as an index.
    bool activate_row(std::int32_t row, std::int32_t action) override {
        log.push_back("activate " + std::to_string(row) + " " + std::to_string(action));
        return changes;
    }
    std::uint64_t revision() const override { return counter; }
    bool back() override {
        log.push_back("back");
        return handles_back;
    }
    void reset() override { log.push_back("reset"); }
    void leave() override { log.push_back("leave"); }
};

// Builds the flat child list of a settings page file. Passing fewer than nine rows gives a file
// the runtime refuses, because it wants a value button for rows 0 to 8.
std::vector<NodeSpec> settings_page(int rows) {
    std::vector<NodeSpec> children{node("GuiTextWidget", "ps_title")};
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        children.push_back(node("GuiTextWidget", "ps_label" + n));
        children.push_back(node("GuiButtonWidget", "ps_value" + n));
        // Row 4 has no background widget, and the nine-row page still opens, so a missing
        // background there is accepted while a missing value button is an error.
        if (i != 4) children.push_back(node("GuiWidget", "ps_background" + n));
    }
    return children;
}

// Makes buttons only, numbered from 0: three rows end at pc_value2, so a host that reports four
// rows asks for a button that is not there.
std::vector<NodeSpec> cheats_page(int rows) {
    std::vector<NodeSpec> children;
    for (int i = 0; i < rows; ++i)
        children.push_back(node("GuiButtonWidget", "pc_value" + std::to_string(i)));
    return children;
}

struct PortMenuTest : tovik::test::PauseScreenTest {
    FakeSettingsPage page;
    // Read at the moment the host is asked, so a test can withdraw the page after the menu is
    // already open.
    bool page_offered = true;
    // Sound numbers taken from the play-sound messages sent to the canvas, in order. Clear it
    // before a step whose sounds are to be compared.
    std::vector<std::int32_t> canvas_sounds;

    void SetUp() override {
        PauseScreenTest::SetUp();
        // There are three buttons for two entries: 08 and 09 get entries 7 and 8, and 07 is left
        // with the value -1.
        serve("PORTMENU",
              {tree("GuiWidget", "ingame_button_grp",
                    {node("GuiButtonWidget", "07"), node("GuiButtonWidget", "08"),
                     node("GuiButtonWidget", "09")}),
               node("GuiTextWidget", "label_paused"), node("GuiTextWidget", "label_to_map")});
        serve("PORTSETTINGS", settings_page(9));
        serve("PORTCHEATS", cheats_page(3));
        serve("GAMEBACK", {node("GuiTextWidget", "value_agentname")});
        serve("FRONT", {node("GuiButtonWidget", "front_button")});
        // The number in the caption key is the entry number, not the button name. Entry 7 sits on
        // button 08 and shows "Cheats"; entry 8 sits on button 09 and shows "Settings".
        host.strings = {{"StartMenuOpt7", "Cheats"},
                        {"StartMenuOpt8", "Settings"},
                        {"MB_On", "On"},
                        {"MB_Off", "Off"}};
        host.on_port_menu_available = [] { return true; };
        host.on_port_cheats_available = [] { return true; };
        // The page stays owned by the fixture; the runtime only gets a pointer. Null means there
        // is no page to open.
        host.on_port_settings_page = [this]() -> PortSettingsScreen* {
            return page_offered ? &page : nullptr;
        };
        host.on_has_objective_manager = [] { return false; };
        host.on_play_widget_sound = [](auto...) { return true; };
        host.on_current_agent = [] { return 4096u; };
        host.on_profile_agent_name = [](std::uint32_t) { return std::string("Brenth"); };
        // Filters on both receiver and message id, so messages to other widgets do not reach the
        // list.
        runtime.message_observer = [this](Widget*, Widget* receiver, std::uint16_t id,
                                          std::int32_t p1) {
            if (receiver == &runtime.canvas && id == kMsgPlaySound) canvas_sounds.push_back(p1);
        };
    }
    Widget* screen_of(const std::string& class_name) const {
        return runtime.find_open_screen(class_name);
    }
    // Goes the way a player would: open the menu, focus the settings entry, confirm. The checks
    // are EXPECTs because gtest's ASSERT macros need a function that returns void. The reference
    // holds only while the settings screen is open.
    Widget& open_settings_page() {
        EXPECT_TRUE(runtime.open_port_menu());
        runtime.set_focus(named("09"));
        EXPECT_TRUE(press(kPadCross));
        Widget* settings = screen_of("PortGuiSettings");
        EXPECT_NE(settings, nullptr);
        return *settings;
    }
};

TEST_F(PortMenuTest, InTheFrontEndItFreezesTheScreensUnderIt) {
    // An objectives page stands for a front-end screen: its update asks the
    // host for the objectives, so the calls tell whether it was updated.
    Widget* front = runtime.load_screen("GuiObjectives", std::string("FRONT"));
    runtime.activate_screen(front, 0);
    host.calls.clear();
    runtime.update(0.05f);
    // This baseline shows that the probe works before the menu opens; without it the empty result
    // further down would prove nothing.
    EXPECT_EQ(host.calls_of("has_objective_manager"),
              std::vector<std::string>{"has_objective_manager()"});

    ASSERT_TRUE(runtime.open_port_menu());
    EXPECT_FALSE(runtime.open_port_menu());
    // The front screen stays in the list of open screens and is only remembered as hidden, which
    // lets closing the menu bring it back without a reload.
    EXPECT_EQ(runtime.port_menu_hidden, std::vector<Widget*>{front});
    EXPECT_EQ(open_screens(), (std::vector<std::string>{"GuiObjectives", "PortGuiMenu"}));
    Widget* menu = screen_of("PortGuiMenu");
    // In the front end the menu takes layer 100, above the screen activated on layer 0; in a level
    // it uses layer 0.
    EXPECT_EQ(menu->layer, 100);
    // The menu woke on its first entry, with that entry's caption.
    EXPECT_EQ(runtime.focused(), named("08"));
    EXPECT_EQ(named("08")->value, 7);
    EXPECT_EQ(named("09")->value, 8);
    EXPECT_EQ(named("07")->value, -1);
    EXPECT_EQ(named("label_to_map")->text, "Cheats");
    EXPECT_TRUE(named("label_paused")->has(kWidgetShown));
    // Fading the world belongs to the menu in a level; the front end must not ask for it.
    EXPECT_TRUE(calls_among({"world_fader"}).empty());

    host.calls.clear();
    runtime.update(0.05f);
    EXPECT_TRUE(host.calls_of("has_objective_manager").empty());

    EXPECT_TRUE(press(kPadTriangle));
    EXPECT_EQ(open_screens(), std::vector<std::string>{"GuiObjectives"});
    EXPECT_FALSE(runtime.port_menu_open);
    host.calls.clear();
    runtime.update(0.05f);
    // The probe answers again, so closing the menu has released the front screen.
    EXPECT_EQ(host.calls_of("has_objective_manager"),
              std::vector<std::string>{"has_objective_manager()"});

    // The host can refuse the menu.
    host.on_port_menu_available = [] { return false; };
    EXPECT_FALSE(runtime.open_port_menu());
}

TEST_F(PortMenuTest, InALevelItFadesTheWorldAndOpensTheBackdrop) {
    runtime.in_game = true;
    // Each flag is set alone and put back before the next attempt, so each refusal can only come
    // from the flag under test.
    runtime.menu_open = 1;
    EXPECT_FALSE(runtime.open_port_menu());
    runtime.menu_open = 0;
    runtime.map_open = 1;
    EXPECT_FALSE(runtime.open_port_menu());
    runtime.map_open = 0;

    host.calls.clear();
    ASSERT_TRUE(runtime.open_port_menu());
    // The backdrop comes first in the list, below the menu. The agent name checked further down is
    // a widget of GAMEBACK, so its text shows that the backdrop was filled in.
    EXPECT_EQ(open_screens(), (std::vector<std::string>{"GuiStartMenuBackdrop", "PortGuiMenu"}));
    EXPECT_EQ(screen_of("PortGuiMenu")->layer, 0);
    EXPECT_EQ(runtime.menu_open, 1);
    EXPECT_EQ(runtime.port_menu_backdrop, 1);
    EXPECT_EQ(named("value_agentname")->text, "Brenth");
    EXPECT_EQ(calls_among({"world_fader"}), std::vector<std::string>{"world_fader(1, 100)"});

    // The test puts the runtime into the faded state by hand; the close is then expected to ask
    // the host to undo the fade with world_fader(0).
    runtime.world_faded = 1;
    host.calls.clear();
    EXPECT_TRUE(press(kPadStart));
    // One press of Start takes down both the menu and its backdrop, and both flags return to 0 so
    // the menu can open again.
    EXPECT_TRUE(open_screens().empty());
    EXPECT_EQ(runtime.menu_open, 0);
    EXPECT_EQ(runtime.port_menu_backdrop, 0);
    EXPECT_EQ(calls_among({"world_fader"}), std::vector<std::string>{"world_fader(0)"});
    // Closed already: nothing more happens.
    host.calls.clear();
    runtime.close_port_menu();
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(PortMenuTest, AnEntryWithoutItsPageChangesNothing) {
    ASSERT_TRUE(runtime.open_port_menu());
    // Withdrawn after the menu has opened, so the refusal must come from the press itself and not
    // from building the menu.
    page_offered = false;
    runtime.set_focus(named("09"));
    EXPECT_TRUE(press(kPadCross));
    EXPECT_EQ(open_screens(), std::vector<std::string>{"PortGuiMenu"});
    // Opening the settings page would have set this to 8. It is still 7, so the failed attempt
    // left the current entry alone, even though the press counted as handled.
    EXPECT_EQ(runtime.port_menu_entry, 7);
    host.on_port_cheats_available = [] { return false; };
    runtime.set_focus(named("08"));
    EXPECT_TRUE(press(kPadCross));
    EXPECT_EQ(open_screens(), std::vector<std::string>{"PortGuiMenu"});
}

TEST_F(PortMenuTest, TheCheatsPageShowsTheHostsRows) {
    host.on_port_cheat_row_count = [] { return 3; };
    // Row 2 is an action and not a switch, so its button shows an empty text although its state
    // reads false, which for a switch would show "Off".
    host.on_port_cheat_row_is_action = [](std::int32_t row) { return row == 2; };
    std::array<bool, 3> state{true, false, false};
    // The callbacks hold references to the locals state and ends, so a later change to either is
    // seen at the next call.
    host.on_port_cheat_row_state = [&](std::int32_t row) {
        return state[static_cast<std::size_t>(row)];
    };
    bool ends = false;
    // The return value tells the runtime whether the row ends the level; true closes the page and
    // the menu below it.
    host.on_port_cheat_select = [&](std::int32_t row) {
        state[static_cast<std::size_t>(row)] = !state[static_cast<std::size_t>(row)];
        return ends;
    };
    ASSERT_TRUE(runtime.open_port_menu());
    EXPECT_TRUE(press(kPadCross));  // the focus is on the cheats entry
    ASSERT_EQ(open_screens(), std::vector<std::string>{"type 30"});  // the cheats page
    // Looks the buttons up again at each call, so the texts are read from the page as it is then.
    const auto texts = [&] {
        return std::vector<std::string>{named("pc_value0")->text, named("pc_value1")->text,
                                        named("pc_value2")->text};
    };
    EXPECT_EQ(texts(), (std::vector<std::string>{"On", "Off", ""}));
    runtime.set_focus(named("pc_value1"));
    EXPECT_TRUE(press(kPadCross));
    // Row 1 went from false to true, and its button reads "On" without the page being reopened.
    EXPECT_EQ(texts(), (std::vector<std::string>{"On", "On", ""}));
    // Back to the menu on the cheats entry; a row that ends the level
    // closes the page and the menu.
    EXPECT_TRUE(press(kPadTriangle));
    EXPECT_EQ(open_screens(), std::vector<std::string>{"PortGuiMenu"});
    EXPECT_EQ(runtime.focused(), named("08"));
    EXPECT_TRUE(press(kPadCross));
    // Set only now, because the earlier press on row 1 had to leave the page open.
    ends = true;
    runtime.set_focus(named("pc_value2"));
    EXPECT_TRUE(press(kPadCross));
    EXPECT_TRUE(open_screens().empty());
    EXPECT_FALSE(runtime.port_menu_open);

    // A page file without one of the host's rows.
    host.on_port_cheat_row_count = [] { return 4; };
    ASSERT_TRUE(runtime.open_port_menu());
    // The file has pc_value0 to pc_value2; a count of four makes the runtime look for pc_value3
    // and fail while opening the page.
    EXPECT_EQ(error_of([&] { press(kPadCross); }),
              "port cheats: PORTCHEATS has no button pc_value3");
}

TEST_F(PortMenuTest, TheSettingsPageFollowsItsPageObject) {
    Widget& settings = open_settings_page();
    EXPECT_EQ(runtime.port_menu_entry, 8);
    // Opening resets the page once, before anything else that gets logged. Reading titles, labels
    // and values leaves no entry in the log.
    EXPECT_EQ(page.log, std::vector<std::string>{"reset"});
    EXPECT_EQ(named("ps_title")->text, "PORT SETTINGS");
    EXPECT_EQ(named("ps_label1")->text, "Renderer");
    EXPECT_EQ(named("ps_value1")->text, "Vulkan");
    EXPECT_TRUE(named("ps_value2")->has(kWidgetShown));
    // Row 3 is the first with an empty label; its button, label and background must all be hidden
    // together.
    EXPECT_FALSE(named("ps_value3")->has(kWidgetShown));
    EXPECT_FALSE(named("ps_label3")->has(kWidgetShown));
    EXPECT_FALSE(named("ps_background3")->has(kWidgetShown));

    struct Case {
        Widget* focus;
        std::uint16_t button;
        bool handled;
        std::vector<std::string> asked;
    };
    page.log.clear();
    // The second logged number is the action: 0 for left, 1 for right, 3 for L1 and 4 for R1;
    // confirming sends 2 below. Left and right need a focused row, while L1 and R1 are passed on
    // without one, with row -1. Up is not handled here and asks the page nothing.
    const Case cases[] = {
        {named("ps_value1"), kPadRight, true, {"activate 1 1"}},
        {named("ps_value2"), kPadLeft, true, {"activate 2 0"}},
        {named("ps_title"), kPadLeft, false, {}},  // not on a row
        {named("ps_title"), kPadL1, true, {"activate -1 3"}},
        {named("ps_value0"), kPadR1, true, {"activate 0 4"}},
        {named("ps_value0"), kPadUp, false, {}},
    };
    for (const Case& c : cases) {
        // The focus is written straight into the canvas and the event is handed to the settings
        // screen, so a case tests this screen's handler and not the routing of a press.
        runtime.canvas.focus = c.focus;
        page.log.clear();
        EXPECT_EQ(runtime.input_by_type(settings, tovik::test::pad_event(c.button)), c.handled);
        EXPECT_EQ(page.log, c.asked);
    }
    // A change plays the select sound; confirming a row the confirm sound.
    canvas_sounds.clear();
    runtime.canvas.focus = named("ps_value0");
    runtime.input_by_type(settings, tovik::test::pad_event(kPadRight));
    page.changes = false;
    runtime.input_by_type(settings, tovik::test::pad_event(kPadRight));
    page.changes = true;
    runtime.set_focus(named("ps_value1"));
    page.log.clear();
    EXPECT_TRUE(press(kPadCross));
    EXPECT_EQ(page.log, std::vector<std::string>{"activate 1 2"});
    // Three presses gave two sounds: 0 for the change, nothing for the press that changed nothing,
    // and 1 for the confirmation.
    EXPECT_EQ(canvas_sounds, (std::vector<std::int32_t>{0, 1}));

    // A new revision is shown at the next update.
    page.values[1] = "Direct3D 11";
    runtime.update(0.05f);
    // The value has changed but the revision has not, so the old text must stay.
    EXPECT_EQ(named("ps_value1")->text, "Vulkan");
    ++page.counter;
    runtime.update(0.05f);
    EXPECT_EQ(named("ps_value1")->text, "Direct3D 11");
}

TEST_F(PortMenuTest, AHiddenRowHandsTheFocusToTheFirstShownRow) {
    Widget& settings = open_settings_page();
    // The focus starts on the row about to be hidden. Clearing labels 0 and 2 leaves row 1 as the
    // first one shown.
    runtime.set_focus(named("ps_value2"));
    page.labels[0].clear();
    page.labels[2].clear();
    // Called directly, so the labels are read again without a new revision.
    runtime.settings_refresh(settings);
    EXPECT_EQ(runtime.focused(), named("ps_value1"));
    // The screen keeps its own focus besides the runtime's; both must move, or they would name
    // different rows.
    EXPECT_EQ(settings.focus, named("ps_value1"));
    // With no row shown the focus stays where it was.
    page.labels.fill("");
    runtime.settings_refresh(settings);
    EXPECT_EQ(runtime.focused(), named("ps_value1"));
    EXPECT_FALSE(named("ps_value1")->has(kWidgetShown));
}

TEST_F(PortMenuTest, BackOnTheSettingsPageGoesToThePageThenTheMenu) {
    Widget& settings = open_settings_page();
    page.handles_back = true;
    page.log.clear();
    EXPECT_TRUE(press(kPadTriangle));
    EXPECT_EQ(page.log, std::vector<std::string>{"back"});
    // Compared by address: the page must be the same open screen and not a new one.
    EXPECT_EQ(screen_of("PortGuiSettings"), &settings);
    page.handles_back = false;
    page.log.clear();
    EXPECT_TRUE(press(kPadTriangle));
    // The page is asked first and told to leave only after it declines the press.
    EXPECT_EQ(page.log, (std::vector<std::string>{"back", "leave"}));
    EXPECT_EQ(open_screens(), std::vector<std::string>{"PortGuiMenu"});
    EXPECT_EQ(runtime.focused(), named("09"));
    EXPECT_EQ(named("label_to_map")->text, "Settings");
    // Start on the page closes the page and the menu.
    EXPECT_TRUE(press(kPadCross));
    page.log.clear();
    EXPECT_TRUE(press(kPadStart));
    // Start skips the question: there is no "back" in the log, so a page cannot hold the menu open
    // against it.
    EXPECT_EQ(page.log, std::vector<std::string>{"leave"});
    EXPECT_TRUE(open_screens().empty());
    EXPECT_FALSE(runtime.port_menu_open);
}

TEST_F(PortMenuTest, ASettingsPageFileWithoutItsRowsIsRefused) {
    // Replaces the nine-row file from SetUp before the page is opened. Eight rows are numbered 0
    // to 7, so ps_value8 is the one missing.
    serve("PORTSETTINGS", settings_page(8));
    ASSERT_TRUE(runtime.open_port_menu());
    runtime.set_focus(named("09"));
    EXPECT_EQ(error_of([&] { press(kPadCross); }),
              "port settings: PORTSETTINGS has no button ps_value8");
}

TEST_F(PortMenuTest, TheOptionsScreenOpensTheSettingsPageAndGetsItsFocusBack) {
    quiet_options_host();
    serve("GAMEOPT", tovik::test::options_screen_tree());
    Widget* options = runtime.load_screen("GuiGameOptions", std::string("GAMEOPT"));
    runtime.activate_screen(options, 0);
    // Tab, entered group and focused slider together are the state that must be there again after
    // the settings page closes.
    runtime.game_options_show_tab(*options, 1);
    runtime.game_options_enter_group(*options);
    runtime.set_focus(named("slider_music"));
    // Changes only the working copy, without committing it, so there is something to take back
    // when the settings page opens.
    options->data.game_options->options.sfx_volume = 0.1f;

    page_offered = false;
    // Both refusals, no page offered and no options screen given, come before the call that
    // succeeds.
    EXPECT_FALSE(runtime.open_port_settings_from_options(options, 0, 0));
    EXPECT_FALSE(runtime.open_port_settings_from_options(nullptr, 0, 0));
    page_offered = true;
    host.calls.clear();
    ASSERT_TRUE(runtime.open_port_settings_from_options(options, 0, 0));
    // The working options went back to the committed ones on the host.
    EXPECT_EQ(calls_among({"set_channel_volume"}),
              std::vector<std::string>{"set_channel_volume(0, 819)"});
    EXPECT_EQ(open_screens(), std::vector<std::string>{"PortGuiSettings"});
    // The options screen is no longer open at this point, so its focus is kept as a widget name
    // and looked up when the screen returns.
    EXPECT_EQ(screen_of("PortGuiSettings")->data.port_settings->return_focus, "slider_music");

    EXPECT_TRUE(press(kPadTriangle));
    // Back leads to the screen the page was opened from, not to the port menu.
    EXPECT_EQ(open_screens(), std::vector<std::string>{"GuiGameOptions"});
    Widget* back = screen_of("GuiGameOptions");
    EXPECT_EQ(back->data.game_options->tab, 1);
    EXPECT_EQ(runtime.focused(), named("slider_music"));
    EXPECT_EQ(back->focus, named("slider_music"));
    // The volume group must be shown and enabled again, as the restored focus is on the music
    // slider.
    EXPECT_TRUE(named("volume_grp")->has(kWidgetShown));
    EXPECT_TRUE(named("volume_grp")->has(kWidgetEnabled));
}

}  // namespace
}  // namespace tovik::gui
