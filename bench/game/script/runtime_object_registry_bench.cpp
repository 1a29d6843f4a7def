// The script object registry at 10k, 100k and 1M objects: each registered,
// then looked up once in a scattered order and checked live. The time per
// object stays flat while the whole cost is linear in the number of objects;
// beside it the same work on a flat vector indexed by position, the floor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "runtime_object_registry.h"

namespace {

std::vector<std::uint32_t> scattered_order(std::size_t n) {
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), std::mt19937(12345));
    return order;
}

std::uint32_t object_id(std::uint32_t i) { return i * 1031u + 1u; }  // below the projection bit

void RegistryRegisterAndLookUp(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint32_t> order = scattered_order(n);
    for (auto _ : state) {
        tovik::RuntimeObjectRegistry registry;
        registry.add_scope(1, std::nullopt);
        registry.set_current_scope(1);
        for (std::uint32_t i = 0; i < n; ++i) {
            registry.register_object_id(object_id(i), 1);
        }
        std::uint64_t live = 0;
        for (const std::uint32_t i : order) {
            live += registry.is_live(registry.lookup(object_id(i)));
        }
        benchmark::DoNotOptimize(live);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(RegistryRegisterAndLookUp)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

struct FlatRecord {
    std::uint32_t id;
    std::uint64_t generation;
};

void FlatRegisterAndLookUp(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint32_t> order = scattered_order(n);
    for (auto _ : state) {
        std::vector<FlatRecord> records;
        for (std::uint32_t i = 0; i < n; ++i) {
            records.push_back({object_id(i), i + 1u});
        }
        std::uint64_t live = 0;
        for (const std::uint32_t i : order) {
            live += records[i].generation != 0 && records[i].id == object_id(i);
        }
        benchmark::DoNotOptimize(live);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(FlatRegisterAndLookUp)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
