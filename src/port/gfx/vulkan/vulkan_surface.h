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

// The window as the swap chain reaches it. On X, through a display
// connection the instance keeps for its life (Instance::surface_connection),
// not the window's own: there the driver's replies and presentation events,
// and the swap chain's questions about the window, would wake the window
// thread, which then spins on a socket whose reading another thread owns, a
// whole time slice a present on one processor. On Windows the window itself.
NativeWindow presenting_window(Instance& instance, const NativeWindow& window);
// Throws "vkCreate<Kind>SurfaceKHR failed (...)" when the surface cannot be
// made.
VkSurfaceKHR create_window_surface(const Instance& instance, const NativeWindow& window);
WindowState window_state(const NativeWindow& window);

}  // namespace tovik::gfx::vulkan
