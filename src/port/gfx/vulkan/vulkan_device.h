#pragma once
// Factories of the Vulkan back end. Users see only `tovik::gfx::Device`;
// nothing here includes Vulkan.

#include <cstdint>
#include <memory>
#include <string>

#include "gfx_device.h"

namespace tovik::gfx::vulkan {

// A device without a window, for renderers that draw into textures. Throws
// a runtime error naming why Vulkan cannot be used.
std::shared_ptr<Device> create_offscreen_device();

// The game window as the platform knows it: the HWND on Windows; the Xlib
// Display* and the Window id elsewhere.
struct NativeWindow {
    void* display = nullptr;
    std::uintptr_t handle = 0;
};

struct WindowDevice {
    std::shared_ptr<Device> device;
    std::shared_ptr<SwapChain> swap_chain;
    std::string name;
    std::string description;
};

// A device with a swap chain for the window; width and height are at least
// 1. The Vulkan swap chain itself is made at the first present.
WindowDevice create_window_device(const NativeWindow& window, std::uint32_t width,
                                  std::uint32_t height, std::uint32_t frame_latency);

}  // namespace tovik::gfx::vulkan
