// The lobby client against the Python lobby server (lobby_server.py, its
// LobbySession): the start sequence and its failures, every awaited call with
// its answer rules, multi-frame answers and the server's own messages.

#include "lobby_client.h"

#include "online_fields.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace lobby_client_test {

using namespace tovik::online;
using Bytes = std::vector<unsigned char>;

std::string hex_of(std::span<const unsigned char> bytes) {
    return hex_lower(bytes);
}

// Builds a record with the current version in byte 0 and the rank in byte 1, zeros elsewhere. The
// tests tell records apart by block[1], so each gives its block a different rank.
Bytes agent_block(std::uint8_t rank) {
    Bytes block(kAgentRecordSize, 0);
    block[0] = kAgentRecordVersion;
    block[1] = rank;
    return block;
}

// Needs no server: each case fails on the address text or the name lookup, so these checks run
// even where the fixture below skips.
TEST(LobbyClientOffline, BadServerTextsAndCallsBeforeStart) {
    struct Case {
        std::string server;
        std::string error;
    };
    // Ports 0 and 65536 lie just outside 1 to 65535. "000001" has the value 1 but is refused as
    // well, so the port text itself is checked, not only its number. The last address parses and
    // fails at the lookup, and its message names the host without the port.
    const Case cases[] = {
        {"127.0.0.1:0", "bad server address '127.0.0.1:0'"},
        {"127.0.0.1:65536", "bad server address '127.0.0.1:65536'"},
        {"127.0.0.1:000001", "bad server address '127.0.0.1:000001'"},
        {"", "bad server address ''"},
        {"no-such-host.invalid:5", "cannot resolve 'no-such-host.invalid'"},
    };
    for (const Case& c : cases) {
        LobbyClientOptions options;
        options.server = c.server;
        options.timeout_ms = 2000;
        LobbyClient client(options);
        EXPECT_FALSE(client.start()) << c.server;
        EXPECT_EQ(client.last_error(), c.error) << c.server;
        EXPECT_FALSE(client.started());
    }

    // On a client that was never started, a call gives the default result at once and leaves
    // last_error empty, so an empty error text does not mean that a call succeeded.
    LobbyClient client(LobbyClientOptions{});
    EXPECT_EQ(client.account_login("agent", "secret"), LobbyCallResult{});
    EXPECT_EQ(client.get_clan_by_id(1), LobbyCallResult{});
    EXPECT_EQ(client.last_error(), "");
}

TEST(LobbyClientOffline, AgentRecordCacheTakesOnlyValidBlocks) {
    LobbyClient client(LobbyClientOptions{});
    // Only the version byte sets this block apart from the one accepted below for the same id, so
    // that byte alone gets it refused.
    Bytes old_version = agent_block(4);
    old_version[0] = 10;
    client.cache_agent_record(7, "seven", old_version);
    // Round brackets make this 251 bytes of value 11, not a list of two bytes.
    client.cache_agent_record(8, "eight", Bytes(251, 11));
    EXPECT_FALSE(client.cached_agent_record(7));
    EXPECT_FALSE(client.cached_agent_record(8));
    // Two valid stores under one id: the second replaces both the name and the block, so the rank
    // read back is 5 and not 4.
    client.cache_agent_record(7, "seven", agent_block(4));
    client.cache_agent_record(7, "seven again", agent_block(5));
    const auto entry = client.cached_agent_record(7);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->account_name, "seven again");
    EXPECT_EQ(entry->block[1], 5);
}

// Runs the client against a live lobby server on the local machine, whose port comes from the
// environment. GoogleTest builds a new fixture object for each test, so server_ and lines_seen_
// start afresh while the server process is shared. Most tests pass behaviour 1; other values make
// the server misbehave during the start.
class LobbyClientServer : public ::testing::Test {
protected:
    void SetUp() override {
        const char* port = std::getenv("TOVIK_LOBBY_SERVER_PORT");
        if (port == nullptr) {
            // Skipping in SetUp also keeps the test body from running, so no test sees an empty
            // server_.
            GTEST_SKIP()
                << "TOVIK_LOBBY_SERVER_PORT is not set; the lobby server fixture runs these";
        }
        server_ = std::string("127.0.0.1:") + port;
    }

