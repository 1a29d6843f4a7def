// The console-wire game transport: greetings, peer names and held payloads on
// the loopback network with a clock the test moves, and the held-message
// search on payloads handed in directly.

#include "original_lan_transport.h"
#include "lan_loopback_network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tovik::lan {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::uint16_t kWireHostPort = 3658;

std::uint32_t wire_address(int n) {
    // The number becomes the last octet, so 2 gives 0x0A000002, which is 10.0.0.2. Keep it below
    // 256, or it carries into the next octet and no longer matches the addresses built from text
    // and bytes.
    return 0x0A000000u + static_cast<std::uint32_t>(n);
}

Bytes wire_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The 92-byte greeting a node of index `index` at 10.0.0.`number` sends.
Bytes greeting_of(int index, int number) {
    // Two messages back to back: a 74-byte ClientConnects of type 16 in bytes 0 to 73, then 18
    // bytes of type 22 from byte 74. The index stands in both, at 3 and 77, and bytes 4 to 7 hold
    // the IP address.
    Bytes out(92, 0);
    out[1] = 16;
    out[3] = static_cast<unsigned char>(index);
    out[4] = 10;
    out[7] = static_cast<unsigned char>(number);
    out[74] = 0;
    out[75] = 22;
    out[76] = 2;
    out[77] = static_cast<unsigned char>(index);
    return out;
}

Bytes client_update(const std::string& name) {
    Bytes out{0, 15};
    Bytes body(36, 0);
    // The name starts at body byte 22 and may take 14 bytes, which fills the 36-byte body to its
    // end. A shorter name is followed by zeros, while one of 14 or more has no zero after it.
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 14), body.begin() + 22);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes client_connects(int client, std::array<unsigned char, 4> ip) {
    // The same 74 bytes that open a greeting, for tests that need the message alone or with
    // something else behind it.
    Bytes out(74, 0);
    out[1] = 16;
    out[3] = static_cast<unsigned char>(client);
    std::copy(ip.begin(), ip.end(), out.begin() + 4);
    return out;
}

