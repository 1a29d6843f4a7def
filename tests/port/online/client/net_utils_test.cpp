// The online lobby's socket routines: host and port texts, HTTP response
// ends, the UDP port on the loopback interface, routes, names and the
// one-shot exchange.

#include "net_utils.h"
#include "udp_socket.h"

#include "eventually.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cstring>

#include <string>
#include <vector>

namespace net_utils_test {

using namespace tovik::online;
using Bytes = std::vector<unsigned char>;
constexpr std::uint32_t kLoopback = 0x7F000001;

TEST(NetUtilsText, ParseHostPort) {
    struct Case {
        std::string text;
        std::optional<HostPort> expected;
    };
    const Case cases[] = {
        {"lobby.example", HostPort{"lobby.example", 10075}},
        {"lobby:65535", HostPort{"lobby", 65535}},
        {"lobby:1", HostPort{"lobby", 1}},
        {"10.0.0.1:00080", HostPort{"10.0.0.1", 80}},
        {"lobby:0", std::nullopt},
        {"lobby:65536", std::nullopt},
        {"lobby:100000", std::nullopt},
        {"lobby:", std::nullopt},
        {"lobby:80a", std::nullopt},
        {"lobby:-1", std::nullopt},
        {"lobby:80:81", std::nullopt},
        {":80", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_host_port(c.text, 10075), c.expected) << c.text;
    }
}

TEST(NetUtilsText, ResponseCompleteAndStatus) {
    const std::string head = "HTTP/1.1 200 OK\r\nServer: x\r\n";
    struct Case {
        std::string response;
        bool complete;
    };
    const Case cases[] = {
        {head + "Content-Length: 10\r\n\r\n123456789", false},
        {head + "Content-Length: 10\r\n\r\n1234567890", true},
        {head + "CONTENT-LENGTH:10\r\n\r\n12345678901", true},
        {head + "content-length:   3\r\n\r\nabc", true},
        {head + "\r\n" + std::string(100, 'x'), false},
        {head + "Content-Length: 0\r\n", false},
        {head + "Content-Length: 99999999999999999999999\r\n\r\nabc", false},
        {"\r\n\r", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(response_complete(c.response), c.complete) << c.response;
    }
    EXPECT_EQ(status_code_of("HTTP/1.1 500 Internal"), 500);
    EXPECT_EQ(status_code_of("HTTP/1.1 x"), 0);
    EXPECT_EQ(status_code_of("HTTP/1.1"), 0);
    EXPECT_EQ(to_lower("Content-LENGTH: 5\xC4"), "content-length: 5\xC4");
}

TEST(NetUtilsUdp, DatagramsBothWaysOnLoopback) {
    std::vector<std::string> lines;
    set_trace_sink([&](const std::string& line) { lines.push_back(line); });
    UdpPort a;
    UdpPort b;
    std::string error;
    ASSERT_TRUE(a.bind(kLoopback, 0, &error)) << error;
    set_trace_sink({});
    ASSERT_TRUE(b.bind(kLoopback, 0, &error)) << error;
    ASSERT_NE(a.local_port(), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" on port " + std::to_string(a.local_port()) +
                            ": ioctlsocket(FIONBIO) 0: non-blocking"),
              std::string::npos)
        << lines[0];

    EXPECT_FALSE(a.receive_from());
    const Bytes hello{1, 2, 3};
    ASSERT_TRUE(b.send_to(kLoopback, a.local_port(), hello));
    ASSERT_TRUE(b.send_to(kLoopback, a.local_port(), Bytes{}));
    std::optional<UdpDatagram> got;
    ASSERT_TRUE(tovik::test::eventually([&] { return (got = a.receive_from()).has_value(); }));
    EXPECT_EQ(got->payload, hello);
    EXPECT_EQ(got->address, kLoopback);
    EXPECT_EQ(got->port, b.local_port());
    ASSERT_TRUE(tovik::test::eventually([&] { return (got = a.receive_from()).has_value(); }));
    EXPECT_TRUE(got->payload.empty());

    // A port another socket holds cannot be bound; the text names the port.
    UdpPort c;
    EXPECT_FALSE(c.bind(kLoopback, a.local_port(), &error));
    const std::string expected_start =
        "UDP bind to port " + std::to_string(a.local_port()) + ": socket error ";
    EXPECT_EQ(error.substr(0, expected_start.size()), expected_start);
    EXPECT_FALSE(c.is_open());
    EXPECT_FALSE(c.send_to(kLoopback, a.local_port(), hello));
    EXPECT_FALSE(c.receive_from());

    a.close();
    EXPECT_EQ(a.local_port(), 0);
    EXPECT_FALSE(a.receive_from());
}

TEST(NetUtilsRoutes, LocalAddressesAndNames) {
    EXPECT_EQ(default_route_address(kLoopback), kLoopback);
    // The limited broadcast address cannot be connected to without the
    // broadcast switch: no route, and never 0.0.0.0.
    EXPECT_EQ(default_route_address(0xFFFFFFFF), std::nullopt);
    EXPECT_EQ(resolve_ipv4("127.0.0.1"), kLoopback);
    EXPECT_EQ(resolve_ipv4("localhost"), kLoopback);
    EXPECT_EQ(resolve_ipv4(""), std::nullopt);
}

TEST(NetUtilsExchange, RefusedConnectionGivesNothingAndReplacementIsUsed) {
    // A port just released by a UDP socket is most likely free for TCP too;
    // a refused connection, or none within the limit, gives nothing.
    UdpPort probe;
    ASSERT_TRUE(probe.bind(kLoopback, 0));
    const std::uint16_t port = probe.local_port();
    probe.close();
    const Bytes request{'G', 'E', 'T'};
    EXPECT_EQ(tcp_exchange(kLoopback, port, request, 2000), std::nullopt);

    ExchangeOptions options;
    std::vector<std::uint16_t> ports;
    options.exchange = [&](std::uint32_t address, std::uint16_t to,
                           std::span<const unsigned char> bytes) {
        EXPECT_EQ(address, kLoopback);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), request);
        ports.push_back(to);
        return std::optional<Bytes>(Bytes{'o', 'k'});
    };
    EXPECT_EQ(exchange_request(options, kLoopback, 5000, request), (Bytes{'o', 'k'}));
    EXPECT_EQ(ports, std::vector<std::uint16_t>{5000});
}

