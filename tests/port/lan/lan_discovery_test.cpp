// LAN discovery on the loopback network with a hand-driven clock: beacons,
// probe answers, the browser's list with its incompatible flag, expiry and its
// 64-game cap, probe timing and discovery port 0; then an announcer and a
// browser over real UDP on 127.0.0.1, reached by unicast probes only.

#include "lan_discovery.h"
#include "error_text.h"
#include "lan_loopback_network.h"
#include "lan_test_wait.h"
#include "lan_wire.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tovik::lan {
namespace {

constexpr std::uint32_t kAnnouncerAddress = 0x7F000001u;  // 127.0.0.1
constexpr std::uint32_t kBrowserAddress = 0x7F000002u;    // 127.0.0.2
constexpr std::uint32_t kThirdAddress = 0x7F000003u;      // 127.0.0.3
constexpr std::uint32_t kDiscoveryBuild = 0x1234ABCDu;

struct Received {
    LanAddress from;
    std::vector<unsigned char> bytes;
};

// One clock and one network shared by the sockets of a test. Nothing here runs by itself: a
// datagram sent at one time is read after advance(1), so the tests step the clock between sending
// and draining.
struct DiscoveryRig {
    // Held by shared_ptr because the lambdas below copy the pointer: they all see a later
    // advance(), and the time outlives the rig if a config does. The start of 50000 is the base of
    // the absolute times the tests expect, such as 50001 for a beacon heard one tick later.
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(50000);
    std::shared_ptr<LanLoopbackNetwork> network =
        std::make_shared<LanLoopbackNetwork>([now = now] { return *now; }, 5);

