// The platform reader's costs beside their peers. Its conversion to 48 kHz
// beside libsamplerate's SRC_LINEAR on a minute of 44.1 kHz stereo (goal: at
// least 0.7 of its speed). The reader's thread, queue and hand-over over a
// decoder that fills 1080p pictures and hands out sound, beside the same
// decoder called directly with the same conversion (goal: within 1.1 times).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "fake_platform_decoder.h"
#include "mod_platform_reader.h"

#ifdef TOVIK_HAVE_SAMPLERATE
#include <samplerate.h>
#endif

namespace {

constexpr std::size_t kMinute = 44100 * 60;

const std::vector<float>& minute_of_sound() {
    static const std::vector<float> frames = [] {
        std::vector<float> made(kMinute * 2);
        for (std::size_t i = 0; i < kMinute; ++i) {
            made[2 * i] = static_cast<float>(std::lround(12000 * std::sin(i * 0.031)));
            made[2 * i + 1] = static_cast<float>(std::lround(9000 * std::sin(i * 0.047)));
        }
        return made;
    }();
    return frames;
}

void BM_ResampleTo48k(benchmark::State& state) {
    std::vector<std::int16_t> out;
    for (auto _ : state) {
        tovik::mods::SoundTo48k resampler;
        resampler.rate = 44100;
        resampler.frames = minute_of_sound();
        resampler.source_ended = true;
        tovik::mods::resample_to_48k(resampler, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMinute));
}
BENCHMARK(BM_ResampleTo48k)->Unit(benchmark::kMillisecond);

#ifdef TOVIK_HAVE_SAMPLERATE
// SRC_LINEAR on the same sound scaled to floats of full scale 1, then to
// 16 bits as the reader hands them out.
void BM_SamplerateLinear(benchmark::State& state) {
    std::vector<float> in(minute_of_sound());
    for (float& v : in) {
        v /= 32768.0f;
    }
    std::vector<float> out(static_cast<std::size_t>(kMinute * 48000.0 / 44100 + 16) * 2);
    std::vector<short> pcm;
    for (auto _ : state) {
        std::vector<float> input = in;  // the peer's copy, like the reader's frames
        SRC_DATA data{};
        data.data_in = input.data();
        data.data_out = out.data();
        data.input_frames = static_cast<long>(kMinute);
        data.output_frames = static_cast<long>(out.size() / 2);
        data.src_ratio = 48000.0 / 44100;
        if (src_simple(&data, SRC_LINEAR, 2) != 0) {
            return state.SkipWithError("src_simple failed");
        }
        pcm.resize(static_cast<std::size_t>(data.output_frames_gen) * 2);
        src_float_to_short_array(out.data(), pcm.data(), static_cast<int>(pcm.size()));
        benchmark::DoNotOptimize(pcm.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMinute));
}
BENCHMARK(BM_SamplerateLinear)->Unit(benchmark::kMillisecond);
#endif

// The movie of both: 100 pictures of 1080p at 25 a second, every luma sample
// computed as a decoder computes it, and their 4 s of sound in blocks of
// 1,024 frames at 44.1 kHz.
tovik::test::FakeMovieScript bench_movie() {
    tovik::test::FakeMovieScript script;
    script.info = tovik::test::fake_info(1920, 1080);
    script.info.sound_rate = 44100;
    script.info.sound_channels = 2;
    script.textured = true;
    for (int i = 0; i < 100; ++i) {
        script.picture_times.push_back(i * 0.04);
    }
    const std::vector<std::int16_t> block = tovik::test::ramp(1024, 2, 7);
    for (int b = 0; b * 1024 < 44100 * 4; ++b) {
        script.sound.push_back({block, b * 1024 / 44100.0});
    }
    return script;
}

void BM_DecoderAlone(benchmark::State& state) {
    const tovik::test::FakeMovieScript script = bench_movie();
    auto record = std::make_shared<tovik::test::FakeMovieRecord>();
    for (auto _ : state) {
        tovik::test::FakePlatformDecoder decoder(script, record);
        tovik::movie::MovieFrame frame;
        double t = 0;
        while (decoder.read_picture(frame, t)) {
            benchmark::DoNotOptimize(frame.y.data());
        }
        tovik::mods::SoundTo48k resampler;
        resampler.rate = 44100;
        std::vector<std::int16_t> samples;
        std::vector<std::int16_t> out;
        for (;;) {
            samples.clear();
            const bool got = decoder.read_sound(samples, t);
            resampler.source_ended = !got;
            for (std::int16_t s : samples) {
                resampler.frames.push_back(s);
            }
            tovik::mods::resample_to_48k(resampler, out);
            benchmark::DoNotOptimize(out.data());
            if (!got) {
                break;
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 100));
}
BENCHMARK(BM_DecoderAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReaderOverDecoder(benchmark::State& state) {
    const tovik::movie::PlatformMovieBackend backend =
        tovik::test::fake_backend(bench_movie(), std::make_shared<tovik::test::FakeMovieRecord>());
    for (auto _ : state) {
        tovik::mods::PlatformReader reader(backend, tovik::test::empty_movie_file("bench.mp4"), 4);
        tovik::movie::MovieFrame frame;
        double t = 0;
        std::vector<std::int16_t> out;
        std::uint64_t delivered = 0;
        while (reader.pop_frame(frame, t)) {
            benchmark::DoNotOptimize(frame.y.data());
            out.clear();
            delivered += reader.take_sound(delivered, delivered + 1920, out);
        }
        while (true) {
            out.clear();
            const std::uint64_t got = reader.take_sound(delivered, delivered + 48000, out);
            if (got == 0) {
                break;
            }
            delivered += got;
        }
        benchmark::DoNotOptimize(delivered);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 100));
}
BENCHMARK(BM_ReaderOverDecoder)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
