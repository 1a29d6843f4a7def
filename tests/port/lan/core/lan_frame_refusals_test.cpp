// A hostile joiner on 127.0.0.1 sends the host game messages its receive
// routine refuses; the host's frame step reports them once a frame, with the
// count since the last report and the last refusal, and a frame without a
// new refusal reports nothing.

#include "lan_net_core.h"
#include "lan_net_library.h"
#include "lan_test_wait.h"
#include "lan_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace lan_frame_refusals_test {

using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
using tovik::lan::LanNetCore;
using tovik::lan::LanTransport;
namespace test = tovik::lan::test;

constexpr std::uint32_t kHandlerTable = 0x004912F0;
constexpr std::uint32_t kReceiveCounters = 0x004912F8;
constexpr std::uint32_t kTypesPerClass = 0x00529808;
constexpr std::uint32_t kGenericReceive = 0x002822F0;
constexpr std::uint32_t kMessage = 0x00E00000;
// The host's runs of the console's frame routines (bound as plain routines).
int frame_hooks = 0;

struct Console {
    std::unique_ptr<LanTransport> transport;
    std::unique_ptr<LanNetCore> core;

    explicit Console(const std::string& name) {
        tovik::lan::LanTransportConfig config;
        config.name = name;
        config.clock = tovik::lan::lan_steady_clock();
        config.socket_factory = tovik::lan::lan_udp_socket_factory(test::kLocalhost);
        transport = std::make_unique<LanTransport>(std::move(config));
    }
    void build(bool host) {
        core = std::make_unique<LanNetCore>(*transport, tovik::lan::lan_steady_clock(), host,
                                            tovik::lan::lan_net_library());
        transport->set_join_gate([] { return true; });
        // The console's frame routines belong to a running level, which this
        // test has not set up; only their runs are counted.
        const auto count = [](LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
            ++frame_hooks;
            return 0u;
        };
        core->bind_routine("tovik::lan::network_frame_hook", count);
        core->bind_routine("tovik::lan::net_manager_start", count);
    }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
    void handle(std::uint32_t category, std::uint32_t id, std::uint32_t routine) {
        LevelLoadMemory& m = core->memory;
        m.write(m.read(kHandlerTable, 4) + 4 * (category * m.read(kTypesPerClass, 4) + id), 4, routine);
    }
    std::uint32_t received(std::uint32_t category, std::uint32_t id) {
        LevelLoadMemory& m = core->memory;
        return m.read(m.read(kReceiveCounters, 4) + 4 * (category * m.read(kTypesPerClass, 4) + id), 4);
    }
    std::vector<std::string> refusal_reports() const {
        std::vector<std::string> lines;
        for (const std::string& line : core->log_lines)
            if (line.rfind("00305a48: ", 0) == 0) lines.push_back(line);
        return lines;
    }
};

TEST(LanFrameRefusals, AHostileJoinersRefusedMessagesAreReportedOnceAFrame) {
    frame_hooks = 0;
    Console host("refhost");
    ASSERT_TRUE(host.transport->host(0));
    host.build(true);
    Console joiner("refjoin");
    ASSERT_TRUE(joiner.transport->join({test::kLocalhost, host.transport->local_port()}));
    const auto pump = [&] {
        host.call(0x002EC4F8, {});
        if (joiner.core)
            joiner.call(0x002EC4F8, {});
        else
            joiner.transport->poll({});
    };
    test::poll_until([&] { return joiner.transport->local_index() == 1; }, pump);
    ASSERT_EQ(joiner.transport->local_index(), 1);
    joiner.build(false);
    test::poll_until([&] { return host.transport->connected_peers().size() == 1; }, pump);

    // The host reads (2, 6) as the generic cNetMsg; the joiner's header
    // claims a body longer than any generic message has.
    host.handle(2, 6, kGenericReceive);
    LevelLoadMemory& jm = joiner.core->memory;
    jm.write(kMessage, 4, 0x107);
    jm.write(kMessage + 4, 4, 0x02000001);
    jm.write(kMessage + 8, 2, 0x0300);
    jm.write(kMessage + 10, 2, 3);
    const auto send_hostile = [&] { return joiner.call(0x002EA0A0, {0, 0, 0, 2, 6, 12, kMessage}); };

    const auto deliver = [&](std::uint32_t total) {
        std::uint32_t sent = host.received(2, 6);
        test::poll_until([&] { return host.received(2, 6) >= total; },
                         [&] {
                             if (sent < total && send_hostile() == 0) ++sent;
                             pump();
                         });
        ASSERT_EQ(host.received(2, 6), total);
    };

    deliver(2);
    host.core->run_frame_network();
    const std::string two = "00305a48: 2 game message(s) refused and dropped (error 7), the last by 002822f0 "
                            "(category 2) from client 1";
    EXPECT_EQ(host.refusal_reports(), std::vector<std::string>{two});
    EXPECT_EQ(host.core->memory.read(0x005227E0, 4), 7u);
    // A frame with no new refusal adds no line.
    host.core->run_frame_network();
    EXPECT_EQ(host.refusal_reports().size(), 1u);
    // The next refusal is counted from the last report.
    deliver(3);
    host.core->run_frame_network();
    EXPECT_EQ(host.refusal_reports(),
              (std::vector<std::string>{two, "00305a48: 1 game message(s) refused and dropped (error 7), the last "
                                             "by 002822f0 (category 2) from client 1"}));
    // Each frame ran the console's network frame and, in the network game
    // the core runs, its net manager.
    EXPECT_EQ(frame_hooks, 6);
    EXPECT_EQ(host.core->refusals_reported, 3u);
}

}  // namespace lan_frame_refusals_test
