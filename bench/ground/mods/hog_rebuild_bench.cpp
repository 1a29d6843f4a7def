// Rebuilding a 256 MiB HOG archive (256 members of 1 MiB at 2048-byte
// alignment) with four members replaced, beside copying the same bytes with
// memcpy into fresh memory.

#include "mod_resolve.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds one archive in memory and times two ways of producing a full-size copy of it. The archive
// is a function static, filled before the timed loop of whichever benchmark asks first. Both
// benchmarks report the source archive's size as the bytes processed in each iteration, so their
// throughputs compare directly.
constexpr std::size_t member_count = 256;
constexpr std::size_t member_size = std::size_t{1} << 20;

// Stores the value low byte first over four bytes that must already exist: 256 becomes 0, 1, 0, 0.
void put_word(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

const Bytes& big_archive() {
    static const Bytes archive = [] {
        const std::size_t table = 20;
        // The table holds one offset more than there are members, so the names start at 20 + 4 *
        // 257 = 1048.
        const std::size_t names = table + 4 * (member_count + 1);
        Bytes hog(names);
        for (std::size_t i = 0; i < member_count; ++i) {
            const std::string name = "MEMBER" + std::to_string(i) + ".BIN";
            hog.insert(hog.end(), name.begin(), name.end());
            hog.push_back(0);
        }
        const std::size_t data = hog.size();
        put_word(hog, 4, member_count);
        put_word(hog, 8, table);
        put_word(hog, 12, static_cast<std::uint32_t>(names));
        put_word(hog, 16, static_cast<std::uint32_t>(data));
        hog.resize(data + member_count * member_size);
        std::uint32_t x = 12345;
        for (std::size_t at = data; at < hog.size(); ++at) {
            x = x * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of such a generator repeat after short
            // periods.
            hog[at] = static_cast<std::uint8_t>(x >> 24);
        }
        // Offsets count from the start of the data. The extra last entry, 256 * 1048576 =
        // 268435456, marks the end, so a member's size is the next offset minus its own.
        for (std::size_t i = 0; i <= member_count; ++i) {
            put_word(hog, table + 4 * i, static_cast<std::uint32_t>(i * member_size));
        }
        return hog;
    }();
    return archive;
}

void BM_RebuildHog256MiB(benchmark::State& state) {
    const Bytes& archive = big_archive();
    // The four cover a member that grows by 100 bytes, one that halves, one that keeps its size,
    // and the last member shrinking to 10 bytes.
    const std::map<std::string, Bytes> replacements = {
        {"MEMBER3.BIN", Bytes(member_size + 100, 1)},
        {"MEMBER64.BIN", Bytes(member_size / 2, 2)},
        {"MEMBER128.BIN", Bytes(member_size, 3)},
        {"MEMBER255.BIN", Bytes(10, 4)},
    };
    for (auto _ : state) {
        const Bytes rebuilt = tovik::mods::rebuild_hog(archive, replacements);
        benchmark::DoNotOptimize(rebuilt.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive.size()));
}
BENCHMARK(BM_RebuildHog256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyHog256MiB(benchmark::State& state) {
    const Bytes& archive = big_archive();
    for (auto _ : state) {
        // new without an initialiser leaves the bytes unset, so memcpy is the only write to them;
        // a vector would first fill them with zeros.
        std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[archive.size()]);
        std::memcpy(copy.get(), archive.data(), archive.size());
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive.size()));
}
BENCHMARK(BM_MemcpyHog256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
