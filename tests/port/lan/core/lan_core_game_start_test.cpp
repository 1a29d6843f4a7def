// A core with the whole translated network library over the port's game
// transport on the loopback network: construction, the engine thread driven
// by the network tick, and a host alone starting its game.

#include "lan_loopback_network.h"
#include "lan_net_core.h"
#include "lan_net_library.h"
#include "lan_transport.h"

#include "error_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace lan_core_game_start_test {

using tovik::lan::LanNetCore;

struct Alone : ::testing::Test {
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(5000);
    std::shared_ptr<tovik::lan::LanLoopbackNetwork> network =
        std::make_shared<tovik::lan::LanLoopbackNetwork>([n = now] { return *n; }, 1);
    std::unique_ptr<tovik::lan::LanTransport> transport;
    std::unique_ptr<LanNetCore> core;

    Alone() {
        tovik::lan::LanTransportConfig config;
        config.name = "Host";
        config.clock = [n = now] { return *n; };
        config.socket_factory = network->factory(0x7F000001u);
        transport = std::make_unique<tovik::lan::LanTransport>(std::move(config));
        EXPECT_TRUE(transport->host(47525));
        // The local clock moves a millisecond at every reading, as a frame
        // loop's would.
        core = std::make_unique<LanNetCore>(
            *transport, [n = now] { return ++*n; }, true, tovik::lan::lan_net_library());
    }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args = {}) {
        return core->call(core->memory, address, args);
    }
};

TEST_F(Alone, TheEngineStartsAndItsThreadRunsEvery100TimerPeriods) {
    tovik::LevelLoadMemory& m = core->memory;
    EXPECT_EQ(m.read(0x005723D0, 1), 1u);  // the messages are registered
    EXPECT_EQ(m.read(0x0048C4D7, 1), 1u);  // the engine is up
    EXPECT_EQ(call(0x0042A770), 1u);
    EXPECT_EQ(core->hne_thread_wakes, 1u);
    EXPECT_TRUE(core->hne_thread_sleeping);
    for (int i = 0; i < 99; ++i) core->network_tick(LanNetCore::kTimerPeriodMs);
    EXPECT_EQ(core->hne_thread_wakes, 1u);
    core->network_tick(LanNetCore::kTimerPeriodMs);
    EXPECT_EQ(core->hne_thread_wakes, 2u);
    EXPECT_EQ(m.read(0x00572538, 4), 100u);
}

TEST_F(Alone, AHostAloneStartsItsGame) {
    tovik::LevelLoadMemory& m = core->memory;
    call(0x0042A770);
    call(0x0042A1B0);
    EXPECT_EQ(m.read(0x005724B0, 1), 10u);
    EXPECT_EQ(m.read(0x00572528, 1), 0u);  // the start stopped the thread
    EXPECT_EQ(m.read(0x0048C440, 1), 1u);
    // The thread starts again and the game runs on the tick.
    EXPECT_EQ(call(0x0042A770), 1u);
    // Wakes so far: the first pass, the stop pass, the new first pass; then
    // one per 100 of the 245 periods.
    core->network_tick(250.0);
    EXPECT_EQ(core->hne_thread_wakes, 5u);
}

}  // namespace lan_core_game_start_test
