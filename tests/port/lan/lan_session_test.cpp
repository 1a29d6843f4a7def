// The LAN session on the loopback network with a clock the test moves:
// hosting on both wires, browsing, joining, join progress and leaving; the
// build fingerprint against Python's zlib.crc32; the console wire's settings
// and its datagram log.

#include "lan_session.h"
#include "lan_loopback_network.h"
#include "lan_test_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tovik::lan {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::uint32_t kHostIp = 0x0A000001u;   // 10.0.0.1
constexpr std::uint32_t kGuestIp = 0x0A000002u;  // 10.0.0.2
constexpr std::uint32_t kThirdIp = 0x0A000003u;  // 10.0.0.3

// Turns text into payload bytes. The length comes from the string, so no terminating zero is
// added.
Bytes session_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// One loopback network and one hand-moved clock for a test's sessions. Sessions made from config()
// share that clock, so step() moves time for all of them at once, and nothing happens between
// steps unless a test polls.
class SessionNet {
public:
    // Copies the clock pointer into the network's time function, which requires clock to be set up
    // before network.
    SessionNet() : network(std::make_shared<LanLoopbackNetwork>([c = clock] { return *c; }, 9)) {}

    // A session at `address`; `made` turns true when the session makes a game socket.
    LanSessionConfig config(std::uint32_t address, std::uint32_t build = 0xB1D,
                            std::uint64_t session_id = 0x5E55) {
        // The build and the session id are fixed values, so a test can give two hosts different
        // builds or the same id on purpose.
        LanSessionConfig c;
        c.build = build;
        c.clock = [n = clock] { return *n; };
        auto factory = network->factory(address);
        // Wraps the factory for game sockets to note that one was asked for. Discovery gets an
        // unwrapped factory below, so browsing or advertising does not set the flag.
        c.socket_factory = [factory, made = made] {
            *made = true;
            return factory();
        };
        c.discovery.clock = c.clock;
        c.discovery.socket_factory = network->factory(address);
        c.session_id_source = [session_id] { return session_id; };
        return c;
    }
    // Moves time by 5 ms, then polls the sessions once in the order given. A session left out of
    // the list sees the time pass but does nothing.
    void step(std::initializer_list<LanSession*> sessions) {
        *clock += 5;
        for (auto* s : sessions) {
            s->poll();
        }
    }
    // Checks the condition before a step and once more at the end, so a condition that already
    // holds costs no time. The limit counts simulated milliseconds: 20000 at 5 a step is at most
    // 4000 steps.
    template <typename Done>
    bool run_until(std::initializer_list<LanSession*> sessions, Done done,
                   std::uint64_t limit_ms = 20000) {
        for (std::uint64_t t = 0; t < limit_ms && !done(); t += 5) {
            step(sessions);
        }
        return done();
    }
    // Tries the port with a throwaway socket and default options, which do not share an address. A
    // port held by a session on that address therefore makes open fail.
    bool port_free(std::uint32_t address, std::uint16_t port) {
        auto socket = network->factory(address)();
        return socket->open(port, {});
    }

    // Members are set up in the order they are declared. The constructor reads clock while making
    // network, so clock has to stay above it.
    std::shared_ptr<std::uint64_t> clock = std::make_shared<std::uint64_t>(1000);
    // One flag for all sessions of this net. A test that hosts first has to reset it before it can
    // watch another session.
    std::shared_ptr<bool> made = std::make_shared<bool>(false);
    std::shared_ptr<LanLoopbackNetwork> network;
};

// The rows mark the limits: 1 and 5 agents are refused while 2, 3 and 4 are taken, mission 255 is
// taken and 256 refused, filter 2 is taken and 3 refused.
TEST(LanSession, HostChecksItsSettingsAndAdvertisesTheGame) {
    struct Case {
        std::uint32_t agents;
        std::uint32_t mission;
        std::uint8_t filter;
        bool hosts;
    } cases[] = {
        {1, 0, 0, false}, {5, 0, 0, false},  {4, 0, 3, false}, {4, 256, 0, false},
        {2, 0, 0, true},  {4, 255, 2, true}, {3, 9, 1, true},
    };
    for (const auto& c : cases) {
        SessionNet net;
        LanSession session(net.config(kHostIp));
        const bool hosted = session.host({"Twenty byte name!!!!", c.mission, c.agents, c.filter});
        EXPECT_EQ(hosted, c.hosts) << c.agents << " " << c.mission << " " << int{c.filter};
        EXPECT_EQ(session.transport != nullptr, c.hosts);
        EXPECT_EQ(session.advertising(), c.hosts);
        EXPECT_EQ(session.hosted(), c.hosts);
        // Refused settings must not even ask for a game socket. The next two checks say the same
        // of the ports: both are taken when hosting and both free when refused.
        EXPECT_EQ(*net.made, c.hosts);
        EXPECT_EQ(net.port_free(kHostIp, kLanGamePort), !c.hosts);
        EXPECT_EQ(net.port_free(kHostIp, kLanDiscoveryPort), !c.hosts);
        if (c.hosts) {
            LanGameInfo want;
            want.build = 0xB1D;
            want.session_id = 0x5E55;
            want.game_port = kLanGamePort;
            // The 20-character name is advertised cut to its first 15: "Twenty byte name!!!!"
            // becomes "Twenty byte nam".
            want.name = "Twenty byte nam";
            want.mission = static_cast<std::uint8_t>(c.mission);
            want.agents = static_cast<std::uint8_t>(c.agents);
            want.filter = c.filter;
            EXPECT_EQ(session.advertised(), want);
            // The join status speaks for a joiner; a host stays at 0.
            EXPECT_EQ(session.join_status(), 0);
        }
    }
}

