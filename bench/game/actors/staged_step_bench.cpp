// The staged world step against its flat bound: 256 pad-less actors standing
// on a slab, no messages, stepped through every stage of step_staged beside a
// loop that runs the same actors' frames directly. The allocations of one
// steady step are counted alongside.
//
// The pair below them measures the physical frame and the presence pass
// without the frame logic, and the staged machinery alone.

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "actor_world.h"
#include "heap_counter.h"
#include "physics_levels.h"
#include "solo_actor_impl.h"

namespace {

using namespace tovik;

constexpr std::size_t kActors = 256;

SoloActorFrameInput standing() {
    SoloActorFrameInput input;
    input.has_root_frame = 1;
    input.root_frame.weight = 1.0f;
    input.root_frame.rotation_sum = {0, 0, 0, 1};
    return input;
}

struct SlabWorld {
    std::unique_ptr<ActorWorld> world;
    std::vector<SoloActorFrameInput> inputs;
    explicit SlabWorld(bool present) {
        test::LevelMesh slab;
        slab.quad({-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0});
        test::PhysicsLevel level;
        level.add(slab, "slab");
        world = std::make_unique<ActorWorld>(std::move(level.world));
        for (std::size_t i = 0; i < kActors; ++i) {
            SoloActorConfig config;
            config.position = {static_cast<float>(i % 16) * 4.0f - 32.0f,
                               static_cast<float>(i / 16) * 4.0f - 32.0f, 0.5f, 1.0f};
            config.step = 1.0f / 30.0f;
            world->add_player(config, nullptr, std::nullopt, {}, present);
        }
        inputs.assign(kActors, standing());
    }
};

void deliver_all(ActorMessagePump& pump, const std::function<void()>& advance) {
    pump.deliver_through(UINT64_MAX);
    advance();
}

void count_allocations(benchmark::State& state, const std::function<void()>& step) {
    const std::uint64_t before = bench::heap_allocations();
    step();
    state.counters["allocations"] = static_cast<double>(bench::heap_allocations() - before);
}

// Runs the step once outside the timing; a step that cannot run stops the
// benchmark with its error.
void measure(benchmark::State& state, const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    for (auto _ : state) step();
    count_allocations(state, step);
}

// The frames list is kept from one step to the next, as the play session's
// frame loop keeps it.
void staged(benchmark::State& state, bool present) {
    SlabWorld w(present);
    std::vector<SoloActorFrame> frames;
    measure(state, [&] {
        w.world->step_staged(w.inputs, deliver_all, {}, frames);
        benchmark::DoNotOptimize(frames.data());
    });
}

// The same actors' frames directly, with or without the frame logic.
void flat(benchmark::State& state, bool logic) {
    SlabWorld w(true);
    std::vector<SoloActorFrame> frames(kActors);
    measure(state, [&] {
        for (std::size_t i = 0; i < kActors; ++i) {
            SoloActorSimulation::Impl& s = w.world->actor(i).impl();
            s.current_frame = &frames[i];
            if (logic) s.logic(w.inputs[i]);
            s.publish_roots(w.inputs[i]);
            s.presence_pass();
            s.current_frame = nullptr;
        }
    });
}

void BM_StepStaged(benchmark::State& state) {
    staged(state, true);
}
void BM_FlatFrames(benchmark::State& state) {
    flat(state, true);
}
// The physical frame and the presence pass of every actor, directly.
void BM_FlatPhysicalFrames(benchmark::State& state) {
    flat(state, false);
}
// Every stage of the step over the same actors with their bodies out of the
// level: what the staging itself costs.
void BM_StepStagedMachinery(benchmark::State& state) {
    staged(state, false);
}

BENCHMARK(BM_StepStaged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlatFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlatPhysicalFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepStagedMachinery)->Unit(benchmark::kMicrosecond);

}  // namespace
