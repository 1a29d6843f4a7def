// One emitter batch of 33 type-0 particles through run_particle_microprogram
// and then the plain sprite program, on the thread's machine, beside a flat
// C++ loop doing the same float operations on plain floats without the
// machine (goal: at most 3 times the flat loop). The allocation counter
// reports heap allocations per batch after the first batch on the thread
// (goal: none). Compare the minimum of interleaved repetitions:
//   --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true

#include "fp_control.h"
#include "heap_counter.h"
#include "wx1_particle_programs.h"
#include "wx1_sprite_programs.h"

#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using tovik::particle::Wx1Quad;

// Copies the bit pattern rather than converting the value, since the machine's quadwords hold raw
// 32-bit words: 1.0f becomes 0x3F800000, not 1.
std::uint32_t b(float v) {
    return std::bit_cast<std::uint32_t>(v);
}
Wx1Quad q(float x, float y, float z, float w) {
    return {b(x), b(y), b(z), b(w)};
}

// Definition block quadwords 15 to 28 of an ordinary emitter.
const std::array<Wx1Quad, 14> kDefinition = {
    q(1.0f, 2.0f, 3.0f, 0.0f),    // origin
    {200, 120, 40, b(0.8f)},      // colour base, fade
    q(0.1f, 0.9f, 0.2f, 1.0f),    // axis, size scale
    q(1.5f, 0.3f, 0.7f, 0.1f),    // age, drift factor, alpha scale, shrink
    q(0.2f, -0.1f, 0.05f, 0.0f),  // drift, no heat haze
    q(0.8f, 1.5f, 2.5f, 0.5f),    // cone cosine, speed, lifetime, birth offset
    q(0.1f, 0.4f, 0.5f, 0.4f),    // half-widths
    q(0.3f, 0.2f, 0.05f, 0.4f),  q(0.5f, 0.5f, 0.9f, 0.2f),
    q(0.9f, 0.8f, 0.6f, 0.3f),   q(1.0f, 0.7f, 0.4f, 0.5f),
    q(0.2f, 0.3f, 0.4f, 0.9f),   q(0.6f, 0.5f, 0.4f, 0.0f),  // no rotation
    q(0.1f, 0.1f, 0.1f, 0.9f),
};

// Entries 0 to 3 are matrix columns, 4 the screen scale and 5 the screen offset. The point (1, 2,
// 3) projects to (1.5, 3.1, 8.4) with w 11, which is inside the clip volume.
tovik::particle::SpriteConstants constants() {
    tovik::particle::SpriteConstants c{};
    c[0] = q(1.2f, 0.1f, 0.0f, 0.0f);
    c[1] = q(0.0f, 1.5f, 0.2f, 0.0f);
    c[2] = q(0.1f, 0.0f, 1.0f, 1.0f);
    c[3] = q(0.0f, 0.0f, 5.0f, 8.0f);
    c[4] = q(320.0f, -224.0f, 8388607.5f, 1.0f);
    c[5] = q(2048.0f, 2048.0f, 8388607.5f, 0.0f);
    c[6] = q(1.0f, 1.0f, 0.0f, 0.0f);
    return c;
}

// Must run before every batch: the seed goes into quadword 268, the same one the first position is
// read back from after the program has run.
void load(tovik::particle::Wx1Machine& m) {
    for (std::size_t k = 0; k < kDefinition.size(); ++k) m.memory[15 + k] = kDefinition[k];
    m.memory[256 + 11] = {33u | 0x8000u, 0x602F4000u, 0, 0};
    m.memory[256 + 12] = q(0.25f, 0.5f, 0.75f, 0.125f);
}

void Wx1Machine33(benchmark::State& state) {
    tovik::ScopedFpControl game_thread_bits(0x9FC0);
    const auto c = constants();
    std::vector<Wx1Quad> positions(33), colours(33), output;
    // Captures by reference, so every call refills the same vectors and only the first has to grow
    // the output list.
    auto batch = [&] {
        auto& m = tovik::particle::particle_program_state();
        load(m);
        const std::uint32_t program = tovik::particle::run_particle_microprogram(m, 256);
        // Positions occupy quadwords 268 to 300 and colours 301 to 333, so the particle count
        // written by load must stay equal to these sizes.
        for (std::size_t i = 0; i < 33; ++i) {
            positions[i] = m.quad(256 + 12 + i);
            colours[i] = m.quad(256 + 12 + 33 + i);
        }
        tovik::particle::run_sprite_microprogram(output, program, positions, colours, c);
    };
    batch();  // the thread's machine and the output list are made here
    const std::uint64_t before = tovik::bench::heap_allocations();
    for (auto _ : state) {
        batch();
        benchmark::DoNotOptimize(output.data());
    }
    // Averaged over the whole timed loop, so one stray allocation in 1000 batches shows as 0.001.
    state.counters["allocations_per_batch"] =
        static_cast<double>(tovik::bench::heap_allocations() - before) /
        static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * 33);
}
BENCHMARK(Wx1Machine33);

