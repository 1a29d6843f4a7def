// Rendering 48 sounding voices for 200 frames (one chunk of the sound host)
// beside a flat loop that interpolates, scales and accumulates the same
// pre-decoded samples; the allocations made after warm-up are counted.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "heap_counter.h"
#include "looping_adpcm.h"
#include "nlar_voices.h"

namespace {

// Compares NlarVoices::render with a hand-written mixing loop, both producing 200 stereo frames
// from 48 voices per iteration. The setup function writes one ADPCM sample to sound RAM and points
// all voices of two 24-voice cores at it, with a different pitch for each voice of a core. The
// flat loop uses the same pitch steps and keeps its own read positions between iterations.
constexpr std::size_t kFrames = 200;

void setup(tovik::audio::NlarVoices& voices) {
    const auto data = tovik::bench::looping_adpcm();
    voices.write_sound_ram(0x1000, data.data(), data.size());
    for (std::uint16_t core = 0; core < 2; ++core) {
        for (std::uint16_t v = 0; v < 24; ++v) {
            const auto entry = [&](unsigned reg) {
                // Packs register, voice and core into one word: register 2, voice 5, core 1 gives
                // 0x20B. The voice part is at most 0x2E, so it never reaches the register bits.
                return static_cast<std::uint16_t>(reg << 8 | v << 1 | core);
            };
            voices.set_parameter(entry(0), 0x2000);
            voices.set_parameter(entry(1), 0x1800);
            voices.set_parameter(entry(2), static_cast<std::uint16_t>(3000 + 97 * v));
            voices.set_parameter(entry(3), 0x000f);
            voices.set_parameter(entry(4), 0x1fc0);
            voices.set_address(static_cast<std::uint16_t>(0x2040 + (v << 1) + core), 0x1000);
        }
        // One mask bit for each of the 24 voices; the switches follow once every voice of the core
        // has its parameters and address.
        voices.set_switch(static_cast<std::uint16_t>(24 << 8 | core), 0xffffff);
        voices.set_switch(static_cast<std::uint16_t>(26 << 8 | core), 0xffffff);
        voices.set_switch(static_cast<std::uint16_t>(21 << 8 | core), 0xffffff);
    }
}

void nlar_render_48_voices(benchmark::State& state) {
    tovik::audio::NlarVoices voices;
    setup(voices);
    std::vector<std::int16_t> out(2 * kFrames);
    voices.render(kFrames, out);  // warm-up: the mix buffer reaches its size
    const std::uint64_t before = tovik::bench::heap_allocations();
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0);
        voices.render(kFrames, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["allocations"] = static_cast<double>(tovik::bench::heap_allocations() - before);
    state.SetItemsProcessed(state.iterations() * 48 * kFrames);
}
BENCHMARK(nlar_render_48_voices);

// The same work on samples decoded beforehand: interpolation, the envelope
// and volume scaling, accumulation and the final clamp.
void flat_interpolate_48_voices(benchmark::State& state) {
    std::vector<std::int16_t> samples(64 * 28 * 4);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>((i * 7919) % 65536 - 32768);
    std::vector<std::int32_t> mix(2 * kFrames);
    std::vector<std::int16_t> out(2 * kFrames);
    std::vector<std::uint32_t> positions(48, 0), counters(48, 0);
    for (auto _ : state) {
        std::fill(mix.begin(), mix.end(), 0);
        for (std::size_t v = 0; v < 48; ++v) {
            // 4096 is one sample per output frame. Voice 0 steps by 3000: the counter goes from 0
            // to 3000, then to 6000, which moves on one sample and leaves 1904.
            const std::uint32_t step = 3000 + 97 * static_cast<std::uint32_t>(v % 24);
            std::uint32_t counter = counters[v], at = positions[v];
            std::int32_t level = 0x6000;
            for (std::size_t j = 0; j < kFrames; ++j) {
                const std::int32_t previous = samples[at % samples.size()],
                                   next = samples[(at + 1) % samples.size()];
                // Between 1000 and 2000 at counter 1904 this gives 1464; the level 0x6000 (0.75)
                // makes it 1098, and the two volumes add 549 left and 411 right.
                std::int32_t s =
                    previous + ((next - previous) * static_cast<std::int32_t>(counter) >> 12);
                s = s * level >> 15;
                mix[2 * j] += s * 0x4000 >> 15;
                mix[2 * j + 1] += s * 0x3000 >> 15;
                level -= level >> 12;
                counter += step;
                at += counter >> 12;
                counter &= 4095;
            }
            counters[v] = counter;
            positions[v] = at;
        }
        for (std::size_t k = 0; k < out.size(); ++k) {
            // Clamped only after all voices are summed: each can add up to 12288 in magnitude, so
            // 48 of them exceed 16 bits but fit the 32-bit mix.
            out[k] = static_cast<std::int16_t>(std::clamp(out[k] + mix[k], -32768, 32767));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 48 * kFrames);
}
BENCHMARK(flat_interpolate_48_voices);

}  // namespace