    // The behaviour number travels as client_value, and the server chooses by it how to answer.
    // Tests that expect no answer pass a short timeout so they don't wait the full 20 seconds.
    LobbyClientOptions options(std::uint32_t behaviour = 1, int timeout_ms = 20000) const {
        LobbyClientOptions options;
        options.server = server_;
        options.client_value = behaviour;
        options.timeout_ms = timeout_ms;
        return options;
    }

    // Calls start() even on a client that is already started, which then gets a new connection and
    // session before the login.
    void start_and_login(LobbyClient& client) {
        ASSERT_TRUE(client.start()) << client.last_error();
        ASSERT_EQ(client.account_login("agent", "secret"), (LobbyCallResult{0, true}))
            << client.last_error();
    }

    // The next server line: the server reports what it got of the system's
    // own messages and reports that way.
    std::string next_line(LobbyClient& client) {
        auto& connection = client.connection();
        const std::size_t seen = lines_seen_;
        // The limit of 400 rounds makes a line that never comes end as "nothing" instead of a
        // hang.
        for (int i = 0; i < 400 && connection.server_lines().size() <= seen; ++i) {
            connection.pump(50);
        }
        // The count stays put here, so a later call waits for the same line again.
        if (connection.server_lines().size() <= seen) {
            return "nothing";
        }
        ++lines_seen_;
        return connection.server_lines()[seen];
    }

    std::string server_;
    std::size_t lines_seen_ = 1;  // the server's greeting line
};

TEST_F(LobbyClientServer, StartHelloAndTheServersOwnMessages) {
    LobbyClientOptions opts = options();
    ModReport report;
    report.kind = 1;
    report.enabled_mods = 2;
    report.summary = "hats";
    // The lambda holds its own copy of the report, and the local one serves below to work out the
    // expected bytes.
    opts.mod_report_source = [report] { return report; };
    LobbyClient client(opts);
    ASSERT_TRUE(client.start()) << client.last_error();
    EXPECT_EQ(client.session_key(), "key-1sb");
    EXPECT_EQ(client.last_error(), "");

    auto& connection = client.connection();
    EXPECT_TRUE(connection.hello_answered());
    EXPECT_EQ(connection.server_flags(), 0x111u);
    EXPECT_EQ(connection.server_flag_byte(), 7);
    EXPECT_EQ(connection.server_name(), "Python lobby");
    EXPECT_EQ(connection.badge_platform(502), 5);
    EXPECT_EQ(connection.badge_platform(504), 0);  // code 9 reads as 0
    EXPECT_EQ(connection.take_notices(), (std::vector<LobbyNotice>{{3, "welcome notice"}}));
    EXPECT_FALSE(connection.relay_ticket_present());  // its token is 15 bytes
    // The server reports a message as its type, a space and the payload in hex. This is the first
    // line after the greeting, so the mod report is the first such message it reports.
    EXPECT_EQ(next_line(client), "f060 " + hex_of(encode_mod_report(report)));

    // A second start is a fresh connection and a fresh session.
    ASSERT_TRUE(client.start()) << client.last_error();
    EXPECT_EQ(client.session_key(), "key-2sb");
    lines_seen_ = 2;  // the stores outlive the first connection
    EXPECT_EQ(next_line(client), "server line");
}

