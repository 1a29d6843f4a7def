#include <X11/Xlib.h>

#include <stdexcept>

#include "vulkan_loader.h"
#include "vulkan_result.h"
#include "vulkan_surface.h"

#define VK_USE_PLATFORM_XLIB_KHR
#include <vulkan/vulkan_xlib.h>

namespace tovik::gfx::vulkan {

VkSurfaceKHR create_window_surface(const Instance& instance, const NativeWindow& window) {
    auto create = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(
        instance.get_instance_proc_addr(instance.handle, "vkCreateXlibSurfaceKHR"));
    if (!create) throw std::runtime_error("vkCreateXlibSurfaceKHR failed (VK_ERROR_EXTENSION_NOT_PRESENT)");
    VkXlibSurfaceCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    info.dpy = static_cast<::Display*>(window.display);
    info.window = static_cast<::Window>(window.handle);
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    const VkResult result = create(instance.handle, &info, nullptr, &surface);
    if (result < 0) {
        throw std::runtime_error("vkCreateXlibSurfaceKHR failed (" + vk_result_name(result) + ")");
    }
    return surface;
}

WindowState window_state(const NativeWindow& window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(static_cast<::Display*>(window.display), static_cast<::Window>(window.handle),
                              &attributes)) {
        return {false, false};
    }
    // An iconified window is unmapped by its window manager.
    return {false, attributes.map_state == IsViewable};
}

}  // namespace tovik::gfx::vulkan
