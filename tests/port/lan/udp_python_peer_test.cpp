// Datagrams of 0 to 2048 bytes both ways between our UDP socket and a peer
// written with Python's socket module (lan_python_peer.py, started by the
// tovik_lan_python_peer fixture, which hands its port in TOVIK_LAN_PEER_PORT).

#include "lan_test_wait.h"
#include "udp_socket.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tovik::lan {
namespace {

using test::kLocalhost;
using test::receive_within;

// The peer's sizes and byte patterns (see lan_python_peer.py).
const std::vector<std::size_t> kPeerSizes = {0,    1,    2,    7,    255,  256,  512,
                                             1023, 1024, 1400, 1472, 2000, 2047, 2048};

// The bytes sent in round k. For k = 2 and two bytes they are 15 and 46; k shifts the start, so a
// datagram of another round does not pass for this one.
std::vector<unsigned char> to_peer(std::size_t k, std::size_t size) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t j = 0; j < size; ++j) {
        bytes[j] = static_cast<unsigned char>((j * 31 + k * 7 + 1) % 256);
    }
    return bytes;
}

// The bytes expected back in round k, 116 and 133 for k = 2 and two bytes. The factors differ from
// to_peer's, so a peer that merely echoed would fail.
std::vector<unsigned char> from_peer(std::size_t k, std::size_t size) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t j = 0; j < size; ++j) {
        bytes[j] = static_cast<unsigned char>((j * 17 + k * 13 + 90) % 256);
    }
    return bytes;
}

// A view without a copy: the string must live through the call, as the temporary in the greeting
// does.
std::span<const unsigned char> text_bytes(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(LanPythonPeer, DatagramsOfEverySizeMatchBothWays) {
    const char* port_text = std::getenv("TOVIK_LAN_PEER_PORT");
    if (port_text == nullptr) {
        GTEST_SKIP() << "runs in the tovik_lan_python_peer_exchange test, which starts the "
                        "Python peer and sets TOVIK_LAN_PEER_PORT";
    }
    const LanAddress peer{kLocalhost, static_cast<std::uint16_t>(std::stoi(port_text))};

    auto socket = lan_udp_socket_factory(0)();  // any address: the sender is still 127.0.0.1
    ASSERT_TRUE(socket->open(0, {}));
    ASSERT_NE(socket->local_port(), 0);
    // Twice the largest datagram, so an answer that is too long shows as a wrong size instead of
    // being cut to fit.
    std::vector<unsigned char> buffer(4096);
    LanAddress from;

    // The greeting carries our port, which is known only after open, since port 0 lets the system
    // choose.
    ASSERT_TRUE(socket->send_to(peer, text_bytes("hello " + std::to_string(socket->local_port()))));
    auto got = receive_within(*socket, from, buffer);
    ASSERT_TRUE(got) << "the peer did not answer in time";
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + *got), "ok");
    EXPECT_EQ(from, peer);

    for (std::size_t k = 0; k < kPeerSizes.size(); ++k) {
        const std::size_t size = kPeerSizes[k];
        ASSERT_TRUE(socket->send_to(peer, to_peer(k, size))) << size << " bytes";
        // Each answer is awaited before the next send, which ties it to this k.
        got = receive_within(*socket, from, buffer);
        ASSERT_TRUE(got) << "no answer to the datagram of " << size << " bytes in time";
        // Cut at *got, because the buffer still holds bytes of longer or earlier answers; an empty
        // datagram gives 0, not an empty optional.
        const std::vector<unsigned char> answer(buffer.begin(), buffer.begin() + *got);
        EXPECT_EQ(answer, from_peer(k, size))
            << "answer to " << size << " bytes: " << std::string(answer.begin(), answer.end());
        EXPECT_EQ(from, peer) << format_endpoint(from);
    }
    // No second answer may be left waiting.
    EXPECT_FALSE(socket->receive_from(from, buffer).has_value());
}

}  // namespace
}  // namespace tovik::lan
