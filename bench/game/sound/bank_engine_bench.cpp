// The bank engine's play path and tick over a synthetic bank of eight sounds
// (two tones each, the second after a delay), counting the allocations made
// once the engine has warmed up, beside the voice model's render of the same
// 200-frame chunks the host runs one tick for.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bank_engine.h"
#include "bank_engine_addresses.h"
#include "heap_counter.h"
#include "looping_adpcm.h"
#include "nlar_voices.h"

namespace {

namespace map = tovik::snd743::addresses;
using tovik::snd743::BankEngine;

constexpr std::uint32_t kHead = 0x30000;
constexpr std::uint32_t kSounds = 8;
constexpr std::size_t kFrames = 200;

void put(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::vector<std::uint8_t> bank_file(std::uint32_t sample_bytes) {
    const std::size_t sounds = 64, grains = sounds + 12 * kSounds, tones = grains + 3 * 8 * kSounds;
    std::vector<std::uint8_t> head(tones + 20 * kSounds);
    std::memcpy(head.data(), "SBlk", 4);
    head[8] = 4;
    put(head, 22, kSounds, 2);
    put(head, 24, 3 * kSounds, 2);
    put(head, 28, static_cast<std::uint32_t>(sounds), 4);
    put(head, 32, static_cast<std::uint32_t>(grains), 4);
    put(head, 44, sample_bytes, 4);
    put(head, 52, static_cast<std::uint32_t>(tones), 4);
    for (std::uint32_t n = 0; n < kSounds; ++n) {
        const std::size_t s = sounds + 12 * n;
        head[s] = 100;
        put(head, s + 2, 45 * n, 2);
        head[s + 4] = 3;
        put(head, s + 8, 24 * n, 4);
        const std::size_t g = grains + 24 * n;
        put(head, g, (20 * n) | (1u << 24), 4);      // a tone at once
        put(head, g + 8, (20 * n) | (1u << 24), 4);  // another after 3 ticks
        put(head, g + 12, 3, 2);
        put(head, g + 16, 0, 4);  // nothing, 40 ticks on
        put(head, g + 20, 40, 2);
        const std::size_t t = tones + 20 * n;
        head[t] = 64;
        head[t + 1] = 110;
        head[t + 2] = static_cast<std::uint8_t>(55 + n);
        put(head, t + 4, 30 * n, 2);
        put(head, t + 10, 0x000f, 2);
        put(head, t + 12, 0x1fc0, 2);
    }
    std::vector<std::uint8_t> file(24 + head.size());
    put(file, 0, 3, 4);
    put(file, 4, 2, 4);
    put(file, 8, 24, 4);
    put(file, 12, static_cast<std::uint32_t>(head.size()), 4);
    std::memcpy(file.data() + 24, head.data(), head.size());
    return file;
}

struct Rig {
    tovik::audio::NlarVoices voices;
    tovik::snd743::VolumeState volumes;
    BankEngine engine{0, {}, 0, {}, voices, volumes};
    std::vector<std::int16_t> out = std::vector<std::int16_t>(2 * kFrames);
    std::uint32_t played = 0, chunks = 0;

    Rig() {
        engine.write_u32(map::kGrainHandlerTable + 4, 0x4a08);
        engine.write_u32(map::kGrainHandlerTable, 0x5040);
        for (std::uint32_t i = 0; i < 250; ++i) {
            engine.write_u16(map::kRandomTable + 2 * i, static_cast<std::uint16_t>(i * 40503u + 1));
        }
        engine.reset_voices();
        engine.reset_sound_ram();
        const auto data = tovik::bench::looping_adpcm();
        engine.load_bank(bank_file(static_cast<std::uint32_t>(data.size())), kHead);
        voices.write_sound_ram(engine.read_u32(kHead + 36), data.data(), data.size());
        engine.write_u32(map::kHostCommandArea, kHead);
        engine.write_u8(map::kHostCommandArea + 40, 3);
    }
    void play() {
        engine.write_u16(map::kHostCommandArea + 16,
                         static_cast<std::uint16_t>(played++ % kSounds));
        engine.play(map::kHostCommandArea);
    }
    // One chunk of the host: a play every fourth chunk, one tick.
    void chunk() {
        if (chunks++ % 4 == 0) play();
        engine.tick();
    }
};

void bank_engine_play_and_tick(benchmark::State& state) {
    Rig rig;
    for (int i = 0; i < 1000; ++i) rig.chunk();  // warm-up: the error list has grown
    const std::uint64_t before = tovik::bench::heap_allocations();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) rig.chunk();
    }
    state.counters["allocations"] = static_cast<double>(tovik::bench::heap_allocations() - before);
    state.counters["errors"] = static_cast<double>(rig.engine.error_codes().size());
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(bank_engine_play_and_tick)->Unit(benchmark::kMicrosecond);

// The voice model's render of the same 1,000 chunks with the voices those
// plays keep sounding.
void bank_engine_chunks_rendered(benchmark::State& state) {
    Rig rig;
    for (int i = 0; i < 1000; ++i) {
        rig.chunk();
        rig.voices.render(kFrames, rig.out);
    }
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            rig.chunk();
            std::fill(rig.out.begin(), rig.out.end(), 0);
            rig.voices.render(kFrames, rig.out);
            benchmark::DoNotOptimize(rig.out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(bank_engine_chunks_rendered)->Unit(benchmark::kMicrosecond);

}  // namespace
