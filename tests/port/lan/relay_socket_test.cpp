// The relay socket on the loopback network with a hand-driven clock: when it
// registers, what goes through the relay and what goes direct, how relay
// frames come up, the counters, and its log lines.

#include "relay_socket.h"
#include "error_text.h"
#include "lan_loopback_network.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovik {
namespace {

using lan::LanAddress;
using online::RelayDatagram;
using Bytes = std::vector<unsigned char>;

// Addresses are plain integers with the first octet in the top byte, so 0x7F000009 is 127.0.0.9.
constexpr std::uint32_t kRelayHost = 0x7F000009u;  // 127.0.0.9
constexpr std::uint16_t kRelayPort = 40000;
constexpr std::uint32_t kPlayerHost = 0x7F000002u;  // 127.0.0.2
constexpr std::uint32_t kOwnVirtual = 0xC6120005u;  // 198.18.0.5

online::RelayToken token(unsigned char fill) {
    online::RelayToken t{};
    t.fill(fill);
    return t;
}

// Both ends on one loopback network: relay is a bare socket that the test reads and writes in the
// relay's place, player is the socket under test. Members initialise in this order, and network
// needs now while relay needs network. The log callback keeps this, so a rig has to stay where it
// was built.
struct RelayRig {
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(100000);
    std::shared_ptr<lan::LanLoopbackNetwork> network =
        std::make_shared<lan::LanLoopbackNetwork>([now = now] { return *now; }, 11);
    std::shared_ptr<RelayLink> link = std::make_shared<RelayLink>();
    std::vector<std::string> log;
    std::unique_ptr<lan::LanSocket> relay = network->factory(kRelayHost)();
    std::unique_ptr<lan::LanSocket> player;

    // The relay's socket is open from the start but the player's is not, so a test decides whether
    // a ticket is held before it opens player.
    RelayRig() {
        link->clock = [now = now] { return *now; };
        link->log = [this](const std::string& line) { log.push_back(line); };
        EXPECT_TRUE(relay->open(kRelayPort, {}));
        player = relay_socket_factory(network->factory(kPlayerHost), link)();
    }
    void hold_ticket(std::uint32_t own = kOwnVirtual, unsigned char fill = 0x5A) {
        link->set_ticket(kRelayHost,
                         {.port = kRelayPort, .virtual_address = own, .ticket = token(fill)});
    }
    // What reached the relay since the last look, as decoded frames (none
    // when not a relay frame).
    std::vector<std::optional<RelayDatagram>> at_relay() {
        // Every call costs one millisecond, which tests of the Register interval have to count:
        // one call and then 4998 more makes 4999.
        ++*now;
        std::vector<std::optional<RelayDatagram>> out;
        std::array<unsigned char, 2048> buffer{};
        LanAddress from;
        while (const auto n = relay->receive_from(from, buffer)) {
            EXPECT_EQ(from, (LanAddress{kPlayerHost, player->local_port()}));
            // Only the first n bytes belong to this datagram. One that doesn't decode still adds
            // an empty entry, so the size counts all that arrived.
            out.push_back(online::decode_relay_datagram(std::span(buffer).first(*n)));
        }
        return out;
    }
    // The player must be open, as its current local port is the destination.
    void from_relay(const Bytes& datagram) {
        relay->send_to({kPlayerHost, player->local_port()}, datagram);
        ++*now;
    }
    // Reading is also what makes the player send a Register that has become due, so tests call
    // this even where they expect no datagram.
    std::optional<Bytes> receive(LanAddress& from, std::size_t room = 2048) {
        Bytes buffer(room);
        const auto n = player->receive_from(from, buffer);
        if (!n) {
            return std::nullopt;
        }
        buffer.resize(*n);
        return buffer;
    }
};

// A frame of kind 4, whose address is the peer the payload came from; it sets no token and no
// port.
Bytes deliver(std::uint32_t source, const Bytes& payload) {
    return online::encode_relay_datagram({.kind = 4, .address = source, .payload = payload});
}

TEST(RelaySocket, RegistersAtOpenAfterTicketChangesAndEvery5000Ms) {
    RelayRig rig;
    rig.hold_ticket();
    ASSERT_TRUE(rig.player->open(0, {}));
    auto got = rig.at_relay();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(got[0]);
    EXPECT_EQ(*got[0], (RelayDatagram{.kind = 1, .token = token(0x5A)}));
    const std::string registering = "relay: Register from local port " +
                                    std::to_string(rig.player->local_port()) +
                                    " to 127.0.0.9:40000 (virtual 198.18.0.5)";
    EXPECT_EQ(rig.log, std::vector<std::string>{registering});

    LanAddress from;
    *rig.now += 4998;  // 4999 ms after the Register
    EXPECT_FALSE(rig.receive(from));
    // This look moves the clock from 4999 to 5000 ms, so the next receive is the first at which a
    // Register is due.
    EXPECT_TRUE(rig.at_relay().empty());
    EXPECT_FALSE(rig.receive(from));  // 5000 ms
    EXPECT_EQ(rig.at_relay().size(), 1u);
    EXPECT_EQ(rig.log.size(), 1u);  // repeats are not logged

    // The Register for the new ticket goes out at the next receive, without waiting for the rest
    // of the 5000 ms, and is logged because it isn't a repeat.
    rig.hold_ticket(0xC6120006u, 0x11);
    EXPECT_FALSE(rig.receive(from));
    got = rig.at_relay();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->token, token(0x11));
    ASSERT_EQ(rig.log.size(), 2u);
    EXPECT_EQ(rig.log[1], "relay: Register from local port " +
                              std::to_string(rig.player->local_port()) +
                              " to 127.0.0.9:40000 (virtual 198.18.0.6)");

