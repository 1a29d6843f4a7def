// Box queries on a gather index of 1,000,000 triangles on 1 and 8 threads,
// beside a brute-force scan of every triangle's bounds for the same boxes.
// Goals: at least 100x the scan, 8 threads at least 6x one thread, and no
// allocation once each thread's result has grown.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "col5_collision.h"
#include "col5_fixture.h"
#include "heap_counter.h"

namespace {

constexpr int kQueries = 100000;

struct Fixture {
    std::vector<std::uint8_t> bytes;
    std::shared_ptr<const tovik::Col5Index> index;
    std::vector<tovik::Col5Box> boxes;
};

// A 40-vertex lattice (39^3 cells) with 1,000,000 triangles, and boxes about
// two cells wide scattered through it.
const Fixture& fixture() {
    static const Fixture f = [] {
        Fixture out;
        out.bytes = tovik::test::write_col5(tovik::test::lattice_col5(40, 1000000, 5)).bytes;
        out.index = tovik::build_col5_index(out.bytes);
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> corner(0, 37), extent(0.25f, 2.0f);
        for (int i = 0; i < kQueries; ++i) {
            tovik::Col5Box box;
            for (int a = 0; a < 3; ++a) {
                box.min[a] = corner(rng);
                box.max[a] = box.min[a] + extent(rng);
            }
            out.boxes.push_back(box);
        }
        return out;
    }();
    return f;
}

void BM_Col5Query100k(benchmark::State& state) {
    const Fixture& f = fixture();
    const int per_thread = kQueries / state.threads();
    const int first = per_thread * state.thread_index();
    tovik::Col5QueryResult result;
    std::uint64_t found = 0;
    // Warm-up: the result grows to its largest answer once.
    for (int q = first; q < first + per_thread; ++q)
        tovik::query_col5(*f.index, f.boxes[q], 0x08, result);
    // A query allocates only when its result must grow; with one thread the
    // process-wide count shows nothing else allocates either.
    const std::size_t capacity = result.triangles.capacity();
    std::uint64_t allocations = 0;
    bool first_pass = true;
    for (auto _ : state) {
        if (first_pass) {  // after the framework's own start-up
            allocations = tovik::bench::heap_allocations();
            first_pass = false;
        }
        for (int q = first; q < first + per_thread; ++q) {
            tovik::query_col5(*f.index, f.boxes[q], 0x08, result);
            found += result.triangles.size();
        }
    }
    const std::uint64_t allocated = tovik::bench::heap_allocations() - allocations;
    state.counters["result_regrowths"] = benchmark::Counter(
        result.triangles.capacity() != capacity ? 1 : 0, benchmark::Counter::kAvgThreads);
    if (state.threads() == 1) state.counters["allocations_after_warmup"] = double(allocated);
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * per_thread);
}
BENCHMARK(BM_Col5Query100k)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->MinTime(3)
    ->Unit(benchmark::kMillisecond);

// Every triangle's bounds against the box, for the first 200 boxes.
void BM_Col5BruteForceScan(benchmark::State& state) {
    const Fixture& f = fixture();
    std::vector<std::uint32_t> found;
    found.reserve(4096);
    constexpr int kBoxes = 200;
    for (auto _ : state) {
        for (int q = 0; q < kBoxes; ++q) {
            const tovik::Col5Box& box = f.boxes[q];
            found.clear();
            const auto& bounds = f.index->triangle_bounds;
            for (std::uint32_t t = 0; t < bounds.size(); ++t) {
                const tovik::Col5Box& b = bounds[t];
                if (box.max[0] >= b.min[0] && box.max[1] >= b.min[1] && box.max[2] >= b.min[2] &&
                    b.max[0] >= box.min[0] && b.max[1] >= box.min[1] && b.max[2] >= box.min[2] &&
                    !(f.index->surface_flags[t] & 0x08))
                    found.push_back(t);
            }
            benchmark::DoNotOptimize(found.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_Col5BruteForceScan)->Unit(benchmark::kMillisecond);

void BM_Col5BuildIndex1M(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(tovik::build_col5_index(f.bytes).get());
}
BENCHMARK(BM_Col5BuildIndex1M)->Unit(benchmark::kMillisecond);

}  // namespace