TEST(LanSession, HostingRefusalsLeaveTheSessionAsItWas) {
    SessionNet net;
    {
        // Game port 0: the system's choice is advertised.
        auto config = net.config(kHostIp);
        // With port 0 the real number is known once the socket is open. The advertised port has to
        // come from the transport, as joiners could not reach port 0.
        config.game_port = 0;
        LanSession session(std::move(config));
        ASSERT_TRUE(session.host({"H", 0, 4, 0}));
        EXPECT_NE(session.transport->local_port(), 0);
        EXPECT_EQ(session.advertised().game_port, session.transport->local_port());
        // A second host touches nothing.
        LanGameTransport* running = session.transport.get();
        const LanGameInfo advertised = session.advertised();
        // All four settings differ from the running game's and would be accepted on their own, so
        // the refusal can come only from the session already hosting.
        EXPECT_FALSE(session.host({"Other", 3, 2, 1}));
        EXPECT_EQ(session.transport.get(), running);
        EXPECT_EQ(session.advertised(), advertised);
        EXPECT_TRUE(session.advertising());
    }
    {
        // Another program holds the discovery port without address reuse.
        auto holder = net.network->factory(kThirdIp)();
        ASSERT_TRUE(holder->open(kLanDiscoveryPort, {}));
        LanSession session(net.config(kThirdIp));
        EXPECT_FALSE(session.host({"H", 0, 4, 0}));
        EXPECT_EQ(session.transport, nullptr);
        EXPECT_FALSE(session.hosted());
        // A failed host must also give back the game port, whichever of the two sockets it opens
        // first; otherwise a later attempt would find it taken.
        EXPECT_TRUE(net.port_free(kThirdIp, kLanGamePort));
    }
    {
        // The game port is taken: nothing is advertised.
        auto holder = net.network->factory(kGuestIp)();
        ASSERT_TRUE(holder->open(kLanGamePort, {}));
        LanSession session(net.config(kGuestIp));
        EXPECT_FALSE(session.host({"H", 0, 4, 0}));
        EXPECT_EQ(session.transport, nullptr);
        // The same rule the other way round: without a game port nothing may stay open for
        // discovery.
        EXPECT_TRUE(net.port_free(kGuestIp, kLanDiscoveryPort));
    }
}

TEST(LanSession, BrowsingListsGamesAndRefusedJoinsOpenNothing) {
    SessionNet net;
    // The two hosts differ in build and session id, so the guest hears one game it could join and
    // one it could not.
    LanSession host(net.config(kHostIp, 0xB1D, 0x1111));
    ASSERT_TRUE(host.host({"Host", 4, 4, 0}));
    LanSession foreign(net.config(kThirdIp, 0xF00, 0x2222));
    ASSERT_TRUE(foreign.host({"Foreign", 4, 4, 0}));
    *net.made = false;
    LanSession guest(net.config(kGuestIp));
    // A join by session id looks the game up in the list, and a guest that is not browsing has
    // none.
    EXPECT_FALSE(guest.join(0x1111, "Guest"));  // not browsing
    // Stopping when not browsing and starting twice both succeed, so a caller need not track the
    // state itself.
    EXPECT_TRUE(guest.browse(false));
    EXPECT_TRUE(guest.browse(true));
    EXPECT_TRUE(guest.browse(true));
    ASSERT_TRUE(
        net.run_until({&host, &foreign, &guest}, [&] { return guest.listed_games().size() == 2; }));
    const auto listed = guest.listed_games();
    // A game of another build is listed and marked rather than hidden, so a front end can show it.
    for (const auto& game : listed) {
        EXPECT_EQ(game.incompatible, game.info.session_id == 0x2222);
    }
    EXPECT_FALSE(guest.join(0x2222, "Guest"));  // another build
    EXPECT_FALSE(guest.join(0x3333, "Guest"));  // not listed
    EXPECT_EQ(guest.transport, nullptr);
    // The flag was reset after the hosts had opened their sockets, so it now speaks for the guest:
    // none of the three refused joins asked for a game socket.
    EXPECT_FALSE(*net.made);
    EXPECT_TRUE(guest.browse(false));
    // Stopping the browse empties the list at once, without waiting for entries to age.
    EXPECT_TRUE(guest.listed_games().empty());
}

TEST(LanSession, ASessionListedTwiceJoinsTheEntryListedLast) {
    SessionNet net;
    // Both hosts use session id 0x77 at different addresses, as two entries with one id are what
    // this test needs.
    LanSession first(net.config(kHostIp, 0xB1D, 0x77));
    ASSERT_TRUE(first.host({"First", 0, 4, 0}));
    LanSession guest(net.config(kGuestIp));
    ASSERT_TRUE(guest.browse(true));
    // Waits until the first host is listed before the second one starts. That fixes the order of
    // the entries, and with it which one counts as last.
    ASSERT_TRUE(net.run_until({&first, &guest}, [&] { return guest.listed_games().size() == 1; }));
    LanSession second(net.config(kThirdIp, 0xB1D, 0x77));
    ASSERT_TRUE(second.host({"Second", 0, 4, 0}));
    ASSERT_TRUE(
        net.run_until({&first, &second, &guest}, [&] { return guest.listed_games().size() == 2; }));
    EXPECT_EQ(guest.listed_games().back().address, (LanAddress{kThirdIp, kLanGamePort}));
    ASSERT_TRUE(guest.join(0x77, "Guest"));
    ASSERT_TRUE(net.run_until({&first, &second, &guest}, [&] { return guest.join_status() == 2; }));
    // The join went to the second host, where the guest is peer 1; the first host must not have
    // gained a peer.
    EXPECT_EQ(second.transport->connected_peers(), (std::vector<std::uint16_t>{1}));
    EXPECT_TRUE(first.transport->connected_peers().empty());
    EXPECT_TRUE(guest.is_joined_to(0x77));
}

