// The frame's GOB glows over the real-size level's field of crates: 2,000
// glowing crates in 40 rows of 50 behind the start, seen from the player's
// place looking ahead (the crates behind the camera, the real-size level's
// usual view) and turned round to look over the field. The pass through the
// index the level files once beside the same pass clipping every record's
// box, the frame draw's way before the index. Both give the same glows (the
// setup checks it); the index should leave the pass a small part of the
// full clip where the view holds few crates, and not cost more where it
// holds many.

#include "gob_glows.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "level_object_hooks.h"
#include "scene_draw_order.h"

namespace {

using namespace tovik;
using namespace tovik::play;

constexpr std::size_t kCrates = 2000;

struct CrateField {
    std::vector<SceneObjectRecord> objects;
    std::vector<GobGlowRecord> records;
    LevelGobGlows glows;
};

CrateField crate_field() {
    CrateField field;
    for (std::size_t i = 0; i < kCrates; ++i) {
        SceneObjectRecord object;
        object.list_id = 0x20f0;
        object.bounds_min = {-0.5f, -0.5f, 0.0f};
        object.bounds_max = {0.5f, 0.5f, 1.0f};
        const float x = -45.0f + 1.8f * static_cast<float>(i % 50);
        const float y = -45.0f + static_cast<float>(i / 50);
        object.placement = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
        field.objects.push_back(object);
        GobGlowRecord record;
        record.scene_object = i;
        record.texture_count = 1;
        record.texture_id = 0;
        record.texture_read = true;
        field.records.push_back(record);
    }
    field.glows.records = field.records;
    index_gob_glows(field.glows, field.objects, {});
    return field;
}

// The player's camera a little behind and above the start, looking along
// heading `yaw` (0: ahead, along +y), z up.
ConsoleMatrix wide_view(float yaw) {
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(-0.2f), sp = std::sin(-0.2f);
    CameraFrame frame;
    const std::array<float, 4> forward{-sy * cp, cy * cp, sp, 0};
    const std::array<float, 4> right{cy, sy, 0, 0};
    const std::array<float, 4> up{sy * sp, -cy * sp, cp, 0};
    frame.view = {{right, forward, up, {0.0f, -3.0f, 2.0f, 1}}};
    frame.fov = 1.0f;
    return frame_view_planes(frame, 640, 480).wide;
}

float yaw_of(const benchmark::State& state) { return state.range(0) == 0 ? 0.0f : 3.14159265f; }

void count_glows(benchmark::State& state, const GobGlowFrame& frame) {
    state.counters["glows"] = static_cast<double>(frame.pass0.size() + frame.pass1.size());
}

void BM_GobGlowsIndexed(benchmark::State& state) {
    CrateField field = crate_field();
    const ConsoleMatrix wide = wide_view(yaw_of(state));
    const GobGlowFrame all = build_gob_glows(field.records, field.objects, wide, 0, 1);
    const GobGlowFrame indexed =
        build_gob_glows(field.records, field.objects, wide, 0, 1, &*field.glows.index, &field.glows.seen);
    if (indexed.pass0_entries != all.pass0_entries || indexed.pass0.size() != all.pass0.size()) {
        state.SkipWithError("The index's glows are not the full clip's.");
        return;
    }
    for (auto _ : state) {
        GobGlowFrame frame =
            build_gob_glows(field.records, field.objects, wide, 0, 1, &*field.glows.index, &field.glows.seen);
        benchmark::DoNotOptimize(frame);
    }
    count_glows(state, indexed);
    state.counters["clipped"] = static_cast<double>(field.glows.seen.size());
}
BENCHMARK(BM_GobGlowsIndexed)->ArgNames({"turned"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_GobGlowsFullClip(benchmark::State& state) {
    const CrateField field = crate_field();
    const ConsoleMatrix wide = wide_view(yaw_of(state));
    GobGlowFrame last;
    for (auto _ : state) {
        GobGlowFrame frame = build_gob_glows(field.records, field.objects, wide, 0, 1);
        benchmark::DoNotOptimize(frame);
        last = std::move(frame);
    }
    count_glows(state, last);
    state.counters["clipped"] = static_cast<double>(field.records.size());
}
BENCHMARK(BM_GobGlowsFullClip)->ArgNames({"turned"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
