// The cost the crash reporter adds to the program: every throw is recorded
// with its stack, and stack frames are named through the linker map.
//
// Throw: a throw and catch 8 calls deep without and with recording; the
// recording's extra cost is set beside glibc's backtrace() at the same depth
// (goal: at most 1.5 times as much).
// Lookup: 10^6 LinkerMap::lookup calls on a 100,000-entry map beside a
// plain std::upper_bound over the same addresses (goal: at most 1.2 times).

#include "crash_report.h"

#include <benchmark/benchmark.h>

#include <execinfo.h>
#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

[[gnu::noinline]] int throw_at_depth(int depth) {
    if (depth == 0) {
        throw std::runtime_error("benchmark throw");
    }
    const int result = throw_at_depth(depth - 1);
    benchmark::DoNotOptimize(result);
    return result + 1;
}

[[gnu::noinline]] int backtrace_at_depth(int depth) {
    if (depth == 0) {
        void* frames[tovik::crash::kMaxFrames];
        return backtrace(frames, static_cast<int>(tovik::crash::kMaxFrames));
    }
    const int result = backtrace_at_depth(depth - 1);
    benchmark::DoNotOptimize(result);
    return result + 1;
}

constexpr int kDepth = 8;

void throw_and_catch(benchmark::State& state, bool recording) {
    tovik::crash::set_throw_recording(recording);
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(throw_at_depth(kDepth));
        } catch (const std::runtime_error& e) {
            benchmark::DoNotOptimize(e.what());
        }
    }
    tovik::crash::set_throw_recording(false);
}

void BM_ThrowCatch(benchmark::State& state) {
    throw_and_catch(state, false);
}
BENCHMARK(BM_ThrowCatch);

void BM_ThrowCatchRecorded(benchmark::State& state) {
    throw_and_catch(state, true);
}
BENCHMARK(BM_ThrowCatchRecorded);

void BM_GlibcBacktrace(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(backtrace_at_depth(kDepth));
    }
}
BENCHMARK(BM_GlibcBacktrace);

std::string map_text(std::size_t entries) {
    std::string text = " Preferred load address is 0000000140000000\n";
    char line[128];
    for (std::size_t i = 0; i < entries; ++i) {
        std::snprintf(line, sizeof line,
                      " 0001:%08zx       function_%zu       %016llx f   object\n", i * 16, i,
                      0x140001000ull + i * 16);
        text += line;
    }
    return text;
}

std::vector<std::uint64_t> lookup_addresses() {
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> addresses(1000000);
    for (std::uint64_t& address : addresses) {
        address = 0x1000 + random() % (100000 * 16);
    }
    return addresses;
}

void BM_LinkerMapLookup(benchmark::State& state) {
    const tovik::crash::LinkerMap map = tovik::crash::LinkerMap::parse(map_text(100000));
    const std::vector<std::uint64_t> addresses = lookup_addresses();
    for (auto _ : state) {
        for (const std::uint64_t address : addresses) {
            benchmark::DoNotOptimize(map.lookup(address));
        }
    }
}
BENCHMARK(BM_LinkerMapLookup)->Unit(benchmark::kMillisecond);

// The same search and the same text, through std::upper_bound directly.
void BM_UpperBoundLookup(benchmark::State& state) {
    const tovik::crash::LinkerMap map = tovik::crash::LinkerMap::parse(map_text(100000));
    const std::vector<tovik::crash::LinkerMap::Entry>& entries = map.entries();
    const std::vector<std::uint64_t> addresses = lookup_addresses();
    for (auto _ : state) {
        for (const std::uint64_t address : addresses) {
            const auto above =
                std::upper_bound(entries.begin(), entries.end(), address,
                                 [](std::uint64_t a, const tovik::crash::LinkerMap::Entry& e) {
                                     return a < e.address;
                                 });
            std::string text;
            if (above != entries.begin()) {
                char distance[24];
                std::snprintf(distance, sizeof distance, "%llx",
                              static_cast<unsigned long long>(address - (above - 1)->address));
                text = (above - 1)->name + "+0x" + distance;
            }
            benchmark::DoNotOptimize(text);
        }
    }
}
BENCHMARK(BM_UpperBoundLookup)->Unit(benchmark::kMillisecond);

}  // namespace