// Two games at once on one network, each with its joiner, which knows its
// own game's session id: each joiner lists and joins its own game alone,
// though both hosts answer both joiners' probes.
TEST(LanSession, TwoGamesAtOnceEachJoinerKeepingToItsSessionReachesOnlyItsOwn) {
    constexpr std::uint32_t kSecondGuestIp = 0x0A000105;
    SessionNet net;
    LanSession first(net.config(kHostIp, 0xB1D, 0x1111));
    LanSession second(net.config(kThirdIp, 0xB1D, 0x2222));
    ASSERT_TRUE(first.host({"First", 0, 4, 0}));
    ASSERT_TRUE(second.host({"Second", 0, 4, 0}));
    LanSessionConfig to_first = net.config(kGuestIp);
    // Limits what this guest's discovery lists to one session id. It has to be set before the
    // session is made from the config.
    to_first.discovery.only_session = 0x1111;
    LanSessionConfig to_second = net.config(kSecondGuestIp);
    to_second.discovery.only_session = 0x2222;
    LanSession first_guest(std::move(to_first));
    LanSession second_guest(std::move(to_second));
    // A joiner that keeps to no session hears both games.
    LanSession any_guest(net.config(0x0A000106));
    for (LanSession* guest : {&first_guest, &second_guest, &any_guest}) ASSERT_TRUE(guest->browse(true));
    // The guest without a limit serves as the measure: once it lists two games, answers from both
    // hosts have crossed the network.
    ASSERT_TRUE(net.run_until({&first, &second, &first_guest, &second_guest, &any_guest},
                              [&] { return any_guest.listed_games().size() == 2; }));
    // Long enough for every probe's answers to come.
    for (int i = 0; i < 400; ++i) net.step({&first, &second, &first_guest, &second_guest, &any_guest});
    // The 400 steps above are 2000 ms of simulated time. A guest that ignored its limit would by
    // now list two games, as any_guest does.
    ASSERT_EQ(first_guest.listed_games().size(), 1u);
    EXPECT_EQ(first_guest.listed_games()[0].info.session_id, 0x1111u);
    ASSERT_EQ(second_guest.listed_games().size(), 1u);
    EXPECT_EQ(second_guest.listed_games()[0].info.session_id, 0x2222u);
    EXPECT_FALSE(first_guest.join(0x2222, "Stranger")) << "a game it does not list";
    ASSERT_TRUE(first_guest.join(0x1111, "One"));
    ASSERT_TRUE(second_guest.join(0x2222, "Two"));
    // Waits for both joins together, so the two handshakes run side by side on the network and
    // could be mixed up if the sessions were not kept apart.
    ASSERT_TRUE(net.run_until({&first, &second, &first_guest, &second_guest}, [&] {
        return first_guest.join_status() == 2 && second_guest.join_status() == 2;
    }));
    EXPECT_TRUE(first_guest.is_joined_to(0x1111));
    EXPECT_TRUE(second_guest.is_joined_to(0x2222));
    // Peer numbers are counted per host: both joiners are peer 1, each at its own host.
    EXPECT_EQ(first.transport->connected_peers(), (std::vector<std::uint16_t>{1}));
    EXPECT_EQ(second.transport->connected_peers(), (std::vector<std::uint16_t>{1}));
}

// Hosts, browses, joins, exchanges payloads through the game transport and
// leaves, on the wire the host chose.
void play_one_game(bool console_wire) {
    // One script for both wires, so that differences between them stand out as the branches on
    // console_wire. The steps depend on each other: the status, the lists and the peer numbers
    // carry over from one to the next.
    SessionNet net;
    LanSession host(net.config(kHostIp, 0xB1D, 0xAB12));
    // The wire has to be chosen before host(), which makes the transport.
    host.original_wire = console_wire;
    host.local_address = kHostIp;
    ASSERT_TRUE(host.host({"Host", 7, 4, 1}));
    LanSession guest(net.config(kGuestIp));
    ASSERT_TRUE(guest.browse(true));
    ASSERT_TRUE(net.run_until({&host, &guest}, [&] { return guest.listed_games().size() == 1; }));
    const LanListedGame game = guest.listed_games().front();
    EXPECT_EQ(game.address, (LanAddress{kHostIp, kLanGamePort}));
    EXPECT_EQ(game.info.mission, 7);
    if (console_wire) {
        // A console-wire join goes to an address and not to a session id, so the address is taken
        // from the listed game.
        ASSERT_TRUE(guest.join_original(game.address, {}));
        EXPECT_TRUE(guest.transport->is_console_wire());
    } else {
        ASSERT_TRUE(guest.join(0xAB12, "A twenty byte guest!"));
    }
    // A second join during the first is refused, and the status stays at 1, so the running join is
    // not disturbed.
    EXPECT_FALSE(guest.join_at(game.address, "Again"));
    EXPECT_EQ(guest.join_status(), 1);
    ASSERT_TRUE(net.run_until({&host, &guest}, [&] { return guest.join_status() == 2; }));
    EXPECT_EQ(host.join_status(), 0);
    // A join on the console wire does not know the game's session id: the session then counts as
    // joined to 0 and not to 0xAB12. On the port's own wire the id must match exactly, so 0xAB13
    // is false.
    EXPECT_EQ(guest.is_joined_to(0xAB12), !console_wire);
    EXPECT_EQ(guest.is_joined_to(console_wire ? 0 : 0xAB13), console_wire);

    std::vector<std::string> at_host, at_guest;
    LanTransportHandlers host_handlers, guest_handlers;
    // Writes the peer in front of the payload, as in "1:to host", so one comparison checks both
    // the sender and the bytes.
    host_handlers.payload = [&](std::uint16_t peer, std::span<const unsigned char> bytes) {
        at_host.push_back(std::to_string(peer) + ":" + std::string(bytes.begin(), bytes.end()));
    };
    guest_handlers.payload = [&](std::uint16_t peer, std::span<const unsigned char> bytes) {
        at_guest.push_back(std::to_string(peer) + ":" + std::string(bytes.begin(), bytes.end()));
    };
    if (console_wire) {
        // The host's session polls the transport with no handler: the
        // guest's greeting waits for the level.
        const auto* wire = dynamic_cast<const OriginalLanTransport*>(host.transport.get());
        // Stepping the sessions polls without a payload handler, so the greeting is kept in held()
        // instead of being lost.
        ASSERT_TRUE(net.run_until({&host, &guest}, [&] { return !wire->held().empty(); }));
        // Polling the transport directly with a handler hands over what was held.
        host.transport->poll(host_handlers);
        ASSERT_FALSE(at_host.empty());
        // Two characters for "1:" and 92 bytes of greeting. The list is then cleared so the later
        // comparison sees the sent payload alone.
        EXPECT_EQ(at_host.front().size(), 2u + 92u);
        at_host.clear();
    }
    // A result of 0 means the payload was taken. The host is peer 0 to the guest, and the guest is
    // peer 1 to the host.
    EXPECT_EQ(guest.transport->send(0, session_bytes("to host"), 6), 0u);
    EXPECT_EQ(host.transport->send(1, session_bytes("to guest"), 6), 0u);
    for (int n = 0; n < 40; ++n) {
        *net.clock += 5;
        // Discovery and transport are polled separately here. A session's own poll() would read
        // the transport without these handlers, and the payloads would not reach the lists.
        host.poll_discovery();
        guest.poll_discovery();
        host.transport->poll(host_handlers);
        guest.transport->poll(guest_handlers);
    }
    EXPECT_EQ(at_host, (std::vector<std::string>{"1:to host"}));
    auto last = at_guest;
    if (console_wire) {
        // The guest gets a 92-byte greeting too. Dropping entries of exactly 94 characters leaves
        // "0:to guest", which has 10.
        std::erase_if(last, [](const std::string& s) { return s.size() == 2 + 92; });
    }
    EXPECT_EQ(last, (std::vector<std::string>{"0:to guest"}));
    if (!console_wire) {
        // The port's own wire carries the joiner's name, cut to 15 characters: "A twenty byte
        // guest!" arrives as "A twenty byte g".
        EXPECT_EQ(host.transport->peer_name(1), "A twenty byte g");
    }

    // The mission is advertised in one byte, so 300 is refused and 8 is taken.
    EXPECT_FALSE(host.publish_mission(300));
    EXPECT_TRUE(host.publish_mission(8));
    // The guest is still browsing while joined, so the new mission reaches it through discovery,
    // without a message on the game transport.
    ASSERT_TRUE(net.run_until({&host, &guest}, [&] {
        return !guest.listed_games().empty() && guest.listed_games().front().info.mission == 8;
    }));

    std::vector<std::string> left;
    // Notes the peer and the number of the reason, so the entry "1 1" is peer 1 leaving with
    // reason 1.
    host_handlers.left = [&](std::uint16_t peer, LanLeaveReason reason) {
        left.push_back(std::to_string(peer) + " " + std::to_string(static_cast<int>(reason)));
    };
    // The guest's transport is gone as soon as leave() returns and its status is back at 0, but
    // browsing goes on and the list stays.
    guest.leave();
    EXPECT_EQ(guest.transport, nullptr);
    EXPECT_EQ(guest.join_status(), 0);
    EXPECT_FALSE(guest.listed_games().empty());
    // Polls the host's transport with the handlers for at most 500 ms. The leave must be reported
    // once and not by way of a timeout of many seconds.
    for (int n = 0; n < 100 && left.empty(); ++n) {
        *net.clock += 5;
        host.transport->poll(host_handlers);
    }
    EXPECT_EQ(left, (std::vector<std::string>{"1 1"}));

    host.leave();  // a host's transport is not touched
    EXPECT_NE(host.transport, nullptr);
    // Ends the advertisement without ending the game: the session still counts as hosted until
    // close().
    host.stop_advertising();
    EXPECT_FALSE(host.advertising());
    EXPECT_TRUE(host.hosted());
    // Mission 9 would fit, so the refusal comes from the advertisement having stopped.
    EXPECT_FALSE(host.publish_mission(9));
    host.close();
    EXPECT_EQ(host.transport, nullptr);
    EXPECT_FALSE(host.hosted());
}

