// clip_box_flags on 100,000 random boxes, clip matrices and object
// transforms beside a plain float eight-corner test of the same boxes (the
// corners through the same matrices, their codes against |w| and the largest
// z), on the game thread's control bits. Goal: at most 2 times the plain
// test. Compare the minimum of interleaved repetitions:
//   --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true

#include "box_clip_flags.h"
#include "fp_control.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// One test case, with both matrices and the box corners drawn beforehand so that neither benchmark
// times the generator.
struct Box {
    tovik::ConsoleMatrix clip;
    tovik::ClipObject object;
    std::array<float, 3> lo, hi;
};

// The fixed seed gives the same boxes on every run. The top 24 bits of the state fit a float
// exactly and map to -2 up to but not including 2; 8388608 gives 0.
std::vector<Box> boxes() {
    std::uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return -2.0f + 4.0f * static_cast<float>(state >> 8) / 16777216.0f;
    };
    std::vector<Box> out(100000);
    for (Box& b : out) {
        for (float& v : b.clip) v = next();
        for (float& v : b.object.transform) v = next();
        b.object.has_transform = next() > 0.0f;
        for (int k = 0; k < 3; ++k) {
            b.lo[k] = next();
            // Adding a magnitude keeps hi at or above lo on each axis.
            b.hi[k] = b.lo[k] + std::fabs(next());
        }
    }
    return out;
}

const std::vector<Box> kBoxes = boxes();

// Multiplies a row vector by the matrix, so elements 12 to 14 act as the translation when v[3] is
// 1.
std::array<float, 4> times(const tovik::ConsoleMatrix& m, const std::array<float, 4>& v) {
    std::array<float, 4> out{};
    for (int j = 0; j < 4; ++j) {
        out[j] = ((m[j] * v[0] + m[4 + j] * v[1]) + m[8 + j] * v[2]) + m[12 + j] * v[3];
    }
    return out;
}

std::uint64_t plain_clip(const Box& b) {
    tovik::ConsoleMatrix e = b.clip;
    if (b.object.has_transform) {
        for (int i = 0; i < 4; ++i) {
            // Each transform row goes through the clip matrix, which makes e the product transform
            // times clip. Corners then need one multiplication instead of two.
            const auto row =
                times(b.clip, {b.object.transform[4 * i], b.object.transform[4 * i + 1],
                               b.object.transform[4 * i + 2], b.object.transform[4 * i + 3]});
            for (int j = 0; j < 4; ++j) e[4 * i + j] = row[j];
        }
    }
    // A bit survives in all only if the eight corners share it, and is set in any if one corner
    // has it.
    unsigned all = 63, any = 0;
    float zmax = -3.4e38f;
    for (int k = 0; k < 8; ++k) {
        // The bits of k choose the corner: k = 5 takes hi x, lo y and hi z.
        const auto p = times(e, {(k & 1) ? b.hi[0] : b.lo[0], (k & 2) ? b.hi[1] : b.lo[1],
                                 (k & 4) ? b.hi[2] : b.lo[2], 1.0f});
        const float w = std::fabs(p[3]);
        unsigned code = 0;
        // Each axis owns two bits, the lower for above w and the upper for below -w. A z below -w
        // therefore sets 2 << 4 = 32, the bit tested for result 4.
        for (int c = 0; c < 3; ++c) {
            if (p[c] > w) code |= 1u << (2 * c);
            if (-w > p[c]) code |= 2u << (2 * c);
        }
        all &= code;
        any |= code;
        zmax = std::max(zmax, p[2]);
    }
    const std::uint64_t depth = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(-zmax))
                                << 32;
    // The order matters: a box wholly beyond one plane gives 128 even if bit 32 is set too. Then
    // come 4 for a corner below -w in z, 2 for another crossing and 1 for none.
    return depth | (all != 0 ? 128u : (any & 32u) ? 4u : any ? 2u : 1u);
}

void ClipBoxPlain(benchmark::State& state) {
    // Both benchmarks hold the same control bits for their whole loop, so the two timings differ
    // by the test alone.
    tovik::ScopedFpControl game_thread_bits(0x9FC0);
    for (auto _ : state) {
        for (const Box& b : kBoxes) benchmark::DoNotOptimize(plain_clip(b));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBoxes.size()));
}
BENCHMARK(ClipBoxPlain)->Unit(benchmark::kMillisecond);

void ClipBoxFlags(benchmark::State& state) {
    tovik::ScopedFpControl game_thread_bits(0x9FC0);
    for (auto _ : state) {
        for (const Box& b : kBoxes) {
            benchmark::DoNotOptimize(tovik::clip_box_flags(b.clip, 0.0f, b.lo, b.hi, b.object));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBoxes.size()));
}
BENCHMARK(ClipBoxFlags)->Unit(benchmark::kMillisecond);

}  // namespace
