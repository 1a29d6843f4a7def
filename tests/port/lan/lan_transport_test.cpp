// The port's game transport on the loopback network with a hand-driven clock:
// joining, sending, relaying, ordering, refusals, time-outs and leaving, and a
// host with three joiners on an impaired network, and each link's measure.

#include "lan_transport.h"
#include "error_text.h"
#include "lan_impaired_socket.h"
#include "lan_link_measure.h"
#include "lan_loopback_network.h"
#include "lan_wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tovik::lan {
namespace {

constexpr std::uint32_t kHostAddress = 0x7F000001u;
constexpr std::uint16_t kGame = 47525;

// Records the datagrams a socket sends, then hands them on.
class SniffingSocket final : public LanSocket {
public:
    SniffingSocket(std::unique_ptr<LanSocket> inner,
                   std::shared_ptr<std::vector<std::vector<unsigned char>>> sent,
                   std::shared_ptr<std::uint64_t> now,
                   std::shared_ptr<std::vector<std::uint64_t>> times,
                   std::shared_ptr<bool> refuse)
        : inner_(std::move(inner)),
          sent_(std::move(sent)),
          now_(std::move(now)),
          times_(std::move(times)),
          refuse_(std::move(refuse)) {}
    bool open(std::uint16_t port, const LanSocketOptions& options) override {
        return inner_->open(port, options);
    }
    void close() override { inner_->close(); }
    bool is_open() const override { return inner_->is_open(); }
    std::uint16_t local_port() const override { return inner_->local_port(); }
    bool send_to(const LanAddress& to, std::span<const unsigned char> data) override {
        if (*refuse_) {
            return false;  // as a full send buffer: nothing leaves
        }
        sent_->emplace_back(data.begin(), data.end());
        times_->push_back(*now_);
        return inner_->send_to(to, data);
    }
    std::optional<std::size_t> receive_from(LanAddress& from,
                                            std::span<unsigned char> buffer) override {
        return inner_->receive_from(from, buffer);
    }
    std::vector<LanAddress> broadcast_endpoints(std::uint16_t port) const override {
        return inner_->broadcast_endpoints(port);
    }

private:
    std::unique_ptr<LanSocket> inner_;
    std::shared_ptr<std::vector<std::vector<unsigned char>>> sent_;
    std::shared_ptr<std::uint64_t> now_;
    std::shared_ptr<std::vector<std::uint64_t>> times_;
    std::shared_ptr<bool> refuse_;
};

// One transport with the events it saw as text and the datagrams it sent.
struct Player {
    std::unique_ptr<LanTransport> transport;
    std::vector<std::string> events;
    bool paused = false;  // not polled: silent, as a hung program
    std::shared_ptr<std::vector<std::vector<unsigned char>>> sent =
        std::make_shared<std::vector<std::vector<unsigned char>>>();
    std::shared_ptr<std::vector<std::uint64_t>> sent_at =
        std::make_shared<std::vector<std::uint64_t>>();
    // While set, its socket refuses every datagram.
    std::shared_ptr<bool> refuse = std::make_shared<bool>(false);

    void poll() {
        LanTransportHandlers handlers;
        handlers.payload = [this](std::uint16_t peer, std::span<const unsigned char> bytes) {
            events.push_back("payload " + std::to_string(peer) + " " +
                             std::string(bytes.begin(), bytes.end()));
        };
        handlers.joined = [this](std::uint16_t peer) {
            events.push_back("joined " + std::to_string(peer));
        };
        handlers.left = [this](std::uint16_t peer, LanLeaveReason reason) {
            events.push_back("left " + std::to_string(peer) + " " +
                             std::to_string(static_cast<int>(reason)));
        };
        transport->poll(handlers);
    }
    std::uint32_t send(std::uint16_t peer, const std::string& text, std::uint8_t flags) {
        return transport->send(
            peer, {reinterpret_cast<const unsigned char*>(text.data()), text.size()}, flags);
    }
    std::vector<std::string> take_events() { return std::exchange(events, {}); }
    LanTransportState state() const { return static_cast<LanTransportState>(transport->state()); }
};

struct TransportRig {
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(10000);
    std::shared_ptr<LanLoopbackNetwork> network =
        std::make_shared<LanLoopbackNetwork>([now = now] { return *now; }, 1);
    // Added to the clock at each reading by a transport (0: a still clock).
    std::shared_ptr<std::uint64_t> step_per_read = std::make_shared<std::uint64_t>(0);
    std::vector<std::unique_ptr<Player>> players;

    LanClock clock() const {
        return [now = now, step = step_per_read] { return *now += *step; };
    }

    Player& make(std::uint32_t address, LanTransportConfig config = {},
                 LanSocketFactory factory = nullptr) {
        auto player = std::make_unique<Player>();
        LanSocketFactory inner = factory ? factory : network->factory(address);
        config.clock = clock();
        config.socket_factory = [inner, sent = player->sent, at = player->sent_at, now = now,
                                 refuse = player->refuse] {
            return std::make_unique<SniffingSocket>(inner(), sent, now, at, refuse);
        };
        if (config.name.empty()) {
            config.name = "p" + std::to_string(address & 0xFF);
        }
        player->transport = std::make_unique<LanTransport>(std::move(config));
        players.push_back(std::move(player));
        return *players.back();
    }

    Player& host(LanTransportConfig config = {}) {
        Player& p = make(kHostAddress, std::move(config));
        EXPECT_TRUE(p.transport->host(kGame));
        return p;
    }
    Player& joiner(std::uint32_t address, LanTransportConfig config = {}) {
        Player& p = make(address, std::move(config));
        EXPECT_TRUE(p.transport->join({kHostAddress, kGame}));
        return p;
    }