TEST(LanSession, PlaysAGameOnThePortsOwnWire) {
    play_one_game(false);
}

TEST(LanSession, PlaysAGameOnTheConsoleWire) {
    play_one_game(true);
}

// Status 1 is a join under way, 2 joined, 3 refused by the host and 4 failed without a refusal.
// The three rows lead a join that starts well to the two bad ends.
TEST(LanSession, JoinStatusFollowsTheJoin) {
    struct Case {
        const char* what;
        int want;
    } cases[] = {
        {"refused by the admission check", 3},
        {"another session on the listed address", 4},
        {"nobody answers", 4},
    };
    for (const auto& c : cases) {
        SessionNet net;
        const std::string what = c.what;
        auto host_config = net.config(kHostIp, 0xB1D, 0x1111);
        if (what == "refused by the admission check") {
            // A returned text is a refusal. It is set before the session is made, because the
            // config is moved into it.
            host_config.admission = [](const LanAddress&, const std::string&,
                                       std::span<const unsigned char>) {
                return std::optional<std::string>("Not today.");
            };
        }
        auto id = std::make_shared<std::uint64_t>(0x1111);
        // Replaces the fixed session id with one the test can change, so the same host can come
        // back later as another session.
        host_config.session_id_source = [id] { return *id; };
        LanSession host(std::move(host_config));
        ASSERT_TRUE(host.host({"Host", 0, 4, 0}));
        LanSession guest(net.config(kGuestIp));
        ASSERT_TRUE(guest.browse(true));
        ASSERT_TRUE(net.run_until({&host, &guest}, [&] { return !guest.listed_games().empty(); }));
        if (what == "another session on the listed address") {
            // The guest is not polled between closing and hosting again, so its list still shows
            // 0x1111 at an address where 0x2222 now answers.
            host.close();
            *id = 0x2222;
            ASSERT_TRUE(host.host({"Host", 0, 4, 0}));
        }
        if (what == "nobody answers") {
            host.close();
        }
        // The join starts in all three rows, even with nobody at the address; the bad end shows in
        // the status later.
        ASSERT_TRUE(guest.join(0x1111, "Guest")) << c.what;
        EXPECT_EQ(guest.join_status(), 1) << c.what;
        // The result of the wait is not used: a join that never ended would still be at 1 and fail
        // the next check.
        net.run_until({&host, &guest}, [&] { return guest.join_status() != 1; });
        EXPECT_EQ(guest.join_status(), c.want) << c.what;
        EXPECT_FALSE(guest.is_joined_to(0x1111)) << c.what;
        // Closing the guest drops its transport but leaves its list of games, as leave() does in
        // the game played above.
        guest.close();
        EXPECT_EQ(guest.transport, nullptr);
        EXPECT_FALSE(guest.listed_games().empty()) << c.what;
    }
}

