// The lobby connection: its stores fed frame by frame, and its socket against
// the Python lobby server (lobby_server.py) on the loopback interface.

#include "lobby_connection.h"

#include "online_fields.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace lobby_connection_test {

using namespace tovik::online;
using Bytes = std::vector<unsigned char>;
constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr int kGenerous = 20000;

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes own_message(auto&& write) {
    Bytes out;
    ByteWriter writer(out);
    write(writer);
    return out;
}

Bytes badge_list(std::uint16_t announced, std::uint32_t account) {
    return own_message([&](ByteWriter& w) {
        w.write_u16(announced);
        w.write_u32(account);
        w.write_u8(3);
        w.write_u32(9);
        w.write_string16("ann");
    });
}

Bytes ticket(std::uint32_t address, std::size_t token_size) {
    return own_message([&](ByteWriter& w) {
        w.write_u16(40000);
        w.write_u32(address);
        w.write_string16(std::string(token_size, 't'));
    });
}

TEST(LobbyConnectionStores, PushMessagesKeepOnlyWhatDecodesCleanly) {
    LobbyConnection connection;
    connection.dispatch({0xF010, badge_list(1, 10)});
    connection.dispatch({0xF010, badge_list(2, 11)});  // announces two, holds one
    EXPECT_EQ(connection.badge_platform(10), 3);
    EXPECT_EQ(connection.badge_platform(11), 0);

    connection.dispatch({0xF070, ticket(0xC6120005, 15)});
    connection.dispatch({0xF070, ticket(0xC6140001, 16)});  // 198.20.0.1
    EXPECT_FALSE(connection.relay_ticket_present());
    connection.dispatch({0xF070, ticket(0xC613FFFF, 16)});  // 198.19.255.255
    ASSERT_TRUE(connection.relay_ticket_present());
    EXPECT_EQ(connection.relay_ticket()[0] | (connection.relay_ticket()[1] << 8), 40000);
    EXPECT_EQ(connection.relay_ticket()[7], 0xC6);
    EXPECT_EQ(connection.relay_ticket()[8], 't');

    connection.dispatch({0xF071, own_message([](ByteWriter& w) {
                             w.write_u32(5);
                             w.write_u32(0xC6120009);
                             w.write_u16(7000);
                         })});
    EXPECT_EQ(connection.relay_peer(5), (RelayPeerEndpoint{0xC6120009, 7000}));
    connection.disconnect();
    EXPECT_FALSE(connection.relay_ticket_present());
    EXPECT_EQ(connection.relay_peer(5), std::nullopt);
    EXPECT_EQ(connection.badge_platform(10), 3);

    connection.dispatch({0xF030, own_message([](ByteWriter& w) {
                             w.write_u32(4);
                             w.write_string16("maintenance");
                         })});
    connection.dispatch({0xF030, Bytes{4, 0, 0}});
    EXPECT_EQ(connection.take_notices(), (std::vector<LobbyNotice>{{4, "maintenance"}}));
    EXPECT_TRUE(connection.take_notices().empty());

    connection.dispatch({0xF002, own_message([](ByteWriter& w) {
                             w.write_u16(1);
                             w.write_u32(0x131);
                             w.write_u8(2);
                             w.write_string16("Lobby One");
                         })});
    EXPECT_TRUE(connection.hello_answered());
    EXPECT_EQ(connection.server_flags(), 0x131u);
    EXPECT_EQ(connection.server_name(), "Lobby One");
    connection.dispatch({0xF040, Bytes{9}});
    EXPECT_EQ(connection.server_flag_byte(), 9);
    connection.dispatch({0xF0AA, Bytes{1, 2}});  // unlisted: dropped
    EXPECT_EQ(connection.queued_responses(), 0u);

    // Answers queue by type; wait_frame with no time never touches the socket.
    connection.dispatch({30, {1}});
    connection.dispatch({24, {2}});
    connection.dispatch({24, {3}});
    EXPECT_EQ(connection.wait_frame(24, 0), (LobbyFrame{24, {2}}));
    EXPECT_EQ(connection.wait_frame(24, 0), (LobbyFrame{24, {3}}));
    EXPECT_EQ(connection.wait_frame(24, 1000), std::nullopt);  // closed: no wait
    EXPECT_EQ(connection.wait_frame(30, 0), (LobbyFrame{30, {1}}));

    // A multi-frame answer ends at the frame whose end byte is set, or that is too short.
    connection.dispatch({77, {0, 0, 0}});
    connection.dispatch({77, {0, 0, 1}});
    connection.dispatch({77, {0, 0, 0}});
    EXPECT_EQ(connection.collect_frames(77, 2, 0).size(), 2u);
    connection.dispatch({77, {0}});
    EXPECT_EQ(connection.collect_frames(77, 2, 0).size(), 2u);
}

class LobbyConnectionServer : public ::testing::Test {
protected:
    void SetUp() override {
        const char* port = std::getenv("TOVIK_LOBBY_SERVER_PORT");
        if (port == nullptr) {
            GTEST_SKIP()
                << "TOVIK_LOBBY_SERVER_PORT is not set; the lobby server fixture runs these";
        }
        port_ = static_cast<std::uint16_t>(std::atoi(port));
    }

    void open(LobbyConnection& connection, std::string_view mode,
              std::uint32_t address = kLoopback) {
        std::string error;
        ASSERT_TRUE(connection.connect(address, port_, kGenerous, &error)) << error;
        connection.send_frame(0xFFF0, bytes_of(mode));
    }

    std::uint16_t port_ = 0;
};

