// Speed-up of an index loop of 10^4 small jobs with 0, 1, 3 and 7 workers
// (the caller always takes part, so 0 workers is the serial baseline).

#include "worker_pool.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint64_t kJobs = 10000;

// About a microsecond of float work per index.
float small_job(std::uint64_t index) {
    float x = static_cast<float>(index) * 0.001f + 1.0f;
    for (int i = 0; i < 400; ++i) {
        x = x * 0.9999f + 0.0001f / x;
    }
    return x;
}

void BM_IndexLoop(benchmark::State& state) {
    tovik::WorkerPool pool(static_cast<std::uint32_t>(state.range(0)));
    std::vector<float> out(kJobs);
    for (auto _ : state) {
        pool.for_each_index(kJobs, [&](std::uint64_t i) { out[i] = small_job(i); });
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kJobs));
}
BENCHMARK(BM_IndexLoop)->ArgName("workers")->Arg(0)->Arg(1)->Arg(3)->Arg(7)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same jobs handed over one by one through the queue, then drained.
void BM_QueuedJobs(benchmark::State& state) {
    tovik::WorkerPool pool(static_cast<std::uint32_t>(state.range(0)));
    std::vector<float> out(kJobs);
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < kJobs; ++i) {
            pool.submit([&out, i] { out[i] = small_job(i); });
        }
        pool.drain();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kJobs));
}
BENCHMARK(BM_QueuedJobs)->ArgName("workers")->Arg(0)->Arg(1)->Arg(3)->Arg(7)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
