// One frame of terrain relighting: 100,000 vertices in 400 batches of two
// strips under 64 point lights (selection of each batch's six lights, the
// strips' reach masks and the span relight), memo off and on, beside a flat
// loop that adds each batch's six selected lights to every vertex in plain
// floats. Goal: at most 2 times the flat loop, and no allocation after the
// first frame. Compare the minimum of interleaved repetitions:
//   --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true

#include "terrain_lights.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace tovik;

// A batch is 10 by 25 = 250 vertices, so a strip has 125, and 40 by 10 batches give the 100,000
// vertices that the item counts state as a literal.
constexpr int kBatchX = 10, kBatchZ = 25, kBatchesX = 40, kBatchesZ = 10;
constexpr int kStripVertices = kBatchX * kBatchZ / 2;

// The base holds three bytes per vertex, so vertex i starts at base[3 * i]. The two vectors must
// grow together.
struct Strip {
    std::vector<TerrainVertex> vertices;
    std::vector<std::uint8_t> base;
    TerrainSphere sphere;
};

struct Batch {
    std::array<float, 4> low, high;
    Strip strips[2];
    std::vector<TerrainLight> selected;  // for the flat loop
};

struct Terrain {
    LevelLights lights;
    LightTable table;
    std::vector<Batch> batches;
};

// Builds lights, table and batches from one fixed seed. Since each value comes from the same
// sequence, adding or reordering a next() call changes everything drawn after it.
Terrain make_terrain() {
    std::uint32_t state = 155;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    Terrain t;
    t.lights.point_pool.resize(64);
    for (std::uint64_t i = 0; i < 64; ++i) {
        LevelLight& l = t.lights.point_pool[i];
        l.id = static_cast<std::uint32_t>(i + 1);
        l.enabled = 1;
        l.type = kPointLightTypeBit;
        l.class_code = kPointLightClass;
        l.position = {next() * 400.0f, 2.0f, next() * 250.0f, 1.0f};
        l.range = 8.0f + next() * 12.0f;
        l.attenuation_start = 2.0f;
        l.colour = {next(), next(), next(), 0.0f};
        l.inverse_intensity = inverse_intensity(l.colour[0], l.colour[1], l.colour[2]);
        // The row and the entry both name the light by its pool index i, and the entry copies its
        // range and position. A light changed later would need its entry changed as well.
        t.table.rows.push_back({kPointPool, i, 3});
        t.table.entries.push_back({l.type, i, l.range, l.inverse_intensity, l.position});
    }
    for (int bz = 0; bz < kBatchesZ; ++bz)
        for (int bx = 0; bx < kBatchesX; ++bx) {
            Batch b;
            const float x0 = static_cast<float>(bx * kBatchX),
                        z0 = static_cast<float>(bz * kBatchZ);
            b.low = {x0, 0.0f, z0, 1.0f};
            b.high = {x0 + kBatchX - 1, 1.0f, z0 + kBatchZ - 1, 1.0f};
            for (int s = 0; s < 2; ++s) {
                Strip& strip = b.strips[s];
                for (int i = 0; i < kStripVertices; ++i) {
                    // Numbering runs on across the strips, so the cut falls inside a row: strip 1
                    // starts at n = 125, which is x offset 5 and z offset 12.
                    const int n = s * kStripVertices + i;
                    TerrainVertex v{};
                    v[0] = x0 + static_cast<float>(n % kBatchX);
                    v[1] = next();
                    v[2] = z0 + static_cast<float>(n / kBatchX);
                    strip.vertices.push_back(v);
                    for (int j = 0; j < 3; ++j)
                        strip.base.push_back(static_cast<std::uint8_t>(next() * 128));
                }
                // Integer division makes the second strip start at z offset 12. With 12 + 1 added
                // below, the boxes span z offsets 0 to 13 and 12 to 25, which covers the shared
                // row 12 in both.
                const float zs = z0 + static_cast<float>(s * kBatchZ / 2);
                strip.sphere = terrain_bounds_sphere(
                    {x0, 0.0f, zs}, {x0 + kBatchX - 1, 1.0f, zs + kBatchZ / 2 + 1});
            }
            // Done once here for the flat loop, which leaves the cost of selection out of its
            // timing. The relight benchmarks select again in every frame.
            select_terrain_lights(t.lights, t.table, b.low, b.high, 4, b.selected);
            t.batches.push_back(std::move(b));
        }
    return t;
}

