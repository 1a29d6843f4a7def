// The in-process loopback network: system-chosen ports, reuse, delivery time
// and order, broadcast reach, unicast to a shared port, cut datagrams, and the
// seeded link model.

#include "lan_loopback_network.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tovik::lan {
namespace {

// A network on a clock the test sets by hand, with the sockets it opens.
struct LoopbackRig {
    // The network's clock lambda keeps its own copy of this pointer, so writing `*rig.now` moves
    // time for the network as well. It has to stay above `network`: members are initialised in
    // declaration order, and the constructor reads it to build the lambda.
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(1000);
    std::shared_ptr<LanLoopbackNetwork> network;
    // Sockets are only appended, so an index stays good after its socket is closed or reopened.
    std::vector<std::unique_ptr<LanSocket>> sockets;

    explicit LoopbackRig(LanLoopbackLink link = {}, std::uint64_t seed = 1)
        : network(std::make_shared<LanLoopbackNetwork>([now = now] { return *now; }, seed,
                                                       std::move(link))) {}

    // Opens a socket at `address` and returns its index, or -1 when refused.
    int open(const char* address, std::uint16_t port, LanSocketOptions options = {}) {
        // The factory is bound to one address, and calling it makes a closed socket. The port is
        // settled only by the open that follows.
        auto socket = network->factory(address_of(address))();
        // A refused socket is destroyed here and uses up no index, so after 0, 1 and a refusal the
        // next successful open gets 2.
        if (!socket->open(port, options)) {
            return -1;
        }
        sockets.push_back(std::move(socket));
        return static_cast<int>(sockets.size()) - 1;
    }
    // An index of -1 turns into a huge size_t, and `at` then throws std::out_of_range. A case that
    // goes on with a refused open fails that way instead of reaching memory outside the vector.
    LanSocket& at(int index) { return *sockets.at(static_cast<std::size_t>(index)); }

    // The parse result is dereferenced unchecked, so pass only well-formed IPv4 literals.
    static std::uint32_t address_of(const char* text) { return *parse_ipv4(text); }

    bool send(int index, const char* to, std::uint16_t port, std::string text) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        // The bytes point into the by-value `text`, which lives until this call has returned.
        return at(index).send_to({address_of(to), port}, {bytes, text.size()});
    }

    // Everything socket `index` can take now, as "text from a.b.c.d:port".
    std::vector<std::string> drain(int index, std::size_t room = 256) {
        std::vector<std::string> got;
        std::vector<unsigned char> buffer(room);
        LanAddress from;
        // The loop ends on an empty result, not on a size of zero, so a datagram without bytes
        // would still give a line.
        while (auto size = at(index).receive_from(from, buffer)) {
            // Only the first `*size` bytes belong to this datagram. The rest of the buffer may
            // still hold the end of a longer one read before.
            got.push_back(std::string(buffer.begin(), buffer.begin() + *size) + " from " +
                          format_endpoint(from));
        }
        return got;
    }
};

using Lines = std::vector<std::string>;

