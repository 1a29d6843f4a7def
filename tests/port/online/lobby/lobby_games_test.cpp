// Online games against scripted answers: creating, joining directly, on the
// console game's wire and through the relay, the reports, the end of the
// level, leaving, and the relay ticket kept in the shared link. The two
// LAN sessions meet on the in-process loopback network on a made-up clock.

#include "lobby_games_fixture.h"

#include "online_fields.h"

namespace lobby_games_test {

using namespace lobby_host_fixture;
using namespace lobby_games_fixture;
using tovik::CallbackResult;
using tovik::OnlineLobbyHost;
using tovik::lan::LanSession;

TEST_F(LobbyHostServerGames, CreateJoinDirectlyReportAndLeave) {
    auto host_lan = session(kHostIp);
    auto guest_lan = session(kGuestIp);
    auto host = room_host(host_lan);
    auto guest = room_host(guest_lan);
    host->game_password = "hush";

    script(*host, 253, {{34, created(4242)}});
    ASSERT_EQ(host->create_game(5, 4, 1), 1) << host->last_error();
    EXPECT_EQ(host->pending_request(), 1);
    const std::uint16_t port = host_lan->transport->local_port();
    EXPECT_EQ(port, 3658);
    EXPECT_EQ(next_result({host.get()}, *host), (CallbackResult{1, 0}));
    EXPECT_EQ(host->current_world(), 4242u);
    EXPECT_EQ(host->lobby_state(), 10);
    EXPECT_TRUE(logged(*host,
                       "online: CreateGame sent: mission 5, agents 4, filter 1, LAN game "
                       "port 3658"));
    EXPECT_TRUE(logged(*host, "online: HostEndpoint: world 4242, UDP port 3658"));
    EXPECT_TRUE(logged(*host,
                       "online: game 4242 created, LAN game port 3658 sent (HostEndpoint), "
                       "password-protected (port-only) (callback a3 1)"));
    EXPECT_TRUE(logged(*host,
                       "online: connection notice (port-only): Connection: hosting on UDP "
                       "3658 (port mapping off - see the port-forward guide)"));
    EXPECT_EQ(host->create_game(5, 4, 1), 0);  // state 10
    EXPECT_EQ(host->last_error(), 49);

    // The guest's first JoinGame is refused for the password; the next join clears it.
    script(*guest, 35, {{36, join_answer(-978)}});
    ASSERT_EQ(guest->join_game(4242), 1);
    EXPECT_EQ(guest->lobby_state(), 6);
    EXPECT_EQ(next_result({guest.get()}, *guest), (CallbackResult{0, kJoinRefused}));
    EXPECT_TRUE(guest->join_refused_for_password());
    EXPECT_TRUE(logged(*guest, "online: JoinGame status -978 (the game password) (callback a3 0)"));

    guest->set_join_password("hush");
    script(*guest, 35, {{36, join_answer(0, 0, "10.0.0.1", port)}});
    ASSERT_EQ(guest->join_game(4242), 1);
    EXPECT_FALSE(guest->join_refused_for_password());
    EXPECT_TRUE(
        logged(*guest, "online: JoinGame sent: world 4242 (with a game password, port-only)"));
    EXPECT_EQ(next_result({host.get(), guest.get()}, *guest), (CallbackResult{1, 0}));
    EXPECT_EQ(guest->join_route(), "direct");
    EXPECT_EQ(guest->current_world(), 4242u);
    EXPECT_TRUE(
        logged(*guest, "online: JoinGame accepted: LAN JOIN_REQ to 10.0.0.1:3658 (direct)"));
    EXPECT_TRUE(logged(*guest, "online: in-level path: direct to the host"));

    // Reports: one PlayerReport per 15 s, the host's WorldReport with the
    // players; the guest's clock moves only with the offset.
    const auto base = std::chrono::steady_clock::now();
    guest->clock = [base, this] { return base + std::chrono::milliseconds(offset_ms); };
    guest->send_reports();
    offset_ms = 14999;
    guest->send_reports();
    int reports = 0;
    for (const auto& line : (logged(*guest, ""), log_)) {
        reports += line.starts_with("online: PlayerReport, world 4242: ") ? 1 : 0;
    }
    EXPECT_EQ(reports, 1);
    offset_ms = 15000;
    guest->send_reports();
    reports = 0;
    for (const auto& line : (logged(*guest, ""), log_)) {
        reports += line.starts_with("online: PlayerReport, world 4242: ") ? 1 : 0;
    }
    EXPECT_EQ(reports, 2);
    EXPECT_TRUE(logged(*guest, "online: in game 4242"));
    run({host.get(), guest.get()},
        [&] { return host_lan->transport->connected_peers().size() == 1; });
    // Anyone else who reaches the game's port, without what the lobby
    // handed the guest, is refused for the password.
    auto outsider = session(0x0A000003u);
    ASSERT_TRUE(outsider->join_at({kHostIp, port}, "outsider"));
    run({host.get(), guest.get()}, [&] {
        outsider->poll();
        return outsider->join_status() != 1;
    });
    EXPECT_EQ(outsider->join_status(), 3);
    EXPECT_EQ(outsider->transport->refusal_text(), tovik::lan::kWrongPasswordText);
    EXPECT_EQ(host_lan->transport->connected_peers().size(), 1u);
    offset_ms = 17000;
    host->send_reports();
    EXPECT_TRUE(logged(*host, "online: in game 4242 (host)"));
    EXPECT_TRUE(logged(*host, "online: WorldReport, world 4242: 2 player(s), 0 s, status 1"));

    host->level_ended(true);
    host->level_ended(true);
    int ends = 0;
    for (const auto& line : (logged(*host, ""), log_)) {
        ends += line == "online: the level ended (completed)" ? 1 : 0;
    }
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(host->lobby_state(), 9);
    EXPECT_EQ(host->lobby_lost_code(), std::nullopt);
    EXPECT_EQ(guest->lobby_lost_code(), std::nullopt);
    guest->client().connection().close();
    EXPECT_EQ(guest->lobby_lost_code(), std::optional<std::int32_t>(10));

    seen(*host);
    host->leave_game();
    EXPECT_TRUE(logged(*host, "online: game 4242 left"));
    EXPECT_TRUE(saw(seen(*host), 0xF051));
    EXPECT_FALSE(host_lan->transport);
    EXPECT_EQ(host->current_world(), 0u);
}

// A password-protected game, with the server announcing it on the port's
// own wire or on the console game's: joiners without the password and with
// a wrong one are refused and asked for it, the one with it plays, and the
// host plays on through the refusals.
TEST_F(LobbyHostServerGames, APasswordProtectedGameAdmitsOnlyItsPasswordOnEitherWire) {
    struct Case {
        const char* what;
        std::string password;
        CallbackResult result;
        bool asked_for_password;
        std::string line;
    };
    for (const std::uint32_t kind : {0u, 2u}) {
        const std::string wire = kind == 2 ? "console wire: " : "own wire: ";
        auto host_lan = session(kHostIp);
        auto host = room_host(host_lan, 0x111 | (kind == 2 ? kOriginalWire : 0));
        host->game_password = "hush";
        script(*host, 253, {{34, created(700 + kind)}});
        ASSERT_EQ(host->create_game(5, 4, 1), 1) << wire;
        ASSERT_EQ(next_result({host.get()}, *host), (CallbackResult{1, 0})) << wire;
        // The console's wire carries no password, so the game is not hosted on it.
        EXPECT_FALSE(host_lan->transport->is_console_wire()) << wire;
        const std::uint16_t port = host_lan->transport->local_port();
        const Case cases[] = {
            {"no password", "", {0, kind == 2 ? kJoinLost : kJoinRefused}, kind != 2,
             kind == 2 ? "online: the original-wire join had no answer (rt_p2p) (callback a3 0)"
                       : "online: the LAN join was refused (JOIN_NAK) (the game password) "
                         "(callback a3 0)"},
            {"a wrong password", "nope", {0, kJoinRefused}, true,
             "online: the LAN join was refused (JOIN_NAK) (the game password) (callback a3 0)"},
            {"its password", "hush", {1, 0}, false,
             "online: joined game " + std::to_string(700 + kind) +
                 " (LAN JOIN_ACK, client index 1, direct) (callback a3 1)"},
        };
        for (const Case& c : cases) {
            auto guest_lan = session(kGuestIp);
            auto guest = room_host(guest_lan);
            guest->set_join_password(c.password);
            script(*guest, 35, {{36, join_answer(0, kind, "10.0.0.1", port)}});
            ASSERT_EQ(guest->join_game(700 + kind), 1) << wire << c.what;
            EXPECT_EQ(next_result({host.get(), guest.get()}, *guest), c.result) << wire << c.what;
            EXPECT_EQ(guest->join_refused_for_password(), c.asked_for_password) << wire << c.what;
            EXPECT_TRUE(logged(*guest, c.line)) << wire << c.what;
            EXPECT_TRUE(host_lan->is_hosting()) << wire << c.what;
            EXPECT_EQ(host_lan->transport->connected_peers().size(), c.result.status == 1 ? 1u : 0u)
                << wire << c.what;
            if (c.result.status == 1) {
                break;
            }
            guest->end_join();  // what the join screen does before asking again
        }
        if (kind == 2) {
            EXPECT_TRUE(logged(*host,
                               "online: the game has a password, so it is hosted on the port's "
                               "own wire on UDP 3658: only this port's clients can join"));
        }
        host->leave_game();
    }
}

TEST_F(LobbyHostServerGames, CreationFailures) {
    auto lan = session(kHostIp);
    auto host = room_host(lan);
    host->game_port = 3700;
    EXPECT_EQ(host->create_game(1, 5, 0), 0);
    EXPECT_EQ(host->last_error(), 50);
    const long port_line = position(*host,
                                    "online: game port 3700 could not be opened (in use?): a "
                                    "system-picked port instead (online_game_port)");
    const long failed = position(*host,
                                 "online: create: the LAN game could not be hosted "
                                 "(callback a3 0)");
    EXPECT_GE(port_line, 0);
    EXPECT_GT(failed, port_line);
    EXPECT_EQ(host->take_callback_result(), (CallbackResult{0, kCreateFailed}));
    EXPECT_EQ(lan->config.game_port, 3658);

    // The wanted port is taken: hosting moves to a system-picked one.
    auto taken = network->factory(kHostIp)();
    ASSERT_TRUE(taken->open(3700, {}));
    script(*host, 253, {{34, Bytes(31, 0)}});  // too short: status -1
    ASSERT_EQ(host->create_game(1, 2, 0), 1);
    EXPECT_NE(lan->transport->local_port(), 3700);
    EXPECT_EQ(lan->config.game_port, 3658);
    EXPECT_EQ(next_result({host.get()}, *host), (CallbackResult{0, kCreateFailed}));
    EXPECT_TRUE(logged(*host, "online: CreateGame status -1 (callback a3 0)"));
    EXPECT_FALSE(lan->transport);

    // A create while a join waits is refused.
    script(*host, 35, {});
    ASSERT_EQ(host->join_game(9), 1);
    EXPECT_EQ(host->create_game(1, 2, 0), 0);
    EXPECT_EQ(host->last_error(), 49);
    EXPECT_TRUE(logged(*host, "online: create refused (state 6)"));
}

// The front end waits for a created game's answer: a lobby that goes
// before it answers (left, or its connection closed) must still give one,
// or the wait never ends.
TEST_F(LobbyHostServerGames, ACreationTheLobbyLeftUnansweredFails) {
    auto lan = session(kHostIp);
    auto host = room_host(lan);
    script(*host, 253, {});  // the server takes the request and never answers
    ASSERT_EQ(host->create_game(1, 2, 0), 1);
    ASSERT_TRUE(lan->transport);
    EXPECT_FALSE(host->take_callback_result());  // still waiting
    host->leave_online();
    EXPECT_EQ(host->take_callback_result(), (CallbackResult{0, kCreateFailed}));
    EXPECT_TRUE(logged(*host,
                       "online: the lobby connection closed before CreateGame was answered (callback a3 0)"));
    EXPECT_FALSE(lan->transport);  // the game hosted for it is closed
    EXPECT_FALSE(host->take_callback_result());  // answered once
}

// A lobby that stays connected and never answers the creation: the wait
// ends once the lobby client's answer time has passed, not before, with a
// refusal the screen shows, and the game hosted for it closed.
TEST_F(LobbyHostServerGames, ACreationTheLobbyNeverAnswersFailsAfterTheAnswerTime) {
    auto lan = session(kHostIp);
    auto host = room_host(lan);  // the answer time is 20000 ms
    // A clock that moves only when the test moves it.
    const auto start = std::chrono::steady_clock::now();
    host->clock = [this, start] { return start + std::chrono::milliseconds(offset_ms); };
    script(*host, 253, {});
    ASSERT_EQ(host->create_game(1, 2, 0), 1);
    offset_ms = 20000;  // exactly the answer time: still waiting
    host->poll();
    EXPECT_FALSE(host->take_callback_result());
    EXPECT_TRUE(lan->transport);
    offset_ms = 20001;
    host->poll();
    EXPECT_EQ(host->take_callback_result(), (CallbackResult{0, kCreateFailed}));
    EXPECT_TRUE(logged(*host, "online: CreateGame unanswered after 20000 ms: the game is given up (callback a3 0)"));
    EXPECT_FALSE(lan->transport);
    EXPECT_EQ(host->pending_request(), 0);
    host->poll();
    EXPECT_FALSE(host->take_callback_result());  // answered once
    // The lobby is still there: a new creation goes out and is answered.
    script(*host, 253, {{34, created(4343)}});
    ASSERT_EQ(host->create_game(1, 2, 0), 1);
    EXPECT_EQ(next_result({host.get()}, *host), (CallbackResult{1, 0}));
}

TEST_F(LobbyHostServerGames, JoinRoutesWithoutAHost) {
    auto lan = session(kGuestIp);
    auto guest = room_host(lan);
    struct Case {
        const char* what;
        Bytes reply;
        CallbackResult result;
        std::string line;
    };
    const Case cases[] = {
        {"bad address",
         join_answer(0, 0, "10.0.0.1x", 3658),
         {0, kJoinLost},
         "online: the LAN join to 10.0.0.1x:3658 could not start (callback a3 0)"},
        {"short answer",
         Bytes(187, 0),
         {0, kJoinRefused},
         "online: JoinGame status -1 (callback a3 0)"},
        {"no answer from the host",
         join_answer(0, 0, "10.0.0.9", 3658),
         {0, kJoinLost},
         "online: the LAN join had no answer (callback a3 0)"},
        {"original wire, no answer",
         join_answer(0, 2, "10.0.0.9", 0),
         {0, kJoinLost},
         "online: the original-wire join had no answer (rt_p2p) (callback a3 0)"},
    };
    for (const Case& c : cases) {
        guest->end_join();
        script(*guest, 35, {{36, c.reply}});
        ASSERT_EQ(guest->join_game(77), 1) << c.what;
        EXPECT_EQ(next_result({guest.get()}, *guest), c.result) << c.what;
        EXPECT_TRUE(logged(*guest, c.line)) << c.what;
        lan->leave();
    }
    EXPECT_TRUE(logged(*guest,
                       "online: JoinGame accepted: the game runs on the original wire "
                       "(ConnectInfo Type 2): rt_p2p connect to 10.0.0.9:3658 "
                       "(OriginalTransport, rt_udp + rt_p2p)"));
    EXPECT_TRUE(logged(*guest, "online: join 77 abandoned"));
}

Bytes ticket(std::uint32_t virtual_address, unsigned char fill) {
    Bytes out;
    tovik::online::ByteWriter writer(out);
    writer.write_u16(40000);
    writer.write_u32(virtual_address);
    writer.write_string16(std::string(16, static_cast<char>(fill)));
    return out;
}

Bytes relay_peer(std::uint32_t id, std::uint32_t virtual_address) {
    Bytes out;
    tovik::online::ByteWriter writer(out);
    writer.write_u32(id);
    writer.write_u32(virtual_address);
    writer.write_u16(47525);
    return out;
}

TEST_F(LobbyHostServerGames, RelayTicketAndRelayJoins) {
    auto link = std::make_shared<tovik::RelayLink>();
    auto lan = session(kGuestIp, link);
    auto guest = room_host(lan);
    guest->set_relay(OnlineLobbyHost::RelayMode::Auto, link);
    auto& connection = guest->client().connection();
    connection.dispatch({0xF070, ticket(0xC6120005, 'a')});
    guest->poll();
    ASSERT_TRUE(link->active);
    const std::uint32_t generation = link->generation;
    EXPECT_TRUE(logged(*guest,
                       "online: relay ticket: tovik_server's relay at 127.0.0.1:40000, "
                       "virtual address 198.18.0.5 (port-only, online_relay=auto)"));
    connection.dispatch({0xF070, ticket(0xC6120005, 'a')});
    guest->poll();
    EXPECT_EQ(link->generation, generation);
    connection.dispatch({0xF070, ticket(0xC6120006, 'a')});
    guest->poll();
    EXPECT_GT(link->generation, generation);
    EXPECT_EQ(link->virtual_address, 0xC6120006u);

    // Force with no relay peer: the direct route is still tried.
    guest->set_relay(OnlineLobbyHost::RelayMode::Force, link);
    script(*guest, 35, {{36, join_answer(0, 0, "10.0.0.9", 3658)}});
    ASSERT_EQ(guest->join_game(88), 1);
    run({guest.get()}, [&] { return guest->pending_request() != 2; });
    EXPECT_TRUE(logged(*guest, "online: no relay address for game 88 (online_relay=force)"));
    EXPECT_EQ(guest->join_route(), "direct");
    guest->end_join();

    // Auto: the direct join gets no answer, then the relay carries the join.
    guest->set_relay(OnlineLobbyHost::RelayMode::Auto, link);
    connection.dispatch({0xF071, relay_peer(89, 0xC6120007)});
    script(*guest, 35, {{36, join_answer(0, 0, "10.0.0.9", 3658)}});
    ASSERT_EQ(guest->join_game(89), 1);
    run({guest.get()}, [&] { return guest->join_route() == "relay"; });
    EXPECT_TRUE(logged(*guest,
                       "online: JoinGame accepted: LAN JOIN_REQ to 10.0.0.9:3658 (direct, "
                       "the relay if it has no answer)"));
    EXPECT_TRUE(logged(*guest,
                       "online: JoinGame accepted: LAN JOIN_REQ via tovik_server's relay "
                       "to 198.18.0.7:47525 (the direct join had no answer)"));
    EXPECT_EQ(guest->pending_request(), 3);

    link->sent_datagrams = 3;
    link->sent_bytes = 120;
    guest->leave_game();
    EXPECT_GE(link->sent_datagrams, 3u);
    EXPECT_TRUE(logged(*guest, "online: relay counters: " + std::to_string(link->sent_datagrams) +
                                   " datagram(s) sent (" + std::to_string(link->sent_bytes) +
                                   " bytes), 0 received (0 bytes)"));
    EXPECT_TRUE(logged(*guest, "online: game 89 left"));

    // Off: a ticket is ignored.
    guest->set_relay(OnlineLobbyHost::RelayMode::Off, link);
    const std::uint32_t before = link->generation;
    connection.dispatch({0xF070, ticket(0xC6120009, 'b')});
    guest->poll();
    EXPECT_EQ(link->generation, before);

    guest->leave_online();
    EXPECT_FALSE(link->active);
    guest.reset();
    EXPECT_FALSE(link->log);  // the host's sink went with it
}

// A joiner holding a password tries the own wire first; a console-wire
// host does not answer there, and the join goes on over the console's wire.
TEST_F(LobbyHostServerGames, ConsoleWireGameAndItsLevel) {
    for (const std::string password : {"", "hush"}) {
        auto host_lan = session(kHostIp);
        auto guest_lan = session(kGuestIp);
        auto host = room_host(host_lan, 0x111 | kOriginalWire);
        auto guest = room_host(guest_lan, 0x111 | kOriginalWire);
        script(*host, 253, {{34, created(515)}});
        ASSERT_EQ(host->create_game(3, 2, 0), 1);
        EXPECT_TRUE(host_lan->transport->is_console_wire());
        EXPECT_EQ(next_result({host.get()}, *host), (CallbackResult{1, 0}));
        EXPECT_TRUE(logged(*host,
                           "online: the game is hosted on the original wire (rt_udp + rt_p2p, "
                           "cap::OriginalWire) on UDP 3658: VQ3 / DOVIX clients can join"));

        guest->set_join_password(password);
        script(*guest, 35, {{36, join_answer(0, 2, "10.0.0.1", 0)}});
        ASSERT_EQ(guest->join_game(515), 1);
        run({host.get(), guest.get()}, [&] { return guest->pending_request() == 4; });
        EXPECT_EQ(guest->current_world(), 515u) << password;
        EXPECT_EQ(guest->join_route(), "original") << password;
        EXPECT_EQ(logged(*guest,
                         "online: the own-wire join had no answer: rt_p2p connect to "
                         "10.0.0.1:3658 (OriginalTransport, rt_udp + rt_p2p)"),
                  !password.empty());
        Bytes level{2, 62, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0};
        EXPECT_EQ(host_lan->transport->send(guest_lan->transport->local_index(), level, 0), 0u);
        std::optional<std::int32_t> announced;
        run({host.get(), guest.get()},
            [&] { return (announced = guest->take_level_announcement()).has_value(); });
        EXPECT_EQ(announced, std::optional<std::int32_t>(7));
        EXPECT_EQ(guest->pending_request(), 0);
        EXPECT_EQ(guest->take_callback_result(), std::nullopt);
        host->leave_game();
        guest->leave_game();
    }
}

TEST_F(LobbyHostServerGames, LeavingTheServerDuringAGame) {
    auto lan = session(kHostIp);
    auto host = room_host(lan);
    script(*host, 253, {{34, created(600)}});
    ASSERT_EQ(host->create_game(1, 2, 0), 1);
    ASSERT_EQ(next_result({host.get()}, *host), (CallbackResult{1, 0}));
    seen(*host);
    host->leave_online();
    const long reset = position(*host,
                                "online: the lobby was reset in game 600; the game goes on "
                                "without it");
    EXPECT_GE(reset, 0);
    EXPECT_LT(reset, position(*host, "online: left the server"));
    EXPECT_EQ(host->current_world(), 0u);
    EXPECT_EQ(host->lobby_state(), 0);
    EXPECT_TRUE(lan->transport);  // the LAN game goes on
}

}  // namespace lobby_games_test
