// Port mapping: the method order and texts, PCP and NAT-PMP against the fake
// gateway, and against the Python gateways of port_map_responder.py (a
// NAT-PMP-only one, and a silent one on a made-up clock).

#include "port_map.h"

#include "eventually.h"
#include "fake_gateway_options.h"
#include "lan_session.h"
#include "port_map_responder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace port_map_test {

using namespace tovik::online;
constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr std::uint32_t kReported = 0xCB007107;  // 203.0.113.7

using tovik::online::test::gateway_options;

// A clock that moves only when the code under test sleeps.
struct MadeUpClock {
    std::int64_t now = 0;
    PortMapClock clock() {
        return {[this] { return now; }, [this](int ms) { now += ms; }};
    }
};

TEST(PortMapTexts, NamesResultsAndModes) {
    EXPECT_EQ(port_map_result_text(2), "2 not authorized / refused");
    EXPECT_EQ(port_map_result_text(6), "6 unknown");
    EXPECT_EQ(pcp_result_text(2), "2 NOT_AUTHORIZED");
    EXPECT_EQ(pcp_result_text(13), "13 EXCESSIVE_REMOTE_PEERS");
    EXPECT_EQ(pcp_result_text(14), "14 unknown");
    EXPECT_EQ(port_map_method_name(static_cast<PortMapMethod>(9)), "none");
    EXPECT_EQ(parse_fake_gateway_mode("natpmp"), FakePortMapGateway::Mode::natpmp);
    EXPECT_EQ(parse_fake_gateway_mode("Silent"), std::nullopt);

    struct Case {
        bool upnp, pcp, natpmp;
        std::string order;
    };
    const Case cases[] = {
        {true, true, true, "UPnP, then PCP, then NAT-PMP"},
        {false, false, true, "NAT-PMP"},
        {true, false, true, "UPnP, then NAT-PMP"},
        {false, false, false, "none"},
    };
    for (const Case& c : cases) {
        PortMapOptions options;
        options.upnp = c.upnp;
        options.pcp = c.pcp;
        options.natpmp = c.natpmp;
        EXPECT_EQ(describe_method_order(options), c.order);
    }
    PortMapOptions off;
    off.upnp = off.pcp = off.natpmp = false;
    EXPECT_EQ(map_udp_port(3658, off, {}).error, "every method is off");
}

