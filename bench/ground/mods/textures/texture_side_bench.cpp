// The memory cap's side choice over 10,000 image footprints (one pass when
// they fit, a pass per side tried when they do not) beside a flat loop
// summing their level-0 bytes once.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "texture_memory_cap.h"

namespace {

using tovik::mods::ImageFootprint;

const std::vector<ImageFootprint>& footprints() {
    static const std::vector<ImageFootprint> all = [] {
        std::vector<ImageFootprint> made;
        std::uint32_t x = 2463534242u;
        const auto next = [&x] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x;
        };
        static constexpr std::uint32_t block_bytes[] = {0, 0, 8, 16};
        for (int i = 0; i < 10000; ++i) {
            ImageFootprint f;
            f.width = 16u << (next() % 8);  // 16 .. 2048
            f.height = 16u << (next() % 8);
            f.floor_width = 8u << (next() % 4);
            f.floor_height = 8u << (next() % 4);
            f.block_bytes = block_bytes[next() % 4];
            made.push_back(f);
        }
        return made;
    }();
    return all;
}

std::uint64_t flat_bytes(const std::vector<ImageFootprint>& all) {
    std::uint64_t total = 0;
    for (const ImageFootprint& f : all) {
        total += std::uint64_t{f.width} * f.height * 4;
    }
    return total;
}

// range(0): the cap as a fraction (in 1/16ths) of the level-0 bytes; 0 none.
void BM_ChooseTextureSide(benchmark::State& state) {
    const auto& all = footprints();
    const std::uint64_t cap = flat_bytes(all) * static_cast<std::uint64_t>(state.range(0)) / 16;
    std::uint32_t side = 0;
    for (auto _ : state) {
        const tovik::mods::SidePlan plan = tovik::mods::choose_texture_side(all, cap);
        benchmark::DoNotOptimize(plan);
        side = plan.side;
    }
    state.counters["side"] = side;
}
BENCHMARK(BM_ChooseTextureSide)->Arg(0)->Arg(4);

void BM_FlatFootprintSum(benchmark::State& state) {
    const auto& all = footprints();
    for (auto _ : state) {
        benchmark::DoNotOptimize(flat_bytes(all));
    }
}
BENCHMARK(BM_FlatFootprintSum);

}  // namespace