// Works on a copy, so the caller's message stays whole. The input must not be empty, since
// pop_back on an empty vector is undefined.
Bytes without_last(Bytes bytes) {
    bytes.pop_back();
    return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// One player with a record of what its transport logged and handed up. The handlers capture
// `this`, so a node must stay at one address while it is polled, and WireMesh therefore keeps each
// on the heap.
struct WireNode {
    std::unique_ptr<OriginalLanTransport> transport;
    std::vector<std::string> log;
    std::vector<std::pair<std::uint16_t, Bytes>> payloads;
    std::vector<std::string> events;
    bool handler_on = true;
    int number = 0;

    LanTransportHandlers handlers() {
        LanTransportHandlers h;
        // The set is built anew for each poll, so a change of `handler_on` counts from the next
        // poll on. With `payload` left empty, the transport holds payloads instead of delivering
        // them.
        if (handler_on) {
            h.payload = [this](std::uint16_t peer, std::span<const unsigned char> bytes) {
                payloads.emplace_back(peer, Bytes(bytes.begin(), bytes.end()));
            };
        }
        h.joined = [this](std::uint16_t peer) {
            events.push_back("joined " + std::to_string(peer));
        };
        h.left = [this](std::uint16_t peer, LanLeaveReason reason) {
            events.push_back("left " + std::to_string(peer) + " " +
                             std::to_string(static_cast<int>(reason)));
        };
        return h;
    }
    std::vector<std::string> greetings_logged() const {
        std::vector<std::string> out;
        for (const auto& line : log) {
            // rfind with position 0 is a test for the prefix, so "from peer" and join lines are
            // left out.
            if (line.rfind("Original wire: to peer ", 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }
    std::vector<std::pair<std::uint16_t, Bytes>> greetings_received() const {
        std::vector<std::pair<std::uint16_t, Bytes>> out;
        for (const auto& p : payloads) {
            // Size 92 is checked first, which also makes reading byte 1 valid for short payloads.
            if (p.second.size() == 92 && p.second[1] == 16) {
                out.push_back(p);
            }
        }
        return out;
    }
};

class WireMesh {
public:
    // `clock_` is declared above `network_`, so it already exists when the lambda copies the
    // pointer.
    WireMesh() : network_(std::make_shared<LanLoopbackNetwork>([c = clock_] { return *c; }, 3)) {}

    WireNode& add(int number) {
        auto node = std::make_unique<WireNode>();
        WireNode* raw = node.get();
        raw->number = number;
        OriginalLanConfig config;
        config.wire.max_slots = 4;
        // Transport and network read the same clock, so timeouts and delivery times move together
        // with each step.
        config.wire.clock = [c = clock_] { return *c; };
        config.wire.socket_factory = network_->factory(wire_address(number));
        config.wire.address_a = "10.0.0." + std::to_string(number);
        config.session_id = 0x1234;
        config.local_address = {10, 0, 0, static_cast<unsigned char>(number)};
        config.log_line = [raw](const std::string& line) { raw->log.push_back(line); };
        raw->transport = std::make_unique<OriginalLanTransport>(std::move(config));
        // The vector holds pointers, so references returned earlier stay valid when later nodes
        // make it grow.
        nodes_.push_back(std::move(node));
        return *raw;
    }
    void step() {
        *clock_ += 5;
        // Nodes are polled in the order they were added. A datagram is due 1 ms after sending and
        // the clock stands still within a step, so what one node sends is taken in the next step
        // at the earliest.
        for (auto& node : nodes_) {
            node->transport->poll(node->handlers());
        }
    }
    void run(std::uint64_t ms) {
        for (std::uint64_t t = 0; t < ms; t += 5) {
            step();
        }
    }
    template <typename Done>
    bool run_until(Done done, std::uint64_t limit_ms = 20000) {
        // The limit is simulated time: 20000 ms are at most 4000 steps. The last call to `done`
        // lets a condition met by the final step still count.
        for (std::uint64_t t = 0; t < limit_ms && !done(); t += 5) {
            step();
        }
        return done();
    }
    void join(WireNode& node) {
        // A failed ASSERT returns from this method only, and the calling test goes on to its next
        // line.
        ASSERT_TRUE(node.transport->join({wire_address(1), kWireHostPort}, {}, 0));
        ASSERT_TRUE(run_until([&] {
            return node.transport->state() == static_cast<std::uint32_t>(LanTransportState::joined);
        }));
        // Joined on the joiner's side does not mean that all greetings have arrived. These 40
        // further steps let them through, and tests count greetings right after the join.
        run(200);
    }
    // Moves time without polling anyone, for a test that picks which node runs next.
    void advance(std::uint64_t ms) { *clock_ += ms; }

private:
    std::shared_ptr<std::uint64_t> clock_ = std::make_shared<std::uint64_t>(1000);
    std::shared_ptr<LanLoopbackNetwork> network_;
    std::vector<std::unique_ptr<WireNode>> nodes_;
};

TEST(OriginalLanTransport, EveryPeerIsGreetedOnceWithTheNinetyTwoByteGreeting) {
    WireMesh mesh;
    WireNode& host = mesh.add(1);
    ASSERT_TRUE(host.transport->host(kWireHostPort));
    std::vector<WireNode*> nodes{&host};
    for (int n = 2; n <= 4; ++n) {
        // Joining one at a time fixes the peer indexes: node number n gets index n - 1, and the
        // expected lists below rely on it.
        nodes.push_back(&mesh.add(n));
        mesh.join(*nodes.back());
    }
    mesh.run(500);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const WireNode& node = *nodes[i];
        std::vector<std::pair<std::uint16_t, Bytes>> want;
        std::vector<std::string> want_lines;
        for (std::size_t j = 0; j < nodes.size(); ++j) {
            if (j != i) {
                want.emplace_back(static_cast<std::uint16_t>(j),
                                  greeting_of(static_cast<int>(j), nodes[j]->number));
                // The host listens on 3658. The joiners get system-chosen ports in join order, so
                // index 1 has 49152 and index 3 has 49154.
                want_lines.push_back("Original wire: to peer " + std::to_string(j) + " (10.0.0." +
                                     std::to_string(nodes[j]->number) + ":" +
                                     std::to_string(j == 0 ? kWireHostPort : 49152 + j - 1) +
                                     "): HNE ClientConnects + UpdateClientStatus (status 2), "
                                     "RemoteClientConnects 0x002dd5b8");
            }
        }
        auto got = node.greetings_received();
        // Greetings may come in any order, so they are sorted to match `want`, which is built by
        // rising index. Comparing whole lists also proves "once", as a repeated greeting would
        // make the list longer.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << "node " << node.number;
        auto lines = node.greetings_logged();
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, want_lines) << "node " << node.number;
    }
    EXPECT_NE(std::find(nodes[1]->log.begin(), nodes[1]->log.end(),
                        "Original wire: from peer 0: HNE ClientConnects client 0 ip 10.0.0.1"),
              nodes[1]->log.end());
    EXPECT_NE(std::find(host.log.begin(), host.log.end(),
                        "Original wire: peer 1 complete (10.0.0.2:49152, "
                        "p2p_peer_update_cb(peer, 0))"),
              host.log.end());
    EXPECT_NE(std::find(nodes[3]->log.begin(), nodes[3]->log.end(),
                        "Original wire: rt_p2p join complete: local index 3, 4 peer(s) "
                        "(p2p_connect_cb -> MyClientConnectsPeerToPeer)"),
              nodes[3]->log.end());
}

TEST(OriginalLanTransport, APeerThatLeavesAndJoinsAgainIsGreetedAgainAndLosesItsName) {
    WireMesh mesh;
    WireNode& host = mesh.add(1);
    ASSERT_TRUE(host.transport->host(kWireHostPort));
    WireNode& joiner = mesh.add(2);
    mesh.join(joiner);
    ASSERT_EQ(joiner.transport->send(0, client_update("Rook"), 6), 0u);
    // The name travels inside an ordinary payload, so it is known only after the host has been
    // polled and has taken it.
    mesh.run(200);
    EXPECT_EQ(host.transport->peer_name(1), "Rook");
    joiner.transport->close();
    ASSERT_TRUE(
        mesh.run_until([&] { return !host.events.empty() && host.events.back() == "left 1 1"; }));
    // The index will be given out again, so the old name must not stay behind for the next peer
    // that gets it.
    EXPECT_EQ(host.transport->peer_name(1), "");
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "Original wire: peer 1 left (closed)"),
              host.log.end());
    // Only the joiner's payloads are cleared, so it must show one greeting from the second join.
    // The host's log runs through both joins and must show two.
    joiner.payloads.clear();
    mesh.join(joiner);
    EXPECT_EQ(host.greetings_logged().size(), 2u);
    EXPECT_EQ(joiner.greetings_received(),
              (std::vector<std::pair<std::uint16_t, Bytes>>{{0, greeting_of(0, 1)}}));
    EXPECT_EQ(host.events, (std::vector<std::string>{"joined 1", "left 1 1", "joined 1"}));
}

