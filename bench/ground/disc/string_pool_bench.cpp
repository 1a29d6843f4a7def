// Reading a full-size string pool and the worst-case key lookups, which scan
// every entry of both pools.

#include "localization.h"
#include "string_pool.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int full_pool = 65536;

// A pool of `count` entries keyed "<prefix><n>", each with a 16-byte text.
std::vector<std::uint8_t> pool_bytes(const std::string& prefix, int count) {
    // Starts as four zero bytes for the count. Each entry then adds 36 bytes (16 key, 4 length, 16
    // text), so a full pool is 4 + 65536 * 36 = 2,359,300 bytes.
    std::vector<std::uint8_t> out(4);
    // The count is stored low byte first: 65536 is 0x10000 and gives 0, 0, 1. The fourth byte
    // stays zero, which holds for counts below 2^24.
    out[0] = static_cast<std::uint8_t>(count);
    out[1] = static_cast<std::uint8_t>(count >> 8);
    out[2] = static_cast<std::uint8_t>(count >> 16);
    for (int n = 0; n < count; ++n) {
        std::string key = prefix + std::to_string(n);
        // Zero-fills the key to its fixed 16 bytes; a longer one would be cut here.
        key.resize(16, '\0');
        out.insert(out.end(), key.begin(), key.end());
        const std::uint8_t length[4] = {16, 0, 0, 0};
        out.insert(out.end(), length, length + 4);
        std::string text = "text " + std::to_string(n);
        text.resize(16, '\0');
        out.insert(out.end(), text.begin(), text.end());
    }
    return out;
}

void BM_ParseFullPool(benchmark::State& state) {
    const auto bytes = pool_bytes("key", full_pool);
    for (auto _ : state)
        benchmark::DoNotOptimize(tovik::parse_string_pool(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseFullPool);

void BM_IdOfLastLevelKey(benchmark::State& state) {
    tovik::Localization loc(tovik::parse_string_pool(pool_bytes("c", full_pool)));
    loc.add_pool(tovik::parse_string_pool(pool_bytes("L", full_pool)));
    // This is L65535, the last entry of the pool added second.
    const std::string key = "L" + std::to_string(full_pool - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(loc.id_of(key));
}
BENCHMARK(BM_IdOfLastLevelKey);

// The pools' keys start with c or L, so the key looked up here matches none of them.
void BM_IdOfMissingKey(benchmark::State& state) {
    tovik::Localization loc(tovik::parse_string_pool(pool_bytes("c", full_pool)));
    loc.add_pool(tovik::parse_string_pool(pool_bytes("L", full_pool)));
    for (auto _ : state)
        benchmark::DoNotOptimize(loc.id_of("NotInAnyPool"));
}
BENCHMARK(BM_IdOfMissingKey);

}  // namespace
