// One displayed frame's terrain relight of the lighting step: a generated
// terrain of 200,000 vertices in 500 batches of 400 under 8 point lights,
// relit with 0 and 3 pool workers, beside the physical limit: a flat loop
// that adds the same 8 lights' sums to every vertex in plain floats, one
// thread. Goal: the relight alone (0 workers) at least 0.8 of the flat
// loop's speed. The counters "uploads" give the scene renderer's vertex
// updates per frame without and with the memo (goal: fewer with it).
// Every frame switches one light, so the lit batches change each time (a
// frame whose lights stay put uploads nothing). Compare the minimum of
// interleaved repetitions:
//   --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "terrain_lighting.h"
#include "terrain_lights.h"
#include "worker_pool.h"

namespace {

using namespace tovik;

constexpr int kSide = 20;            // vertices along a batch's edge
constexpr int kBatchesX = 25, kBatchesZ = 20;
constexpr int kLights = 8;
constexpr std::uint64_t kVertices = std::uint64_t{kSide} * kSide * kBatchesX * kBatchesZ;

struct Terrain {
    LevelLights lights;
    LightTable table;
    SceneVertexColours scene;
    Mesh mesh;
    std::vector<TerrainBatchLighting> batches;
};

std::unique_ptr<Terrain> make_terrain() {
    std::uint32_t state = 189;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    auto t = std::make_unique<Terrain>();
    t->lights.point_pool.resize(kLights);
    for (std::uint64_t i = 0; i < kLights; ++i) {
        LevelLight& l = t->lights.point_pool[i];
        l.id = static_cast<std::uint32_t>(i + 1);
        l.enabled = 1;
        l.type = kPointLightTypeBit;
        l.class_code = kPointLightClass;
        l.position = {next() * kSide * kBatchesX, 2.0f, next() * kSide * kBatchesZ, 1.0f};
        l.range = 40.0f + next() * 40.0f;
        l.attenuation_start = 4.0f;
        l.colour = {next(), next(), next(), 0.0f};
        l.inverse_intensity = inverse_intensity(l.colour[0], l.colour[1], l.colour[2]);
        t->table.rows.push_back({kPointPool, i, 3});
        t->table.entries.push_back({l.type, i, l.range, l.inverse_intensity, l.position});
    }
    for (int bz = 0; bz < kBatchesZ; ++bz)
        for (int bx = 0; bx < kBatchesX; ++bx) {
            const float x0 = static_cast<float>(bx * kSide), z0 = static_cast<float>(bz * kSide);
            TerrainBatchLighting batch;
            batch.first_vertex = t->mesh.vertices.size();
            batch.vertex_count = kSide * kSide;
            batch.box_min = {x0, 0.0f, z0, 1.0f};
            batch.box_max = {x0 + kSide - 1, 1.0f, z0 + kSide - 1, 1.0f};
            batch.light_set = 0;
            for (int n = 0; n < kSide * kSide; ++n) {
                MeshVertex v;
                v.x = x0 + static_cast<float>(n % kSide);
                v.y = next();
                v.z = z0 + static_cast<float>(n / kSide);
                v.r = v.g = v.b = 0.5f;
                t->mesh.vertices.push_back(v);
                for (int j = 0; j < 3; ++j)
                    t->scene.colour_bytes.push_back(static_cast<std::uint8_t>(next() * 128));
            }
            t->batches.push_back(batch);
        }
    return t;
}

tovik::PlayTerrainRelight relight_of(Terrain& t) {
    tovik::PlayTerrainRelight r;
    r.lights = &t.lights;
    r.scene = &t.scene;
    r.mesh = &t.mesh;
    r.batches = t.batches;
    r.set_masks = {0xFFu};
    return r;
}

void relight(benchmark::State& state, std::uint32_t workers, bool memo) {
    auto t = make_terrain();
    std::unique_ptr<WorkerPool> pool = workers ? std::make_unique<WorkerPool>(workers) : nullptr;
    set_terrain_light_memo(memo);
    play::TerrainLighting lighting(relight_of(*t), memo);
    std::uint64_t uploads = 0, frames = 0, toggle = 0;
    const auto upload = [&](std::uint64_t, std::uint64_t) { ++uploads; };
    lighting.relight(t->table, pool.get(), upload);  // the first frame lights everything
    uploads = 0;
    for (auto _ : state) {
        // One light goes off or on again every frame.
        lighting.state().set_masks = {0xFFu ^ (1u << (toggle++ % kLights))};
        lighting.relight(t->table, pool.get(), upload);
        ++frames;
        benchmark::ClobberMemory();
    }
    set_terrain_light_memo(false);
    state.counters["uploads"] =
        benchmark::Counter(static_cast<double>(uploads) / static_cast<double>(frames ? frames : 1));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kVertices));
}

void BM_TerrainLightingNoWorkers(benchmark::State& state) {
    relight(state, 0, false);
}
void BM_TerrainLightingNoWorkersMemo(benchmark::State& state) {
    relight(state, 0, true);
}
void BM_TerrainLightingThreeWorkers(benchmark::State& state) {
    relight(state, 3, false);
}
void BM_TerrainLightingThreeWorkersMemo(benchmark::State& state) {
    relight(state, 3, true);
}

// The peer: every vertex takes the sum of the 8 lights with a plain linear
// falloff from the attenuation start to the range, clamped to 255.
void BM_FlatEightLightLoop(benchmark::State& state) {
    auto t = make_terrain();
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < t->mesh.vertices.size(); ++i) {
            MeshVertex& v = t->mesh.vertices[i];
            float c[3];
            for (int j = 0; j < 3; ++j) c[j] = static_cast<float>(t->scene.colour_bytes[3 * i + j]);
            for (const LevelLight& l : t->lights.point_pool) {
                const float dx = l.position[0] - v.x, dy = l.position[1] - v.y,
                            dz = l.position[2] - v.z;
                const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
                const float s = std::clamp(
                    1.0f - (d - l.attenuation_start) / (l.range - l.attenuation_start), 0.0f, 1.0f);
                for (int j = 0; j < 3; ++j) c[j] = std::min(c[j] + l.colour[j] * 128.0f * s, 255.0f);
            }
            v.r = std::floor(c[0]) / 128.0f;
            v.g = std::floor(c[1]) / 128.0f;
            v.b = std::floor(c[2]) / 128.0f;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kVertices));
}

BENCHMARK(BM_TerrainLightingNoWorkers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainLightingNoWorkersMemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainLightingThreeWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TerrainLightingThreeWorkersMemo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlatEightLightLoop)->Unit(benchmark::kMillisecond);

}  // namespace