    // Reopening registers again at once.
    rig.player->close();
    ASSERT_TRUE(rig.player->open(0, {}));
    EXPECT_EQ(rig.at_relay().size(), 1u);

    rig.link->clear();
    // With the ticket gone a virtual address is refused rather than tried directly, and even
    // another 10000 ms bring no Register.
    EXPECT_FALSE(rig.player->send_to({0xC6120007u, 47525}, Bytes{1, 2}));
    *rig.now += 10000;
    EXPECT_FALSE(rig.receive(from));
    EXPECT_TRUE(rig.at_relay().empty());
    // Two hold_ticket calls and one clear make 3; closing and reopening the socket doesn't count.
    EXPECT_EQ(rig.link->generation, 3u);
    EXPECT_EQ(rig.link->virtual_address, 0u);
}

TEST(RelaySocket, VirtualAddressesGoThroughTheRelayOthersGoDirect) {
    RelayRig rig;
    auto direct = rig.network->factory(0xC6140001u)();  // 198.20.0.1
    ASSERT_TRUE(direct->open(47525, {}));
    rig.hold_ticket();
    ASSERT_TRUE(rig.player->open(0, {}));
    // Takes away the Register sent at open, so the count of 2 further down is payload frames only.
    rig.at_relay();

    EXPECT_TRUE(rig.player->send_to({0xC613FFFFu, 47525}, Bytes{'a', 'b', 'c'}));
    EXPECT_TRUE(rig.player->send_to({0xC6140001u, 47525}, Bytes{'d'}));
    // 1400 bytes is the largest payload the relay path takes. One byte more is refused outright,
    // with no frame sent and nothing counted.
    EXPECT_FALSE(rig.player->send_to({0xC6120007u, 47525}, Bytes(1401, 1)));
    EXPECT_TRUE(rig.player->send_to({0xC6120007u, 1}, Bytes(1400, 2)));
    const auto got = rig.at_relay();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(
        *got[0],
        (RelayDatagram{
            .kind = 3, .token = token(0x5A), .address = 0xC613FFFFu, .payload = {'a', 'b', 'c'}}));
    EXPECT_EQ(got[1]->payload.size(), 1400u);
    EXPECT_EQ(rig.link->sent_datagrams, 2u);
    // 3 + 1400: payload bytes without the frame around them. The direct 'd' is in neither counter.
    EXPECT_EQ(rig.link->sent_bytes, 1403u);
    std::array<unsigned char, 16> buffer{};
    LanAddress from;
    ASSERT_EQ(direct->receive_from(from, buffer), 1u);
    EXPECT_EQ(buffer[0], 'd');

    // Without a ticket nothing goes to a virtual address, but direct traffic does.
    RelayRig idle;
    ASSERT_TRUE(idle.player->open(0, {}));
    EXPECT_FALSE(idle.player->send_to({0xC6120007u, 47525}, Bytes{1}));
    EXPECT_TRUE(idle.player->send_to({kRelayHost, kRelayPort}, Bytes{1}));
    EXPECT_EQ(idle.link->sent_datagrams, 0u);
}