TEST(PortMapDatagrams, ReadersTakeOnlyWhatTheirRulesAllow) {
    const std::array<unsigned char, 12> nonce{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    auto answer = pcp_map_request(0x0A000002, nonce, 3658, 3658, 7200);
    ASSERT_EQ(answer.size(), 60u);
    EXPECT_EQ(answer[18], 0xFF);               // the client address, IPv4-mapped
    EXPECT_FALSE(parse_pcp_response(answer));  // a request has no R bit
    answer[1] = 129;
    answer[56] = 203;
    EXPECT_EQ(parse_pcp_response(answer)->external_address, 0xCB000000u);
    answer[54] = 0;  // not IPv4-mapped
    EXPECT_EQ(parse_pcp_response(answer)->external_address, 0u);
    EXPECT_EQ(parse_pcp_response(answer)->nonce, nonce);

    const std::vector<unsigned char> refusal{0, 0x82, 0x01, 0x00};
    const auto old = parse_pcp_response(refusal);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->version, 0);
    EXPECT_EQ(old->result, 255);  // 256 or more
    EXPECT_FALSE(parse_natpmp_response(std::vector<unsigned char>{0, 129, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(parse_natpmp_response(std::vector<unsigned char>{0, 1, 0, 0, 0, 0, 0, 0}));
    const auto map = parse_natpmp_response(natpmp_map_request(1, 2, 3));
    EXPECT_FALSE(map);
}

TEST(FakeGateway, PcpMapsRenewsAndReleases) {
    FakePortMapGateway gateway(FakePortMapGateway::Mode::pcp, kReported);
    ASSERT_NE(gateway.port(), 0) << gateway.error();
    PortMapOptions options = gateway_options(gateway.port());
    options.lifetime = 9000;
    std::vector<std::string> lines;
    const PortMapping mapping =
        map_udp_port(3658, options, [&](const std::string& line) { lines.push_back(line); });
    ASSERT_TRUE(mapping.ok) << mapping.error;
    EXPECT_EQ(mapping.method, PortMapMethod::pcp);
    EXPECT_EQ(mapping.external_port, 3658);
    EXPECT_EQ(mapping.external_address, "203.0.113.7");
    EXPECT_EQ(mapping.lifetime, 7200u);
    EXPECT_EQ(mapping.gateway, "127.0.0.1:" + std::to_string(gateway.port()));
    EXPECT_EQ(lines, std::vector<std::string>{"PCP: asking the gateway 127.0.0.1:" +
                                              std::to_string(gateway.port()) + " to map UDP 3658"});

    const PortMapping other = map_udp_port(3659, options, {});
    EXPECT_EQ(other.external_port, 3659);
    PortMapOptions suggest = options;
    const auto again = renew_port_mapping(mapping, suggest);
    EXPECT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.external_port, 3658);

    std::string error;
    EXPECT_TRUE(release_port_mapping(mapping, options, &error)) << error;
    EXPECT_EQ(gateway.requests(),
              (std::vector<std::string>{"pcp map 3658 lifetime 9000", "pcp map 3659 lifetime 9000",
                                        "pcp map 3658 lifetime 9000", "pcp map 3658 lifetime 0"}));
}

TEST(FakeGateway, NatPmpOnlyRefusingAndSilentGateways) {
    FakePortMapGateway natpmp(FakePortMapGateway::Mode::natpmp, kReported);
    const PortMapping mapped = map_udp_port(4000, gateway_options(natpmp.port()), {});
    ASSERT_TRUE(mapped.ok) << mapped.error;
    EXPECT_EQ(mapped.method, PortMapMethod::natpmp);
    EXPECT_EQ(mapped.external_address, "203.0.113.7");
    EXPECT_EQ(natpmp.requests(), (std::vector<std::string>{"pcp map 4000 lifetime 7200",
                                                           "natpmp map 4000 lifetime 7200",
                                                           "natpmp external address"}));
    EXPECT_TRUE(renew_port_mapping(mapped, gateway_options(natpmp.port())).ok);
    EXPECT_TRUE(release_port_mapping(mapped, gateway_options(natpmp.port())));

    FakePortMapGateway refuse(FakePortMapGateway::Mode::refuse, kReported);
    EXPECT_EQ(map_udp_port(4000, gateway_options(refuse.port()), {}).error,
              "PCP: refused (2 NOT_AUTHORIZED); NAT-PMP: refused (2 not authorized / refused)");
    PortMapping stale = mapped;
    stale.gateway_port = refuse.port();
    std::string error;
    const PortMapOptions refuse_options = gateway_options(refuse.port());
    EXPECT_FALSE(release_port_mapping(stale, refuse_options, &error));
    EXPECT_EQ(error, "refused (2 not authorized / refused)");
    const PortMapping renewal = renew_port_mapping(stale, refuse_options);
    EXPECT_FALSE(renewal.ok);
    EXPECT_EQ(renewal.error, "NAT-PMP renewal refused (2 not authorized / refused)");

    FakePortMapGateway silent(FakePortMapGateway::Mode::silent, kReported);
    PortMapOptions quiet = gateway_options(silent.port());
    MadeUpClock clock;
    quiet.clock = clock.clock();
    quiet.tries = 0;  // counts as one
    quiet.first_timeout_ms = -5;
    const std::string at = "127.0.0.1:" + std::to_string(silent.port());
    EXPECT_EQ(
        map_udp_port(4000, quiet, {}).error,
        "PCP: no answer from " + at + " (1 tries); NAT-PMP: no answer from " + at + " (1 tries)");
}

TEST(FakeGateway, PortTable) {
    FakePortMapGateway::State state;
    EXPECT_EQ(state.assign_external_port(10, 0, 60), 10);
    EXPECT_EQ(state.assign_external_port(11, 10, 60), 11);
    EXPECT_EQ(state.assign_external_port(10, 500, 60), 10);
    EXPECT_EQ(state.assign_external_port(10, 500, 0), 0);
    EXPECT_EQ(state.assign_external_port(12, 11, 60), 12);
}

class PortMapResponder : public tovik::online::test::ResponderTest {};

TEST_F(PortMapResponder, NatPmpOnlyGatewayMapsByNatPmp) {
    std::vector<std::string> lines;
    const PortMapping mapping =
        map_udp_port(5000, gateway_options(ports_.at("natpmp_only")),
                     [&](const std::string& line) { lines.push_back(line); });
    ASSERT_TRUE(mapping.ok) << mapping.error;
    EXPECT_EQ(mapping.method, PortMapMethod::natpmp);
    EXPECT_EQ(mapping.external_port, 5001);
    EXPECT_EQ(mapping.lifetime, 3600u);
    EXPECT_EQ(mapping.external_address, "203.0.113.8");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1],
              "PCP: the gateway speaks only NAT-PMP (a version-0 1 unsupported version reply)");
}

