/*
 * Runs the front end's game join from start to finish against scripted hosts, once for a lobby and
 * once for a LAN link. A test typically builds a fixture, adjusts the scripted answers, calls
 * join_lobby_game, then reads the runtime's flow request, level fields and open popups next to a
 * log of host calls. The hooks replay queued answers pass by pass and the clocks advance with each
 * reading, so a minute of silence costs no real time. The player's replies are played by the tests
 * themselves, which call the join again with the game kept in data.retry_game or with a typed
 * password.
 */
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "lobby_screen.h"
#include "online_screen_fixture.h"
#include "recording_gui_host.h"

namespace lobby_join_test {

using namespace tovik;
using namespace tovik::frontend_screens;

// A join screen over a scripted lobby: the game's lobby record, the join's
// answer, the callbacks the lobby hands out pass by pass and a clock that
// moves one second each time it is read.
struct ScriptedJoin {
    // Members are built in declaration order and runtime takes host in its initializer, so host
    // has to stand first. The hooks capture this: a copied fixture would keep writing to the
    // object it came from, so build each one in place.
    test::RecordingGuiHost host;
    gui::GuiRuntime runtime{host};
    gui::Widget screen;
    LobbyScreenData data;
    MissionListData list;
    // 7001 and 2 are the id and level that game() puts in its row, so an unchanged fixture passes
    // the checks against the record. The text holds the host's name, a tab and the game's name.
    std::optional<gui::LobbyGameInfo> info = gui::LobbyGameInfo{3, 7001, 2, 0, "Host\tNight Ops"};
    std::int32_t join_answer = 1;
    std::int32_t error_code = 0;
    // Decides what a refused callback leads to: with false the join ends in the "Refused" popup,
    // with true the same callback opens the password keyboard.
    bool needs_password = false;
    // An empty optional stands for a pass without a callback. Once the queue has run dry the hook
    // leaves its argument untouched, which plays a lobby that stays silent.
    std::deque<std::optional<gui::LobbyCallback>> callbacks;
    std::uint64_t clock = 0;
    int wait_steps = 0;
    // Log of the calls in order. Tests compare it as an exact list, so logging from one more hook
    // changes what they must expect. Several hooks, such as the wait poll and the state query,
    // leave no entry.
    std::vector<std::string> lobby;

