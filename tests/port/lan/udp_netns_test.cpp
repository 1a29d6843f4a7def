// The broadcast list read from the system's real interface list, in network
// namespaces that lan_netns.sh makes (as root) with the interfaces each case
// names, and hands in TOVIK_LAN_NETNS.

#include "udp_socket.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tovik::lan {
namespace {

// Each case takes sockets from lan_udp_socket_factory, turns their broadcast list into
// address:port text and compares it whole, order included. The layout word in TOVIK_LAN_NETNS
// picks the case; when it is unset it reads as an empty string, so both cases skip outside the
// prepared namespaces.
std::string netns_layout() {
    const char* layout = std::getenv("TOVIK_LAN_NETNS");
    return layout == nullptr ? std::string() : std::string(layout);
}

std::vector<std::string> udp_netns_test_listed(const LanSocket& socket) {
    std::vector<std::string> result;
    for (const LanAddress& a : socket.broadcast_endpoints(47524)) {
        result.push_back(format_endpoint(a));
    }
    return result;
}

TEST(LanNetns, ExampleInterfacesGiveOneBroadcastPerSubnetInLinkOrder) {
    if (netns_layout() != "example") {
        GTEST_SKIP() << "runs in the tovik_lan_netns_interfaces test, inside a network namespace "
                        "it makes as root";
    }
    // lo up; 192.168.1.10/24 up; 10.0.0.5/8 up; 172.16.0.1/16 down; 192.168.1.20/24 up.
    auto any = lan_udp_socket_factory(0)();
    EXPECT_EQ(udp_netns_test_listed(*any),
              (std::vector<std::string>{"255.255.255.255:47524"}));  // closed
    ASSERT_TRUE(any->open(0, {.broadcast = true}));
    EXPECT_EQ(udp_netns_test_listed(*any),
              (std::vector<std::string>{"255.255.255.255:47524", "192.168.1.255:47524",
                                        "10.255.255.255:47524"}));

    auto tied = lan_udp_socket_factory(*parse_ipv4("192.168.1.10"))();
    ASSERT_TRUE(tied->open(0, {.broadcast = true}));
    EXPECT_TRUE(udp_netns_test_listed(*tied).empty());
}

TEST(LanNetns, MoreThan32InterfacesGiveOnlyTheLimitedBroadcast) {
    if (netns_layout() != "many") {
        GTEST_SKIP() << "runs in the tovik_lan_netns_interfaces test, inside a network namespace "
                        "it makes as root";
    }
    auto any = lan_udp_socket_factory(0)();
    ASSERT_TRUE(any->open(0, {.broadcast = true}));
    // No interface gets an entry here, not even the first 32.
    EXPECT_EQ(udp_netns_test_listed(*any), (std::vector<std::string>{"255.255.255.255:47524"}));
}

}  // namespace
}  // namespace tovik::lan