TEST_F(PortMapResponder, PortZeroIsNoMappingAndEndlessLifetimesAreCut) {
    const std::string refused = "the gateway granted external port 0, which is no mapping";
    const PortMapping zero = map_udp_port(5000, gateway_options(ports_.at("port0")), {});
    EXPECT_FALSE(zero.ok);
    EXPECT_EQ(zero.error, "PCP: " + refused + "; NAT-PMP: " + refused);

    struct Case {
        std::string scenario;
        PortMapMethod method;
    };
    for (const Case& c :
         {Case{"pcp_forever", PortMapMethod::pcp}, Case{"natpmp_forever", PortMapMethod::natpmp}}) {
        PortMapOptions options = gateway_options(ports_.at(c.scenario));
        options.lifetime = 600;
        const PortMapping mapping = map_udp_port(5000, options, {});
        ASSERT_TRUE(mapping.ok) << c.scenario << ": " << mapping.error;
        EXPECT_EQ(mapping.method, c.method) << c.scenario;
        EXPECT_EQ(mapping.lifetime, 600u) << c.scenario;
        const PortMapping renewed = renew_port_mapping(mapping, options);
        ASSERT_TRUE(renewed.ok) << c.scenario << ": " << renewed.error;
        EXPECT_EQ(renewed.lifetime, 600u) << c.scenario;
    }
}

TEST_F(PortMapResponder, SilentGatewayWaitsTheDoubledTimeouts) {
    PortMapOptions options = gateway_options(ports_.at("silent"));
    options.tries = 4;
    options.first_timeout_ms = 250;
    MadeUpClock clock;
    options.clock = clock.clock();
    const std::string before =
        tovik::online::test::responder_get(ports_.at("http"), "/count/silent");
    const PortMapping mapping = map_udp_port(5000, options, {});
    const std::string at = "127.0.0.1:" + std::to_string(ports_.at("silent"));
    EXPECT_EQ(mapping.error, "PCP: no answer from " + at + " (4 tries); NAT-PMP: no answer from " +
                                 at + " (4 tries)");
    EXPECT_EQ(mapping.gateway, at);
    // 250 + 500 + 1000 + 2000 ms for each of the two methods.
    EXPECT_EQ(clock.now, 2 * 3750);
    const std::string after = std::to_string(std::stoi(before) + 8);
    EXPECT_TRUE(tovik::test::eventually([&] {
        return tovik::online::test::responder_get(ports_.at("http"), "/count/silent") == after;
    }));
}

}  // namespace port_map_test
