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

Bytes server_line(std::size_t size, char fill) {
    return own_message([&](ByteWriter& w) { w.write_string16(std::string(size, fill)); });
}

TEST(LobbyConnectionStores, WhatAServerPushesIsBounded) {
    LobbyConnection connection;
    // Server lines: only the last few, each cut short.
    for (int i = 0; i < 300; ++i) {
        connection.dispatch({0xF021, server_line(60000, static_cast<char>('a' + i % 26))});
    }
    ASSERT_EQ(connection.server_lines().size(), LobbyConnection::kServerLineLimit);
    for (const std::string& line : connection.server_lines()) {
        EXPECT_EQ(line.size(), LobbyConnection::kServerLineBytes);
    }
    EXPECT_EQ(connection.server_lines().back()[0], static_cast<char>('a' + 299 % 26));
    EXPECT_EQ(connection.take_server_lines().size(), LobbyConnection::kServerLineLimit);
    EXPECT_TRUE(connection.server_lines().empty());

    // Notices nobody has taken yet: only the newest, each cut short.
    for (std::uint32_t i = 0; i < 3000; ++i) {
        connection.dispatch({0xF030, own_message([&](ByteWriter& w) {
                                 w.write_u32(i);
                                 w.write_string16(std::string(60000, 'n'));
                             })});
    }
    const std::vector<LobbyNotice> notices = connection.take_notices();
    ASSERT_EQ(notices.size(), LobbyConnection::kNoticeLimit);
    EXPECT_EQ(connection.notices_dropped(), 3000u - LobbyConnection::kNoticeLimit);
    EXPECT_EQ(connection.notices_cut(), 3000u);
    for (const LobbyNotice& notice : notices) {
        EXPECT_EQ(notice.text.size(), LobbyConnection::kNoticeBytes);
    }
    EXPECT_EQ(notices.front().value, 3000u - LobbyConnection::kNoticeLimit);
    EXPECT_EQ(notices.back().value, 2999u);
    EXPECT_TRUE(connection.take_notices().empty());

    // Unrequested answers: the newest are kept, within a count and a byte total.
    for (std::uint32_t i = 0; i < 5000; ++i) {
        Bytes payload(2000, 0);
        payload[0] = static_cast<unsigned char>(i);
        payload[1] = static_cast<unsigned char>(i >> 8);
        connection.dispatch({30, std::move(payload)});
        ASSERT_LE(connection.queued_responses(), LobbyConnection::kQueuedFrameLimit);
        ASSERT_LE(connection.queued_response_bytes(), LobbyConnection::kQueuedByteLimit);
    }
    const auto oldest = connection.wait_frame(30, 0);
    ASSERT_TRUE(oldest);
    EXPECT_EQ(oldest->payload[0] | (oldest->payload[1] << 8),
              static_cast<int>(5000 - LobbyConnection::kQueuedFrameLimit));
    EXPECT_EQ(connection.queued_response_bytes(), 2000 * (LobbyConnection::kQueuedFrameLimit - 1));
    // Big answers are bounded by their bytes first.
    for (int i = 0; i < 200; ++i) {
        connection.dispatch({31, Bytes(65536, 1)});
        ASSERT_LE(connection.queued_response_bytes(), LobbyConnection::kQueuedByteLimit);
    }
    EXPECT_TRUE(connection.wait_frame(31, 0));

    // Relay peers: no more than a game could have; a known peer still moves.
    for (std::uint32_t id = 0; id < 20000; ++id) {
        connection.dispatch({0xF071, own_message([&](ByteWriter& w) {
                                 w.write_u32(id);
                                 w.write_u32(0xC6120009);
                                 w.write_u16(7000);
                             })});
    }
    EXPECT_EQ(connection.relay_peer_count(), LobbyConnection::kRelayPeerLimit);
    EXPECT_EQ(connection.relay_peer(19999), std::nullopt);
    connection.dispatch({0xF071, own_message([](ByteWriter& w) {
                             w.write_u32(3);
                             w.write_u32(0xC612000A);
                             w.write_u16(7001);
                         })});
    EXPECT_EQ(connection.relay_peer(3), (RelayPeerEndpoint{0xC612000A, 7001}));
}

