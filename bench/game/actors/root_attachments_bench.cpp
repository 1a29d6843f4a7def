// An actor's root table is copied whole by every operation that must be able
// to fail without a trace; beside it, a copy of the three plain placements,
// the least such a copy could cost.

#include <benchmark/benchmark.h>

#include <array>

#include "actor_root_attachments.h"

namespace {

using namespace tovik;

ActorRootAttachments three_roots() {
    ActorRootAttachments table;
    for (int i = 0; i < 3; ++i) table.add(RootPlacement{});
    table.entry(1).linked = true;
    table.entry(1).parent = 0;
    table.entry(0).children.push_back(1);
    table.entry(2).external_parent = RootParentTransform{};
    return table;
}

void BM_RootTableWorkingCopy(benchmark::State& state) {
    const ActorRootAttachments table = three_roots();
    for (auto _ : state) {
        ActorRootAttachments copy = table;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_RootTableWorkingCopy);

void BM_RootPlainNodesCopy(benchmark::State& state) {
    const ActorRootAttachments table = three_roots();
    const std::array<RootPlacement, 3> plain{table.entry(0).placement, table.entry(1).placement,
                                             table.entry(2).placement};
    for (auto _ : state) {
        std::array<RootPlacement, 3> copy = plain;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_RootPlainNodesCopy);

// A setter on a linked node: copy, change, commit.
void BM_RootLinkedSetter(benchmark::State& state) {
    ActorRootAttachments table = three_roots();
    for (auto _ : state) {
        table.set_world_position(1, {1.0f, 2.0f, 3.0f, 1.0f});
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RootLinkedSetter);

}  // namespace
