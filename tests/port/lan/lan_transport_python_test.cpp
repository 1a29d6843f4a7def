// The game transport against a peer written with Python's socket module
// (lan_transport_peer.py, started by the tovik_lan_transport_peer fixture,
// which hands its port in TOVIK_LAN_PEER_PORT): the Python peer joins our
// host with and without join data, and our joiner joins the Python host.

#include "lan_test_wait.h"
#include "lan_transport.h"
#include "udp_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tovik::lan {
namespace {

using test::kLocalhost;

std::span<const unsigned char> bytes_of(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

LanTransportConfig transport_config(const std::string& name) {
    LanTransportConfig config;
    config.name = name;
    config.clock = lan_steady_clock();
    config.socket_factory = lan_udp_socket_factory(kLocalhost);
    return config;
}

TEST(LanPythonTransport, PythonJoinsOurHost) {
    const auto peer = test::python_peer_from_env();
    if (!peer) {
        GTEST_SKIP() << "runs in the tovik_lan_transport_python test, which starts the Python "
                        "transport peer and sets TOVIK_LAN_PEER_PORT";
    }
    for (const bool with_data : {false, true}) {
        std::vector<unsigned char> join_data{0xEE};
        LanTransportConfig config = transport_config("cpphost");
        config.session_id = 99;
        config.join_filter =
            [&](const LanAddress&, const std::string&,
                std::span<const unsigned char> data,
                const LanChallenge&) -> std::optional<std::string> {
            join_data.assign(data.begin(), data.end());
            return std::nullopt;
        };
        LanTransport host(std::move(config));
        ASSERT_TRUE(host.host(0));
        auto control = lan_udp_socket_factory(kLocalhost)();
        ASSERT_TRUE(control->open(0, {}));
        ASSERT_TRUE(control->send_to(
            *peer,
            bytes_of("ctl join " + std::to_string(host.local_port()) + (with_data ? " 1" : " 0"))));

        std::vector<std::string> reliable, unreliable, events;
        bool left = false;
        LanTransportHandlers handlers;
        handlers.joined = [&](std::uint16_t index) {
            events.push_back("joined " + std::to_string(index) + " " + host.peer_name(index));
            for (int n = 0; n < 10; ++n) {
                EXPECT_EQ(host.send(index, bytes_of("hr" + std::to_string(n)), 4), 0u);
                EXPECT_EQ(host.send(index, bytes_of("hu" + std::to_string(n)), 1), 0u);
            }
        };
        handlers.payload = [&](std::uint16_t index, std::span<const unsigned char> bytes) {
            const std::string text(bytes.begin(), bytes.end());
            EXPECT_EQ(index, 1);
            (text.rfind("pr", 0) == 0 ? reliable : unreliable).push_back(text);
        };
        handlers.left = [&](std::uint16_t index, LanLeaveReason reason) {
            events.push_back("left " + std::to_string(index) + " " +
                             std::to_string(static_cast<int>(reason)));
            left = true;
        };
        test::poll_until([&] { return left; }, [&] { host.poll(handlers); });
        EXPECT_EQ(events, (std::vector<std::string>{"joined 1 pyjoin", "left 1 1"}));
        std::vector<std::string> want_reliable, want_unreliable;
        for (int n = 0; n < 10; ++n) {
            want_reliable.push_back("pr" + std::to_string(n));
            want_unreliable.push_back("pu" + std::to_string(n));
        }
        EXPECT_EQ(reliable, want_reliable);
        EXPECT_EQ(unreliable, want_unreliable);
        EXPECT_EQ(std::string(join_data.begin(), join_data.end()),
                  with_data ? std::string("QKMR\x01python") : std::string());
        const std::string status = test::python_peer_status(*peer);
        EXPECT_NE(status.find("join ok index 1 host cpphost"), std::string::npos) << status;
    }
}

TEST(LanPythonTransport, OurJoinerJoinsThePythonHost) {
    const auto peer = test::python_peer_from_env();
    if (!peer) {
        GTEST_SKIP() << "runs in the tovik_lan_transport_python test, which starts the Python "
                        "transport peer and sets TOVIK_LAN_PEER_PORT";
    }
    LanTransport joiner(transport_config("cppjoin"));
    ASSERT_TRUE(joiner.join(*peer));
    std::vector<std::string> echoes_reliable, echoes_unreliable, events;
    LanTransportHandlers handlers;
    handlers.joined = [&](std::uint16_t index) {
        events.push_back("joined " + std::to_string(index));
    };
    handlers.payload = [&](std::uint16_t index, std::span<const unsigned char> bytes) {
        EXPECT_EQ(index, 0);
        const std::string text(bytes.begin(), bytes.end());
        (text.rfind("echo:r", 0) == 0 ? echoes_reliable : echoes_unreliable).push_back(text);
    };
    test::poll_until([&] { return joiner.state() == 3; }, [&] { joiner.poll(handlers); });
    ASSERT_EQ(joiner.state(), 3u) << "no accept from the Python host";
    EXPECT_EQ(joiner.local_index(), 1);
    EXPECT_EQ(joiner.session_id(), 0x1234u);
    EXPECT_EQ(joiner.peer_name(0), "pyhost");
    std::vector<std::string> want_reliable, want_unreliable;
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(joiner.send(kLanHostPeer, bytes_of("r" + std::to_string(n)), 4), 0u);
        EXPECT_EQ(joiner.send(kLanHostPeer, bytes_of("u" + std::to_string(n)), 1), 0u);
        want_reliable.push_back("echo:r" + std::to_string(n));
        want_unreliable.push_back("echo:u" + std::to_string(n));
    }
    test::poll_until([&] { return echoes_reliable.size() >= 10 && echoes_unreliable.size() >= 10; },
                     [&] { joiner.poll(handlers); });
    EXPECT_EQ(events, (std::vector<std::string>{"joined 0"}));
    EXPECT_EQ(echoes_reliable, want_reliable);
    EXPECT_EQ(echoes_unreliable, want_unreliable);
    joiner.close();
    const std::string status = test::python_peer_status(*peer);
    EXPECT_NE(status.find("host: cppjoin joined with 0 bytes of join data and left"),
              std::string::npos)
        << status;
}

}  // namespace
}  // namespace tovik::lan