TEST(OriginalLanTransport, HeldPayloadsComeFirstAndInOrderOnceAHandlerIsThere) {
    WireMesh mesh;
    WireNode& host = mesh.add(1);
    // Set before the first poll, so that the greeting is held like the payloads after it.
    host.handler_on = false;
    ASSERT_TRUE(host.transport->host(kWireHostPort));
    WireNode& joiner = mesh.add(2);
    mesh.join(joiner);
    for (const char* text : {"a", "b", "c"}) {
        ASSERT_EQ(joiner.transport->send(0, wire_bytes(text), 6), 0u);
    }
    mesh.run(200);
    ASSERT_EQ(host.transport->held().size(), 4u);  // the greeting and three payloads
    EXPECT_TRUE(host.payloads.empty());
    ASSERT_EQ(joiner.transport->send(0, wire_bytes("d"), 6), 0u);
    // Only the joiner is polled, so "d" is on its way while the host still holds the earlier four.
    joiner.transport->poll(joiner.handlers());
    mesh.advance(5);
    host.handler_on = true;
    // This single poll has both the held payloads and the newly arrived "d" to hand up. Delivering
    // new arrivals first would put "d" ahead of the greeting.
    host.transport->poll(host.handlers());
    std::vector<std::pair<std::uint16_t, Bytes>> want{{1, greeting_of(1, 2)},
                                                      {1, wire_bytes("a")},
                                                      {1, wire_bytes("b")},
                                                      {1, wire_bytes("c")},
                                                      {1, wire_bytes("d")}};
    EXPECT_EQ(host.payloads, want);
    EXPECT_TRUE(host.transport->held().empty());
}

