// Mod audio on a 3-minute 44.1 kHz stereo file made by oggenc: our Ogg Vorbis
// decoding beside libvorbisfile's ov_read_float, our conversion to 48 kHz
// beside libsamplerate's SRC_LINEAR, and the peak heap of the step-by-step
// clip decoder beside the file and the clip. Goals: at least 0.7 of the
// peers' speed; peak memory about the file plus the clip.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <samplerate.h>
#include <vorbis/vorbisfile.h>

#include "audio_source.h"
#include "heap_counter.h"
#include "ogg_vorbis.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The 3-minute file, made once; empty when oggenc is missing.
const Bytes& three_minutes() {
    // The lambda runs on the first call only and later calls share its result, so the slow
    // synthesis and encoding happen once per process. The first call should come before a timed
    // loop, as it does in the benchmarks below.
    static const Bytes file = [] {
        // The process id keeps two runs at the same time from sharing a folder.
        const auto dir = std::filesystem::temp_directory_path() /
                         ("tovik_mod_audio_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::uint32_t rate = 44100, frames = 180 * rate;
        Bytes wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
        wav.reserve(std::size_t{frames} * 4 + 64);
        // Appends the value lowest byte first, as WAV wants it, whatever the byte order of the
        // host.
        auto u32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) wav.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        u32(16);
        // Two 16-bit fields in one write: the bytes 01 00 02 00 are format 1, PCM, and then 2
        // channels.
        u32(0x00020001);
        u32(rate);
        u32(rate * 4);
        // Again two fields: 4 bytes per stereo frame, then 16 bits per sample.
        u32(0x00100004);
        for (char c : {'d', 'a', 't', 'a'}) wav.push_back(static_cast<std::uint8_t>(c));
        u32(frames * 4);
        std::mt19937 rng(3);
        std::normal_distribution<double> noise(0, 0.03);
        for (std::uint32_t i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c) {
                const double t = double(i) / rate;
                // A tone of 220 Hz on the left and 330 Hz on the right, whose level swings between
                // 0.2 and 1.0 of its amplitude every 2 s, plus a 1760 Hz tone with a phase that
                // differs by channel, plus noise. The channels therefore differ and the signal
                // keeps changing.
                const double v = 0.3 * std::sin(2 * M_PI * (220 + 110 * c) * t) *
                                     (0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t)) +
                                 0.2 * std::sin(2 * M_PI * 1760 * t + c) + noise(rng);
                // The clamp to 1 and the factor 32000 keep every sample inside 16 bits, even with
                // a high noise peak.
                const auto s =
                    static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32000));
                wav.push_back(static_cast<std::uint8_t>(s));
                wav.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
            }
        {
            // The inner scope closes the stream, so the whole WAV is written out before oggenc
            // opens it.
            std::ofstream out(dir / "in.wav", std::ios::binary);
            out.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
        }
        const std::string command =
            "oggenc -Q -o '" + (dir / "out.ogg").string() + "' '" + (dir / "in.wav").string() + "'";
        Bytes ogg;
        // On any failure of the command ogg stays empty, which is what the benchmarks test for
        // before they run.
        if (std::system(command.c_str()) == 0) {
            std::ifstream in(dir / "out.ogg", std::ios::binary);
            ogg.assign(std::istreambuf_iterator<char>(in), {});
        }
        // The encoded bytes are in memory by now, so nothing below needs the folder.
        std::filesystem::remove_all(dir);
        return ogg;
    }();
    return file;
}

void BM_OurVorbisDecode(benchmark::State& state) {
    const Bytes& file = three_minutes();
    if (file.empty()) return state.SkipWithError("no oggenc");
    std::size_t samples = 0;
    for (auto _ : state) {
        // A new source in each iteration makes the timing cover opening the stream as well as
        // decoding it, as in the libvorbisfile benchmark.
        tovik::mods::OggVorbisSource source(file);
        const auto audio = tovik::mods::read_whole_source(source);
        samples = audio.samples.size();
        benchmark::DoNotOptimize(audio.samples.data());
    }
    // Two samples make one stereo frame. The peer reports the same counter, so a difference in
    // decoded length shows up beside the times.
    state.counters["frames"] = static_cast<double>(samples / 2);
}
BENCHMARK(BM_OurVorbisDecode)->Unit(benchmark::kMillisecond);

// A read position over bytes it does not own; both must outlive the OggVorbis_File that reads
// through them.
struct Memory {
    const Bytes* bytes;
    std::size_t at;
};

// Follows the contract of fread: it copies what is left if less than the request remains, and
// returns whole items. With 300 bytes left, a request for 8,500 single bytes returns 300 and the
// next one returns 0, the end of the file. The check on size avoids a division by zero.
std::size_t memory_read(void* out, std::size_t size, std::size_t count, void* source) {
    auto* m = static_cast<Memory*>(source);
    const std::size_t n = std::min(size * count, m->bytes->size() - m->at);
    std::memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
    return size == 0 ? 0 : n / size;
}