// The same float work as plain C++: per particle the type-0 program's
// parameter draw, cross product and normalization, placement, life fraction,
// alpha, size and colour, then the sprite's projection and corners.
struct F4 {
    float x, y, z, w;
};
// Inverse of q for float words. Words stored as integers, such as the base colour 200, do not
// survive as numbers, so FlatLoop33 writes those three as literals.
F4 f4(const Wx1Quad& v) {
    return {std::bit_cast<float>(v[0]), std::bit_cast<float>(v[1]), std::bit_cast<float>(v[2]),
            std::bit_cast<float>(v[3])};
}
F4 operator+(F4 a, F4 c) {
    return {a.x + c.x, a.y + c.y, a.z + c.z, a.w + c.w};
}
F4 operator-(F4 a, F4 c) {
    return {a.x - c.x, a.y - c.y, a.z - c.z, a.w - c.w};
}
F4 operator*(F4 a, F4 c) {
    return {a.x * c.x, a.y * c.y, a.z * c.z, a.w * c.w};
}
F4 operator*(F4 a, float s) {
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}
F4 splat(float s) {
    return {s, s, s, s};
}
F4 min1(F4 a) {
    return {std::fmin(a.x, 1.0f), std::fmin(a.y, 1.0f), std::fmin(a.z, 1.0f), std::fmin(a.w, 1.0f)};
}

