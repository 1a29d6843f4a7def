#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "vulkan_loader.h"
#include "vulkan_result.h"
#include "vulkan_surface.h"

#define VK_USE_PLATFORM_XLIB_KHR
#include <vulkan/vulkan_xlib.h>

namespace tovik::gfx::vulkan {

// One connection of the instance's own a server; the window's connection
// when no other can be opened.
NativeWindow presenting_window(Instance& instance, const NativeWindow& window) {
    auto* window_display = static_cast<::Display*>(window.display);
    if (!window_display) return window;
    const std::string server = XDisplayString(window_display);
    const std::shared_ptr<void> own = instance.surface_connection(server, [&] {
        ::Display* opened = XOpenDisplay(server.c_str());
        if (!opened) return std::shared_ptr<void>();
        return std::shared_ptr<void>(opened, [](void* d) { XCloseDisplay(static_cast<::Display*>(d)); });
    });
    if (own) return {own.get(), window.handle};
    std::fprintf(stderr,
                 "Vulkan (port-only): no display connection of the swap chain's own on %s; "
                 "presenting through the window's\n",
                 server.c_str());
    return window;
}

VkSurfaceKHR create_window_surface(const Instance& instance, const NativeWindow& window) {
    auto create = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(
        instance.get_instance_proc_addr(instance.handle, "vkCreateXlibSurfaceKHR"));
    if (!create) {
        throw std::runtime_error(
            vk_failure_message("vkCreateXlibSurfaceKHR", VK_ERROR_EXTENSION_NOT_PRESENT));
    }
    VkXlibSurfaceCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    info.dpy = static_cast<::Display*>(window.display);
    info.window = static_cast<::Window>(window.handle);
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    const VkResult result = create(instance.handle, &info, nullptr, &surface);
    if (result < 0) {
        throw std::runtime_error(vk_failure_message("vkCreateXlibSurfaceKHR", result));
    }
    return surface;
}

namespace {

// Whether the window manager keeps the window as an icon: its WM_STATE
// property (set on top-level windows by every ICCCM window manager) holds
// IconicState. Without a window manager there is no such property.
bool iconified(::Display* display, ::Window window) {
    const Atom wm_state = XInternAtom(display, "WM_STATE", True);
    if (wm_state == 0) return false;  // no client has named the atom yet
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, wm_state, 0, 2, False, wm_state, &type, &format, &items,
                           &after, &data) != Success) {
        return false;
    }
    bool iconic = false;
    // 32-bit property items arrive as longs.
    if (data && type == wm_state && format == 32 && items >= 1) {
        iconic = reinterpret_cast<const long*>(data)[0] == IconicState;
    }
    if (data) XFree(data);
    return iconic;
}

}  // namespace

WindowState window_state(const NativeWindow& window) {
    auto* display = static_cast<::Display*>(window.display);
    const auto handle = static_cast<::Window>(window.handle);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, handle, &attributes)) return {false, false};
    // An iconified window is unmapped by its window manager, so it is both
    // minimised and not visible.
    return {iconified(display, handle), attributes.map_state == IsViewable};
}

}  // namespace tovik::gfx::vulkan
