// poll of the controller device with four simulated pads being read, beside
// the least any poll must do: a mutex-guarded copy of one pad state.

#include <benchmark/benchmark.h>

#include <mutex>

#include "controller_device.h"
#include "simulated_pads.h"

namespace {

using namespace tovik;

void BM_PollWithFourPadsReading(benchmark::State& state) {
    auto pads = make_simulated_pads();
    auto device = make_controller_device(pads.get());
    for (const char* pad : {"sv4", "meridex", "sv3", "sv4bt"}) {
        pads->apply(SimPadEvent{0, 0, pad, 0, {}});
    }
    pads->apply(SimPadEvent{0, 2, "sv4bt", kPadCross, {}});
    for (auto _ : state) {
        std::optional<PadReport> report = device->poll();
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_PollWithFourPadsReading);

void BM_MutexGuardedStateCopy(benchmark::State& state) {
    std::mutex lock;
    Sv2PadState shared;
    shared.buttons = kPadCross;
    for (auto _ : state) {
        Sv2PadState copy;
        {
            std::lock_guard<std::mutex> hold(lock);
            copy = shared;
        }
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_MutexGuardedStateCopy);

}  // namespace
