// The UDP socket on 127.0.0.1: binding, reopening, cut datagrams, closed
// sockets and the broadcast list of sockets tied to one address.

#include "udp_socket.h"
#include "lan_test_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <vector>

namespace tovik::lan {
namespace {

using test::kLocalhost;
using test::receive_within;

std::unique_ptr<LanSocket> open_local_udp(std::uint16_t port = 0, LanSocketOptions options = {}) {
    auto socket = lan_udp_socket_factory(kLocalhost)();
    if (!socket->open(port, options)) {
        ADD_FAILURE() << "a UDP socket could not be bound to 127.0.0.1:" << port;
    }
    return socket;
}

std::vector<unsigned char> counting_bytes(std::size_t size, unsigned char start) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(start + i * 7);
    }
    return bytes;
}

TEST(LanUdpSocket, PortZeroIsReportedAndReopeningGivesANewBinding) {
    auto socket = lan_udp_socket_factory(kLocalhost)();
    EXPECT_FALSE(socket->is_open());
    ASSERT_TRUE(socket->open(0, {}));
    EXPECT_TRUE(socket->is_open());
    EXPECT_FALSE(socket->is_blocking());
    const std::uint16_t first = socket->local_port();
    ASSERT_NE(first, 0);

    ASSERT_TRUE(socket->open(0, {}));
    const std::uint16_t second = socket->local_port();
    ASSERT_NE(second, 0);
    std::unique_ptr<LanSocket> old_port;
    if (second != first) {                 // the system may hand out the same port again
        old_port = open_local_udp(first);  // the old binding was released
        EXPECT_EQ(old_port->local_port(), first);
    }

    auto sender = open_local_udp();
    const std::array<unsigned char, 3> ping = {1, 2, 3};
    ASSERT_TRUE(sender->send_to({kLocalhost, second}, ping));
    std::array<unsigned char, 16> buffer{};
    LanAddress from;
    EXPECT_EQ(receive_within(*socket, from, buffer), 3u);
    EXPECT_EQ(from, (LanAddress{kLocalhost, sender->local_port()}));
    if (old_port) {
        EXPECT_FALSE(old_port->receive_from(from, buffer).has_value());
    }
}

TEST(LanUdpSocket, LongDatagramIsCutToTheBufferAndTheNextOneFollows) {
    auto receiver = open_local_udp();
    auto sender = open_local_udp();
    const std::vector<unsigned char> long_one = counting_bytes(3000, 5);
    const std::vector<unsigned char> next = counting_bytes(10, 200);
    ASSERT_TRUE(sender->send_to({kLocalhost, receiver->local_port()}, long_one));
    ASSERT_TRUE(sender->send_to({kLocalhost, receiver->local_port()}, next));

    std::vector<unsigned char> buffer(2048, 0);
    LanAddress from;
    ASSERT_EQ(receive_within(*receiver, from, buffer), 2048u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), long_one.begin()));
    EXPECT_EQ(from, (LanAddress{kLocalhost, sender->local_port()}));

    LanAddress second_from;
    ASSERT_EQ(receive_within(*receiver, second_from, buffer), 10u);
    EXPECT_TRUE(std::equal(next.begin(), next.end(), buffer.begin()));
    EXPECT_EQ(second_from, from);
    EXPECT_FALSE(receiver->receive_from(from, buffer).has_value());
}

// A burst larger than the system's default receive buffer holds (about 250
// small datagrams on Linux) waits whole until the receiver reads: a console
// whose frame took long while every peer sent its level start loses none.
// Where the system caps every socket's buffer below what the socket asks
// for, there is no room to give and the case is skipped.
TEST(LanUdpSocket, ABurstSentBeforeTheReceiverReadsWaitsWhole) {
    std::ifstream cap_file("/proc/sys/net/core/rmem_max");
    long long cap = 0;
    if (cap_file >> cap && cap < kReceiveBufferBytes)
        GTEST_SKIP() << "the system holds at most " << cap << " bytes of a socket's unread datagrams";
    auto receiver = open_local_udp();
    auto sender = open_local_udp();
    constexpr int kBurst = 600;
    for (int i = 0; i < kBurst; ++i) {
        const std::vector<unsigned char> bytes = counting_bytes(200, static_cast<unsigned char>(i));
        ASSERT_TRUE(sender->send_to({kLocalhost, receiver->local_port()}, bytes)) << i;
    }
    std::array<unsigned char, 256> buffer{};
    LanAddress from;
    // Once the first has come the rest wait behind it: a read that finds
    // none means the system dropped them.
    int received = receive_within(*receiver, from, buffer) == 200u ? 1 : 0;
    while (received > 0 && received < kBurst && receiver->receive_from(from, buffer) == 200u) ++received;
    EXPECT_EQ(received, kBurst);
}

