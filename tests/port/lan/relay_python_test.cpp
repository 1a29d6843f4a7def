// Relay sockets against a Python relay on 127.0.0.1 (the tovik_lan_relay_peer
// fixture hands its port in TOVIK_LAN_PEER_PORT): two game transports play
// through it by virtual addresses, registration repeats every 5000 ms, a
// refusal is logged once and a datagram with a bad tag comes up unchanged.

#include "lan_test_wait.h"
#include "lan_transport.h"
#include "lan_wire.h"
#include "relay_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tovik {
namespace {

using lan::LanAddress;

// Without the variable the tests are skipped, not failed. Text that does not start with a number
// makes std::stoi throw.
std::optional<std::uint16_t> relay_port() {
    const char* text = std::getenv("TOVIK_LAN_PEER_PORT");
    if (text == nullptr) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(std::stoi(text));
}

// A macro because GTEST_SKIP has to return from the test itself, which a helper function could not
// do. It also declares `port` as an optional in the test, hence the `*port` below.
#define NEED_RELAY(port)                                                                   \
    const auto port = relay_port();                                                        \
    if (!port) {                                                                           \
        GTEST_SKIP() << "runs in the tovik_lan_relay_python test, which starts the relay"; \
    }

RelayTicket ticket(std::uint16_t port, unsigned char v) {
    // The last octet comes from `v`: 1 gives 0xC6120001, which is 198.18.0.1. The ticket bytes are
    // filled with the same value, so each number gives a ticket of its own.
    RelayTicket t{.port = port, .virtual_address = 0xC6120000u | v};
    t.ticket.fill(v);
    return t;
}

struct LoggedLink {
    std::shared_ptr<RelayLink> link = std::make_shared<RelayLink>();
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    LoggedLink() {
        // The lambda holds its own share of the vector and not a pointer to this struct, so the
        // link can still log if it outlives the struct.
        link->log = [log = log](const std::string& line) { log->push_back(line); };
    }
};

// Asks the relay how many registers it saw: the answer is a plain datagram
// and comes up through the relay socket unchanged.
std::string relay_stats(lan::LanSocket& socket, std::uint16_t port) {
    const std::string ask = "ctl stats";
    EXPECT_TRUE(socket.send_to({lan::test::kLocalhost, port},
                               {reinterpret_cast<const unsigned char*>(ask.data()), ask.size()}));
    std::vector<unsigned char> buffer(2048);
    LanAddress from;
    // An EXPECT does not stop the helper, and ASSERT is not allowed in a function that returns a
    // value. A missing answer therefore comes back as text that the caller's comparison will not
    // match.
    const auto n = lan::test::receive_within(socket, from, buffer);
    if (!n) {
        return "no answer";
    }
    EXPECT_EQ(from, (LanAddress{lan::test::kLocalhost, port}));
    return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
}

TEST(LanRelayPython, TwoTransportsPlayThroughTheRelayByVirtualAddresses) {
    NEED_RELAY(port);
    LoggedLink host_link;
    LoggedLink joiner_link;
    host_link.link->set_ticket(lan::test::kLocalhost, ticket(*port, 1));
    joiner_link.link->set_ticket(lan::test::kLocalhost, ticket(*port, 2));
    // Both transports use the same kind of plain UDP socket. The relay factory wraps it with a
    // link of its own for each side, so registration and counters stay apart.
    const auto udp = lan::lan_udp_socket_factory(lan::test::kLocalhost);
    lan::LanTransport host({.name = "relayhost",
                            .clock = lan::lan_steady_clock(),
                            .socket_factory = relay_socket_factory(udp, host_link.link)});
    lan::LanTransport joiner({.name = "relayjoin",
                              .clock = lan::lan_steady_clock(),
                              .socket_factory = relay_socket_factory(udp, joiner_link.link)});
    ASSERT_TRUE(host.host(0));
    ASSERT_TRUE(joiner.join({0xC6120001u, 47525}));

    std::vector<std::string> host_got;
    std::vector<std::string> joiner_got;
    lan::LanTransportHandlers host_handlers;
    host_handlers.payload = [&](std::uint16_t peer, std::span<const unsigned char> bytes) {
        host_got.push_back(std::to_string(peer) + ":" + std::string(bytes.begin(), bytes.end()));
    };
    lan::LanTransportHandlers joiner_handlers;
    joiner_handlers.payload = [&](std::uint16_t peer, std::span<const unsigned char> bytes) {
        joiner_got.push_back(std::to_string(peer) + ":" + std::string(bytes.begin(), bytes.end()));
    };
    // Both sides are polled in turn on this thread, since a handshake needs progress at both ends.
    // The outcome of the wait is not returned, so the checks after each call decide.
    const auto pump_until = [&](const std::function<bool()>& done) {
        lan::test::poll_until(done, [&] {
            host.poll(host_handlers);
            joiner.poll(joiner_handlers);
        });
    };
    pump_until([&] {
        // Waits for the end of joining, not for success, so a refused join stops the wait at once
        // and the next line reports it.
        return joiner.state() != static_cast<std::uint32_t>(lan::LanTransportState::joining);
    });
    ASSERT_EQ(joiner.state(), static_cast<std::uint32_t>(lan::LanTransportState::joined));
    EXPECT_EQ(host.peer_name(1), "relayjoin");

    const auto text = [](const std::string& s) {
        return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(s.data()),
                                              s.size());
    };
    for (int i = 0; i < 5; ++i) {
        host.send(1, text("to joiner " + std::to_string(i)), lan::kLanFrameReliable);
        joiner.send(0, text("to host " + std::to_string(i)), lan::kLanFrameReliable);
    }
    // Waiting for at least five lets the exact comparison below catch a repeated payload that has
    // already come in.
    pump_until([&] { return host_got.size() >= 5 && joiner_got.size() >= 5; });
    EXPECT_EQ(host_got, (std::vector<std::string>{"1:to host 0", "1:to host 1", "1:to host 2",
                                                  "1:to host 3", "1:to host 4"}));
    EXPECT_EQ(joiner_got,
              (std::vector<std::string>{"0:to joiner 0", "0:to joiner 1", "0:to joiner 2",
                                        "0:to joiner 3", "0:to joiner 4"}));
    for (const LoggedLink* l : {&host_link, &joiner_link}) {
        EXPECT_TRUE(l->link->registered);
        EXPECT_GT(l->link->sent_datagrams, 5u);
        EXPECT_GT(l->link->received_datagrams, 5u);
        EXPECT_EQ(l->link->refusals, 0u);
    }
    // Two lines mean one Register and one confirmation. The local port differs from run to run, so
    // only the 32 characters before it and the text after it are compared.
    ASSERT_EQ(host_link.log->size(), 2u);
    EXPECT_EQ((*host_link.log)[0].substr(0, 32), "relay: Register from local port ");
    EXPECT_NE((*host_link.log)[0].find(" to 127.0.0.1:" + std::to_string(*port) +
                                       " (virtual 198.18.0.1)"),
              std::string::npos);
    EXPECT_EQ((*host_link.log)[1], "relay: registered as 198.18.0.1");
    EXPECT_EQ((*joiner_link.log)[1], "relay: registered as 198.18.0.2");
    host.close();
    joiner.close();
}

