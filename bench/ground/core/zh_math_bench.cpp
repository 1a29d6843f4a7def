// Speed of the console math library against the host's float functions, and
// the long differential sweep (run it alone with
// --benchmark_filter=ZhMathLongSweep; it reports the worst error of each
// function as counters and fails on the first result outside its bound).

#include "zh_math.h"

#include "float_operands.h"

#include "../../../tests/ground/core/zh_math_digest.h"
#include "../../../tests/ground/core/zh_math_reference.h"
#include "../../../tests/ground/core/zh_math_sweep.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Arguments of the kind game code passes: angles within a few turns, unit
// ratios, and positive bases with modest exponents.
using tovik::bench::spread;

template <typename F>
void run_unary(benchmark::State& state, const std::vector<float>& in, F f) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(in[i]));
        i = (i + 1) & (in.size() - 1);
    }
}

template <typename F>
void run_binary(benchmark::State& state, const std::vector<float>& a, const std::vector<float>& b, F f) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(a[i], b[i]));
        i = (i + 1) & (a.size() - 1);
    }
}

const std::vector<float> angles = spread(-20.0f, 20.0f, 1);
const std::vector<float> units = spread(-1.0f, 1.0f, 2);
const std::vector<float> wide = spread(-50.0f, 50.0f, 3);
const std::vector<float> bases = spread(0.01f, 100.0f, 4);
const std::vector<float> exponents = spread(-8.0f, 8.0f, 5);

void ZhSinf(benchmark::State& s) { run_unary(s, angles, [](float x) { return tovik::zh_math::sinf(x); }); }
void HostSinf(benchmark::State& s) { run_unary(s, angles, [](float x) { return ::sinf(x); }); }
void ZhCosf(benchmark::State& s) { run_unary(s, angles, [](float x) { return tovik::zh_math::cosf(x); }); }
void HostCosf(benchmark::State& s) { run_unary(s, angles, [](float x) { return ::cosf(x); }); }
void ZhTanf(benchmark::State& s) { run_unary(s, angles, [](float x) { return tovik::zh_math::tanf(x); }); }
void HostTanf(benchmark::State& s) { run_unary(s, angles, [](float x) { return ::tanf(x); }); }
void ZhAsinf(benchmark::State& s) { run_unary(s, units, [](float x) { return tovik::zh_math::asinf(x); }); }
void HostAsinf(benchmark::State& s) { run_unary(s, units, [](float x) { return ::asinf(x); }); }
void ZhAcosf(benchmark::State& s) { run_unary(s, units, [](float x) { return tovik::zh_math::acosf(x); }); }
void HostAcosf(benchmark::State& s) { run_unary(s, units, [](float x) { return ::acosf(x); }); }
void ZhAtanf(benchmark::State& s) { run_unary(s, wide, [](float x) { return tovik::zh_math::atanf(x); }); }
void HostAtanf(benchmark::State& s) { run_unary(s, wide, [](float x) { return ::atanf(x); }); }
void ZhAtan2f(benchmark::State& s) {
    run_binary(s, wide, angles, [](float y, float x) { return tovik::zh_math::atan2f(y, x); });
}
void HostAtan2f(benchmark::State& s) { run_binary(s, wide, angles, [](float y, float x) { return ::atan2f(y, x); }); }
void ZhPowf(benchmark::State& s) {
    run_binary(s, bases, exponents, [](float x, float y) { return tovik::zh_math::powf(x, y); });
}
void HostPowf(benchmark::State& s) { run_binary(s, bases, exponents, [](float x, float y) { return ::powf(x, y); }); }
// Beyond 2^7 pi/2 the reduction takes its multi-precision path.
const std::vector<float> large_angles = spread(1.0e4f, 1.0e30f, 6);
void ZhSinfLarge(benchmark::State& s) {
    run_unary(s, large_angles, [](float x) { return tovik::zh_math::sinf(x); });
}
void HostSinfLarge(benchmark::State& s) { run_unary(s, large_angles, [](float x) { return ::sinf(x); }); }

BENCHMARK(ZhSinf);
BENCHMARK(HostSinf);
BENCHMARK(ZhCosf);
BENCHMARK(HostCosf);
BENCHMARK(ZhTanf);
BENCHMARK(HostTanf);
BENCHMARK(ZhAsinf);
BENCHMARK(HostAsinf);
BENCHMARK(ZhAcosf);
BENCHMARK(HostAcosf);
BENCHMARK(ZhAtanf);
BENCHMARK(HostAtanf);
BENCHMARK(ZhAtan2f);
BENCHMARK(HostAtan2f);
BENCHMARK(ZhPowf);
BENCHMARK(HostPowf);
BENCHMARK(ZhSinfLarge);
BENCHMARK(HostSinfLarge);

// The long sweep: 2000 mantissas per exponent for the one-argument
// functions, 12 per exponent for each operand of atan2f and each base of
// powf (with 64 exponents per base), and 5000 multiples of pi/4.
void ZhMathLongSweep(benchmark::State& state) {
    using namespace tovik::zh_math::sweep;
    for (auto _ : state) {
        const Sizes sizes{2000, 12, 64, 5000};
        for (const Stats& stats : run_all(sizes, Bounds{})) {
            state.counters["worst " + stats.function] = stats.worst_ulp;
            if (!stats.faults.empty()) {
                state.SkipWithError(stats.faults.front().c_str());
                return;
            }
        }
    }
}
BENCHMARK(ZhMathLongSweep)->Iterations(1)->Unit(benchmark::kSecond);

// The pinned digests of every argument from 2^15 to 2^17, derived again from
// the independent reference implementation (run it alone with
// --benchmark_filter=ZhMathReferenceDigests; it fails when a pinned value
// differs and prints the reference's in the error).
void ZhMathReferenceDigests(benchmark::State& state) {
    namespace zh = tovik::zh_math;
    for (auto _ : state) {
        zh::reference::PlainIeee plain;
        tovik::WorkerPool pool(3);
        const zh::digest::RangeDigests got = zh::digest::range_digests(
            pool, [](float x) { return zh::reference::sinf(x); },
            [](float x) { return zh::reference::cosf(x); },
            [](float x) { return zh::reference::tanf(x); },
            [](float x) { return zh::reference::rem_pio2f(x); });
        const zh::digest::RangeDigests& pinned = zh::digest::kPinnedRange;
        if (got.sinf != pinned.sinf || got.cosf != pinned.cosf || got.tanf != pinned.tanf ||
            got.rem_pio2f != pinned.rem_pio2f) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "reference digests: sinf 0x%016llX cosf 0x%016llX tanf 0x%016llX "
                          "rem_pio2f 0x%016llX",
                          static_cast<unsigned long long>(got.sinf),
                          static_cast<unsigned long long>(got.cosf),
                          static_cast<unsigned long long>(got.tanf),
                          static_cast<unsigned long long>(got.rem_pio2f));
            state.SkipWithError(text);
            return;
        }
    }
}
BENCHMARK(ZhMathReferenceDigests)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