    // Advances the clock a millisecond at a time, polling everyone each step.
    void run(std::uint64_t ms) {
        for (std::uint64_t i = 0; i < ms; ++i) {
            ++*now;
            for (auto& p : players) {
                if (!p->paused) {
                    p->poll();
                }
            }
        }
    }
};

std::optional<LanFrame> frame_of(const std::vector<unsigned char>& datagram) {
    return parse_frame(datagram);
}

TEST(LanTransport, HostAndJoinerConnectAndExchange) {
    TransportRig rig;
    Player& host = rig.host({.name = "Host", .session_id = 77});
    Player& joiner = rig.joiner(0x7F000002u, {.name = "Joe"});
    EXPECT_EQ(joiner.state(), LanTransportState::joining);
    rig.run(5);
    EXPECT_EQ(joiner.state(), LanTransportState::joined);
    EXPECT_EQ(joiner.transport->local_index(), 1);
    EXPECT_EQ(joiner.transport->session_id(), 77u);
    EXPECT_EQ(host.transport->connected_peers(), (std::vector<std::uint16_t>{1}));
    EXPECT_EQ(joiner.transport->connected_peers(), (std::vector<std::uint16_t>{0}));
    EXPECT_EQ(host.transport->peer_name(1), "Joe");
    EXPECT_EQ(joiner.transport->peer_name(0), "Host");
    EXPECT_EQ(joiner.transport->peer_name(1), "Joe");
    EXPECT_EQ(host.transport->peer_name(2), "");
    EXPECT_EQ(host.transport->peer_name(4), "");
    EXPECT_EQ(host.take_events(), (std::vector<std::string>{"joined 1"}));
    EXPECT_EQ(joiner.take_events(), (std::vector<std::string>{"joined 0"}));
    EXPECT_TRUE(host.transport->is_host());
    EXPECT_FALSE(joiner.transport->is_host());
    EXPECT_FALSE(host.transport->is_console_wire());

    // The joiner's first frame carries the unaccepted header values.
    const auto request = frame_of(joiner.sent->front());
    ASSERT_TRUE(request);
    EXPECT_EQ(request->header.kind, 1);
    EXPECT_EQ(request->header.target, 0xFFFE);
    EXPECT_EQ(request->header.source, 0xFF);

    EXPECT_EQ(host.send(1, "to joiner", 4), 0u);
    EXPECT_EQ(joiner.send(kLanHostPeer, "to host", 0), 0u);
    EXPECT_EQ(joiner.send(kLanEveryPeer, "to all", 4), 0u);
    rig.run(5);
    EXPECT_EQ(joiner.take_events(), (std::vector<std::string>{"payload 0 to joiner"}));
    EXPECT_EQ(host.take_events(),
              (std::vector<std::string>{"payload 1 to host", "payload 1 to all"}));
}

TEST(LanTransport, SendResultsAndHeaderFlags) {
    TransportRig rig;
    Player& host = rig.host();
    const std::string big(1181, 'b');
    const std::string fits(1180, 'f');
    EXPECT_EQ(host.send(kLanEveryPeer, "nobody", 0), 0u);  // no joiners: sent nowhere
    EXPECT_TRUE(host.sent->empty());
    EXPECT_EQ(host.send(kLanHostPeer, "self", 0), 3u);
    EXPECT_EQ(host.send(0, "self", 0), 3u);
    EXPECT_EQ(host.send(1, "absent", 0), 3u);
    EXPECT_EQ(host.send(4, "out of range", 0), 3u);

    Player& joiner = rig.joiner(0x7F000002u);
    EXPECT_EQ(joiner.send(kLanHostPeer, "early", 0), 1u);  // still joining
    rig.run(5);
    EXPECT_EQ(host.send(1, big, 0), 2u);
    host.sent->clear();
    EXPECT_EQ(host.send(1, fits, 0), 0u);
    ASSERT_EQ(host.sent->size(), 1u);
    EXPECT_EQ(host.sent->front().size(), 1200u);
    const auto header = frame_of(host.sent->front())->header;
    EXPECT_EQ(header.flags, 0x41);  // flags 0: unreliable, class bits 1
    EXPECT_EQ(header.kind, 5);
    EXPECT_EQ(header.sequence, 2u);  // the send to nobody took 1
    host.sent->clear();
    EXPECT_EQ(host.send(1, "r", 0x86), 0u);  // only the low three bits count
    EXPECT_EQ(frame_of(host.sent->front())->header.flags, 0x46);
    EXPECT_EQ(frame_of(host.sent->front())->header.sequence, 1u);  // the link's first reliable
    rig.run(5);
    EXPECT_EQ(joiner.take_events().size(), 3u);  // joined 0, then both payloads

    host.transport->close();
    EXPECT_EQ(host.send(1, "closed", 0), 1u);
}

TEST(LanTransport, MissingClockOrFactoryFailsOnlyWhereNeeded) {
    auto network = std::make_shared<LanLoopbackNetwork>([] { return std::uint64_t{0}; }, 1);
    {
        LanTransportConfig config;
        config.socket_factory = network->factory(kHostAddress);
        LanTransport host(std::move(config));
        EXPECT_TRUE(host.host(kGame));  // no clock needed yet
        EXPECT_EQ(tovik::test::error_of([&] { host.poll({}); }),
                  "LanTransportConfig: the host has no clock service.");
        host.close();  // nobody to tell: no clock read
        EXPECT_EQ(host.state(), 0u);
    }
    LanTransport without_factory(LanTransportConfig{});
    EXPECT_EQ(tovik::test::error_of([&] { without_factory.host(0); }),
              "LanTransportConfig: the host has no socket_factory service.");
    EXPECT_EQ(without_factory.state(), 0u);
}

TEST(LanTransport, SecondJoinerOfATwoPlayerGameIsRefusedFull) {
    TransportRig rig;
    Player& host = rig.host({.max_peers = 2});
    Player& first = rig.joiner(0x7F000002u);
    rig.run(6);
    Player& second = rig.joiner(0x7F000003u);
    rig.run(6);
    EXPECT_EQ(first.state(), LanTransportState::joined);
    EXPECT_EQ(second.state(), LanTransportState::failed);
    EXPECT_EQ(second.transport->refusal_reason(), 1);
    EXPECT_EQ(second.transport->local_port(), 0);
    EXPECT_EQ(host.transport->connected_peers(), (std::vector<std::uint16_t>{1}));
}

TEST(LanTransport, RefusalsInOrderOfTheirRules) {
    struct Case {
        const char* name;
        LanTransportConfig host;
        LanTransportConfig joiner;
        bool accepting;
        std::optional<bool> gate;
        std::uint8_t reason;
        std::string text;
    };
    const auto filter_all = [](const LanAddress&, const std::string& name,
                               std::span<const unsigned char> data,
                               const LanChallenge&) -> std::optional<std::string> {
        return name + " brought " + std::to_string(data.size()) + " bytes " + std::string(300, '!');
    };
    std::vector<Case> cases;
    cases.push_back({"build differs", {.build = 1}, {.build = 2}, true, {}, 3, ""});
    cases.push_back({"version differs", {.version = 1}, {.version = 2}, true, {}, 3, ""});
    cases.push_back({"not accepting", {}, {}, false, {}, 2, ""});
    LanTransportConfig filtering;
    filtering.join_filter = filter_all;
    LanTransportConfig with_data{.name = "Zed"};
    with_data.join_data.assign(1500, 7);
    cases.push_back({"filtered, text cut to 200",
                     filtering,
                     with_data,
                     true,
                     {},
                     5,
                     ("Zed brought 1024 bytes " + std::string(300, '!')).substr(0, 200)});
    cases.push_back({"gate says no", {}, {}, true, false, 2, ""});
    cases.push_back({"gate says yes", {}, {}, true, true, 0, ""});
    for (Case& c : cases) {
        TransportRig rig;
        Player& host = rig.host(c.host);
        host.transport->set_accepting(c.accepting);
        if (c.gate) {
            const bool answer = *c.gate;
            host.transport->set_join_gate([answer] { return answer; });
        }
        Player& joiner = rig.joiner(0x7F000002u, c.joiner);
        rig.run(6);  // the request, its challenge, the answer and the host's word
        EXPECT_EQ(joiner.transport->refusal_reason(), c.reason) << c.name;
        EXPECT_EQ(joiner.transport->refusal_text(), c.text) << c.name;
        EXPECT_EQ(joiner.state(),
                  c.reason == 0 ? LanTransportState::joined : LanTransportState::failed)
            << c.name;
    }
}

TEST(LanTransport, UnansweredJoinFailsAfterTheTimeOut) {
    TransportRig rig;
    Player& joiner = rig.joiner(0x7F000002u);  // nobody hosts
    const std::uint64_t start = *rig.now;
    rig.run(4999);
    EXPECT_EQ(joiner.state(), LanTransportState::joining);
    rig.run(1);
    EXPECT_EQ(joiner.state(), LanTransportState::failed);
    EXPECT_EQ(joiner.transport->refusal_reason(), 4);
    ASSERT_EQ(joiner.sent_at->size(), 20u);  // at 0, 250, ..., 4750 ms
    for (std::size_t i = 0; i < joiner.sent_at->size(); ++i) {
        EXPECT_EQ((*joiner.sent_at)[i] - start, 250 * i);
        EXPECT_EQ(frame_of((*joiner.sent)[i])->header.kind, 1);
    }
}

TEST(LanTransport, HostLeavingEndsTheSessionForEveryJoiner) {
    TransportRig rig;
    Player& host = rig.host();
    Player& one = rig.joiner(0x7F000002u);
    Player& two = rig.joiner(0x7F000003u);
    rig.run(5);
    EXPECT_EQ(one.take_events(), (std::vector<std::string>{"joined 0", "joined 2"}));
    EXPECT_EQ(two.take_events(), (std::vector<std::string>{"joined 0", "joined 1"}));
    host.transport->close();
    EXPECT_EQ(host.state(), LanTransportState::closed);
    rig.run(3);
    EXPECT_EQ(one.take_events(), (std::vector<std::string>{"left 0 1", "left 2 3"}));
    EXPECT_EQ(two.take_events(), (std::vector<std::string>{"left 0 1", "left 1 3"}));
    EXPECT_EQ(one.state(), LanTransportState::ended);
    EXPECT_EQ(two.state(), LanTransportState::ended);
    EXPECT_TRUE(host.take_events().size() == 2u);  // the joins; close queues nothing
}

TEST(LanTransport, JoinerLeavingAndGoingSilent) {
    TransportRig rig;
    Player& host = rig.host();
    Player& one = rig.joiner(0x7F000002u);
    Player& two = rig.joiner(0x7F000003u);
    Player& three = rig.joiner(0x7F000004u);
    rig.run(5);
    for (Player* p : {&host, &one, &two, &three}) {
        p->take_events();
    }
    one.transport->close();
    rig.run(5);
    EXPECT_EQ(host.take_events(), (std::vector<std::string>{"left 1 1"}));
    EXPECT_EQ(two.take_events(), (std::vector<std::string>{"left 1 1"}));
    EXPECT_EQ(three.take_events(), (std::vector<std::string>{"left 1 1"}));

    // Three stops polling: after 5000 ms of silence the host drops it.
    three.paused = true;
    rig.run(4990);
    EXPECT_TRUE(host.take_events().empty());
    rig.run(20);
    EXPECT_EQ(host.take_events(), (std::vector<std::string>{"left 3 2"}));
    rig.run(5);
    EXPECT_EQ(two.take_events(), (std::vector<std::string>{"left 3 2"}));
    EXPECT_EQ(host.transport->connected_peers(), (std::vector<std::uint16_t>{2}));
}

TEST(LanTransport, HostRelaysBetweenJoiners) {
    TransportRig rig;
    Player& host = rig.host();
    Player& one = rig.joiner(0x7F000002u);
    Player& two = rig.joiner(0x7F000003u);
    rig.run(5);
    for (Player* p : {&host, &one, &two}) {
        p->take_events();
    }
    EXPECT_EQ(one.send(2, "reliable to two", 4), 0u);
    EXPECT_EQ(one.send(2, "unreliable to two", 1), 0u);
    EXPECT_EQ(one.send(kLanEveryPeer, "everyone", 5), 0u);
    rig.run(5);
    EXPECT_EQ(two.take_events(),
              (std::vector<std::string>{"payload 1 reliable to two", "payload 1 unreliable to two",
                                        "payload 1 everyone"}));
    EXPECT_EQ(host.take_events(), (std::vector<std::string>{"payload 1 everyone"}));
    EXPECT_TRUE(one.take_events().empty());
}

// A peer written by hand over a raw loopback socket, to send frames the
// transport would never send in that order.
struct HandPeer {
    std::unique_ptr<LanSocket> socket;
    std::uint32_t ack = 0;
    std::uint32_t ack_bits = 0;
    std::vector<LanFrameHeader> received{};

