// The flushed matrix product beside the plain one, on the game thread's
// control bits, over 256 matrix pairs of ordinary rotation and translation
// sizes (goal: the flushed product at most 1.3 times the plain one). Compare
// the minimum of interleaved repetitions:
//   --benchmark_filter=Matrices --benchmark_repetitions=20
//   --benchmark_enable_random_interleaving=true

#include "console_matrix.h"
#include "float_operands.h"
#include "fp_control.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<tovik::ConsoleMatrix> matrices(std::uint32_t seed) {
    const std::vector<float> values = tovik::bench::spread(-2.0f, 2.0f, seed);
    std::vector<tovik::ConsoleMatrix> out(256);
    for (std::size_t m = 0; m < out.size(); ++m) {
        for (std::size_t k = 0; k < 16; ++k) out[m][k] = values[(16 * m + k) % values.size()];
    }
    return out;
}

const std::vector<tovik::ConsoleMatrix> lefts = matrices(31);
const std::vector<tovik::ConsoleMatrix> rights = matrices(32);

template <typename Product>
void products(benchmark::State& state, Product product) {
    tovik::ScopedFpControl game_thread_bits(0x9FC0);
    for (auto _ : state) {
        for (std::size_t i = 0; i < lefts.size(); ++i) {
            tovik::ConsoleMatrix out = product(lefts[i], rights[i]);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lefts.size()));
}

void MatricesPlain(benchmark::State& state) {
    products(state, [](const tovik::ConsoleMatrix& a, const tovik::ConsoleMatrix& b) {
        return tovik::multiply_matrices(b, a);
    });
}
BENCHMARK(MatricesPlain);

void MatricesFlushed(benchmark::State& state) {
    products(state, [](const tovik::ConsoleMatrix& a, const tovik::ConsoleMatrix& b) {
        return tovik::multiply_matrices_flushed(a, b);
    });
}
BENCHMARK(MatricesFlushed);

}  // namespace