TEST(LanLoopbackNetwork, EdgeCases) {
    struct Case {
        const char* name;
        std::function<Lines(LoopbackRig&)> run;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"system-chosen ports: the counter is shared, the check is per address",
         [](LoopbackRig& rig) {
             Lines out;
             for (const char* address : {"127.0.0.1", "127.0.0.1", "127.0.0.2"}) {
                 out.push_back(std::to_string(rig.at(rig.open(address, 0)).local_port()));
             }
             return out;
         },
         {"49152", "49153", "49154"}},
        {"the counter wraps after 65535 and skips ports taken at the address",
         [](LoopbackRig& rig) {
             const int held = rig.open("127.0.0.1", 0);  // keeps 49152 at 127.0.0.1
             auto cycling = rig.network->factory(LoopbackRig::address_of("127.0.0.9"))();
             for (int port = 49153; port <= 65535; ++port) {
                 cycling->open(0, {});  // reopening detaches the previous binding
             }
             Lines out = {std::to_string(rig.at(held).local_port()),
                          std::to_string(cycling->local_port())};
             out.push_back(std::to_string(rig.at(rig.open("127.0.0.1", 0)).local_port()));
             out.push_back(std::to_string(rig.at(rig.open("127.0.0.2", 0)).local_port()));
             return out;
         },
         {"49152", "65535", "49153", "49154"}},
        {"reuse only when both sockets ask for it",
         [](LoopbackRig& rig) {
             Lines out;
             const LanSocketOptions reuse{.reuse = true};
             // The strings are socket indexes, with -1 for a refusal. On 47524 the two reuse
             // sockets share and the plain one is refused; on 47525 the plain socket came first,
             // so asking for reuse does not help the second. The last open succeeds because its
             // address differs.
             out.push_back(std::to_string(rig.open("127.0.0.1", 47524, reuse)));
             out.push_back(std::to_string(rig.open("127.0.0.1", 47524, reuse)));
             out.push_back(std::to_string(rig.open("127.0.0.1", 47524, {})));
             out.push_back(std::to_string(rig.open("127.0.0.1", 47525, {})));
             out.push_back(std::to_string(rig.open("127.0.0.1", 47525, reuse)));
             out.push_back(std::to_string(rig.open("127.0.0.2", 47525, {})));
             return out;
         },
         {"0", "1", "-1", "2", "-1", "3"}},
        {"due 1 ms after sending, in sending order",
         [](LoopbackRig& rig) {
             const int a = rig.open("127.0.0.1", 0);
             const int b = rig.open("127.0.0.1", 5000);
             for (const char* text : {"one", "two", "three"}) {
                 rig.send(a, "127.0.0.1", 5000, text);
             }
             // The clock still reads 1000 here, so nothing may arrive. A line delivered too early
             // would land before "at 1001" and break the comparison.
             Lines out = rig.drain(b);
             out.push_back("at 1001");
             *rig.now = 1001;
             for (const std::string& line : rig.drain(b)) {
                 out.push_back(line);
             }
             return out;
         },
         {"at 1001", "one from 127.0.0.1:49152", "two from 127.0.0.1:49152",
          "three from 127.0.0.1:49152"}},
        {"broadcast reach: everything on the port, or the /24 of a directed broadcast",
         [](LoopbackRig& rig) {
             const int sender = rig.open("127.0.0.1", 47524, {.broadcast = true});
             const int peer = rig.open("127.0.0.2", 47524);
             const int far = rig.open("10.0.0.1", 47524);
             const int other_port = rig.open("127.0.0.2", 47525);
             rig.send(sender, "255.255.255.255", 47524, "all");
             rig.send(sender, "127.0.0.255", 47524, "subnet");
             *rig.now = 1001;
             Lines out;
             for (int index : {sender, peer, far, other_port}) {
                 for (const std::string& line : rig.drain(index)) {
                     out.push_back(std::to_string(index) + ": " + line);
                 }
             }
             return out;
         },
         {"0: all from 127.0.0.1:47524", "0: subnet from 127.0.0.1:47524",
          "1: all from 127.0.0.1:47524", "1: subnet from 127.0.0.1:47524",
          "2: all from 127.0.0.1:47524"}},
        {"a broadcast needs the broadcast option",
         [](LoopbackRig& rig) {
             const int sender = rig.open("127.0.0.1", 47524);
             const int peer = rig.open("127.0.0.2", 47524);
             // Both kinds of broadcast must return false, printed as "0", and a refused send must
             // not add to `sent()`.
             Lines out = {std::to_string(rig.send(sender, "255.255.255.255", 47524, "x")),
                          std::to_string(rig.send(sender, "127.0.0.255", 47524, "x")),
                          std::to_string(rig.network->sent())};
             *rig.now = 2000;
             out.push_back(std::to_string(rig.drain(peer).size()));
             return out;
         },
         {"0", "0", "0", "0"}},
        {"unicast to a shared port reaches only the endpoint bound first",
         [](LoopbackRig& rig) {
             const LanSocketOptions reuse{.reuse = true};
             const int first = rig.open("127.0.0.1", 47524, reuse);
             const int second = rig.open("127.0.0.1", 47524, reuse);
             const int sender = rig.open("127.0.0.3", 0);
             rig.send(sender, "127.0.0.1", 47524, "to first");
             *rig.now = 1001;
             Lines out = rig.drain(first);
             // The "0" shows that the second socket got no copy, which a broadcast would have
             // given it.
             out.push_back(std::to_string(rig.drain(second).size()));
             // With the first binding gone, the second socket is the earliest one left at this
             // address and port, so the same destination now leads to it. The next datagram leaves
             // at 1001 and is due at 1002.
             rig.at(first).close();
             rig.send(sender, "127.0.0.1", 47524, "after close");
             *rig.now = 1002;
             for (const std::string& line : rig.drain(second)) {
                 out.push_back(line);
             }
             return out;
         },
         {"to first from 127.0.0.3:49152", "0", "after close from 127.0.0.3:49152"}},
        {"a 100-byte datagram read into 64 bytes gives 64, then the next one",
         [](LoopbackRig& rig) {
             const int a = rig.open("127.0.0.1", 0);
             const int b = rig.open("127.0.0.1", 0);
             std::string hundred(100, 'x');
             // The marker fills bytes 60 to 63, the last four that fit into a 64-byte read. The 36
             // bytes after it must be lost, not handed out as a datagram of their own, so the
             // second line has to be "next".
             hundred.replace(60, 4, "ABCD");
             rig.send(a, "127.0.0.1", rig.at(b).local_port(), hundred);
             rig.send(a, "127.0.0.1", rig.at(b).local_port(), "next");
             *rig.now = 1001;
             Lines out = rig.drain(b, 64);
             out.push_back(std::to_string(out.front().find("ABCD from")));
             return out;
         },
         {std::string(60, 'x') + "ABCD from 127.0.0.1:49152", "next from 127.0.0.1:49152", "60"}},
        {"closing loses unread datagrams; later ones vanish while sends succeed",
         [](LoopbackRig& rig) {
             const int a = rig.open("127.0.0.1", 0);
             const int b = rig.open("127.0.0.1", 6000);
             rig.send(a, "127.0.0.1", 6000, "unread");
             // Reopening on the same port drops what was queued for the old binding. "unread" was
             // due at 1001, but the drain at that time finds nothing.
             rig.at(b).open(6000, {});
             // No socket is bound to 6001, and the send still reports success, as with UDP, where
             // the sender learns nothing of a missing receiver.
             Lines out = {std::to_string(rig.send(a, "127.0.0.1", 6001, "nobody"))};
             *rig.now = 1001;
             out.push_back(std::to_string(rig.drain(b).size()));
             rig.at(b).close();
             out.push_back(std::to_string(rig.send(a, "127.0.0.1", 6000, "gone")));
             out.push_back(std::to_string(rig.at(b).local_port()));
             // All three sends count as sent, since they were accepted: one was lost to the
             // reopen, one had no receiver and one went to a closed socket.
             out.push_back(std::to_string(rig.network->sent()) + " sent, " +
                           std::to_string(rig.network->delivered()) + " delivered");
             return out;
         },
         {"1", "0", "1", "0", "3 sent, 0 delivered"}},
    };
    // A new rig for each case puts the clock back to 1000 and the port counter to 49152, so the
    // literal ports in the table do not depend on the order of cases.
    for (const Case& c : cases) {
        LoopbackRig rig;
        EXPECT_EQ(c.run(rig), c.expected) << c.name;
    }
}

