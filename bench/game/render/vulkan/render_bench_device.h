#pragma once
// The machine's Vulkan device for the render benchmarks, or null with the
// benchmark marked skipped when there is none.

#include <benchmark/benchmark.h>

#include <exception>
#include <memory>

#include "gfx_device.h"
#include "vulkan_device.h"

namespace tovik::bench {

inline std::shared_ptr<gfx::Device> render_bench_device(benchmark::State& state) {
    try {
        return gfx::vulkan::create_offscreen_device();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return nullptr;
    }
}

}  // namespace tovik::bench
