// The engine session layer on the console game's wire over real UDP sockets
// on 127.0.0.1: two engines of this program start a game, and a console
// game client written in Python (lan_hne_wire_peer.py, started by the
// tovik_lan_hne_wire_peer fixture, which hands its port in
// TOVIK_LAN_PEER_PORT) joins a host engine and sends it long, combined and
// malformed messages.

#include "lan_hne.h"
#include "lan_hne_rig.h"
#include "lan_test_wait.h"
#include "udp_socket.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <memory>
#include <string>
#include <vector>

namespace lan_hne_wire_udp_test {

using tovik::lan::LanHne;
using tovik::lan::OriginalLanConfig;
using tovik::lan::OriginalLanTransport;
using tovik::lan::test::HneNode;
namespace test = tovik::lan::test;

constexpr std::uint32_t kSend = 0x002EA0A0;
constexpr std::uint32_t kUpdate = 0x002EC4F8;
constexpr std::uint32_t kData = 0x00E02000;
constexpr std::uint32_t kLargeReceiveBuffer = 0x00E10000;

std::string pattern(std::size_t n) {
    std::string s(n, ' ');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// A node on the console game's wire over a UDP socket, with the engine's
// registry made for messages of up to 4 KiB and the messages (2, 0..4)
// registered.
std::unique_ptr<HneNode> udp_node(bool host, std::uint16_t host_port = 0) {
    auto node = std::make_unique<HneNode>();
    OriginalLanConfig config;
    config.wire.socket_factory = tovik::lan::lan_udp_socket_factory(test::kLocalhost);
    config.wire.address_a = "127.0.0.1";
    config.local_address = {127, 0, 0, 1};
    config.session_id = host ? 0x5150 : 0;
    node->wire = std::make_unique<OriginalLanTransport>(std::move(config));
    if (host)
        EXPECT_TRUE(node->wire->host(0));
    else
        EXPECT_TRUE(node->wire->join({test::kLocalhost, host_port}, {}, 0));
    return node;
}

void make_engine(HneNode& node) {
    node.make_engine(tovik::lan::lan_steady_clock());
    for (std::uint32_t id = 0; id < 5; ++id) node.register_message(2, id);
    node.memory.write(0x00529810, 4, 4096);
    node.memory.write(0x004912EC, 4, kLargeReceiveBuffer);
}

void send_long(HneNode& from, std::uint32_t to, std::uint32_t id, std::size_t n) {
    const std::string body = pattern(n);
    for (std::size_t i = 0; i < n; ++i)
        from.memory.write(kData + static_cast<std::uint32_t>(i), 1, static_cast<unsigned char>(body[i]));
    EXPECT_EQ(from.api(kSend, {0x40, 0, to, 2, id, static_cast<std::uint32_t>(n), kData}), 0u);
}

TEST(LanHneWireUdp, TwoEnginesStartAGameAndALongMessageCrossesOnce) {
    auto host = udp_node(true);
    auto joiner = udp_node(false, host->wire->local_port());
    const auto pump = [&] {
        for (HneNode* n : {host.get(), joiner.get()}) {
            if (n->hne)
                n->api(kUpdate, {});
            else
                n->wire->poll({});
        }
    };
    test::poll_until([&] { return joiner->wire->local_index() == 1; }, pump);
    ASSERT_EQ(joiner->wire->local_index(), 1);
    make_engine(*host);
    make_engine(*joiner);
    ASSERT_EQ(host->start(1), 0u);
    ASSERT_EQ(joiner->start(0), 0u);
    test::poll_until([&] { return host->events.size() >= 3 && joiner->events.size() >= 3; }, pump);
    EXPECT_EQ(host->take_events(), (std::vector<std::string>{"start 0", "connected 1", "joined 1"}));
    EXPECT_EQ(joiner->take_events(),
              (std::vector<std::string>{"start 0", "connected 0", "joined 0"}));
    send_long(*joiner, 0, 1, 2000);
    test::poll_until([&] { return !host->messages.empty(); }, pump);
    EXPECT_EQ(host->messages, (std::vector<std::string>{"from 1: " + pattern(2000)}));
    EXPECT_EQ(host->hne->messages_reassembled, 1u);
}

TEST(LanHneWirePython, AConsoleClientsMessagesArriveInOrderAndItsMalformedFragmentsAreRefused) {
    const auto peer = test::python_peer_from_env();
    if (!peer) {
        GTEST_SKIP() << "runs in the tovik_lan_hne_wire_python test, which starts the Python "
                        "console client and sets TOVIK_LAN_PEER_PORT";
    }
    auto host = udp_node(true);
    make_engine(*host);
    ASSERT_EQ(host->start(1), 0u);
    std::vector<LanHne::ClientState> states;
    host->answer = [&](const std::string& body) {
        states.push_back(host->hne->client_state(1));
        return static_cast<std::uint32_t>(body.size());
    };
    auto control = tovik::lan::lan_udp_socket_factory(test::kLocalhost)();
    ASSERT_TRUE(control->open(0, {}));
    const std::string ask = "ctl hnewire " + std::to_string(host->wire->local_port());
    ASSERT_TRUE(control->send_to(*peer, {reinterpret_cast<const unsigned char*>(ask.data()), ask.size()}));

    bool sent = false;
    test::poll_until([&] { return host->messages.size() >= 3; }, [&] {
        host->api(kUpdate, {});
        if (!sent && host->hne->joined_count == 1) {
            send_long(*host, 1, 4, 1500);
            sent = true;
        }
    });
    EXPECT_EQ(host->take_events(), (std::vector<std::string>{"start 0", "connected 1", "joined 1"}));
    EXPECT_EQ(host->messages, (std::vector<std::string>{"from 1: " + pattern(2000), "from 1: hi",
                                                        "from 1: ok"}));
    // The ClientUpdate before "hi" had marked the client going.
    ASSERT_EQ(states.size(), 3u);
    EXPECT_GE(states[1], LanHne::kGoing);
    const std::string refused =
        "LanHne: dropped a frame from client 1: LanHne: a malformed PacketFragment from client 1";
    EXPECT_EQ(host->hne->refusal_lines, (std::vector<std::string>{refused, refused}));
    EXPECT_EQ(host->hne->messages_reassembled, 1u);
    // The host started alone and holds no order; the first admitted client gets 1.
    EXPECT_EQ(host->join_order(1), 1u);
    std::string status;
    test::poll_until([&] { return status.find("hnewire") != std::string::npos; }, [&] {
        host->api(kUpdate, {});
        status = test::python_peer_status(*peer);
    });
    EXPECT_EQ(status,
              "status long 1500 ok; hnewire index 1 order 1 ok seen [1, 2, 9, 15, 16, 22, 23]");
}

// The two roles of tovik_lan_hne_wire_two_processes, one process each,
// which hands them a directory in TOVIK_LAN_WIRE_DIR: the host writes its
// game port there, each side writes NAME.done once the other's 2000-byte
// message arrived once, and both keep their game up until quit exists.
std::optional<std::filesystem::path> wire_dir_from_env() {
    const char* dir = std::getenv("TOVIK_LAN_WIRE_DIR");
    if (dir == nullptr || *dir == 0) return std::nullopt;
    return std::filesystem::path(dir);
}

void publish_file(const std::filesystem::path& path, const std::string& text) {
    const std::filesystem::path temporary = path.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::filesystem::rename(temporary, path);
}

// Both sides after the start: send the long message, pump until the
// other's arrived, report, and pump on until the script says quit.
void exchange_long_messages(HneNode& self, const std::filesystem::path& dir, const char* name,
                            std::uint32_t other) {
    test::poll_until([&] { return self.events.size() >= 3; }, [&] { self.api(kUpdate, {}); });
    EXPECT_EQ(self.take_events(),
              (std::vector<std::string>{"start 0", "connected " + std::to_string(other),
                                        "joined " + std::to_string(other)}));
    send_long(self, other, 1 + other, 2000);
    test::poll_until([&] { return !self.messages.empty(); }, [&] { self.api(kUpdate, {}); });
    EXPECT_EQ(self.messages,
              (std::vector<std::string>{"from " + std::to_string(other) + ": " + pattern(2000)}));
    EXPECT_EQ(self.hne->messages_reassembled, 1u);
    publish_file(dir / (std::string(name) + ".done"),
                 "messages " + std::to_string(self.messages.size()) + "\n");
    test::poll_until([&] { return std::filesystem::exists(dir / "quit"); },
                     [&] { self.api(kUpdate, {}); });
    EXPECT_TRUE(std::filesystem::exists(dir / "quit"));
    // Nothing more arrived while the other side waited.
    EXPECT_EQ(self.messages.size(), 1u);
}

TEST(LanHneWireProcesses, Host) {
    const auto dir = wire_dir_from_env();
    if (!dir) GTEST_SKIP() << "runs in the tovik_lan_hne_wire_two_processes test";
    auto host = udp_node(true);
    publish_file(*dir / "port", std::to_string(host->wire->local_port()) + "\n");
    test::poll_until([&] { return !host->wire->connected_peers().empty(); },
                     [&] { host->wire->poll({}); });
    ASSERT_FALSE(host->wire->connected_peers().empty());
    make_engine(*host);
    ASSERT_EQ(host->start(1), 0u);
    exchange_long_messages(*host, *dir, "host", 1);
}

TEST(LanHneWireProcesses, Joiner) {
    const auto dir = wire_dir_from_env();
    if (!dir) GTEST_SKIP() << "runs in the tovik_lan_hne_wire_two_processes test";
    std::string port;
    test::poll_until([&] { return std::filesystem::exists(*dir / "port"); }, [] {});
    std::ifstream(*dir / "port") >> port;
    ASSERT_FALSE(port.empty());
    auto joiner = udp_node(false, static_cast<std::uint16_t>(std::stoul(port)));
    test::poll_until([&] { return joiner->wire->local_index() == 1; },
                     [&] { joiner->wire->poll({}); });
    ASSERT_EQ(joiner->wire->local_index(), 1);
    make_engine(*joiner);
    ASSERT_EQ(joiner->start(0), 0u);
    exchange_long_messages(*joiner, *dir, "joiner", 0);
}

}  // namespace lan_hne_wire_udp_test
