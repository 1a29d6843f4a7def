// LanNetCore::call on cases it serves natively, beside a direct call of the
// same work through a function pointer. Goal: the dispatch keeps at least
// half the direct call's rate (ratio of items per second >= 0.5), and makes
// no heap allocation per call. allocations_per_call counts every heap
// allocation of the timed loop.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>

#include "core_bench_allocations.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"

namespace {

using tovik::lan::bench::allocations;
using Handler = std::uint32_t (*)(std::span<const std::uint32_t>);

// The work of console 0x0012f5d0 (a slot address in a table of 16-byte
// slots) and of 0x0040d2d0 (its first word).
std::uint32_t indexed_slot(std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = args.size() > 0 ? args[0] : 0;
    const std::uint32_t a1 = args.size() > 1 ? args[1] : 0;
    return a1 * 16 + a0 + 0xF0;
}
std::uint32_t first_word(std::span<const std::uint32_t> args) {
    return args.empty() ? 0 : args[0];
}

struct Call {
    std::uint32_t address;
    Handler handler;
};
constexpr Call kCalls[] = {{0x0012F5D0, indexed_slot}, {0x0040D2D0, first_word}};

void report(benchmark::State& state, std::uint64_t before) {
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["allocations_per_call"] = static_cast<double>(allocations.load() - before) /
                                             static_cast<double>(state.iterations() * 2);
}

void BM_CoreCall(benchmark::State& state) {
    tovik::lan::test::RecordingTransport transport;
    tovik::lan::test::RecordingLibrary library;
    tovik::lan::LanNetCore core(transport, [] { return std::uint64_t{0}; }, true,
                                library.library());
    std::uint32_t args[2] = {0x100, 3};
    const std::uint64_t before = allocations.load();
    for (auto _ : state) {
        for (const Call& c : kCalls) {
            benchmark::DoNotOptimize(args);
            benchmark::DoNotOptimize(core.call(core.memory, c.address, args));
        }
    }
    report(state, before);
}
BENCHMARK(BM_CoreCall);

void BM_DirectHandler(benchmark::State& state) {
    std::uint32_t args[2] = {0x100, 3};
    Handler handlers[2] = {kCalls[0].handler, kCalls[1].handler};
    const std::uint64_t before = allocations.load();
    for (auto _ : state) {
        for (Handler& h : handlers) {
            benchmark::DoNotOptimize(args);
            benchmark::DoNotOptimize(h);
            benchmark::DoNotOptimize(h(std::span<const std::uint32_t>(args)));
        }
    }
    report(state, before);
}
BENCHMARK(BM_DirectHandler);

}  // namespace

BENCHMARK_MAIN();