TEST(RelaySocket, RelayFramesComeUpAsThePeersDatagramsOrNotAtAll) {
    RelayRig rig;
    rig.hold_ticket();
    ASSERT_TRUE(rig.player->open(0, {}));
    rig.at_relay();
    LanAddress from;

    rig.from_relay(deliver(0xC6120009u, Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    auto got = rig.receive(from);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // deliver() gives no port, so the 47525 is added by the player; the address is the one in the
    // frame.
    EXPECT_EQ(from, (LanAddress{0xC6120009u, 47525}));

    // A small buffer takes the payload's start; the counter the whole payload.
    rig.from_relay(deliver(0xC6120009u, Bytes(100, 7)));
    got = rig.receive(from, 30);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, Bytes(30, 7));
    EXPECT_EQ(rig.link->received_datagrams, 2u);
    // 10 + 100, although only 30 bytes of the second payload were handed over.
    EXPECT_EQ(rig.link->received_bytes, 110u);

    // Swallowed: Registered for another address, the client's own kinds.
    rig.from_relay(online::encode_relay_datagram({.kind = 2, .address = 0xC6120006u}));
    rig.from_relay(online::encode_relay_datagram({.kind = 1, .token = token(1)}));
    rig.from_relay(
        online::encode_relay_datagram({.kind = 3, .address = kOwnVirtual, .payload = {1}}));
    // One call reads past all three frames and finds nothing to hand up, and none of them may set
    // registered.
    EXPECT_FALSE(rig.receive(from));
    EXPECT_FALSE(rig.link->registered);
    rig.from_relay(online::encode_relay_datagram({.kind = 2, .address = kOwnVirtual}));
    rig.from_relay(online::encode_relay_datagram({.kind = 2, .address = kOwnVirtual}));
    EXPECT_FALSE(rig.receive(from));
    EXPECT_TRUE(rig.link->registered);

    // Unchanged: no relay frame, or not from the relay.
    const Bytes bad_tag = {'T', 'R', 'L', '2', 4, 0, 0, 0, 9, 0, 0x12, 0xC6, 'x'};
    // One byte over the 1400 limit, so it isn't taken as a relay frame and comes up whole, frame
    // bytes included.
    const Bytes big = deliver(0xC6120009u, Bytes(1401, 3));
    for (const Bytes& d : {bad_tag, big}) {
        rig.from_relay(d);
        got = rig.receive(from);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, d);
        EXPECT_EQ(from, (LanAddress{kRelayHost, kRelayPort}));
    }
    auto stranger = rig.network->factory(0x7F000003u)();
    ASSERT_TRUE(stranger->open(kRelayPort, {}));
    const Bytes forged = deliver(0xC6120009u, Bytes{'f'});
    stranger->send_to({kPlayerHost, rig.player->local_port()}, forged);
    ++*rig.now;
    got = rig.receive(from);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, forged);
    EXPECT_EQ(from, (LanAddress{0x7F000003u, kRelayPort}));
    // Still the two from the start, as datagrams passed on unchanged aren't counted.
    EXPECT_EQ(rig.link->received_datagrams, 2u);

    // Two refusals: one log line; registration goes on at its interval.
    rig.from_relay(online::encode_relay_datagram({.kind = 5, .code = 7}));
    rig.from_relay(online::encode_relay_datagram({.kind = 5, .code = 8}));
    EXPECT_FALSE(rig.receive(from));
    EXPECT_EQ(rig.link->refusals, 2u);
    EXPECT_FALSE(rig.link->registered);
    EXPECT_EQ(rig.log, (std::vector<std::string>{rig.log[0], "relay: registered as 198.18.0.5",
                                                 "relay: Register refused (code 7)"}));

    // After clear, frames from the relay's address are ordinary datagrams.
    rig.link->clear();
    const Bytes frame = deliver(0xC6120009u, Bytes{'z'});
    rig.from_relay(frame);
    got = rig.receive(from);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, frame);
}

TEST(RelaySocket, FactoryWithoutAnInnerFactoryThrowsWhenCalled) {
    // Building the factory with no inner one succeeds; the error comes from the call inside the
    // lambda.
    const lan::LanSocketFactory factory =
        relay_socket_factory(nullptr, std::make_shared<RelayLink>());
    EXPECT_EQ(tovik::test::error_of([&] { factory(); }),
              "Relay socket: there is no inner socket factory to wrap.");
}

}  // namespace
}  // namespace tovik
