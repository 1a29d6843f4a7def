// Demultiplexing an MVX program stream beside a plain copy of the same
// bytes: each byte is copied at most twice, so the demultiplexer should stay
// within about three times memcpy.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "mvx_demux.h"

namespace {

constexpr size_t kFileBytes = 256u << 20;
constexpr size_t kPushBytes = 32768;  // the disc movies' read chunk

// Packs of a 2,048-byte video PES and a 1,024-byte audio PES.
const std::vector<uint8_t>& mvx_file() {
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> out;
        out.reserve(kFileBytes + 4096);
        uint8_t fill = 0;
        while (out.size() < kFileBytes) {
            const uint8_t pack[] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
            out.insert(out.end(), std::begin(pack), std::end(pack));
            const uint8_t video[] = {0, 0, 1, 0xE0, 0x08, 0x03, 0x81, 0, 0};
            out.insert(out.end(), std::begin(video), std::end(video));
            out.insert(out.end(), 2048, ++fill);
            const uint8_t audio[] = {0, 0, 1, 0xBD, 0x04, 0x07, 0x81, 0, 0, 0xFF, 0xA0, 0, 0};
            out.insert(out.end(), std::begin(audio), std::end(audio));
            out.insert(out.end(), 1024, ++fill);
        }
        out.insert(out.end(), {0, 0, 1, 0xB9});
        return out;
    }();
    return file;
}

void BM_MvxDemux256MiB(benchmark::State& state) {
    const std::vector<uint8_t>& file = mvx_file();
    for (auto _ : state) {
        tovik::movie::ProgramStreamDemuxer demux;
        size_t out = 0;
        for (size_t at = 0; at < file.size(); at += kPushBytes) {
            demux.push(
                std::span<const uint8_t>(file.data() + at, std::min(kPushBytes, file.size() - at)));
            out += demux.video_bytes.size() + demux.audio_bytes.size();
            demux.video_bytes.clear();
            demux.audio_bytes.clear();
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_MvxDemux256MiB)->Unit(benchmark::kMillisecond);

void BM_Memcpy256MiB(benchmark::State& state) {
    const std::vector<uint8_t>& file = mvx_file();
    std::vector<uint8_t> copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_Memcpy256MiB)->Unit(benchmark::kMillisecond);

}  // namespace