// A joiner that comes back from a new port each time for a protected game
// would fill the host's log: only so many refusals are named.
TEST(LanSession, AProtectedHostNamesOnlySoManyRefusedJoiners) {
    SessionNet net;
    auto host_config = net.config(kHostIp);
    host_config.game_password = "swordfish";
    LanSession host(std::move(host_config));
    ASSERT_TRUE(host.host({"Host", 0, 4, 0}));
    // Captures what the host prints from before the first join, since the lines are counted over
    // all 20 attempts.
    testing::internal::CaptureStdout();
    for (int i = 0; i < 20; ++i) {
        auto guest_config = net.config(kGuestIp);
        // Takes turns between no password and a wrong one. Ten of each share one limit: 16 lines
        // are named, one line says that no more will be, and the last refusals stay silent.
        guest_config.game_password = i % 2 == 0 ? "" : "tuna";
        LanSession guest(std::move(guest_config));
        // Joins by address without browsing. Every guest is a new session and ends with its round
        // of the loop, as a joiner that starts afresh would.
        ASSERT_TRUE(guest.join_at({kHostIp, host.transport->local_port()}, "Guest")) << i;
        net.run_until({&host, &guest}, [&] { return guest.join_status() != 1; });
        EXPECT_EQ(guest.join_status(), 3) << i;
    }
    const std::string said = testing::internal::GetCapturedStdout();
    // Counts how often a text occurs by searching on from one character past the last find.
    const auto count = [&](std::string_view what) {
        std::size_t lines = 0;
        for (std::size_t at = said.find(what); at != std::string::npos;
             at = said.find(what, at + 1)) {
            ++lines;
        }
        return lines;
    };
    // The closing line says "were refused for", so it does not count as one of the 16.
    EXPECT_EQ(count(" was refused: "), 16u) << said;
    EXPECT_EQ(count("LAN: more joiners were refused for the game password; no more are named"),
              1u)
        << said;
    // The refusals used up nothing but log lines: the host is still hosting and has no peer left
    // over.
    EXPECT_TRUE(host.is_hosting());
    EXPECT_TRUE(host.transport->connected_peers().empty());
}