    ScriptedJoin() {
        // Of these, 104, 118 and 138 take a parameter: "L104 $1" becomes "L104" plus the game's
        // name in a popup. 21, 102 and 137 are plain texts.
        for (int id : {21, 102, 104, 118, 137, 138})
            host.strings["LOBBY_STR" + std::to_string(id)] = "L" + std::to_string(id) + (id >= 104 && id != 137 ? " $1" : "");
        host.strings.insert({{"MB_OK", "OK"}, {"MB_YES", "Yes"}, {"MB_NO", "No"}, {"F_TO_CONNECT", "No answer"},
                             {"F_TO_JOINGAME", "Refused"}, {"password", "Password"}});
        host.on_online_active = [] { return true; };
        host.on_lobby_game_info = [this](std::int32_t game) {
            lobby.push_back("info " + std::to_string(game));
            return info;
        };
        host.on_other_players_reset = [this](std::int32_t) { lobby.push_back("others reset"); };
        host.on_network_modules_start = [this] { lobby.push_back("modules"); };
        host.on_lobby_state = [] { return 6; };
        host.on_set_lobby_state = [this](std::int32_t state) { lobby.push_back("state " + std::to_string(state)); };
        host.on_lobby_game_join = [this](std::int32_t game) {
            lobby.push_back("join " + std::to_string(game));
            return join_answer;
        };
        host.on_lobby_error_code = [this] { return error_code; };
        host.on_lobby_join_clock = [this] { return clock += 1000; };
        host.on_card_wait_poll = [this] { ++wait_steps; };
        host.on_lobby_update = [this](std::optional<gui::LobbyCallback>& callback) {
            if (callbacks.empty()) return;
            callback = callbacks.front();
            callbacks.pop_front();
        };
        host.on_lobby_game_data_update = [] {};
        host.on_lobby_joined_level = [] { return std::optional<std::int32_t>(); };
        host.on_lobby_join_needs_password = [this] { return needs_password; };
        host.on_lobby_game_cleanup = [this] { lobby.push_back("cleanup"); };
        host.on_lobby_game_join_end = [this] { lobby.push_back("join end"); };
        host.on_lobby_game_password = [this](const std::string& text) { lobby.push_back("password " + text); };
        runtime.native_screens = true;
        // The message box is created at once, so its screen file has to be served before
        // create_screen asks for it. The keyboard is served by name here and reaches the canvas
        // when a join opens it.
        test::serve_screen(host, "msgbox", test::message_box_file());
        runtime.message_box = runtime.create_screen("GuiMessageBox", std::string("msgbox"));
        test::serve_screen(host, "KEYBOARD", test::keyboard_file());
        // Points into this same fixture, one more reason not to copy it: the copy would still look
        // at the first object's list.
        data.shown = &data.games;
        data.mission_list = &list;
    }
    LobbyListEntry game(std::int32_t level = 2) const {
        LobbyListEntry e;
        // The two ids differ so that the log shows which one a call received: the info and join
        // calls carry game_id 55, while 7001 is held against the record's entry id.
        e.id = 7001;
        e.name = "Night Ops";
        e.level = level;
        e.game_id = 55;
        e.open = 1;
        e.players = 1;
        e.max_players = 4;
        return e;
    }
    // Passing false for ask plays the second join, made after the player has agreed to the
    // question about a contact's game.
    void join(const LobbyListEntry& e, bool ask = true) { join_lobby_game(runtime, screen, data, e, ask); }
    std::vector<std::string> popups(bool with_reply = false) const { return test::open_popups(runtime, with_reply); }
    // Finds the first open widget of type 7 directly under the canvas. Null means no keyboard is
    // open, which tests use as an expected result too.
    gui::Widget* keyboard() const {
        for (gui::Widget* open : runtime.canvas.children)
            if (open->type == 7) return open;
        return nullptr;
    }
};

// A row is refused when its level is out of range or differs from a level already chosen. A
// selected slot of -1 means none is chosen, so level 3 passes with -1, while level 2 fails against
// slot 4.
TEST(LobbyJoin, LevelChecksRefuseBeforeAnyHostCall) {
    struct Case {
        const char* what;
        std::int32_t level;
        std::int32_t selected_slot;
        bool refused;
    };
    const Case cases[] = {
        {"mission 9", 9, -1, true},
        {"mission -1", -1, -1, true},
        {"another level chosen", 2, 4, true},
        {"its level chosen", 2, 2, false},
        {"no level chosen", 3, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedJoin j;
        // The accepted cases need this success callback, or they would wait until the time limit
        // and never request flow 3.
        j.callbacks.push_back(gui::LobbyCallback{1, 0});
        j.runtime.select_level(c.selected_slot);
        LobbyListEntry e = j.game(c.level);
        // The record's mission is 2 by default. Without this change the level 3 case would pass
        // the level checks and then be refused because row and record disagree.
        if (c.level == 3) j.info->mission = 3;
        j.join(e);
        if (c.refused) {
            EXPECT_TRUE(j.lobby.empty());
            // The name stands between the bytes 0x11 and 0x10. A hex escape takes in every hex
            // digit that follows, so a game name starting with A to F or a digit would need the
            // literal split after \x11.
            EXPECT_EQ(j.popups(), (std::vector<std::string>{"2 L102/L104 \x11Night Ops\x10"}));
        } else {
            EXPECT_FALSE(j.lobby.empty());
            EXPECT_EQ(j.runtime.flow_request, 3);
        }
    }
}

TEST(LobbyJoin, AJoinedGameLeavesForTheLevel) {
    ScriptedJoin j;
    j.runtime.flow_request = 5;
    j.runtime.level_name = "TRAINING";  // what the command centre chose last
    // Two silent passes and then success: the pass that brings the answer counts as well, which
    // gives the three wait steps below.
    j.callbacks = {std::nullopt, std::nullopt, gui::LobbyCallback{1, 0}};
    j.join(j.game());
    EXPECT_EQ(j.lobby, (std::vector<std::string>{"info 55", "others reset", "modules", "join 55"}));
    EXPECT_EQ(j.wait_steps, 3) << "one front-end wait step a pass";
    EXPECT_EQ(j.runtime.flow_request, 3);
    EXPECT_EQ(j.runtime.previous_flow_request, 5);
    EXPECT_TRUE(j.runtime.start_requested);
    EXPECT_EQ(j.runtime.level_to_load, "TORONTO3");
    EXPECT_EQ(j.runtime.level_name, "TORONTO3") << "the level the front end hands off";
    // Equals the 3 that opens the scripted record; the row's max_players is 4.
    EXPECT_EQ(j.runtime.saved_agent_count, 3);
    EXPECT_EQ(j.runtime.level_slot, 2) << "the game's level stays selected";
    EXPECT_TRUE(j.popups().empty()) << "the wait popup is closed";
    EXPECT_EQ(j.runtime.lobby_callback_received, 0);
}

TEST(LobbyJoin, NoAnswerInAMinuteRestoresTheSelection) {
    ScriptedJoin j;
    j.runtime.select_level(-1);
    j.join(j.game());
    // The readings run 1000, 2000, 3000 and so on, and the 59 steps depend on how often a pass
    // reads the clock: one extra reading in the wait loop would change the count.
    EXPECT_EQ(j.wait_steps, 59) << "the clock reads one second later each time";
    EXPECT_EQ(j.popups(), (std::vector<std::string>{"2 L102/No answer"}));
    EXPECT_EQ(j.runtime.level_slot, -1);
    EXPECT_NE(j.runtime.flow_request, 3);
    // Needs at least three entries in the log, which the info, reset, modules and join calls
    // before the wait already supply. The state set last is 6, the value on_lobby_state reports.
    const std::vector<std::string> tail(j.lobby.end() - 3, j.lobby.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"cleanup", "join end", "state 6"}));
}

