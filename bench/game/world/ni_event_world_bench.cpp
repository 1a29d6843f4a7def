// The NI event world's per-frame step over a level-sized world of 2,000
// playing objects with looping position and rotation tracks, beside a flat
// loop doing the same Hermite evaluations on plain floats; and the checked
// row product beside a plain 4x4 product.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "console_matrix.h"
#include "ni_event_world.h"
#include "zh_rotation.h"

namespace {

constexpr int kObjects = 2000;
constexpr float kFrame = 1.0f / 60.0f;

// Four keys a second apart, looping to key 0.
tovik::PopulationTrack position_track(float offset) {
    // The first field matches the number of floats pushed per key: 10 here and 4 in
    // rotation_track, so this track ends up with 40 values.
    tovik::PopulationTrack t{10, 1.0f, {}};
    for (int k = 0; k < 4; ++k) {
        const float v = offset + static_cast<float>(k);
        // The key's time comes first, then three values that vary by key, then six constants. With
        // offset 5, key 2 begins 2, 7, 3.5, -7.
        for (float f :
             {static_cast<float>(k), v, v * 0.5f, -v, 0.5f, 0.25f, -0.5f, 0.75f, 0.1f, -0.2f})
            t.values.push_back(f);
    }
    return t;
}

tovik::PopulationTrack rotation_track(float offset) {
    tovik::PopulationTrack t{4, 1.0f, {}};
    for (int k = 0; k < 4; ++k)
        for (float f : {static_cast<float>(k), offset + 10.0f * static_cast<float>(k), 3.0f, -2.0f})
            t.values.push_back(f);
    return t;
}

// Ids run from 0x10000 to 0x107CF. The offsets repeat every 17 objects for positions and every 13
// for rotations, so neighbours do not share the same curves.
tovik::Population population(bool rotations) {
    tovik::Population p;
    for (int i = 0; i < kObjects; ++i) {
        tovik::PopulationEventObject o;
        o.id = 0x10000u + static_cast<std::uint32_t>(i);
        o.kind = 0;
        o.position_track = position_track(static_cast<float>(i % 17));
        // Without rotations, each track still exists but holds a single all-zero key, so the two
        // world benchmarks differ only in rotation data.
        for (auto& r : o.rotation_tracks)
            r = rotations ? rotation_track(static_cast<float>(i % 13))
                          : tovik::PopulationTrack{4, 0.0f, {0, 0, 0, 0}};
        o.switch_track = tovik::PopulationTrack{2, 0.0f, {}};
        o.byte_a = 1;  // starts playing
        p.event_objects.push_back(o);
    }
    return p;
}

void step_world(benchmark::State& state, bool rotations) {
    tovik::NiEventWorld world(population(rotations), tovik::NiEventWorldHost{});
    // Taking the pending output and delivering the messages come before the loop, so this setup is
    // not charged to the steps.
    world.take_pending();
    world.deliver_all();
    for (auto _ : state) {
        world.step(kFrame);
        benchmark::DoNotOptimize(world.objects().data());
    }
    // Counts objects rather than tracks, as flat_loop does, so the two item rates compare
    // directly.
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_NiStepPositionTracks(benchmark::State& state) {
    step_world(state, false);
}
BENCHMARK(BM_NiStepPositionTracks);

void BM_NiStepPositionAndRotationTracks(benchmark::State& state) {
    step_world(state, true);
}
BENCHMARK(BM_NiStepPositionAndRotationTracks);

// The peer: per object the same segment search and cubic Hermite (three
// position axes and, with rotations, three angles) on plain floats.
struct FlatTrack {
    std::vector<std::array<float, 4>> keys;  // time, value, tangent a, tangent b
    float time = 0.0f;
    float value = 0.0f;
    // Needs at least two keys with rising times, because keys[0] and keys[i + 1] are read without
    // a check.
    void step(float dt) {
        time += dt;
        std::size_t i = 0;
        while (i + 1 < keys.size() && !(keys[i][0] <= time && time < keys[i + 1][0])) ++i;
        // No segment holds the time, so it restarts at the first key and the overshoot is dropped:
        // with keys at 0 to 3, a time of 3.01 becomes 0, not 0.01.
        if (i + 1 >= keys.size()) {
            time = keys[0][0];
            i = 0;
        }
        const float c = keys[i + 1][0] - keys[i][0];
        const float s = (time - keys[i][0]) / c;
        const float s2 = s * s, s3 = s2 * s;
        // Halfway through a segment, s = 0.5 gives h00 = h01 = 0.5, h10 = 0.125 and h11 = -0.125.
        const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s;
        const float h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
        // Uses the left key's second tangent and the right key's first. Both are scaled by the
        // segment length c because s runs from 0 to 1, and the right one is subtracted, so its
        // sign is opposite to the usual Hermite form.
        value = h00 * keys[i][1] + h10 * keys[i][3] * c + h01 * keys[i + 1][1] -
                h11 * keys[i + 1][2] * c;
    }
};

void flat_loop(benchmark::State& state, int tracks_per_object) {
    // Three tracks per object make 6,000 separate curves and six make 12,000, each with its own
    // clock and key vector.
    std::vector<FlatTrack> tracks(static_cast<std::size_t>(kObjects * tracks_per_object));
    for (std::size_t n = 0; n < tracks.size(); ++n)
        for (int k = 0; k < 4; ++k)
            tracks[n].keys.push_back(
                {static_cast<float>(k), static_cast<float>(n % 17 + k), 0.5f, -0.5f});
    for (auto _ : state) {
        for (FlatTrack& t : tracks) t.step(kFrame);
        benchmark::DoNotOptimize(tracks.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_FlatHermitePosition(benchmark::State& state) {
    flat_loop(state, 3);
}
BENCHMARK(BM_FlatHermitePosition);

void BM_FlatHermitePositionAndRotation(benchmark::State& state) {
    flat_loop(state, 6);
}
BENCHMARK(BM_FlatHermitePositionAndRotation);

// The translation sits in the last row, so these matrices act on row vectors.
const tovik::ZhMatrix kA{{{0.8f, -0.6f, 0.0f, 0.0f},
                          {0.6f, 0.8f, 0.0f, 0.0f},
                          {0.0f, 0.0f, 1.0f, 0.0f},
                          {3.5f, -2.25f, 7.0f, 1.0f}}};
const tovik::ZhMatrix kB{{{0.36f, 0.48f, -0.8f, 0.0f},
                          {-0.8f, 0.6f, 0.0f, 0.0f},
                          {0.48f, 0.64f, 0.6f, 0.0f},
                          {-1.5f, 0.1f, 2.2f, 1.0f}}};

void BM_NiMultiplyRows(benchmark::State& state) {
    tovik::ZhMatrix a = kA;
    for (auto _ : state) {
        // Makes the compiler assume that a may have changed, so the product cannot be computed
        // once and moved out of the loop.
        benchmark::DoNotOptimize(a);
        tovik::ZhMatrix c = tovik::ni_multiply_rows(a, kB);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_NiMultiplyRows);

void BM_PlainMatrixProduct(benchmark::State& state) {
    tovik::ZhMatrix a = kA;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        tovik::ZhMatrix c;
        // Fills all 16 elements of c, which starts without values. For example, c[3][0] = 3.5 *
        // 0.36 + 2.25 * 0.8 + 7 * 0.48 - 1.5 = 4.92.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                c[i][j] = a[i][0] * kB[0][j] + a[i][1] * kB[1][j] + a[i][2] * kB[2][j] +
                          a[i][3] * kB[3][j];
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_PlainMatrixProduct);

}  // namespace