TEST(NetUtilsExchange, AConnectionOntoItsOwnPortIsNoAnswer) {
    // A TCP socket bound to a free loopback port and connected toward that
    // same port opens onto itself on Linux (simultaneous open): what it would
    // read back is its own request, never a server's answer.
    UdpPort probe;
    ASSERT_TRUE(probe.bind(kLoopback, 0));
    const std::uint16_t port = probe.local_port();
    probe.close();
    const NativeSocket socket = net_platform::open_tcp_socket();
    ASSERT_NE(socket, kInvalidNativeSocket);
    ASSERT_TRUE(tovik::lan::udp_platform::bind_socket(socket, kLoopback, port));
    const auto start = net_platform::start_connect(socket, kLoopback, port);
    if (start == net_platform::ConnectStart::failed) {
        tovik::lan::udp_platform::close_socket(socket);
        GTEST_SKIP() << "this system refuses a connection onto the socket's own port";
    }
    ASSERT_TRUE(tovik::test::eventually(
        [&] { return net_platform::pending_error(socket) == 0 &&
                     net_platform::connected_to_itself(socket); }));
    tovik::lan::udp_platform::close_socket(socket);
}

// A line of /proc/net/route: the kernel prints each address as the native
// word of its network-order bytes.
std::string route_line(const char* name, std::uint32_t target, std::uint32_t hop, unsigned flags,
                       unsigned metric, std::uint32_t mask) {
    const auto printed = [](std::uint32_t address) {
        unsigned char bytes[4] = {
            static_cast<unsigned char>(address >> 24), static_cast<unsigned char>(address >> 16),
            static_cast<unsigned char>(address >> 8), static_cast<unsigned char>(address)};
        std::uint32_t word = 0;
        std::memcpy(&word, bytes, 4);
        return word;
    };
    char line[160];
    std::snprintf(line, sizeof line, "%s\t%08X\t%08X\t%04X\t0\t0\t%u\t%08X\t0\t0\t0\n", name,
                  printed(target), printed(hop), flags, metric, printed(mask));
    return line;
}

TEST(NetUtilsRoutes, RouteTableChoosesLongestPrefixThenLowestMetric) {
    const std::string header =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    const std::string table = header + route_line("eth0", 0, 0xC0A80001, 3, 100, 0) +
                              route_line("eth1", 0, 0xC0A800FE, 3, 50, 0) +
                              route_line("eth0", 0xC0A80000, 0, 1, 100, 0xFFFFFF00) +
                              route_line("down0", 0x08080808, 0x01010101, 2, 0, 0xFFFFFFFF) +
                              "garbage line\n";
    struct Case {
        std::string table;
        std::uint32_t destination;
        std::optional<std::pair<std::uint32_t, bool>> route;
    };
    const Case cases[] = {
        {table, 0x08080808, std::pair{0xC0A800FEu, false}},
        {table, 0xC0A8004D, std::pair{0u, true}},
        {header + route_line("eth0", 0xC0A80000, 0, 1, 100, 0xFFFFFF00), 0x08080808, std::nullopt},
        {"", 0x08080808, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto route = parse_route_table(c.table, c.destination);
        ASSERT_EQ(route.has_value(), c.route.has_value()) << c.destination;
        if (route) {
            EXPECT_EQ(route->next_hop, c.route->first);
            EXPECT_EQ(route->direct, c.route->second);
        }
    }
}

}  // namespace net_utils_test
