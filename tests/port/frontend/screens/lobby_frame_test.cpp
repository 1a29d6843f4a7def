/*
 * Drives the join, contacts and cell screens of the lobby through the GUI runtime, and the agent
 * information opened from the join screen. ScriptedLobby registers the screen handlers, answers
 * the host from its fields and serves the screen files. A test opens a screen, changes a field,
 * runs frame() and reads back widgets, popups and recorded host calls. A person or game list is
 * taken again when its revision changes, so tests pass 2 where the fixture starts with 1.
 * LobbyAgentInfo adds the account record and the lookups behind the agent information.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "agent_edit_fixtures.h"
#include "agent_info_fixture.h"
#include "agent_info_screen.h"
#include "appearance_fixtures.h"
#include "compact_appearance.h"
#include "error_text.h"
#include "frontend_screens.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "lobby_chat.h"
#include "lobby_screen.h"
#include "online_screen_fixture.h"
#include "recording_gui_host.h"
#ifdef TOVIK_HAVE_ACCOUNT_RECORD_MODEL
#include "account_record_model.h"
#endif

namespace lobby_frame_test {

using namespace tovik;
using namespace tovik::gui;
using namespace tovik::frontend_screens;
using tovik::test::error_of;
using tovik::test::node;
using tovik::test::NodeSpec;

// Ties a screen class to its file, to the widget type that picks its buttons in lobby_file, and to
// the index expected as the list's screen_id.
struct ScreenKind {
    const char* class_name;
    const char* file;
    std::uint8_t type;
    std::int32_t index;
};

// The index also serves as the way back: the online options opened from the join screen record 2,
// and the messages opened from the contacts record 4.
constexpr ScreenKind kJoin{"GuiNetJoinMission", "JOINMIS", 53, 2};
constexpr ScreenKind kContacts{"GuiNetContacts", "CONTACTS", 60, 4};
constexpr ScreenKind kCell{"GuiNetAgencyCell", "AGENTCEL", 61, 3};

// A lobby screen's file: the list with its header, the chat window and its
// bar, the four tabs and the screen's own buttons.
NodeSpec lobby_file(std::uint8_t type, bool with_chat = true) {
    NodeSpec root = node("GuiWidget", "lobby");
    NodeSpec list = node("GuiMissionList", "mission_list");
    list.rect = {0.0f, 0.0f, 600.0f, 200.0f};
    list.children = {node("GuiTextArrayWidget", "column_header")};
    NodeSpec chat = node("GuiChatWindow", "chat_display");
    chat.rect = {0.0f, 200.0f, 600.0f, 160.0f};
    // The list has to stay second, because TheMissionListNeedsItsColumnHeader reaches it as
    // children[1] to remove its header.
    root.children = {node("GuiButtonWidget", "start_button"), list};
    // Without the chat window the join screen fails to load, which ActivationNeedsTheChatWindow
    // relies on.
    if (with_chat) root.children.push_back(chat);
    for (const char* name : {"vscrollbar2"}) root.children.push_back(node("GuiScrollBarWidget", name));
    for (const char* name : {"agent_chat", "join_game", "agent_info", "agent_remove"})
        root.children.push_back(node("GuiButtonWidget", name));
    for (const char* name : {"agent_name", "mission_name", "region_name"})
        root.children.push_back(node("GuiTextWidget", name));
    std::vector<const char*> own;
    if (type == 53) own = {"show_toggle", "online_prefs", "host_game"};
    if (type == 60) own = {"invite_contact", "remove_contact"};
    if (type == 61) {
        own = {"resign_cell", "invite_agent", "set_message"};
        root.children.push_back(node("GuiTextWidget", "agency_message"));
    }
    for (const char* name : own) root.children.push_back(node("GuiButtonWidget", name));
    return root;
}

LobbyChatRecord chat_record(std::int32_t id, const std::string& name, const std::string& text) {
    LobbyChatRecord r;
    r.id = id;
    r.name = name;
    r.text = text;
    return r;
}

// The three lobby screens over a scripted lobby: the lists and their
// revisions, the chat records of each frame and the lobby's state are set
// by the test frame by frame.
struct ScriptedLobby {
    test::RecordingGuiHost host;
    FrontendScreenHandlers handlers;
    // Takes the addresses of host and handlers, so both are declared before it.
    GuiRuntime runtime{host, &handlers};
    bool online = true;
    std::int32_t lobby_state = 6;
    // Starts at revision 1 with nobody in it. A test that fills a list gives it revision 2, so
    // that the next frame sees a change.
    LobbyPersonList players{1, {}};
    LobbyGameList games{1, {}};
    LobbyPersonList contacts{1, {}};
    std::vector<CellMember> members;
    // One batch for each time the host is asked for records; the front batch is handed out and
    // removed, and an empty queue gives no records.
    std::deque<std::vector<LobbyChatRecord>> chat;
    Widget* screen = nullptr;

    ScriptedLobby() {
        // The handlers have to be registered before a screen is loaded, since the runtime reaches
        // the lobby screens' code through them.
        register_frontend_screens(handlers);
        for (int id : {16, 17, 18, 19, 21, 76, 90, 100, 101, 102, 104, 120, 123, 124})
            host.strings["LOBBY_STR" + std::to_string(id)] = "L" + std::to_string(id);
        // These strings name a person or a cell through $1. String 127 also takes $2, because it
        // names the sender and the cell together.
        for (int id : {23, 53, 54, 55, 68, 69, 74, 77, 81, 127})
            host.strings["LOBBY_STR" + std::to_string(id)] = "L" + std::to_string(id) + " $1" + (id == 127 ? " $2" : "");
        host.strings.insert({{"MB_OK", "OK"}, {"MB_Yes", "Yes"}, {"MB_No", "No"}, {"MB_Cancel", "Cancel"}, {"ShowGames", "Games"},
                             {"ShowPlayers", "Players"}, {"ResignCell", "Resign"}});
        host.on_world_fader = [](std::int32_t) {};
        host.on_font_line_height = [](std::int32_t) { return std::uint8_t{16}; };
        host.on_text_width = [](std::int32_t, const std::string&, std::int32_t count) { return 8 * count; };
        host.on_current_agent = [] { return GuiHost::kLoadedAgent; };
        host.on_profile_agent_name = [](std::uint32_t) -> std::optional<std::string> {
            // The nine characters include a NUL after "Nova", so the agent_name text shows whether
            // the screen cuts the name there.
            return std::string("Nova\0junk", 9);
        };
        host.on_profile_string = [](std::uint32_t, std::int32_t) { return std::string("EUROPA"); };
        host.on_level_played = [](std::uint32_t, const std::string&) { return 1; };
        // Read at call time, so a test can set online to false after construction as long as it
        // does so before open().
        host.on_online_active = [this] { return online; };
        host.on_lobby_state = [this] { return lobby_state; };
        host.on_lobby_channel_leave = [] {};
        host.on_lobby_game_room = [] { return 1; };
        host.on_lobby_room_list_kind = [](std::int32_t) {};
        host.on_lobby_room_leave = [] {};
        host.on_lobby_game_list = [this] { return games; };
        host.on_lobby_player_list = [this] { return players; };
        host.on_lobby_contacts = [] {};
        host.on_lobby_contacts_end = [] {};
        host.on_buddy_list = [this] { return contacts; };
        host.on_cell_member_lists = [] { return true; };
        host.on_cell_member_list = [this] { return members; };
        host.on_cell_member_lists_release = [] {};
        host.on_cell_name = [] { return std::string("Owls"); };
        host.on_cell_message = [] { return std::string("Meet at ten"); };
        host.on_cell_is_leader = [] { return false; };
        host.on_lobby_message_count = [] { return 0; };
        host.on_lobby_chat_records = [this] {
            std::vector<LobbyChatRecord> next;
            if (!chat.empty()) {
                next = chat.front();
                chat.pop_front();
            }
            return next;
        };
        // The local player's own account. A person with the id 500 is treated as the player's own
        // entry in the agent information.
        host.on_session_account_id = [] { return 500; };
        host.on_wait_begin = [] {};
        host.on_wait_end = [] {};
        host.on_lobby_chat_send = [](const std::string&, std::int32_t) { return true; };
        runtime.native_screens = true;
        test::serve_screen(host, "msgbox", test::message_box_file());
        runtime.message_box = runtime.create_screen("GuiMessageBox", std::string("msgbox"));
        test::serve_screen(host, "KEYBOARD", test::keyboard_file());
        // The files are served here but loaded in open(), so a test can serve another file under
        // the same name in between.
        for (const ScreenKind& kind : {kJoin, kContacts, kCell})
            test::serve_screen(host, kind.file, lobby_file(kind.type));
    }
    // Loads and wakes the screen, and has to run before data(), child() or a press, which
    // dereference screen. A failed ASSERT_NE returns from this function but not from the test that
    // called it.
    void open(const ScreenKind& kind) {
        screen = runtime.load_screen(kind.class_name, std::string(kind.file));
        ASSERT_NE(screen, nullptr);
        runtime.activate_screen(screen, 0);
    }
    void frame() { runtime.update(1.0f / 30.0f); }
    LobbyScreenData& data() const { return lobby_screen_data(*screen); }
    Widget& child(const char* name) const { return *GuiRuntime::find_widget(screen, name); }
    GuiMLTextWidgetData& chat_window() const { return *child("chat_display").data.ml_text; }
    MissionListData& list() const { return *mission_list_data(&child("mission_list")); }
    void press(std::uint16_t button) { test::press_on(runtime, *screen, button); }
    // Sends the pressed message directly and does not itself move the focus, so a test that
    // depends on the focus sets it first.
    void press_tab(const char* name) { runtime.send_message(&child(name), screen, kMsgPressed, 0, 0); }
    std::vector<std::string> popups(bool with_reply = false) const { return test::open_popups(runtime, with_reply); }
    // The keyboard is recognised by its widget type 7 among the canvas children; null means that
    // none is open.
    Widget* keyboard() const {
        for (Widget* open : runtime.canvas.children)
            if (open->type == 7) return open;
        return nullptr;
    }
    bool keyboard_open() const { return keyboard() != nullptr; }
    // The keyboard's accept with the typed text; false without a keyboard
    // or when it answers with another reply id.
    bool type_and_accept(const std::string& text, std::int32_t reply) {
        Widget* open = keyboard();
        // The reply id is compared before anything is typed, so a mismatch leaves the keyboard
        // open and unchanged.
        if (!open || !open->data.keyboard->edit_box || open->data.keyboard->value != reply) return false;
        open->data.keyboard->edit_box->text = text;
        runtime.keyboard_finish(*open, true);
        return true;
    }
    // Picks out the calls that enter and leave rooms and lists, in the order they were made.
    // Unrelated host calls are filtered away, so tests can compare whole sequences.
    std::vector<std::string> room_calls() const {
        return host.calls_among({"lobby_channel_leave", "lobby_game_room", "lobby_room_list_kind", "lobby_room_leave",
                                 "lobby_contacts", "lobby_contacts_end", "cell_member_lists",
                                 "cell_member_lists_release", "lan_browse"});
    }
};

LobbyPersonRecord person(std::int32_t id, const std::string& name, std::int32_t presence) {
    LobbyPersonRecord p;
    p.id = id;
    p.name = name;
    p.presence = presence;
    return p;
}

TEST(LobbyFrame, EachScreenEntersItsRoomOnWakeAndLeavesItOnSleep) {
    struct Case {
        ScreenKind kind;
        std::vector<std::string> wake_calls;
        std::vector<std::string> sleep_calls;
        std::uint8_t chat_opens_keyboard;
    };
    // The sequences are compared exactly, repeats included: waking the join screen sets list kind
    // 1 twice and then 0, while the other two set just 0.
    const Case cases[] = {
        {kJoin,
         {"lobby_game_room()", "lobby_room_list_kind(1)", "lobby_room_list_kind(1)", "lobby_room_list_kind(0)"},
         {"lobby_room_leave()"},
         1},
        {kContacts, {"lobby_contacts()", "lobby_room_list_kind(0)"}, {"lobby_contacts_end()"}, 0},
        {kCell, {"cell_member_lists()", "lobby_room_list_kind(0)"}, {"cell_member_lists_release()"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.class_name);
        ScriptedLobby s;
        s.open(c.kind);
        // open() has already activated the screen, so these are the calls made on wake.
        EXPECT_EQ(s.room_calls(), c.wake_calls);
        LobbyScreenData& d = s.data();
        EXPECT_EQ(d.awake, 1);
        EXPECT_EQ(d.in_room, 1);
        EXPECT_EQ(d.chat_opens_keyboard, c.chat_opens_keyboard);
        EXPECT_EQ(d.shown, &d.people);
        EXPECT_EQ(d.target_id, -1);
        EXPECT_EQ(s.screen->data.net_join_mission->start_button, &s.child("start_button"));
        EXPECT_EQ(s.child("start_button").value, -1);
        EXPECT_EQ(s.child("agent_name").text, "Nova");
        EXPECT_EQ(s.list().layout, 1);
        EXPECT_EQ(s.list().screen_id, c.kind.index);
        EXPECT_EQ(s.list().source, &d.people);
        EXPECT_EQ(s.list().own_account_id, 500);
        EXPECT_EQ(s.chat_window().max_lines, kLobbyChatKeptLines);
        EXPECT_EQ(s.chat_window().scroll_bar, &s.child("vscrollbar2"));
        // Wake sets the four lowest repeat bits; the check after sleep finds the lowest two
        // cleared again.
        EXPECT_EQ(s.runtime.repeat_buttons & 0x000F, 0x000Fu);

        // A frame of a lobby with two people in it and a game.
        s.players = {2, {person(7, "Ann", 2), person(8, "Bo", 3), person(9, "Cy", 0)}};
        // The three screens fill their people from different sources, so players, contacts and
        // members are scripted alike and the checks below can be shared.
        s.contacts = {2, {person(7, "Ann", 2), person(8, "Bo", 3)}};
        s.members = {{7, "Ann", 0, 2}, {8, "Bo", 0, 3}};
        s.games = {2, {{55, "Night Ops\t4 2 0 7001", 1, 1}}};
        s.frame();
        // On the join screen three players were sent, but Cy with presence 0 is left out, so two
        // entries remain there as well.
        ASSERT_EQ(d.people.entries.size(), 2u);
        EXPECT_EQ(d.people.dirty, 0);  // the list took the change in the same frame
        ASSERT_EQ(s.list().rows.size(), 2u);
        // Asks the registered handler for the first cell, the way the list gets its text, and so
        // covers the path from the screen data to what is shown.
        const std::optional<MissionListCell> cell = s.handlers.mission_list_cell(s.runtime, s.child("mission_list"), 0, 0);
        ASSERT_TRUE(cell.has_value());
        EXPECT_EQ(cell->text, "Ann");
        // The game is offered to the three screens, but just the join screen, type 53, reads the
        // game list.
        EXPECT_EQ(d.games.entries.size(), c.kind.type == 53 ? 1u : 0u);
        if (c.kind.type == 61) {
            EXPECT_EQ(s.child("agency_message").text, "Meet at ten");
        }

        // Remembers how many calls came before, so that the calls made by sleep can be cut out of
        // the full record.
        const std::size_t before = s.room_calls().size();
        s.runtime.sleep_by_type(*s.screen);
        const std::vector<std::string> calls = s.room_calls();
        EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()),
                  c.sleep_calls);
        EXPECT_EQ(d.awake, 0);
        EXPECT_EQ(d.in_room, 0);
        EXPECT_EQ(d.shown, nullptr);
        // Sleep empties the entries, so the list must let go of its source and its rows along with
        // them.
        EXPECT_EQ(s.list().source, nullptr);
        EXPECT_TRUE(s.list().rows.empty());
        EXPECT_TRUE(d.people.entries.empty());
        EXPECT_TRUE(d.games.entries.empty());
        EXPECT_EQ(s.runtime.repeat_buttons & 0x0003, 0u);
    }
}

TEST(LobbyFrame, ActivationNeedsTheChatWindow) {
    ScriptedLobby s;
    test::serve_screen(s.host, "JOINMIS", lobby_file(53, false));
    // The error already comes out of load_screen; activate_screen is not reached.
    EXPECT_EQ(error_of([&] { s.runtime.load_screen("GuiNetJoinMission", std::string("JOINMIS")); }),
              "gui runtime: unhosted the lobby screen's +7c store into a missing chat_display (0033f338)");
}

TEST(LobbyFrame, TheChatScrollKeysNeedTheChatWindow) {
    struct Case {
        std::uint16_t button;
        const char* error;
    };
    // The messages differ just in the number at the end, which shows that the three keys go
    // through separate code.
    const Case cases[] = {
        {kPadR2, "gui runtime: unhosted the chat scroll of a missing chat_display (0033dc58)"},
        {kPadL2, "gui runtime: unhosted the chat scroll of a missing chat_display (0033dcbc)"},
        {kPadSelect, "gui runtime: unhosted the chat scroll of a missing chat_display (0033dd1c)"},
    };
    for (const Case& c : cases) {
        ScriptedLobby s;
        s.open(kJoin);
        // A screen file without the chat window cannot be loaded, so the pointer is cleared after
        // a normal open to reach the keys' own checks.
        s.data().chat_display = nullptr;
        EXPECT_EQ(error_of([&] { s.press(c.button); }), c.error);
    }
}

TEST(LobbyFrame, ChatRecordsReachTheWindowOnlyWithinTheirLimits) {
    ScriptedLobby s;
    s.open(kJoin);
    // chat_add_line refuses a text of 65 characters, yet Bo's line still shows, because the feed
    // has cut the text to 63 before it gets there.
    s.chat.push_back({chat_record(7, std::string(20, 'n'), "hello"), chat_record(7, "Ann", std::string(64, 'a')),
                      chat_record(8, "Bo", std::string(65, 'b')), chat_record(9, "Cy", "")});
    s.frame();
    // The twenty-character name and the empty text make no line; the lobby
    // feed keeps 63 characters of a text, so both long texts show that much.
    const std::vector<std::string>& lines = s.chat_window().lines;
    ASSERT_EQ(lines.size(), 2u);
    // ends_with allows for text that the window puts in front of the name. The newline that
    // lobby_chat_line appends is no longer in the stored line.
    EXPECT_TRUE(lines[0].ends_with("\x11" "Ann\x10: " + std::string(63, 'a'))) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("\x11" "Bo\x10: " + std::string(63, 'b'))) << lines[1];
    // The screen's own queue is emptied in the same frame, so the lines are not added again by the
    // next one.
    EXPECT_TRUE(s.data().chat_lines.entries.empty());
}

TEST(LobbyFrame, TheChatWindowKeepsTheLast64AndFollowsOnlyAtTheBottom) {
    // Feeds the lines from up to but not including to. The inner loop advances k as well as n, so
    // 70 lines take ten frames and 40 lines take six, the last with five lines.
    const auto feed = [](ScriptedLobby& s, int from, int to) {
        // Seven lines a frame, under the lobby's history limit of eight.
        for (int k = from; k < to;) {
            std::vector<LobbyChatRecord> batch;
            for (int n = 0; n < 7 && k < to; ++n, ++k) batch.push_back(chat_record(7, "Ann", "line " + std::to_string(k)));
            s.chat.push_back(batch);
            s.frame();
        }
    };
    ScriptedLobby bottom;
    bottom.open(kJoin);
    feed(bottom, 0, 70);
    const GuiMLTextWidgetData& at_end = bottom.chat_window();
    ASSERT_EQ(at_end.lines.size(), 64u);
    EXPECT_NE(at_end.lines.front().find("line 6"), std::string::npos);
    EXPECT_NE(at_end.lines.back().find("line 69"), std::string::npos);
    ASSERT_GT(at_end.visible_lines, 0);
    // The bottom position is worked out from visible_lines, so the check does not depend on how
    // many lines fit this window.
    EXPECT_EQ(at_end.top_line, 64 - at_end.visible_lines);

    ScriptedLobby reader;
    reader.open(kJoin);
    feed(reader, 0, 40);
    // With 40 lines nothing has been dropped yet, so the bottom is 40 less the lines that fit.
    const std::int32_t last_top = 40 - reader.chat_window().visible_lines;
    ASSERT_EQ(reader.chat_window().top_line, last_top);
    reader.press(kPadR2);  // one line back
    EXPECT_EQ(reader.chat_window().top_line, last_top - 1);
    // These 30 lines bring the total to 70 and push six out, but the index of the top line must
    // not move for a reader who has scrolled back.
    feed(reader, 40, 70);
    EXPECT_EQ(reader.chat_window().top_line, last_top - 1);
    // Select goes to the end, which now lies at 64 less the visible lines.
    reader.press(kPadSelect);
    EXPECT_EQ(reader.chat_window().top_line, 64 - reader.chat_window().visible_lines);
}

TEST(LobbyFrame, TheChatTabOnTheJoinScreenWithNobodyElse) {
    ScriptedLobby s;
    s.open(kJoin);
    // No players have been scripted, so the tab answers with string 17 and does not open the
    // keyboard.
    s.press_tab("agent_chat");
    EXPECT_EQ(s.popups(), (std::vector<std::string>{"2 /L17"}));
    EXPECT_FALSE(s.keyboard_open());
    EXPECT_EQ(s.data().tab_mode, 0);

    // With a player in the lobby the keyboard opens to everyone.
    ScriptedLobby t;
    t.open(kJoin);
    t.players = {2, {person(7, "Ann", 2)}};
    t.frame();
    t.press_tab("agent_chat");
    EXPECT_TRUE(t.popups().empty());
    EXPECT_TRUE(t.keyboard_open());
    // Wake leaves target_id at -1, and opening the keyboard for everyone sets it to 0.
    EXPECT_EQ(t.data().target_id, 0);
}

TEST(LobbyFrame, TheChatTabOnTheContactsScreenOnlyChoosesTheList) {
    ScriptedLobby s;
    s.open(kContacts);
    s.contacts = {2, {person(7, "Ann", 2)}};
    s.frame();
    // The contacts screen wakes with chat_opens_keyboard at 0, so the tab moves the focus to the
    // list where the join screen would open the keyboard.
    s.press_tab("agent_chat");
    EXPECT_EQ(s.data().tab_mode, 0);
    EXPECT_EQ(s.runtime.focused(), &s.child("mission_list"));
    EXPECT_FALSE(s.keyboard_open());
    EXPECT_TRUE(s.popups().empty());
}

TEST(LobbyFrame, TriangleReturnsToTheTabAndFromATabLeaves) {
    ScriptedLobby s;
    s.open(kJoin);
    s.players = {2, {person(7, "Ann", 2)}};
    s.frame();
    // Pressing the tab moves the focus to the list, which the first Triangle has to undo before a
    // second one can leave the screen.
    s.press_tab("agent_info");
    ASSERT_EQ(s.runtime.focused(), &s.child("mission_list"));
    s.press(kPadTriangle);
    EXPECT_EQ(s.runtime.focused(), &s.child("agent_info"));
    EXPECT_TRUE(test::on_canvas(s.runtime, s.screen));
    // On a tab Triangle leaves for the command center, leaving the room.
    s.press(kPadTriangle);
    EXPECT_FALSE(test::on_canvas(s.runtime, s.screen));
    EXPECT_EQ(s.room_calls().back(), "lobby_room_leave()");
}

TEST(LobbyFrame, StartOpensTheMessagesWhichReturnToTheContacts) {
    ScriptedLobby s;
    s.open(kContacts);
    s.press(kPadStart);
    // 4 is the index of the contacts screen in kContacts, kept so that the messages can return
    // there.
    EXPECT_EQ(s.runtime.messages_return_index, 4);
    EXPECT_FALSE(test::on_canvas(s.runtime, s.screen));
    EXPECT_EQ(s.room_calls().back(), "lobby_contacts_end()");

    ScriptedLobby lan;
    // Both fields are set before open(), because the wake picks its calls by them: here it browses
    // the local network and asks for no contacts.
    lan.online = false;
    lan.runtime.lan_mode = true;
    lan.open(kContacts);
    GuiInputEvent start;
    start.code = kPadStart;
    // Goes to the input handler directly instead of through press(), so that the false it returns
    // can be checked: the key is not taken.
    EXPECT_FALSE(lan.runtime.input_by_type(*lan.screen, start));
    EXPECT_TRUE(test::on_canvas(lan.runtime, lan.screen));
    EXPECT_EQ(lan.runtime.messages_return_index, 0);
    // Compares the full record, so it also shows that Start did not leave the screen's list.
    EXPECT_EQ(lan.room_calls(), (std::vector<std::string>{"lan_browse(1)"}));
}

TEST(LobbyFrame, ALobbyCallbackIsRecordedOnlyWhileShown) {
    ScriptedLobby s;
    s.open(kJoin);
    // The complement is worked out as an int, and the cast brings it back to the width of flags.
    s.screen->flags &= static_cast<std::uint16_t>(~kWidgetShown);
    EXPECT_FALSE(s.runtime.dispatch_message(*s.screen, nullptr, kMsgStringPopup, 1, 5));
    EXPECT_EQ(s.runtime.lobby_callback_received, 0);
    s.screen->flags |= kWidgetShown;
    // The last two arguments, 1 and 5, are what must turn up as the callback's kind and value. The
    // hidden screen returned false and recorded nothing.
    EXPECT_TRUE(s.runtime.dispatch_message(*s.screen, nullptr, kMsgStringPopup, 1, 5));
    EXPECT_EQ(s.runtime.lobby_callback_received, 1);
    EXPECT_EQ(s.runtime.lobby_callback_kind, 1);
    EXPECT_EQ(s.runtime.lobby_callback_value, 5);
}

TEST(LobbyFrame, AChosenGameRowJoinsThroughTheLobby) {
    ScriptedLobby s;
    // The empty answer means that the lobby no longer describes the game, so the attempt to join
    // ends in a popup.
    s.host.on_lobby_game_info = [](std::int32_t) { return std::optional<LobbyGameInfo>(); };
    s.open(kJoin);
    // The revisions the wake read stand; the game arrives with the next one.
    s.games = {2, {{55, "Night Ops\t4 2 0 7001", 1, 1}}};
    s.frame();
    s.runtime.set_focus(&s.child("join_game"));  // the games show while the tab has the focus
    s.press_tab("join_game");
    ASSERT_EQ(s.list().filter_kind, 2);
    ASSERT_EQ(s.list().rows.size(), 1u);
    // The message names row 0, but the lobby must be asked about 55, the id of the game in that
    // row.
    s.runtime.send_message(&s.child("mission_list"), s.screen, kMsgCellChosen, 0, 0);
    EXPECT_EQ(s.host.calls_of("lobby_game_info"), (std::vector<std::string>{"lobby_game_info(55)"}));
    EXPECT_EQ(s.popups(), (std::vector<std::string>{"2 L102/L104"}));
}

TEST(LobbyScreens, TheJoinToggleSwitchesBetweenGamesAndPlayers) {
    ScriptedLobby s;
    s.open(kJoin);
    // Wake leaves the list in layout 1 with the people shown. The first press gives layout 2,
    // still with people, and the second gives layout 0 with games, so two presses do not restore
    // the first state.
    EXPECT_EQ(s.child("show_toggle").text, "Games");
    EXPECT_EQ(s.child("region_name").text, "EUROPA");
    s.press_tab("show_toggle");
    EXPECT_EQ(s.child("show_toggle").text, "Players");
    EXPECT_EQ(s.list().layout, 2);
    EXPECT_EQ(s.data().shown, &s.data().people);
    s.press_tab("show_toggle");
    EXPECT_EQ(s.child("show_toggle").text, "Games");
    EXPECT_EQ(s.list().layout, 0);
    EXPECT_EQ(s.data().shown, &s.data().games);
    // The online options come back to the join screen.
    s.press_tab("online_prefs");
    // 2 is the index of the join screen in kJoin.
    EXPECT_EQ(s.runtime.online_options_entry, 2);
    EXPECT_FALSE(test::on_canvas(s.runtime, s.screen));
    EXPECT_EQ(s.room_calls().back(), "lobby_room_leave()");
}

TEST(LobbyScreens, ContactsAreAddedByNameAndRemovedAfterAQuestion) {
    ScriptedLobby s;
    // Code 29 selects string 23. The account lookup answers 0, so the typed name is reported and
    // no add is sent.
    std::int32_t error_code = 29;
    s.host.on_lobby_account_id = [](const std::string&) { return 0; };
    s.host.on_lobby_error_code = [&error_code] { return error_code; };
    s.host.on_buddy_add = [](std::int32_t) { return true; };
    s.host.on_buddy_remove = [](std::int32_t) { return true; };
    s.open(kContacts);
    s.press_tab("invite_contact");
    ASSERT_TRUE(s.keyboard_open());
    EXPECT_EQ(s.keyboard()->data.keyboard->max_length, 15);
    // 12 is the reply id that this keyboard must carry; with another id type_and_accept returns
    // false and types nothing.
    EXPECT_TRUE(s.type_and_accept("Zed", 12));
    EXPECT_EQ(s.popups(), (std::vector<std::string>{"2 /L23 \x11Zed\x10"}));
    EXPECT_TRUE(s.host.calls_of("buddy_add").empty());
    // Closes the report so that its popup is not still open when the removal question is checked.
    s.runtime.close_popup(-1);

    s.contacts = {2, {person(7, "Ann", 2)}};
    s.frame();
    s.press_tab("agent_remove");
    // The tab alone removes nobody: the row chosen after it decides whom the question is about.
    s.runtime.send_message(&s.child("mission_list"), s.screen, kMsgCellChosen, 0, 0);
    EXPECT_EQ(s.popups(true).back(), "5 /L53 \x11" "Ann\x10 13");
    s.runtime.close_popup(-1);  // answered Yes
    // 13 is the reply id at the end of the question above, which ties the answer to the removal.
    // The account removed is 7, the one in the chosen row.
    EXPECT_TRUE(s.runtime.dispatch_message(*s.screen, nullptr, kMsgPopupAnswered, 13, 0));
    EXPECT_EQ(s.host.calls_of("buddy_remove"), (std::vector<std::string>{"buddy_remove(7)"}));
    EXPECT_EQ(s.popups(), (std::vector<std::string>{"2 /L55 \x11" "Ann\x10"}));
}

TEST(LobbyScreens, TheCellsKeyboardsAndQuestions) {
    struct Case {
        const char* button;
        std::int32_t limit;
        const char* initial;
    };
    // The message keyboard starts with the cell's present message and a limit of 40 characters;
    // the invitation starts empty with a limit of 16.
    const Case cases[] = {{"set_message", 40, "Meet at ten"}, {"invite_agent", 16, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ScriptedLobby s;
        s.open(kCell);
        s.press_tab(c.button);
        ASSERT_TRUE(s.keyboard_open());
        EXPECT_EQ(s.keyboard()->data.keyboard->max_length, c.limit);
        Widget* edit = s.keyboard()->data.keyboard->edit_box;
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text, c.initial);
    }
    for (bool leader : {false, true}) {
        ScriptedLobby s;
        s.host.on_cell_is_leader = [leader] { return leader; };
        s.open(kCell);
        s.press_tab("resign_cell");
        // The question depends on who resigns: string 69 for the leader and 68 for a member, both
        // with reply id 17.
        EXPECT_EQ(s.popups(true).back(), std::string(leader ? "5 /L69" : "5 /L68") + " \x11Owls\x10 17");
    }
    // A member who does not lead the cell gets no removal question.
    ScriptedLobby member;
    member.open(kCell);
    member.members = {{7, "Ann", 0, 2}};
    member.frame();
    member.press_tab("agent_remove");
    // The same tab and row lead to a question on the contacts screen. Here the fixture answers
    // that the agent is not the leader, so nothing opens.
    member.runtime.send_message(&member.child("mission_list"), member.screen, kMsgCellChosen, 0, 0);
    EXPECT_TRUE(member.popups().empty());
}

TEST(LobbyScreens, TheCellsInvitationByNameReportsEveryRefusal) {
    // From the cell screen a refusal with error 63 is reported like any
    // other; only the agent information asks its question.
    ScriptedLobby s;
    std::int32_t error_code = 0;
    s.host.on_lobby_account_id = [](const std::string&) { return 52; };
    s.host.on_lobby_error_code = [&error_code] { return error_code; };
    s.host.on_cell_invite = [&error_code](std::int32_t) {
        // Set inside the invitation, so the account lookup before it still reads error code 0 and
        // the flow gets as far as the invitation.
        error_code = 63;
        return false;
    };
    s.open(kCell);
    EXPECT_EQ(s.child("agency_message").text_option_b, 1);
    s.press_tab("invite_agent");
    ASSERT_TRUE(s.type_and_accept("Bo", 16));
    EXPECT_EQ(s.host.calls_of("cell_invite"), (std::vector<std::string>{"cell_invite(52)"}));
    // The reply id 0 at the end marks a plain report. The question asked from the agent
    // information carries 19.
    EXPECT_EQ(s.popups(true), (std::vector<std::string>{"2 L76/L77 \x11" "Bo\x10 0"}));
}

TEST(LobbyScreens, AMessageNamingTheCellEndsTheVisit) {
    ScriptedLobby s;
    s.host.on_lobby_message_count = [] { return 1; };
    // The message writes OWLS while the host names the cell Owls, so the two must match without
    // regard to case.
    s.host.on_lobby_message = [](std::int32_t) { return std::optional<LobbyMessage>(LobbyMessage{6, "Ann", "OWLS"}); };
    s.host.on_lobby_message_store = [](std::int32_t) {};
    s.open(kCell);
    s.frame();
    // The screen has gone to sleep but is still on the canvas behind the popup; it leaves when
    // reply 23 arrives.
    EXPECT_EQ(s.data().awake, 0);
    EXPECT_EQ(s.popups(true), (std::vector<std::string>{"2 /L127 \x11" "Ann\x10 \x12OWLS\x10 23"}));
    EXPECT_EQ(s.host.calls_of("lobby_message_store"), (std::vector<std::string>{"lobby_message_store(0)"}));
    EXPECT_TRUE(s.runtime.dispatch_message(*s.screen, nullptr, kMsgPopupAnswered, 23, 0));
    EXPECT_FALSE(test::on_canvas(s.runtime, s.screen));
}

TEST(LobbyScreens, TheMissionListNeedsItsColumnHeader) {
    ScriptedLobby s;
    NodeSpec file = lobby_file(53);
    // Removes column_header from the list, which lobby_file puts second. The load still succeeds,
    // and the error comes on activation.
    file.children[1].children.clear();
    test::serve_screen(s.host, "JOINMIS", file);
    Widget* screen = s.runtime.load_screen("GuiNetJoinMission", std::string("JOINMIS"));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(error_of([&] { s.runtime.activate_screen(screen, 0); }),
              "gui runtime: unhosted the column header's +90 read of a missing column_header (002abea8)");
    ScriptedLobby t;
    t.open(kJoin);
    // The error text speaks of five layouts. Counting from 0 they end at 4, so 5 is the first
    // index past them.
    EXPECT_EQ(error_of([&] { lobby_show_view(t.runtime, *t.screen, 5); }),
              "gui runtime: unhosted a column layout past the five of 0048bc60 (002abf88)");
}

}  // namespace lobby_frame_test

namespace lobby_frame_test {

// A lobby player's agent information opened from the join screen's agent
// info tab: the lobby answers the record, the cell lookups and the contact
// and cell tests; the default bodies and the part cache are the agent
// screens' fixtures.
struct LobbyAgentInfo : ScriptedLobby {
    // The host hands out the address of this cache, so it has to live as long as the fixture.
    AgentPartCache cache = tovik::test::modify_fixture_cache();
    // Byte 0 holds the record's kind, the compact look starts at byte 40 and the cell id at byte
    // 232. The rest stays zero unless a test copies in other bytes.
    AgentRecordBytes record = AgentRecordBytes(kLobbyAccountRecordSize, 0);
    bool record_answer = true;
    bool leader = true;
    bool member = false;
    bool contact = false;
    std::int32_t error_code = 0;

    LobbyAgentInfo() {
        test::serve_screen(host, "AGNTINFO", test::agent_info_file());
        host.strings.insert({{"AgentInfo", "AgentInfo"}, {"NoneOption", "None"}, {"LOBBY_STR103", "L103"},
                             {"LOBBY_STR125", "L125 $1"}, {"LOBBY_STR75", "L75 $1"}, {"LOBBY_STR58", "L58 $1"}});
        host.on_part_cache = [this] { return &cache; };
        host.on_agent_rating_rows = [](std::uint32_t) {
            // Twenty-four rows with ids 300 to 323, to match the 24 rating flags that the record
            // test compares.
            std::vector<RatingRow> rows(24);
            for (std::size_t i = 0; i < rows.size(); ++i) rows[i].id = 300 + static_cast<std::int32_t>(i);
            return rows;
        };
        host.on_award_list = [](std::uint32_t, std::int32_t) {
            std::vector<AwardRecord> awards;
            // Eight awards with ids 900 to 907, one for each award flag compared.
            for (std::uint32_t k = 0; k < 8; ++k) awards.push_back({900 + k, 0, 0, 0});
            return awards;
        };
        host.on_award_name_key = [](std::int32_t id) { return "AWARD" + std::to_string(id); };
        host.on_bitmap_set = [] { return 0; };
        host.on_load_bitmap_texture = [](std::int32_t, const std::string&) { return GuiHost::BitmapTexture{3, 32, 32}; };
        host.on_release_bitmap_texture = [](std::int32_t) {};
        // Hands over the record even when the answer is false, so the refused case shows that the
        // answer counts and not the bytes.
        host.on_account_stats = [this](std::int32_t, AgentRecordBytes& filled) {
            filled = record;
            return record_answer;
        };
        host.on_lobby_error_code = [this] { return error_code; };
        // Replaces the fixed false of ScriptedLobby, so that the invite button can be chosen
        // unless a test clears leader.
        host.on_cell_is_leader = [this] { return leader; };
        host.on_cell_is_member = [this](std::int32_t) { return member; };
        host.on_contacts_test = [this](std::int32_t) { return contact; };
        // Adds a NUL and an x after the name, so the stored cell name shows whether it was cut
        // there.
        host.on_cell_by_id = [](std::string& name, std::int32_t cell) { name = "Cell " + std::to_string(cell) + std::string("\0x", 2); };
        host.on_cell_invite = [](std::int32_t) { return true; };
        host.on_buddy_add = [](std::int32_t) { return true; };
        host.on_read_disc_file = [](const std::string& path) {
            // The male path gets the first description, and a request for any other file gets the
            // second.
            const std::string look =
                path == "GAMEDATA\\FRONTEND\\MALE.SKL"
                    ? tovik::test::look_description({{"1HEAD_AAA5FACE0", "_HEAD_AAA5SKIN0"}}, "_MAKE_XXX_NONE0")
                    : tovik::test::look_description({{"2HEAD_AAA3FACE0", "_HEAD_AAA3SKIN0"}}, "_MAKE_XXX_RED_0");
            return std::vector<std::uint8_t>(look.begin(), look.end());
        };
        // The look of a kind-11 record: the fixture's male agent in compact form.
        CompactAppearance compact;
        make_compact_appearance(compact, cache, tovik::test::male_fixture_block());
        // The look may take up bytes 40 to 231, which is 192 bytes. A longer one would be copied
        // over the cell id that starts at 232.
        EXPECT_LE(compact.size(), 192u);
        std::copy(compact.begin(), compact.end(), record.begin() + 40);
        // Kind 11 makes the agent information take the look from the record; with another kind it
        // shows the default male body.
        record[0] = 11;
    }
    // The join screen's agent info tab on the one player's row.
    void choose_player(std::int32_t id, const std::string& name) {
        // Screen settings such as contact, member and error_code have to be set before this call,
        // because the agent information reads them while it is being filled.
        open(kJoin);
        players = {2, {person(id, name, 2)}};
        // Brings the player into the list, so that row 0 exists when it is chosen below.
        frame();
        press_tab("agent_info");
        runtime.send_message(&child("mission_list"), screen, kMsgCellChosen, 0, 0);
        frame();
    }
    // Null when no agent information is open. state() and info_child() dereference the result, so
    // tests check it first.
    Widget* info() const {
        for (Widget* open : runtime.canvas.children)
            if (open->type == frontend_screens::kAgentInfoType) return open;
        return nullptr;
    }
    AgentInfoState& state() const { return frontend_screens::agent_info_state(*info()); }
    Widget& info_child(const char* name) const { return *GuiRuntime::find_widget(info(), name); }
    bool selectable(const char* name) const { return (info_child(name).flags & kWidgetEnabled) != 0; }
    gui::AppearanceBlock figure() const { return info_child("playercharacter").data.agent_display->appearance; }
    // The look the record's compact form expands to over a cleared block.
    gui::AppearanceBlock expected_look() const {
        // The 192 bytes of the look are copied into a zeroed buffer of 256, so what follows them
        // in the record, such as the cell id, cannot get into the expansion.
        std::vector<std::uint8_t> compact(256, 0);
        std::copy_n(record.begin() + 40, 192, compact.begin());
        tovik::AppearanceBlock look{};
        // Expands the same record bytes again, so a match with figure() shows that the right part
        // of the record reached the display.
        expand_compact_appearance(cache, compact.data(), compact.size(), look);
        return look.bytes;
    }
};

#ifdef TOVIK_HAVE_ACCOUNT_RECORD_MODEL
TEST(LobbyAgentInfo, TheInfoTabOpensThePlayersFileFromTheirAccountRecord) {
    // Without this check an empty table would let the loop pass without testing anything.
    ASSERT_FALSE(test::kAccountRecordCases.empty());
    for (std::size_t n = 0; n < test::kAccountRecordCases.size(); ++n) {
        const test::AccountRecordCase& c = test::kAccountRecordCases[n];
        SCOPED_TRACE(n);
        LobbyAgentInfo s;
        const bool agent = c.record[0] == 11;
        // Takes bytes 0 to 39 and everything from 232 on from the case, and leaves the fixture's
        // look between them, because that look was made from the fixture's own part cache.
        std::copy(c.record.begin(), c.record.begin() + 40, s.record.begin());
        std::copy(c.record.begin() + 232, c.record.end(), s.record.begin() + 232);
        if (!agent) s.record[0] = c.record[0];
        s.choose_player(7, std::string("Ann\0junk", 8));
        ASSERT_NE(s.info(), nullptr);
        // The record is asked for once for the chosen player, not again in the frame that follows.
        EXPECT_EQ(s.host.calls_of("account_stats").size(), 1u);
        const AgentInfoState& state = s.state();
        EXPECT_EQ(state.name, "Ann");
        EXPECT_EQ(state.rank_index, c.rank_index);
        EXPECT_EQ(state.stats, c.stats);
        // Goes through all 24 flags rather than just the listed ratings, so a rating set by
        // mistake fails too.
        for (std::int32_t i = 0; i < 24; ++i)
            EXPECT_EQ(state.rating_earned[static_cast<std::size_t>(i)],
                      std::find(c.ratings.begin(), c.ratings.end(), i) != c.ratings.end()) << "rating " << i;
        for (std::int32_t k = 0; k < 8; ++k)
            EXPECT_EQ(state.award_earned[static_cast<std::size_t>(k)],
                      std::find(c.awards.begin(), c.awards.end(), k) != c.awards.end()) << "award " << k;
        EXPECT_EQ(state.player_id, 7);
        // A cell of -1 means that there is none: the name stays empty, the lobby is not asked and
        // the widget shows "None".
        EXPECT_EQ(state.cell_name, c.cell == -1 ? std::string() : "Cell " + std::to_string(c.cell));
        EXPECT_EQ(s.host.calls_of("cell_by_id").size(), c.cell == -1 ? 0u : 1u);
        EXPECT_EQ(s.info_child("value_cell").text, c.cell == -1 ? "None" : state.cell_name);
        EXPECT_EQ(s.info_child("value_agent").text, "Ann");
        EXPECT_EQ(s.info_child("menutitle").text, "AgentInfo");
        EXPECT_EQ(state.lobby_player, 1);
        EXPECT_EQ(state.opener, s.screen);
        if (agent) {
            EXPECT_EQ(s.figure(), s.expected_look());
            // Rules out two cleared blocks passing as equal.
            EXPECT_NE(s.figure(), gui::AppearanceBlock{});
        } else {
            // No agent record: the default male body the disc describes.
            EXPECT_EQ(s.figure(), s.runtime.working_appearance[0]);
            EXPECT_NE(s.figure(), gui::AppearanceBlock{});
            EXPECT_EQ(s.runtime.working_slot, 0);
        }
        // The join screen hides behind the file, and the wait popup is gone.
        EXPECT_EQ(s.screen->flags & kWidgetShown, 0);
        EXPECT_TRUE(s.popups().empty());
        // One wait was begun for the record request; the popup check above shows that nothing of
        // it is left on screen.
        EXPECT_EQ(s.host.calls_of("wait_begin").size(), 1u);
        EXPECT_TRUE(s.selectable("01"));
        EXPECT_TRUE(s.selectable("02"));
    }
}
#endif

TEST(LobbyAgentInfo, TheButtonsAddTheContactAndInviteAndTriangleReturns) {
    LobbyAgentInfo s;
    s.choose_player(7, "Ann");
    ASSERT_NE(s.info(), nullptr);
    // Button 02 invites the player to the cell, and button 01, pressed below, adds them as a
    // contact.
    s.runtime.send_message(&s.info_child("02"), s.info(), kMsgPressed, 0, 0);
    EXPECT_EQ(s.host.calls_of("cell_invite"), (std::vector<std::string>{"cell_invite(7)"}));
    EXPECT_EQ(s.popups(), (std::vector<std::string>{"2 /L75 \x11" "Ann\x10"}));
    s.runtime.send_message(&s.info_child("01"), s.info(), kMsgPressed, 0, 0);
    EXPECT_EQ(s.host.calls_of("buddy_add"), (std::vector<std::string>{"buddy_add(7)"}));
    // Triangle shows the join screen again and drops the file.
    test::press_on(s.runtime, *s.info(), kPadTriangle);
    EXPECT_EQ(s.info(), nullptr);
    // The join screen was hidden rather than closed, so Triangle has to set its shown flag again.
    EXPECT_NE(s.screen->flags & kWidgetShown, 0);

    // A contact already added and a player already in the cell leave the
    // buttons unselectable; so does a player when the agent leads no cell.
    LobbyAgentInfo known;
    // contact decides button 01 and member decides button 02, so both are set here to see the two
    // disabled together.
    known.contact = true;
    known.member = true;
    known.choose_player(7, "Ann");
    EXPECT_FALSE(known.selectable("01"));
    EXPECT_FALSE(known.selectable("02"));
    LobbyAgentInfo follower;
    follower.leader = false;
    follower.choose_player(7, "Ann");
    // Leading no cell disables the invitation alone; the contact can still be added.
    EXPECT_TRUE(follower.selectable("01"));
    EXPECT_FALSE(follower.selectable("02"));
}

TEST(LobbyAgentInfo, TheLocalPlayersOwnEntryHasBothButtonsUnselectable) {
    LobbyAgentInfo s;
    s.record[232] = 5;  // a cell id the own entry never looks up
    // 500 is the id the host gives as the session's own account, which makes this row the local
    // player.
    s.choose_player(500, "Nova");
    ASSERT_NE(s.info(), nullptr);
    EXPECT_EQ(s.state().player_id, -1);
    // The name comes from the host's answer for the agent's own cell, not from the record, whose
    // cell id 5 would have given "Cell 5".
    EXPECT_EQ(s.state().cell_name, "Owls");
    EXPECT_TRUE(s.host.calls_of("cell_by_id").empty());
    // The buttons stay visible in this case; just the enabled flag is missing.
    EXPECT_NE(s.info_child("01").flags & kWidgetShown, 0);
    EXPECT_NE(s.info_child("02").flags & kWidgetShown, 0);
    EXPECT_FALSE(s.selectable("01"));
    EXPECT_FALSE(s.selectable("02"));

    // With a lobby error the player stays unnamed (0 on a fresh file) and the
    // cell unknown.
    LobbyAgentInfo failed;
    // The lobby error stands while the record is being filled, so the player id and the cell
    // lookup are skipped although the information still opens.
    failed.error_code = 4;
    failed.choose_player(7, "Ann");
    ASSERT_NE(failed.info(), nullptr);
    EXPECT_EQ(failed.state().player_id, 0);
    EXPECT_EQ(failed.state().cell_name, "");
}

TEST(LobbyAgentInfo, WithoutTheLobbyBothButtonsShowButCannotBeChosen) {
    LobbyAgentInfo s;
    s.online = false;
    Widget* info = s.runtime.load_screen("GuiAgentInfo", std::string("AGNTINFO"));
    ASSERT_NE(info, nullptr);
    LobbyListEntry ann;
    ann.id = 7;
    ann.name = "Ann";
    // Called directly, because without the lobby there is no player row from which to open the
    // information.
    frontend_screens::fill_lobby_agent_info(s.runtime, *info, ann, s.record);
    const AgentInfoState& state = frontend_screens::agent_info_state(*info);
    EXPECT_EQ(state.player_id, 0);
    EXPECT_FALSE(state.is_cell_leader);
    EXPECT_EQ(GuiRuntime::find_widget(info, "value_cell")->text, "None");
    for (const char* name : {"01", "02"}) {
        const Widget& button = *GuiRuntime::find_widget(info, name);
        EXPECT_NE(button.flags & kWidgetShown, 0) << name;
        EXPECT_EQ(button.flags & kWidgetEnabled, 0) << name;
    }
    // The fixture would answer true for the leader, so a disabled button and an empty record
    // together show that the question was not asked.
    EXPECT_TRUE(s.host.calls_of("cell_is_leader").empty());
}

TEST(LobbyAgentInfo, ARefusedOrMisSizedRecordShowsNothing) {
    LobbyAgentInfo refused;
    // The lobby answers false, so string 103 is shown and the join screen stays in view with
    // nothing opened over it.
    refused.record_answer = false;
    refused.choose_player(7, "Ann");
    EXPECT_EQ(refused.info(), nullptr);
    EXPECT_EQ(refused.popups(), (std::vector<std::string>{"2 /L103"}));
    EXPECT_NE(refused.screen->flags & kWidgetShown, 0);

    // 251 and 253 are the neighbours of the needed 252, so the size must match exactly. A record
    // of 40 bytes ends just where the look would begin.
    for (std::size_t size : {std::size_t{0}, std::size_t{40}, std::size_t{251}, std::size_t{253}}) {
        SCOPED_TRACE(size);
        LobbyAgentInfo s;
        s.record.resize(size);
        s.open(kJoin);
        s.players = {2, {person(7, "Ann", 2)}};
        s.frame();
        s.press_tab("agent_info");
        // The steps of choose_player are written out here, because the error comes from sending
        // the row choice and has to be caught around that one call.
        const std::string error = error_of([&] {
            s.runtime.send_message(&s.child("mission_list"), s.screen, kMsgCellChosen, 0, 0);
        });
        EXPECT_EQ(error, "gui runtime: a lobby player's account record holds " + std::to_string(size) +
                             " bytes where 252 are needed");
        EXPECT_EQ(s.info(), nullptr);
        EXPECT_TRUE(s.popups().empty());
        // The size is refused before the wait begins and before the join screen is hidden, so the
        // error leaves no popup or wait behind.
        EXPECT_TRUE(s.host.calls_of("wait_begin").empty());
        EXPECT_NE(s.screen->flags & kWidgetShown, 0);
    }
}

}  // namespace lobby_frame_test
