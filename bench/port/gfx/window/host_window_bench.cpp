// The window's own frame steps against the bare swap-chain present, which is
// the floor a frame can reach. On Linux run under an X server (xvfb-run -a
// BENCH); on Windows the device is Direct3D 11.

#include <benchmark/benchmark.h>

#include <memory>

#include "command_recording.h"
#include "host_window.h"

namespace {

// One window for both measures, made on first use and kept to the end.
tovik::HostWindow* shared_window(benchmark::State& state) {
    tovik::HostWindowOptions options = tovik::default_window_settings();
    options.client_width = 640;
    options.client_height = 448;
    static std::unique_ptr<tovik::HostWindow> window;
    try {
        if (!window) {
            window = std::make_unique<tovik::HostWindow>(options);
            window->show(false);
        }
        return window.get();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return nullptr;
    }
}

void BM_WindowBackBufferAndPresent(benchmark::State& state) {
    tovik::HostWindow* window = shared_window(state);
    if (!window) return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(window->back_buffer());
        benchmark::DoNotOptimize(window->present(0));
    }
}
BENCHMARK(BM_WindowBackBufferAndPresent)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_SwapChainPresent(benchmark::State& state) {
    tovik::HostWindow* window = shared_window(state);
    if (!window) return;
    window->release_back_buffer();
    for (auto _ : state) benchmark::DoNotOptimize(window->swap_chain->present(0, "Present"));
}
BENCHMARK(BM_SwapChainPresent)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