void FlatLoop33(benchmark::State& state) {
    tovik::ScopedFpControl game_thread_bits(0x9FC0);
    const auto c = constants();
    std::vector<F4> pos(33), col(33);
    std::vector<std::array<std::int32_t, 8>> out(33);
    F4 d[14];
    for (int k = 0; k < 14; ++k) d[k] = f4(kDefinition[k]);
    for (auto _ : state) {
        // Rebuilt in every iteration so that each batch draws the same sequence and does identical
        // work.
        const F4 seed = f4(q(0.25f, 0.5f, 0.75f, 0.125f));
        F4 r29 = seed + splat(1.0f), r30 = r29, r28 = r29, r27 = r29 + splat(1.0f);
        float r26w = r27.w + 1.0f;
        std::uint32_t r = std::bit_cast<std::uint32_t>(r27.x) & 0x7FFFFF;
        const F4 colour = {(255.0f * 200 - 200 * d[1].w) * 0.0039f,
                           (255.0f * 120 - 120 * d[1].w) * 0.0039f,
                           (255.0f * 40 - 40 * d[1].w) * 0.0039f, d[1].w};
        // Doubled because a draw less 1.5 lies in -0.5 to 0.5. The first cosine is 0.2 * (1.25 -
        // 1.5) + 0.8 = 0.75, within 0.1 of its centre.
        const F4 half = d[6] + d[6], spread8 = d[8] + d[8];
        for (int i = 0; i < 33; ++i) {
            r29 = r29 - splat(1.5f);
            F4 v10 = r30 - splat(1.5f);
            r28 = r28 - splat(1.5f);
            const F4 p = half * r29 + d[5];
            const float sine2 = 1.0f - p.x * p.x;
            r26w -= 1.0f;
            const F4 axis = d[2];
            // Perpendicular to the axis. It is normalized further down, so that axis and cross can
            // be combined by cosine and sine into a direction on the cone.
            F4 cross = {axis.y * v10.z - axis.z * v10.y, axis.z * v10.x - axis.x * v10.z,
                        axis.x * v10.y - axis.y * v10.x, 0};
            F4 v20 = spread8 * r28;
            const float sine = std::sqrt(sine2);
            const float len2 = cross.x * cross.x + cross.y * cross.y + cross.z * cross.z;
            float v22w = d[13].w * r30.w * d[1].w;
            float v23w = r26w * d[7].w;
            v20.x += d[7].x;
            v20.y += d[7].y;
            const float inv = 1.0f / std::sqrt(len2);
            r27 = F4{r27.y, r27.z, r27.w, r27.x} * 5.0f + splat(1.0f);
            // A 23-bit feedback shift register: the new low bit is bit 22 xor bit 4 of the old
            // value. From 0x400010 both bits are set and cancel, giving 0x20.
            for (int k = 0; k < 17; ++k) {
                r ^= std::bit_cast<std::uint32_t>(r27.x) & 0x7FFFFF;
                r = ((r << 1) & 0x7FFFFF) | (((r >> 22) ^ (r >> 4)) & 1u);
            }
            // Puts the 23 bits under the exponent of 1.0, giving a float from 1 up to but not
            // including 2; 0x400000 gives 1.5. The next particle draws from it.
            r30 = r29 = r28 = splat(std::bit_cast<float>(r | 0x3F800000u));
            cross = cross * inv;
            const float life = 1.0f / p.z;
            v10 = axis * p.x + cross * sine;
            v20.y *= d[3].y;
            v10 = v10 * p.y + d[4] * v20.y;
            v23w += d[7].z;
            v10 = v10 * v20.x + cross * v23w + d[0];
            // Age less birth offset, held between 0.0001 and the lifetime, as a fraction of that
            // lifetime. The first particle gives (1.5 - 0.2) / 2.75, about 0.47.
            float t = std::fmin(std::fmax(d[3].x - p.w, 0.0001f), p.z) * life;
            const F4 v12 = {t, 1.0f - t, t, 1.0f - t};
            F4 v14 = d[9] * v12;
            // The order matters: w is capped first, y is scaled by that capped w, and only then is
            // w rebuilt from both.
            v14.w = std::fmin(d[13].w, v14.x);
            v14.y *= v14.w;
            v14.w = std::fmin(v14.w, v14.y) * v20.z + v14.w;
            // Weights are capped at 1 so that the blends below, of the form a * w + b - b * w,
            // cannot run past a.
            const F4 v17 = min1(d[10] * v12);
            const float size =
                (d[9].w - d[9].w * v17.w + v17.z * d[0].w) * v20.w + v17.w * 2.0f - v17.w * d[3].w;
            F4 v13 = (d[13] * v17.x + d[11] - d[11] * v17.x) * v17.y + d[12] - d[12] * v17.y;
            v13 = v13 * d[1].w - v13 * v22w + colour;
            // The size travels in the position's w, is scaled along with it, and is read as p.w by
            // the projection loop.
            v10.w = size;
            pos[i] = v10 * d[2].w;
            col[i] = {v13.x, v13.y, v13.z, v14.w * 255.0f - v14.w * d[3].z};
        }
        const F4 m0 = f4(c[0]), m1 = f4(c[1]), m2 = f4(c[2]), m3 = f4(c[3]), scale = f4(c[4]),
                 offset = f4(c[5]);
        for (int i = 0; i < 33; ++i) {
            const F4 p = pos[i];
            const F4 h = m0 * p.x + m1 * p.y + m2 * p.z + m3;
            // Only recorded as a flag in the output; an outside particle is still projected, so
            // the work per particle does not vary.
            const bool outside = std::fabs(h.x) > std::fabs(h.w) ||
                                 std::fabs(h.y) > std::fabs(h.w) || std::fabs(h.z) > std::fabs(h.w);
            const float qv = 1.0f / h.w;
            const F4 centre = offset + h * scale * qv;
            // The y half-size is negated because the y scale is negative: -p.w * -224 is positive
            // for a positive size, which keeps lo the smaller corner while w is positive.
            const F4 half_size = F4{p.w, -p.w, 0, 0} * scale * qv;
            const F4 lo = centre - half_size, hi = centre + half_size;
            out[i] = {static_cast<std::int32_t>(lo.x), static_cast<std::int32_t>(lo.y),
                      static_cast<std::int32_t>(lo.z), outside ? 1 : 0,
                      static_cast<std::int32_t>(hi.x), static_cast<std::int32_t>(hi.y),
                      static_cast<std::int32_t>(hi.z), static_cast<std::int32_t>(qv)};
        }
        // Both results are made observable; otherwise the compiler could drop the colour work,
        // which nothing else reads.
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(col.data());
    }
    state.SetItemsProcessed(state.iterations() * 33);
}
BENCHMARK(FlatLoop33);

}  // namespace
