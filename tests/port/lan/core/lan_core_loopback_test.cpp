/*
 * Checks who decides a join on the loopback network. A core built over the host's transport admits
 * or refuses the joiner with the answer its library gives, and logs one line for the decision. A
 * core whose construction fails must leave nothing behind in the transport, which then admits the
 * joiner by itself. Each session holds one clock that the network and both transports share, and
 * its join loop steps that clock while polling both sides.
 */
#include "lan_core_fixture.h"
#include "lan_net_core.h"

#include "error_text.h"
#include "lan_loopback_network.h"
#include "lan_transport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace lan_core_loopback_test {

using tovik::lan::LanLoopbackNetwork;
using tovik::lan::LanNetCore;
using tovik::lan::LanTransport;
using tovik::lan::LanTransportState;
using tovik::lan::test::RecordingLibrary;

constexpr std::uint16_t kGame = 7000;
constexpr unsigned kHostAddress = 0x7F000001u;

// A host and a joiner on the loopback network, with a core over the host's
// game transport.
struct Session {
    // Members are initialised in the order they are declared, and the two transports are made from
    // the clock and the network, so these two must stay first.
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(10000);
    std::shared_ptr<LanLoopbackNetwork> network =
        std::make_shared<LanLoopbackNetwork>([now = now] { return *now; }, 1);
    std::unique_ptr<LanTransport> host = make(kHostAddress, "Host");
    std::unique_ptr<LanTransport> joiner = make(kHostAddress + 1, "Joiner");

    std::unique_ptr<LanTransport> make(unsigned address, const char* name) {
        return tovik::lan::test::loopback_transport(*network, address, name, now);
    }
    // Runs the join and answers the joiner's state.
    LanTransportState join() {
        EXPECT_TRUE(joiner->join({kHostAddress, kGame}));
        // Fifty steps of one millisecond; each moves the shared clock before either side is
        // polled, so that both see the same time.
        for (int ms = 0; ms < 50; ++ms) {
            ++*now;
            host->poll({});
            joiner->poll({});
        }
        return static_cast<LanTransportState>(joiner->state());
    }
};

TEST(LanCoreOverLoopback, TheCoreAnswersTheJoinWhileItLives) {
    struct Case {
        std::uint32_t answer;
        LanTransportState state;
        std::string line;
    };
    const Case cases[] = {
        {1, LanTransportState::joined,
         "004451b0 Callback_ServerJoinGame -> 0042b5d0: the join is admitted (00572400 = 0, "
         "005723f8 = 0, 1 valid clients of 00494180 = 4)"},
        {0, LanTransportState::failed,
         "004451b0 Callback_ServerJoinGame -> 0042b5d0: the join is refused (00572400 = 0, "
         "005723f8 = 0, 1 valid clients of 00494180 = 4)"},
    };
    for (const Case& c : cases) {
        // A fresh session and core for each answer keep the log at exactly one line. The core is
        // declared after the session, so it is destroyed before the transport it refers to.
        Session s;
        ASSERT_TRUE(s.host->host(kGame));
        RecordingLibrary library;
        library.join_answer = c.answer;
        LanNetCore core(
            *s.host, [] { return std::uint64_t{0}; }, s.host->is_host(), library.library());
        EXPECT_EQ(core.memory.read(0x005721C0, 1), 1u);
        EXPECT_EQ(s.join(), c.state);
        ASSERT_EQ(core.log_lines.size(), 1u);
        EXPECT_EQ(core.log_lines[0], c.line);
    }
}

TEST(LanCoreOverLoopback, AFailedConstructionLeavesTheJoinToTheTransport) {
    Session s;
    ASSERT_TRUE(s.host->host(kGame));
    RecordingLibrary library;
    library.timer_installs = false;
    library.join_answer = 0;  // would refuse, were the gate left behind
    std::unique_ptr<LanNetCore> core;
    EXPECT_EQ(tovik::test::error_of([&] {
                  core = std::make_unique<LanNetCore>(
                      *s.host, [] { return std::uint64_t{0}; }, true, library.library());
              }),
              "LanNetCore: the TIM0 handler was not installed");
    EXPECT_FALSE(core);
    // With a join answer of 0, a core still deciding would make this state failed; joined shows
    // that the transport decided alone.
    EXPECT_EQ(s.join(), LanTransportState::joined);
}

}  // namespace lan_core_loopback_test