TEST_F(LobbyClientServer, StartFailuresGiveTheirTexts) {
    struct Case {
        std::uint32_t behaviour;
        std::string error;
    };
    const std::string from = " from " + server_;
    const Case cases[] = {
        {2, ""},  // every byte in its own send still starts
        {3, "no SessionBegin response" + from},
        {4, "no SessionBegin response" + from},
        {5, "no SessionBegin response" + from},
        {6, "no SessionBegin response" + from},
        {7, "SessionBegin refused (status 9)"},
        {8, "no SetLocalizationParams response" + from},
    };
    for (const Case& c : cases) {
        // Behaviours 5 and 8 end only when the client stops waiting, so they get 300 ms.
        const bool times_out = c.behaviour == 5 || c.behaviour == 8;
        LobbyClient client(options(c.behaviour, times_out ? 300 : 20000));
        EXPECT_EQ(client.start(), c.error.empty()) << c.behaviour;
        EXPECT_EQ(client.last_error(), c.error) << c.behaviour;
        // A failed start must leave the connection closed and the session key empty, even in case
        // 8, where the failure comes at SetLocalizationParams.
        EXPECT_EQ(client.connection().is_open(), c.error.empty()) << c.behaviour;
        if (c.error.empty()) {
            EXPECT_EQ(client.account_login("agent", "secret"), (LobbyCallResult{0, true}));
            EXPECT_EQ(client.account_id(), 501u);
        } else {
            EXPECT_EQ(client.session_key(), "");
        }
    }

    LobbyClientOptions refused = options();
    refused.server = "127.0.0.1:1";
    LobbyClient client(refused);
    EXPECT_FALSE(client.start());
    // The error number differs between systems, so only the start of the text is compared.
    EXPECT_TRUE(client.last_error().starts_with("connect failed (error ")) << client.last_error();
}

TEST_F(LobbyClientServer, AccountCalls) {
    LobbyClient client(options());
    ASSERT_TRUE(client.start()) << client.last_error();
    EXPECT_EQ(client.account_get_id("agent"), std::nullopt);  // needs a login
    // The second value is true when the server answered, even with a refusal: status 3 here. A
    // default LobbyCallResult means that no answer was had.
    EXPECT_EQ(client.account_login("agent", "wrong"), (LobbyCallResult{3, true}));
    EXPECT_EQ(client.account_id(), 0u);
    start_and_login(client);
    EXPECT_EQ(client.account_name(), "agent");

    const auto id = client.account_get_id("mute");
    ASSERT_TRUE(id);
    EXPECT_EQ(read_u32(id->payload, 24), 503u);
    EXPECT_EQ(read_u32(id->payload, 28), 0u);

    const std::string name = "fresh" + std::to_string(std::rand() % 100000);
    EXPECT_EQ(client.account_registration(name, "pw"), (LobbyCallResult{0, true}));
    // The same name again must be refused, and the negative status has to come through with its
    // sign.
    EXPECT_EQ(client.account_registration(name, "pw"), (LobbyCallResult{-999, true}));

    EXPECT_EQ(client.account_update_stats(agent_block(6)), (LobbyCallResult{0, true}));
    // A successful update also stores the record in the local cache, under the account's own id
    // and login name.
    ASSERT_TRUE(client.cached_agent_record(501));
    EXPECT_EQ(client.cached_agent_record(501)->account_name, "agent");
    std::array<unsigned char, kAgentRecordSize> block{};
    EXPECT_EQ(client.get_account_stats(501, &block), (LobbyCallResult{0, true}));
    EXPECT_EQ(block[1], 6);
    EXPECT_EQ(client.get_account_stats(90000), (LobbyCallResult{2, true}));

    EXPECT_EQ(client.account_logout(), (LobbyCallResult{0, true}));
    EXPECT_EQ(client.account_id(), 0u);
    // Logging out brings back the state in which calls that need a login give the default result.
    EXPECT_EQ(client.create_clan("x"), LobbyCallResult{});
}

TEST_F(LobbyClientServer, LogoutWithoutAnAnswerStillLogsOut) {
    LobbyClient client(options(1, 300));
    ASSERT_TRUE(client.start()) << client.last_error();
    ASSERT_EQ(client.account_login("mute", "quiet"), (LobbyCallResult{0, true}));
    // The account "mute" gets no logout answer. The call reports that after 300 ms, yet the id and
    // name are cleared, so the client never stays logged in on its own side.
    EXPECT_EQ(client.account_logout(), LobbyCallResult{});
    EXPECT_EQ(client.last_error(), "no AccountLogout response");
    EXPECT_EQ(client.account_id(), 0u);
    EXPECT_EQ(client.account_name(), "");
}