TEST(LanSession, APasswordProtectedGameAdmitsOnlyJoinersCarryingItsPassword) {
    struct Case {
        const char* what;
        std::string host_password;
        std::string joiner_password;
        int want;  // join status
    } cases[] = {
        {"no password carried", "swordfish", "", 3},
        {"a wrong password", "swordfish", "swordfisH", 3},
        {"the game's password", "swordfish", "swordfish", 2},
        {"a password the open game does not ask for", "", "swordfish", 2},
        {"an open game", "", "", 2},
    };
    // The rows run once per wire asked for. With the console wire asked for, a protected game
    // still has to come out on the port's own wire.
    for (const bool console_wire : {false, true})
    for (const auto& c : cases) {
        SessionNet net;
        auto host_config = net.config(kHostIp);
        host_config.game_password = c.host_password;
        std::vector<Bytes> reports;
        // Admits whoever gets this far and keeps the report, so a refusal in this test can come
        // only from the password. The list is declared before the host, which writes to it by
        // reference.
        host_config.admission = [&](const LanAddress&, const std::string&,
                                    std::span<const unsigned char> report) {
            reports.emplace_back(report.begin(), report.end());
            return std::optional<std::string>();
        };
        LanSession host(std::move(host_config));
        // A host asked for the console's wire keeps it only for an open game.
        host.original_wire = console_wire;
        host.local_address = kHostIp;
        ASSERT_TRUE(host.host({"Host", 0, 4, 0}));
        EXPECT_EQ(host.transport->is_console_wire(), console_wire && c.host_password.empty())
            << c.what;
        if (console_wire) {
            // A joiner on the console's wire carries no password: it plays
            // an open game and is never let into a protected one.
            LanSession console_guest(net.config(kGuestIp));
            ASSERT_TRUE(console_guest.join_original({kHostIp, host.transport->local_port()}, {}))
                << c.what;
            // Three simulated seconds are enough for the open game. For a protected one the wait
            // is meant to run out, as that guest must not reach status 2.
            net.run_until({&host, &console_guest}, [&] { return console_guest.join_status() == 2; },
                          3000);
            EXPECT_EQ(console_guest.join_status() == 2, c.host_password.empty()) << c.what;
            EXPECT_EQ(host.transport->connected_peers().size(), c.host_password.empty() ? 1u : 0u)
                << c.what;
            // An open game stays on the console wire, which the guest below does not speak. The
            // protected one goes on, as its host uses the port's own wire.
            if (c.host_password.empty()) continue;
        }
        auto guest_config = net.config(kGuestIp);
        guest_config.game_password = c.joiner_password;
        // The escape \x01 ends at the "r", which is no hexadecimal digit, so the text is five
        // envelope bytes and the word "report".
        guest_config.mod_report = [] { return session_bytes("QKMR\x01report"); };
        LanSession guest(std::move(guest_config));
        testing::internal::CaptureStdout();
        ASSERT_TRUE(guest.join_at({kHostIp, host.transport->local_port()}, "Guest")) << c.what;
        net.run_until({&host, &guest}, [&] { return guest.join_status() != 1; });
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(guest.join_status(), c.want) << c.what;
        // The host says once why, without the password or the joiner's name.
        const std::string why = c.joiner_password.empty() ? "was refused: no game password"
                                                          : "was refused: a wrong game password";
        std::size_t lines = 0;
        for (std::size_t at = said.find(why); at != std::string::npos; at = said.find(why, at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, c.want == 3 ? 1u : 0u) << c.what << ": " << said;
        // Searches for "swordfis", which would find the right password as well as the wrong
        // "swordfisH".
        EXPECT_EQ(said.find("swordfis"), std::string::npos) << c.what;
        EXPECT_EQ(said.find("Guest"), std::string::npos) << c.what;
        if (c.want == 3) {
            // The reason code is the one for a filtered join; what tells the joiner about the
            // password is the text.
            EXPECT_EQ(guest.transport->refusal_reason(),
                      static_cast<std::uint8_t>(LanJoinRefusal::filtered))
                << c.what;
            EXPECT_EQ(guest.transport->refusal_text(), kWrongPasswordText) << c.what;
            EXPECT_TRUE(host.transport->connected_peers().empty()) << c.what;
            // An empty list shows that the password is checked before the admission check, which
            // does not see a joiner without the right one.
            EXPECT_TRUE(reports.empty()) << c.what;
        } else {
            // The admission check sees the mod report as the joiner sent it.
            ASSERT_FALSE(reports.empty()) << c.what;
            // The report arrives without the digest that travelled in front of it, so a mod gate
            // behind this check needs to know nothing of passwords.
            EXPECT_EQ(reports.back(), session_bytes("QKMR\x01report")) << c.what;
        }
    }
    // The password itself never travels: only its digest, in front of the rest.
    // The digest covers the host's challenge, so one seen for one join is
    // no good for the next.
    const Bytes report = session_bytes("rest");
    // The two challenges differ in their last value alone, 3 against 4, which must be enough to
    // change the digest.
    const LanChallenge first{1, 2, 3};
    const LanChallenge second{1, 2, 4};
    const Bytes data = join_data_with_password("swordfish", first, report);
    // The digest part has a fixed size and the rest follows at once; that is how the host can
    // split the two again.
    ASSERT_EQ(data.size(), kJoinPasswordSize + report.size());
    EXPECT_EQ(
        std::search(data.begin(), data.end(), std::begin("swordfish"), std::end("swordfish") - 1),
        data.end());
    const CarriedPassword carried = split_join_password(data);
    EXPECT_EQ(carried.digest, join_password_digest("swordfish", first));
    EXPECT_NE(carried.digest, join_password_digest("swordfish", second));
    EXPECT_EQ(Bytes(carried.rest.begin(), carried.rest.end()), report);
    // Data without a digest in front is not mistaken for one that has it, and an empty password
    // adds nothing. An open joiner's data is therefore the plain report.
    EXPECT_EQ(split_join_password(report).digest, std::nullopt);
    EXPECT_EQ(join_data_with_password("", first, report), report);
}

// Records what a socket sends, then hands it on.
class TappedSocket final : public LanSocket {
public:
    // Owns the real socket but shares the list, because the transport will own this object and the
    // test has to read the list afterwards.
    TappedSocket(std::unique_ptr<LanSocket> inner, std::shared_ptr<std::vector<Bytes>> sent)
        : inner_(std::move(inner)), sent_(std::move(sent)) {}
    bool open(std::uint16_t port, const LanSocketOptions& options) override {
        return inner_->open(port, options);
    }
    void close() override { inner_->close(); }
    bool is_open() const override { return inner_->is_open(); }
    std::uint16_t local_port() const override { return inner_->local_port(); }
    bool send_to(const LanAddress& to, std::span<const unsigned char> data) override {
        // Copied before the send, so a datagram is recorded even if sending fails, and in the
        // order the transport sent them. Received datagrams are not recorded.
        sent_->emplace_back(data.begin(), data.end());
        return inner_->send_to(to, data);
    }
    std::optional<std::size_t> receive_from(LanAddress& from, std::span<unsigned char> buffer) override {
        return inner_->receive_from(from, buffer);
    }
    std::vector<LanAddress> broadcast_endpoints(std::uint16_t port) const override {
        return inner_->broadcast_endpoints(port);
    }

private:
    std::unique_ptr<LanSocket> inner_;
    std::shared_ptr<std::vector<Bytes>> sent_;
};

// The join of a joiner with the password, seen on the network and sent
// again from elsewhere, admits no one: the host challenges the sender
// afresh, and the seen digest answering that challenge is a wrong password.
TEST(LanSession, AProtectedGamesJoinSeenOnTheNetworkAndSentAgainAdmitsNoOne) {
    SessionNet net;
    auto host_config = net.config(kHostIp);
    host_config.game_password = "swordfish";
    // Counts how often a join gets past the password to the admission check. The count has to stay
    // at 1 to the end of the test.
    std::uint32_t admitted = 0;
    host_config.admission = [&](const LanAddress&, const std::string&, std::span<const unsigned char>) {
        ++admitted;
        return std::optional<std::string>();
    };
    LanSession host(std::move(host_config));
    ASSERT_TRUE(host.host({"Host", 0, 4, 0}));
    const std::uint16_t port = host.transport->local_port();
    auto guest_config = net.config(kGuestIp);
    guest_config.game_password = "swordfish";
    auto seen = std::make_shared<std::vector<Bytes>>();
    // Puts the tap around the guest's game socket. Its discovery socket keeps the plain factory,
    // so the list holds game datagrams alone.
    guest_config.socket_factory = [factory = net.network->factory(kGuestIp), seen] {
        return std::make_unique<TappedSocket>(factory(), seen);
    };
    LanSession guest(std::move(guest_config));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(guest.join_at({kHostIp, port}, "Guest"));
    ASSERT_TRUE(net.run_until({&host, &guest}, [&] { return guest.join_status() == 2; }));
    EXPECT_EQ(admitted, 1u);
    Bytes answer;
    // Keeps the last join answer, the frame that carries the digest for the host's challenge. If
    // the guest sent it several times, the latest one wins.
    for (const Bytes& datagram : *seen) {
        const auto frame = parse_frame(datagram);
        if (frame && frame->header.kind == static_cast<std::uint8_t>(LanFrameKind::join_answer)) answer = datagram;
    }
    ASSERT_FALSE(answer.empty());
    // The real guest has to be gone first; otherwise the later checks for no connected peers could
    // not tell its connection from a new one.
    guest.close();
    net.run_until({&host}, [&] { return host.transport->connected_peers().empty(); });

    auto thief = net.network->factory(kGuestIp + 1)();
    ASSERT_TRUE(thief->open(0, {}));
    // Takes all waiting datagrams and returns the kind and payload of those that parse as frames.
    // The payload is copied, because the next receive writes over the same buffer.
    const auto heard = [&] {
        std::vector<std::pair<std::uint8_t, Bytes>> frames;
        std::array<unsigned char, 2048> buffer{};
        LanAddress from;
        while (const auto got = thief->receive_from(from, buffer))
            if (const auto frame = parse_frame(std::span(buffer).first(*got)))
                frames.emplace_back(frame->header.kind, Bytes(frame->payload.begin(), frame->payload.end()));
        return frames;
    };
    // First the recorded answer goes out byte for byte. Ten steps of 5 ms give the host time to
    // reply, and the reply must be a single new challenge.
    ASSERT_TRUE(thief->send_to({kHostIp, port}, answer));
    for (int i = 0; i < 10; ++i) net.step({&host});
    const auto first = heard();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].first, static_cast<std::uint8_t>(LanFrameKind::join_challenge));
    EXPECT_TRUE(host.transport->connected_peers().empty());
    // The seen answer over the new challenge: its digest was for another.
    const auto challenge = parse_join_challenge(first[0].second);
    ASSERT_TRUE(challenge);
    const auto parsed = parse_frame(answer);
    ASSERT_TRUE(parsed);
    // Takes the recorded answer apart to get at its request, the part that holds the join data
    // with the digest.
    const auto old = parse_join_answer(parsed->payload);
    ASSERT_TRUE(old);
    Bytes again;
    // Joins the new challenge to the old request under the old header. The challenge now matches
    // what the host just sent, so what remains to stop this join is the digest, made for the
    // earlier challenge.
    write_frame(again, parsed->header, write_join_answer(*challenge, old->request));
    ASSERT_TRUE(thief->send_to({kHostIp, port}, again));
    for (int i = 0; i < 10; ++i) net.step({&host});
    const auto second = heard();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].first, static_cast<std::uint8_t>(LanFrameKind::join_refusal));
    const auto refusal = parse_join_refusal(second[0].second);
    ASSERT_TRUE(refusal);
    // The host gives the same text as for any wrong password, and the admission count shows that
    // the check behind it was not asked.
    EXPECT_EQ(refusal->text, kWrongPasswordText);
    EXPECT_TRUE(host.transport->connected_peers().empty());
    EXPECT_EQ(admitted, 1u);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("was refused: a wrong game password"), std::string::npos) << said;
}

