// One frame of 200 drawn particle objects (three batches of 33 particles
// each) three ways:
//   SynchronousFrame   the game thread prepares every object's groups and
//                      builds the renderer's draw list (no workers);
//   TailFrameGameThread the game thread only starts a particle tail per
//                      object on a pool of 3 workers (manual time: the
//                      starts, with the workers held until they are done so
//                      that a loaded machine's scheduling does not count;
//                      the drain that waits for the workers is not the game
//                      thread's work);
//   FlatProgramLoop    the same sprite programs run in a plain loop, the
//                      least any preparation does.
// Goal: TailFrameGameThread at most a tenth of SynchronousFrame. The
// "allocations" counter of NoWorkerGroups equals that of DirectBuild: with no
// workers nothing is queued and no job record is made. Compare minimums:
//   --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "heap_counter.h"
#include "particle_groups.h"
#include "particle_renderer.h"
#include "particle_tail.h"
#include "recording_device.h"
#include "render_test_meshes.h"
#include "scene_renderer.h"
#include "tail_fixtures.h"
#include "worker_pool.h"
#include "wx1_sprite_programs.h"

namespace {

using namespace tovik;

constexpr int kObjects = 200;

struct Frame {
    Mesh mesh = test::strip_mesh(2, 1);
    SceneCollisionGeometry collision;
    std::vector<Texture> textures;
    std::shared_ptr<gfx::RecordingDevice> device;
    std::unique_ptr<SceneRenderer> scene =
        test::recording_scene(640, 480, mesh, collision, textures, device);
    ParticleRenderer particles{*scene};
    particle::ParticleDefinition smoke = test::tail_definition("smoke");
    ParticleFrame frame;
    std::vector<std::vector<particle::ParticleBatch>> objects;

    Frame() {
        Texture white;
        white.width = white.height = 4;
        white.rgba.assign(64, 0xFF);
        particles.set_definition_texture(&smoke, white);
        std::array<float, 16> world{};
        world[0] = world[5] = world[10] = world[15] = 1.0f;
        frame = particles.particle_frame(world);
        for (int i = 0; i < kObjects; ++i) {
            const float z = -10.0f - static_cast<float>(i % 20);
            objects.push_back({test::tail_batch(0x5E0, 33, z, &smoke),
                               test::tail_batch(0x8A0, 33, z - 1, &smoke),
                               test::tail_batch(0x5E0, 33, z - 2, &smoke)});
        }
    }
};

Frame& shared_frame() {
    static Frame frame;
    return frame;
}

void SynchronousFrame(benchmark::State& state) {
    Frame& f = shared_frame();
    WorkerPool pool(0);
    const std::vector<particle::DeferredProgram> programs;
    ParticleDrawList list;
    for (auto _ : state) {
        std::uint64_t runs = 0;
        for (auto& batches : f.objects) {
            std::vector<ParticleGroup> groups(1);
            groups[0].batches = &batches;
            groups[0].frame = f.frame;
            prepare_particle_groups(pool, groups, programs, false);
            build_particle_vertices(
                groups[0].sprite_batches,
                [&f](const particle::ParticleDefinition* d) {
                    return f.particles.definition_texture(d);
                },
                false, false, 640.0f, 480.0f, list);
            runs += list.runs.size();
        }
        benchmark::DoNotOptimize(runs);
    }
}
BENCHMARK(SynchronousFrame)->Unit(benchmark::kMicrosecond);

// Holds the pool's workers until the starts are timed, so that the timing
// is the game thread's own work, not its share of an overloaded machine.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    int waiting = 0;
};

void TailFrameGameThread(benchmark::State& state) {
    Frame& f = shared_frame();
    WorkerPool pool(3);
    const std::vector<particle::DeferredProgram> programs;
    for (auto _ : state) {
        Gate gate;
        for (int w = 0; w < 3; ++w) {
            pool.submit([&gate] {
                std::unique_lock lock(gate.mutex);
                ++gate.waiting;
                gate.opened.notify_all();
                gate.opened.wait(lock, [&] { return gate.open; });
            });
        }
        {
            std::unique_lock lock(gate.mutex);
            gate.opened.wait(lock, [&] { return gate.waiting == 3; });
        }
        // A frame's draws make their batches anew and move them in.
        std::vector<std::vector<particle::ParticleBatch>> drawn = f.objects;
        std::vector<std::shared_ptr<ParticleTail>> tails;
        tails.reserve(kObjects);
        const auto start = std::chrono::steady_clock::now();
        for (std::uint64_t i = 0; i < drawn.size(); ++i)
            tails.push_back(start_particle_tail(pool, f.particles, std::move(drawn[i]), programs,
                                                f.frame, false, i + 1));
        const auto started = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(gate.mutex);
            gate.open = true;
        }
        gate.opened.notify_all();
        pool.drain();
        state.SetIterationTime(std::chrono::duration<double>(started - start).count());
        benchmark::DoNotOptimize(tails.back()->draw_list.runs.size());
    }
}
// Manual time counts only the starts, so a fixed count keeps the run short.
BENCHMARK(TailFrameGameThread)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// The parts of a start: the target snapshot and the definition's texture.
void StartParts(benchmark::State& state) {
    Frame& f = shared_frame();
    for (auto _ : state) {
        std::uint64_t n = 0;
        for (int i = 0; i < kObjects; ++i) {
            n += f.particles.target_snapshot().width;
            n += f.particles.definition_texture(&f.smoke) != nullptr;
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(StartParts)->Unit(benchmark::kMicrosecond);

void FlatProgramLoop(benchmark::State& state) {
    Frame& f = shared_frame();
    particle::SpriteConstants constants{};
    std::memcpy(constants.data(), f.frame.clip_copy.data(), sizeof constants);
    std::vector<particle::Wx1Quad> output;
    for (auto _ : state) {
        std::size_t words = 0;
        for (const auto& batches : f.objects)
            for (const auto& batch : batches) {
                particle::run_sprite_microprogram(output, batch.program, batch.positions,
                                                  batch.colours, constants);
                words += output.size();
            }
        benchmark::DoNotOptimize(words);
    }
}
BENCHMARK(FlatProgramLoop)->Unit(benchmark::kMicrosecond);

// Allocations of one object's preparation through the groups without
// workers, and of building its batches directly: equal when no job record
// is made.
void NoWorkerGroups(benchmark::State& state) {
    Frame& f = shared_frame();
    WorkerPool pool(0);
    const std::vector<particle::DeferredProgram> programs;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        std::vector<ParticleGroup> groups(1);
        groups[0].batches = &f.objects[0];
        groups[0].frame = f.frame;
        const std::uint64_t before = bench::heap_allocations();
        prepare_particle_groups(pool, groups, programs, false);
        allocations = bench::heap_allocations() - before;
        benchmark::DoNotOptimize(groups[0].sprite_batches.size());
    }
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(NoWorkerGroups)->Unit(benchmark::kMicrosecond);

void DirectBuild(benchmark::State& state) {
    Frame& f = shared_frame();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench::heap_allocations();
        std::vector<particle::ParticleSpriteBatch> built =
            build_sprite_batches(f.objects[0], f.frame, false);
        allocations = bench::heap_allocations() - before;
        benchmark::DoNotOptimize(built.size());
    }
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(DirectBuild)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
