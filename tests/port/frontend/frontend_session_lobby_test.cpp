// The session's lobby slots: with the application's lobby each goes to its
// lobby operation with the screens' records turned from the lobby's, checked
// slot by slot against a recording lobby; without one each keeps the GUI
// host's own answer.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "error_text.h"
#include "frontend_lobby.h"
#include "frontend_session.h"
#include "temp_dir.h"

namespace frontend_session_lobby_test {

using tovik::FrontendSession;
using tovik::gui::GuiHost;

// Every operation is logged with its arguments; the answers are the
// recording's fields, each distinct, so a slot wired to the wrong operation
// shows.
struct RecordingLobby final : tovik::FrontendLobby {
    std::vector<std::string> calls;
    std::int32_t status = 5;  // every int answer
    bool yes = true;
    std::optional<tovik::CallbackResult> callback = tovik::CallbackResult{1, 77};

    void log(const std::string& call) const { const_cast<RecordingLobby*>(this)->calls.push_back(call); }
    static std::string n(std::int64_t v) { return std::to_string(v); }

    bool is_online() const override { return log("is_online"), yes; }
    bool online_start() override { return log("online_start"), yes; }
    std::int32_t network_config_list(std::vector<tovik::ConnectionRow>& rows,
                                     std::vector<tovik::NetworkConfigEntry>& entries) override {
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
    std::string universe_text() override { return log("universe_text"), ""; }
    bool request_policies() override { return log("request_policies"), yes; }
    bool download_announcements(std::vector<tovik::AnnouncementRow>& rows) override {
        rows.push_back({6, "News"});
        return log("download_announcements"), yes;
    }
    bool download_policy(bool privacy, std::vector<std::string>& chunks) override {
        chunks.push_back(privacy ? "private" : "usage");
        return log("download_policy " + n(privacy)), yes;
    }
    void end_policy_request() override { log("end_policy_request"); }
    void leave_online() override { log("leave_online"); }
    std::optional<std::string> poll_notices() override { return log("poll_notices"), std::string("Maintenance"); }
    bool poll_state() override { return log("poll_state"), yes; }
    bool poll_flag() override { return log("poll_flag"), yes; }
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
        auto taken = callback;
        callback.reset();
        return taken;
    }
    void update() override { log("update"); }
    void leave_game() override { log("leave_game"); }
    std::optional<std::int32_t> take_level_announcement() override { return log("take_level_announcement"), 3; }
    std::optional<tovik::GameInfo> game_info(std::uint32_t w) override {
        log("game_info " + n(w));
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
        return std::exchange(cache_changes, {});
    }
    std::int32_t join_game(std::uint32_t w) override { return log("join_game " + n(w)), 16; }
    void end_join() override { log("end_join"); }
    void set_lobby_state(std::int32_t s) override { log("set_lobby_state " + n(s)); }
    std::uint32_t account_id() const override { return log("account_id"), 500; }
    tovik::ListSnapshot<tovik::GameListEntry> game_list() const override {
        return log("game_list"), tovik::ListSnapshot<tovik::GameListEntry>{7, {{55, "Night Ops\t4 2 0 7001", 1, 3}}};
    }
    bool list_universes(std::vector<tovik::UniverseEntry>& list) override {
        list.push_back({1, "Tovik"});
        return log("list_universes"), yes;
    }
    std::size_t message_count() const override { return log("message_count"), 2; }
    std::optional<tovik::LobbyMessage> message(std::int32_t i) const override {
        log("message " + n(i));
        if (i != 1) return std::nullopt;
        return tovik::LobbyMessage{9, 31, "Ann", "hi", true};
    }
    void answer_message(std::int32_t i, bool a) override { log("answer_message " + n(i) + " " + n(a)); }
    void mark_message_read(std::int32_t i) override { log("mark_message_read " + n(i)); }
    bool messages_changed() const override { return log("messages_changed"), yes; }
    void set_messages_changed(bool c) override { log("set_messages_changed " + n(c)); }
    std::int32_t send_chat(const std::string& t, std::uint32_t a) override { return log("send_chat " + t + " " + n(a)), status; }
    std::vector<tovik::ChatRecord> take_chat_records() override {
        return log("take_chat_records"), std::vector<tovik::ChatRecord>{{8, "Bo", "yo", true}};
    }
    tovik::ListSnapshot<tovik::PlayerListEntry> player_list() const override {
        return log("player_list"), tovik::ListSnapshot<tovik::PlayerListEntry>{9, {{7, "Ann", 2}}};
    }
    std::optional<std::int32_t> cached_rank(std::uint32_t a) override { return log("cached_rank " + n(a)), 19; }
    void upload_agent_edit() override { log("upload_agent_edit"); }
    bool on_account_stats(std::uint32_t a, tovik::AccountStatsRecord& record) override {
        log("on_account_stats " + n(a));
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
    std::int32_t set_cell_message(const std::string& t) override { return log("set_cell_message " + t), status; }
    std::int32_t leave_cell() override { return log("leave_cell"), status; }
    std::int32_t remove_cell_member(std::uint32_t a) override { return log("remove_cell_member " + n(a)), status; }
    std::int32_t open_contacts() override { return log("open_contacts"), status; }
    void close_contacts() override { log("close_contacts"); }
    tovik::ListSnapshot<tovik::ContactRow> contact_list() const override {
        return log("contact_list"), tovik::ListSnapshot<tovik::ContactRow>{4, {{21, "Di", 3, 55}}};
    }
    std::int32_t remove_contact(std::int32_t a) override { return log("remove_contact " + n(a)), status; }
    std::uint32_t on_account_get_id(const std::string& name) override { return log("on_account_get_id " + name), 21; }
    std::int32_t invite_contact(std::int32_t a) override { return log("invite_contact " + n(a)), status; }
    bool join_refused_for_password() const override { return log("join_refused_for_password"), yes; }
    void set_join_password(const std::string& p) override { log("set_join_password " + p); }
};

struct Session {
    tovik::test::TempDir folder;
    tovik::ProfileAwards boot;
    std::shared_ptr<RecordingLobby> lobby = std::make_shared<RecordingLobby>();
    std::vector<std::string> pumps;
    std::unique_ptr<FrontendSession> make(bool with_lobby) {
        tovik::FrontendServices s;
        s.boot = &boot;
        s.card_folder = folder.path();
        if (with_lobby) {
            s.lobby = lobby;
            s.lobby_clock_ms = [] { return std::uint64_t{60001}; };
            s.lan_poll = [this] { pumps.push_back("lan_poll"); };
        }
        return std::make_unique<FrontendSession>(std::move(s));
    }
};

TEST(FrontendSessionLobby, EachLobbySlotGoesToItsLobbyOperation) {
    Session s;
    auto session = s.make(true);
    GuiHost& host = *session;
    struct Case {
        const char* slot;
        std::function<std::string()> call;  // the slot's answer as text
        std::string answer;
        std::vector<std::string> lobby_calls;
    };
    const auto b = [](bool v) { return std::string(v ? "true" : "false"); };
    const auto i = [](std::int64_t v) { return std::to_string(v); };
    const std::vector<Case> cases = {
        {"lobby_present", [&] { return b(host.lobby_present()); }, "true", {}},
        {"online_start", [&] { return b(host.online_start()); }, "true", {"online_start"}},
        {"network_config_list",
         [&] {
             std::vector<tovik::gui::NetworkConfig> configurations;
             std::vector<tovik::gui::UniverseChoice> universes;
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
             std::vector<std::string> chunks{"kept"};
             const std::int32_t answer = host.policy_download(2, chunks);
             return i(answer) + " " + chunks.at(0) + " " + chunks.at(1);
         },
         "1 kept private", {"download_policy 1"}},
        {"lobby_poll",
         [&] {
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
        {"lobby_error_code", [&] { return i(host.lobby_error_code()); }, "42", {"last_error"}},
        {"lobby_message_count", [&] { return i(host.lobby_message_count()); }, "2", {"message_count"}},
        {"lobby_message",
         [&] {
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
             std::optional<tovik::gui::LobbyCallback> c;
             host.lobby_update(c);
             return c ? i(c->kind) + " " + i(c->value) : "none";
         },
         "1 77", {"update", "take_callback_result"}},
        {"lobby_update without a result",
         [&] {
             std::optional<tovik::gui::LobbyCallback> c;
             host.lobby_update(c);
             return b(c.has_value());
         },
         "false", {"update", "take_callback_result"}},
        {"lobby_game_cleanup", [&] { host.lobby_game_cleanup(); return std::string(); }, "", {"leave_game"}},
        {"lobby_game_info",
         [&] {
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
             host.network_modules_start();
             const std::vector<std::string> notes = session->take_messages();
             return notes.empty() ? std::string() : notes.back();
         },
         "001698c0 / 00165bc0 network start (port: no TRM modules)", {}},
        {"lobby_join_clock", [&] { return i(static_cast<std::int64_t>(host.lobby_join_clock())); }, "60001", {}},
        {"session_account_id", [&] { return i(host.session_account_id()); }, "500", {"account_id"}},
        {"lobby_game_list",
         [&] {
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
             std::string out;
             for (const auto& r : host.lobby_chat_records()) out += i(r.id) + " " + r.name + " " + r.text + " " + i(r.flag);
             return out;
         },
         "8 Bo yo 1", {"take_chat_records"}},
        {"lobby_player_list",
         [&] {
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
             tovik::gui::AgentRecordBytes record(252, 0);
             const bool ok = host.account_stats(7, record);
             return b(ok) + " " + i(static_cast<std::int64_t>(record.size())) + " " + i(record[0]) + " " + i(record[251]);
         },
         "true 252 11 171", {"on_account_stats 7"}},
        {"account_stats refused",
         [&] {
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
        s.lobby->calls.clear();
        EXPECT_EQ(c.call(), c.answer) << c.slot;
        EXPECT_EQ(s.lobby->calls, c.lobby_calls) << c.slot;
    }

    // A lobby's failure answers (0) are the slots' false.
    s.lobby->status = 0;
    s.lobby->yes = false;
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
    session->take_messages();
    EXPECT_TRUE(host.lobby_game_cache().empty());
    EXPECT_TRUE(session->take_messages().empty());
    s.lobby->cache_changes = {{900, 2, 4, {12, 5, 0, 0, 0, 0}, 1, 0}, {901, 1, 3, {13, 8, 0, 0, 0, 0}, 0, 0}};
    const std::vector<tovik::gui::LobbyGame> games = host.lobby_game_cache();
    ASSERT_EQ(games.size(), 2U);
    EXPECT_EQ((std::array<std::int32_t, 4>{games[1].id, games[1].mission, games[1].players, games[1].capacity}),
              (std::array<std::int32_t, 4>{901, 8, 1, 3}));
    EXPECT_EQ(session->take_messages(),
              (std::vector<std::string>{"0044edc0 game cache 900: players 2/4, mission 5, status 1",
                                        "0044edc0 game cache 901: players 1/3, mission 8, status 0"}));
    EXPECT_TRUE(host.lobby_game_cache().empty()) << "the first call took the list";

    Session offline;
    auto without = offline.make(false);
    EXPECT_TRUE(without->lobby_game_cache().empty());
    EXPECT_FALSE(without->lobby_game_entry(900).has_value());
}

TEST(FrontendSessionLobby, WithoutALobbyTheSlotsKeepTheHostsOwnAnswers) {
    Session s;
    auto session = s.make(false);
    GuiHost& host = *session;
    EXPECT_FALSE(host.online_active());
    EXPECT_FALSE(host.lobby_present());
    EXPECT_FALSE(host.lobby_join_needs_password());
    EXPECT_EQ(host.account_rank(7), std::nullopt);
    struct Case {
        const char* slot;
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
    const Case cases[] = {
        {"offline", false, false, false},
        {"LAN", true, true, false},
        {"online", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        int opens = 0;
        tovik::FrontendServices services;
        services.boot = &s.boot;
        services.card_folder = s.folder.path();
        services.open_lobby = [&](tovik::FrontendServices& now) {
            ++opens;
            now.lobby = s.lobby;
        };
        FrontendSession session(std::move(services));
        GuiHost& host = session;
        EXPECT_FALSE(host.lobby_present());  // the title: nothing chosen yet
        session.runtime().online_mode = c.online;
        session.runtime().lan_session = c.lan;
        EXPECT_EQ(host.lobby_present(), c.built);
        EXPECT_EQ(host.lobby_present(), c.built);
        EXPECT_EQ(opens, c.built ? 1 : 0);
        if (c.built) {
            EXPECT_EQ(host.lobby_channel_join(), 14);
            EXPECT_EQ(s.lobby->calls, std::vector<std::string>{"join_lobby_channel"});
        }
    }
}

// Leaving the online area and handing the lobby's records to the agent: the
// agent learns (+b73) that its load state's entries went, a count the
// online lobby cannot dispatch is refused, and the leave goes on to the
// lobby's own.
TEST(FrontendSessionLobby, LeavingOnlineAndTheLobbyRecordsToTheAgent) {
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
            Session s;
            auto session = s.make(true);
            GuiHost& host = *session;
            s.lobby->yes = c.online;
            s.lobby->status = c.pending;
            session->agent().state.message_count = c.entries;
            session->take_messages();  // the session's own start-up notes
            std::int32_t answer = -7;
            const std::string error = tovik::test::error_of([&] {
                answer = leave ? host.online_leave(4) : host.lobby_records_to_agent();
            });
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(session->agent().data.record[0xB73], c.flag);
            EXPECT_EQ(session->agent().state.message_count, c.entries_after);
            std::vector<std::string> expected{"is_online"};
            if (c.online) expected.push_back("pending_record_count");
            const std::vector<std::string> notes = session->take_messages();
            if (leave && c.error.empty()) {
                expected.push_back("leave_online");
                EXPECT_EQ(answer, 0);
                EXPECT_EQ(notes, std::vector<std::string>{"002ca640 online leave (port lobby)"});
            } else if (c.error.empty()) {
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
    std::vector<std::string> privacy{"earlier"};
    s.lobby->yes = false;
    EXPECT_EQ(host.policy_download(1, privacy), 0);
    EXPECT_EQ(session->take_messages(), (std::vector<std::string>{"004456d0 usage policy: 1 chunk(s) -> 1",
                                                                  "004456c0 privacy policy: 2 chunk(s) -> 0"}));
}

}  // namespace frontend_session_lobby_test
