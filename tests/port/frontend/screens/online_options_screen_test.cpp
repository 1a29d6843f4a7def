/*
 * Runs the online options screen against a scripted host and checks what it shows, what it asks of
 * the lobby and what it stores. OnlineOptions ties the host's callbacks to its own fields, so a
 * test changes a field such as universe_id or select_works, calls open() and then sends pad
 * presses or list messages. Lobby calls and profile stores go into one log in call order, while
 * popups come from the runtime's queue and saves from the card's events. What the screen reads on
 * opening has to be set before open().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "error_text.h"
#include "frontend_screens.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "online_screen_fixture.h"
#include "online_screens.h"
#include "recording_gui_host.h"
#include "scripted_card.h"

namespace online_options_screen_test {

using namespace tovik;
using namespace tovik::gui;
using tovik::test::error_of;
using tovik::test::node;
using tovik::test::NodeSpec;

// child() dereferences its lookup without a check, so a widget that a test names has to be present
// here under that exact name.
NodeSpec options_file() {
    NodeSpec root = node("GuiWidget", "options");
    root.children = {node("GuiButtonWidget", "start_button"),
                     node("GuiTextWidget", "label_hxis_server"),
                     node("GuiTextWidget", "value_region"),
                     node("GuiTextWidget", "value_agentsname"),
                     node("GuiTextWidget", "value_current_server"),
                     node("GuiTextListWidget", "config_list"),
                     node("GuiButtonWidget", "select_config_select")};
    return root;
}

NodeSpec plain_screen(const char* name) {
    NodeSpec root = node("GuiWidget", name);
    root.children = {node("GuiButtonWidget", "start_button")};
    return root;
}

// The options screen over a lobby that lists two universes and an agent
// record held here.
struct OnlineOptions {
    // Members are built in declaration order, so host and handlers have to precede the runtime
    // that takes them; destruction runs in reverse and ends the runtime first.
    tovik::test::RecordingGuiHost host;
    FrontendScreenHandlers handlers;
    GuiRuntime runtime{host, &handlers};
    tovik::test::ScriptedCard card;
    // The stored universe is this id and name together. The defaults match row 0 of universes, so
    // opening an unchanged fixture finds a current universe.
    std::int32_t universe_id = 1;
    std::string universe_name = "ALPHA";
    std::vector<UniverseEntry> universes{{1, "ALPHA"}, {2, "BETA"}};
    bool request_works = true;
    bool select_works = true;
    // Log of lobby calls and profile stores in call order, for example "select 1" followed by
    // "string 2396 BETA".
    std::vector<std::string> lobby;
    Widget* screen = nullptr;

    // The callbacks capture `this`, so an instance has to stay at its address: build it as a local
    // and don't copy or move it.
    OnlineOptions() {
        frontend_screens::register_frontend_screens(handlers);
        tovik::test::add_card_strings(host);
        // Each string is an L and its id, so a popup reads back as "2 /L111": kind 2, an empty
        // title, message 111.
        for (int id : {14, 111, 112, 113, 114, 115, 116, 121})
            host.strings["LOBBY_STR" + std::to_string(id)] = "L" + std::to_string(id);
        host.strings.insert({{"MB_OK", "OK"}, {"MB_Yes", "Yes"}, {"MB_No", "No"},
                             {"MB_Cancel", "Cancel"}, {"GameTitle", "Tovik Online"},
                             {"NotSet", "Not set"}});
        host.on_world_fader = [](std::int32_t) {};
        host.on_font_line_height = [](std::int32_t) { return std::uint8_t{16}; };
        host.on_text_width = [](std::int32_t, const std::string&, std::int32_t count) {
            return 8 * count;
        };
        host.on_current_agent = [] { return GuiHost::kLoadedAgent; };
        host.on_profile_agent_name = [](std::uint32_t) -> std::optional<std::string> { return "Nova"; };
        // Offset 2464 is the stored universe's id; any other word reads as 3.
        host.on_profile_word = [this](std::uint32_t, std::int32_t offset) {
            return offset == 2464 ? universe_id : 3;
        };
        host.on_profile_string = [this](std::uint32_t, std::int32_t offset) {
            return offset == 2396 ? universe_name : std::string("Nova");
        };
        // Unlike the reader, this takes a store at any offset as the new id. The logged offset is
        // what lets a test tell which word was written.
        host.on_profile_word_store = [this](std::uint32_t, std::int32_t offset, std::int32_t value) {
            lobby.push_back("word " + std::to_string(offset) + " " + std::to_string(value));
            universe_id = value;
        };
        host.on_profile_string_store = [this](std::uint32_t, std::int32_t offset,
                                              const std::string& text) {
            lobby.push_back("string " + std::to_string(offset) + " " + text);
            universe_name = text;
        };
        host.on_lobby_present = [] { return true; };
        host.on_online_active = [] { return true; };
        host.on_lobby_state = [] { return 4; };
        host.on_lobby_channel_leave = [this] { lobby.push_back("channel leave"); };
        // Logged before the answer is given, so a refused request shows in the log too.
        host.on_universe_request = [this] {
            lobby.push_back("universe request");
            return request_works;
        };
        host.on_universe_request_end = [this] {
            lobby.push_back("universe end");
            return 0;
        };
        // Returns true even when universes is empty, so a cleared list reaches the screen as a
        // successful answer with no rows.
        host.on_universe_list_request = [this](std::vector<UniverseEntry>& list) {
            list = universes;
            return true;
        };
        // The index is a row of the list, not a universe id: BETA has id 2 but is selected as 1.
        host.on_universe_select = [this](std::int32_t index) {
            lobby.push_back("select " + std::to_string(index));
            return select_works;
        };
        host.on_lobby_poll = [](std::string&) { return true; };
        host.on_lobby_poll_state = [] { return false; };
        host.on_wait_begin = [] {};
        host.on_wait_end = [] {};
        host.on_policy_request = [] {};
        host.on_policy_request_end = [] {};
        runtime.native_screens = true;
        runtime.agent_card_id = 7;
        card.attach(host, runtime);
        card.refresh(runtime);
        serve("msgbox", tovik::test::message_box_file());
        runtime.message_box = runtime.create_screen("GuiMessageBox", std::string("msgbox"));
        serve("ONLIPREF", options_file());
        serve("ACNTLOGN", plain_screen("account"));
        serve("MSNSETUP", plain_screen("setup"));
        runtime.online_options_entry = 7;
    }
    void serve(const std::string& file, const NodeSpec& root) {
        tovik::test::serve_screen(host, file, root);
    }
    // ASSERT_NE returns from the function it stands in, so open() has to be void. On a null screen
    // it leaves before the activation, and the calling test still runs on.
    void open() {
        screen = runtime.load_screen("GuiOnlineOptions", std::string("ONLIPREF"));
        ASSERT_NE(screen, nullptr);
        runtime.activate_screen(screen, 0);
    }
    // Usable once screen is set, since both this and child() go through it.
    GuiOnlineOptionsData& record() const { return *screen->data.online_options; }
    Widget& child(const char* name) const { return *GuiRuntime::find_widget(screen, name); }
    void press(std::uint16_t button) { tovik::test::press_on(runtime, *screen, button); }
    // Sends the screen the list's own message instead of moving a cursor with the pad. Rows count
    // from zero, so 1 is BETA.
    void highlight(std::int32_t row) {
        runtime.send_message(&child("config_list"), screen, kMsgCellChosen, 0, row);
    }
    std::vector<std::string> popups() const { return tovik::test::open_popups(runtime); }
    bool open_on_canvas() const { return tovik::test::on_canvas(runtime, screen); }
    bool saved() const { return std::count(card.events.begin(), card.events.end(), "save") > 0; }
};

// Id 1 and name ALPHA both match the first listed universe, which gives row 0 and no popup.
TEST(OnlineOptions, TheStoredUniverseIsMarked) {
    OnlineOptions o;
    o.open();
    EXPECT_EQ(o.lobby, (std::vector<std::string>{"channel leave", "universe request"}));
    EXPECT_EQ(o.record().current, 0);
    EXPECT_EQ(o.record().highlighted, 0);
    EXPECT_EQ(o.child("value_region").text, "ALPHA");
    EXPECT_EQ(o.child("label_hxis_server").text, "Tovik Online");
    EXPECT_EQ(o.child("value_current_server").text, "Tovik Online");
    EXPECT_EQ(o.child("value_agentsname").text, "Nova");
    EXPECT_EQ(o.child("config_list").data.text_list->cursor, &o.child("select_config_select"));
    EXPECT_TRUE(o.popups().empty());
    // A second wake without a sleep asks the lobby nothing.
    o.runtime.wake_by_type(*o.screen);
    EXPECT_EQ(o.lobby.size(), 2u);
    o.runtime.sleep_by_type(*o.screen);
    EXPECT_EQ(o.lobby.back(), "universe end");
    EXPECT_TRUE(o.record().universes.empty());
}

// Id 1 is listed, but as ALPHA and not OLD ALPHA. A match on the id alone isn't enough: the screen
// reports it and resets the stored pair to -1 and an empty name.
TEST(OnlineOptions, TheRightIdUnderAnotherNameClearsTheStoredUniverse) {
    OnlineOptions o;
    o.universe_name = "OLD ALPHA";
    o.open();
    EXPECT_EQ(o.record().current, -1);
    EXPECT_EQ(o.popups(), (std::vector<std::string>{"2 /L111"}));
    EXPECT_EQ(o.child("value_region").text, "Not set");
    EXPECT_EQ(o.universe_id, -1);
    EXPECT_EQ(o.universe_name, "");
}

TEST(OnlineOptions, SquareStoresAnotherUniverseAndSavesTheAgent) {
    OnlineOptions o;
    o.open();
    // Square on the stored universe's row just goes back.
    o.press(kPadSquare);
    EXPECT_FALSE(o.open_on_canvas());
    EXPECT_FALSE(o.saved());

    OnlineOptions p;
    p.open();
    p.highlight(1);
    EXPECT_EQ(p.record().highlighted, 1);
    EXPECT_EQ(p.child("value_region").text, "BETA");
    // Drops the entries made by opening, so the comparison below covers the button press alone.
    p.lobby.clear();
    p.press(kPadSquare);
    // The order matters: the lobby accepts the selection before the profile changes, the name is
    // stored ahead of the id, and the request ends last, as it does when the screen sleeps.
    EXPECT_EQ(p.lobby, (std::vector<std::string>{"select 1", "string 2396 BETA", "word 2464 2",
                                                 "universe end"}));
    EXPECT_TRUE(p.saved());
    EXPECT_FALSE(p.open_on_canvas());  // back once the save finished
}

TEST(OnlineOptions, LeavingWithoutAUniverse) {
    // Nothing stored, nothing highlighted: Triangle asks for a choice.
    OnlineOptions o;
    // No listed universe has id 9, so the screen opens without a current one.
    o.universe_id = 9;
    o.open();
    // Written straight into the record, so that no row counts as highlighted whatever opening left
    // there.
    o.record().highlighted = -1;
    o.press(kPadTriangle);
    EXPECT_EQ(o.popups().front(), "2 L115/L116");  // the newest shows first
    EXPECT_TRUE(o.open_on_canvas());

    // Nothing stored, a row highlighted: Triangle stores it like Square.
    OnlineOptions p;
    p.universe_id = 9;
    p.open();
    p.highlight(1);
    p.press(kPadTriangle);
    EXPECT_EQ(p.universe_id, 2);
    EXPECT_TRUE(p.saved());

    // A refused selection leaves the record as it was.
    OnlineOptions q;
    // The selection comes before both stores, so a refusal leaves id 1 in place and starts no
    // save.
    q.select_works = false;
    q.open();
    q.highlight(1);
    q.press(kPadSquare);
    EXPECT_EQ(q.popups().back(), "2 /L112");
    EXPECT_EQ(q.universe_id, 1);
    EXPECT_FALSE(q.saved());
}

TEST(OnlineOptions, ARefusedReturnGoesToTheCommandCenterNextTime) {
    OnlineOptions o;
    o.open();
    // Set after open() because the entry is consulted when Triangle is pressed. The refusal
    // changes it from 6 to 1 and keeps the screen open.
    o.runtime.online_options_entry = 6;  // the mission setup, refused without a mission
    o.runtime.lan_mode = true;
    o.runtime.online_segment = -1;
    o.press(kPadTriangle);
    EXPECT_EQ(o.popups().back(), "2 /L113");
    EXPECT_EQ(o.runtime.online_options_entry, 1);
    EXPECT_TRUE(o.open_on_canvas());
}

TEST(OnlineOptions, ARefusedUniverseRequestOffersOkToGoBack) {
    OnlineOptions o;
    o.request_works = false;
    o.open();
    EXPECT_EQ(o.popups(), (std::vector<std::string>{"2 /L114"}));
    EXPECT_EQ(o.record().universes_requested, 0);
    // The answer goes directly to the screen, without a press on the message box.
    o.runtime.send_message(nullptr, o.screen, kMsgPopupAnswered, 30, 0);
    EXPECT_FALSE(o.open_on_canvas());

    OnlineOptions p;
    // Here the request itself works but lists nothing, and the screen raises the same popup as for
    // a refusal.
    p.universes.clear();
    p.open();
    EXPECT_EQ(p.popups(), (std::vector<std::string>{"2 /L114"}));

    OnlineOptions q;
    q.host.on_lobby_present = [] { return false; };
    q.host.on_online_active = [] { return false; };
    // Loaded by hand instead of through open(), so that error_of wraps the activation alone;
    // loading has to succeed first.
    q.screen = q.runtime.load_screen("GuiOnlineOptions", std::string("ONLIPREF"));
    EXPECT_EQ(error_of([&] { q.runtime.activate_screen(q.screen, 0); }),
              "gui runtime: unhosted the universe list request 00442d80 with no session (002a9db0)");
}

}  // namespace online_options_screen_test
