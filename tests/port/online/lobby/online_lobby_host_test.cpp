// The lobby host's own behaviour: its answers before a session, the sign-in
// statuses and registration against scripted answers, leaving the server,
// system messages and the message list, and the game room's lists and chat.

#include "lobby_host_fixture.h"

namespace online_lobby_host_test {

using namespace lobby_host_fixture;
using tovik::OnlineLobbyHost;

// A host that can never get a session: port 0 is refused as a server address, so online_start()
// fails before any connection and the offline tests see the host's fixed answers alone.
OnlineLobbyHost offline_host() {
    tovik::online::LobbyClientOptions options;
    options.server = "127.0.0.1:0";
    return OnlineLobbyHost(options);
}

TEST(LobbyHostOffline, FixedAnswersAndRefusalsWithoutASession) {
    OnlineLobbyHost host = offline_host();
    EXPECT_FALSE(host.is_online());
    EXPECT_FALSE(host.online_start());
    EXPECT_EQ(host.take_log_lines(),
              std::vector<std::string>{"online: start failed: bad server address '127.0.0.1:0'"});
    EXPECT_TRUE(host.take_log_lines().empty());

    // Without a session there is one fixed universe. It is selected by index 0 but carries the id
    // 1, which is also the default.
    EXPECT_TRUE(host.request_universes());
    EXPECT_TRUE(host.select_universe(0));
    EXPECT_FALSE(host.select_universe(1));
    EXPECT_EQ(host.default_universe(), 1);
    EXPECT_EQ(host.universe_text(), "");
    EXPECT_EQ(host.pending_record_count(), 0);
    EXPECT_EQ(host.poll_notices(), std::nullopt);
    EXPECT_FALSE(host.poll_state());
    std::vector<tovik::UniverseEntry> universes{{5, "old"}};
    EXPECT_FALSE(host.connect_universe_server(1, universes));
    EXPECT_EQ(universes.size(), 1u);
    EXPECT_TRUE(host.list_universes(universes));
    EXPECT_EQ(universes, (std::vector<tovik::UniverseEntry>{{1, "tovik_server"}}));

    std::vector<tovik::ConnectionRow> rows;
    std::vector<tovik::NetworkConfigEntry> entries;
    EXPECT_EQ(host.network_config_list(rows, entries), 1);
    EXPECT_EQ(rows, (std::vector<tovik::ConnectionRow>{{1, "tovik_server 127.0.0.1:0"}}));
    EXPECT_EQ(entries,
              (std::vector<tovik::NetworkConfigEntry>{{"ZOLVANKREESH ONLINE QA", "tovik_server"}}));

    host.set_lobby_state(5);
    EXPECT_EQ(host.lobby_state(), 0);  // not signed in: 0, and 0 stays stored
    host.set_lobby_state(5);
    host.poll();  // no session: nothing moves
    EXPECT_TRUE(host.take_log_lines().empty());

    // One call that must be refused, with its return value, last_error() and complete log output.
    // An empty list of lines means that the call must log nothing.
    struct Case {
        const char* what;
        std::function<std::int32_t()> call;
        std::int32_t result;
        std::int32_t error;
        std::vector<std::string> lines;
    };
    // One byte over the longest name the lookup takes: 32 bytes end in error 34, while the 31
    // bytes of the third case pass the length check and end in error 1 for want of a session.
    const std::string long_name(32, 'n');
    // The order matters, because the cases share one host and a state set in one stays for those
    // after it. The lambdas capture the host by reference and run only in the loop below. Mission
    // 0xFFFFFFFF is logged as -1, so the number is printed signed.
    const Case cases[] = {
        {"lookup in state 4",
         [&] {
             host.set_lobby_state(4);
             return std::int32_t(host.on_account_get_id("x"));
         },
         -1,
         35,
         {}},
        {"lookup of 32 bytes",
         [&] {
             host.set_lobby_state(5);
             return std::int32_t(host.on_account_get_id(long_name));
         },
         -1,
         34,
         {}},
        {"lookup signed out",
         [&] { return std::int32_t(host.on_account_get_id(std::string(31, 'n'))); },
         -1,
         1,
         {}},
        {"lobby channel",
         [&] { return host.join_lobby_channel(); },
         0,
         1,
         {"online: the lobby channel was not joined (not signed in to the lobby server)"}},
        {"mission 9",
         [&] { return host.join_mission_channel(9); },
         0,
         1,
         {"online: mission 9 refused"}},
        {"mission -1",
         [&] { return host.join_mission_channel(0xFFFFFFFF); },
         0,
         1,
         {"online: mission -1 refused"}},
        {"game room",
         [&] {
             // State 9 also serves the create case that follows, whose log line names it.
             host.set_lobby_state(9);
             return host.enter_game_room();
         },
         0,
         1,
         {"online: game room refused (state 9)"}},
        {"create",
         [&] { return host.create_game(1, 2, 0); },
         0,
         49,
         {"online: create refused (state 9)"}},
        {"join", [&] { return host.join_game(12); }, 0, 1, {"online: join 12 refused"}},
        {"chat",
         [&] {
             host.set_lobby_state(5);
             return host.send_chat("hi", 0);
         },
         0,
         36,
         {"online: chat refused (state 5)"}},
        {"contacts",
         [&] { return host.open_contacts(); },
         0,
         33,
         {"online: contacts refused (state 5)"}},
        {"invite -1", [&] { return host.invite_contact(-1); }, 0, 29, {}},
        {"invite signed out", [&] { return host.invite_contact(7); }, 0, 1, {}},
        {"remove -1", [&] { return host.remove_contact(-1); }, 0, 41, {}},
        {"remove signed out", [&] { return host.remove_contact(7); }, 0, 1, {}},
        {"cell of 33 bytes", [&] { return host.create_cell(std::string(33, 'c')); }, 0, 27, {}},
        {"cell without answer", [&] { return host.create_cell(std::string(32, 'c')); }, 0, 2, {}},
        {"cell leave", [&] { return host.leave_cell(); }, 0, 1, {}},
        {"cell invite", [&] { return host.invite_to_cell(5); }, 0, 32, {}},
        {"cell removal", [&] { return host.remove_cell_member(5); }, 0, 32, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.what;
        EXPECT_EQ(host.last_error(), c.error) << c.what;
        EXPECT_EQ(host.take_log_lines(), c.lines) << c.what;
    }

    EXPECT_EQ(host.message(-1), std::nullopt);
    EXPECT_EQ(host.message(0), std::nullopt);
    host.mark_message_read(0);
    host.answer_message(0, true);
    EXPECT_FALSE(host.messages_changed());
    EXPECT_EQ(host.take_callback_result(), std::nullopt);
    EXPECT_EQ(host.lobby_lost_code(), std::nullopt);
    EXPECT_EQ(host.cell_name_by_id(-1), tovik::CellNameLookup{});
}

TEST(LobbyHostOffline, PortMappingOffAndLoopbackNeedNoTask) {
    OnlineLobbyHost host = offline_host();
    host.portmap_start(3658);  // off: only a notice, which needs a server's grant
    EXPECT_FALSE(host.portmap_task_held());
    EXPECT_TRUE(host.take_log_lines().empty());
    // Switched on, but the default options stand for a loopback socket: the start is skipped with
    // a log line and still creates no task.
    host.set_port_mapping(true, true, tovik::online::PortMapOptions{});
    host.portmap_start(3658);
    EXPECT_FALSE(host.portmap_task_held());
    EXPECT_EQ(host.take_log_lines(),
              std::vector<std::string>{"online: port mapping (UPnP / PCP / NAT-PMP) skipped: the "
                                       "game socket is bound to loopback (--lan-address)"});
    host.portmap_release();
    EXPECT_TRUE(host.take_log_lines().empty());
}

// A 196-byte AccountLogin answer. The account id at offset 28 is filled in only for status 0; a
// refusal carries 0 there whatever the caller passed.
Bytes login_answer(std::int32_t status, std::uint32_t account = 501) {
    Bytes out = answer(196, status);
    return put(out, 28, status == 0 ? account : 0);
}

TEST_F(LobbyHostServer, SignInStatusesGiveTheirCodes) {
    struct Case {
        std::vector<std::int32_t> statuses;  // the answers to the AccountLogin requests
        std::int32_t result;
        std::int32_t error;
        std::string line;
        bool logout;
    };
    // Status -997 gets one logout and one more login: followed by 0 it succeeds, followed by a
    // second -997 it ends in error 60. Status -991 sends a logout too but is not retried. It
    // shares error 1 with -5, which sends none.
    const Case cases[] = {
        {{-997, 0}, 1, 0, "online: logged in as 'agent', account 501", true},
        {{-997, -997}, 0, 60, "online: login 'agent' status -997 -> error 60", true},
        {{-998}, 0, 59, "online: login 'agent' status -998 -> error 59", false},
        {{-978}, 0, 58, "online: login 'agent' status -978 -> error 58", false},
        {{-991}, 0, 1, "online: login 'agent' status -991 -> error 1", true},
        {{-5}, 0, 1, "online: login 'agent' status -5 -> error 1", false},
    };
    for (const Case& c : cases) {
        const std::string label =
            std::to_string(c.statuses[0]) + "/" + std::to_string(c.statuses.back());
        // log_ outlives the hosts, so a line left from an earlier case could satisfy this one's
        // checks.
        log_.clear();
        auto host = make_host();
        for (const std::int32_t status : c.statuses) {
            // Each script answers one request of type 7 with a frame of type 8, so two statuses
            // serve the first login and its retry in that order.
            script(*host, 7, {{8, login_answer(status)}});
        }
        // Discards the frame types seen up to now, so that the logout check covers this login
        // alone.
        seen(*host);
        EXPECT_EQ(host->login("agent", "secret"), c.result) << label;
        EXPECT_EQ(host->last_error(), c.error) << label;
        EXPECT_TRUE(logged(*host, c.line)) << label;
        const auto types = seen(*host);
        EXPECT_EQ(saw(types, 21), c.logout) << label;
        if (c.statuses[0] == -997) {
            const long retry = position(*host,
                                        "online: 'agent' was logged in: logout and login "
                                        "again (00445a40)");
            EXPECT_GE(retry, 0) << label;
            EXPECT_LT(retry, position(*host, c.line)) << label;
        }
        // Neither the password nor the session key may reach the log, on success or on refusal.
        for (const auto& line : log_) {
            EXPECT_EQ(line.find("secret"), std::string::npos) << line;
            EXPECT_EQ(line.find(host->client().session_key()), std::string::npos) << line;
        }
        EXPECT_EQ(host->lobby_state(), c.result == 1 ? 9 : 0) << label;
    }

    auto host = make_host(0x111, 300);
    // An empty script takes the request and sends no answer, so the login ends by timeout with
    // error 2 instead of a status.
    script(*host, 7, {});
    EXPECT_EQ(host->login("agent", "secret"), 0);
    EXPECT_EQ(host->last_error(), 2);
    EXPECT_TRUE(logged(*host, "online: login 'agent' timed out: no AccountLogin response"));
}

TEST_F(LobbyHostServer, RegistrationAndAccountCheck) {
    auto host = make_host();
    struct Case {
        std::int32_t status;
        std::int32_t result;
        std::int32_t error;
        std::string line;
    };
    const Case cases[] = {
        {-999, 0, 61, "online: registration 'newbie' status -999 -> error 61"},
        {-4, 0, 11, "online: registration 'newbie' status -4 -> error 11"},
        {0, 1, 0, "online: account 'newbie' created"},
    };
    // One host serves the three attempts, so each must set last_error() afresh: the success has to
    // bring it back from 11 to 0.
    for (const Case& c : cases) {
        script(*host, 9, {{10, answer(32, c.status)}});
        EXPECT_EQ(host->register_account("newbie", "pw"), c.result);
        EXPECT_EQ(host->last_error(), c.error);
        EXPECT_TRUE(logged(*host, c.line)) << c.line;
    }
    seen(*host);
    // The script covers one request. The second check below gets the server's own answer and
    // succeeds.
    script(*host, 7, {{8, login_answer(-998)}});
    EXPECT_EQ(host->check_account("agent", "secret"), 0);
    EXPECT_FALSE(saw(seen(*host), 21));  // a refused check sends no logout
    EXPECT_EQ(host->check_account("agent", "secret"), 1);
    // A successful check has opened a login at the server, so it must log out again; the account
    // id staying 0 shows that the host itself is not signed in.
    EXPECT_TRUE(saw(seen(*host), 21));
    EXPECT_EQ(host->account_id(), 0u);
}

TEST_F(LobbyHostServer, SessionChannelsPoliciesAndLeaving) {
    auto host = signed_in_host();
    EXPECT_TRUE(logged(*host, "online: connected to " + server_ + " (server 'Python lobby')"));
    bool uploaded = false;
    for (const auto& line : log_) {
        uploaded |= line.starts_with("online: stats uploaded (login, status 0): ");
    }
    EXPECT_TRUE(uploaded);
    EXPECT_EQ(host->join_mission_channel(8), 1);
    EXPECT_TRUE(logged(*host, "online: mission 8 (the lobby's one channel)"));
    EXPECT_EQ(host->join_lobby_channel(), 1);
    EXPECT_EQ(host->lobby_state(), 4);
    host->leave_lobby_channel();
    EXPECT_EQ(host->lobby_state(), 9);
    EXPECT_TRUE(logged(*host, "online: lobby channel left"));

    // The entry already there must survive: download_policy() appends, so 1 kept plus 2 chunks
    // gives 3.
    std::vector<std::string> chunks{"kept"};
    EXPECT_TRUE(host->download_policy(true, chunks));
    EXPECT_EQ(chunks.size(), 3u);
    EXPECT_TRUE(logged(*host, "online: privacy policy, 2 chunk(s)"));
    std::vector<tovik::UniverseEntry> universes;
    EXPECT_TRUE(host->list_universes(universes));
    EXPECT_EQ(universes, (std::vector<tovik::UniverseEntry>{{1, "Python lobby"}}));
    host->poll_notices();
    EXPECT_TRUE(logged(*host, "online: notice 3: welcome notice"));

    seen(*host);
    host->leave_online();
    EXPECT_FALSE(host->is_online());
    EXPECT_TRUE(logged(*host, "online: left the server"));
    EXPECT_EQ(host->lobby_state(), 0);
}

// A server that floods notices between two reads: the newest are logged,
// control bytes made spaces, and what the connection let go is said once.
TEST_F(LobbyHostServer, NoticesTheConnectionLetGoAreSaidOnce) {
    auto host = signed_in_host();
    host->poll_notices();
    auto flood = [&](std::uint32_t first) {
        std::vector<LobbyFrame> frames;
        for (std::uint32_t i = first; i < first + 100; ++i) {
            Bytes out;
            tovik::online::ByteWriter writer(out);
            writer.write_u32(i);
            // The newline and the escape byte each become one space, so notice 36 is expected as
            // 'n36 forged [2J' and its text cannot start a log line of its own.
            writer.write_string16("n" + std::to_string(i) + "\nforged\x1b[2J");
            frames.push_back({0xF030, out});
        }
        frames.push_back({24, Bytes{}});  // comes after every notice
        push(*host, frames);
        // Reading before all 100 have arrived would empty the queue early and change the number
        // dropped.
        ASSERT_TRUE(host->client().connection().wait_frame(24, 20000));
        host->poll_notices();
    };
    // The connection keeps 64 notices: of 100, the first 36 (0 to 35) go, so 35 must be missing
    // and 36 is the oldest one logged.
    const std::string loss =
        "online: the server pushed notices faster than they were read: 36 dropped (the oldest "
        "past 64), 0 cut to 16384 bytes (said once)";
    flood(0);
    EXPECT_TRUE(logged(*host, loss));
    EXPECT_FALSE(logged(*host, "online: notice 35: n35 forged [2J"));
    EXPECT_TRUE(logged(*host, "online: notice 36: n36 forged [2J"));
    EXPECT_TRUE(logged(*host, "online: notice 99: n99 forged [2J"));
    // This flood overflows the queue again, but the count below must still find one loss line.
    flood(100);
    EXPECT_TRUE(logged(*host, "online: notice 199: n199 forged [2J"));
    int lines = 0;
    for (const auto& line : log_) {
        lines += line.starts_with("online: the server pushed notices") ? 1 : 0;
    }
    EXPECT_EQ(lines, 1);
}

TEST_F(LobbyHostServer, SystemMessagesAndTheMessageList) {
    auto host = signed_in_host();
    auto system = [](std::string text) {
        Bytes out{100, 0, 0, 0};
        out.insert(out.end(), text.begin(), text.end());
        return LobbyFrame{4124, out};
    };
    auto& connection = host->client().connection();
    connection.dispatch({4124, Bytes{1, 2}});  // too short: no line
    connection.dispatch(system("a\tb"));
    // 128 bytes: the sender's id at 24, a 32-byte name at 28, a number at 60 and a 64-byte text at
    // 64, which ends the record exactly.
    Bytes private_line(128, 0);
    put(private_line, 24, 77);
    put_text(private_line, 28, 32, "whisperer");
    put(private_line, 60, 1);
    put_text(private_line, 64, 64, "psst");
    connection.dispatch({60, private_line});
    // The host has not entered the game room, so the private line is kept as a lobby message of
    // kind 9.
    host->poll();
    EXPECT_TRUE(
        logged(*host, "online: private chat from whisperer outside the room: lobby message 9"));
    bool system_logged = false;
    for (const auto& line : log_) {
        system_logged |= line.starts_with("online: system message 'a|b'");
    }
    EXPECT_TRUE(system_logged);

    // The list may already hold other messages, so the test works on the last entry and on
    // differences in the count.
    const std::size_t count = host->message_count();
    ASSERT_GE(count, 1u);
    const auto last = host->message(static_cast<std::int32_t>(count - 1));
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, (tovik::LobbyMessage{9, 77, "whisperer", "psst", false}));
    host->mark_message_read(static_cast<std::int32_t>(count - 1));
    EXPECT_TRUE(host->message(static_cast<std::int32_t>(count - 1))->read);
    // Cleared first so that the flag found set below can only come from the answer, which takes
    // the message off the list.
    host->set_messages_changed(false);
    seen(*host);
    host->answer_message(static_cast<std::int32_t>(count - 1), true);
    EXPECT_EQ(host->message_count(), count - 1);
    EXPECT_TRUE(host->messages_changed());
    EXPECT_TRUE(logged(*host, "online: message " + std::to_string(count - 1) + " answered 1"));
    EXPECT_FALSE(saw(seen(*host), 260));  // a kind-9 message sends nothing
}

// A 112-byte list row. The numbers at 96 and 104 come back as the last two fields of a
// GameListEntry, and byte 108 marks the final row.
Bytes game_row(std::uint32_t world, const std::string& text, bool last) {
    Bytes out = answer(112);
    put(out, 28, world);
    put_text(out, 32, 64, text);
    put(out, 96, 1);
    put(out, 104, 2);
    out[108] = last ? 1 : 0;
    return out;
}

Bytes player_row(std::uint32_t account, const std::string& name, bool last) {
    Bytes out = answer(208);
    put(out, 28, account);
    put_text(out, 32, 32, name);
    out[204] = last ? 1 : 0;
    return out;
}

TEST_F(LobbyHostServer, GameRoomListsBadgesAndChat) {
    auto host = signed_in_host();
    host->platform_badges = true;
    ASSERT_EQ(host->enter_game_room(), 1);
    EXPECT_EQ(host->lobby_state(), 5);
    script(*host, 220,
           {{221, player_row(501, "agent", false)}, {221, player_row(502, "other", true)}});
    // Four frames make two games. The 111-byte frame is one byte short of a row and is skipped;
    // the final one has 1 at offset 24 and only ends the list. A text that is not a game name is
    // kept without a badge.
    script(*host, 41,
           {{42, game_row(31, "other\t2\t5\t0\t502", false)},
            {42, game_row(32, "not a game name", false)},
            {42, Bytes(111, 0)},
            {42, [] {
                 Bytes end = game_row(0, "", true);
                 return put(end, 24, 1);
             }()}});
    host->set_room_list_kind(1);
    EXPECT_TRUE(tovik::test::eventually([&] {
        host->poll();
        return host->game_list().generation == 1 && host->player_list().generation == 1;
    }));
    // The badge list gives 502 platform 5 ("NSW"); the own account is PC.
    EXPECT_EQ(host->game_list().rows,
              (std::vector<tovik::GameListEntry>{{31, "[NSW] other\t2\t5\t0\t502", 1, 2},
                                                 {32, "not a game name", 1, 2}}));
    EXPECT_TRUE(logged(*host, "online: game list: 2 game(s)"));
    EXPECT_TRUE(logged(*host, "online: player list: 2 player(s): [PC] agent, [NSW] other"));
    EXPECT_EQ(host->player_platform_tag("OTHER"), std::optional<std::string>("NSW"));
    // With a limit of 5 the badge cannot be added: '[PC] agent' is 10 characters, so the name
    // comes back bare.
    EXPECT_EQ(host->badge_name("agent", 501, 5), "agent");  // too wide for the badge

    EXPECT_EQ(host->send_chat("", 0), 0);
    EXPECT_EQ(host->send_chat("hello room", 0), 1);
    EXPECT_TRUE(logged(*host, "online: chat sent: hello room"));
    std::vector<tovik::ChatRecord> chat;
    EXPECT_TRUE(tovik::test::eventually([&] {
        // Each take empties the host's records, and the two lines can come in different passes, so
        // they are gathered here.
        for (auto& record : host->take_chat_records()) {
            chat.push_back(std::move(record));
        }
        return chat.size() >= 2;
    }));
    EXPECT_EQ(chat[0], (tovik::ChatRecord{0, "[PC] agent", "hello room", false}));
    EXPECT_EQ(chat[1], (tovik::ChatRecord{0, "echo", "hello room", false}));

    host->set_lobby_state(10);
    host->leave_game_room();
    EXPECT_EQ(host->lobby_state(), 10);
    EXPECT_TRUE(host->game_list().rows.empty());
    // Leaving clears the lists and counts as a new generation, 1 to 2, so a reader can notice the
    // change.
    EXPECT_EQ(host->player_list().generation, 2u);
    // leave_game_room() keeps a state already set for somewhere else, 4 here as 10 above.
    host->set_lobby_state(4);
    host->leave_game_room();
    EXPECT_EQ(host->lobby_state(), 4);
}

}  // namespace online_lobby_host_test