void BM_VorbisfileReadFloat(benchmark::State& state) {
    const Bytes& file = three_minutes();
    if (file.empty()) return state.SkipWithError("no oggenc");
    std::size_t samples = 0;
    for (auto _ : state) {
        Memory m{&file, 0};
        OggVorbis_File vf;
        // Only the read callback is given. Without a seek callback the library treats the input as
        // a plain stream, and without a close callback ov_clear leaves the Memory object alone.
        ov_callbacks callbacks{memory_read, nullptr, nullptr, nullptr};
        if (ov_open_callbacks(&m, &vf, nullptr, 0, callbacks) != 0)
            return state.SkipWithError("libvorbisfile cannot open");
        std::vector<float> out;
        // Room for the expected 15,876,000 samples and some spare, so growing the vector does not
        // weigh on the peer's time.
        out.reserve(std::size_t{2} * 180 * 44100 + 8192);  // unseekable: no ov_pcm_total
        for (;;) {
            float** pcm = nullptr;
            int section = 0;
            const long n = ov_read_float(&vf, &pcm, 4096, &section);
            // Zero is the end of the stream and a negative value an error; both end the loop.
            if (n <= 0) break;
            // The library hands out one array per channel, so the samples are interleaved here to
            // match the layout of our decoder's result. Reading pcm[1] relies on the file being
            // stereo.
            for (long i = 0; i < n; ++i) {
                out.push_back(pcm[0][i]);
                out.push_back(pcm[1][i]);
            }
        }
        // Frees the decoder state that ov_open_callbacks set up; without it each iteration would
        // leak.
        ov_clear(&vf);
        samples = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["frames"] = static_cast<double>(samples / 2);
}
BENCHMARK(BM_VorbisfileReadFloat)->Unit(benchmark::kMillisecond);

// Decodes once and keeps the result, so both conversion benchmarks read the same samples. They
// check that the file is not empty before calling this.
const tovik::mods::DecodedAudio& decoded() {
    static const tovik::mods::DecodedAudio audio = tovik::mods::decode_audio_file(three_minutes());
    return audio;
}

void BM_OurConvertTo48k(benchmark::State& state) {
    if (three_minutes().empty()) return state.SkipWithError("no oggenc");
    // Fetched before the loop, so a first-time decode stays out of the conversion's time.
    const auto& audio = decoded();
    for (auto _ : state) {
        const auto clip = tovik::mods::convert_to_clip(audio, 48000, 2, {}, 1.0f);
        benchmark::DoNotOptimize(clip.samples.data());
    }
}
BENCHMARK(BM_OurConvertTo48k)->Unit(benchmark::kMillisecond);

// SRC_LINEAR to 48 kHz, then to 16 bits as the clip holds them.
void BM_SamplerateLinear(benchmark::State& state) {
    if (three_minutes().empty()) return state.SkipWithError("no oggenc");
    const auto& audio = decoded();
    const long in_frames = static_cast<long>(audio.samples.size() / 2);
    for (auto _ : state) {
        // The vector is made inside the loop, so the peer's time includes its allocation. For
        // 7,938,000 input frames there is room for 8,640,016 output frames, 16 more than the exact
        // ratio gives.
        std::vector<float> out(static_cast<std::size_t>(in_frames * 48000.0 / 44100 + 16) * 2);
        SRC_DATA data{};
        data.data_in = audio.samples.data();
        data.data_out = out.data();
        data.input_frames = in_frames;
        data.output_frames = static_cast<long>(out.size() / 2);
        data.src_ratio = 48000.0 / 44100;
        if (src_simple(&data, SRC_LINEAR, 2) != 0) return state.SkipWithError("src_simple failed");
        // output_frames was only the capacity; output_frames_gen is what the library really
        // produced, so the unused tail is not converted.
        std::vector<short> pcm(static_cast<std::size_t>(data.output_frames_gen) * 2);
        // The length counts samples over both channels, not frames.
        src_float_to_short_array(out.data(), pcm.data(), static_cast<int>(pcm.size()));
        benchmark::DoNotOptimize(pcm.data());
    }
}
BENCHMARK(BM_SamplerateLinear)->Unit(benchmark::kMillisecond);

// The step-by-step decoder to 48 kHz stereo: the peak heap beside the file
// and the clip it fills.
void BM_ClipDecoderPeakMemory(benchmark::State& state) {
    const Bytes& file = three_minutes();
    if (file.empty()) return state.SkipWithError("no oggenc");
    double peak = 0, clip_bytes = 0;
    for (auto _ : state) {
        // The encoded file is already in memory at this point, so subtracting this baseline leaves
        // only what the decoder adds on top of it.
        const std::uint64_t before = tovik::bench::heap_in_use();
        // The peak is reset after the file has been made and before the decoder opens; otherwise
        // the larger heap used for synthesising the WAV could be reported.
        tovik::bench::reset_heap_peak();
        auto d = tovik::mods::open_audio_source(file, 48000, 2, {}, 1.0f);
        // Asks for one more second of output at a time, which is the stepwise use whose peak is of
        // interest. The last request may reach past output_frames.
        for (std::uint64_t f = 0; f < d->output_frames; f += 48000) d->decode_until(f + 48000);
        clip_bytes = static_cast<double>(d->clip->samples.size() * 2);
        peak = static_cast<double>(tovik::bench::heap_peak() - before);
        benchmark::DoNotOptimize(d->clip->samples.data());
    }
    state.counters["file_MB"] = static_cast<double>(file.size()) / (1 << 20);
    state.counters["clip_MB"] = clip_bytes / (1 << 20);
    state.counters["peak_MB"] = peak / (1 << 20);
}
// One iteration is enough, since this measures memory and the counters keep only the last pass.
BENCHMARK(BM_ClipDecoderPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
