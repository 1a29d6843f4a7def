// The particle draw list for 20,000 sprites in eight batches (one in four a
// heat-haze batch) through build_particle_vertices, beside a flat loop that
// writes the same vertices into arrays already grown, from the same sprites
// with the same arithmetic. Goal: the flat loop's time over the builder's at
// least 0.9. A steady frame's heap allocations are counted: the builder
// reuses the list's storage once it has grown, so the count must be 0.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "heap_counter.h"
#include "particle_draw_list.h"

namespace {

using namespace tovik;

constexpr std::uint32_t kSprites = 20000;
constexpr std::uint32_t kBatches = 8;
constexpr float kWidth = 640.0f;
constexpr float kHeight = 448.0f;

std::vector<particle::ParticleSpriteBatch> sprite_batches() {
    std::vector<particle::ParticleSpriteBatch> batches(kBatches);
    const std::uint64_t blends[4] = {0x8000000044, 0x8000000068, 0x8000000048, 0x8000000046};
    for (std::uint32_t b = 0; b < kBatches; ++b) {
        auto& batch = batches[b];
        batch.program = b % 4 == 3 ? particle::kHeatHazeProgram : 0x1000;
        batch.blend = blends[b % 4];
        for (std::uint32_t i = 0; i < kSprites / kBatches; ++i) {
            particle::ParticleSprite s;
            const auto x = static_cast<std::int32_t>((i * 37) % 600) * 16;
            const auto y = static_cast<std::int32_t>((i * 53) % 420) * 16;
            s.xy0 = {x, y};
            s.xy1 = {x + 320, y + 256};
            s.z1 = static_cast<std::int32_t>(0x800000 + i);
            s.stq0 = {0.0f, 0.0f, 1.0f + static_cast<float>(i % 7) * 0.125f};
            s.stq1 = {1.0f, 1.0f, 1.0f + static_cast<float>(i % 5) * 0.25f};
            s.colour = {0x80, static_cast<std::uint8_t>(i), 0x40, 0x60};
            s.uv0 = {0.25f, 0.5f};
            s.uv1 = {0.75f, 1.0f};
            batch.sprites.push_back(s);
        }
    }
    return batches;
}

gfx::Texture* fake_texture() {
    // Only compared and stored by the builder, never used.
    static int marker = 0;
    return reinterpret_cast<gfx::Texture*>(&marker);
}

void build_particle_vertices_20000(benchmark::State& state) {
    const auto batches = sprite_batches();
    const ParticleTextureLookup lookup = [](const particle::ParticleDefinition*) {
        return fake_texture();
    };
    ParticleDrawList list;
    build_particle_vertices(batches, lookup, true, true, kWidth, kHeight, list);  // grows it
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench::heap_allocations();
        build_particle_vertices(batches, lookup, true, true, kWidth, kHeight, list);
        allocations += bench::heap_allocations() - before;
        benchmark::DoNotOptimize(list.particle_vertices.data());
        benchmark::DoNotOptimize(list.heat_haze_vertices.data());
    }
    state.counters["allocations_per_frame"] = benchmark::Counter(
        static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kSprites);
}

// The same corners, texture coordinates and colours, written straight into
// arrays sized once, without runs, copy boxes or blend checks.
void flat_vertex_loop_20000(benchmark::State& state) {
    const auto batches = sprite_batches();
    std::vector<float> plain(kSprites * 6 * kParticleVertexFloats);
    std::vector<float> haze(kSprites * 6 * kHeatHazeVertexFloats);
    constexpr int cx[6] = {0, 1, 0, 0, 1, 1};
    constexpr int cy[6] = {0, 0, 1, 1, 0, 1};
    for (auto _ : state) {
        float* p = plain.data();
        float* h = haze.data();
        for (const auto& batch : batches) {
            const bool is_haze = batch.program == particle::kHeatHazeProgram;
            for (const auto& s : batch.sprites) {
                const float x[2] = {static_cast<float>(s.xy0[0]) / 16.0f / kWidth * 2.0f - 1.0f,
                                    static_cast<float>(s.xy1[0]) / 16.0f / kWidth * 2.0f - 1.0f};
                const float y[2] = {1.0f - static_cast<float>(s.xy0[1]) / 16.0f / kHeight * 2.0f,
                                    1.0f - static_cast<float>(s.xy1[1]) / 16.0f / kHeight * 2.0f};
                const float z =
                    static_cast<float>(static_cast<std::uint32_t>(s.z1)) * (1.0f / 16777216.0f);
                const float u[2] = {s.stq0[0] / s.stq0[2], s.stq1[0] / s.stq1[2]};
                const float v[2] = {s.stq0[1] / s.stq0[2], s.stq1[1] / s.stq1[2]};
                float colour[4];
                for (int i = 0; i < 4; ++i) colour[i] = static_cast<float>(s.colour[i]) / 128.0f;
                float*& out = is_haze ? h : p;
                for (int k = 0; k < 6; ++k) {
                    *out++ = x[cx[k]];
                    *out++ = y[cy[k]];
                    *out++ = z;
                    *out++ = u[cx[k]];
                    *out++ = v[cy[k]];
                    if (is_haze) {
                        *out++ = cx[k] == 0 ? s.uv0[0] : s.uv1[0];
                        *out++ = cy[k] == 0 ? s.uv0[1] : s.uv1[1];
                    }
                    for (int i = 0; i < 4; ++i) *out++ = colour[i];
                }
            }
        }
        benchmark::DoNotOptimize(plain.data());
        benchmark::DoNotOptimize(haze.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}

BENCHMARK(build_particle_vertices_20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(flat_vertex_loop_20000)->Unit(benchmark::kMicrosecond);

}  // namespace
