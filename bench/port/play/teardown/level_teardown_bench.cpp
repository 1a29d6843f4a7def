// The level teardown runs once per level end on a fresh mirror that should
// hold only the seeded bytes and what the teardown writes. The benchmark
// reports the time of one teardown and, as counters, the mirror's committed
// bytes beside the physical limit: the 64 KiB commit units that hold a
// written byte. Goal: a ratio of 1.

#include <benchmark/benchmark.h>

#include "actor_flow_routines.h"
#include "actor_level_end.h"
#include "level_load_memory.h"
#include "play_teardown.h"
#include "play_teardown_host.h"

namespace level_teardown_bench {

tovik::ActorLevelEndState level_in_teardown() {
    tovik::ActorLevelEndState state;
    state.state = 0x14;
    state.previous_state = 0x13;
    return state;
}

void BM_LevelTeardown(benchmark::State& state) {
    const tovik::ActorLevelEndState level = level_in_teardown();
    const tovik::PlayTeardownActions actions;
    for (auto _ : state) {
        tovik::PlayTeardownReport report = tovik::run_play_level_teardown(level, actions);
        benchmark::DoNotOptimize(report);
    }
    // The same teardown step by step, to read its mirror before it goes.
    tovik::LevelLoadMemory memory;
    tovik::PlayTeardownReport report;
    tovik::TeardownHost host(actions, report);
    const auto allocations = tovik::seed_teardown_mirror(memory, level);
    tovik::actors::run_teardown_block(host, memory, 0x1D00000, 0x1F00000);
    tovik::finish_play_level_teardown(memory, host, allocations);
    const double committed = static_cast<double>(memory.committed_bytes());
    const double limit = static_cast<double>(memory.written_unit_bytes());
    state.counters["committed_KiB"] = committed / 1024.0;
    state.counters["limit_KiB"] = limit / 1024.0;
    state.counters["committed_over_limit"] = limit > 0 ? committed / limit : 0.0;
}
BENCHMARK(BM_LevelTeardown)->Unit(benchmark::kMillisecond);

}  // namespace level_teardown_bench