TEST_F(LobbyClientServer, GameInfoSetsAsideAsynchronousAnswers) {
    LobbyClient client(options());
    ASSERT_TRUE(client.start()) << client.last_error();
    const auto info = client.game_info(31);
    ASSERT_TRUE(info) << client.last_error();
    EXPECT_EQ(read_fixed_string(info->payload, 0, 21), "info");
    EXPECT_EQ(read_u32(info->payload, 60), 31u);
    EXPECT_EQ(parse_game_name(read_fixed_string(info->payload, 308, 64)),
              (GameName{"host", 2, 5, 0, 501}));

    client.request_game_info(32);
    auto& connection = client.connection();
    // request_game_info only sends, so the test pumps the connection until an answer is queued.
    for (int i = 0; i < 400 && connection.queued_responses() == 0; ++i) {
        connection.pump(50);
    }
    const auto infos = client.take_game_infos();
    // Game 999 was never asked for: the server sends it unprompted, and it must neither pass for
    // the answer to game 31 nor get lost. The two come out in order of arrival, and taking them
    // empties the store.
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(read_u32(infos[0].payload, 60), 999u);
    EXPECT_EQ(read_u32(infos[1].payload, 60), 32u);
    EXPECT_TRUE(client.take_game_infos().empty());
}

TEST_F(LobbyClientServer, MultiFrameDownloads) {
    LobbyClient client(options());
    start_and_login(client);
    std::vector<LobbyAnnouncement> announcements;
    ASSERT_TRUE(client.download_announcements(announcements)) << client.last_error();
    EXPECT_EQ(announcements,
              (std::vector<LobbyAnnouncement>{{1, "Welcome"}, {3, "Maintenance at noon"}}));
    // A line with this prefix is kept apart from the announcements, prefix included.
    EXPECT_EQ(client.lobby_settings_lines(),
              (std::vector<std::string>{"{QKVLOBBY_SETTINGS}relay=on"}));

    std::vector<std::string> privacy;
    ASSERT_TRUE(client.download_policy(true, privacy)) << client.last_error();
    // The parts stay separate and keep their trailing space, so a caller can join them as they
    // are.
    EXPECT_EQ(privacy, (std::vector<std::string>{"Privacy part one. ", "Part two."}));
    std::vector<std::string> usage;
    ASSERT_TRUE(client.download_policy(false, usage));
    EXPECT_EQ(usage, (std::vector<std::string>{"Usage."}));

    std::vector<LobbyClanMember> members;
    // The last frame says status 1, but members came before it.
    EXPECT_EQ(client.get_clan_member_list(77, members), (LobbyCallResult{0, true}));
    EXPECT_EQ(members, (std::vector<LobbyClanMember>{{501, "agent", 7}, {502, "other", 8}}));
}

