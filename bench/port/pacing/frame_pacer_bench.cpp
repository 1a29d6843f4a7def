// The pacer never spins: the process CPU time of a timer-paced 60 Hz loop
// run for 10 s, beside a bare sleep_until loop of the same deadlines (the
// least a sleeping loop can cost). Goal: at most 1.2 times the peer's CPU.

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "frame_pacer.h"

namespace {

constexpr double step = 1.0 / 60;
constexpr int frames = 600;  // 10 s

void BM_TimerPacedLoop(benchmark::State& state) {
    for (auto _ : state) {
        tovik::LoopPacing pacer(step, false, 4);
        pacer.lock_to_refresh(0);
        const double cpu_before = tovik::process_cpu_seconds();
        pacer.restart(std::chrono::steady_clock::now());
        int steps = 0;
        while (steps < frames) steps += pacer.next_frame();
        state.counters["cpu_ms"] = (tovik::process_cpu_seconds() - cpu_before) * 1000.0;
        state.counters["timer_waits"] = static_cast<double>(pacer.timer_waits);
    }
}
BENCHMARK(BM_TimerPacedLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SleepUntilLoop(benchmark::State& state) {
    for (auto _ : state) {
        const double cpu_before = tovik::process_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        for (int n = 1; n <= frames; ++n) {
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(n * step)));
        }
        state.counters["cpu_ms"] = (tovik::process_cpu_seconds() - cpu_before) * 1000.0;
    }
}
BENCHMARK(BM_SleepUntilLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