    void send(std::uint8_t flags, std::uint8_t kind, std::uint32_t sequence,
              const std::string& payload, std::uint16_t target = 0) {
        std::vector<unsigned char> out;
        write_frame(out, {flags, kind, 0, target, 1, sequence, ack, ack_bits},
                    {reinterpret_cast<const unsigned char*>(payload.data()), payload.size()});
        socket->send_to({kHostAddress, kGame}, out);
    }
    std::optional<LanChallenge> challenge{};

    void drain() {
        std::array<unsigned char, 2048> buffer{};
        LanAddress from;
        while (auto got = socket->receive_from(from, buffer)) {
            if (auto f = parse_frame(std::span(buffer).first(*got))) {
                received.push_back(f->header);
                if (f->header.kind == static_cast<std::uint8_t>(LanFrameKind::join_challenge))
                    challenge = parse_join_challenge(f->payload);
            }
        }
    }
    // Asks to join, then answers the host's challenge with `request`.
    template <class Rig>
    void join(Rig& rig, const LanJoinRequest& request) {
        const std::vector<unsigned char> hello = write_join_request(request);
        send(0, 1, 0, std::string(hello.begin(), hello.end()), 0xFFFE);
        rig.run(3);
        drain();
        ASSERT_TRUE(challenge);
        const std::vector<unsigned char> answer = write_join_answer(*challenge, request);
        send(0, 10, 0, std::string(answer.begin(), answer.end()), 0xFFFE);
        rig.run(3);
    }
};

// A host admits only the answer to a challenge it sent that address and
// has not spent: the join data is made for that challenge (a password's
// digest covers it), the host's filter sees the challenge, and the joiner's
// answer captured and sent again, from another address or from its own
// once it has left, admits no one; the sender gets a fresh challenge.
TEST(LanTransport, AJoinSentAgainAdmitsNoOne) {
    TransportRig rig;
    std::vector<std::pair<std::vector<unsigned char>, LanChallenge>> filtered;
    LanTransportConfig host_config;
    host_config.join_filter = [&](const LanAddress&, const std::string&,
                                  std::span<const unsigned char> data,
                                  const LanChallenge& challenge) -> std::optional<std::string> {
        filtered.emplace_back(std::vector<unsigned char>(data.begin(), data.end()), challenge);
        return std::nullopt;
    };
    Player& host = rig.host(host_config);
    LanTransportConfig joiner_config;
    joiner_config.join_data_for = [](const LanChallenge& challenge) {
        std::vector<unsigned char> data(challenge.begin(), challenge.end());
        data.push_back('!');
        return data;
    };
    Player& joiner = rig.joiner(0x7F000002u, joiner_config);
    rig.run(20);
    ASSERT_EQ(host.take_events(), (std::vector<std::string>{"joined 1"}));
    ASSERT_EQ(filtered.size(), 1u);
    std::vector<unsigned char> expected(filtered[0].second.begin(), filtered[0].second.end());
    expected.push_back('!');
    EXPECT_EQ(filtered[0].first, expected);
    // The requests before the challenge carry no join data; the answer does.
    std::vector<unsigned char> answer;
    for (const std::vector<unsigned char>& datagram : *joiner.sent) {
        const auto frame = parse_frame(datagram);
        ASSERT_TRUE(frame);
        if (frame->header.kind == static_cast<std::uint8_t>(LanFrameKind::join_request)) {
            EXPECT_EQ(frame->payload.size(), 34u);
        }
        if (frame->header.kind == static_cast<std::uint8_t>(LanFrameKind::join_answer)) {
            answer = datagram;
        }
    }
    ASSERT_FALSE(answer.empty());
    joiner.transport->close();
    rig.run(20);
    host.take_events();

    for (const std::uint32_t address : {0x7F000009u, 0x7F000002u}) {
        SCOPED_TRACE(address);
        HandPeer hand{rig.network->factory(address)()};
        ASSERT_TRUE(hand.socket->open(0, {}));
        ASSERT_TRUE(hand.socket->send_to({kHostAddress, kGame}, answer));
        rig.run(20);
        hand.drain();
        EXPECT_TRUE(host.take_events().empty());
        EXPECT_EQ(host.transport->connected_peers(), std::vector<std::uint16_t>{});
        ASSERT_EQ(hand.received.size(), 1u);
        EXPECT_EQ(hand.received[0].kind, static_cast<std::uint8_t>(LanFrameKind::join_challenge));
        ASSERT_TRUE(hand.challenge);
        EXPECT_NE(*hand.challenge, filtered[0].second);
    }
    EXPECT_EQ(filtered.size(), 1u);
}

// A joiner stalled past the time-out (its program stopped, its socket
// keeping the host's frames of before the drop) learns at once, when it runs
// again, that the host dropped it: from the host's notice among those
// frames, or, where that notice was lost, from the host's answer to its
// first frame. The older frames never keep its link up.
TEST(LanTransport, AJoinerBackFromAStallLearnsAtOnceThatTheHostDroppedIt) {
    for (const bool notice_lost : {false, true}) {
        SCOPED_TRACE(notice_lost ? "the drop's notice lost" : "the drop's notice kept");
        TransportRig rig;
        Player& host = rig.host();
        Player& one = rig.joiner(0x7F000002u);
        Player& two = rig.joiner(0x7F000003u);
        rig.run(5);
        for (Player* p : {&host, &one, &two}) p->take_events();
        two.paused = true;
        rig.run(4990);
        EXPECT_TRUE(host.take_events().empty());
        *host.refuse = notice_lost;
        rig.run(20);
        *host.refuse = false;
        EXPECT_EQ(host.take_events(), (std::vector<std::string>{"left 2 2"}));
        // Stopped for fifteen seconds in all.
        rig.run(10000);
        EXPECT_EQ(host.take_events(), std::vector<std::string>{});
        two.paused = false;
        rig.run(5);
        EXPECT_EQ(two.take_events(), (std::vector<std::string>{"left 0 2", "left 1 3"}));
        EXPECT_EQ(two.state(), LanTransportState::ended);
        EXPECT_EQ(one.state(), LanTransportState::joined);
        EXPECT_EQ(host.transport->connected_peers(), (std::vector<std::uint16_t>{1}));
    }
}

// A sender of game frames that holds no slot (a joiner dropped, or frames
// made up) is told it is out of the game, at most
// kLanDroppedNoticesPerSecond times a second, and admitted to nothing.
TEST(LanTransport, FramesFromOutsideTheGameGetBoundedLeaveNotices) {
    TransportRig rig;
    Player& host = rig.host();
    HandPeer hand{rig.network->factory(0x7F000009u)()};
    ASSERT_TRUE(hand.socket->open(0, {}));
    const auto leaves = [&] {
        hand.drain();
        return std::count_if(hand.received.begin(), hand.received.end(), [](const LanFrameHeader& h) {
            return h.kind == static_cast<std::uint8_t>(LanFrameKind::leave);
        });
    };
    for (int i = 0; i < 100; ++i) hand.send(kLanFrameKeepalive, static_cast<std::uint8_t>(LanFrameKind::keepalive), 0, "");
    rig.run(3);
    EXPECT_EQ(leaves(), static_cast<long>(kLanDroppedNoticesPerSecond));
    // A join's frames and a leave are no game frames: no notice.
    hand.send(0, static_cast<std::uint8_t>(LanFrameKind::leave), 0, "");
    rig.run(1000);
    hand.send(0, static_cast<std::uint8_t>(LanFrameKind::leave), 0, "");
    hand.send(kLanFrameData, static_cast<std::uint8_t>(LanFrameKind::data), 1, "x");
    rig.run(3);
    EXPECT_EQ(leaves(), static_cast<long>(kLanDroppedNoticesPerSecond) + 1);
    EXPECT_TRUE(host.take_events().empty());
    EXPECT_EQ(host.transport->connected_peers(), std::vector<std::uint16_t>{});
}

TEST(LanTransport, OrderingDuplicatesAndStaleUnreliableFrames) {
    TransportRig rig;
    Player& host = rig.host();
    HandPeer hand{rig.network->factory(0x7F000009u)()};
    ASSERT_TRUE(hand.socket->open(0, {}));
    LanJoinRequest request;
    request.initial_sequence = 10;
    ASSERT_NO_FATAL_FAILURE(hand.join(rig, request));
    rig.run(1);
    hand.received.clear();
    hand.drain();
    ASSERT_FALSE(hand.received.empty());
    EXPECT_EQ(hand.received.front().kind, 2);
    EXPECT_EQ(host.take_events(), (std::vector<std::string>{"joined 1"}));

    // Reliable 11 before 10: held, then both in order.
    hand.send(0x44, 5, 11, "second");
    rig.run(2);
    EXPECT_TRUE(host.take_events().empty());
    hand.drain();
    EXPECT_EQ(hand.received.back().ack, 9u);
    EXPECT_EQ(hand.received.back().ack_bits, 2u);  // 11 = expected 10 + 1
    hand.send(0x44, 5, 10, "first");
    rig.run(2);
    EXPECT_EQ(host.take_events(),
              (std::vector<std::string>{"payload 1 first", "payload 1 second"}));

    // A duplicate is dropped but acknowledged again at the next poll.
    hand.received.clear();
    hand.send(0x44, 5, 10, "first");
    rig.run(2);
    EXPECT_TRUE(host.take_events().empty());
    hand.drain();
    ASSERT_FALSE(hand.received.empty());
    EXPECT_EQ(hand.received.front().kind, 4);
    EXPECT_EQ(hand.received.front().ack, 11u);

    // Unreliable: 5 then 3 from the same source: 3 is stale.
    hand.send(0x41, 5, 5, "five");
    hand.send(0x41, 5, 3, "three");
    hand.send(0x41, 5, 6, "six");
    rig.run(2);
    EXPECT_EQ(host.take_events(), (std::vector<std::string>{"payload 1 five", "payload 1 six"}));

    // Reliable frames 1024 or more ahead are dropped; 1023 ahead is held.
    hand.send(0x44, 5, 12 + 1024, "too far");
    hand.send(0x44, 5, 12 + 1023, "far");
    rig.run(2);
    EXPECT_TRUE(host.take_events().empty());
    for (std::uint32_t s = 12; s < 12 + 1023; ++s) {
        hand.send(0x44, 5, s, std::to_string(s));
    }
    rig.run(2);
    const std::vector<std::string> burst = host.take_events();
    ASSERT_EQ(burst.size(), 1024u);
    EXPECT_EQ(burst.front(), "payload 1 12");
    EXPECT_EQ(burst[1022], "payload 1 1034");
    EXPECT_EQ(burst.back(), "payload 1 far");
}

// A datagram the socket refuses (a full send buffer, a down interface) is
// not a sent one: an unreliable frame refused for every recipient fails
// its send, and a reliable frame stays queued and arrives once the socket
// takes it again.
TEST(LanTransport, AFrameTheSocketRefusedIsNotReportedAsSent) {
    TransportRig rig;
    Player& host = rig.host();
    Player& first = rig.joiner(0x7F000002u);
    Player& second = rig.joiner(0x7F000003u);
    rig.run(5);
    ASSERT_EQ(host.transport->connected_peers(), (std::vector<std::uint16_t>{1, 2}));
    host.take_events();
    first.take_events();
    second.take_events();

    *host.refuse = true;
    EXPECT_EQ(host.send(1, "lost", 0), 1u);
    EXPECT_EQ(host.send(kLanEveryPeer, "lost to all", 2), 1u);
    EXPECT_EQ(host.send(2, "kept", 4), 0u);
    *first.refuse = true;
    EXPECT_EQ(first.send(kLanHostPeer, "lost on the way up", 0), 1u);
    *first.refuse = false;
    rig.run(50);
    EXPECT_EQ(first.take_events(), (std::vector<std::string>{}));
    EXPECT_EQ(second.take_events(), (std::vector<std::string>{}));
    EXPECT_EQ(host.take_events(), (std::vector<std::string>{}));

    *host.refuse = false;
    rig.run(200);  // past the first resend
    EXPECT_EQ(first.take_events(), (std::vector<std::string>{}));
    EXPECT_EQ(second.take_events(), (std::vector<std::string>{"payload 0 kept"}));
    EXPECT_EQ(host.send(kLanEveryPeer, "taken", 0), 0u);
    rig.run(5);
    EXPECT_EQ(first.take_events(), (std::vector<std::string>{"payload 0 taken"}));
    EXPECT_EQ(second.take_events(), (std::vector<std::string>{"payload 0 taken"}));
    // All three stayed connected through it.
    EXPECT_EQ(host.transport->connected_peers(), (std::vector<std::uint16_t>{1, 2}));
}

TEST(LanTransport, ReliableFramesAreResentUntilAcknowledged) {
    TransportRig rig;
    Player& host = rig.host();
    HandPeer hand{rig.network->factory(0x7F000009u)()};
    ASSERT_TRUE(hand.socket->open(0, {}));
    ASSERT_NO_FATAL_FAILURE(hand.join(rig, {}));
    host.sent->clear();
    host.sent_at->clear();
    const std::uint64_t start = *rig.now;
    EXPECT_EQ(host.send(1, "keep", 4), 0u);
    // Keep the link alive without acknowledging anything.
    for (int step = 0; step < 18; ++step) {
        hand.send(0x20, 4, 0, "");
        rig.run(100);
    }
    std::vector<std::uint64_t> data_at;
    for (std::size_t i = 0; i < host.sent->size(); ++i) {
        if (frame_of((*host.sent)[i])->header.kind == 5) {
            data_at.push_back((*host.sent_at)[i] - start);
        }
    }
    EXPECT_EQ(data_at, (std::vector<std::uint64_t>{0, 100, 300, 700, 1200, 1700}));
    hand.ack = 1;  // now acknowledge the host's sequence 1 (the next resend was due at 2200)
    hand.send(0x20, 4, 0, "");
    rig.run(1000);
    std::size_t after = 0;
    for (std::size_t i = 0; i < host.sent->size(); ++i) {
        after += frame_of((*host.sent)[i])->header.kind == 5 && (*host.sent_at)[i] - start > 1800;
    }
    EXPECT_EQ(after, 0u);
}

// The link's status after the host's frames to a joiner went unacknowledged
// for four seconds, then were acknowledged again: a joiner that stalled
// (sent nothing the while, as a process a loaded machine held back) leaves
// a full-quality link; one that kept answering, every 50 ms or only at the
// keep-alive's pace, but lost the host's frames (a lossy link) a poor one.
TEST(LanTransport, AStalledPeersResendsDoNotCountAsALossyLink) {
    struct Case {
        const char* what;
        int answer_every;  // steps of 50 ms between the joiner's datagrams; 0: silent
        bool full;         // the status after is a full-quality link's
    };
    for (const Case& c : {Case{"a stalled joiner", 0, true}, Case{"a lossy link", 1, false},
                          Case{"a lossy link answered at the keep-alive's pace", 10, false}}) {
        TransportRig rig;
        Player& host = rig.host();
        HandPeer hand{rig.network->factory(0x7F000009u)()};
        ASSERT_TRUE(hand.socket->open(0, {}));
        ASSERT_NO_FATAL_FAILURE(hand.join(rig, {}));
        std::uint32_t sent = 0;
        int steps = 0;
        const auto step = [&](bool answer, bool acknowledge) {
            host.send(1, "state", 4);
            ++sent;
            if (acknowledge) hand.ack = sent;
            if (answer) hand.send(0x20, 4, 0, "");
            rig.run(50);
            hand.drain();
            ++steps;
        };
        // A few frames acknowledged at once: a clean link.
        for (int i = 0; i < 10; ++i) step(true, true);
        ASSERT_TRUE(host.transport->link_sample(1)) << c.what;
        EXPECT_EQ(lan_link_status(*host.transport->link_sample(1)), 1.0F) << c.what;
        // Four seconds without acknowledgements.
        for (int i = 0; i < 80; ++i)
            step(c.answer_every != 0 && steps % c.answer_every == 0, false);
        // Then everything acknowledged, and a few frames more.
        for (int i = 0; i < 5; ++i) step(true, true);
        EXPECT_EQ(host.transport->connected_peers(), std::vector<std::uint16_t>{1}) << c.what;
        const float status = lan_link_status(*host.transport->link_sample(1));
        if (c.full)
            EXPECT_EQ(status, 1.0F) << c.what;
        else
            EXPECT_LT(status, 0.5F) << c.what;
    }
}

// Two transports, the joiner's polls held back: two consoles on a clean link
// whose joiner was stopped three seconds leave a full-quality link each way
// once the stop is over, while the same run over a link losing two
// datagrams in five leaves a poor one however the joiner was held.
TEST(LanTransport, AHeldBackConsoleLeavesACleanLinkFullAndALossyOnePoor) {
    struct Case {
        const char* what;
        std::uint64_t stop_ms;   // the joiner not polled once, this long
        std::uint64_t frame_ms;  // the joiner polls once in this many milliseconds
        double loss;
        bool full;
    };
    const Case cases[] = {
        {"a clean link", 0, 1, 0.0, true},
        {"a clean link, the joiner stopped three seconds", 3000, 1, 0.0, true},
        {"a lossy link", 0, 1, 0.4, false},
        {"a lossy link, the joiner stopped three seconds", 3000, 1, 0.4, false},
    };
    for (const Case& c : cases) {
        TransportRig rig;
        auto stats = std::make_shared<LanImpairmentStats>();
        const auto socket = [&](std::uint32_t address) {
            return lan_impaired_socket_factory(rig.network->factory(address),
                                               {.loss = c.loss, .seed = 11}, stats, rig.clock());
        };
        Player& host = rig.make(kHostAddress, {}, socket(kHostAddress));
        ASSERT_TRUE(host.transport->host(kGame));
        Player& joiner = rig.make(0x7F000002u, {}, socket(0x7F000002u));
        ASSERT_TRUE(joiner.transport->join({kHostAddress, kGame}));
        rig.run(3000);
        ASSERT_EQ(host.transport->connected_peers(), std::vector<std::uint16_t>{1}) << c.what;
        // A frame each way every 100 ms, the joiner polled at its pace.
        const auto play = [&](int frames) {
            for (int n = 0; n < frames; ++n) {
                host.send(1, "h", 4);
                joiner.send(0, "j", 4);
                for (int ms = 0; ms < 100; ++ms) {
                    joiner.paused = (*rig.now % c.frame_ms) != 0;
                    rig.run(1);
                }
            }
            joiner.paused = false;
        };
        play(20);
        if (c.stop_ms != 0) {
            joiner.paused = true;
            for (int n = 0; n < static_cast<int>(c.stop_ms / 100); ++n) {
                host.send(1, "h", 4);
                rig.run(100);
            }
            joiner.paused = false;
        }
        play(30);
        ASSERT_EQ(host.transport->connected_peers(), std::vector<std::uint16_t>{1}) << c.what;
        for (Player* p : {&host, &joiner}) {
            const std::optional<LanLinkSample> link = p->transport->link_sample(p == &host ? 1 : 0);
            ASSERT_TRUE(link) << c.what;
            const float status = lan_link_status(*link);
            if (c.full)
                EXPECT_EQ(status, 1.0F)
                    << c.what << (p == &host ? ": host" : ": joiner") << " round trip "
                    << link->round_trip_ms << " resends " << link->resend_share;
            else
                EXPECT_LT(status, 0.9F) << c.what << (p == &host ? ": host" : ": joiner");
            p->take_events();
        }
    }
}

// A receiver that lacks the oldest frame drops those kLanHeldWindow or more
// past it, so while it waits none of them is resent (a resend round of all
// of them floods its socket); once its acknowledgement moves on they are
// resent, and once it has them all nothing more goes.
TEST(LanTransport, FramesTheReceiverWouldDropAreNotResentUntilTheOldestArrives) {
    TransportRig rig;
    Player& host = rig.host();
    HandPeer hand{rig.network->factory(0x7F000009u)()};
    ASSERT_TRUE(hand.socket->open(0, {}));
    ASSERT_NO_FATAL_FAILURE(hand.join(rig, {}));
    constexpr std::uint32_t kFrames = 1500;
    for (std::uint32_t i = 0; i < kFrames; ++i) EXPECT_EQ(host.send(1, "state", 4), 0u);
    // The data sequences the host sent over `ms` milliseconds while the
    // joiner kept acknowledging as it is set.
    const auto resent_over = [&](std::uint64_t ms) {
        host.sent->clear();
        for (std::uint64_t t = 0; t < ms; t += 50) {
            hand.send(0x20, 4, 0, "");
            rig.run(50);
            hand.drain();
        }
        std::vector<std::uint32_t> sequences;
        for (const std::vector<unsigned char>& datagram : *host.sent)
            if (const auto frame = frame_of(datagram); frame && frame->header.kind == 5)
                sequences.push_back(frame->header.sequence);
        return sequences;
    };
    // The joiner holds 2 to 33 (and, unseen by the host, more) but lacks 1.
    hand.ack = 0;
    hand.ack_bits = 0xFFFFFFFEu;
    std::vector<std::uint32_t> resent = resent_over(2000);
    ASSERT_FALSE(resent.empty());
    EXPECT_EQ(std::count(resent.begin(), resent.end(), 1u), 5) << "100, 300, 700, 1200 and 1700 ms";
    EXPECT_EQ(*std::max_element(resent.begin(), resent.end()), kLanHeldWindow);
    EXPECT_EQ(std::count_if(resent.begin(), resent.end(),
                            [](std::uint32_t s) { return s >= 2 && s <= 32; }),
              0);
    // 1 arrived and the joiner took everything to 1100: the rest is resent.
    hand.ack = 1100;
    hand.ack_bits = 0;
    resent = resent_over(1000);
    EXPECT_EQ(*std::min_element(resent.begin(), resent.end()), 1101u);
    EXPECT_EQ(*std::max_element(resent.begin(), resent.end()), kFrames);
    hand.ack = kFrames;
    resent_over(100);
    EXPECT_EQ(resent_over(1000), std::vector<std::uint32_t>{});
    EXPECT_EQ(host.transport->connected_peers(), std::vector<std::uint16_t>{1});
}

TEST(LanTransport, AJoinerThatNeverAcknowledgesIsGone) {
    struct Case {
        const char* what;
        int frames_per_step;  // reliable frames the host sends each 50 ms
    };
    for (const Case& c : {Case{"a steady stream", 1}, Case{"a burst past the queue limit", 5000}}) {
        TransportRig rig;
        Player& host = rig.host();
        HandPeer hand{rig.network->factory(0x7F000009u)()};
        ASSERT_TRUE(hand.socket->open(0, {}));
        ASSERT_NO_FATAL_FAILURE(hand.join(rig, {}));
        ASSERT_EQ(host.take_events(), (std::vector<std::string>{"joined 1"})) << c.what;
        host.sent->clear();
        // The joiner keeps its link alive and reads, but acknowledges nothing.
        std::size_t steps = 0;
        std::vector<std::string> events;
        while (events.empty() && steps < 1000) {
            for (int i = 0; i < c.frames_per_step; ++i) {
                host.send(1, "state", 4);
            }
            hand.send(0x20, 4, 0, "");
            rig.run(50);
            hand.drain();
            hand.received.clear();
            events = host.take_events();
            ++steps;
        }
        EXPECT_EQ(events, (std::vector<std::string>{"left 1 2"})) << c.what;  // timed out
        EXPECT_EQ(host.transport->connected_peers(), std::vector<std::uint16_t>{}) << c.what;
        // Gone within the time-out of the first frame it left unacknowledged.
        EXPECT_LE(steps * 50, LanTransportConfig{}.ack_timeout_ms + 50) << c.what;
        const std::size_t sent = host.sent->size();
        for (int i = 0; i < 20; ++i) {
            hand.send(0x20, 4, 0, "");
            rig.run(50);
        }
        // Nothing more is resent to it.
        std::size_t data_after = 0;
        for (std::size_t i = sent; i < host.sent->size(); ++i) {
            data_after += frame_of((*host.sent)[i])->header.kind == 5;
        }
        EXPECT_EQ(data_after, 0u) << c.what;
    }
}

// A peer removed while the host services its links has the others told on
// a later reading of the clock than the poll's own: those notices are new
// frames, not ones waiting for ever, and the other links stay.
TEST(LanTransport, ANoticeQueuedLaterInThePollIsNotTakenForAnOldFrame) {
    TransportRig rig;
    Player& host = rig.host();
    Player& first = rig.joiner(0x7F000002u);
    rig.run(5);
    Player& second = rig.joiner(0x7F000003u);
    rig.run(5);
    ASSERT_EQ(host.transport->connected_peers(), (std::vector<std::uint16_t>{1, 2}));
    host.take_events();
    second.take_events();
    // Every reading of the clock moves it on a millisecond, as a real one
    // does while a poll runs.
    *rig.step_per_read = 1;
    first.paused = true;  // silent: its link ends at the time-out
    rig.run(LanTransportConfig{}.timeout_ms + 10);
    EXPECT_EQ(host.take_events(), (std::vector<std::string>{"left 1 2"}));
    *rig.step_per_read = 0;
    rig.run(100);
    EXPECT_EQ(host.transport->connected_peers(), std::vector<std::uint16_t>{2});
    EXPECT_EQ(second.state(), LanTransportState::joined);
}

TEST(LanTransport, HostAndThreeJoinersOnAnImpairedNetwork) {
    TransportRig rig;
    auto stats = std::make_shared<LanImpairmentStats>();
    const LanImpairment bad{
        .loss = 0.3, .dup = 0.2, .reorder = 0.3, .reorder_ms = 40, .seed = 12345};
    const auto impaired = [&](std::uint32_t address) {
        return lan_impaired_socket_factory(rig.network->factory(address), bad, stats, rig.clock());
    };
    Player& host = rig.make(kHostAddress, {}, impaired(kHostAddress));
    ASSERT_TRUE(host.transport->host(kGame));
    std::vector<Player*> all = {&host};
    for (std::uint32_t i = 2; i <= 4; ++i) {
        Player& j = rig.make(0x7F000000u + i, {}, impaired(0x7F000000u + i));
        ASSERT_TRUE(j.transport->join({kHostAddress, kGame}));
        all.push_back(&j);
    }
    rig.run(3000);
    for (Player* p : all) {
        ASSERT_EQ(p->transport->connected_peers().size(), 3u);
        p->take_events();
    }
    // Each player sends numbered payloads to everyone, reliable and unreliable.
    constexpr int kMessages = 60;
    for (int n = 0; n < kMessages; ++n) {
        for (Player* p : all) {
            p->send(kLanEveryPeer, "r" + std::to_string(n), 4);
            p->send(kLanEveryPeer, "u" + std::to_string(n), 1);
        }
        rig.run(7);
    }
    rig.run(4000);
    for (std::size_t receiver = 0; receiver < all.size(); ++receiver) {
        std::map<std::uint16_t, std::vector<int>> reliable;
        std::map<std::uint16_t, int> last_unreliable;
        for (const std::string& event : all[receiver]->take_events()) {
            std::istringstream parts(event);
            std::string what, text;
            std::uint16_t peer = 0;
            parts >> what >> peer >> text;
            ASSERT_EQ(what, "payload") << event;
            const int number = std::stoi(text.substr(1));
            if (text[0] == 'r') {
                reliable[peer].push_back(number);
            } else {
                EXPECT_TRUE(!last_unreliable.contains(peer) || number > last_unreliable[peer])
                    << "an older unreliable payload after a newer one: " << event;
                last_unreliable[peer] = number;
            }
        }
        // The joiners take their indices in the order the host admits
        // them, which the lost and delayed datagrams decide.
        for (std::uint16_t source = 0; source < 4; ++source) {
            if (source == all[receiver]->transport->local_index()) {
                continue;
            }
            std::vector<int> expected(kMessages);
            for (int n = 0; n < kMessages; ++n) {
                expected[static_cast<std::size_t>(n)] = n;
            }
            EXPECT_EQ(reliable[source], expected)
                << "receiver " << receiver << " source " << source;
        }
    }
    EXPECT_GT(stats->dropped, 100u);
    EXPECT_GT(stats->duplicated, 50u);
    EXPECT_GT(stats->delayed, 100u);
}

// Both ends send a reliable payload every 10 ms for two seconds.
void exchange_reliable(TransportRig& rig, std::vector<Player*> players) {
    for (int n = 0; n < 200; ++n) {
        for (Player* p : players)
            for (const std::uint16_t peer : p->transport->connected_peers())
                p->send(peer, "m" + std::to_string(n), 4);
        rig.run(10);
    }
    for (Player* p : players) p->take_events();
}

TEST(LanTransport, EachLinkIsMeasuredWhileItsPeerIsConnected) {
    TransportRig rig;
    Player& host = rig.host();
    Player& first = rig.joiner(0x7F000002u);
    Player& second = rig.joiner(0x7F000003u);
    rig.run(20);
    ASSERT_EQ(host.transport->connected_peers(), (std::vector<std::uint16_t>{1, 2}));
    exchange_reliable(rig, {&host, &first, &second});
    // No measure of oneself or of a slot no one holds.
    EXPECT_FALSE(host.transport->link_sample(0));
    EXPECT_FALSE(host.transport->link_sample(3));
    EXPECT_FALSE(host.transport->link_sample(4));
    EXPECT_FALSE(first.transport->link_sample(1));
    // A clean link of the loopback's millisecond answers within a few.
    const std::optional<LanLinkSample> link = host.transport->link_sample(1);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->timed);
    EXPECT_LT(link->round_trip_ms, 10.0);
    EXPECT_EQ(link->resend_share, 0.0);
    EXPECT_EQ(lan_link_status(*link), 1.0F);
    // The other joiner's frames reach a joiner through the host, over the
    // link the joiner measures to the host.
    const std::optional<LanLinkSample> to_host = first.transport->link_sample(0);
    const std::optional<LanLinkSample> to_second = first.transport->link_sample(2);
    ASSERT_TRUE(to_host);
    ASSERT_TRUE(to_second);
    EXPECT_EQ(to_second->round_trip_ms, to_host->round_trip_ms);
    EXPECT_EQ(to_second->resend_share, to_host->resend_share);
    // A joiner that goes silent is measured no more once it is gone.
    second.paused = true;
    rig.run(6000);
    EXPECT_EQ(host.transport->connected_peers(), (std::vector<std::uint16_t>{1}));
    EXPECT_FALSE(host.transport->link_sample(2));
    EXPECT_FALSE(first.transport->link_sample(2));
    EXPECT_TRUE(host.transport->link_sample(1));
    // Nor one that left, nor anyone after the game closed.
    first.transport->close();
    rig.run(20);
    EXPECT_FALSE(host.transport->link_sample(1));
    EXPECT_FALSE(first.transport->link_sample(0));
}

