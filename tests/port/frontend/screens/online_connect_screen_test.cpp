/*
 * Walks the online connect screen through its states against a scripted lobby, from the first
 * popup over the configuration list, policies and announcements to the login, and also through the
 * saved server list and the LAN choice. The fixture holds the lobby's answers and logs chosen host
 * calls in order. Activation picks the entry state, and a later frame or message moves the screen
 * on, so tests alternate between frame() or send() and checks of the state. Whatever activation
 * reads has to be set before open().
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

namespace online_connect_screen_test {

using namespace tovik;
using namespace tovik::gui;
using tovik::test::error_of;
using tovik::test::node;
using tovik::test::NodeSpec;

// Three groups sit side by side and the screen shows the one its state needs. The scroll bars have
// different names because lookups go by name from the screen down through the groups.
NodeSpec connect_file() {
    NodeSpec root = node("GuiWidget", "connect");
    NodeSpec configs = node("GuiWidget", "config_grp");
    configs.children = {node("GuiTextWidget", "config_title"),
                        node("GuiTextListWidget", "config_list"),
                        node("GuiButtonWidget", "select_config_select")};
    NodeSpec policy = node("GuiWidget", "policy_grp");
    policy.children = {node("GuiTextWidget", "policy_title"), node("GuiMLTextWidget", "policy_text"),
                       node("GuiScrollBarWidget", "vscrollbar"),
                       node("GuiButtonWidget", "policy_accept"),
                       node("GuiButtonWidget", "policy_decline")};
    NodeSpec announce = node("GuiWidget", "announce_grp");
    announce.children = {node("GuiMLTextWidget", "announce_text"),
                         node("GuiScrollBarWidget", "vscrollbar2"),
                         node("GuiButtonWidget", "announce_ok")};
    root.children = {node("GuiButtonWidget", "start_button"), configs, policy, announce,
                     node("GuiButtonWidget", "buttoncircle")};
    return root;
}

// The least a follow-up screen needs here: tests check which class ends up on top, not what it
// shows.
NodeSpec plain_file(const char* name) {
    NodeSpec root = node("GuiWidget", name);
    root.children = {node("GuiButtonWidget", "start_button")};
    return root;
}

// The connect screen over a scripted lobby: one configuration, the built-in
// universe, and the policies and announcements the test sets.
struct OnlineConnect {
    tovik::test::RecordingGuiHost host;
    FrontendScreenHandlers handlers;
    GuiRuntime runtime{host, &handlers};
    // Starts false, takes the result of a start and goes back to false on leaving, so the host's
    // later answers agree with what the screen did.
    bool online = false;
    bool starts = true;
    bool profiles_offered = false;
    std::vector<OnlineServerProfile> profiles;
    // Stands for the profile's universe. With -1, re-entry finds none and stops in state 4 with an
    // error popup.
    std::int32_t universe_word = 1;
    std::vector<UniverseChoice> universes{{"ZOLVANKREESH ONLINE QA", "tovik_server"}};
    // Each text is a list of pieces that are shown as one. Empty lists make the screen skip that
    // policy.
    std::vector<std::string> usage, privacy;
    std::vector<LobbyAnnouncement> announcements;
    std::string skip_setting;
    std::vector<std::string> lobby;
    Widget* screen = nullptr;

    // Sets up a lobby that connects, offers one configuration and accepts index 0. A test changes
    // single answers through the fields, or replaces a callback before open().
    OnlineConnect() {
        frontend_screens::register_frontend_screens(handlers);
        for (int id = 0; id < 141; ++id)
            host.strings["LOBBY_STR" + std::to_string(id)] = "L" + std::to_string(id);
        host.strings.insert({{"MB_OK", "OK"}, {"MB_Yes", "Yes"}, {"MB_No", "No"},
                             {"MB_Cancel", "Cancel"}, {"PolicyTitle1", "Usage"},
                             {"PolicyTitle2", "Privacy"}, {"LoginAccount", "Log in"},
                             {"CreateAccount", "Create"}, {"Login", "Login"},
                             {"Register", "Register"}});
        host.on_world_fader = [](std::int32_t) {};
        host.on_font_line_height = [](std::int32_t) { return std::uint8_t{16}; };
        // Eight units a character whatever the text, so line breaks do not depend on a font.
        host.on_text_width = [](std::int32_t, const std::string&, std::int32_t count) {
            return 8 * count;
        };
        host.on_current_agent = [] { return GuiHost::kLoadedAgent; };
        host.on_profile_word = [this](std::uint32_t, std::int32_t) { return universe_word; };
        host.on_profile_string = [](std::uint32_t, std::int32_t offset) {
            // The stored name is in lower case while the universe lists give it in capitals, so
            // matching the two has to ignore case.
            return offset == 2396 ? std::string("zolvankreesh online qa") : std::string("pw");
        };
        host.on_profile_agent_name = [](std::uint32_t) -> std::optional<std::string> { return "Nova"; };
        host.on_lobby_present = [this] { return online; };
        host.on_online_active = [this] { return online; };
        host.on_online_start = [this] {
            lobby.push_back("online start");
            // Updates the flag before returning, so on_online_active agrees with the result as
            // soon as the start is over.
            online = starts;
            return starts;
        };
        host.on_has_server_profiles = [this] { return profiles_offered; };
        host.on_server_profiles = [this] { return profiles; };
        // Choosing a profile row reaches this callback, hence the "select" entry in the log. The
        // answer is true just for an index below the number of profiles.
        host.on_remove_server_profile = [this](std::int32_t index) {
            lobby.push_back("select " + std::to_string(index));
            return index < static_cast<std::int32_t>(profiles.size());
        };
        // Logs the save but does not change profiles, so the rows and indexes a test works with
        // stay as it set them.
        host.on_edit_server_profile = [this](std::int32_t index, const std::string& name,
                                             const std::string& address) {
            lobby.push_back("save " + std::to_string(index) + " " + name + " " + address);
            return true;
        };
        host.on_wait_begin = [this] { lobby.push_back("wait begin"); };
        host.on_wait_end = [this] { lobby.push_back("wait end"); };
        host.on_music_stop = [] {};
        host.on_play_music = [](std::int32_t) {};
        host.on_card_wait = [] {};
        host.on_lobby_disconnect = [this] { lobby.push_back("disconnect"); };
        // Delivers the configurations and the universes in one call. The list widget shows the
        // configuration's name, and the universes are matched when a row is chosen.
        host.on_network_config_list = [this](std::vector<NetworkConfig>& configs,
                                             std::vector<UniverseChoice>& offered) {
            configs = {{"tovik_server 127.0.0.1", 1}};
            offered = universes;
            return 1;
        };
        host.on_universe_request = [] { return true; };
        host.on_lobby_setting = [this](const std::string& key) {
            // Answers one setting and gives an empty string for any other key.
            return key == "HXIS_SKIP" ? skip_setting : std::string();
        };
        host.on_universe_server_connect = [this](std::int32_t index,
                                                 std::vector<UniverseEntry>& entries) {
            lobby.push_back("universe server " + std::to_string(index));
            entries = {{1, "ZOLVANKREESH ONLINE QA"}};
            // Index 0 alone is accepted, so choosing a wrong entry would end in a failure instead
            // of passing unnoticed.
            return index == 0;
        };
        host.on_universe_select = [this](std::int32_t index) {
            lobby.push_back("universe select " + std::to_string(index));
            return index == 0;
        };
        host.on_default_universe = [] { return true; };
        host.on_universe_request_end = [] { return 0; };
        host.on_lobby_ready = [] { return false; };
        host.on_policy_request = [] {};
        host.on_policy_request_end = [] {};
        host.on_announcement_download = [this](std::vector<LobbyAnnouncement>& rows) {
            rows = announcements;
            return static_cast<std::int32_t>(rows.size());
        };
        host.on_policy_download = [this](std::int32_t which, std::vector<std::string>& chunks) {
            // Index 0 asks for the usage text, any other for the privacy text.
            chunks = which == 0 ? usage : privacy;
            return 1;
        };
        host.on_lobby_state = [] { return 9; };
        host.on_profile_word_store = [](std::uint32_t, std::int32_t, std::int32_t) {};
        host.on_profile_string_store = [](std::uint32_t, std::int32_t, const std::string&) {};
        host.on_universe_list_request = [](std::vector<UniverseEntry>& list) {
            list = {{1, "ZOLVANKREESH ONLINE QA"}};
            return true;
        };
        host.on_lobby_poll = [](std::string&) { return true; };
        host.on_lobby_poll_state = [] { return false; };
        // Logs the reason and takes the lobby offline, so a test can tell a proper leave from a
        // screen that just closes.
        host.on_online_leave = [this](std::int32_t reason) {
            lobby.push_back("leave " + std::to_string(reason));
            online = false;
            return 1;
        };
        runtime.native_screens = true;
        // The message box is created at once and must be served before that. The files below are
        // loaded when the screen opens or moves on to them.
        serve("msgbox", tovik::test::message_box_file());
        runtime.message_box = runtime.create_screen("GuiMessageBox", std::string("msgbox"));
        serve("ONLINECN", connect_file());
        serve("KEYBOARD", tovik::test::keyboard_file());
        serve("ONOFFSEL", plain_file("select"));
        serve("ACNTLOGN", plain_file("account"));
        serve("ONLIPREF", plain_file("options"));
    }
    void serve(const std::string& file, const NodeSpec& root) {
        tovik::test::serve_screen(host, file, root);
    }
    void open(std::int32_t entry_mark = -1) {
        screen = runtime.load_screen("GuiOnlineConnect", std::string("ONLINECN"));
        ASSERT_NE(screen, nullptr);
        // The mark goes in between load and activation because activation reads it: -1 is a fresh
        // entry that starts in state 0, while 1 comes back to a running lobby and goes on to state
        // 7.
        screen->value = entry_mark;
        runtime.activate_screen(screen, 0);
    }
    GuiOnlineConnectData& record() const { return *screen->data.online_connect; }
    Widget& child(const char* name) const { return *GuiRuntime::find_widget(screen, name); }
    // One update. Activation puts up the popup and leaves the connecting to this step.
    void frame() { runtime.update_by_type(*screen, 1.0f); }
    void press(std::uint16_t button) { tovik::test::press_on(runtime, *screen, button); }
    // Messages go straight to the screen, so a test can answer a popup or press a button without
    // focus or an open popup being involved.
    void send(std::uint16_t id, std::int32_t p1, std::int32_t p2 = 0, Widget* sender = nullptr) {
        runtime.send_message(sender, screen, id, p1, p2);
    }
    std::vector<std::string> popups() const { return tovik::test::open_popups(runtime); }
    std::vector<std::string> rows() const {
        std::vector<std::string> texts;
        for (const GuiListRow& row : child("config_list").data.text_list->entries)
            texts.push_back(row.text);
        return texts;
    }
    // The class of the screen on top (the message box left out).
    std::string top() const {
        // The last child is on top, so the walk starts from the back and passes over type 6, the
        // message box.
        for (auto it = runtime.canvas.children.rbegin(); it != runtime.canvas.children.rend(); ++it)
            if ((*it)->type != 6) return widget_class_name_of((*it)->type);
        // Reached when nothing but message boxes is left, as after a move to a screen that is not
        // served.
        return "";
    }
    // Gives null when no keyboard is open, which tests use to prove that none was opened.
    Widget* keyboard() const {
        for (Widget* open_screen : runtime.canvas.children)
            if (open_screen->type == 7) return open_screen;
        return nullptr;
    }
};

TEST(OnlineConnect, AFreshEntryConnectsAndListsTheConfigurations) {
    OnlineConnect c;
    c.open();
    EXPECT_EQ(c.record().state, 0);
    EXPECT_EQ(c.popups(), (std::vector<std::string>{"0 /L0"}));
    // Both bits of 0x000C are set while the screen is open; the last line of the test checks that
    // leaving clears them.
    EXPECT_EQ(c.runtime.repeat_buttons & 0x000C, 0x000Cu);
    c.frame();
    // The waiting display is opened before the start and closed after it, and none of it happens
    // before the first frame.
    EXPECT_EQ(c.lobby, (std::vector<std::string>{"wait begin", "online start", "wait end"}));
    EXPECT_EQ(c.record().state, 5);
    EXPECT_EQ(c.record().online_started, 1);
    EXPECT_EQ(c.rows(), (std::vector<std::string>{"tovik_server 127.0.0.1"}));
    EXPECT_TRUE(c.child("config_grp").has(kWidgetShown));
    EXPECT_TRUE(c.popups().empty());
    // Triangle in state 5 leaves at once.
    c.press(kPadTriangle);
    // The file served for this class is a plain one, so the class name on top is what proves the
    // move.
    EXPECT_EQ(c.top(), "GuiOnlineOfflineSelect");
    EXPECT_EQ(c.runtime.repeat_buttons & 0x000C, 0u);
}

// The front end's lobby object exists from the start, its connection only
// once started: a lobby that is there but not connected is started, not
// taken for a connected one.
TEST(OnlineConnect, ALobbyThatIsThereButNotConnectedIsStarted) {
    OnlineConnect c;
    // Splits the two answers: the lobby is present while on_online_active still says no. The
    // expected log equals that of a fresh entry, so the second answer decides.
    c.host.on_lobby_present = [] { return true; };
    c.open();
    c.frame();
    EXPECT_EQ(c.lobby, (std::vector<std::string>{"wait begin", "online start", "wait end"}));
    EXPECT_EQ(c.record().state, 5);
    EXPECT_EQ(c.rows(), (std::vector<std::string>{"tovik_server 127.0.0.1"}));
}

TEST(OnlineConnect, AFailedStartShowsItsStringsAndOkGoesBack) {
    OnlineConnect c;
    // The start is still tried and logged, but online stays false and the screen stops in state 4
    // with strings 1 and 4.
    c.starts = false;
    c.open();
    c.frame();
    EXPECT_EQ(c.record().state, 4);
    EXPECT_EQ(c.popups(), (std::vector<std::string>{"2 L1/L4"}));
    c.send(kMsgPopupAnswered, 0);
    EXPECT_EQ(c.top(), "GuiOnlineOfflineSelect");
}

TEST(OnlineConnect, ReenteringWithoutAUniverseShowsStrings3And132) {
    OnlineConnect c;
    c.online = true;
    // Has to be set before open(1), because the missing universe is noticed during activation:
    // state 4 is reached without a frame.
    c.universe_word = -1;
    c.open(1);
    EXPECT_EQ(c.record().state, 4);
    EXPECT_EQ(c.popups(), (std::vector<std::string>{"2 L3/L132"}));
    c.send(kMsgPopupAnswered, 0);
    EXPECT_EQ(c.top(), "GuiOnlineOfflineSelect");
    // The lobby was running, so going back also leaves it; no start is logged on re-entry.
    EXPECT_EQ(c.lobby, (std::vector<std::string>{"leave 1"}));
}

TEST(OnlineConnect, EmptyPoliciesGoFromState7ToTheLogin) {
    OnlineConnect c;
    c.online = true;
    c.open(1);
    EXPECT_EQ(c.record().state, 7);
    // With both policies and the announcements empty, this single frame passes over states 8, 9
    // and 10 and ends at the login.
    c.frame();
    EXPECT_EQ(c.top(), "GuiAccountLogin");
    EXPECT_TRUE(c.runtime.lobby_info_loaded);
}

TEST(OnlineConnect, PoliciesThenAnnouncementsOneIdAtATime) {
    OnlineConnect c;
    c.online = true;
    c.usage = {"Use it ", "well."};
    c.privacy = {"Private."};
    // Rows with the same id make up one announcement, so the two rows with 5 are shown together.
    // The row with 9 has no text and is dropped.
    c.announcements = {{5, "New "}, {5, "maps."}, {7, "Patch."}, {9, ""}};
    c.open(1);
    c.frame();
    EXPECT_EQ(c.record().state, 8);
    EXPECT_EQ(c.child("policy_title").text, "Usage");
    EXPECT_TRUE(c.child("policy_grp").has(kWidgetShown));
    EXPECT_FALSE(c.child("policy_text").data.ml_text->lines.empty());
    // Triangle in a policy asks first.
    c.press(kPadTriangle);
    EXPECT_EQ(c.popups().back(), "5 /L14");
    c.send(kMsgPressed, 0, 0, &c.child("policy_accept"));
    EXPECT_EQ(c.record().state, 9);
    EXPECT_EQ(c.child("policy_title").text, "Privacy");
    c.send(kMsgPressed, 0, 0, &c.child("policy_accept"));
    EXPECT_EQ(c.record().state, 10);
    EXPECT_TRUE(c.child("announce_grp").has(kWidgetShown));
    // Announcement 5 is on screen and has left the queue, so 7 is all that remains.
    EXPECT_EQ(c.runtime.announcements, (std::vector<LobbyAnnouncement>{{7, "Patch."}}));
    c.send(kMsgPressed, 0, 0, &c.child("announce_ok"));
    // The first OK shows announcement 7 and stays in state 10 with an empty queue; the second
    // finds nothing more and goes to the login.
    EXPECT_EQ(c.record().state, 10);
    EXPECT_TRUE(c.runtime.announcements.empty());
    c.send(kMsgPressed, 0, 0, &c.child("announce_ok"));
    EXPECT_EQ(c.top(), "GuiAccountLogin");
}

TEST(OnlineConnect, TheUniverseSelection) {
    // The expected value is either a class name starting with Gui or a popup text, and the loop
    // picks its check by that prefix.
    struct Case {
        const char* what;
        std::vector<UniverseChoice> universes;
        std::string skip;
        std::uint8_t no_universe;
        std::string expected;  // the top screen, or the popup
    };
    // The name must match except for its case, unless the skip setting is on, which takes index 0
    // whatever it is called. An empty list and a wrong name give the same popup.
    const Case cases[] = {
        {"the built-in name", {{"ZOLVANKREESH ONLINE QA", "x"}}, "", 0, "GuiAccountLogin"},
        {"written in lower case", {{"zolvankreesh online qa", "x"}}, "", 0, "GuiAccountLogin"},
        {"another name", {{"OTHER", "x"}}, "", 0, "2 L2/L132"},
        {"no universe at all", {}, "", 0, "2 L2/L132"},
        {"the skip setting takes the first", {{"OTHER", "x"}}, "1", 0, "GuiAccountLogin"},
        {"no universe chosen yet", {{"ZOLVANKREESH ONLINE QA", "x"}}, "", 1, "GuiOnlineOptions"},
    };
    for (const Case& k : cases) {
        OnlineConnect c;
        c.universes = k.universes;
        c.skip_setting = k.skip;
        c.open();
        c.frame();
        // Set after the connecting frame and before the row is chosen, which is the step under
        // test.
        c.runtime.no_universe_chosen = k.no_universe;
        c.send(kMsgCellChosen, 0, 0);
        // Searching backwards from position 0 can match nowhere but at the start, so this asks
        // whether the text begins with Gui.
        if (k.expected.rfind("Gui", 0) == 0) {
            EXPECT_EQ(c.top(), k.expected) << k.what;
        } else {
            EXPECT_EQ(c.popups(), (std::vector<std::string>{k.expected})) << k.what;
            EXPECT_EQ(c.record().state, 4) << k.what;
        }
        // The skipped name check must still end in selecting the first universe, not just in
        // reaching the login.
        if (k.skip == "1") {
            EXPECT_TRUE(std::count(c.lobby.begin(), c.lobby.end(), "universe select 0")) << k.what;
        }
    }
}

TEST(OnlineConnect, TheServerListHoldsAtMostEightProfiles) {
    OnlineConnect c;
    c.profiles_offered = true;
    // The third profile is marked as the current one. It gets the asterisk in its row and is the
    // row highlighted on opening.
    for (int k = 0; k < 8; ++k)
        c.profiles.push_back({"S" + std::to_string(k), "host" + std::to_string(k), k == 2});
    c.open();
    EXPECT_EQ(c.record().server_list_mode, 1);
    EXPECT_EQ(c.record().state, 9);
    EXPECT_EQ(c.child("config_title").text, "SELECT ONLINE SERVER");
    EXPECT_EQ(c.child("buttoncircle").text, "EDIT SERVER");
    const std::vector<std::string> rows = c.rows();
    // Eight rows for eight profiles: a full list has no row for adding one. Asserted because the
    // rows are indexed below.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], "  S0  host0");
    EXPECT_EQ(rows[2], "* S2  host2");
    EXPECT_EQ(c.child("config_list").data.text_list->selected_row, 2u);
    // Circle on the last row edits the eighth profile's name.
    c.runtime.list_select(c.child("config_list"), 0, 7);
    c.press(kPadCircle);
    ASSERT_NE(c.keyboard(), nullptr);
    // 113 marks the keyboard that asks for the name; it comes back with the answer, so the screen
    // knows which question was answered. The address uses 114.
    EXPECT_EQ(c.keyboard()->data.keyboard->value, 113);
    EXPECT_EQ(c.keyboard()->data.keyboard->max_length, 24);
    EXPECT_EQ(c.record().edit_index, 7);
    // No new profile past eight.
    c.runtime.destroy_widget(c.keyboard());
    // Indexes 0 to 7 are the eight profiles, so 8 would be a ninth and is refused without an
    // error.
    frontend_screens::edit_server_entry(c.runtime, *c.screen, 8, false);
    EXPECT_EQ(c.keyboard(), nullptr);
}

TEST(OnlineConnect, ANewProfileAsksNameThenAddressOnTheNextFrame) {
    OnlineConnect c;
    c.profiles_offered = true;
    c.profiles = {{"A", "a", true}, {"B", "b", false}, {"C", "c", false}};
    c.open();
    EXPECT_EQ(c.rows().back(), "ADD SERVER");
    // Three profiles fill rows 0 to 2, so row 3 is "ADD SERVER".
    c.send(kMsgCellChosen, 0, 3);
    Widget* keyboard = c.keyboard();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->data.keyboard->max_length, 24);
    EXPECT_EQ(GuiRuntime::find_widget(keyboard, "label_title")->text, "SERVER NAME");
    EXPECT_EQ(GuiRuntime::find_widget(keyboard, "editbox2")->text, "");
    // Puts the typed text in directly. The keyboard is then passed as the sender, because the
    // screen takes the result from it.
    keyboard->data.keyboard->result = "Home";
    c.send(kMsgPopupAnswered, 113, 0, keyboard);
    EXPECT_EQ(c.record().pending_name, "Home");
    // The address is not asked for while the name's keyboard is still open. Once that is destroyed
    // the old pointer is dead, so it is looked up again after the frame.
    c.runtime.destroy_widget(keyboard);
    EXPECT_EQ(c.keyboard(), nullptr);
    c.frame();
    keyboard = c.keyboard();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(GuiRuntime::find_widget(keyboard, "label_title")->text, "SERVER HOST[:PORT]");
    EXPECT_EQ(keyboard->data.keyboard->max_length, 80);
    // A cancelled address saves nothing and keeps the name.
    c.send(kMsgPopupDeclined, 114, 0, keyboard);
    EXPECT_TRUE(c.lobby.empty());
    EXPECT_EQ(c.record().pending_name, "Home");
    keyboard->data.keyboard->result = "home.example:10080";
    c.send(kMsgPopupAnswered, 114, 0, keyboard);
    // Index 3 is one past the three profiles, which makes this a new entry. The name comes from
    // the pending one and the address from the keyboard.
    EXPECT_EQ(c.lobby, (std::vector<std::string>{"save 3 Home home.example:10080"}));

    // Choosing a profile starts the connection.
    c.lobby.clear();
    c.send(kMsgCellChosen, 0, 1);
    EXPECT_EQ(c.lobby, (std::vector<std::string>{"select 1"}));
    // The list mode ends and the screen is back in state 0, where a fresh entry also begins
    // connecting.
    EXPECT_EQ(c.record().server_list_mode, 0);
    EXPECT_EQ(c.record().state, 0);
    // No check follows; the line passes as long as the choice of a row past the end raises no
    // error.
    c.send(kMsgCellChosen, 0, 9);  // no such row: nothing
}

TEST(OnlineConnect, TheLanPathOffersHostingAndJoining) {
    OnlineConnect c;
    // Set before open(), which fills the list with the two LAN choices instead of connecting.
    c.runtime.lan_mode = true;
    c.open();
    EXPECT_EQ(c.rows(), (std::vector<std::string>{"HOST LAN GAME", "JOIN LAN GAME"}));
    EXPECT_EQ(c.child("config_title").text, "LAN GAME");
    EXPECT_FALSE(c.child("buttoncircle").has(kWidgetShown));
    // The command center (not served here) replaces the screen.
    c.send(kMsgCellChosen, 0, 1);
    EXPECT_EQ(c.runtime.lan_join, 1);
    EXPECT_EQ(c.host.calls_of("wait_begin").size(), 1u);  // the navigator's wait, string 120
    // Empty because the connect screen is gone and its successor has no file here.
    EXPECT_EQ(c.top(), "");
    EXPECT_TRUE(c.popups().empty());
}

TEST(OnlineConnect, ScrollingNeedsTheShownText) {
    OnlineConnect c;
    c.online = true;
    c.usage = {"Line"};
    c.open(1);
    c.frame();
    // The text has one line, so the top line is moved to 1 by hand to give the press something to
    // change: it must end at 0.
    c.child("policy_text").data.ml_text->top_line = 1;
    c.press(kPadR1);
    EXPECT_EQ(c.child("policy_text").data.ml_text->top_line, 0);
    // Clears the screen's own pointer and leaves the widget in place, which shows that scrolling
    // goes through the record.
    c.record().policy_text = nullptr;
    EXPECT_EQ(error_of([&] { c.press(kPadL1); }),
              "gui runtime: unhosted the scroll of a null ML text (00000000)");
    // Called directly with 3, the first index past the range 0 to 2, and refused before any group
    // is touched.
    EXPECT_EQ(error_of([&] { frontend_screens::policy_texts(c.runtime, *c.screen, 3); }),
              "gui runtime: unhosted a group index outside 0..2 (00000000)");
}

}  // namespace online_connect_screen_test