TEST_F(LobbyClientServer, ClanCalls) {
    LobbyClient client(options());
    start_and_login(client);
    LobbyClanInfo clan;
    // This must come before create_clan: the same query gives status 2 while clan 77 does not
    // exist and 0 afterwards.
    EXPECT_EQ(client.get_clan_by_id(77, &clan), (LobbyCallResult{2, true}));
    EXPECT_EQ(client.create_clan("Night Owls"), (LobbyCallResult{0, true}));
    EXPECT_EQ(client.get_clan_by_id(77, &clan), (LobbyCallResult{0, true}));
    EXPECT_EQ(clan, (LobbyClanInfo{77, 501, "Night Owls"}));
    LobbyClanInfo mine;
    EXPECT_EQ(client.get_my_clans(&mine), (LobbyCallResult{0, true}));
    EXPECT_EQ(mine, (LobbyClanInfo{77, 501, "Night Owls"}));

    // The disband runs first, yet later calls that name clan 77 still expect status 0.
    const std::function<LobbyCallResult()> simple[] = {
        [&] { return client.disband_clan(77); },
        [&] { return client.invite_player_to_clan(502, "join us"); },
        [&] { return client.remove_player_from_clan(502, 77); },
        [&] { return client.respond_to_clan_invitation(77, false); },
        [&] { return client.remove_from_buddy_list(502); },
    };
    for (const auto& call : simple) {
        EXPECT_EQ(call(), (LobbyCallResult{0, true}));
    }

    // Sending a message deletes the old ones first, then the new one is the latest.
    EXPECT_EQ(client.send_clan_message("meet at dawn"), (LobbyCallResult{0, true}));
    std::string latest;
    EXPECT_EQ(client.get_my_clan_messages(77, &latest), (LobbyCallResult{0, true}));
    EXPECT_EQ(latest, "meet at dawn");
    EXPECT_EQ(client.last_error(), "");
}

TEST_F(LobbyClientServer, SendOnlyCallsLeaveTheirAnswersQueued) {
    LobbyClient client(options());
    start_and_login(client);
    auto& connection = client.connection();

    client.create_game(format_game_name({"agent", 2, 5, 0, 501}));
    // create_game returns without waiting, so its answer stays queued and the test fetches it by
    // frame type.
    const auto created = connection.wait_frame(34, 20000);
    ASSERT_TRUE(created);
    EXPECT_EQ(read_u32(created->payload, 28), 4242u);

    client.send_chat("hello room", 0);
    const auto own = connection.wait_frame(153, 20000);
    ASSERT_TRUE(own);
    EXPECT_EQ(read_fixed_string(own->payload, 0, 21), "0");
    EXPECT_EQ(read_fixed_string(own->payload, 21, 64), "hello room");
    const auto direct = connection.wait_frame(60, 20000);
    ASSERT_TRUE(direct);  // a target other than the own account also sends 59
    EXPECT_EQ(read_u32(direct->payload, 60), 0u);

    client.send_chat("to myself", 501);
    ASSERT_TRUE(connection.wait_frame(153, 20000));
    // No frame 60 may come for a message to the own account, 501. The wait runs its full length
    // when the test passes, so it is short.
    EXPECT_FALSE(connection.wait_frame(60, 200));

    client.send_host_endpoint(4242, 3658, 0, "");
    // Numbers go out low byte first: 4242 is 0x1092, sent as 92100000, and 3658 is 0x0e4a, sent as
    // 4a0e. With a second port of 0 and an empty address, nothing follows them.
    EXPECT_EQ(next_line(client),
              "f050 92100000"
              "4a0e");
    client.send_host_endpoint(4242, 3658, 40001, "1.2.3.4");
    // The second port, 40001 or 0x9c41, follows as 419c, then the address length 7 as 0700 and its
    // seven characters without a closing zero.
    EXPECT_EQ(next_line(client),
              "f050 92100000"
              "4a0e"
              "419c"
              "0700" +
                  hex_of(Bytes{'1', '.', '2', '.', '3', '.', '4'}));
    client.send_game_left();
    // The message has no payload, so the line ends after the space.
    EXPECT_EQ(next_line(client), "f051 ");
    // The server's flags lack 0x20: no game password goes out.
    client.send_game_password(4242, "pw");
    client.send_player_report(4242, agent_block(9));
    // A password message reported by the server would show up here in place of the player report.
    const std::string report = next_line(client);
    // The payload opens with the session key: 6b65792d317362 is "key-1sb" in ASCII, followed by
    // zero bytes.
    EXPECT_TRUE(report.starts_with("0001 6b65792d3173620000")) << report;
    // Sending a report also replaces the own record in the cache, here with rank 9.
    EXPECT_EQ(client.cached_agent_record(501)->block[1], 9);
}

}  // namespace lobby_client_test
