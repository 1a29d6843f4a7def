// 10^7 reads of weapon record words through the checked accessor, beside
// plain 4-byte loads from the same bytes (the physical limit). Goal: within
// 1.5x of the plain loads.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "weapon_database.h"

namespace {

constexpr int kReads = 10'000'000;

// 64 records with varied bytes; reads walk records and offsets like combat
// code reading fields of different weapons.
std::vector<tovik::WeaponRecord> records() {
    std::vector<tovik::WeaponRecord> out(64);
    for (std::size_t r = 0; r < out.size(); ++r)
        for (std::size_t i = 0; i < tovik::kWeaponRecordSize; ++i)
            out[r].bytes[i] = std::uint8_t(r * 31 + i * 7);
    return out;
}

std::uint64_t offset_of(int i) {
    return std::uint64_t((i * 52) % 80) * 4;
}

void BM_WeaponRecordU32(benchmark::State& state) {
    const auto recs = records();
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (int i = 0; i < kReads; ++i)
            sum += tovik::weapon_record_u32(recs[std::size_t(i) & 63], offset_of(i));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_WeaponRecordU32)->Unit(benchmark::kMillisecond);

void BM_PlainU32Loads(benchmark::State& state) {
    const auto recs = records();
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (int i = 0; i < kReads; ++i) {
            std::uint32_t v;
            std::memcpy(&v, recs[std::size_t(i) & 63].bytes.data() + offset_of(i), 4);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainU32Loads)->Unit(benchmark::kMillisecond);

}  // namespace
