/*
 * Answers the swap chain's needs of a Win32 window: it presents to the window itself, makes a
 * surface from its HWND and reads its state afresh on each call.
 */
#include <windows.h>

#include <stdexcept>

#include "vulkan_loader.h"
#include "vulkan_result.h"
#include "vulkan_surface.h"

#define VK_USE_PLATFORM_WIN32_KHR
#include <vulkan/vulkan_win32.h>

namespace tovik::gfx::vulkan {

NativeWindow presenting_window(Instance&, const NativeWindow& window) { return window; }

VkSurfaceKHR create_window_surface(const Instance& instance, const NativeWindow& window) {
    auto create = reinterpret_cast<PFN_vkCreateWin32SurfaceKHR>(
        instance.get_instance_proc_addr(instance.handle, "vkCreateWin32SurfaceKHR"));
    // A null entry point is reported in the same form as a failed call, so callers see one kind of
    // error.
    if (!create) {
        throw std::runtime_error(
            vk_failure_message("vkCreateWin32SurfaceKHR", VK_ERROR_EXTENSION_NOT_PRESENT));
    }
    VkWin32SurfaceCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_WIN32_SURFACE_CREATE_INFO_KHR;
    // With null this is the module of the running executable, and the handle needs no release.
    info.hinstance = GetModuleHandleW(nullptr);
    info.hwnd = reinterpret_cast<HWND>(window.handle);
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    const VkResult result = create(instance.handle, &info, nullptr, &surface);
    if (result < 0) {
        throw std::runtime_error(vk_failure_message("vkCreateWin32SurfaceKHR", result));
    }
    return surface;
}

WindowState window_state(const NativeWindow& window) {
    const HWND hwnd = reinterpret_cast<HWND>(window.handle);
    // A minimised window still counts as visible to Win32, so both flags can be true at once.
    return {IsIconic(hwnd) != FALSE, IsWindowVisible(hwnd) != FALSE};
}

}  // namespace tovik::gfx::vulkan