TEST(LobbyJoin, RefusalsShowTheirTexts) {
    struct Case {
        std::int32_t error_code;
        std::int32_t shown;
    };
    // 99 has no text of its own and falls back to 104, the general refusal that names the game.
    for (const Case c : {Case{57, 118}, Case{2, 106}, Case{51, 110}, Case{53, 107}, Case{54, 108}, Case{55, 109},
                         Case{99, 104}}) {
        SCOPED_TRACE(c.error_code);
        EXPECT_EQ(online_join_failure_string(c.error_code), c.shown);
    }
    ScriptedJoin refused;
    // The join call itself fails here, so the text comes from the error code and no wait pass is
    // made. In the next case the call succeeds and the refusal arrives by callback.
    refused.join_answer = 0;
    refused.error_code = 57;
    refused.join(refused.game());
    EXPECT_EQ(refused.popups(), (std::vector<std::string>{"2 L102/L118 \x11Night Ops\x10"}));
    EXPECT_EQ(refused.wait_steps, 0);

    ScriptedJoin callback_refused;
    callback_refused.callbacks = {gui::LobbyCallback{0, 4979224}};
    callback_refused.join(callback_refused.game());
    EXPECT_EQ(callback_refused.popups(), (std::vector<std::string>{"2 L102/Refused"}));

    ScriptedJoin other_mission;
    // The row still says level 2. The record is read once, the mismatch ends the join, and neither
    // the reset nor the module start follows.
    other_mission.info->mission = 4;
    other_mission.join(other_mission.game());
    EXPECT_EQ(other_mission.lobby, (std::vector<std::string>{"info 55"}));
    EXPECT_EQ(other_mission.popups().size(), 1u);

    ScriptedJoin gone;
    gone.info.reset();
    gone.join(gone.game());
    EXPECT_EQ(gone.popups().size(), 1u);
}

