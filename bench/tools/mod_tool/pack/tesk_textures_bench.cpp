// The handheld texture conversion of 64 PNG textures (512 x 512 plasma
// pictures, half of them with alpha) on every hardware thread beside one
// thread: the workers take one texture at a time from the shared counter, so
// the goal is at least 0.6 of linear scaling. Wall-clock time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "mod_tool_tesk_textures.h"
#include "png_image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kTextures = 64;
constexpr std::uint32_t kSide = 512;

Bytes plasma(int seed) {
    const std::string command = "convert -seed " + std::to_string(seed) + " -size " +
                                std::to_string(kSide) + "x" + std::to_string(kSide) +
                                " plasma:fractal -depth 8 rgba:- 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run ImageMagick");
    Bytes out(std::size_t(kSide) * kSide * 4);
    // On a pipe, fread waits until the buffer is full or the stream ends. A short count therefore
    // means that convert failed or wrote less than 512 x 512 x 4 = 1,048,576 bytes; its own
    // messages are discarded.
    const std::size_t n = std::fread(out.data(), 1, out.size(), pipe);
    ::pclose(pipe);
    if (n != out.size()) throw std::runtime_error("ImageMagick made no picture");
    return out;
}

const std::vector<tovik::mod_tool::PackEntry>& textures() {
    // The pictures and their PNG encoding are made once, before the first timing loop, and reused
    // for every thread count.
    static const std::vector<tovik::mod_tool::PackEntry> entries = [] {
        std::vector<tovik::mod_tool::PackEntry> list;
        for (int i = 0; i < kTextures; ++i) {
            // Eight distinct pictures, each used eight times.
            static std::vector<Bytes> pictures;
            // Filled when i is 0, with seeds 139 to 146.
            if (pictures.empty())
                for (int p = 0; p < 8; ++p) pictures.push_back(plasma(139 + p));
            tovik::Image image{kSide, kSide, pictures[i % 8]};
            // Odd textures take their blue channel as alpha. As i % 8 is odd exactly when i is,
            // pictures 1, 3, 5 and 7 always get this alpha and the other four never do.
            if (i % 2 == 1)
                for (std::size_t a = 3; a < image.rgba.size(); a += 4) image.rgba[a] = image.rgba[a - 1];
            list.push_back({"textures/T" + std::to_string(i) + ".TDX.png", tovik::write_png(image)});
        }
        return list;
    }();
    return entries;
}

void convert(benchmark::State& state) {
    const auto threads = static_cast<std::size_t>(state.range(0));
    const auto& entries = textures();
    for (auto _ : state) {
        // Each pass needs a new work object, since the workers use up the textures of the old one.
        tovik::mod_tool::TextureWork work;
        work.entries = &entries;
        work.max_size = 1024;
        for (std::size_t i = 0; i < entries.size(); ++i) work.textures.push_back(i);
        // The result slots, one per entry, exist before the first thread starts.
        work.rgba_bytes.assign(entries.size(), 0);
        work.results.assign(entries.size(), {});
        work.errors.assign(entries.size(), {});
        std::vector<std::thread> workers;
        // Starts at 1 because the calling thread works too: 4 threads mean 3 started here, and 1
        // means none, so the single-thread case pays no thread start. The std::ref makes them
        // share one work object, as std::thread would otherwise copy it.
        for (std::size_t t = 1; t < threads; ++t)
            workers.emplace_back(tovik::mod_tool::convert_textures_worker, std::ref(work));
        tovik::mod_tool::convert_textures_worker(work);
        // The threads refer to the local work object, so they must end before its results are read
        // and before it goes out of scope.
        for (std::thread& w : workers) w.join();
        benchmark::DoNotOptimize(work.results.data());
    }
    state.counters["threads"] = double(threads);
}

// hardware_concurrency may return 0 when the count is unknown, and max turns that into 1. Real
// time is needed because the default CPU time covers the calling thread alone and would miss the
// work of the others.
BENCHMARK(convert)
    ->Arg(1)
    ->Arg(2)
    ->Arg(std::max(1u, std::thread::hardware_concurrency()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
