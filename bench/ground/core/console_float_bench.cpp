// The console arithmetic helpers beside the plain hardware operation, on the
// game thread's control bits (flush-to-zero and denormals-are-zero) and on
// ordinary operands, in dependency chains through 4096 operands (each chain
// kept scalar, so the two are compared like for like). The *Rare and *Zero
// benchmarks time the careful path (operands and results at the denormal
// boundary, zero products) for information. On a shared machine compare the
// minimum of many interleaved repetitions:
//   --benchmark_filter='Plain|Helper' --benchmark_repetitions=40
//   --benchmark_enable_random_interleaving=true

#include "console_float.h"
#include "float_operands.h"
#include "fp_control.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using tovik::bench::spread;

// Terms of a sum that stays of ordinary size, and factors near one so that
// products and quotients neither grow nor shrink far.
const std::vector<float> terms = spread(-4.0f, 4.0f, 11);
const std::vector<float> factors = spread(0.9f, 1.1f, 12);

// Keeps a chain's value in its own SSE register without an instruction:
// the plain chains would otherwise be packed into one vector operation, and
// benchmark::DoNotOptimize would move the value through an integer register.
inline void keep_scalar(float& v) {
    asm volatile("" : "+x"(v));
}

// One chain (the helper's latency: its check runs beside the chain) or
// four independent chains (its extra instructions: with the chains
// overlapping, the front end sets the pace).
template <int N, typename Op>
void chains(benchmark::State& state, const std::vector<float>& operands, float start, Op op) {
    static_assert(N == 1 || N == 4);
    tovik::ScopedFpControl game_thread_bits(0x9FC0);
    for (auto _ : state) {
        float x0 = start, x1 = start, x2 = start, x3 = start;
        for (std::size_t i = 0; i < operands.size(); i += N) {
            x0 = op(x0, operands[i]);
            keep_scalar(x0);
            if constexpr (N == 4) {
                x1 = op(x1, operands[i + 1]);
                x2 = op(x2, operands[i + 2]);
                x3 = op(x3, operands[i + 3]);
                keep_scalar(x1);
                keep_scalar(x2);
                keep_scalar(x3);
            }
        }
        benchmark::DoNotOptimize(x0 + x1 + x2 + x3);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(operands.size()));
}

template <int N>
void PlainAdd(benchmark::State& s) {
    chains<N>(s, terms, 1.0f, [](float a, float b) { return a + b; });
}
template <int N>
void HelperAdd(benchmark::State& s) {
    chains<N>(s, terms, 1.0f, [](float a, float b) { return tovik::add_flush_denormal(a, b); });
}
template <int N>
void PlainSub(benchmark::State& s) {
    chains<N>(s, terms, 1.0f, [](float a, float b) { return a - b; });
}
template <int N>
void HelperSub(benchmark::State& s) {
    chains<N>(s, terms, 1.0f, [](float a, float b) { return tovik::sub_flush_denormal(a, b); });
}
template <int N>
void PlainMul(benchmark::State& s) {
    chains<N>(s, factors, 1.0f, [](float a, float b) { return a * b; });
}
template <int N>
void HelperMul(benchmark::State& s) {
    chains<N>(s, factors, 1.0f, [](float a, float b) { return tovik::mul_flush_denormal(a, b); });
}
template <int N>
void PlainDiv(benchmark::State& s) {
    chains<N>(s, factors, 1.0f, [](float a, float b) { return a / b; });
}
template <int N>
void HelperDiv(benchmark::State& s) {
    chains<N>(s, factors, 1.0f, [](float a, float b) { return tovik::div_flush_denormal(a, b); });
}

// The careful path, with independent operations: tiny sums, zero products,
// tiny products and denormal dividends.
template <typename Op>
void independent(benchmark::State& state, const std::vector<float>& a, const std::vector<float>& b,
                 Op op) {
    tovik::ScopedFpControl game_thread_bits(0x9FC0);
    for (auto _ : state) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            benchmark::DoNotOptimize(op(a[i], b[i]));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.size()));
}

const std::vector<float> tiny_terms = spread(-0x1.0p-110f, 0x1.0p-110f, 13);
const std::vector<float> zeros(4096, 0.0f);
const std::vector<float> small = spread(0x1.0p-70f, 0x1.0p-69f, 14);
const std::vector<float> denormals = spread(-0x1.0p-127f, 0x1.0p-127f, 15);

void HelperAddRare(benchmark::State& s) {
    independent(s, tiny_terms, terms,
                [](float a, float b) { return tovik::add_flush_denormal(a, b); });
}
void HelperMulZero(benchmark::State& s) {
    independent(s, terms, zeros, [](float a, float b) { return tovik::mul_flush_denormal(a, b); });
}
void HelperMulRare(benchmark::State& s) {
    independent(s, small, small, [](float a, float b) { return tovik::mul_flush_denormal(a, b); });
}
void HelperDivRare(benchmark::State& s) {
    independent(s, denormals, factors,
                [](float a, float b) { return tovik::div_flush_denormal(a, b); });
}
void PlainMulZero(benchmark::State& s) {
    independent(s, terms, zeros, [](float a, float b) { return a * b; });
}
void PlainMulRare(benchmark::State& s) {
    independent(s, small, small, [](float a, float b) { return a * b; });
}

BENCHMARK(PlainAdd<1>);
BENCHMARK(HelperAdd<1>);
BENCHMARK(PlainAdd<4>);
BENCHMARK(HelperAdd<4>);
BENCHMARK(PlainSub<1>);
BENCHMARK(HelperSub<1>);
BENCHMARK(PlainSub<4>);
BENCHMARK(HelperSub<4>);
BENCHMARK(PlainMul<1>);
BENCHMARK(HelperMul<1>);
BENCHMARK(PlainMul<4>);
BENCHMARK(HelperMul<4>);
BENCHMARK(PlainDiv<1>);
BENCHMARK(HelperDiv<1>);
BENCHMARK(PlainDiv<4>);
BENCHMARK(HelperDiv<4>);
BENCHMARK(HelperAddRare);
BENCHMARK(PlainMulZero);
BENCHMARK(HelperMulZero);
BENCHMARK(PlainMulRare);
BENCHMARK(HelperMulRare);
BENCHMARK(HelperDivRare);

}  // namespace