TEST(LobbyJoin, AContactsGameAsksFirstAndYesJoinsWithoutAsking) {
    ScriptedJoin j;
    j.info->entry_id = 9999;
    j.info->confirm = 1;
    j.join(j.game());
    EXPECT_EQ(j.popups(), (std::vector<std::string>{"2 L102/L104 \x11Night Ops\x10"}))
        << "from the games list another entry id is refused";

    ScriptedJoin contact;
    contact.info->entry_id = 9999;
    contact.info->confirm = 1;
    // This flag makes the difference from the case above: the same foreign entry id with confirm
    // set now raises a question instead of a refusal. The row is kept in retry_game and nothing
    // beyond the record query has been called.
    contact.list.in_game_joinable = 1;
    contact.join(contact.game());
    EXPECT_EQ(contact.popups(), (std::vector<std::string>{"4 L137/L138 \x11Host\x10"}));
    EXPECT_EQ(contact.data.retry_game.id, 7001);
    EXPECT_EQ(contact.lobby, (std::vector<std::string>{"info 55"}));
    contact.callbacks = {gui::LobbyCallback{1, 0}};
    // Plays the yes. The record still has the foreign id and confirm set, so asking again here
    // would loop; with ask false the join goes on to the level.
    contact.join(contact.data.retry_game, false);
    EXPECT_EQ(contact.runtime.flow_request, 3);

    ScriptedJoin long_host;
    long_host.info->entry_id = 9999;
    long_host.info->confirm = 1;
    // The host's name is what precedes the tab. A name of 16 characters is not put into the
    // question and the game is refused, whereas the 4 characters of "Host" are accepted.
    long_host.info->text = std::string(16, 'h') + "\tGame";
    long_host.list.in_game_joinable = 1;
    long_host.join(long_host.game());
    EXPECT_EQ(long_host.popups(), (std::vector<std::string>{"2 L102/L104 \x11Night Ops\x10"}));
}

// The refused callback with needs_password set opens the keyboard in place of a popup. The game is
// stored for the retry, and join_with_password hands the text to the lobby before any other logged
// call.
TEST(LobbyJoin, APasswordGameOpensTheKeyboardAndRetriesOnce) {
    ScriptedJoin j;
    j.needs_password = true;
    j.callbacks = {gui::LobbyCallback{0, 4979224}};
    j.join(j.game());
    gui::Widget* keyboard = j.keyboard();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->data.keyboard->max_length, 31);
    EXPECT_EQ(keyboard->data.keyboard->value, kJoinPasswordReply);
    EXPECT_EQ(j.data.retry_game.id, 7001);
    EXPECT_EQ(j.runtime.level_slot, -1) << "the selection returns while the player types";

    j.lobby.clear();
    j.callbacks = {gui::LobbyCallback{1, 0}};
    join_with_password(j.runtime, j.screen, j.data, "s3cret");
    EXPECT_EQ(j.lobby.front(), "password s3cret");
    EXPECT_EQ(j.runtime.flow_request, 3);
}

