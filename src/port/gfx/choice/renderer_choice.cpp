/*
 * Routes device requests to Vulkan or Direct3D 11 from one atomic choice. Both makers first ask
 * whether Direct3D 11 is in the build: without it the stored choice is ignored and Vulkan is the
 * only path. A Vulkan failure falls back only where Direct3D 11 exists. The choice is read at each
 * request, so a later set_renderer leaves devices already made as they are.
 */
#include "renderer_choice.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

#include "device_lost.h"
#include "direct3d11_seam.h"
#include "vulkan_device.h"

namespace tovik::gfx {
namespace {

std::atomic<std::uint8_t> chosen_renderer{static_cast<std::uint8_t>(Renderer::d3d11)};
// The line naming the offscreen devices' GPU is printed once a run, after
// the first Vulkan device that could be made.
std::atomic<bool> offscreen_announced{false};

}  // namespace

void set_renderer(Renderer choice) {
    chosen_renderer.store(static_cast<std::uint8_t>(choice));
}

Renderer renderer() {
    return chosen_renderer.load() == static_cast<std::uint8_t>(Renderer::vulkan) ? Renderer::vulkan
                                                                                 : Renderer::d3d11;
}

std::shared_ptr<Device> offscreen_device(const char* label) {
    const bool direct3d = direct3d11_available();
    if (direct3d && renderer() != Renderer::vulkan) return direct3d11_offscreen_device(label);
    try {
        std::shared_ptr<Device> device = vulkan::create_offscreen_device();
        // exchange returns the old value, so when several threads make devices at once, just one
        // of them prints.
        if (!offscreen_announced.exchange(true)) {
            std::printf("Renderer (port-only): offscreen devices: %s\n", device->name().c_str());
            std::fflush(stdout);
        }
        return device;
    } catch (const std::exception& error) {
        if (!direct3d) throw std::runtime_error(step_failure_message(label, error.what()));
        std::fprintf(stderr, "Vulkan (port-only): %s; the offscreen device is Direct3D 11\n",
                     error.what());
    }
    return direct3d11_offscreen_device(label);
}

WindowDisplay window_display(void* native_display, std::uintptr_t native_window,
                             std::uint32_t width, std::uint32_t height,
                             std::uint32_t frame_latency) {
    const bool direct3d = direct3d11_available();
    if (direct3d && renderer() != Renderer::vulkan) return {};
    try {
        vulkan::WindowDevice made = vulkan::create_window_device({native_display, native_window},
                                                                 width, height, frame_latency);
        return {std::move(made.device), std::move(made.swap_chain), std::move(made.name),
                std::move(made.description)};
    } catch (const DeviceLost&) {
        // Caught ahead of the general handler, so that a lost device reaches the caller instead of
        // starting the fallback.
        throw;
    } catch (const std::exception& error) {
        // The plain rethrow keeps the exception's own type; offscreen_device instead raises a new
        // runtime_error that carries the label.
        if (!direct3d) throw;
        std::printf("Host window (port-only): Vulkan unavailable (%s); using Direct3D 11\n",
                    error.what());
        std::fflush(stdout);
    }
    return {};
}

bool direct3d11_in_build() { return direct3d11_available(); }

}  // namespace tovik::gfx
