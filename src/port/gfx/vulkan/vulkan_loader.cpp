/*
 * Opens the Vulkan loader and builds the instance that device cores share. load_vulkan returns the
 * live instance if there is one; otherwise it opens the library, fetches the global functions,
 * checks the version, creates the instance and fetches its functions, in that order, as each step
 * needs the one before. The shared slot holds a weak reference, so the instance goes when its last
 * user does and a later call builds a new one.
 */
#include "vulkan_loader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "vulkan_result.h"

namespace tovik::gfx::vulkan {
namespace {

// The mutex guards both the weak reference and the opener. A strong reference here would keep the
// loader open until the process ends.
struct InstanceSlot {
    std::mutex mutex;
    std::weak_ptr<Instance> current;
    LoaderOpener opener;
};

// A function-local static is built on first use, under the language's own locking, so callers do
// not depend on the order in which globals are initialised.
InstanceSlot& slot() {
    static InstanceSlot instance;
    return instance;
}

// Looks at the first character alone: "1" and "10" turn validation on, "true" and an unset
// variable do not.
bool validation_requested() {
    const char* value = std::getenv("TOVIK_VK_VALIDATION");
    return value && value[0] == '1';
}

}  // namespace

LoaderLibrary::~LoaderLibrary() = default;

// Must not be called from inside an opener: load_vulkan holds this same non-recursive mutex while
// the opener runs.
void set_loader_opener(LoaderOpener opener) {
    std::lock_guard lock(slot().mutex);
    slot().opener = std::move(opener);
}

// Also runs for an instance whose loading failed halfway, hence the null tests. The order matters:
// vkDestroyInstance is code reached through the library, so the library has to be open still.
Instance::~Instance() {
    if (handle != VK_NULL_HANDLE && fn.vkDestroyInstance) fn.vkDestroyInstance(handle, nullptr);
    handle = VK_NULL_HANDLE;
    connections_.clear();  // after the driver has let go of them, before it unloads
    library_.reset();      // unloads the loader last
}

// The lock is held while open runs, so two threads asking for one server share a single
// connection; open must not call back into this method.
std::shared_ptr<void> Instance::surface_connection(
    const std::string& server, const std::function<std::shared_ptr<void>()>& open) {
    const std::lock_guard held(connections_mutex_);
    if (const auto found = connections_.find(server); found != connections_.end()) {
        return found->second;
    }
    std::shared_ptr<void> opened = open();
    // A failed open is not remembered, so the next call for that server tries again.
    if (opened) connections_.emplace(server, opened);
    return opened;
}

// The lock covers the whole load, so threads racing here end up with one instance. The slot is set
// at the very end: a throw on the way destroys the half-built instance and leaves the next call to
// start afresh.
std::shared_ptr<Instance> load_vulkan() {
    InstanceSlot& s = slot();
    std::lock_guard lock(s.mutex);
    if (auto live = s.current.lock()) return live;

    const PlatformVulkan& platform = platform_vulkan();
    // The constructor is private and open to this function as a friend; std::make_shared could not
    // reach it.
    std::shared_ptr<Instance> instance(new Instance());
    instance->library_ = s.opener ? s.opener() : open_system_loader();
    if (!instance->library_) {
        throw std::runtime_error(std::string("no Vulkan loader (") + platform.library_name +
                                 ") on this machine");
    }
    instance->get_instance_proc_addr = instance->library_->instance_proc_addr();
    if (!instance->get_instance_proc_addr) {
        throw std::runtime_error(std::string(platform.library_name) +
                                 " has no vkGetInstanceProcAddr");
    }
    const PFN_vkGetInstanceProcAddr gipa = instance->get_instance_proc_addr;
    GlobalFunctions& g = instance->global;
// Functions marked required stop the load when missing; the others stay null and have to be tested
// before use. Global functions are looked up with a null instance, as none exists yet.
#define TOVIK_VK_FETCH(name, required)                                                   \
    g.name = reinterpret_cast<PFN_##name>(gipa(VK_NULL_HANDLE, #name));                  \
    if (required && !g.name) {                                                           \
        throw std::runtime_error(std::string(platform.library_name) + " has no " #name); \
    }
    TOVIK_VK_GLOBAL_FUNCTIONS(TOVIK_VK_FETCH)
#undef TOVIK_VK_FETCH

    std::uint32_t version = VK_API_VERSION_1_0;
    // A Vulkan 1.0 loader lacks this function, so version keeps its 1.0 default and the test below
    // rejects it.
    if (g.vkEnumerateInstanceVersion) {
        check_vk(g.vkEnumerateInstanceVersion(&version), "Read the Vulkan loader version", nullptr);
    }
    if (version < VK_API_VERSION_1_3) {
        throw std::runtime_error("the Vulkan loader is " +
                                 std::to_string(VK_API_VERSION_MAJOR(version)) + "." +
                                 std::to_string(VK_API_VERSION_MINOR(version)) + " (1.3 needed)");
    }

    std::uint32_t count = 0;
    check_vk(g.vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr),
             "List the instance extensions", nullptr);
    std::vector<VkExtensionProperties> extensions(count);
    check_vk(g.vkEnumerateInstanceExtensionProperties(nullptr, &count, extensions.data()),
             "List the instance extensions", nullptr);
    extensions.resize(count);
    std::vector<const char*> enabled;
    // Both extensions or neither: the platform's surface extension depends on VK_KHR_surface.
    // Without them the instance still loads, with surface_support left false.
    if (lists_extension(extensions, VK_KHR_SURFACE_EXTENSION_NAME) &&
        lists_extension(extensions, platform.surface_extension)) {
        enabled = {VK_KHR_SURFACE_EXTENSION_NAME, platform.surface_extension};
        instance->surface_support = true;
    }

    std::vector<const char*> layers;
    if (validation_requested()) {
        const char* validation = "VK_LAYER_KHRONOS_validation";
        std::uint32_t layer_count = 0;
        check_vk(g.vkEnumerateInstanceLayerProperties(&layer_count, nullptr),
                 "List the instance layers", nullptr);
        std::vector<VkLayerProperties> available(layer_count);
        check_vk(g.vkEnumerateInstanceLayerProperties(&layer_count, available.data()),
                 "List the instance layers", nullptr);
        available.resize(layer_count);
        // Naming a layer that is not installed would make vkCreateInstance fail, so a missing one
        // is just reported.
        for (const VkLayerProperties& layer : available) {
            if (std::strcmp(layer.layerName, validation) == 0) layers.push_back(validation);
        }
        std::printf("Vulkan (port-only): validation layer %s\n",
                    layers.empty() ? "not installed" : "on");
        std::fflush(stdout);
    }

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "Zolvan Kreesh: The Tovik Brenth (native port)";
    app.applicationVersion = 0;
    app.pEngineName = "tovik";
    app.engineVersion = 0;
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    info.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.data();
    info.enabledExtensionCount = static_cast<std::uint32_t>(enabled.size());
    info.ppEnabledExtensionNames = enabled.data();
    const VkResult created = g.vkCreateInstance(&info, nullptr, &instance->handle);
    if (created < 0) {
        // Keeps the destructor from destroying a handle that a failed call may have left behind.
        instance->handle = VK_NULL_HANDLE;
        throw std::runtime_error(vk_failure_message("vkCreateInstance", created));
    }

    InstanceFunctions& f = instance->fn;
    const VkInstance handle = instance->handle;
// The same fetch with the real handle. A throw from here on lets the destructor destroy the new
// instance.
#define TOVIK_VK_FETCH(name, required)                                                   \
    f.name = reinterpret_cast<PFN_##name>(gipa(handle, #name));                          \
    if (required && !f.name) {                                                           \
        throw std::runtime_error(std::string(platform.library_name) + " has no " #name); \
    }
    TOVIK_VK_INSTANCE_FUNCTIONS(TOVIK_VK_FETCH)
#undef TOVIK_VK_FETCH
    s.current = instance;
    return instance;
}

}  // namespace tovik::gfx::vulkan