// A joiner that types a wrong password is told so, then asked again: the
// popup's answer (to the screen) opens the keyboard once more. Twice
// refused, the third password gets in; no refusal ends the asking.
TEST(LobbyJoin, AWrongPasswordIsSaidBeforeTheKeyboardAsksAgain) {
    ScriptedJoin j;
    j.needs_password = true;
    j.callbacks = {gui::LobbyCallback{0, 4979224}};
    j.join(j.game());
    ASSERT_NE(j.keyboard(), nullptr);
    EXPECT_TRUE(j.popups().empty()) << "the first refusal only asks: no password was given yet";
    for (const char* wrong : {"harbour", "quay7"}) {
        SCOPED_TRACE(wrong);
        // Stands for the keyboard closing after entry. Left open, it would be found again by
        // keyboard() and the check for no keyboard further down would fail.
        j.runtime.destroy_widget(j.keyboard());
        j.lobby.clear();
        j.callbacks = {gui::LobbyCallback{0, 4979224}};
        join_with_password(j.runtime, j.screen, j.data, wrong);
        EXPECT_EQ(j.lobby.front(), std::string("password ") + wrong);
        EXPECT_EQ(j.popups(true), (std::vector<std::string>{"2 L102/" + std::string(kJoinWrongPasswordText) + " " +
                                                            std::to_string(kJoinWrongPasswordReply)}));
        ASSERT_FALSE(j.runtime.popup_queue.empty());
        EXPECT_EQ(j.runtime.popup_queue.front().owner, &j.screen) << "the answer reaches the join screen";
        EXPECT_EQ(j.keyboard(), nullptr) << "the keyboard waits for the popup's answer";
        // The mark of a given password is cleared with the refusal, while retry_game stays, so the
        // next entry starts afresh for the same game.
        EXPECT_EQ(j.data.password_given, 0);
        EXPECT_EQ(j.data.retry_game.id, 7001);
        // Closing the popup does not open the keyboard by itself in this test; the call after it
        // plays the screen's reaction to the reply.
        j.runtime.close_popup(-1);
        ask_join_password(j.runtime, j.screen);
        gui::Widget* keyboard = j.keyboard();
        ASSERT_NE(keyboard, nullptr);
        EXPECT_EQ(keyboard->data.keyboard->value, kJoinPasswordReply);
        EXPECT_EQ(keyboard->data.keyboard->owner, &j.screen);
    }
    j.lobby.clear();
    j.callbacks = {gui::LobbyCallback{1, 0}};
    join_with_password(j.runtime, j.screen, j.data, "docks42");
    EXPECT_EQ(j.lobby.front(), "password docks42");
    EXPECT_EQ(j.runtime.flow_request, 3);
    EXPECT_TRUE(j.popups().empty());
}

TEST(LobbyJoin, CallbacksReachOnlyAShownScreen) {
    ScriptedJoin j;
    // A hidden screen must reject the callback and leave the received mark at 0. The cast brings
    // the complement, computed as int, back to the width of flags.
    j.screen.flags &= static_cast<std::uint16_t>(~gui::kWidgetShown);
    EXPECT_FALSE(lobby_record_callback(j.runtime, j.screen, 1, 0));
    EXPECT_EQ(j.runtime.lobby_callback_received, 0);
    j.screen.flags |= gui::kWidgetShown;
    EXPECT_TRUE(lobby_record_callback(j.runtime, j.screen, 1, 7));
    EXPECT_EQ(j.runtime.lobby_callback_value, 7);
}

// A LAN join over a scripted LAN link: the listed games, the join's
// answer, the join states it reports pass by pass (the last one stays) and
// a LAN clock that moves one second each time it is read. LAN mode comes
// as the online/offline select sets it, with the LAN play flag.
struct ScriptedLanJoin {
    test::RecordingGuiHost host;
    gui::GuiRuntime runtime{host};
    gui::Widget screen;
    LobbyScreenData data;
    std::vector<gui::GuiHost::LanGame> games;
    bool join_sent = true;
    std::deque<gui::GuiHost::LanJoin> states;
    std::optional<std::string> refusal;
    // Starts at 5000 so that a limit counted from zero would show: it would end the wait sooner
    // than the 59 steps expected of a silent host.
    std::uint64_t clock = 5000;
    int wait_steps = 0;
    int polls = 0;
    std::vector<std::string> link;

