// The hosted game's port mapping through the fake PCP and NAT-PMP gateway:
// the start task collected by polls, the renewal at half the lifetime on the
// host's made-up clock, a renewal that moves the external port, a second
// start while the first runs, failures, and no mapping left at the gateway
// once the host is gone.

#include "../client/fake_gateway_options.h"
#include "lobby_host_fixture.h"

#include "lan_loopback_network.h"

namespace lobby_port_mapping_test {

using namespace lobby_host_fixture;
using tovik::OnlineLobbyHost;
using tovik::online::FakePortMapGateway;
using tovik::online::PortMapOptions;

constexpr std::uint32_t kReported = 0xCB007107;  // 203.0.113.7
using tovik::online::test::gateway_options;

// Port mapping cases on a host whose clock the test moves by hand. portmap_poll() both collects a
// finished task and starts a due renewal, so the helpers drive it.
class LobbyHostServerPortMap : public LobbyHostServer {
protected:
    // The host's clock moves only with the offset.
    void freeze(OnlineLobbyHost& host) {
        // The base is taken once and captured by value, while offset_ms is read through this at
        // each call, so a later change of the offset reaches a host that is already frozen.
        const auto base = std::chrono::steady_clock::now();
        host.clock = [base, this] { return base + std::chrono::milliseconds(offset_ms); };
    }
    void collect(OnlineLobbyHost& host) {
        ASSERT_TRUE(tovik::test::eventually([&] {
            host.portmap_poll();
            return !host.portmap_task_held();
        }));
    }
    // The caller must first move offset_ms to half the lifetime or beyond: the first poll has to
    // start the renewal, and the task must still be held after that poll. The later polls collect
    // it.
    void renew(OnlineLobbyHost& host) {
        host.portmap_poll();
        ASSERT_TRUE(host.renewal_task_held());
        ASSERT_TRUE(tovik::test::eventually([&] {
            host.portmap_poll();
            return !host.renewal_task_held();
        }));
    }
    std::vector<std::string> notices(OnlineLobbyHost& host) {
        return host.take_connection_notices();
    }
};

TEST_F(LobbyHostServerPortMap, MappedRenewedMovedAndRemoved) {
    // Declared outside the inner block so that the gateway outlives the host and its request
    // record can be read after the host's destructor has run.
    FakePortMapGateway gateway(FakePortMapGateway::Mode::pcp, kReported);
    ASSERT_NE(gateway.port(), 0) << gateway.error();
    {
        auto host = make_host();
        freeze(*host);
        host->set_port_mapping(true, true, gateway_options(gateway.port()));
        host->portmap_start(4100);
        EXPECT_TRUE(logged(*host,
                           "online: port mapping: asking the router to forward UDP port "
                           "4100 (PCP, then NAT-PMP; online_upnp=1, port-only)"));
        collect(*host);
        ASSERT_TRUE(host->port_mapping() && host->port_mapping()->ok);
        const std::string gateway_text = "127.0.0.1:" + std::to_string(gateway.port());
        const auto& mapping = *host->port_mapping();
        EXPECT_TRUE(logged(*host, "online: port mapping: PCP: asking the gateway " + gateway_text +
                                      " to map UDP 4100"));
        EXPECT_TRUE(logged(
            *host, "online: port mapping: PCP: the gateway " + gateway_text +
                       " forwards UDP 203.0.113.7:4100 to " +
                       tovik::lan::format_endpoint({mapping.local_address, mapping.internal_port}) +
                       " (lifetime 7200 s, renewed at half)"));
        EXPECT_EQ(notices(*host), std::vector<std::string>{"Connection: PCP mapped ext port 4100"});

        // Not yet at half the lifetime; then renewed at T + 3,600,000 ms.
        offset_ms = 3'599'000;
        host->portmap_poll();
        EXPECT_FALSE(host->renewal_task_held());
        // Half of 7200 s is 3,600,000 ms, so this is 100 s past due, where 3,599,000 was one
        // second short.
        offset_ms = 3'700'000;
        renew(*host);
        EXPECT_TRUE(logged(*host, "online: port mapping: renewing the PCP mapping of UDP 4100"));
        EXPECT_TRUE(logged(*host, "online: port mapping: PCP renewed: UDP 4100, lifetime 7200 s"));

        // The router hands 4100 to another machine: the next renewal moves.
        auto other = *host->port_mapping();
        // The host's record is untouched by this: the gateway drops 4100 behind its back, and the
        // renewal below, sent for internal port 4999, claims the freed external port.
        ASSERT_TRUE(tovik::online::release_port_mapping(other, gateway_options(gateway.port())));
        other.internal_port = 4999;
        ASSERT_EQ(
            tovik::online::renew_port_mapping(other, gateway_options(gateway.port())).external_port,
            4100);
        // The lifetime counts from the renewal at 3,700,000 ms, so the next one is due at
        // 7,300,000 ms and this is 100 s past it.
        offset_ms = 7'400'000;
        renew(*host);
        EXPECT_NE(host->port_mapping()->external_port, 4100);
        other.external_port = 4100;
        tovik::online::release_port_mapping(other, gateway_options(gateway.port()));

        // A second start while the first runs: the first is removed when it completes.
        host->portmap_start(4200);
        // No poll lies between the two starts, so the task for 4200 is still held here even if the
        // gateway has already answered it.
        host->portmap_start(4300);
        EXPECT_TRUE(logged(*host,
                           "online: port mapping: the mapping still in progress is removed "
                           "when it completes"));
        collect(*host);
        EXPECT_EQ(host->port_mapping()->internal_port, 4300);
    }
    // The host's destructor waited for every removal.
    std::vector<std::string> left;
    for (const auto& request : gateway.requests()) {
        left.push_back(request);
    }
    int maps = 0;
    int removals = 0;
    for (const auto& request : left) {
        maps += request.ends_with("lifetime 7200") ? 1 : 0;
        // A PCP map request with lifetime 0 deletes the mapping, so the ending tells a removal
        // from a start or a renewal, which ask for 7200.
        removals += request.ends_with("lifetime 0") ? 1 : 0;
    }
    EXPECT_GE(removals, 3) << ::testing::PrintToString(left);
    // The mapping for 4200 was replaced before it was collected, yet it must be gone. The count
    // above also takes in the test's own releases, so these two searches by port pin down the
    // host's.
    EXPECT_TRUE(std::find(left.begin(), left.end(), "pcp map 4200 lifetime 0") != left.end())
        << ::testing::PrintToString(left);
    EXPECT_TRUE(std::find(left.begin(), left.end(), "pcp map 4300 lifetime 0") != left.end())
        << ::testing::PrintToString(left);
}

TEST_F(LobbyHostServerPortMap, RenewedPortResendsTheHostEndpoint) {
    FakePortMapGateway gateway(FakePortMapGateway::Mode::pcp, kReported);
    auto network = std::make_shared<tovik::lan::LanLoopbackNetwork>([] { return 0ull; }, 3);
    tovik::lan::LanSessionConfig config;
    config.clock = [] { return 0ull; };
    config.socket_factory = network->factory(0x0A000001u);
    config.discovery.socket_factory = network->factory(0x0A000001u);
    config.discovery.clock = config.clock;
    tovik::lan::LanSession lan(std::move(config));
    auto host = signed_in_host();
    freeze(*host);
    // The host keeps a plain pointer; lan is declared before host and so is destroyed after it.
    host->lan_session = &lan;
    host->game_port = 4400;
    host->set_port_mapping(true, false, gateway_options(gateway.port()));
    ASSERT_EQ(host->enter_game_room(), 1);
    ASSERT_EQ(host->create_game(1, 2, 0), 1);
    // Both are needed: the endpoint line names the world, and the renewal below needs a collected
    // mapping. Which of the two arrives first is not fixed.
    ASSERT_TRUE(tovik::test::eventually([&] {
        host->poll();
        return host->current_world() != 0 && !host->portmap_task_held();
    }));
    // Collected after the world was known: the endpoint goes again with the mapping.
    EXPECT_TRUE(logged(*host,
                       "online: HostEndpoint: world 4242, UDP port 4400, external "
                       "203.0.113.7:4400 (PCP)") ||
                logged(*host, "online: HostEndpoint: world 4242, UDP port 4400"));
    // Without this the endpoint line from the game's start could make the check below fail, though
    // the renewal sent nothing.
    log_.clear();
    offset_ms = 3'700'000;
    renew(*host);
    EXPECT_FALSE(logged(*host,
                        "online: HostEndpoint: world 4242, UDP port 4400, external "
                        "203.0.113.7:4400 (PCP)"));  // same port: not again

    auto other = *host->port_mapping();
    // Same move as in the first test: the gateway frees 4400, internal port 4998 takes it, and the
    // host's next renewal has to settle for another external port.
    tovik::online::release_port_mapping(other, gateway_options(gateway.port()));
    other.internal_port = 4998;
    tovik::online::renew_port_mapping(other, gateway_options(gateway.port()));
    offset_ms = 7'400'000;
    renew(*host);
    const std::uint16_t moved = host->port_mapping()->external_port;
    EXPECT_NE(moved, 4400);
    EXPECT_TRUE(logged(*host,
                       "online: HostEndpoint: world 4242, UDP port 4400, external "
                       "203.0.113.7:" +
                           std::to_string(moved) + " (PCP)"));
    host->leave_game();
    EXPECT_TRUE(logged(
        *host, "online: port mapping: removing the PCP forward of UDP " + std::to_string(moved)));
    other.external_port = 4400;
    tovik::online::release_port_mapping(other, gateway_options(gateway.port()));
}

// Three starts on one host, each with its own notice. notices() takes what it returns, so the
// exact comparison sees only the latest start.
TEST_F(LobbyHostServerPortMap, FailuresAndNotices) {
    FakePortMapGateway refuse(FakePortMapGateway::Mode::refuse, kReported);
    auto host = make_host();
    host->portmap_start(3658);
    EXPECT_EQ(notices(*host), std::vector<std::string>{
                                  "Connection: hosting on UDP 3658 (port mapping off - see the "
                                  "port-forward guide)"});
    // Default options count as a loopback socket, so the notice is there at once with no task to
    // collect.
    host->set_port_mapping(true, true, PortMapOptions{});
    host->portmap_start(3658);
    EXPECT_EQ(notices(*host), std::vector<std::string>{
                                  "Connection: hosting on UDP 3658 (loopback - no port mapping)"});
    host->set_port_mapping(true, true, gateway_options(refuse.port()));
    host->portmap_start(3658);
    // Unlike the two starts before, the outcome depends on the gateway's answers, so the notice is
    // checked only after the task is collected; PCP and NAT-PMP must both have been refused by
    // then.
    collect(*host);
    EXPECT_EQ(notices(*host), std::vector<std::string>{
                                  "Connection: port mapping failed - see the port-forward guide "
                                  "(UDP 3658)"});
    EXPECT_TRUE(logged(*host,
                       "online: port mapping failed (PCP: refused (2 NOT_AUTHORIZED); "
                       "NAT-PMP: refused (2 not authorized / refused)); joiners outside "
                       "this network need a manual port forward of UDP 3658 (the "
                       "port-forward guide) or the relay"));
    offset_ms = 10'000'000;
    host->portmap_poll();
    EXPECT_FALSE(host->renewal_task_held());  // a failed mapping is never renewed
}

}  // namespace lobby_port_mapping_test
