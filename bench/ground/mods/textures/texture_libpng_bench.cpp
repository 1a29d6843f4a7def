// The peer of the level's replacement PNGs: libpng's simplified reader
// decoding the same 64 files to RGBA on as many threads as the level uses.

#include <benchmark/benchmark.h>
#include <png.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "texture_bench_png.h"

namespace {

using tovik::mods_bench::BenchLevel;

// Decodes one PNG in two steps: the begin call reads the header into image, then the finish call
// writes the pixels into rgba. On a false result rgba may be empty or partly written.
bool libpng_decode(const std::filesystem::path& path, std::vector<std::uint8_t>& rgba) {
    png_image image;
    // libpng's simplified API expects a zeroed struct with the version set before the begin call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.string().c_str()) == 0) {
        return false;
    }
    // The format has to be set before PNG_IMAGE_SIZE, which works from it: a 512x512 file needs
    // 512 * 512 * 4 = 1,048,576 bytes.
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

void BM_LevelPngsLibpng(benchmark::State& state) {
    const BenchLevel& level = tovik::mods_bench::bench_level();
    const std::size_t threads = tovik::mods_bench::level_decode_threads(level.pngs.size());
    for (auto _ : state) {
        std::vector<std::vector<std::uint8_t>> images(level.pngs.size());
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        const auto work = [&] {
            // Each increment hands out a different index, so images[i] has a single writer and
            // needs no lock.
            for (std::size_t i = next++; i < level.pngs.size(); i = next++) {
                if (!libpng_decode(level.pngs[i], images[i])) {
                    failed = true;
                }
            }
        };
        std::vector<std::thread> workers;
        // Counts from 1 because the calling thread also runs work: 4 threads means 3 workers.
        for (std::size_t i = 1; i < threads; ++i) {
            workers.emplace_back(work);
        }
        work();
        for (std::thread& worker : workers) {
            worker.join();
        }
        if (failed) {
            state.SkipWithError("libpng could not decode a file");
            break;
        }
        state.PauseTiming();
        images.clear();
        state.ResumeTiming();
    }
    state.counters["threads"] = static_cast<double>(threads);
}
BENCHMARK(BM_LevelPngsLibpng)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
