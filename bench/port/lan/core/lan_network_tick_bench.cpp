// LanNetCore::network_tick turning elapsed time into timer-0 interrupts,
// beside calling the interrupt handler as often directly (setting the compare
// flag before each, as the tick does). The core runs the whole translated
// network library over a host transport alone on the loopback network, with
// the engine thread not started, so each interrupt only counts. Goal: the
// tick keeps at least 0.9 of the direct calls' rate, and allocates nothing.

#include <benchmark/benchmark.h>

#include <memory>

#include "core_bench_allocations.h"
#include "lan_loopback_network.h"
#include "lan_net_core.h"
#include "lan_net_library.h"
#include "lan_transport.h"
#include "network_session.h"

namespace {

using tovik::lan::bench::allocations;
using tovik::lan::LanNetCore;

constexpr int kInterruptsPerTick = 16;

struct HostAlone {
    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(5000);
    std::shared_ptr<tovik::lan::LanLoopbackNetwork> network =
        std::make_shared<tovik::lan::LanLoopbackNetwork>([n = now] { return *n; }, 1);
    std::unique_ptr<tovik::lan::LanTransport> transport;
    std::unique_ptr<LanNetCore> core;

    HostAlone() {
        tovik::lan::LanTransportConfig config;
        config.name = "Bench";
        config.clock = [n = now] { return *n; };
        config.socket_factory = network->factory(0x7F000001u);
        transport = std::make_unique<tovik::lan::LanTransport>(std::move(config));
        transport->host(47525);
        core = std::make_unique<LanNetCore>(*transport, [n = now] { return *n; }, true,
                                            tovik::lan::lan_net_library());
    }
};

void report(benchmark::State& state, std::uint64_t before) {
    state.SetItemsProcessed(state.iterations() * kInterruptsPerTick);
    state.counters["allocations_per_interrupt"] =
        static_cast<double>(allocations.load() - before) /
        static_cast<double>(state.iterations() * kInterruptsPerTick);
}

void BM_NetworkTick(benchmark::State& state) {
    HostAlone h;
    const std::uint64_t before = allocations.load();
    for (auto _ : state) {
        // One period a tick: the remainder stays exactly zero, so every
        // tick runs one interrupt.
        for (int i = 0; i < kInterruptsPerTick; ++i) h.core->network_tick(LanNetCore::kTimerPeriodMs);
    }
    report(state, before);
}
BENCHMARK(BM_NetworkTick);

void BM_InterruptHandlerDirect(benchmark::State& state) {
    HostAlone h;
    tovik::LevelLoadMemory& memory = h.core->memory;
    const std::uint64_t before = allocations.load();
    for (auto _ : state) {
        for (int i = 0; i < kInterruptsPerTick; ++i) {
            memory.write(0x10000010, 4, memory.read(0x10000010, 4) | 0x400);
            benchmark::DoNotOptimize(tovik::lan::network_timer_interrupt(memory, *h.core));
        }
    }
    report(state, before);
}
BENCHMARK(BM_InterruptHandlerDirect);

}  // namespace
