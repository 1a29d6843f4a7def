// The decode-ahead reader beside the bare decoder on the same ffmpeg-made
// 1080p stream: the reader's thread, queue and hand-over should cost next to
// nothing over decoding alone (goal: within 1.1 times). Both take the bytes
// 65,536 at a time from memory. Without the ffmpeg program the benchmarks
// report an error and skip.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mod_mpeg2_reader.h"
#include "mpeg2_decoder.h"

namespace {

constexpr int kFrames = 120;
constexpr std::size_t kReadSize = 65536;

// The stream is made on the first call and kept for both benchmarks. It stays empty if ffmpeg
// fails or its output cannot be opened.
const std::vector<std::uint8_t>& stream_1080p() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> made;
        const std::string path = "/tmp/tovik_mod_mpeg2_reader_bench.m2v";
        // -y replaces a file left at that path, and -nostdin keeps ffmpeg off the terminal. With
        // up to two B pictures in a row, coded order differs from display order, so the decoder
        // has to reorder.
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v " +
            std::to_string(kFrames) + " -c:v mpeg2video -g 12 -bf 2 -b:v 15M -f mpeg2video " + path;
        if (std::system(command.c_str()) == 0) {
            if (FILE* f = std::fopen(path.c_str(), "rb")) {
                std::uint8_t buffer[65536];
                std::size_t got;
                while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
                    made.insert(made.end(), buffer, buffer + got);
                }
                std::fclose(f);
            }
            std::remove(path.c_str());
        }
        return made;
    }();
    return bytes;
}

// Marks the benchmark as failed when there is no stream; the caller must then return without
// entering its loop.
bool have_stream(benchmark::State& state, const std::vector<std::uint8_t>& stream) {
    if (stream.empty()) {
        state.SkipWithError("ffmpeg could not make the stream");
    }
    return !stream.empty();
}

void BM_Mpeg2BareDecoder(benchmark::State& state) {
    const std::vector<std::uint8_t>& stream = stream_1080p();
    if (!have_stream(state, stream)) {
        return;
    }
    std::int64_t frames = 0;
    for (auto _ : state) {
        tovik::mpeg2::Decoder decoder;
        tovik::movie::MovieFrame frame;
        const std::span<const std::uint8_t> bytes(stream);
        for (std::size_t at = 0; at < bytes.size(); at += kReadSize) {
            // The last slice is cut to the bytes that remain, so subspan never reaches past the
            // end.
            decoder.push(bytes.subspan(at, std::min(kReadSize, bytes.size() - at)));
            // One slice may complete no picture or several, so the decoder is drained after each
            // push.
            while (decoder.take_frame(frame)) {
                ++frames;
            }
        }
        // No more bytes will come after this, so the second drain collects the pictures the
        // decoder was still holding.
        decoder.finish();
        while (decoder.take_frame(frame)) {
            ++frames;
        }
        benchmark::DoNotOptimize(frame.y.data());
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_Mpeg2BareDecoder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mpeg2ReaderThread(benchmark::State& state) {
    const std::vector<std::uint8_t>& stream = stream_1080p();
    if (!have_stream(state, stream)) {
        return;
    }
    std::int64_t frames = 0;
    for (auto _ : state) {
        // The position is held through a shared pointer so that copies of the callable advance one
        // common position, and it lives as long as any of them.
        auto position = std::make_shared<std::size_t>(0);
        // Copies as much as fits in the reader's buffer and returns the count, which is 0 once the
        // stream is used up. The stream is captured by reference, which works because it is a
        // static that outlives the reader.
        tovik::mods::ModFileSource source = [&stream, position](std::span<std::uint8_t> out) {
            const std::size_t n = std::min(out.size(), stream.size() - *position);
            std::memcpy(out.data(), stream.data() + *position, n);
            *position += n;
            return static_cast<std::uint64_t>(n);
        };
        // The same read size as the bare decoder's slices, so a difference in time does not come
        // from how the bytes are cut.
        tovik::mods::Mpeg2Reader reader(std::move(source), 4, kReadSize);
        tovik::movie::MovieFrame frame;
        // Runs until the reader has no more frames, so the time covers the whole stream.
        while (reader.pop_frame(frame)) {
            ++frames;
        }
        benchmark::DoNotOptimize(frame.y.data());
    }
    state.SetItemsProcessed(frames);
}
// The reader works on its own thread, whose CPU time the benchmark's main thread would not show,
// so both benchmarks are compared by wall time.
BENCHMARK(BM_Mpeg2ReaderThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
