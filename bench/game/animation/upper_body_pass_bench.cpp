// The upper-body pass without a pool and with a pool of 3 workers, beside one
// run alone. Goal: with the pool at most 1.5 times one run; a run allocates
// nothing (its allocation count is reported).
#include <benchmark/benchmark.h>

#include "heap_counter.h"
#include "upper_body_fixture.h"
#include "upper_body_pass.h"
#include "worker_pool.h"
#include "worker_pool_scope.h"

namespace {

// All three benchmarks take their input from here, so their times describe the same work on the
// same pose and can be compared directly.
tovik::UpperBodyPassInput pass_input() {
    tovik::UpperBodyPassInput input;
    input.state_a = 3;
    input.state_b = 13;
    input.blend_input = 0.4f;
    input.parents = tovik::test::kUpperBodyParents;
    input.node_records = tovik::test::upper_body_fixture_poses();
    input.node_known.fill(1);
    input.aim.node1 = 14;
    input.aim.node2 = 1;
    input.aim.active = 1;
    input.aim.tracking = 1;
    input.aim.target_point = {0, 10, 1.5f, 1};
    input.elapsed = 1.0f / 30.0f;
    input.hands.frames.fill(tovik::kIdentityMatrix16);
    input.hand_type = 2;
    input.arm_targets[3] = {0, 0, 1, 0};
    input.arm_point1 = {0.3f, 1.0f, 1.4f, 1};
    return input;
}

void BM_UpperBodyPassWithoutPool(benchmark::State& state) {
    const auto input = pass_input();
    for (auto _ : state) {
        auto result = tovik::run_upper_body_pass(input);
        benchmark::DoNotOptimize(result.node_rotations.data());
    }
}
BENCHMARK(BM_UpperBodyPassWithoutPool)->Unit(benchmark::kMicrosecond);

void BM_UpperBodyPassPoolOf3(benchmark::State& state) {
    const auto input = pass_input();
    tovik::WorkerPool pool(3);
    // The pass takes only its input, so the pool reaches it through this scope and not as an
    // argument. The scope is declared after the pool and is therefore destroyed first, so it never
    // holds a pointer to a dead pool.
    tovik::WorkerPoolScope scope(&pool);
    for (auto _ : state) {
        auto result = tovik::run_upper_body_pass(input);
        benchmark::DoNotOptimize(result.node_rotations.data());
    }
}
// Real time is needed because the default measure is the CPU time of the calling thread, which
// leaves out what the workers do.
BENCHMARK(BM_UpperBodyPassPoolOf3)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_UpperBodyOneRun(benchmark::State& state) {
    const auto input = pass_input();
    // The hand targets and the blend are worked out once before the loop, so the time covers the
    // run alone.
    const tovik::HandTargets hands =
        tovik::prepare_hand_targets(input.hands, input.hand_matrix1, input.hand_matrix2);
    const float blend = tovik::pose_smoothstep(input.blend_input);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = tovik::bench::heap_allocations();
        auto run = tovik::upper_body_run(input, hands, blend, 1);
        // Each iteration overwrites the count, so the counter shows the last run and not a sum or
        // an average.
        allocations = tovik::bench::heap_allocations() - before;
        benchmark::DoNotOptimize(run.node_rotations.data());
    }
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_UpperBodyOneRun)->Unit(benchmark::kMicrosecond);

}  // namespace
