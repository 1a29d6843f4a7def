/*
 * Stands in for a live lobby by answering each FrontendLobby call at once, with no network. A test
 * sets the public answer fields, drives the code under test, then compares `calls` with the
 * sequence it expects. Operations do not affect one another: disconnect leaves is_online as it
 * was, and closing a list leaves its rows. Only `callback` and `cache_changes` are used up by
 * being taken; the other answers repeat until the test changes a field.
 */
#pragma once
// A front-end lobby for tests of the session's lobby slots and of screens
// over it: every operation is logged with its arguments and answers from the
// recording's fields, each distinct, so a slot wired to the wrong operation
// shows. A test that needs other answers derives from it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontend_lobby.h"

namespace tovik::test {

// Every operation is logged with its arguments; the answers are the
// recording's fields, each distinct, so a slot wired to the wrong operation
// shows.
struct RecordingLobby : tovik::FrontendLobby {
    // In call order, one text per call: the operation's name, then its arguments after single
    // spaces, so select_universe(2) gives "select_universe 2". Text arguments go in without
    // quotes.
    std::vector<std::string> calls;
    // Shared by operations such as default_universe, send_chat and open_cell. Those with a number
    // of their own, like 11 from login or 16 from join_game, do not follow it.
    std::int32_t status = 5;  // every int answer
    // One switch for most yes-or-no answers, so false makes them all refuse together. Operations
    // that fill a list still add their row when it is false. on_account_stats answers by its
    // account instead.
    bool yes = true;
    // Starts filled, so the first take finds a result; a test that wants nothing pending must
    // reset it.
    std::optional<tovik::CallbackResult> callback = tovik::CallbackResult{1, 77};

    // Const operations have to be recorded too, so the const is cast away. This needs a lobby
    // object that is not itself declared const, because writing to one is undefined behaviour.
    void log(const std::string& call) const { const_cast<RecordingLobby*>(this)->calls.push_back(call); }
    // The 64-bit parameter takes signed and unsigned 32-bit values unchanged, so 4294967295 does
    // not turn into -1. A bool comes out as 0 or 1, and a std::uint8_t as a number, not a
    // character.
    static std::string n(std::int64_t v) { return std::to_string(v); }