TEST(LobbyConnectionStores, ListReadsEndAtTheRowLimitOrTheWholeReadsTime) {
    LobbyConnection connection;
    std::int64_t now = 0;
    connection.set_clock([&] { return now; });
    // Rows already queued are taken with no time left, up to the last one.
    for (int i = 0; i < 5; ++i) {
        connection.dispatch({77, {0, 0, static_cast<unsigned char>(i == 3)}});
    }
    EXPECT_EQ(connection.collect_frames(77, 2, 0).size(), 4u);
    // A read never takes more rows than the limit.
    std::size_t taken = 0;
    for (int i = 0; i < 400; ++i) {
        connection.dispatch({78, {0}});
    }
    EXPECT_FALSE(connection.read_rows(78, 0, [&](LobbyFrame&) { return ++taken == 1000000; }));
    EXPECT_EQ(taken, 400u);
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

TEST_F(LobbyConnectionServer, OnePollReadsAndCutsABudget) {
    LobbyConnection connection;
    open(connection, "flood");
    connection.send_frame(1, Bytes{});
    std::uint32_t next = 0;
    bool ended = false;
    int polls = 0;
    while (!ended && connection.is_open() && polls < 100000) {
        const auto frames = connection.poll(kGenerous);
        ++polls;
        ASSERT_LE(frames.size(), LobbyConnection::kPollFrameBudget);
        ASSERT_LE(connection.last_poll_bytes(), LobbyConnection::kPollByteBudget);
        ASSERT_LE(connection.buffered_bytes(), LobbyConnection::kPollByteBudget + 65544);
        for (const LobbyFrame& frame : frames) {
            if (frame.type == 99) {
                ended = true;
                continue;
            }
            ASSERT_EQ(frame.type, 24);
            ASSERT_EQ(frame.payload.size(), 16u);
            ASSERT_EQ(read_u32(frame.payload, 0), next);
            ++next;
        }
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(next, 20000u);
    EXPECT_GE(polls, 20000 / static_cast<int>(LobbyConnection::kPollFrameBudget));
    EXPECT_TRUE(connection.is_open());
}

// A server that pushes notices faster than anyone reads them: the store
// keeps the newest, each cut short, and counts what it let go.
TEST_F(LobbyConnectionServer, NoticesNobodyReadsStayBoundedAndWhatIsLetGoIsCounted) {
    LobbyConnection connection;
    open(connection, "notices");
    connection.send_frame(1, Bytes{});
    ASSERT_TRUE(connection.wait_frame(99, kGenerous));  // every notice came before it
    EXPECT_TRUE(connection.is_open());
    EXPECT_EQ(connection.notices_dropped(), 200u - LobbyConnection::kNoticeLimit);
    EXPECT_EQ(connection.notices_cut(), 200u);
    const std::vector<LobbyNotice> notices = connection.take_notices();
    ASSERT_EQ(notices.size(), LobbyConnection::kNoticeLimit);
    for (std::size_t i = 0; i < notices.size(); ++i) {
        EXPECT_EQ(notices[i].value, 200u - LobbyConnection::kNoticeLimit + i);
        EXPECT_EQ(notices[i].text, std::string(LobbyConnection::kNoticeBytes, 'n'));
    }
}

TEST_F(LobbyConnectionServer, RowsThatNeverEndStopAtTheLimitOrTheDeadline) {
    {
        // The clock never moves: only the row count ends the read.
        LobbyConnection connection;
        connection.set_clock([] { return std::int64_t{0}; });
        open(connection, "rows");
        connection.send_frame(1, Bytes{});
        EXPECT_EQ(connection.collect_frames(77, 2, kGenerous).size(),
                  LobbyConnection::kListRowLimit);
        EXPECT_TRUE(connection.is_open());
    }
    {
        // Every look at the clock is 100 made-up ms: the whole read ends
        // after its 1,000 ms however the rows keep coming.
        LobbyConnection connection;
        std::int64_t now = 0;
        int looks = 0;
        connection.set_clock([&] {
            ++looks;
            return now += 100;
        });
        open(connection, "trickle");
        connection.send_frame(1, Bytes{});
        const auto rows = connection.collect_frames(77, 2, 1000);
        EXPECT_LT(rows.size(), 10u);
        EXPECT_LE(looks, 40);
        EXPECT_TRUE(connection.is_open());
    }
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
