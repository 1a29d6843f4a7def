// The session's lobby slots: with the application's lobby each goes to its
// lobby operation with the screens' records turned from the lobby's, checked
// slot by slot against a recording lobby; without one each keeps the GUI
// host's own answer.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "error_text.h"
#include "frontend_lobby.h"
#include "recording_lobby.h"
#include "frontend_session.h"
#include "temp_dir.h"

namespace frontend_session_lobby_test {

using tovik::FrontendSession;
using tovik::gui::GuiHost;

using tovik::test::RecordingLobby;

// The session made here keeps raw pointers and callbacks into this struct: &boot, and `this`
// inside the LAN pump. Declare the Session before the front-end session, as the tests do, so that
// it is destroyed last, and do not copy or move it in between.
struct Session {
    tovik::test::TempDir folder;
    tovik::ProfileAwards boot;
    // Built even for a run without a lobby, so a test can still check that nothing reached it.
    std::shared_ptr<RecordingLobby> lobby = std::make_shared<RecordingLobby>();
    // The game's LAN pump is a service of its own and not a lobby operation, so it is logged here
    // and leaves the lobby's call list empty.
    std::vector<std::string> pumps;
    // With with_lobby false, the lobby, its clock and the pump all stay unset together and
    // online_mode is false, which is the setup for the host's own answers.
    std::unique_ptr<FrontendSession> make(bool with_lobby) {
        tovik::FrontendServices s;
        s.boot = &boot;
        s.card_folder = folder.path();
        if (with_lobby) {
            s.lobby = lobby;
            // A fixed time gives lobby_join_clock one exact answer to compare, 60001.
            s.lobby_clock_ms = [] { return std::uint64_t{60001}; };
            s.lan_poll = [this] { pumps.push_back("lan_poll"); };
        }
        // The services are moved into the session, but the lobby is shared, so a test can go on
        // changing its answers and reading its calls through s.lobby.
        auto session = std::make_unique<FrontendSession>(std::move(s));
        // The lobby is the online play's: the player chose ONLINE.
        session->runtime().online_mode = with_lobby;
        return session;
    }
};

// All rows run on one session and one lobby, in table order. That order matters where a row uses
// up what the next one looks for, as with the two lobby_update rows, so a new row belongs where it
// does not disturb its neighbours.
TEST(FrontendSessionLobby, EachLobbySlotGoesToItsLobbyOperation) {
    Session s;
    auto session = s.make(true);
    GuiHost& host = *session;
    // One row for each slot call. Return value and out parameters are folded into a single text,
    // so slots of quite different signatures fit the same table and a mismatch prints readably.
    struct Case {
        const char* slot;
        std::function<std::string()> call;  // the slot's answer as text
        std::string answer;
        // The exact calls in their order. An empty list is a check too: the slot has to answer
        // without asking the lobby.
        std::vector<std::string> lobby_calls;
    };
    // The explicit std::string makes the result usable with + in the rows, where two plain
    // literals could not be joined.
    const auto b = [](bool v) { return std::string(v ? "true" : "false"); };
    // Taking 64 bits lets ids, counts and flags of the smaller integer types share one helper;
    // flags therefore print as digits, unlike b's true and false.
    const auto i = [](std::int64_t v) { return std::to_string(v); };
    // The lambdas capture by reference, so the rows may only be called while session, host and s
    // are alive, which holds inside this test.
    const std::vector<Case> cases = {
        {"lobby_present", [&] { return b(host.lobby_present()); }, "true", {}},
        {"online_start", [&] { return b(host.online_start()); }, "true", {"online_start"}},
        {"network_config_list",
         [&] {
             std::vector<tovik::gui::NetworkConfig> configurations;
             std::vector<tovik::gui::UniverseChoice> universes;
             // Both lists are filled through references, while 17 is the return value. Reading
             // them with at(0) turns a list left empty into an exception, which gtest reports as a
             // failure, where [0] would be undefined.
             const std::int32_t answer = host.network_config_list(configurations, universes);
             return i(answer) + " " + configurations.at(0).name + " " + i(configurations.at(0).default_flag) + " " +
                    universes.at(0).name + " " + universes.at(0).value;
         },
         "17 tovik_server local 1 ZOLVANKREESH ONLINE QA relay", {"network_config_list"}},
        {"lobby_disconnect", [&] { host.lobby_disconnect(); return std::string(); }, "", {"disconnect"}},
        {"universe_request", [&] { return b(host.universe_request()); }, "true", {"request_universes"}},
        {"universe_request_end", [&] { return i(host.universe_request_end()); }, "0", {"end_universe_request"}},
        {"lobby_game_entry",
         [&] {
             // The answer is an optional, so an unknown game is told apart from one full of zeros.
             // Here 900 gives mission 5 and 2 players of 4; the next row asks for 901 and gets
             // nothing, though the lobby was asked both times.
             const auto game = host.lobby_game_entry(900);
             return game ? i(game->id) + " " + i(game->mission) + " " + i(game->players) + "/" + i(game->capacity)
                         : std::string("none");
         },
         "900 5 2/4", {"cached_game 900"}},
        {"lobby_game_entry of an unknown world", [&] { return b(host.lobby_game_entry(901).has_value()); }, "false",
         {"cached_game 901"}},
        {"universe_server_connect",
         [&] {
             std::vector<tovik::gui::UniverseEntry> entries;
             const bool ok = host.universe_server_connect(0, entries);
             return b(ok) + " " + i(entries.at(0).id) + " " + entries.at(0).name;
         },
         "true 1 tovik_server", {"connect_universe_server 0"}},
        {"universe_select", [&] { return b(host.universe_select(0)); }, "true", {"select_universe 0"}},
        {"default_universe", [&] { return b(host.default_universe()); }, "true", {"default_universe"}},
        {"policy_request", [&] { host.policy_request(); return std::string(); }, "", {"request_policies"}},
        {"announcement_download",
         [&] {
             std::vector<tovik::gui::LobbyAnnouncement> rows;
             const std::int32_t answer = host.announcement_download(rows);
             return i(answer) + " " + i(rows.at(0).id) + " " + rows.at(0).text;
         },
         "1 6 News", {"download_announcements"}},
        {"policy_request_end", [&] { host.policy_request_end(); return std::string(); }, "", {"end_policy_request"}},
        {"policy_download",
         [&] {
             // The list starts with one chunk to show that a download appends: "kept" is still at
             // 0 and the new text follows at 1. The slot is given 2, while the lobby's call is
             // recorded with 1.
             std::vector<std::string> chunks{"kept"};
             const std::int32_t answer = host.policy_download(2, chunks);
             return i(answer) + " " + chunks.at(0) + " " + chunks.at(1);
         },
         "1 kept private", {"download_policy 1"}},
        {"lobby_poll",
         [&] {
             // The bool says whether a notice came and the text arrives through the reference, so
             // both go into the answer.
             std::string notice;
             const bool got = host.lobby_poll(notice);
             return b(got) + " " + notice;
         },
         "true Maintenance", {"poll_notices"}},
        {"lobby_poll_state", [&] { return b(host.lobby_poll_state()); }, "true", {"poll_state"}},
        {"universe_list_request",
         [&] {
             std::vector<tovik::gui::UniverseEntry> list;
             const bool ok = host.universe_list_request(list);
             return b(ok) + " " + i(list.at(0).id) + " " + list.at(0).name;
         },
         "true 1 Tovik", {"list_universes"}},
        {"lobby_game_create", [&] { return i(host.lobby_game_create(5, 4, 2)); }, "18", {"create_game 5 4 2"}},
        {"account_rank", [&] { return i(host.account_rank(7).value_or(-1)); }, "19", {"cached_rank 7"}},
        {"lobby_agent_updated", [&] { host.lobby_agent_updated(); return std::string(); }, "", {"upload_agent_edit"}},
        {"cell_create", [&] { return b(host.cell_create("Owls")); }, "true", {"create_cell Owls"}},
        {"online_active", [&] { return b(host.online_active()); }, "true", {"is_online"}},
        {"lobby_setting", [&] { return host.lobby_setting("HXIS_SKIP"); }, "1", {"universe_text"}},
        {"lobby_error_code", [&] { return i(host.lobby_error_code()); }, "42", {"last_error"}},
        {"lobby_message_count", [&] { return i(host.lobby_message_count()); }, "2", {"message_count"}},
        {"lobby_message",
         [&] {
             // Message 1 reads as kind 9, id 31, sender Ann, text hi and a read flag of 1. The row
             // below asks for message 0 and expects no value, with the lobby still asked.
             const auto m = host.lobby_message(1);
             return m ? i(m->kind) + " " + i(m->id) + " " + m->sender + " " + m->text + " " + i(m->read) : "none";
         },
         "9 31 Ann hi 1", {"message 1"}},
        {"lobby_message none", [&] { return b(host.lobby_message(0).has_value()); }, "false", {"message 0"}},
        {"lobby_message_answer", [&] { host.lobby_message_answer(1, 2); return std::string(); }, "", {"answer_message 1 1"}},
        {"lobby_message_store", [&] { host.lobby_message_store(1); return std::string(); }, "", {"mark_message_read 1"}},
        {"lobby_messages_changed", [&] { return b(host.lobby_messages_changed()); }, "true", {"messages_changed"}},
        {"set_lobby_messages_changed", [&] { host.set_lobby_messages_changed(0); return std::string(); }, "",
         {"set_messages_changed 0"}},
        {"account_login", [&] { return i(host.account_login("nova", "pw")); }, "11", {"login nova pw"}},
        {"account_register", [&] { return i(host.account_register("nova", "pw")); }, "12", {"register_account nova pw"}},
        {"account_check", [&] { return i(host.account_check("nova", "pw")); }, "13", {"check_account nova pw"}},
        {"lobby_channel_join", [&] { return i(host.lobby_channel_join()); }, "14", {"join_lobby_channel"}},
        {"lobby_state", [&] { return i(host.lobby_state()); }, "4", {"lobby_state"}},
        {"lobby_mission_channel", [&] { return b(host.lobby_mission_channel(6)); }, "true", {"join_mission_channel 6"}},
        {"lobby_channel_leave", [&] { host.lobby_channel_leave(); return std::string(); }, "", {"leave_lobby_channel"}},
        {"lobby_game_room", [&] { return i(host.lobby_game_room()); }, "15", {"enter_game_room"}},
        {"lobby_room_leave", [&] { host.lobby_room_leave(); return std::string(); }, "", {"leave_game_room"}},
        {"lobby_room_list_kind", [&] { host.lobby_room_list_kind(1); return std::string(); }, "", {"set_room_list_kind 1"}},
        {"lobby_update",
         [&] {
             // One slot makes two lobby calls: the update has to run before the result is taken.
             // The result comes back as kind 1, value 77.
             std::optional<tovik::gui::LobbyCallback> c;
             host.lobby_update(c);
             return c ? i(c->kind) + " " + i(c->value) : "none";
         },
         "1 77", {"update", "take_callback_result"}},
        {"lobby_update without a result",
         [&] {
             // The same call as in the row before, now with no result, because that row already
             // took it. Swapping the two rows or putting another update between them would break
             // both expectations.
             std::optional<tovik::gui::LobbyCallback> c;
             host.lobby_update(c);
             return b(c.has_value());
         },
         "false", {"update", "take_callback_result"}},
        {"lobby_game_cleanup", [&] { host.lobby_game_cleanup(); return std::string(); }, "", {"leave_game"}},
        {"lobby_game_info",
         [&] {
             // The text is compared whole, tab included: after players 4, entry 900, mission 2 and
             // confirm 0, the rest of the answer from "Night Ops" on is the text field.
             const auto g = host.lobby_game_info(55);
             return g ? i(g->players) + " " + i(g->entry_id) + " " + i(g->mission) + " " + i(g->confirm) + " " + g->text
                      : "none";
         },
         "4 900 2 0 Night Ops\t4 2 0 900", {"game_info 55"}},
        {"lobby_game_info none", [&] { return b(host.lobby_game_info(0).has_value()); }, "false", {"game_info 0"}},
        {"lobby_game_join", [&] { return i(host.lobby_game_join(55)); }, "16", {"join_game 55"}},
        {"lobby_game_join_end", [&] { host.lobby_game_join_end(); return std::string(); }, "", {"end_join"}},
        {"set_lobby_state", [&] { host.set_lobby_state(9); return std::string(); }, "", {"set_lobby_state 9"}},
        {"lobby_game_data_update", [&] { host.lobby_game_data_update(); return s.pumps.back(); }, "lan_poll", {}},
        {"network_modules_start",
         [&] {
             // With a lobby this slot leaves a note and makes no lobby call. The last note is the
             // one read, since earlier slots may have left theirs in the same list; the empty
             // check keeps back() off an empty vector.
             host.network_modules_start();
             const std::vector<std::string> notes = session->take_messages();
             return notes.empty() ? std::string() : notes.back();
         },
         "001698c0 / 00165bc0 network start (port: no TRM modules)", {}},
        {"lobby_join_clock", [&] { return i(static_cast<std::int64_t>(host.lobby_join_clock())); }, "60001", {}},
        {"session_account_id", [&] { return i(host.session_account_id()); }, "500", {"account_id"}},
        {"lobby_game_list",
         [&] {
             // The list's revision comes first, then each game. In the expected text 7 is the
             // revision, 55 the game, and the last two numbers are its state 1 and players 3; what
             // lies between is the description.
             const auto l = host.lobby_game_list();
             std::string out = i(l.revision);
             for (const auto& g : l.games)
                 out += " " + i(g.game_id) + " " + g.description + " " + i(g.state) + " " + i(g.players);
             return out;
         },
         "7 55 Night Ops\t4 2 0 7001 1 3", {"game_list"}},
        {"lobby_chat_send", [&] { return b(host.lobby_chat_send("hello", 7)); }, "true", {"send_chat hello 7"}},
        {"lobby_chat_records",
         [&] {
             // Records are joined without a separator because one is expected; a second would run
             // on from the first and fail the comparison.
             std::string out;
             for (const auto& r : host.lobby_chat_records()) out += i(r.id) + " " + r.name + " " + r.text + " " + i(r.flag);
             return out;
         },
         "8 Bo yo 1", {"take_chat_records"}},
        {"lobby_player_list",
         [&] {
             // Revision 9 leads, followed by one person: id 7, Ann, presence 2.
             const auto l = host.lobby_player_list();
             std::string out = i(l.revision);
             for (const auto& p : l.people) out += " " + i(p.id) + " " + p.name + " " + i(p.presence);
             return out;
         },
         "9 7 Ann 2", {"player_list"}},
        {"lobby_contacts", [&] { host.lobby_contacts(); return std::string(); }, "", {"open_contacts"}},
        {"lobby_contacts_end", [&] { host.lobby_contacts_end(); return std::string(); }, "", {"close_contacts"}},
        {"buddy_list",
         [&] {
             // Like the player list, but each person also carries the game they are in: Di, id 21,
             // has presence 3 and is in game 55.
             const auto l = host.buddy_list();
             std::string out = i(l.revision);
             for (const auto& p : l.people) out += " " + i(p.id) + " " + p.name + " " + i(p.presence) + " " + i(p.game_id);
             return out;
         },
         "4 21 Di 3 55", {"contact_list"}},
        {"buddy_remove", [&] { return b(host.buddy_remove(21)); }, "true", {"remove_contact 21"}},
        {"lobby_account_id", [&] { return i(host.lobby_account_id("Di")); }, "21", {"on_account_get_id Di"}},
        {"buddy_add", [&] { return b(host.buddy_add(21)); }, "true", {"invite_contact 21"}},
        {"account_stats",
         [&] {
             // The caller supplies the record at its full 252 bytes. Checking the size and both
             // end bytes, 11 at 0 and 171 at 251, shows that the copy reaches the last byte and
             // does not resize the buffer.
             tovik::gui::AgentRecordBytes record(252, 0);
             const bool ok = host.account_stats(7, record);
             return b(ok) + " " + i(static_cast<std::int64_t>(record.size())) + " " + i(record[0]) + " " + i(record[251]);
         },
         "true 252 11 171", {"on_account_stats 7"}},
        {"account_stats refused",
         [&] {
             // Filled with 1 instead of 0, so a refusal that cleared or overwrote the first byte
             // would show. A refused call must leave the caller's byte as it was.
             tovik::gui::AgentRecordBytes record(252, 1);
             const bool ok = host.account_stats(0, record);
             return b(ok) + " " + i(record[0]);
         },
         "false 1", {"on_account_stats 0"}},
        {"cell_is_leader", [&] { return b(host.cell_is_leader()); }, "true", {"is_cell_leader"}},
        {"my_cells", [&] { return b(host.my_cells()); }, "true", {"has_cell"}},
        {"cell_name", [&] { return host.cell_name(); }, "Owls", {"cell_name"}},
        {"cell_by_id",
         [&] {
             // The slot returns the name through its first argument; cell 3 is known to the lobby
             // and cell 4, in the next row, is not.
             std::string name;
             host.cell_by_id(name, 3);
             return name;
         },
         "Hawks", {"cell_name_by_id 3"}},
        {"cell_by_id unknown",
         [&] {
             std::string name;
             host.cell_by_id(name, 4);
             return name;
         },
         "", {"cell_name_by_id 4"}},
        {"cell_is_member", [&] { return b(host.cell_is_member(12)); }, "true", {"is_cell_member 12"}},
        {"contacts_test", [&] { return b(host.contacts_test(21)); }, "true", {"is_contact 21"}},
        {"cell_invite", [&] { return b(host.cell_invite(7)); }, "true", {"invite_to_cell 7"}},
        {"cell_member_lists", [&] { return b(host.cell_member_lists()); }, "true", {"open_cell"}},
        {"cell_member_lists_release", [&] { host.cell_member_lists_release(); return std::string(); }, "", {"close_cell"}},
        {"cell_member_list",
         [&] {
             std::string out;
             for (const auto& m : host.cell_member_list())
                 out += i(m.account_id) + " " + m.name + " " + i(m.leader) + " " + i(m.presence);
             return out;
         },
         "12 Cy 0 3", {"cell_members"}},
        {"cell_message", [&] { return host.cell_message(); }, "Meet at ten", {"cell_message"}},
        {"cell_message_update", [&] { return b(host.cell_message_update("Dawn")); }, "true", {"set_cell_message Dawn"}},
        {"cell_resign", [&] { return b(host.cell_resign()); }, "true", {"leave_cell"}},
        {"cell_member_remove", [&] { return b(host.cell_member_remove(12)); }, "true", {"remove_cell_member 12"}},
        {"lobby_game_password", [&] { host.lobby_game_password("pw"); return std::string(); }, "", {"set_join_password pw"}},
        {"lobby_joined_level", [&] { return i(host.lobby_joined_level().value_or(-1)); }, "3", {"take_level_announcement"}},
        {"lobby_join_needs_password", [&] { return b(host.lobby_join_needs_password()); }, "true",
         {"join_refused_for_password"}},
    };
    for (const Case& c : cases) {
        // Clearing before each call limits the list to this row's slot and also drops what the
        // session's construction may have recorded.
        s.lobby->calls.clear();
        // The call has to come before the check of the list below, as it is what fills it. EXPECT
        // lets the remaining rows run after a failure, and the slot's name says which row it was.
        EXPECT_EQ(c.call(), c.answer) << c.slot;
        EXPECT_EQ(s.lobby->calls, c.lobby_calls) << c.slot;
    }

    // A lobby's failure answers (0) are the slots' false.
    s.lobby->status = 0;
    // Integer answers such as the record count come from status and yes-or-no answers such as
    // is_online from yes, so both are set to cover slots that turn either kind into a bool.
    s.lobby->yes = false;
    // Each slot from here on answered true in the table above, so a slot that ignored the lobby's
    // answer and returned a constant would fail in one of the two places.
    EXPECT_FALSE(host.online_active());
    EXPECT_FALSE(host.cell_invite(7));
    EXPECT_FALSE(host.buddy_add(7));
    EXPECT_FALSE(host.buddy_remove(7));
    EXPECT_FALSE(host.cell_member_lists());
    EXPECT_FALSE(host.cell_message_update("x"));
    EXPECT_FALSE(host.cell_resign());
    EXPECT_FALSE(host.cell_member_remove(7));
    EXPECT_FALSE(host.lobby_mission_channel(1));
    EXPECT_FALSE(host.lobby_chat_send("x", 0));
    EXPECT_FALSE(host.cell_create("x"));
    EXPECT_FALSE(host.default_universe());
}

// The game cache is handed over: an empty one notes nothing, gathered
// games come once with one note each, and the lobby keeps none of them.
TEST(FrontendSessionLobby, TheGameCacheIsHandedOverOnceWithANotePerGame) {
    Session s;
    auto session = s.make(true);
    GuiHost& host = *session;
    // Empties the session's notes first, so that the checks below see just what the cache slot
    // adds.
    session->take_messages();
    EXPECT_TRUE(host.lobby_game_cache().empty());
    EXPECT_TRUE(session->take_messages().empty());
    // The mission is the second number of the inner list: 5 for game 900 and 8 for game 901.
    // Players and capacity come before it and the status after it, so the first game's note reads
    // 2/4, mission 5, status 1.
    s.lobby->cache_changes = {{900, 2, 4, {12, 5, 0, 0, 0, 0}, 1, 0}, {901, 1, 3, {13, 8, 0, 0, 0, 0}, 0, 0}};
    const std::vector<tovik::gui::LobbyGame> games = host.lobby_game_cache();
    // ASSERT and not EXPECT, because games[1] is read next and a shorter list would be read out of
    // bounds.
    ASSERT_EQ(games.size(), 2U);
    // Four fields are compared at once, and the second game is used so that a conversion repeating
    // the first one would fail. The extra parentheses keep the braces' commas from splitting the
    // macro's arguments.
    EXPECT_EQ((std::array<std::int32_t, 4>{games[1].id, games[1].mission, games[1].players, games[1].capacity}),
              (std::array<std::int32_t, 4>{901, 8, 1, 3}));
    EXPECT_EQ(session->take_messages(),
              (std::vector<std::string>{"0044edc0 game cache 900: players 2/4, mission 5, status 1",
                                        "0044edc0 game cache 901: players 1/3, mission 8, status 0"}));
    EXPECT_TRUE(host.lobby_game_cache().empty()) << "the first call took the list";

    // Unlike the many slots that raise an error without a lobby, these two quietly answer with an
    // empty list and no entry.
    Session offline;
    auto without = offline.make(false);
    EXPECT_TRUE(without->lobby_game_cache().empty());
    EXPECT_FALSE(without->lobby_game_entry(900).has_value());
}

// The wait thread's pass serves a connected lobby once per pass: its
// update runs with its note; a lobby not connected is only asked, and a run
// without a lobby asks nothing.
TEST(FrontendSessionLobby, AWaitThreadPassUpdatesAConnectedLobby) {
    struct Case {
        bool with_lobby;
        bool online;
        std::vector<std::string> lobby_calls;
        bool noted;
    };
    // The last row says online is true yet expects no calls: the recording lobby exists and would
    // answer yes, but the session was not given it.
    const std::vector<Case> cases = {
        {true, true, {"is_online", "update"}, true},
        {true, false, {"is_online"}, false},
        {false, true, {}, false},
    };
    for (const Case& c : cases) {
        Session s;
        auto session = s.make(c.with_lobby);
        // Sets what is_online will answer; it has to be set before wait_begin, which is where the
        // lobby gets asked.
        s.lobby->yes = c.online;
        GuiHost& host = *session;
        session->take_messages();
        s.lobby->calls.clear();
        // No end of the wait comes between the two calls, so the second must add neither a call
        // nor another update. A repeated is_online would already fail the exact list below.
        host.wait_begin();
        host.wait_begin();  // the pass still runs: nothing more
        EXPECT_EQ(s.lobby->calls, c.lobby_calls) << c.with_lobby << c.online;
        // The pass may leave other notes as well, so the lobby's note is searched for and the list
        // is not compared whole.
        const std::vector<std::string> notes = session->take_messages();
        const bool noted =
            std::find(notes.begin(), notes.end(), "004536b0 lobby update (the wait thread)") != notes.end();
        EXPECT_EQ(noted, c.noted) << c.with_lobby << c.online;
    }
}

// Without a lobby the slots fall into two groups. Simple questions get a quiet no, an empty value
// or no value; those in the table raise an error that names the unhosted operation, so a screen
// that reaches one is stopped with a clear text.
TEST(FrontendSessionLobby, WithoutALobbyTheSlotsKeepTheHostsOwnAnswers) {
    Session s;
    auto session = s.make(false);
    GuiHost& host = *session;
    EXPECT_FALSE(host.online_active());
    EXPECT_FALSE(host.lobby_present());
    EXPECT_FALSE(host.lobby_join_needs_password());
    EXPECT_EQ(host.account_rank(7), std::nullopt);
    EXPECT_EQ(host.lobby_setting("LOBBY_DISABLE_REGISTER"), "") << "the static host's empty setting";
    struct Case {
        const char* slot;
        // Returns nothing, since these slots are expected to throw before there is an answer.
        std::function<void()> call;
        std::string error;
    };
    const Case cases[] = {
        {"lobby_error_code", [&] { host.lobby_error_code(); }, "gui runtime: unhosted the lobby error code (00452ff0)"},
        {"account_stats",
         [&] {
             tovik::gui::AgentRecordBytes record(252, 0);
             host.account_stats(7, record);
         },
         "gui runtime: unhosted the agent's record (GetAccountStats) (00450c60)"},
        {"cell_invite", [&] { host.cell_invite(7); }, "gui runtime: unhosted the agency cell's invitation (0044ac10)"},
        {"buddy_add", [&] { host.buddy_add(7); }, "gui runtime: unhosted the Halcot buddy add (0044db60)"},
        {"lobby_player_list", [&] { host.lobby_player_list(); }, "gui runtime: unhosted the Halcot player list (00447a30)"},
        {"lobby_joined_level", [&] { host.lobby_joined_level(); }, "gui runtime: the lobby's joined level is not hosted"},
        {"lobby_join_clock", [&] { host.lobby_join_clock(); }, "gui runtime: unhosted the lobby join's clock (003698b0)"},
        {"lobby_game_data_update", [&] { host.lobby_game_data_update(); }, "gui runtime: unhosted the HNE update (00429d30)"},
        {"universe_request_end", [&] { host.universe_request_end(); },
         "gui runtime: unhosted the HXIS request's end (00442e90)"},
        {"network_modules_start", [&] { host.network_modules_start(); },
         "gui runtime: unhosted the network modules' start (001698c0 / 00165bc0) (001698c0)"},
        {"online_start", [&] { host.online_start(); },
         "gui runtime: unhosted the online start (003a6710 modules, HXIS / DNS, 002ea4f0, 00429510 HNE) (002ca710)"},
        {"lobby_game_create", [&] { host.lobby_game_create(1, 2, 0); },
         "gui runtime: unhosted the Halcot game creation (0044e960)"},
        {"lobby_game_password", [&] { host.lobby_game_password("pw"); },
         "gui runtime: PORT-ONLY game password with no lobby (132on2c)"},
        {"online_leave", [&] { host.online_leave(0); },
         "gui runtime: unhosted the online leave (00445850, 002c8090, 00453b00, 00429500) (002ca66c)"},
        {"lobby_records_to_agent", [&] { host.lobby_records_to_agent(); },
         "gui runtime: unhosted the lobby records to the agent 002c8090 (002c80d8)"},
        {"policy_download",
         [&] {
             std::vector<std::string> chunks;
             host.policy_download(0, chunks);
         },
         "gui runtime: unhosted the policy download (004456d0)"},
    };
    // The whole error text is compared, so rewording a host's message means changing its row here
    // too.
    for (const Case& c : cases) EXPECT_EQ(tovik::test::error_of(c.call), c.error) << c.slot;
}

// A player's run builds its lobby only once online play is chosen: offline
// (and LAN) play leaves it unbuilt, so the command centre's lobby checks see
// none; the first lobby slot reached in online mode builds it, once.
TEST(FrontendSessionLobby, ALobbyBuiltOnChoiceIsBuiltOnlyForOnlinePlay) {
    struct Case {
        const char* name;
        bool online;
        bool lan;
        bool built;
    };
    // LAN play sets online_mode as well, so that flag alone does not decide: lan_session keeps the
    // lobby unbuilt even when online_mode is true.
    const Case cases[] = {
        {"offline", false, false, false},
        {"LAN", true, true, false},
        {"online", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        // Counts the builds. It is declared before the session, whose callback holds a reference
        // to it.
        int opens = 0;
        tovik::FrontendServices services;
        services.boot = &s.boot;
        services.card_folder = s.folder.path();
        // The opener receives the session's services and puts the lobby into them, so later slots
        // find it there and need not open it again.
        services.open_lobby = [&](tovik::FrontendServices& now) {
            ++opens;
            now.lobby = s.lobby;
        };
        FrontendSession session(std::move(services));
        GuiHost& host = session;
        EXPECT_FALSE(host.lobby_present());  // the title: nothing chosen yet
        session.runtime().online_mode = c.online;
        session.runtime().lan_session = c.lan;
        // Asked twice on purpose: the first question may build the lobby, the second must find the
        // same one. With online play opens ends at 1, not 2, and in the other two rows it stays 0.
        EXPECT_EQ(host.lobby_present(), c.built);
        EXPECT_EQ(host.lobby_present(), c.built);
        EXPECT_EQ(opens, c.built ? 1 : 0);
        if (c.built) {
            // The answer 14 and the recorded call show that the slot reached the lobby given by
            // the opener. The list holds this one call, so the questions about presence made none.
            EXPECT_EQ(host.lobby_channel_join(), 14);
            EXPECT_EQ(s.lobby->calls, std::vector<std::string>{"join_lobby_channel"});
        }
    }
}

// Online, back, then offline (or LAN): the lobby built for the online visit
// stays built, but the offline command centre sees none, so it neither joins
// the lobby's channel nor opens the failed join's notice; online again, it
// is there once more.
TEST(FrontendSessionLobby, ALobbyLeftForOfflineOrLanPlayIsNotPresent) {
    Session s;
    tovik::FrontendServices services;
    services.boot = &s.boot;
    services.card_folder = s.folder.path();
    services.open_lobby = [&](tovik::FrontendServices& now) { now.lobby = s.lobby; };
    FrontendSession session(std::move(services));
    GuiHost& host = session;
    struct Step {
        const char* name;
        bool online;
        bool lan;
        bool present;
    };
    // The steps share one session and depend on their order: the first builds the lobby, and the
    // next two then show that a lobby already built is still hidden.
    const Step steps[] = {
        {"online", true, false, true},
        {"offline after online", false, false, false},
        {"LAN after online", true, true, false},
        {"online again", true, false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Both flags are written at each step, so that the LAN step's lan_session does not carry
        // over into "online again".
        session.runtime().online_mode = step.online;
        session.runtime().lan_session = step.lan;
        EXPECT_EQ(host.lobby_present(), step.present);
    }
}

// Leaving the online area and handing the lobby's records to the agent: the
// agent learns (+b73) that its load state's entries went, a count the
// online lobby cannot dispatch is refused, and the leave goes on to the
// lobby's own.
TEST(FrontendSessionLobby, LeavingOnlineAndTheLobbyRecordsToTheAgent) {
    // Each row runs through both slots. The lobby's connection and pending count are the input;
    // the agent's flag, its remaining entries and the error are what both slots must agree on, and
    // records_answer applies to lobby_records_to_agent alone.
    struct Case {
        const char* name;
        bool online;
        std::int32_t pending;
        std::int32_t entries;  // the load state's
        std::int32_t records_answer;
        std::uint8_t flag;
        std::int32_t entries_after;
        std::string error;
    };
    const std::string refused = "Front end 002c8140: the lobby records' dispatch (0044f290, 00336ec0) is not hosted";
    // The flag is raised when there were entries or the pending count is not 0. Counts of 5 and 64
    // are refused, while -1 and 65 pass without an error, which pins the upper edge between 64 and
    // 65. Without a connection the 3 entries stay and the flag stays 0.
    const Case cases[] = {
        {"not connected", false, 0, 3, 0, 0, 3, ""},
        {"nothing to hand", true, 0, 0, 1, 0, 0, ""},
        {"entries of the agent", true, 0, 3, 1, 1, 0, ""},
        {"a negative count", true, -1, 0, 1, 1, 0, ""},
        {"records to dispatch", true, 5, 0, 0, 1, 0, refused},
        {"64 records", true, 64, 2, 0, 1, 0, refused},
        {"more than 64", true, 65, 0, 0, 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool leave : {false, true}) {
            SCOPED_TRACE(leave ? "online_leave" : "lobby_records_to_agent");
            // A fresh session for each run, because the agent's flag and entry count would
            // otherwise carry over from one slot to the other.
            Session s;
            auto session = s.make(true);
            GuiHost& host = *session;
            s.lobby->yes = c.online;
            s.lobby->status = c.pending;
            session->agent().state.message_count = c.entries;
            session->take_messages();  // the session's own start-up notes
            // A value no row expects, so an answer that was never assigned cannot pass for 0 or 1.
            std::int32_t answer = -7;
            const std::string error = tovik::test::error_of([&] {
                answer = leave ? host.online_leave(4) : host.lobby_records_to_agent();
            });
            // An empty text means the call finished without throwing; the branches below rely on
            // that.
            EXPECT_EQ(error, c.error);
            // Checked for refused rows too: the flag is set and the entries are gone although the
            // call threw, so that work is done before the dispatch is refused.
            EXPECT_EQ(session->agent().data.record[0xB73], c.flag);
            EXPECT_EQ(session->agent().state.message_count, c.entries_after);
            // The connection is asked about first, and the pending count only follows when the
            // answer is yes.
            std::vector<std::string> expected{"is_online"};
            if (c.online) expected.push_back("pending_record_count");
            const std::vector<std::string> notes = session->take_messages();
            // The lobby's own leave comes last and also runs when it is not connected, giving
            // is_online, then leave_online. After a refusal it must not be called, so nothing is
            // added to the expected list.
            if (leave && c.error.empty()) {
                expected.push_back("leave_online");
                EXPECT_EQ(answer, 0);
                EXPECT_EQ(notes, std::vector<std::string>{"002ca640 online leave (port lobby)"});
            } else if (c.error.empty()) {
                // This slot passes on whether the records were handled, 1 when connected and 0
                // when not, and leaves no note; online_leave answers 0 in both cases.
                EXPECT_EQ(answer, c.records_answer);
                EXPECT_TRUE(notes.empty());
            }
            EXPECT_EQ(s.lobby->calls, expected);
        }
    }
}

TEST(FrontendSessionLobby, APolicyDownloadIsNotedWithItsChunksAndAnswer) {
    Session s;
    auto session = s.make(true);
    GuiHost& host = *session;
    session->take_messages();
    std::vector<std::string> usage;
    EXPECT_EQ(host.policy_download(0, usage), 1);
    // One chunk is already there, so the note's count of 2 covers the whole list after the
    // download and not just the new part.
    std::vector<std::string> privacy{"earlier"};
    // Makes the second download answer 0. It still adds its chunk and still gets its note, so a
    // failed download can be seen in the messages as "-> 0".
    s.lobby->yes = false;
    EXPECT_EQ(host.policy_download(1, privacy), 0);
    // Both notes are taken together at the end, which also checks their order and that each
    // download left exactly one.
    EXPECT_EQ(session->take_messages(), (std::vector<std::string>{"004456d0 usage policy: 1 chunk(s) -> 1",
                                                                  "004456c0 privacy policy: 2 chunk(s) -> 0"}));
}

}  // namespace frontend_session_lobby_test