TEST(LanTransport, ALossyLinkMeasuresWorseThanACleanOne) {
    const auto status_of = [](const LanImpairment& impairment) {
        TransportRig rig;
        auto stats = std::make_shared<LanImpairmentStats>();
        const auto socket = [&](std::uint32_t address) {
            return lan_impaired_socket_factory(rig.network->factory(address), impairment, stats,
                                               rig.clock());
        };
        Player& host = rig.make(kHostAddress, {}, socket(kHostAddress));
        EXPECT_TRUE(host.transport->host(kGame));
        Player& joiner = rig.make(0x7F000002u, {}, socket(0x7F000002u));
        EXPECT_TRUE(joiner.transport->join({kHostAddress, kGame}));
        rig.run(3000);
        exchange_reliable(rig, {&host, &joiner});
        const std::optional<LanLinkSample> link = host.transport->link_sample(1);
        EXPECT_TRUE(link);
        return link ? lan_link_status(*link) : -1.0F;
    };
    const float clean = status_of({});
    const float lossy = status_of({.loss = 0.3, .dup = 0.1, .reorder = 0.2, .reorder_ms = 40, .seed = 99});
    EXPECT_EQ(clean, 1.0F);
    EXPECT_LT(lossy, 0.9F);
    EXPECT_GE(lossy, 0.0F);
}

}  // namespace
}  // namespace tovik::lan