TEST_F(LobbyConnectionServer, EchoedFramesAreCutAndMatchedByType) {
    LobbyConnection connection;
    open(connection, "echo");
    connection.send_frame(30, Bytes{1});
    connection.send_frame(24, bytes_of("first"));
    connection.send_frame(24, Bytes{});
    connection.send_frame(25, Bytes(65536, 0x5A));
    connection.send_frame(0xF030, own_message([](ByteWriter& w) {
                              w.write_u32(1);
                              w.write_string16("pushed");
                          }));
    EXPECT_EQ(connection.wait_frame(24, kGenerous), (LobbyFrame{24, bytes_of("first")}));
    EXPECT_EQ(connection.wait_frame(24, kGenerous), (LobbyFrame{24, {}}));
    const auto big = connection.wait_frame(25, kGenerous);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->payload, Bytes(65536, 0x5A));
    EXPECT_EQ(connection.wait_frame(30, 0), (LobbyFrame{30, {1}}));
    ASSERT_TRUE(connection.is_open());
    connection.send_frame(31, Bytes{});
    ASSERT_TRUE(connection.wait_frame(31, kGenerous));
    EXPECT_EQ(connection.take_notices(), (std::vector<LobbyNotice>{{1, "pushed"}}));
}

TEST_F(LobbyConnectionServer, FramesSentByteByByteArriveWhole) {
    LobbyConnection connection;
    open(connection, "split");
    for (unsigned char i = 0; i < 3; ++i) {
        connection.send_frame(40, Bytes(10, i));
    }
    for (unsigned char i = 0; i < 3; ++i) {
        EXPECT_EQ(connection.wait_frame(40, kGenerous), (LobbyFrame{40, Bytes(10, i)}));
    }
    EXPECT_TRUE(connection.is_open());
}

TEST_F(LobbyConnectionServer, ImpossibleLengthClosesTheConnection) {
    for (const std::string_view mode : {"length3", "length65541"}) {
        LobbyConnection connection;
        open(connection, mode);
        EXPECT_EQ(connection.wait_frame(24, kGenerous), std::nullopt) << mode;
        EXPECT_FALSE(connection.is_open());
        EXPECT_EQ(connection.last_error(), "connection closed by the server");
        EXPECT_EQ(connection.queued_responses(), 0u);
    }
}

TEST_F(LobbyConnectionServer, SilentServerTimesOutAndStaysOpen) {
    LobbyConnection connection;
    open(connection, "silent");
    EXPECT_EQ(connection.wait_frame(28, 120), std::nullopt);
    EXPECT_TRUE(connection.is_open());
}

TEST_F(LobbyConnectionServer, OtherLoopbackAddressesSpeakFromThemselves) {
    struct Case {
        std::uint32_t address;
        std::string seen;
    };
    for (const Case& c : {Case{kLoopback, "127.0.0.1"}, Case{0x7F000005, "127.0.0.5"}}) {
        LobbyConnection connection;
        open(connection, "peer", c.address);
        connection.send_frame(9, Bytes{});
        EXPECT_EQ(connection.wait_frame(1, kGenerous), (LobbyFrame{1, bytes_of(c.seen)}));
    }
}

TEST_F(LobbyConnectionServer, AnAnswerOfTheOldConnectionIsNotTakenAfterReconnecting) {
    LobbyConnection connection;
    open(connection, "echo");
    connection.send_frame(8, bytes_of("old login answer"));
    connection.send_frame(31, Bytes{});
    ASSERT_TRUE(connection.wait_frame(31, kGenerous));
    ASSERT_EQ(connection.queued_responses(), 1u);
    open(connection, "echo");
    EXPECT_EQ(connection.wait_frame(8, 0), std::nullopt);
    connection.send_frame(8, bytes_of("new"));
    EXPECT_EQ(connection.wait_frame(8, kGenerous), (LobbyFrame{8, bytes_of("new")}));
}

TEST_F(LobbyConnectionServer, PeerCloseAndRefusedConnect) {
    LobbyConnection connection;
    open(connection, "close");
    connection.send_frame(12, Bytes{7});
    EXPECT_EQ(connection.wait_frame(12, kGenerous), (LobbyFrame{12, {7}}));
    EXPECT_EQ(connection.wait_frame(13, kGenerous), std::nullopt);
    EXPECT_FALSE(connection.is_open());
    EXPECT_EQ(connection.last_error(), "connection closed by the server");
    connection.send_frame(12, Bytes{7});  // dropped on a closed connection

    UdpPort probe;
    ASSERT_TRUE(probe.bind(kLoopback, 0));
    const std::uint16_t unused = probe.local_port();
    probe.close();
    std::string error;
    EXPECT_FALSE(connection.connect(kLoopback, unused, kGenerous, &error));
    EXPECT_EQ(error, connection.last_error());
    EXPECT_TRUE(error.starts_with("connect failed (error ") || error.starts_with("socket error "))
        << error;
}

TEST_F(LobbyConnectionServer, TcpExchangeEndsOnTheLengthOrTheClose) {
    struct Case {
        std::string path;
        int status;
    };
    for (const Case& c : {Case{"/length", 200}, Case{"/close", 404}}) {
        const Bytes request = bytes_of("GET " + c.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const auto response = tcp_exchange(kLoopback, port_, request, kGenerous);
        ASSERT_TRUE(response) << c.path;
        const std::string text(response->begin(), response->end());
        EXPECT_EQ(status_code_of(text), c.status);
        EXPECT_TRUE(text.ends_with("\r\n\r\n<root>answer</root>")) << text;
    }
}

}  // namespace lobby_connection_test