TEST(OriginalLanTransport, AClosedHostRefusesNewcomersButKeepsItsPeers) {
    WireMesh mesh;
    WireNode& host = mesh.add(1);
    ASSERT_TRUE(host.transport->host(kWireHostPort));
    WireNode& first = mesh.add(2);
    mesh.join(first);
    // Closed only after the first join, so the test can tell refusing newcomers from dropping
    // those already in.
    host.transport->set_accepting(false);
    WireNode& late = mesh.add(3);
    ASSERT_TRUE(late.transport->join({wire_address(1), kWireHostPort}, {}, 0));
    mesh.run(3000);
    // Checks only that the newcomer is not in after 600 steps, and leaves open which other state
    // it ends in.
    EXPECT_NE(late.transport->state(), static_cast<std::uint32_t>(LanTransportState::joined));
    EXPECT_EQ(host.transport->connected_peers(), (std::vector<std::uint16_t>{1}));
    EXPECT_EQ(host.transport->send(1, wire_bytes("still here"), 6), 0u);
    mesh.run(100);
    EXPECT_EQ(first.payloads.back(),
              (std::pair<std::uint16_t, Bytes>{0, wire_bytes("still here")}));
}

TEST(OriginalLanTransport, TheOldestHeldPayloadGoesWhenTheQueueIsFullWithOneLogLine) {
    std::vector<std::string> log;
    OriginalLanConfig config;
    config.log_line = [&log](const std::string& line) { log.push_back(line); };
    OriginalLanTransport transport(std::move(config));
    for (int n = 0; n < 1030; ++n) {
        // The empty handler set makes the transport hold each payload, and no socket or join is
        // needed. 1030 payloads are 6 more than the 1024 that fit.
        transport.take_payload(static_cast<std::uint16_t>(n % 3), wire_bytes(std::to_string(n)),
                               {});
    }
    ASSERT_EQ(transport.held().size(), 1024u);
    // Payloads 0 to 5 are gone, so "6" is now the oldest, and 6 % 3 gives peer 0. Six drops still
    // write a single log line.
    EXPECT_EQ(transport.held().front().bytes, wire_bytes("6"));
    EXPECT_EQ(transport.held().front().peer, 0);
    EXPECT_EQ(transport.held().back().bytes, wire_bytes("1029"));
    EXPECT_EQ(transport.held_dropped(), 6u);
    EXPECT_EQ(log, (std::vector<std::string>{"Original wire: more than 1024 payloads held before "
                                             "the level (PORT-ONLY): the oldest dropped"}));
}

TEST(OriginalLanTransport, NamesComeFromClientUpdateForTheFirstEightPeersOnly) {
    OriginalLanConfig config;
    OriginalLanTransport transport(std::move(config));
    // Peer 2 has a name without a closing zero, so the reader must stop at the end of the field.
    // Peer 3 needs the walk to step over a 74-byte message first. Peer 4 has the right type in
    // another class, peer 5 lacks the last byte, and 7 and 8 stand on either side of the limit.
    struct Case {
        std::uint16_t peer;
        Bytes payload;
        std::string name;
    } cases[] = {
        {2, client_update("Twentycharactername!"), "Twentycharacte"},
        {3, concat({client_connects(3, {1, 2, 3, 4}), client_update("Behind")}), "Behind"},
        {4, concat({Bytes{1, 15}, client_update("Other class")}), ""},
        {5, without_last(client_update("Short")), ""},
        {7, client_update("Last"), "Last"},
        {8, client_update("Nine"), ""},
    };
    for (const auto& c : cases) {
        transport.take_payload(c.peer, c.payload, {});
        EXPECT_EQ(transport.peer_name(c.peer), c.name) << "peer " << c.peer;
    }
    // A later update replaces the name instead of being ignored.
    transport.take_payload(2, client_update("Renamed"), {});
    EXPECT_EQ(transport.peer_name(2), "Renamed");
}