TEST(LanSession, TakeHeldMessageFindsTheHostsLevelMessageOnTheConsoleWire) {
    SessionNet net;
    LanSession host(net.config(kHostIp));
    host.original_wire = true;
    ASSERT_TRUE(host.host({"Host", 0, 4, 0}));
    // Nothing is held before a guest has joined, and that is an ordinary empty result.
    EXPECT_EQ(host.take_held_message(2, 62, 12), std::nullopt);
    LanSession guest(net.config(kGuestIp));
    ASSERT_TRUE(guest.join_original({kHostIp, kLanGamePort}, {kHostIp, kLanGamePort}));
    ASSERT_TRUE(net.run_until({&host, &guest}, [&] { return guest.join_status() == 2; }));
    // The first two bytes, 2 and 62, are what take_held_message looks for, and the 12 bytes after
    // them are the size it is given.
    const Bytes level{2, 62, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_EQ(host.transport->send(1, level, 6), 0u);
    const auto* wire = dynamic_cast<const OriginalLanTransport*>(guest.transport.get());
    ASSERT_NE(wire, nullptr);
    // Two messages are expected: the host's greeting and the level message sent above.
    ASSERT_TRUE(net.run_until({&host, &guest}, [&] { return wire->held().size() == 2; }));
    // The guest's session polled with no handler: the host's greeting and the
    // level message wait for the level.
    const auto found = guest.take_held_message(2, 62, 12);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->peer, 0);
    // The two leading bytes are stripped from the result, which leaves the 12 bytes behind them.
    EXPECT_EQ(found->bytes, Bytes(level.begin() + 2, level.end()));
    // The greeting stays in place, since taking a message removes the matching one alone; a second
    // call with the same numbers then finds nothing.
    ASSERT_EQ(wire->held().size(), 1u);
    EXPECT_EQ(wire->held().front().bytes.size(), 92u);
    EXPECT_EQ(guest.take_held_message(2, 62, 12), std::nullopt);
    LanSession own(net.config(kThirdIp));
    ASSERT_TRUE(own.host({"Own", 0, 4, 0}));
    EXPECT_EQ(own.take_held_message(0, 16, 72), std::nullopt);  // not the console wire
}