TEST(LanUdpSocket, EmptyDatagramsAndAnEmptyQueueAreTold) {
    auto receiver = open_local_udp();
    auto sender = open_local_udp();
    std::array<unsigned char, 8> buffer{};
    LanAddress from;
    EXPECT_FALSE(receiver->receive_from(from, buffer).has_value());  // nothing waiting, no wait
    ASSERT_TRUE(sender->send_to({kLocalhost, receiver->local_port()}, {}));
    EXPECT_EQ(receive_within(*receiver, from, buffer), 0u);
    EXPECT_EQ(from.port, sender->local_port());
}

TEST(LanUdpSocket, ClosedSocketRefusesEverything) {
    auto socket = lan_udp_socket_factory(0)();
    const std::array<unsigned char, 1> byte = {9};
    std::array<unsigned char, 8> buffer{};
    LanAddress from;
    for (int round = 0; round < 2; ++round) {  // before the first open, then after a close
        EXPECT_FALSE(socket->is_open());
        EXPECT_FALSE(socket->send_to({kLocalhost, 9}, byte));
        EXPECT_FALSE(socket->receive_from(from, buffer).has_value());
        EXPECT_EQ(socket->local_port(), 0);
        EXPECT_EQ(socket->broadcast_endpoints(47524),
                  (std::vector<LanAddress>{{0xFFFFFFFFu, 47524}}));
        ASSERT_TRUE(socket->open(0, {.broadcast = true}));
        socket->close();
        socket->close();  // harmless
    }
}

TEST(LanUdpSocket, SocketTiedToOneAddressListsNoBroadcasts) {
    EXPECT_TRUE(lan_udp_socket_factory(0xC0A8010Au)()->broadcast_endpoints(47524).empty());
    auto bound = open_local_udp(0, {.broadcast = true});
    EXPECT_TRUE(bound->broadcast_endpoints(47524).empty());

    auto any = lan_udp_socket_factory(0)();
    ASSERT_TRUE(any->open(0, {.broadcast = true}));
    const std::vector<LanAddress> list = any->broadcast_endpoints(47524);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), (LanAddress{0xFFFFFFFFu, 47524}));
    for (const LanAddress& a : list) {
        EXPECT_EQ(a.port, 47524);
        EXPECT_NE(a.address >> 24, 127u) << "loopback is never listed";
    }
}

TEST(LanUdpSocket, TakenPortFailsUnlessBothAskForReuse) {
    auto first = open_local_udp();
    const std::uint16_t port = first->local_port();
    auto second = lan_udp_socket_factory(kLocalhost)();
    EXPECT_FALSE(second->open(port, {}));
    EXPECT_FALSE(second->is_open());
    EXPECT_EQ(second->local_port(), 0);

    auto shared_a = open_local_udp(0, {.reuse = true});
    auto shared_b = lan_udp_socket_factory(kLocalhost)();
    EXPECT_TRUE(shared_b->open(shared_a->local_port(), {.reuse = true}));
    EXPECT_EQ(shared_b->local_port(), shared_a->local_port());
}

TEST(LanUdpSocket, PortUnreachableReportsDoNotDisturbReception) {
    std::uint16_t gone = 0;
    {
        auto closed_soon = open_local_udp();
        gone = closed_soon->local_port();
    }
    auto socket = open_local_udp();
    const std::array<unsigned char, 4> data = {4, 3, 2, 1};
    for (int i = 0; i < 5; ++i) {
        // Nobody listens there: the system may answer port unreachable.
        EXPECT_TRUE(socket->send_to({kLocalhost, gone}, data));
    }
    ASSERT_TRUE(socket->send_to({kLocalhost, socket->local_port()}, data));
    std::array<unsigned char, 8> buffer{};
    LanAddress from;
    EXPECT_EQ(receive_within(*socket, from, buffer), 4u);
    EXPECT_EQ(from, (LanAddress{kLocalhost, socket->local_port()}));
}

}  // namespace
}  // namespace tovik::lan
