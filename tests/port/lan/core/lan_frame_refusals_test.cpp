// A hostile joiner on 127.0.0.1 sends the host game messages its receive
// routine refuses; the host's frame step reports them once a frame, with the
// count since the last report and the last refusal, and a frame without a
// new refusal reports nothing.

#include "lan_udp_console.h"
#include "lan_net_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace lan_frame_refusals_test {

using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
namespace test = tovik::lan::test;

constexpr std::uint32_t kGenericReceive = 0x002822F0;
constexpr std::uint32_t kMessage = 0x00E00000;
// The host's runs of the console's frame routines (bound as plain routines).
int frame_hooks = 0;

// A console whose frame routines only count: they belong to a running
// level, which this test has not set up.
struct Console : test::UdpConsole {
    using UdpConsole::UdpConsole;
    void build(bool host) {
        UdpConsole::build(host);
        const auto count = [](LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
            ++frame_hooks;
            return 0u;
        };
        core->bind_routine("tovik::lan::network_frame_hook", count);
        core->bind_routine("tovik::lan::net_manager_start", count);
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
    Console joiner("refjoin");
    ASSERT_TRUE(test::host_and_join(host, joiner));
    const auto pump = [&] { test::pump_pair(host, joiner); };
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
    host.core->session().run_frame_network();
    const std::string two = "00305a48: 2 game message(s) refused and dropped (error 7), the last by 002822f0 "
                            "(category 2) from client 1";
    EXPECT_EQ(host.refusal_reports(), std::vector<std::string>{two});
    EXPECT_EQ(host.core->memory.read(0x005227E0, 4), 7u);
    // A frame with no new refusal adds no line.
    host.core->session().run_frame_network();
    EXPECT_EQ(host.refusal_reports().size(), 1u);
    // The next refusal is counted from the last report.
    deliver(3);
    host.core->session().run_frame_network();
    EXPECT_EQ(host.refusal_reports(),
              (std::vector<std::string>{two, "00305a48: 1 game message(s) refused and dropped (error 7), the last "
                                             "by 002822f0 (category 2) from client 1"}));
    // Each frame ran the console's network frame and, in the network game
    // the core runs, its net manager.
    EXPECT_EQ(frame_hooks, 6);
    EXPECT_EQ(host.core->session().refusals_reported, 3u);
}

}  // namespace lan_frame_refusals_test
