// build_shadow_scene for 32 casters, 64 receivers and 8 point lights beside a
// flat loop that does the same projector matrix products (a look-at, a
// perspective frame, view x swap x frame, and each receiver box through each
// slot's clip) with plain float arithmetic. Goal: at most 3 times the flat
// loop. Compare the minimum of interleaved repetitions:
//   --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
// The counter "allocations" is the heap allocations per frame after the
// first (averaged over the run, so it also sees the benchmark's own rare
// allocations); "second_frame_allocations" counts exactly one steady frame,
// the one after the first. Goal for both: none.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "heap_counter.h"
#include "shadow_scene.h"

namespace {

using namespace tovik;

LevelLights bench_lights() {
    LevelLights lights;
    EnvRecord env;
    env.fog_start_value = 0.1f;
    env.fog_end_value = 0.9f;
    env.near_distance = 10.0f;
    env.far_distance = 300.0f;
    lights.environments.push_back(env);
    lights.current_environment = 0;
    for (int i = 0; i < 8; ++i) {
        LevelLight l;
        l.class_code = kPointLightClass;
        l.id = static_cast<std::uint32_t>(i + 1);
        l.enabled = 1;
        l.type = kPointLightTypeBit;
        l.value = 1.0f;
        l.range = 60.0f;
        l.inverse_intensity = 1.0f + 0.1f * static_cast<float>(i);
        l.position = {-28.0f + 8.0f * static_cast<float>(i), 30.0f, 12.0f, 1.0f};
        l.cosine_inner = 1.0f;
        lights.point_pool.push_back(l);
    }
    return lights;
}

struct Bench {
    ShadowWorld world;
    ShadowSceneInput input;
    Bench() {
        std::vector<ShadowReceiverInstance> receivers;
        for (int i = 0; i < 64; ++i) {
            ShadowReceiverModel m;
            m.parts.push_back({0x10, {}});
            const float x = -32.0f + 8.0f * static_cast<float>(i % 8);
            const float y = 8.0f * static_cast<float>(i / 8);
            m.bounds_min = {x, y, -0.5f, 1};
            m.bounds_max = {x + 8.0f, y + 8.0f, 0.0f, 1};
            m.surface_count = 2;
            add_filed_receiver(receivers, m, m);
        }
        ShadowParameters p;
        p.caster_cap = 4;
        world = make_shadow_world(bench_lights(), std::move(receivers), p);
        input.camera = kConsoleIdentity;
        input.camera[13] = -20.0f;
        input.camera[14] = 6.0f;
        input.half_angle = 0.6f;
        for (int i = 0; i < 32; ++i) {
            ShadowCasterInput c;
            c.transform[12] = -28.0f + 2.0f * static_cast<float>(i);
            c.transform[13] = 10.0f + 3.0f * static_cast<float>(i % 5);
            c.transform[14] = 1.0f;
            c.bounds_min = {-0.5f, -0.5f, -1, 1};
            c.bounds_max = {0.5f, 0.5f, 1, 1};
            c.two_entries_a = 1;
            c.two_entries_b = 1;
            c.casts_shadow = 1;
            input.casters.push_back(c);
        }
    }
};

void BM_BuildShadowScene(benchmark::State& state) {
    Bench b;
    ShadowSceneFrame scene;
    build_shadow_scene(b.world, scene, b.input);
    const std::uint64_t first = bench::heap_allocations();
    build_shadow_scene(b.world, scene, b.input);
    const std::uint64_t second = bench::heap_allocations() - first;
    const std::uint64_t before = bench::heap_allocations();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        build_shadow_scene(b.world, scene, b.input);
        benchmark::DoNotOptimize(scene.shadows.slots.data());
        ++frames;
    }
    state.counters["slots"] = static_cast<double>(scene.shadows.slots.size());
    state.counters["records"] = static_cast<double>(scene.shadows.records.size());
    state.counters["receivers"] = static_cast<double>(scene.shadows.receivers.size());
    state.counters["lights"] = static_cast<double>(scene.input.light_entries.size());
    state.counters["second_frame_allocations"] = static_cast<double>(second);
    state.counters["allocations"] =
        static_cast<double>(bench::heap_allocations() - before) / static_cast<double>(frames);
}
BENCHMARK(BM_BuildShadowScene);

using M = std::array<float, 16>;
using V = std::array<float, 4>;

V times(const M& m, const V& v) {
    V out{};
    for (int j = 0; j < 4; ++j) out[j] = ((m[j] * v[0] + m[4 + j] * v[1]) + m[8 + j] * v[2]) + m[12 + j] * v[3];
    return out;
}

M product(const M& a, const M& b) {  // a x b
    M out{};
    for (int i = 0; i < 4; ++i) {
        const V row = times(b, {a[4 * i], a[4 * i + 1], a[4 * i + 2], a[4 * i + 3]});
        for (int j = 0; j < 4; ++j) out[4 * i + j] = row[j];
    }
    return out;
}

// The same work as plain float: for each caster and each of its slots (as
// many as the scene made), a look-at, a frame, the clip and every receiver's
// eight corners through it.
void BM_FlatProjectorLoop(benchmark::State& state) {
    Bench b;
    ShadowSceneFrame scene;
    build_shadow_scene(b.world, scene, b.input);
    const std::vector<ShadowSlot> slots = scene.shadows.slots;
    const M swap = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    for (auto _ : state) {
        std::uint32_t listed = 0;
        for (const ShadowSlot& s : slots) {
            const ShadowCasterInput& c = b.input.casters[s.caster];
            const V p = {c.transform[12] - s.direction[0] * 10, c.transform[13] - s.direction[1] * 10,
                         c.transform[14] - s.direction[2] * 10, 1};
            const V f = s.direction;
            const V up = {0, 0, 1, 0};
            V r = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0], 0};
            const float rl = 1.0f / std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
            for (float& x : r) x *= rl;
            const V u = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0], 0};
            M view = {r[0], f[0], u[0], 0, r[1], f[1], u[1], 0, r[2], f[2], u[2], 0, 0, 0, 0, 1};
            const V t = times(view, {-p[0], -p[1], -p[2], 0});
            view[12] = t[0];
            view[13] = t[1];
            view[14] = t[2];
            const float tn = std::tan(s.cone);
            M frame{};
            frame[0] = 1.0f / (tn * 1.5f);
            frame[5] = frame[0];
            frame[10] = 2.0f;
            frame[11] = 1.0f;
            frame[14] = -3.0f;
            const M clip = product(view, product(swap, frame));
            for (const ShadowReceiver& rc : scene.input.receivers) {
                std::uint32_t all = 63;
                for (int k = 0; k < 8; ++k) {
                    const V q = times(clip, {(k & 1) ? rc.bounds_max[0] : rc.bounds_min[0],
                                             (k & 2) ? rc.bounds_max[1] : rc.bounds_min[1],
                                             (k & 4) ? rc.bounds_max[2] : rc.bounds_min[2], 1});
                    const float w = std::fabs(q[3]);
                    all &= (q[0] > w ? 1u : 0u) | (q[0] < -w ? 2u : 0u) | (q[1] > w ? 4u : 0u) |
                           (q[1] < -w ? 8u : 0u) | (q[2] > w ? 16u : 0u) | (q[2] < -w ? 32u : 0u);
                }
                listed += all == 0 ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(listed);
    }
    state.counters["slots"] = static_cast<double>(slots.size());
}
BENCHMARK(BM_FlatProjectorLoop);

}  // namespace