TEST(OriginalLanTransport, TakeHeldMessageCutsTheFirstMatchingMessageOut) {
    // A two-byte head of class 2 and type 62 with a 12-byte body. A match hands back the body
    // alone, which is why the table expects the bytes from `begin() + 2`.
    const Bytes level{2, 62, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes level_tail{13, 14};
    const Bytes connects = client_connects(1, {10, 0, 0, 2});
    Bytes fragment{0, 2};
    Bytes fragment_body(20 + 3, 0);
    // Set to match the 3 bytes that follow the 20-byte part. To reach a message behind this
    // fragment, the walk has to step over 2 + 20 + 3 = 25 bytes.
    fragment_body[2] = 3;
    fragment.insert(fragment.end(), fragment_body.begin(), fragment_body.end());
    // `left` is what must still be held afterwards. Only the matched message is cut out, and a
    // payload with nothing else in it disappears. Where the walk meets a message it cannot step
    // over, it finds nothing and the payload stays whole.
    struct Case {
        const char* what;
        std::vector<Bytes> held;
        std::optional<Bytes> found;
        std::vector<Bytes> left;
    } cases[] = {
        {"behind a ClientConnects that stays held",
         {concat({connects, level})},
         Bytes(level.begin() + 2, level.end()),
         {connects}},
        {"alone: the payload goes", {level}, Bytes(level.begin() + 2, level.end()), {}},
        {"extra bytes stay",
         {concat({level, level_tail})},
         Bytes(level.begin() + 2, level.end()),
         {level_tail}},
        {"behind a fragment",
         {concat({fragment, level})},
         Bytes(level.begin() + 2, level.end()),
         {fragment}},
        {"too short, the next payload has it",
         {without_last(level), level},
         Bytes(level.begin() + 2, level.end()),
         {without_last(level)}},
        {"another class first ends the walk",
         {concat({Bytes{3, 1}, level})},
         std::nullopt,
         {concat({Bytes{3, 1}, level})}},
        {"an unknown system type ends the walk",
         {concat({Bytes{0, 200}, level})},
         std::nullopt,
         {concat({Bytes{0, 200}, level})}},
        {"a ClientConnects cut short ends the walk",
         {without_last(connects)},
         std::nullopt,
         {without_last(connects)}},
        {"a single byte", {Bytes{2}}, std::nullopt, {Bytes{2}}},
    };
    for (const auto& c : cases) {
        OriginalLanConfig config;
        OriginalLanTransport transport(std::move(config));
        for (const auto& payload : c.held) {
            transport.take_payload(4, payload, {});
        }
        const auto got = transport.take_held_message(2, 62, 12);
        // Must stop the test on a mismatch, because the lines below dereference `c.found` whenever
        // `got` has a value.
        ASSERT_EQ(got.has_value(), c.found.has_value()) << c.what;
        if (got) {
            EXPECT_EQ(got->bytes, *c.found) << c.what;
            EXPECT_EQ(got->peer, 4) << c.what;
        }
        std::vector<Bytes> left;
        for (const auto& held : transport.held()) {
            left.push_back(held.bytes);
        }
        EXPECT_EQ(left, c.left) << c.what;
    }
}

TEST(OriginalLanTransport, SlotsWithoutAnOpenEngine) {
    OriginalLanConfig config;
    config.session_id = 77;
    config.wire.max_slots = 0;
    // Neither host nor join is called, so each getter has to answer with a plain default. Only the
    // session id from the config comes through.
    OriginalLanTransport transport(std::move(config));
    EXPECT_EQ(transport.state(), 0u);
    EXPECT_FALSE(transport.is_host());
    EXPECT_TRUE(transport.is_console_wire());
    EXPECT_EQ(transport.session_id(), 77u);
    EXPECT_EQ(transport.local_port(), 0);
    EXPECT_EQ(transport.refusal_reason(), 0);
    EXPECT_EQ(transport.refusal_text(), "");
    EXPECT_EQ(transport.peer_name(200), "");
    // A send returns 0 when it succeeds, so 1 is the failure expected here.
    EXPECT_EQ(transport.send(0, wire_bytes("x"), 6), 1u);
    transport.set_clock_offset(900);
    EXPECT_EQ(transport.clock_offset(), 900u);
}

}  // namespace
}  // namespace tovik::lan
