// Cost of console memory accesses: the sparse image in its open and sealed
// modes against a flat byte array doing the same accesses (the physical limit).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "level_load_memory.h"

namespace {

constexpr std::uint32_t kBase = 0x00400000;
constexpr std::uint32_t kSpan = 256 * 1024;  // a working set of console data

// A fixed pseudo-random walk of addresses inside the working set, aligned to
// the access size (console fields are naturally aligned).
std::vector<std::uint32_t> addresses(std::uint32_t size) {
    std::vector<std::uint32_t> out(4096);
    std::uint32_t x = 12345;
    for (auto& a : out) {
        x = x * 1664525u + 1013904223u;
        a = kBase + ((x >> 8) % kSpan) / size * size;
    }
    return out;
}

// `step` 4 writes every byte of the working set; step 8 leaves every other
// word unwritten, so no page is ever fully written.
tovik::LevelLoadMemory seeded(bool sealed, std::uint32_t step = 4) {
    tovik::LevelLoadMemory m;
    for (std::uint32_t a = 0; a < kSpan; a += step) m.write(kBase + a, 4, a);
    m.sealed = sealed;
    return m;
}

// The timed loops; `size` is a run-time value or, as translated code passes
// it (every call site names its field's size), a compile-time constant.
template <typename Size>
void run_reads(benchmark::State& state, tovik::LevelLoadMemory& m,
               const std::vector<std::uint32_t>& list, Size size) {
    std::uint32_t sum = 0;
    for (auto _ : state) {
        for (std::uint32_t a : list) sum += m.read(a, size);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}

template <typename Size>
void run_writes(benchmark::State& state, tovik::LevelLoadMemory& m,
                const std::vector<std::uint32_t>& list, Size size) {
    std::uint32_t v = 0;
    for (auto _ : state) {
        for (std::uint32_t a : list) m.write(a, size, ++v);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}

template <std::uint32_t size>
using Fixed = std::integral_constant<std::uint32_t, size>;

void BM_ImageRead(benchmark::State& state) {
    const auto size = static_cast<std::uint32_t>(state.range(0));
    auto m = seeded(state.range(1) != 0);
    run_reads(state, m, addresses(size), size);
}

void BM_ImageWrite(benchmark::State& state) {
    const auto size = static_cast<std::uint32_t>(state.range(0));
    auto m = seeded(state.range(1) != 0);
    run_writes(state, m, addresses(size), size);
}

template <std::uint32_t size>
void BM_ImageReadFixed(benchmark::State& state) {
    auto m = seeded(state.range(0) != 0);
    run_reads(state, m, addresses(size), Fixed<size>{});
}

template <std::uint32_t size>
void BM_ImageWriteFixed(benchmark::State& state) {
    auto m = seeded(state.range(0) != 0);
    run_writes(state, m, addresses(size), Fixed<size>{});
}

// Open image whose pages are only half written (sparse console structures):
// accesses take the presence check of the second inline step.
void BM_ImageReadPartialPages(benchmark::State& state) {
    auto m = seeded(false, 8);
    run_reads(state, m, addresses(4), Fixed<4>{});
}

void BM_ImageWritePartialPages(benchmark::State& state) {
    auto m = seeded(false, 8);
    run_writes(state, m, addresses(8), Fixed<4>{});  // written words only
}

// A fresh image per translated block: create it, seed a few fields on
// scattered pages (Arg: how many pages), seal it, read them back. Shows what
// creating an image and touching a page for the first time cost.
void BM_ImageFreshSeeded(benchmark::State& state) {
    const auto pages = static_cast<std::uint32_t>(state.range(0));
    std::uint32_t sum = 0;
    for (auto _ : state) {
        tovik::LevelLoadMemory m;
        for (std::uint32_t p = 0; p < pages; ++p) {
            for (std::uint32_t a = 0; a < 64; a += 4) m.write(kBase + p * 0x11000 + a, 4, a);
        }
        m.sealed = true;
        for (std::uint32_t p = 0; p < pages; ++p) sum += m.read(kBase + p * 0x11000 + 60, 4);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

// The flat array's accesses have their size fixed at compile time, as a
// plain field access would.
template <std::uint32_t size>
void BM_FlatRead(benchmark::State& state) {
    std::vector<std::uint8_t> flat(kSpan + 4);
    for (std::uint32_t a = 0; a < kSpan; a += 4) std::memcpy(&flat[a], &a, 4);
    const auto list = addresses(size);
    std::uint32_t sum = 0;
    for (auto _ : state) {
        for (std::uint32_t a : list) {
            std::uint32_t value = 0;
            std::memcpy(&value, &flat[a - kBase], size);
            sum += value;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}

template <std::uint32_t size>
void BM_FlatWrite(benchmark::State& state) {
    std::vector<std::uint8_t> flat(kSpan + 4);
    const auto list = addresses(size);
    std::uint32_t v = 0;
    for (auto _ : state) {
        for (std::uint32_t a : list) {
            ++v;
            std::memcpy(&flat[a - kBase], &v, size);
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(flat.data());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}

// Args: access size, sealed (0 open, 1 sealed).
BENCHMARK(BM_ImageRead)->ArgsProduct({{1, 2, 4}, {0, 1}});
BENCHMARK(BM_ImageWrite)->ArgsProduct({{1, 2, 4}, {0, 1}});
// Arg: sealed.
BENCHMARK_TEMPLATE(BM_ImageReadFixed, 1)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_ImageReadFixed, 2)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_ImageReadFixed, 4)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_ImageWriteFixed, 1)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_ImageWriteFixed, 2)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_ImageWriteFixed, 4)->Arg(0)->Arg(1);
BENCHMARK(BM_ImageReadPartialPages);
BENCHMARK(BM_ImageWritePartialPages);
BENCHMARK(BM_ImageFreshSeeded)->Arg(1)->Arg(16);
BENCHMARK_TEMPLATE(BM_FlatRead, 1);
BENCHMARK_TEMPLATE(BM_FlatRead, 2);
BENCHMARK_TEMPLATE(BM_FlatRead, 4);
BENCHMARK_TEMPLATE(BM_FlatWrite, 1);
BENCHMARK_TEMPLATE(BM_FlatWrite, 2);
BENCHMARK_TEMPLATE(BM_FlatWrite, 4);

}  // namespace