    LanDiscoveryConfig config(std::uint32_t address) const {
        LanDiscoveryConfig c;
        c.build = kDiscoveryBuild;
        c.clock = [now = now] { return *now; };
        c.socket_factory = network->factory(address);
        return c;
    }
    // A bare socket of the network, for sending and catching datagrams by hand.
    std::unique_ptr<LanSocket> socket(std::uint32_t address, std::uint16_t port) const {
        auto s = network->factory(address)();
        // Reuse lets this socket sit on 47524 beside an announcer or a browser. A failed open is
        // reported here, yet the socket is still returned.
        EXPECT_TRUE(s->open(port, {.broadcast = true, .reuse = true}));
        return s;
    }
    void advance(std::uint64_t ms) { *now += ms; }
};

// Empties the socket, so a second drain shows just what arrived in between. The bytes are copied
// out because the next receive overwrites the buffer.
std::vector<Received> drain(LanSocket& socket) {
    std::vector<Received> out;
    std::array<unsigned char, 2048> buffer{};
    LanAddress from;
    while (const auto n = socket.receive_from(from, buffer)) {
        out.push_back({from, std::vector<unsigned char>(buffer.begin(), buffer.begin() + *n)});
    }
    return out;
}

// The build is left unset. An announcer puts its configured build in, but an announcement written
// straight from this info is listed as incompatible by a browser of kDiscoveryBuild.
LanGameInfo game(std::uint64_t session, const std::string& name, std::uint16_t port = 47525) {
    LanGameInfo info;
    info.session_id = session;
    info.name = name;
    info.game_port = port;
    info.mission = 3;
    info.players = 2;
    return info;
}

// Renders each entry as name@address:port in list order, so one comparison checks order, endpoint
// and the incompatible flag together.
std::vector<std::string> listed(const LanBrowser& browser) {
    std::vector<std::string> out;
    for (const LanListedGame& g : browser.games()) {
        out.push_back(g.info.name + "@" + format_endpoint(g.address) +
                      (g.incompatible ? " incompatible" : ""));
    }
    return out;
}

// Without a socket factory the announcer simply does not start; without a
// clock it stops at its first beacon, naming the missing slot.
TEST(LanDiscovery, MissingClockIsNamedAndMissingFactoryRefusesTheStart) {
    DiscoveryRig rig;
    LanDiscoveryConfig no_factory = rig.config(kAnnouncerAddress);
    no_factory.socket_factory = nullptr;
    LanAnnouncer unstarted(no_factory);
    EXPECT_FALSE(unstarted.start(game(9, "alpha")));

    LanDiscoveryConfig no_clock = rig.config(kAnnouncerAddress);
    no_clock.clock = nullptr;
    LanAnnouncer announcer(no_clock);
    // start() sends the first beacon itself and needs the time for it, so the error comes out of
    // start() and not out of a later poll.
    EXPECT_EQ(tovik::test::error_of([&] { announcer.start(game(9, "alpha")); }),
              "LanDiscoveryConfig: the host has no clock service.");
}

TEST(LanDiscovery, BeaconsGoOutAtStartUpdateAndEachInterval) {
    DiscoveryRig rig;
    // Another address on the discovery port: it hears what is broadcast without being the
    // announcer or a browser.
    auto catcher = rig.socket(kThirdAddress, 47524);
    LanAnnouncer announcer(rig.config(kAnnouncerAddress));
    ASSERT_TRUE(announcer.start(game(9, "alpha")));
    EXPECT_EQ(announcer.local_port(), 47524);
    rig.advance(1);
    auto got = drain(*catcher);
    ASSERT_EQ(got.size(), 1u);
    const auto info = parse_announcement(got[0].bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->build, kDiscoveryBuild);  // the configured build replaces the game's
    EXPECT_EQ(info->name, "alpha");
    EXPECT_EQ(got[0].from, (LanAddress{kAnnouncerAddress, 47524}));

    // The clock stood at 1 ms after the beacon, so this makes 1999. The poll there must send
    // nothing, which the empty drain one tick later shows; the poll at 2000 then sends the second
    // beacon.
    rig.advance(1998);  // 1999 ms after the first beacon
    announcer.poll();
    rig.advance(1);
    EXPECT_TRUE(drain(*catcher).empty());
    announcer.poll();  // 2000 ms
    rig.advance(1);
    EXPECT_EQ(drain(*catcher).size(), 1u);
    // An update sends its beacon at once, with no poll in between and without waiting for the
    // interval.
    announcer.update(game(9, "beta"));
    rig.advance(1);
    got = drain(*catcher);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(parse_announcement(got[0].bytes)->name, "beta");
    announcer.stop();
    EXPECT_EQ(announcer.local_port(), 0);
    // More than two beacon intervals pass, so a stopped announcer that still sent would be caught.
    rig.advance(5000);
    announcer.poll();
    rig.advance(1);
    EXPECT_TRUE(drain(*catcher).empty());
}

TEST(LanDiscovery, WithBeaconsOffTheAnnouncerOnlyAnswersValidProbes) {
    DiscoveryRig rig;
    auto catcher = rig.socket(kThirdAddress, 47524);
    auto prober = rig.socket(kBrowserAddress, 40000);
    LanDiscoveryConfig config = rig.config(kAnnouncerAddress);
    config.beacons = false;
    LanAnnouncer announcer(config);
    ASSERT_TRUE(announcer.start(game(9, "quiet")));
    std::vector<unsigned char> bad_crc = write_probe(1, kDiscoveryBuild);
    // One flipped bit in the last byte breaks the checksum, while the length stays right.
    bad_crc.back() ^= 1;
    std::vector<unsigned char> long_probe = write_probe(1, kDiscoveryBuild);
    // The probe itself is intact here; the extra byte alone has to make it invalid.
    long_probe.push_back(0);
    // Two of the four are valid: the first and the last, which differs in both protocol version
    // and build. An announcer answers either, since judging compatibility is the browser's part.
    const std::vector<std::vector<unsigned char>> sent = {write_probe(1, kDiscoveryBuild), bad_crc,
                                                          long_probe, write_probe(2, 99)};
    for (const auto& datagram : sent) {
        prober->send_to({kAnnouncerAddress, 47524}, datagram);
    }
    // Spans 7500 ms, several beacon intervals, so beacons that were not switched off would reach
    // the catcher. The first poll already answers the waiting probes.
    for (int i = 0; i < 3; ++i) {
        rig.advance(2500);
        announcer.poll();
    }
    rig.advance(1);
    EXPECT_TRUE(drain(*catcher).empty());
    const auto answers = drain(*prober);
    ASSERT_EQ(answers.size(), 2u);  // the two valid probes, whatever their build
    for (const Received& r : answers) {
        // An answer is byte for byte the announcement a beacon would carry, so a browser needs one
        // parser for both.
        EXPECT_EQ(r.bytes, write_announcement(announcer.info()));
        EXPECT_EQ(r.from, (LanAddress{kAnnouncerAddress, 47524}));
    }
}

TEST(LanDiscovery, BrowserListsEveryGameWithItsAddressAndCompatibility) {
    DiscoveryRig rig;
    LanBrowser browser(rig.config(kBrowserAddress));
    LanDiscoveryConfig other_build = rig.config(kThirdAddress);
    other_build.build = kDiscoveryBuild + 1;
    LanDiscoveryConfig other_version = rig.config(kThirdAddress);
    other_version.protocol_version = 2;
    LanAnnouncer same(rig.config(kAnnouncerAddress));
    // Shares address and discovery port with the first announcer, so the two games can be told
    // apart by session and game port but not by where their datagrams come from.
    LanAnnouncer second_on_host(rig.config(kAnnouncerAddress));
    LanAnnouncer newer_build(other_build);
    LanAnnouncer newer_version(other_version);
    // Opened before the announcers start, because their first beacons go out inside start() and
    // this test never polls the announcers for more.
    ASSERT_TRUE(browser.open());
    ASSERT_TRUE(same.start(game(1, "one", 47525)));
    ASSERT_TRUE(second_on_host.start(game(2, "two", 47530)));
    ASSERT_TRUE(newer_build.start(game(3, "build", 47525)));
    ASSERT_TRUE(newer_version.start(game(4, "version", 47526)));
    rig.advance(1);
    browser.poll();
    EXPECT_EQ(listed(browser),
              (std::vector<std::string>{"one@127.0.0.1:47525", "two@127.0.0.1:47530",
                                        "build@127.0.0.3:47525 incompatible",
                                        "version@127.0.0.3:47526 incompatible"}));
    // The same session from a new game port keeps its place.
    rig.advance(100);
    // Sent at 50101 and heard at 50102. The session is the key of an entry: the address and
    // last_seen change, while first_seen stays 50001 and the entry keeps index 0.
    same.update(game(1, "one", 47600));
    rig.advance(1);
    browser.poll();
    ASSERT_EQ(browser.games().size(), 4u);
    EXPECT_EQ(browser.games()[0].address, (LanAddress{kAnnouncerAddress, 47600}));
    EXPECT_EQ(browser.games()[0].first_seen, 50001u);
    EXPECT_EQ(browser.games()[0].last_seen, 50102u);
    browser.stop();
    EXPECT_TRUE(browser.games().empty());
}

TEST(LanDiscovery, SilentGamesExpireAfter6000MsAndComeBackAsNewEntries) {
    DiscoveryRig rig;
    LanBrowser browser(rig.config(kBrowserAddress));
    LanAnnouncer early(rig.config(kAnnouncerAddress));
    LanAnnouncer late(rig.config(kThirdAddress));
    ASSERT_TRUE(browser.open());
    ASSERT_TRUE(early.start(game(1, "early")));
    ASSERT_TRUE(late.start(game(2, "late")));
    rig.advance(1);
    browser.poll();  // heard at 50001
    ASSERT_EQ(browser.games().size(), 2u);
    // Stopped announcers send no more beacons, so both entries age from 50001 on.
    late.stop();
    early.stop();
    // At 56000 the silence is 5999 ms and the entries stay; one tick later it is 6000 and they go.
    // The limit itself already counts as expired.
    rig.advance(5999);
    browser.poll();
    EXPECT_EQ(browser.games().size(), 2u);
    rig.advance(1);
    browser.poll();  // 6000 ms of silence
    EXPECT_TRUE(browser.games().empty());
    // Started in the reverse order on purpose: "late" now comes first, which shows that an expired
    // game keeps neither its old place nor its first_seen.
    ASSERT_TRUE(late.start(game(2, "late")));
    ASSERT_TRUE(early.start(game(1, "early")));
    rig.advance(1);
    browser.poll();
    EXPECT_EQ(listed(browser),
              (std::vector<std::string>{"late@127.0.0.3:47525", "early@127.0.0.1:47525"}));
    EXPECT_EQ(browser.games()[0].first_seen, 56002u);
}

TEST(LanDiscovery, ProbesAtOnceThenEverySecondAndReachConfiguredTargets) {
    DiscoveryRig rig;
    auto broadcast_catcher = rig.socket(kThirdAddress, 47524);
    // Port 41000 is not the discovery port, so what arrives here was sent to the configured target
    // and not broadcast.
    auto target = rig.socket(kAnnouncerAddress, 41000);
    LanDiscoveryConfig config = rig.config(kBrowserAddress);
    config.probe_targets = {{kAnnouncerAddress, 41000}};
    LanBrowser browser(config);
    ASSERT_TRUE(browser.open());
    std::vector<std::uint64_t> probe_times;
    // Polls once per millisecond from 0 to 2500, which takes in the probes at 0, 1000 and 2000 and
    // ends before the one at 3000.
    for (int ms = 0; ms <= 2500; ++ms) {
        browser.poll();
        rig.advance(1);
        for (const Received& r : drain(*target)) {
            EXPECT_EQ(r.bytes, write_probe(1, kDiscoveryBuild));
            probe_times.push_back(*rig.now - 1 - 50000);  // sent one tick before it arrives
        }
    }
    EXPECT_EQ(probe_times, (std::vector<std::uint64_t>{0, 1000, 2000}));
    // Each of the three probe passes went to the broadcast address as well as to the target.
    EXPECT_EQ(drain(*broadcast_catcher).size(), 3u);
}

TEST(LanDiscovery, DiscoveryPortZeroReachesHostsOnlyThroughProbeTargets) {
    DiscoveryRig rig;
    auto broadcast_catcher = rig.socket(kThirdAddress, 47524);
    LanDiscoveryConfig host_config = rig.config(kAnnouncerAddress);
    host_config.discovery_port = 0;
    LanAnnouncer announcer(host_config);
    ASSERT_TRUE(announcer.start(game(5, "zero")));
    // Port 0 asks for a free port, and the browser below has to be told the number that was really
    // bound.
    ASSERT_NE(announcer.local_port(), 0);
    ASSERT_NE(announcer.local_port(), 47524);
    rig.advance(1);
    EXPECT_EQ(drain(*broadcast_catcher).size(), 1u);  // its beacons still go to 47524

    LanDiscoveryConfig config = rig.config(kBrowserAddress);
    config.discovery_port = 0;
    config.probe_targets = {{kAnnouncerAddress, announcer.local_port()}};
    LanBrowser browser(config);
    ASSERT_TRUE(browser.open());
    // No listening socket: 47524 stays free for a socket without reuse.
    auto exclusive = rig.network->factory(kBrowserAddress)();
    // Fails if the browser holds 47524 at this address, since a bind without reuse cannot share
    // the port.
    EXPECT_TRUE(exclusive->open(47524, {}));
    // A round carries a probe to the announcer and its answer back. The browser reads the answer
    // at its next poll, hence the extra poll after the loop.
    for (int i = 0; i < 3; ++i) {
        browser.poll();
        rig.advance(1);
        announcer.poll();
        rig.advance(1);
    }
    browser.poll();
    EXPECT_EQ(listed(browser), std::vector<std::string>{"zero@127.0.0.1:47525"});
    EXPECT_TRUE(drain(*broadcast_catcher).empty());  // no broadcast probe
}

TEST(LanDiscovery, MalformedAnnouncementsAreNotListed) {
    DiscoveryRig rig;
    LanBrowser browser(rig.config(kBrowserAddress));
    ASSERT_TRUE(browser.open());
    auto sender = rig.socket(kAnnouncerAddress, 47524);
    std::vector<unsigned char> bad_crc = write_announcement(game(1, "crc"));
    // Flips a bit inside the announcement and leaves its length alone, so it is the checksum that
    // has to reject it.
    bad_crc[20] ^= 0x40;
    std::vector<unsigned char> longer = write_announcement(game(2, "long"));
    longer.push_back(0);
    std::vector<unsigned char> shorter = write_announcement(game(3, "short"));
    shorter.pop_back();
    // The probe is well formed but is no announcement. A browser on the shared discovery port
    // receives other browsers' probes too and has to pass over them.
    for (const auto& d : {bad_crc, longer, shorter, write_probe(1, kDiscoveryBuild)}) {
        sender->send_to({kLanLimitedBroadcast, 47524}, d);
    }
    // Sent after the bad ones, so its listing shows that they did not stop the browser from
    // reading on.
    sender->send_to({kLanLimitedBroadcast, 47524}, write_announcement(game(4, "good")));
    rig.advance(1);
    browser.poll();
    EXPECT_EQ(listed(browser), std::vector<std::string>{"good@127.0.0.1:47525 incompatible"});
}

TEST(LanDiscovery, TheListHoldsAtMost64GamesAndListedGamesStillRefresh) {
    DiscoveryRig rig;
    LanBrowser browser(rig.config(kBrowserAddress));
    ASSERT_TRUE(browser.open());
    auto flood = rig.socket(kAnnouncerAddress, 47524);
    const auto announce = [&](std::uint64_t session) {
        LanGameInfo info = game(session, "g" + std::to_string(session));
        // Sets the build that game() leaves out; without it listed() would add "incompatible" to
        // these names.
        info.build = kDiscoveryBuild;
        flood->send_to({kBrowserAddress, 47524}, write_announcement(info));
    };
    // Sessions 1 to 64 fill the list. The last six are turned away, and none of them pushes out an
    // older game.
    for (std::uint64_t id = 1; id <= 70; ++id) {
        announce(id);
    }
    rig.advance(1);
    browser.poll();
    ASSERT_EQ(browser.games().size(), kLanMaxListedGames);
    EXPECT_EQ(browser.games().front().info.session_id, 1u);
    EXPECT_EQ(browser.games().back().info.session_id, 64u);

    // A listed game refreshes while the list is full; the others fall silent.
    rig.advance(3000);
    // Sent at 53001 and heard at 53002. Session 7 sits at index 6 and is refreshed in the full
    // list, while 65 is still refused.
    announce(7);
    announce(65);
    rig.advance(1);
    browser.poll();
    EXPECT_EQ(browser.games().size(), kLanMaxListedGames);
    EXPECT_EQ(browser.games()[6].last_seen, 53002u);
    // Now 56002: the 63 others were last heard at 50001 and expire, session 7 has been silent for
    // just 3000 ms.
    rig.advance(3000);
    browser.poll();  // 6000 ms after the first announcements
    ASSERT_EQ(browser.games().size(), 1u);
    EXPECT_EQ(browser.games()[0].info.session_id, 7u);
    announce(65);  // room again
    rig.advance(1);
    browser.poll();
    EXPECT_EQ(listed(browser),
              (std::vector<std::string>{"g7@127.0.0.1:47525", "g65@127.0.0.1:47525"}));
}

TEST(LanDiscovery, FailedSocketsMakeStartAndOpenFail) {
    DiscoveryRig rig;
    auto taken = rig.network->factory(kAnnouncerAddress)();
    // The first holder did not allow sharing, so the announcer's own open on the same address and
    // port fails and start() returns false.
    ASSERT_TRUE(taken->open(47524, {}));  // bound without reuse
    LanAnnouncer announcer(rig.config(kAnnouncerAddress));
    EXPECT_FALSE(announcer.start(game(1, "x")));
    LanDiscoveryConfig no_factory = rig.config(kBrowserAddress);
    no_factory.socket_factory = nullptr;
    LanBrowser browser(no_factory);
    EXPECT_FALSE(browser.open());
    browser.poll();  // nothing without a socket
    LanAnnouncer unstarted(no_factory);
    EXPECT_FALSE(unstarted.start(game(1, "x")));
    // Polling after a failed start has to be harmless, as a host loop may go on calling it.
    unstarted.poll();
}

// Real UDP on 127.0.0.1: nothing is broadcast; the browser reaches the
// announcer by a unicast probe to its system-chosen port.
TEST(LanDiscoveryUdp, BrowserFindsAnAnnouncerOnLocalhostByProbeTarget) {
    LanDiscoveryConfig base;
    base.build = kDiscoveryBuild;
    // With port 0 the system picks a free port, so this test does not depend on the fixed
    // discovery port being unused on the machine.
    base.discovery_port = 0;
    base.beacons = false;
    base.broadcast_probes = false;
    base.clock = lan_steady_clock();
    base.socket_factory = lan_udp_socket_factory(test::kLocalhost);
    LanAnnouncer announcer(base);
    ASSERT_TRUE(announcer.start(game(77, "udp", 47999)));
    ASSERT_NE(announcer.local_port(), 0);
    // Copied after the announcer started, because its port is not known before and the probe
    // target needs it.
    LanDiscoveryConfig config = base;
    config.probe_interval_ms = 50;
    config.probe_targets = {{test::kLocalhost, announcer.local_port()}};
    LanBrowser browser(config);
    ASSERT_TRUE(browser.open());
    // Both ends run on this one thread. The browser's poll sends the probe, the announcer's poll
    // answers it, and a later turn of the browser reads the answer.
    test::poll_until([&] { return !browser.games().empty(); },
                     [&] {
                         browser.poll();
                         announcer.poll();
                     });
    // Port 47999 comes out of the announcement, the address from the datagram's sender; no socket
    // is bound to the game port here.
    EXPECT_EQ(listed(browser), std::vector<std::string>{"udp@127.0.0.1:47999"});
}

}  // namespace
}  // namespace tovik::lan
