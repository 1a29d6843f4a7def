// Parsing a 4 MiB script image beside a flat pass that reads every word of
// the same bytes (little-endian, byte by byte) and sums them.

#include <benchmark/benchmark.h>

#include "script_image_writer.h"

namespace {

// Fills a script image with repeated push, add and jump code up to 64 words short of 4 MiB, then
// times parse_script_image and a plain word sum over identical bytes. The image is built before
// timing starts and is parsed, not run. A new function begins only when a pass starts at an exact
// multiple of 4096 words. Each label is named after the position behind its add, because the
// argument is evaluated after the chained calls before it.
std::vector<std::uint8_t> big_image() {
    tovik::test::ScriptBuilder s;
    const std::size_t words = (4u << 20) / 4 - 64;
    std::size_t function_count = 0;
    while (s.here() + 8 < words) {
        if (s.here() % 4096 == 0) {
            s.function("f" + std::to_string(function_count++), {}, tovik::kTypeNone);
        }
        s.push_int(7).op(tovik::ScriptOp::add).label("l" + std::to_string(s.here()));
        s.jump("l" + std::to_string(s.here()));
    }
    return s.image();
}

void ParseImage(benchmark::State& state) {
    const std::vector<std::uint8_t> image = big_image();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovik::parse_script_image(image));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(ParseImage)->Unit(benchmark::kMillisecond);

void FlatWordPass(benchmark::State& state) {
    const std::vector<std::uint8_t> image = big_image();
    for (auto _ : state) {
        std::uint32_t sum = 0;
        // A tail shorter than four bytes is left out; the bytes 78 56 34 12 add 0x12345678, and
        // the unsigned sum may wrap.
        for (std::size_t i = 0; i + 4 <= image.size(); i += 4) {
            sum += static_cast<std::uint32_t>(image[i]) |
                   (static_cast<std::uint32_t>(image[i + 1]) << 8) |
                   (static_cast<std::uint32_t>(image[i + 2]) << 16) |
                   (static_cast<std::uint32_t>(image[i + 3]) << 24);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(FlatWordPass)->Unit(benchmark::kMillisecond);

}  // namespace
