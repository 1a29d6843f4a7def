#pragma once
// The Vulkan loader, opened at run time, and the one instance per process
// that every device core shares. The platform files say how the loader is
// opened and which window surface the platform has; tests replace the opener
// to play a missing or old loader or a device that lacks a feature.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vulkan_api.h"

namespace tovik::gfx::vulkan {

// An opened loader library; closing it is the destructor's work.
class LoaderLibrary {
public:
    virtual ~LoaderLibrary();
    // The library's vkGetInstanceProcAddr, null when it has none.
    virtual PFN_vkGetInstanceProcAddr instance_proc_addr() = 0;
};

// What the platform offers the back end.
struct PlatformVulkan {
    const char* library_name;       // "vulkan-1.dll", "libvulkan.so.1"
    const char* surface_extension;  // the window-surface instance extension
    const char* surface_kind;       // "Win32", "X11": names it in messages
};
const PlatformVulkan& platform_vulkan();
// Opens the system loader; null when it is not installed.
std::unique_ptr<LoaderLibrary> open_system_loader();
// The LUID of the adapter the system lists first, when the platform has one.
std::optional<std::array<std::uint8_t, VK_LUID_SIZE>> preferred_adapter_luid();

// Replaces how the loader is opened (an empty function restores the system
// loader). Takes effect at the next load of the instance.
using LoaderOpener = std::function<std::unique_ptr<LoaderLibrary>()>;
void set_loader_opener(LoaderOpener opener);

class Instance {
public:
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    VkInstance handle = VK_NULL_HANDLE;
    PFN_vkGetInstanceProcAddr get_instance_proc_addr = nullptr;
    GlobalFunctions global;
    InstanceFunctions fn;
    bool surface_support = false;

    // The display connections the instance's surfaces present through, by
    // the server's name, released only after the instance itself: the driver
    // remembers a connection by its address for the instance's life, so a
    // connection closed while the instance lives and another opened at the
    // same address would be taken for the first. Opened once a server and
    // kept while the instance lives; a new instance opens its own.
    std::shared_ptr<void> surface_connection(const std::string& server,
                                             const std::function<std::shared_ptr<void>()>& open);

private:
    friend std::shared_ptr<Instance> load_vulkan();
    Instance() = default;
    std::unique_ptr<LoaderLibrary> library_;
    std::mutex connections_mutex_;
    std::map<std::string, std::shared_ptr<void>> connections_;
};

// The live instance, or a new one; throws the loader's messages.
std::shared_ptr<Instance> load_vulkan();

}  // namespace tovik::gfx::vulkan
