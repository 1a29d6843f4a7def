// An advance over 16384 pending callbacks, none due and then all due, beside
// flat loops over 16384 counters (and, when all are due, a vector of
// callbacks that is filled and run).

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "script_scheduler.h"

namespace {

// Times a ScriptScheduler in its two extremes, each paired with a plain loop doing comparable
// countdown work. The none-due pair sets up its entries once and reuses them, while the all-due
// pair refills them in each iteration, so filling is part of its time. All four report items as
// kPending per iteration, which makes their rates comparable.
constexpr int kPending = 16384;

void AdvanceNoneDue(benchmark::State& state) {
    tovik::ScriptScheduler s(tovik::ScriptScheduler::kPendingLimit,
                             tovik::ScriptScheduler::kCallbackBudget);
    int runs = 0;
    for (int i = 0; i < kPending; ++i) {
        s.schedule(0x7FFFFFFF, [&runs] { ++runs; });
    }
    for (auto _ : state) {
        // Advancing by 0 ticks brings no callback nearer to its due time, so each iteration meets
        // the same pending set.
        benchmark::DoNotOptimize(s.advance(0));
    }
    state.SetItemsProcessed(state.iterations() * kPending);
}
BENCHMARK(AdvanceNoneDue)->Unit(benchmark::kMicrosecond);

void FlatCountersNoneDue(benchmark::State& state) {
    std::vector<std::int32_t> counters(kPending, 0x7FFFFFFF);
    std::int32_t delta = 0;
    // Hides the zero from the optimizer, which could otherwise drop the subtraction.
    benchmark::DoNotOptimize(delta);
    for (auto _ : state) {
        int due = 0;
        for (std::int32_t& c : counters) {
            c -= delta;
            due += c <= 0;
        }
        benchmark::DoNotOptimize(due);
        benchmark::DoNotOptimize(counters.data());
    }
    state.SetItemsProcessed(state.iterations() * kPending);
}
BENCHMARK(FlatCountersNoneDue)->Unit(benchmark::kMicrosecond);

void ScheduleAndAdvanceAllDue(benchmark::State& state) {
    tovik::ScriptScheduler s(tovik::ScriptScheduler::kPendingLimit,
                             tovik::ScriptScheduler::kCallbackBudget);
    int runs = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPending; ++i) {
            s.schedule(1, [&runs] { ++runs; });
        }
        // One tick makes everything scheduled above due; callbacks left pending would carry over
        // into the next iteration and add to its work.
        benchmark::DoNotOptimize(s.advance(1));
    }
    benchmark::DoNotOptimize(runs);
    state.SetItemsProcessed(state.iterations() * kPending);
}
BENCHMARK(ScheduleAndAdvanceAllDue)->Unit(benchmark::kMicrosecond);

void FlatCallbacksAllDue(benchmark::State& state) {
    int runs = 0;
    std::vector<std::pair<std::int32_t, std::function<void()>>> entries;
    for (auto _ : state) {
        // Clearing keeps the vector's capacity, so its storage grows only in the first iteration.
        entries.clear();
        for (int i = 0; i < kPending; ++i) {
            entries.emplace_back(1, [&runs] { ++runs; });
        }
        for (auto& [ticks, callback] : entries) {
            ticks -= 1;
            if (ticks <= 0) {
                callback();
            }
        }
    }
    benchmark::DoNotOptimize(runs);
    state.SetItemsProcessed(state.iterations() * kPending);
}
BENCHMARK(FlatCallbacksAllDue)->Unit(benchmark::kMicrosecond);

}  // namespace
