#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "flashlight_beam.h"

namespace {

using tovik::CombatPoint;

constexpr int kThinkers = 64;

// An owner at (10.3, 4.7, 2.1) aiming 0.5 rad to the side and 0.1 rad up, as
// a hand's attach point does: no exact zeros in the frame.
tovik::CombatMatrix attach_frame() {
    const float yaw = 0.5f, pitch = 0.1f;
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    return {{{cy, -sy, 0.02f, 0.0f},
             {sy * cp, cy * cp, sp, 0.0f},
             {-sy * sp, -cy * sp, cp, 0.0f},
             {10.3f, 4.7f, 2.1f, 1.0f}}};
}

// Where a 49-unit beam of that frame ends.
CombatPoint beam_end() {
    const tovik::CombatMatrix m = attach_frame();
    return {m[3][0] + 49.0f * m[1][0], m[3][1] + 49.0f * m[1][1], m[3][2] + 49.0f * m[1][2], 1.0f};
}

// NPCs scattered around the end of the beam.
std::vector<tovik::FlashlightThinkEntry> think_list() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> place(-40.0f, 40.0f);
    std::vector<tovik::FlashlightThinkEntry> list(kThinkers);
    for (int i = 0; i < kThinkers; ++i) {
        tovik::FlashlightThinkEntry& e = list[static_cast<std::size_t>(i)];
        e.handle = 0x100000u + static_cast<std::uint64_t>(i);
        const CombatPoint end = beam_end();
        e.position = {end[0] + place(rng), end[1] + place(rng), end[2] + place(rng) * 0.1f, 1.0f};
        e.eligible = i % 3 != 0 ? 1 : 0;
        e.object_present = 1;
    }
    return list;
}

// One lit flashlight's frame: glare, the probe through the session's
// callable (a fixed wall here), smoothing, the spot's light and the lit test
// over 64 thinkers.
void BM_FlashlightUpdate(benchmark::State& state) {
    tovik::LevelLights pool;
    pool.point_pool.resize(8);
    tovik::FlashlightState light = tovik::make_flashlight(0x100001, tovik::kLitSpotIdBase + 1);
    std::vector<tovik::GogglesEvent> events;
    tovik::switch_flashlight(light, pool, true, {{}, 40, 1}, events);
    tovik::FlashlightTuning tuning;
    tovik::FlashlightUpdateInput input;
    input.attach = attach_frame();
    input.dt = 1.0f / 30.0f;
    input.camera_position = CombatPoint{3.1f, -6.2f, 3.4f, 1.0f};
    input.beam_probe = [](const tovik::FlashlightProbeRequest&) {
        return tovik::FlashlightProbeResult{50.0f, 0, 0};
    };
    input.think_list = think_list();
    tovik::FlashlightUpdateResult result;
    for (auto _ : state) {
        tovik::update_flashlight(result, light, pool, tuning, input);
        benchmark::DoNotOptimize(result.lit.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FlashlightUpdate);

// The peer: the lit test alone as a flat squared-distance loop over the same
// 64 thinkers, the least any update has to do.
void BM_FlatLitLoop(benchmark::State& state) {
    const std::vector<tovik::FlashlightThinkEntry> list = think_list();
    const CombatPoint end = beam_end();
    const float reach = 16.84f * 16.84f;
    std::vector<std::uint64_t> lit;
    lit.reserve(kThinkers);
    for (auto _ : state) {
        lit.clear();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const float dx = list[i].position[0] - end[0];
            const float dy = list[i].position[1] - end[1];
            const float dz = list[i].position[2] - end[2];
            if (dx * dx + dy * dy + dz * dz < reach && list[i].eligible != 0) lit.push_back(i);
        }
        benchmark::DoNotOptimize(lit.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FlatLitLoop);

}  // namespace
