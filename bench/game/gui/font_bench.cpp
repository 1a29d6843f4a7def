// Parsing the largest accepted font (180 glyphs, a 180 x 180 kerning table)
// and building its GuiFont, beside a memcpy of the file's bytes.

#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <vector>

#include "gui_font.h"

namespace {

// Packs the file by hand: 15 header bytes with the zero-ended name, 180 glyphs of four floats
// (2880 bytes), two more bytes and 32400 kerning bytes, 35297 in all.
std::vector<std::uint8_t> largest_font() {
    std::vector<std::uint8_t> bytes = {3, 0, 9};
    for (char c : std::string("font.tdx")) bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(0);
    bytes.push_back(0x5a);
    bytes.push_back(16);
    bytes.push_back(180);
    for (int g = 0; g < 180; ++g) {
        // The first two values step with g, so the last glyph gets 0.895 and 0.9 and stays within
        // 0 to 1.
        for (float v : {g / 200.0f, (g + 1) / 200.0f, 0.0f, 1.0f}) {
            const auto bits = std::bit_cast<std::uint32_t>(v);
            // Shifting writes the low byte first whatever the machine's own byte order.
            for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
        }
    }
    bytes.push_back(6);
    bytes.push_back(1);
    // The cast keeps the low eight bits, so i = 20 gives 260 and stores 4.
    for (int i = 0; i < 180 * 180; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 13));
    return bytes;
}

void parse_and_build_largest_font(benchmark::State& state) {
    const auto bytes = largest_font();
    for (auto _ : state) {
        const tovik::GuiFontFile file = tovik::parse_font_file(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(tovik::make_gui_font(file, 12, 256));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(parse_and_build_largest_font);

void memcpy_largest_font(benchmark::State& state) {
    const auto bytes = largest_font();
    // Allocated before the loop so that only the copy is timed.
    std::vector<std::uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(memcpy_largest_font);

}  // namespace