    // The comma operator runs log first and then yields the answer, which lets one return
    // statement do both. The operations below use the same form.
    bool is_online() const override { return log("is_online"), yes; }
    bool online_start() override { return log("online_start"), yes; }
    std::int32_t network_config_list(std::vector<tovik::ConnectionRow>& rows,
                                     std::vector<tovik::NetworkConfigEntry>& entries) override {
        // Rows are appended and the caller's lists are not cleared, so a second call with the same
        // lists leaves two rows in each.
        rows.push_back({1, "tovik_server local"});
        entries.push_back({"ZOLVANKREESH ONLINE QA", "relay"});
        return log("network_config_list"), 17;
    }
    void disconnect() override { log("disconnect"); }
    std::int32_t last_error() const override { return log("last_error"), 42; }
    bool request_universes() override { return log("request_universes"), yes; }
    bool connect_universe_server(std::int32_t index, std::vector<tovik::UniverseEntry>& list) override {
        list.push_back({1, "tovik_server"});
        return log("connect_universe_server " + n(index)), yes;
    }
    bool select_universe(std::int32_t index) override { return log("select_universe " + n(index)), yes; }
    std::int32_t default_universe() override { return log("default_universe"), status; }
    void end_universe_request() override { log("end_universe_request"); }
    // Kept apart from `status` and `yes`, so a test can change the text without touching the other
    // answers.
    std::string query = "1";  // the lobby query's answer
    std::string universe_text() override { return log("universe_text"), query; }
    bool request_policies() override { return log("request_policies"), yes; }
    bool download_announcements(std::vector<tovik::AnnouncementRow>& rows) override {
        rows.push_back({6, "News"});
        return log("download_announcements"), yes;
    }
    bool download_policy(bool privacy, std::vector<std::string>& chunks) override {
        // The flag shows twice, in the chunk and in the log: true gives "private" and
        // "download_policy 1", false gives "usage" and "download_policy 0".
        chunks.push_back(privacy ? "private" : "usage");
        return log("download_policy " + n(privacy)), yes;
    }
    void end_policy_request() override { log("end_policy_request"); }
    void leave_online() override { log("leave_online"); }
    // There is a notice on every call, so a loop that polls until none is left would not end with
    // this lobby.
    std::optional<std::string> poll_notices() override { return log("poll_notices"), std::string("Maintenance"); }
    bool poll_state() override { return log("poll_state"), yes; }
    // This and the next two operations have the same signature, so a mix-up would compile; the
    // answers 11, 12 and 13 tell them apart.
    std::int32_t login(const std::string& a, const std::string& b) override { return log("login " + a + " " + b), 11; }
    std::int32_t register_account(const std::string& a, const std::string& b) override {
        return log("register_account " + a + " " + b), 12;
    }
    std::int32_t check_account(const std::string& a, const std::string& b) override {
        return log("check_account " + a + " " + b), 13;
    }
    std::int32_t join_lobby_channel() override { return log("join_lobby_channel"), 14; }
    std::int32_t lobby_state() override { return log("lobby_state"), 4; }
    std::int32_t join_mission_channel(std::uint32_t m) override { return log("join_mission_channel " + n(m)), status; }
    std::int32_t pending_record_count() override { return log("pending_record_count"), status; }
    void leave_lobby_channel() override { log("leave_lobby_channel"); }
    std::int32_t enter_game_room() override { return log("enter_game_room"), 15; }
    void leave_game_room() override { log("leave_game_room"); }
    void set_room_list_kind(std::int32_t k) override { log("set_room_list_kind " + n(k)); }
    std::int32_t create_game(std::int32_t m, std::int32_t a, std::uint8_t f) override {
        return log("create_game " + n(m) + " " + n(a) + " " + n(f)), 18;
    }
    std::optional<tovik::CallbackResult> take_callback_result() override {
        log("take_callback_result");
        // Copied out before the reset, since copying or moving from an optional does not empty it.
        // The first take gives {1, 77}, the next gives nothing until a test refills the field.
        auto taken = callback;
        callback.reset();
        return taken;
    }
    void update() override { log("update"); }
    void leave_game() override { log("leave_game"); }
    // Unlike the callback result, this is not used up: each call answers 3.
    std::optional<std::int32_t> take_level_announcement() override { return log("take_level_announcement"), 3; }
    std::optional<tovik::GameInfo> game_info(std::uint32_t w) override {
        log("game_info " + n(w));
        // Zero is the one argument with no game; any other gets the same fixed answer, whatever
        // its number.
        if (w == 0) return std::nullopt;
        return tovik::GameInfo{4, 900, 2, true, "Night Ops\t4 2 0 900"};
    }
    // The games the lobby gathered, handed over once; world 900 is cached.
    std::vector<tovik::GameCacheEntry> cache_changes;
    std::optional<tovik::GameCacheEntry> cached_game(std::uint32_t w) const override {
        log("cached_game " + n(w));
        if (w != 900) return std::nullopt;
        return tovik::GameCacheEntry{900, 2, 4, {12, 5, 0, 0, 0, 0}, 1, 0};
    }
    std::vector<tovik::GameCacheEntry> take_cache_changes() override {
        log("take_cache_changes");
        // Returns the gathered entries and leaves the field empty in one step, so a second call
        // gives an empty list unless the test adds more.
        return std::exchange(cache_changes, {});
    }
    std::int32_t join_game(std::uint32_t w) override { return log("join_game " + n(w)), 16; }
    void end_join() override { log("end_join"); }
    void set_lobby_state(std::int32_t s) override { log("set_lobby_state " + n(s)); }
    std::uint32_t account_id() const override { return log("account_id"), 500; }
    tovik::ListSnapshot<tovik::GameListEntry> game_list() const override {
        // The snapshots of games, players and contacts lead with 7, 9 and 4, so one list handed
        // over in place of another shows even before its rows are compared.
        return log("game_list"), tovik::ListSnapshot<tovik::GameListEntry>{7, {{55, "Night Ops\t4 2 0 7001", 1, 3}}};
    }
    bool list_universes(std::vector<tovik::UniverseEntry>& list) override {
        list.push_back({1, "Tovik"});
        return log("list_universes"), yes;
    }
    std::size_t message_count() const override { return log("message_count"), 2; }
    std::optional<tovik::LobbyMessage> message(std::int32_t i) const override {
        log("message " + n(i));
        // The count is 2 but only index 1 has a message, so a caller must cope with a counted
        // index, here 0, that yields nothing.
        if (i != 1) return std::nullopt;
        return tovik::LobbyMessage{9, 31, "Ann", "hi", true};
    }
    void answer_message(std::int32_t i, bool a) override { log("answer_message " + n(i) + " " + n(a)); }
    void mark_message_read(std::int32_t i) override { log("mark_message_read " + n(i)); }
    bool messages_changed() const override { return log("messages_changed"), yes; }
    // Only logged: messages_changed goes on answering `yes` after this is called with false.
    void set_messages_changed(bool c) override { log("set_messages_changed " + n(c)); }
    std::int32_t send_chat(const std::string& t, std::uint32_t a) override { return log("send_chat " + t + " " + n(a)), status; }
    std::vector<tovik::ChatRecord> take_chat_records() override {
        // The same record comes back on each call, so polling twice delivers the line twice.
        return log("take_chat_records"), std::vector<tovik::ChatRecord>{{8, "Bo", "yo", true}};
    }
    tovik::ListSnapshot<tovik::PlayerListEntry> player_list() const override {
        return log("player_list"), tovik::ListSnapshot<tovik::PlayerListEntry>{9, {{7, "Ann", 2}}};
    }
    std::optional<std::int32_t> cached_rank(std::uint32_t a) override { return log("cached_rank " + n(a)), 19; }
    void upload_agent_edit() override { log("upload_agent_edit"); }
    bool on_account_stats(std::uint32_t a, tovik::AccountStatsRecord& record) override {
        log("on_account_stats " + n(a));
        // Clears whatever the caller's record held, then marks the first element and index 251, so
        // a copy that stops short or is shifted shows. The record is filled for account 0 as well,
        // where the answer is false.
        record.fill(0);
        record[0] = 11;
        record[251] = 0xAB;
        return a != 0;
    }
    bool is_cell_leader() override { return log("is_cell_leader"), yes; }
    bool has_cell() override { return log("has_cell"), yes; }
    std::string cell_name() override { return log("cell_name"), "Owls"; }
    tovik::CellNameLookup cell_name_by_id(std::int32_t c) override {
        log("cell_name_by_id " + n(c));
        // The name is the same for every id, and only id 3 sets the second member, so a caller
        // that ignores it shows up with any other id.
        return {"Hawks", c == 3};
    }
    bool is_cell_member(std::uint32_t a) override { return log("is_cell_member " + n(a)), yes; }
    bool is_contact(std::uint32_t a) const override { return log("is_contact " + n(a)), yes; }
    std::int32_t invite_to_cell(std::uint32_t a) override { return log("invite_to_cell " + n(a)), status; }
    std::int32_t create_cell(const std::string& name) override { return log("create_cell " + name), status; }
    std::int32_t open_cell() override { return log("open_cell"), status; }
    void close_cell() override { log("close_cell"); }
    std::vector<tovik::CellMember> cell_members() const override {
        return log("cell_members"), std::vector<tovik::CellMember>{{12, "Cy", 3}};
    }
    std::string cell_message() const override { return log("cell_message"), "Meet at ten"; }
    // The new text goes to the log alone; cell_message still answers "Meet at ten".
    std::int32_t set_cell_message(const std::string& t) override { return log("set_cell_message " + t), status; }
    std::int32_t leave_cell() override { return log("leave_cell"), status; }
    std::int32_t remove_cell_member(std::uint32_t a) override { return log("remove_cell_member " + n(a)), status; }
    std::int32_t open_contacts() override { return log("open_contacts"), status; }
    void close_contacts() override { log("close_contacts"); }
    tovik::ListSnapshot<tovik::ContactRow> contact_list() const override {
        return log("contact_list"), tovik::ListSnapshot<tovik::ContactRow>{4, {{21, "Di", 3, 55}}};
    }
    std::int32_t remove_contact(std::int32_t a) override { return log("remove_contact " + n(a)), status; }
    // Any name gives 21, the number that leads the row in contact_list, so a lookup by name ends
    // at the listed contact.
    std::uint32_t on_account_get_id(const std::string& name) override { return log("on_account_get_id " + name), 21; }
    std::int32_t invite_contact(std::int32_t a) override { return log("invite_contact " + n(a)), status; }
    bool join_refused_for_password() const override { return log("join_refused_for_password"), yes; }
    // Recording a password does not lift the refusal above, which follows `yes` alone.
    void set_join_password(const std::string& p) override { log("set_join_password " + p); }
};

}  // namespace tovik::test
