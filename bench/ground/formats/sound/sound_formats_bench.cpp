// The frame decoder, the mixer and the block encoder beside flat loops that do
// the same arithmetic, so the ratios show what the real code costs on top.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "qr_adpcm.h"
#include "sound_mixer.h"

namespace {

using namespace tovik::audio;

// Random QR-ADPCM frames with valid filters and shifts and no flags.
std::vector<std::uint8_t> random_frames(std::size_t count) {
    // The fixed seed gives both decode benchmarks the same bytes, since both ask for kVpkFrames
    // frames.
    std::mt19937 rng(1);
    std::vector<std::uint8_t> bytes(count * 16);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(rng());
    for (std::size_t f = 0; f < count; ++f) {
        // The high nibble is a filter from 0 to 4, which keeps it inside the five rows of coef in
        // BM_FlatFrameLoop, and the low nibble is a shift from 0 to 12. Filter 3 with shift 7
        // gives 0x37.
        bytes[f * 16] = static_cast<std::uint8_t>((rng() % 5) << 4 | rng() % 13);
        bytes[f * 16 + 1] = 0;
    }
    return bytes;
}

// 60 s of stereo at 44,100 Hz.
const std::size_t kVpkFrames = 2 * 60 * 44100 / 28;

// Decodes 189,000 frames of 28 samples in each iteration. Even frames use h[0] and odd frames
// h[1], so the two interleaved channels each keep their own history.
void BM_DecodeFrames(benchmark::State& state) {
    const auto bytes = random_frames(kVpkFrames);
    std::array<std::int16_t, 28> out{};
    for (auto _ : state) {
        // The histories start afresh in each iteration, so every pass does the same work on the
        // same input.
        AdpcmHistory h[2];
        for (std::size_t f = 0; f < kVpkFrames; ++f)
            decode_adpcm_frames(std::span(bytes).subspan(f * 16, 16), h[f & 1], out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kVpkFrames);
}
BENCHMARK(BM_DecodeFrames)->Unit(benchmark::kMillisecond);

void BM_FlatFrameLoop(benchmark::State& state) {
    const auto bytes = random_frames(kVpkFrames);
    // The weights are in 64ths, which the shift by 6 below takes out again: 60 stands for 60/64 of
    // the previous sample.
    static const std::int32_t coef[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
    std::array<std::int16_t, 28> out{};
    for (auto _ : state) {
        std::int32_t s[2][2] = {};
        for (std::size_t f = 0; f < kVpkFrames; ++f) {
            const std::uint8_t* p = bytes.data() + f * 16;
            const int filter = p[0] >> 4, shift = p[0] & 15;
            // These are references into s, so a channel's last two samples carry over to its next
            // frame, two frames further on.
            std::int32_t& s1 = s[f & 1][0];
            std::int32_t& s2 = s[f & 1][1];
            for (int i = 0; i < 28; ++i) {
                // The low nibble of a byte comes first. Moving the nibble to the top of 16 bits
                // lets the cast give it its sign, and the right shift then scales it: nibble 15
                // becomes -4096, and with shift 4 it ends as -256.
                const int d =
                    static_cast<std::int16_t>(((p[2 + i / 2] >> ((i & 1) * 4)) & 15) << 12) >>
                    shift;
                // Adding 32 before the shift by 6 rounds the prediction to the nearest whole
                // number. With filter 1, s1 = 100 and d = -256, the prediction is 6032 >> 6 = 94
                // and v is -162.
                const int v = std::clamp(
                    d + ((coef[filter][0] * s1 + coef[filter][1] * s2 + 32) >> 6), -32768, 32767);
                // s2 has to take the old s1 before s1 is overwritten. The clamped value is what
                // goes into the history, so later predictions start from the sample that was put
                // out.
                s2 = s1;
                s1 = v;
                out[i] = static_cast<std::int16_t>(v);
            }
        }
        benchmark::DoNotOptimize(out);
    }
    // Items are frames here as in BM_DecodeFrames, so the two rates can be compared directly.
    state.SetItemsProcessed(state.iterations() * kVpkFrames);
}
BENCHMARK(BM_FlatFrameLoop)->Unit(benchmark::kMillisecond);

// Half mono, half stereo, looping at 22,050 Hz; streamed clips hold a head of
// 4,096 frames and a ring of 16,384 over 10 s, as the stream reader lays them out.
Mixer mixer_of_24(bool streamed) {
    std::mt19937 rng(2);
    Mixer m;
    for (int i = 0; i < 24; ++i) {
        auto c = std::make_shared<PcmClip>();
        c->rate = 22050;
        c->channels = 1 + i % 2;
        if (streamed) {
            // The ring is 16,384 frames long while the clip claims 220,500, so samples holds only
            // part of a streamed clip. Sizes in frames are multiplied by the channel count to get
            // samples.
            c->ring_frames = 4 * 4096;
            c->total_frames = 10 * 22050;
            c->head.resize(4096 * c->channels);
            for (auto& v : c->head) v = static_cast<std::int16_t>(rng());
            c->samples.resize(c->ring_frames * c->channels);
        } else {
            c->samples.resize(22050 * c->channels);
        }
        // Fills the ring of a streamed clip or the whole second of a plain one with noise over the
        // full 16-bit range.
        for (auto& v : c->samples) v = static_cast<std::int16_t>(rng());
        m.play_clip(c, 0.5f, 0.25f, true);
    }
    return m;
}

// 200 output frames per call, about 4 ms.
void mix_calls(benchmark::State& state, Mixer& m) {
    std::vector<std::uint32_t> ended;
    std::vector<std::int16_t> out;
    for (auto _ : state) {
        // clear() keeps the vector's storage, so calls after the first can reuse it.
        out.clear();
        m.mix(ended, 200, out);
        benchmark::DoNotOptimize(out.data());
    }
}

// The mixer is built before the timed loop and lives through all iterations, so each call goes on
// from the state the last one left.
void BM_Mix24Sources(benchmark::State& state) {
    Mixer m = mixer_of_24(false);
    mix_calls(state, m);
}
BENCHMARK(BM_Mix24Sources);

void BM_Mix24StreamedSources(benchmark::State& state) {
    Mixer m = mixer_of_24(true);
    mix_calls(state, m);
}
BENCHMARK(BM_Mix24StreamedSources);

// The same multiply-adds, clamps and rounding on floats already interpolated.
void BM_FlatMixLoop(benchmark::State& state) {
    std::mt19937 rng(3);
    // Holds 24 sources of 200 stereo frames, 9,600 floats in all; source s starts at s * 400.
    std::vector<float> pre(24 * 200 * 2);
    for (auto& v : pre) v = static_cast<float>(static_cast<std::int16_t>(rng()));
    std::vector<float> acc(400);
    std::vector<std::int16_t> out(400);
    // A two-by-two gain table: g[0] and g[1] send the left input to the left and right outputs,
    // g[2] and g[3] do so for the right input. Inputs of 1000 and 2000 add 500 to the left and 750
    // to the right.
    const float g[4] = {0.5f, 0.25f, 0.0f, 0.25f};
    for (auto _ : state) {
        // The sums must start at zero, or each iteration would add to the previous mix.
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int s = 0; s < 24; ++s) {
            const float* p = pre.data() + s * 400;
            for (int i = 0; i < 200; ++i) {
                acc[2 * i] += p[2 * i] * g[0] + p[2 * i + 1] * g[2];
                acc[2 * i + 1] += p[2 * i] * g[1] + p[2 * i + 1] * g[3];
            }
        }
        // Clamping comes before the cast to 16 bits, so a sum of 40000 ends as 32767 and does not
        // wrap to a negative sample.
        for (int i = 0; i < 400; ++i)
            out[i] =
                static_cast<std::int16_t>(std::lround(std::clamp(acc[i], -32768.0f, 32767.0f)));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FlatMixLoop);

// A sine of amplitude 8000 with normal noise of deviation 3000 on top, 56,000 samples or 2,000
// whole blocks of 28. The clamp catches rare noise peaks before the cast.
std::vector<std::int16_t> encoder_input() {
    std::mt19937 rng(4);
    std::normal_distribution<double> noise(0, 3000);
    std::vector<std::int16_t> in(28 * 2000);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<std::int16_t>(
            std::clamp(8000 * std::sin(i * 0.03) + noise(rng), -32768.0, 32767.0));
    return in;
}

void BM_EncodeBlocks(benchmark::State& state) {
    const auto in = encoder_input();
    for (auto _ : state) benchmark::DoNotOptimize(encode_adpcm_blocks(in, false));
    // Items are blocks of 28 samples, 2,000 per iteration.
    state.SetItemsProcessed(state.iterations() * in.size() / 28);
}
BENCHMARK(BM_EncodeBlocks)->Unit(benchmark::kMillisecond);

void BM_Decode65TimesSameBlocks(benchmark::State& state) {
    // Encoding happens once, outside the timed loop, on the same input as BM_EncodeBlocks.
    const auto blocks = encode_adpcm_blocks(encoder_input(), false);
    std::array<std::int16_t, 28> out{};
    for (auto _ : state) {
        for (int run = 0; run < 65; ++run) {
            // Each run begins with a new history and carries it from block to block, so all 65
            // runs do equal work.
            AdpcmHistory h;
            for (std::size_t b = 0; b < blocks.size(); b += 16)
                decode_adpcm_frames(std::span(blocks).subspan(b, 16), h, out);
        }
        benchmark::DoNotOptimize(out);
    }
    // A block counts once per iteration although 65 runs decode it, so the rate is for all 65
    // decodes of a block together.
    state.SetItemsProcessed(state.iterations() * blocks.size() / 16);
}
BENCHMARK(BM_Decode65TimesSameBlocks)->Unit(benchmark::kMillisecond);

}  // namespace
