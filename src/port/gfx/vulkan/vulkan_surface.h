#pragma once
// The platform's window surface and what the swap chain needs to know of
// the window: the Win32 window on Windows, an Xlib window elsewhere.

#include "vulkan_api.h"
#include "vulkan_device.h"

namespace tovik::gfx::vulkan {

class Instance;

struct WindowState {
    bool minimised = false;
    bool visible = true;
};

// Throws "vkCreate<Kind>SurfaceKHR failed (...)" when the surface cannot be
// made.
VkSurfaceKHR create_window_surface(const Instance& instance, const NativeWindow& window);
WindowState window_state(const NativeWindow& window);

}  // namespace tovik::gfx::vulkan
