#include <dlfcn.h>

#include "vulkan_loader.h"

namespace tovik::gfx::vulkan {
namespace {

class DlopenLoader final : public LoaderLibrary {
public:
    explicit DlopenLoader(void* handle) : handle_(handle) {}
    ~DlopenLoader() override { dlclose(handle_); }
    PFN_vkGetInstanceProcAddr instance_proc_addr() override {
        return reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(handle_, "vkGetInstanceProcAddr"));
    }

private:
    void* handle_;
};

}  // namespace

const PlatformVulkan& platform_vulkan() {
    // X11 windows through Xlib: the window system the game window uses here.
    static const PlatformVulkan platform{"libvulkan.so.1", "VK_KHR_xlib_surface", "X11"};
    return platform;
}

std::unique_ptr<LoaderLibrary> open_system_loader() {
    void* handle = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    return std::make_unique<DlopenLoader>(handle);
}

// The system lists no adapter first here: the device choice goes by type.
std::optional<std::array<std::uint8_t, VK_LUID_SIZE>> preferred_adapter_luid() { return std::nullopt; }

}  // namespace tovik::gfx::vulkan