TEST(LanSession, BuildFingerprintMatchesZlibCrc32) {
    const std::string first(64, 'x');
    const std::string d1 = [] {
        // Builds a digest of 64 lower-case characters by writing "3f" 32 times; d2 below reaches
        // the same length with 16 times "a0B1", in mixed case.
        std::string s;
        for (int n = 0; n < 32; ++n) s += "3f";
        return s;
    }();
    std::string d2;
    for (int n = 0; n < 16; ++n) d2 += "a0B1";
    std::string d1_upper = d1;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can have.
    for (auto& ch : d1_upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string d1_changed = d1;
    d1_changed[1] = 'e';
    // Values of zlib.crc32 over "QKVTLAN-BUILD", 0, a and b little-endian, each
    // digest lower-cased with a 0 after it.
    struct Case {
        std::string first, second;
        std::uint16_t a;
        std::uint32_t b;
        std::uint32_t want;
    } cases[] = {
        {d1, d2, 1, 3, 0xb1e48078u},     {d1_upper, d2, 1, 3, 0xb1e48078u},
        {"", "", 0, 0, 0xc492cb57u},     {d1, d2, 2, 3, 0xf027f8f6u},
        {d1, d2, 1, 4, 0x3a0b4fd9u},     {"3e" + d1.substr(2), d2, 1, 3, 0xaab1251cu},
        {"xyzG", "", 1, 3, 0x276c5e54u},
    };
    // Upper and lower case of the first digest must give one value. Changing a, b or a single
    // character of the digest must each give another, and empty or non-hexadecimal texts are
    // hashed like the rest.
    for (const auto& c : cases) {
        EXPECT_EQ(build_fingerprint(c.first, c.second, c.a, c.b), c.want) << c.first;
    }
}

TEST(LanSession, RandomSessionValuesAreNonZeroAndDiffer) {
    // Two calls in one process must differ. With 64-bit random values an accidental match is too
    // rare to matter.
    const std::uint64_t a = random_session_value();
    const std::uint64_t b = random_session_value();
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    // Another process compares this line with its own.
    std::printf("session value: %016llx\n", static_cast<unsigned long long>(a));
}

// The addresses are plain numbers and not in network byte order: 0xC0A8010A splits into C0, A8, 01
// and 0A, which reads 192.168.1.10.
TEST(LanSession, FormatIpv4WritesTheMostSignificantByteFirst) {
    EXPECT_EQ(format_ipv4(0), "0.0.0.0");
    EXPECT_EQ(format_ipv4(0xFFFFFFFFu), "255.255.255.255");
    EXPECT_EQ(format_ipv4(0xC0A8010Au), "192.168.1.10");
}

// A line holds the elapsed time, the direction, the peer, the bytes in hexadecimal and the length.
// An empty datagram leaves its place blank, hence the two spaces before the bar.
TEST(LanSession, TrafficLogLines) {
    struct Case {
        std::uint64_t elapsed;
        bool outgoing;
        LanAddress peer;
        Bytes datagram;
        std::string line;
    } cases[] = {
        {1500,
         false,
         {0xC0A80114u, 47525},
         {10, 11, 12, 13},
         "1500 in 192.168.1.20:47525 0a0b0c0d | not-rt len=4\n"},
        {0, true, {0x7F000001u, 9}, {}, "0 out 127.0.0.1:9  | not-rt len=0\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        log_lan_traffic(out, c.elapsed, c.outgoing, c.peer, c.datagram);
        EXPECT_EQ(out.str(), c.line);
    }
}

TEST(LanSession, OriginalConfigFillsTheWireSettings) {
    // Clears the variable for this test, so one set in the surroundings cannot switch the datagram
    // log on and change the printed output.
    test::ScopedEnvironment no_log("TOVIK_ORIGINAL_WIRE_LOG", std::nullopt);
    LanSessionConfig session;
    session.clock = [] { return std::uint64_t{42}; };
    testing::internal::CaptureStdout();
    OriginalLanConfig config = original_config(session, 3, 0x99, 0xC0A8010Au);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(config.wire.max_slots, 3);
    EXPECT_EQ(config.wire.channel, 0);
    EXPECT_EQ(config.wire.heartbeat_ms, 5000u);
    EXPECT_EQ(config.wire.timeout_ms, 30000u);
    EXPECT_EQ(config.wire.initial_rto_ms, 1000u);
    EXPECT_EQ(config.wire.max_rto_ms, 500u);
    EXPECT_EQ(config.wire.pending_timeout_ms, 30000u);
    EXPECT_EQ(config.wire.broadcast_flag, 0);
    // The wire must run on the session's clock; the fixed 42 shows that it is the same one.
    EXPECT_EQ(config.wire.clock(), 42u);
    // Without the environment variable there is no tap, and the join check is left empty for the
    // caller to fill.
    EXPECT_FALSE(config.wire.datagram_tap);
    EXPECT_FALSE(config.wire.accept_join);
    EXPECT_EQ(config.session_id, 0x99u);
    // The address is stored as four bytes with the most significant first, in the order it is
    // written.
    EXPECT_EQ(config.local_address, (std::array<unsigned char, 4>{0xC0, 0xA8, 0x01, 0x0A}));
    testing::internal::CaptureStdout();
    config.log_line("Original wire: a line");
    // The line goes to standard output with a newline added, so callers pass their text without
    // one.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Original wire: a line\n");
}

TEST(LanSession, TheDatagramLogAppendsOrSaysItCouldNotOpen) {
    tovik::test::TempDir dir;
    const std::string file = (dir.path() / "wire.log").string();
    {
        // Existing content has to survive, which tells appending from overwriting.
        std::ofstream old(file);
        old << "old line\n";
    }
    auto now = std::make_shared<std::uint64_t>(1000);
    LanSessionConfig session;
    session.clock = [now] { return *now; };
    {
        // The block ends before the file is read back, so the config with its tap is destroyed by
        // then and the variable is restored.
        test::ScopedEnvironment log("TOVIK_ORIGINAL_WIRE_LOG", file);
        testing::internal::CaptureStdout();
        // Elapsed times count from this call: the clock stands at 1000 here and at 1250 when the
        // datagrams are logged, so the lines say 250.
        OriginalLanConfig config = original_config(session, 4, 1, 0);
        EXPECT_EQ(
            testing::internal::GetCapturedStdout(),
            "Original wire: every datagram is logged to " + file + " (TOVIK_ORIGINAL_WIRE_LOG)\n");
        ASSERT_TRUE(config.wire.datagram_tap);
        *now += 250;
        const Bytes datagram{1, 2};
        // The first argument gives the direction: 1 is written as "out" and 0 as "in".
        config.wire.datagram_tap(1, {0x0A000001u, 3658}, datagram);
        config.wire.datagram_tap(0, {0x0A000002u, 49152}, {});
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "old line\n250 out 10.0.0.1:3658 0102 | not-rt len=2\n"
              "250 in 10.0.0.2:49152  | not-rt len=0\n");

    // The directory "missing" does not exist, and opening a file does not create one, so the log
    // cannot be opened.
    const std::string unwritable = (dir.path() / "missing" / "wire.log").string();
    test::ScopedEnvironment log("TOVIK_ORIGINAL_WIRE_LOG", unwritable);
    testing::internal::CaptureStdout();
    OriginalLanConfig config = original_config(session, 4, 1, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Original wire: the datagram log " + unwritable +
                  " could not be opened (TOVIK_ORIGINAL_WIRE_LOG)\n");
    // A log that cannot be opened is reported and then left out: there is no tap, but the config
    // and its log_line are still usable.
    EXPECT_FALSE(config.wire.datagram_tap);
    EXPECT_TRUE(config.log_line);
}

}  // namespace
}  // namespace tovik::lan
