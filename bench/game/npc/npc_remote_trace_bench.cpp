// The remote NPC update's trace switch with TOVIK_NPC_REMOTE_TRACE unset,
// asked for 64 NPCs, beside the same loop that asks nothing: the switch
// should cost no more than a test of its cached number. The program must
// run without the variable.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "npc_ai_controller.h"

namespace {

using namespace tovik;

constexpr std::size_t kNpcs = 64;

// Distinct addresses stand for the actors; the switch only keys by them.
const SoloActorSimulation* actor_at(std::size_t i) {
    static std::array<std::uint64_t, kNpcs> slots{};
    return reinterpret_cast<const SoloActorSimulation*>(&slots[i]);
}

void BM_RemoteTraceUnset(benchmark::State& state) {
    for (auto _ : state) {
        std::uint32_t due = 0;
        for (std::size_t i = 0; i < kNpcs; ++i) {
            const SoloActorSimulation* a = actor_at(i);
            benchmark::DoNotOptimize(a);
            due += NpcAiController::remote_trace_due(*a) ? 1u : 0u;
        }
        benchmark::DoNotOptimize(due);
    }
}
BENCHMARK(BM_RemoteTraceUnset);

void BM_RemoteTraceEmptyLoop(benchmark::State& state) {
    for (auto _ : state) {
        std::uint32_t due = 0;
        for (std::size_t i = 0; i < kNpcs; ++i) {
            const SoloActorSimulation* a = actor_at(i);
            benchmark::DoNotOptimize(a);
            due += a == nullptr ? 1u : 0u;
        }
        benchmark::DoNotOptimize(due);
    }
}
BENCHMARK(BM_RemoteTraceEmptyLoop);

}  // namespace
