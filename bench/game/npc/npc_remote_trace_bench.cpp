// The remote NPC update's trace switch with TOVIK_NPC_REMOTE_TRACE unset,
// asked for 64 NPCs, beside the same loop that asks nothing and beside the
// flat peer, the same loop testing a plain cached number and calling its
// out-of-line counter only when the number is set: the switch should cost no
// more than that test. The program must run without the variable.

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

// Hides the actor's address from the compiler in a register, the same in
// every loop: benchmark::DoNotOptimize leaves the register-or-memory choice
// to the compiler, which took a register in the empty loop and a stack slot
// (a store every NPC) in the loops with a call on their cold path, so the
// loops differed by a store that is the harness's, not the switch's.
inline void keep_in_register(const SoloActorSimulation*& a) {
    asm volatile("" : "+r"(a));
}

void BM_RemoteTraceUnset(benchmark::State& state) {
    for (auto _ : state) {
        std::uint32_t due = 0;
        for (std::size_t i = 0; i < kNpcs; ++i) {
            const SoloActorSimulation* a = actor_at(i);
            keep_in_register(a);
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
            keep_in_register(a);
            due += a == nullptr ? 1u : 0u;
        }
        benchmark::DoNotOptimize(due);
    }
}
BENCHMARK(BM_RemoteTraceEmptyLoop);

// The flat peer's cached interval, 0 as the unset variable leaves the
// switch's, and its counter, out of line and cold like the switch's.
std::int64_t flat_every = 0;

[[gnu::noinline, gnu::cold]] bool flat_trace_count(const SoloActorSimulation* a, std::int64_t every) {
    static std::uint64_t count = 0;
    benchmark::DoNotOptimize(a);
    return count++ % static_cast<std::uint64_t>(every) == 0;
}

void BM_RemoteTraceFlatSwitch(benchmark::State& state) {
    // Seen to escape, so the compiler cannot fold it to its initial 0.
    benchmark::DoNotOptimize(flat_every);
    for (auto _ : state) {
        std::uint32_t due = 0;
        for (std::size_t i = 0; i < kNpcs; ++i) {
            const SoloActorSimulation* a = actor_at(i);
            keep_in_register(a);
            // The volatile read reloads the number for every NPC, as the
            // switch reloads its atomic one.
            const std::int64_t every = *static_cast<volatile std::int64_t*>(&flat_every);
            if (every != 0) [[unlikely]]
                due += flat_trace_count(a, every) ? 1u : 0u;
        }
        benchmark::DoNotOptimize(due);
    }
}
BENCHMARK(BM_RemoteTraceFlatSwitch);

}  // namespace