// Built on first use and shared by the three benchmarks, which therefore run over the same lights
// and base colours and write into the same vertices.
Terrain& terrain() {
    static Terrain t = make_terrain();
    return t;
}

// Selects lights once per batch, then narrows them per strip. The caller owns both vectors so that
// their capacity carries over from frame to frame.
void relight_frame(Terrain& t, std::vector<TerrainLight>& selected,
                   std::vector<TerrainLight>& reached) {
    for (Batch& b : t.batches) {
        select_terrain_lights(t.lights, t.table, b.low, b.high, 4, selected);
        for (Strip& strip : b.strips) {
            // Bit i of the mask stands for selected[i]. With mask 5, entries 0 and 2 are copied,
            // in that order.
            const std::uint32_t mask = terrain_reach_mask(selected, strip.sphere);
            reached.clear();
            for (std::size_t i = 0; i < selected.size(); ++i)
                if (mask & (1u << i)) reached.push_back(selected[i]);
            relight_terrain_span(reached, strip.sphere, strip.vertices.size(), strip.base,
                                 strip.vertices);
        }
    }
}

void relight(benchmark::State& state, bool memo) {
    Terrain& t = terrain();
    set_terrain_light_memo(memo);
    std::vector<TerrainLight> selected, reached;
    selected.reserve(6);
    reached.reserve(6);
    relight_frame(t, selected, reached);  // the first frame makes the scratch
    for (auto _ : state) {
        relight_frame(t, selected, reached);
        benchmark::ClobberMemory();
    }
    // The memo switch outlives this call, so it is turned off again for whatever benchmark runs
    // next.
    set_terrain_light_memo(false);
    state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_TerrainRelightMemoOff(benchmark::State& state) {
    relight(state, false);
}
void BM_TerrainRelightMemoOn(benchmark::State& state) {
    relight(state, true);
}

// The peer: the same six lights a batch selected, added per vertex with a
// plain distance falloff.
void BM_FlatSixLightLoop(benchmark::State& state) {
    Terrain& t = terrain();
    for (auto _ : state) {
        for (Batch& b : t.batches)
            for (Strip& strip : b.strips)
                for (std::size_t i = 0; i < strip.vertices.size(); ++i) {
                    TerrainVertex& v = strip.vertices[i];
                    float c[3];
                    // Starting from the base bytes rather than the last output keeps repeated
                    // frames from piling light upon light.
                    for (int j = 0; j < 3; ++j) c[j] = static_cast<float>(strip.base[3 * i + j]);
                    // Every selected light is applied to both strips without a reach mask, so the
                    // work per vertex does not depend on distance.
                    for (const TerrainLight& l : b.selected) {
                        const float dx = l.position[0] - v[0], dy = l.position[1] - v[1],
                                    dz = l.position[2] - v[2];
                        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
                        // The factor is 1 up to attenuation_start and falls in a straight line to
                        // 0 at reach. With start 2 and reach 12, a distance of 7 gives 0.5.
                        const float s = std::clamp(
                            1.0f - (d - l.attenuation_start) / (l.reach - l.attenuation_start),
                            0.0f, 1.0f);
                        for (int j = 0; j < 3; ++j) c[j] = std::min(c[j] + l.colour[j] * s, 255.0f);
                    }
                    // Rounds down to a whole step before scaling, so 128.7 becomes 1.0 and the cap
                    // of 255 becomes about 1.99.
                    for (int j = 0; j < 3; ++j) v[8 + j] = std::floor(c[j]) / 128.0f;
                }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}

BENCHMARK(BM_TerrainRelightMemoOff)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerrainRelightMemoOn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlatSixLightLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