TEST(LanLoopbackNetwork, ClosedSocketsAndTheBroadcastList) {
    LoopbackRig rig;
    auto socket = rig.network->factory(LoopbackRig::address_of("127.0.0.1"))();
    const std::array<unsigned char, 1> byte = {1};
    std::array<unsigned char, 4> buffer{};
    LanAddress from;
    EXPECT_FALSE(socket->is_open());
    EXPECT_FALSE(socket->send_to({1, 1}, byte));
    EXPECT_FALSE(socket->receive_from(from, buffer));
    EXPECT_EQ(socket->local_port(), 0);
    EXPECT_FALSE(socket->is_blocking());
    EXPECT_EQ(socket->broadcast_endpoints(47524), (std::vector<LanAddress>{{0xFFFFFFFFu, 47524}}));
}

TEST(LanLoopbackNetwork, NoFreePortFailsTheOpen) {
    LoopbackRig rig;
    // The counter is an int because a 16-bit one would go from 65535 back to 0 and the loop would
    // not end. The loop takes all 16384 ports the system may choose from at this address.
    for (int port = 49152; port <= 65535; ++port) {
        ASSERT_NE(rig.open("127.0.0.1", static_cast<std::uint16_t>(port)), -1);
    }
    EXPECT_EQ(rig.open("127.0.0.1", 0), -1);
    // Ports are full per address, so another address still opens. Getting 49152 shows that neither
    // the explicit opens nor the failed search left the counter at a different port.
    EXPECT_EQ(rig.at(rig.open("127.0.0.2", 0)).local_port(), 49152);
}