    ScriptedLanJoin() {
        for (int id : {21, 102, 104})
            host.strings["LOBBY_STR" + std::to_string(id)] = "L" + std::to_string(id) + (id == 104 ? " $1" : "");
        host.strings.insert({{"MB_OK", "OK"}, {"F_TO_CONNECT", "No answer"}, {"F_TO_JOINGAME", "Refused"}});
        // With the lobby inactive, the join takes the LAN path as long as lan_mode is set.
        host.on_online_active = [] { return false; };
        host.on_lan_games = [this] {
            link.push_back("games");
            return games;
        };
        host.on_other_players_reset = [this](std::int32_t) { link.push_back("others reset"); };
        host.on_lan_join = [this](std::uint64_t key) {
            link.push_back("join " + std::to_string(key));
            return join_sent;
        };
        host.on_lan_clock = [this] { return clock += 1000; };
        host.on_card_wait_poll = [this] { ++wait_steps; };
        host.on_lan_poll = [this] { ++polls; };
        host.on_lan_join_state = [this] {
            if (states.empty()) return gui::GuiHost::LanJoin::Waiting;
            const gui::GuiHost::LanJoin state = states.front();
            // The last state is kept, so a single Waiting entry lasts for the whole wait. An empty
            // queue reports Waiting as well.
            if (states.size() > 1) states.pop_front();
            return state;
        };
        host.on_lan_refusal_text = [this] { return refusal; };
        host.on_lan_join_cancel = [this] { link.push_back("leave"); };
        runtime.native_screens = true;
        runtime.online_mode = runtime.lan_session = runtime.lan_mode = true;
        test::serve_screen(host, "msgbox", test::message_box_file());
        runtime.message_box = runtime.create_screen("GuiMessageBox", std::string("msgbox"));
        data.shown = &data.games;
        gui::GuiHost::LanGame night;
        // The low 32 bits, 0x1B59, are 7001 and the high half is 10, so the full key is 10 *
        // 4294967296 + 7001 = 42949679961, the number the join log shows.
        night.id = 0x0000000A00001B59ull;
        night.name = "Night Ops";
        night.mission = 2;
        night.agents = 1;
        night.capacity = 3;
        games.push_back(night);
    }
    // The row the LAN list refresh makes of the first listed game.
    LobbyListEntry row() const {
        // Reads games.front(), so the list must not be empty: make the row before clearing the
        // games. The row carries both the derived id and the full key, and the join is sent with
        // the full key.
        LobbyListEntry e;
        e.id = lobby_lan_game_id(games.front().id);
        e.name = games.front().name;
        e.level = games.front().mission;
        e.game_id = e.id;
        e.lan_key = games.front().id;
        e.open = 1;
        e.players = 1;
        e.max_players = games.front().capacity;
        return e;
    }
    void join(const LobbyListEntry& e) { join_lobby_game(runtime, screen, data, e, true); }
    std::vector<std::string> popups(bool with_reply = false) const { return test::open_popups(runtime, with_reply); }
};

TEST(LobbyLanJoin, AJoinedGameLeavesForItsLevelWithOneWaitStepAPass) {
    ScriptedLanJoin j;
    j.runtime.flow_request = 2;
    // A stale name that the join has to replace; if it stayed, the front end would hand off
    // TRAINING instead of the level of the joined game.
    j.runtime.level_name = "TRAINING";  // no level chosen since the last one played
    j.states = {gui::GuiHost::LanJoin::Waiting, gui::GuiHost::LanJoin::Waiting, gui::GuiHost::LanJoin::Joined};
    j.join(j.row());
    EXPECT_EQ(j.link, (std::vector<std::string>{"games", "others reset", "join " + std::to_string(j.games[0].id)}));
    EXPECT_EQ(j.wait_steps, 3);
    EXPECT_EQ(j.polls, 3) << "the link is pumped each pass";
    EXPECT_EQ(j.runtime.flow_request, 3);
    EXPECT_EQ(j.runtime.previous_flow_request, 2);
    EXPECT_TRUE(j.runtime.start_requested);
    EXPECT_EQ(j.runtime.level_to_load, "TORONTO3");
    EXPECT_EQ(j.runtime.level_name, "TORONTO3");
    EXPECT_EQ(j.runtime.level_slot, 2);
    EXPECT_EQ(j.runtime.saved_agent_count, 3) << "the game's player limit";
    EXPECT_TRUE(j.popups().empty());
    EXPECT_EQ(j.runtime.lobby_callback_received, 0);
}