TEST(LanRelayPython, RegisterRepeatsEvery5000MsAndARefusalIsLoggedOnce) {
    NEED_RELAY(port);
    auto now = std::make_shared<std::uint64_t>(7000);
    LoggedLink held;
    // With a clock set by hand, the repeat can be tested to the millisecond without waiting.
    held.link->clock = [now] { return *now; };
    held.link->set_ticket(lan::test::kLocalhost, ticket(*port, 3));
    auto socket =
        relay_socket_factory(lan::lan_udp_socket_factory(lan::test::kLocalhost), held.link)();
    ASSERT_TRUE(socket->open(0, {}));
    const auto registers = [&] {
        const std::string stats = relay_stats(*socket, *port);
        const auto at = stats.find("198.18.0.3=");
        return at == std::string::npos ? std::string("none") : stats.substr(at + 11, 1);
    };
    EXPECT_EQ(registers(), "1");
    *now += 4999;
    // At 11999 the repeat is not due yet. One more millisecond makes it 12000, exactly 5000 after
    // the first Register at 7000.
    EXPECT_EQ(registers(), "1");
    *now += 1;
    EXPECT_EQ(registers(), "2");
    EXPECT_TRUE(held.link->registered);

    LoggedLink unknown;
    unknown.link->clock = [now] { return *now; };
    RelayTicket stranger = ticket(*port, 0xEE);
    stranger.virtual_address = 0xC6120063u;
    unknown.link->set_ticket(lan::test::kLocalhost, stranger);
    auto refused =
        relay_socket_factory(lan::lan_udp_socket_factory(lan::test::kLocalhost), unknown.link)();
    ASSERT_TRUE(refused->open(0, {}));
    // The clock moves on by a full interval after each round, so each round sends a new Register
    // and gets a new refusal. The counter reaches 3, while the log keeps one Register line and one
    // refusal.
    for (int round = 0; round < 3; ++round) {
        relay_stats(*refused, *port);  // the refusal arrives before the answer
        *now += 5000;
    }
    EXPECT_EQ(unknown.link->refusals, 3u);
    EXPECT_FALSE(unknown.link->registered);
    ASSERT_EQ(unknown.log->size(), 2u);
    EXPECT_EQ((*unknown.log)[1], "relay: Register refused (code 3)");
}

TEST(LanRelayPython, DatagramsOfTheRelayThatAreNoRelayFrameComeUpUnchanged) {
    NEED_RELAY(port);
    LoggedLink held;
    held.link->set_ticket(lan::test::kLocalhost, ticket(*port, 4));
    auto socket =
        relay_socket_factory(lan::lan_udp_socket_factory(lan::test::kLocalhost), held.link)();
    ASSERT_TRUE(socket->open(0, {}));
    const std::string ask = "ctl badtag";
    // One request brings two datagrams back, and they are read in order below: first the 13-byte
    // one, then the oversized one.
    ASSERT_TRUE(socket->send_to({lan::test::kLocalhost, *port},
                                {reinterpret_cast<const unsigned char*>(ask.data()), ask.size()}));
    std::vector<unsigned char> buffer(2048);
    LanAddress from;
    const auto bad_tag = lan::test::receive_within(*socket, from, buffer);
    ASSERT_TRUE(bad_tag);
    EXPECT_EQ(from, (LanAddress{lan::test::kLocalhost, *port}));
    // The whole content is compared, head included, because a socket that took this for a relay
    // frame would strip or drop part of it.
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + 13),
              (std::vector<unsigned char>{'T', 'R', 'L', 'X', 4, 0, 0, 0, 9, 0, 18, 198, 'x'}));
    EXPECT_EQ(*bad_tag, 13u);
    const auto oversized = lan::test::receive_within(*socket, from, buffer);
    ASSERT_TRUE(oversized);
    // The buffer has 2048 bytes, so the full size shows that the datagram was not cut.
    EXPECT_EQ(*oversized, 1413u);
    // Both datagrams came up to the caller, yet neither may count as received through the relay.
    EXPECT_EQ(held.link->received_datagrams, 0u);
}

}  // namespace
}  // namespace tovik