// Ownership is handed down step by step: first the factory alone holds the network, then the
// socket alone. The weak pointer watches without owning and must expire only when the socket goes.
TEST(LanLoopbackNetwork, FactoriesAndSocketsKeepTheNetworkAlive) {
    auto now = std::make_shared<std::uint64_t>(0);
    auto network = std::make_shared<LanLoopbackNetwork>([now] { return *now; }, 1);
    const std::weak_ptr<LanLoopbackNetwork> watch = network;
    LanSocketFactory factory = network->factory(0x7F000001u);
    network.reset();
    auto socket = factory();
    factory = nullptr;
    EXPECT_FALSE(watch.expired());
    ASSERT_TRUE(socket->open(0, {}));
    socket.reset();
    EXPECT_TRUE(watch.expired());

    // This network lives on the stack with no shared_ptr owner. A factory has to share ownership,
    // so asking for one throws.
    LanLoopbackNetwork unowned([] { return std::uint64_t{0}; }, 1);
    EXPECT_THROW(unowned.factory(1), std::bad_weak_ptr);
}

TEST(LanLoopbackNetwork, LinkModelIsDrivenByTheSeed) {
    // Returns what both receivers got, split by "--", with the three counters as the last line.
    // Comparing two results therefore compares content, order and counts at once.
    const auto run = [](std::uint64_t seed, LanLoopbackLink link) {
        LoopbackRig rig(std::move(link), seed);
        const int a = rig.open("127.0.0.1", 0, {.broadcast = true});
        const int b = rig.open("127.0.0.2", 7000);
        const int c = rig.open("127.0.0.3", 7000);
        // Each of the 40 broadcasts makes one copy for `b` and one for `c`, 80 in all. The sender
        // is bound to another port and gets none.
        for (int i = 0; i < 40; ++i) {
            rig.send(a, "255.255.255.255", 7000, std::to_string(i));
        }
        *rig.now = 100000;
        // The clock has just jumped to 100000, far past the sends at 1000, so that delayed copies
        // are due as well.
        Lines out = rig.drain(b);
        out.push_back("--");
        for (const std::string& line : rig.drain(c)) {
            out.push_back(line);
        }
        out.push_back(std::to_string(rig.network->dropped()) + " " +
                      std::to_string(rig.network->duplicated()) + " " +
                      std::to_string(rig.network->delayed()));
        return out;
    };
    LanLoopbackLink lossy;
    lossy.loss = 0.3;
    lossy.duplicate = 0.3;
    lossy.delay_chance = 0.5;
    const Lines first = run(7, lossy);
    // The same seed must repeat the whole run, and another seed must give a different one.
    EXPECT_EQ(run(7, lossy), first);
    EXPECT_NE(run(8, lossy), first);
    // Roughly the chances asked for, over 80 per-receiver copies.
    std::istringstream counts(first.back());
    int dropped = 0, duplicated = 0, delayed = 0;
    counts >> dropped >> duplicated >> delayed;
    // A loss of 0.3 over 80 copies gives about 24, so 11 to 39 is a wide window. The seed is
    // fixed, so the count does not change between runs.
    EXPECT_GT(dropped, 10);
    EXPECT_LT(dropped, 40);
    EXPECT_GT(duplicated, 5);
    EXPECT_GT(delayed, 15);

    LanLoopbackLink cut_off;
    cut_off.isolated = {LoopbackRig::address_of("127.0.0.3")};
    const Lines isolated = run(1, cut_off);
    EXPECT_EQ(isolated.back(), "40 0 0");
    EXPECT_EQ(isolated.at(40), "--");  // b got all 40, c none
}

TEST(LanSplitMix64, MatchesThePublishedGenerator) {
    SplitMix64 rng(0);
    EXPECT_EQ(rng.next(), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(rng.next(), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(rng.next(), 0x06C45D188009454Full);
    EXPECT_EQ(SplitMix64::fraction(0), 0.0);
    // The highest input gives the largest double below 1, so a fraction lies in the range from 0
    // up to but not including 1.
    EXPECT_EQ(SplitMix64::fraction(~0ull), 1.0 - 0x1p-53);
    EXPECT_EQ(SplitMix64::fraction(1ull << 63), 0.5);
}

}  // namespace
}  // namespace tovik::lan