TEST(LobbyLanJoin, RefusalsFailuresAndSilenceShowTheirTextsLeaveAndRestoreTheSelection) {
    struct Case {
        const char* what;
        gui::GuiHost::LanJoin state;
        std::optional<std::string> refusal;
        const char* shown;
        int wait_steps;
    };
    // A Refused state shows the host's text if there is one and the stock text otherwise. Failed
    // ignores the text, and None is waited out like Waiting. An answer in the first pass costs one
    // wait step.
    const Case cases[] = {
        {"refused with the host's text", gui::GuiHost::LanJoin::Refused,
         std::string("Refused by the host: mods differ"), "2 L102/Refused by the host: mods differ", 1},
        {"refused without a text", gui::GuiHost::LanJoin::Refused, std::nullopt, "2 L102/Refused", 1},
        {"failed (a text is only the refusal's)", gui::GuiHost::LanJoin::Failed, std::string("ignored"),
         "2 L102/No answer", 1},
        {"no answer in 60000 ms", gui::GuiHost::LanJoin::Waiting, std::nullopt, "2 L102/No answer", 59},
        {"no join at all", gui::GuiHost::LanJoin::None, std::nullopt, "2 L102/No answer", 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedLanJoin j;
        j.runtime.select_level(-1);
        j.runtime.flow_request = 2;
        j.states = {c.state};
        j.refusal = c.refusal;
        j.join(j.row());
        EXPECT_EQ(j.popups(), (std::vector<std::string>{c.shown}));
        EXPECT_EQ(j.wait_steps, c.wait_steps);
        // Once a join has been sent, each of these endings leaves the link as its last call, so no
        // half-made join stays behind.
        EXPECT_EQ(j.link.back(), "leave");
        EXPECT_EQ(j.runtime.level_slot, -1);
        EXPECT_EQ(j.runtime.flow_request, 2);
        // A successful join of this row would have left TORONTO3 here.
        EXPECT_EQ(j.runtime.level_name, "TEST") << "a failed join hands nothing off";
        EXPECT_FALSE(j.runtime.start_requested);
        EXPECT_EQ(j.runtime.lobby_callback_received, 0);
    }
}

TEST(LobbyLanJoin, ARowThatNoLongerMatchesAListedGameOrAnUnsentJoinIsRefusedWith104) {
    struct Case {
        const char* what;
        void (*change)(ScriptedLanJoin&, LobbyListEntry&);
        std::vector<std::string> link;  // after "games"
    };
    // The row must still agree with the fresh list in key, mission and entry id. The first three
    // cases stop right after the list is read; an unsent join gets as far as the reset and the
    // attempt, with no wait and no leave call.
    const Case cases[] = {
        {"the game left the list", [](ScriptedLanJoin& j, LobbyListEntry&) { j.games.clear(); }, {}},
        {"its mission changed", [](ScriptedLanJoin& j, LobbyListEntry&) { j.games[0].mission = 3; }, {}},
        {"another entry id", [](ScriptedLanJoin&, LobbyListEntry& e) { e.id += 1; }, {}},
        {"the join is not sent", [](ScriptedLanJoin& j, LobbyListEntry&) { j.join_sent = false; },
         {"others reset", "join 42949679961"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedLanJoin j;
        j.runtime.select_level(-1);
        // Made before the change is applied, since row() needs a listed game and the row has to
        // show the older state.
        LobbyListEntry e = j.row();
        c.change(j, e);
        j.join(e);
        std::vector<std::string> link{"games"};
        link.insert(link.end(), c.link.begin(), c.link.end());
        EXPECT_EQ(j.link, link);
        EXPECT_EQ(j.wait_steps, 0);
        EXPECT_EQ(j.popups(), (std::vector<std::string>{"2 L102/L104 \x11Night Ops\x10"}));
        EXPECT_EQ(j.runtime.level_slot, -1);
        EXPECT_NE(j.runtime.flow_request, 3);
    }

    // The level checks come first: mission 9 reaches no LAN call.
    ScriptedLanJoin nine;
    LobbyListEntry e = nine.row();
    e.level = 9;
    nine.join(e);
    EXPECT_TRUE(nine.link.empty());

    // Without LAN mode and without the lobby a join does nothing.
    ScriptedLanJoin offline;
    // online_mode and lan_session stay true, so clearing lan_mode alone is enough to stop the
    // join, and it stops without a popup.
    offline.runtime.lan_mode = false;
    offline.join(offline.row());
    EXPECT_TRUE(offline.link.empty());
    EXPECT_TRUE(offline.popups().empty());
}

}  // namespace lobby_join_test
