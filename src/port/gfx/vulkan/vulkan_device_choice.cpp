/*
 * Picks the physical device the back end runs on. Vulkan is queried first, turning each device
 * into a plain record; the records are then filtered and scored without further Vulkan calls, so
 * that half can run on made-up candidates. No state is kept between calls. Whether a surface is
 * given decides if presenting and the swap chain extension matter, so a window's surface has to
 * exist before the choice is made.
 */
#include "vulkan_device_choice.h"

#include <cstring>
#include <stdexcept>

#include "vulkan_loader.h"
#include "vulkan_result.h"

namespace tovik::gfx::vulkan {
namespace {

std::string version_text(std::uint32_t version) {
    return std::to_string(VK_API_VERSION_MAJOR(version)) + "." +
           std::to_string(VK_API_VERSION_MINOR(version));
}

// Fills one candidate and, through the reference, the full properties that pick_physical_device
// hands on. Fields not reached keep their defaults, which read as "not supported".
DeviceCandidate read_candidate(const Instance& instance, VkPhysicalDevice device,
                               VkSurfaceKHR surface, VkPhysicalDeviceProperties& properties) {
    DeviceCandidate c;
    VkPhysicalDeviceIDProperties ids{};
    ids.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES;
    VkPhysicalDeviceProperties2 props2{};
    props2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    // The driver fills chained structures in the same call, so each needs its sType set before the
    // query.
    props2.pNext = &ids;
    instance.fn.vkGetPhysicalDeviceProperties2(device, &props2);
    properties = props2.properties;
    c.name = properties.deviceName;
    c.api_version = properties.apiVersion;
    c.discrete = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
    // The LUID bytes mean something only when the driver sets this flag; without it the candidate
    // can still be chosen but cannot match the preferred adapter.
    if (ids.deviceLUIDValid) {
        Luid luid;
        std::memcpy(luid.data(), ids.deviceLUID, luid.size());
        c.luid = luid;
    }
    // The early return leaves the feature flags false and queue_family empty. rejection_reason
    // tests the version first, so the message names the version and not those defaults.
    if (c.api_version < VK_API_VERSION_1_3) return c;  // features of 1.3 cannot be asked

    VkPhysicalDeviceVulkan13Features v13{};
    v13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    VkPhysicalDeviceFeatures2 features{};
    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    features.pNext = &v13;
    instance.fn.vkGetPhysicalDeviceFeatures2(device, &features);
    c.dynamic_rendering = v13.dynamicRendering;
    c.geometry_shader = features.features.geometryShader;
    c.independent_blend = features.features.independentBlend;
    c.fill_mode_non_solid = features.features.fillModeNonSolid;
    c.texture_compression_bc = features.features.textureCompressionBC;

    const std::vector<VkExtensionProperties> extensions = device_extensions(instance, device);
    c.push_descriptor = lists_extension(extensions, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME);
    c.swapchain = lists_extension(extensions, VK_KHR_SWAPCHAIN_EXTENSION_NAME);

    std::uint32_t family_count = 0;
    instance.fn.vkGetPhysicalDeviceQueueFamilyProperties(device, &family_count, nullptr);
    std::vector<VkQueueFamilyProperties> families(family_count);
    instance.fn.vkGetPhysicalDeviceQueueFamilyProperties(device, &family_count, families.data());
    // With families 0 compute, 1 graphics that cannot present and 2 graphics that can, a surface
    // gives 2 and no surface gives 1.
    for (std::uint32_t i = 0; i < family_count; ++i) {
        if (!(families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)) continue;
        if (surface != VK_NULL_HANDLE) {
            VkBool32 presents = VK_FALSE;
            // A missing query function, a failed query and a plain "no" are treated alike: the
            // family is passed over and the next one is tried.
            if (!instance.fn.vkGetPhysicalDeviceSurfaceSupportKHR ||
                instance.fn.vkGetPhysicalDeviceSurfaceSupportKHR(device, i, surface, &presents) < 0 ||
                !presents) {
                continue;
            }
        }
        c.queue_family = i;
        break;
    }
    return c;
}

}  // namespace

std::vector<VkExtensionProperties> device_extensions(const Instance& instance,
                                                     VkPhysicalDevice device) {
    std::uint32_t count = 0;
    check_vk(instance.fn.vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr),
             "List the device extensions", nullptr);
    std::vector<VkExtensionProperties> list(count);
    check_vk(instance.fn.vkEnumerateDeviceExtensionProperties(device, nullptr, &count, list.data()),
             "List the device extensions", nullptr);
    // The second call writes back how many entries it filled, so a list that shrank between the
    // calls leaves no blank entries.
    list.resize(count);
    return list;
}

// The order of the tests picks the message when several things are missing. BC texture compression
// is not tested: its absence is passed on in DeviceChoice::bc.
std::string rejection_reason(const DeviceCandidate& c, bool with_surface) {
    if (c.api_version < VK_API_VERSION_1_3) {
        return c.name + " supports Vulkan " + version_text(c.api_version) + " (1.3 needed)";
    }
    if (!c.dynamic_rendering || !c.geometry_shader || !c.independent_blend ||
        !c.fill_mode_non_solid) {
        return c.name + " lacks dynamic rendering, geometry shaders, independent blend or wireframe";
    }
    if (!c.push_descriptor || (with_surface && !c.swapchain)) {
        return c.name + " lacks VK_KHR_push_descriptor or VK_KHR_swapchain";
    }
    if (!c.queue_family) return c.name + " has no graphics queue that presents to the window";
    return {};
}

// The preferred adapter outweighs the device type: a preferred integrated GPU scores 11, another
// discrete one 2. When either LUID is absent the bonus is skipped.
int device_score(const DeviceCandidate& c, const std::optional<Luid>& preferred) {
    int score = 1;
    if (c.discrete) score += 1;
    if (preferred && c.luid && *c.luid == *preferred) score += 10;
    return score;
}

CandidateChoice choose_device(const std::vector<DeviceCandidate>& candidates, bool with_surface,
                              const std::optional<Luid>& preferred) {
    CandidateChoice choice;
    choice.reason = "no Vulkan device";
    // Usable devices score at least 1, so starting from 0 lets the first of them win. Scores of 1,
    // 2, 2 give index 1, because the comparison is strict.
    int best = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        std::string reason = rejection_reason(candidates[i], with_surface);
        if (!reason.empty()) {
            // The reason may be set even when a device is chosen, so callers have to test index
            // and not the text.
            choice.reason = std::move(reason);
            continue;
        }
        const int score = device_score(candidates[i], preferred);
        if (score > best) {
            best = score;
            choice.index = i;
        }
    }
    return choice;
}

DeviceChoice pick_physical_device(const Instance& instance, VkSurfaceKHR surface) {
    std::uint32_t count = 0;
    check_vk(instance.fn.vkEnumeratePhysicalDevices(instance.handle, &count, nullptr),
             "List the Vulkan devices", nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    check_vk(instance.fn.vkEnumeratePhysicalDevices(instance.handle, &count, devices.data()),
             "List the Vulkan devices", nullptr);
    devices.resize(count);

    std::vector<DeviceCandidate> candidates;
    // devices, candidates and properties share one index, which is how the chosen index leads back
    // to the Vulkan handle.
    std::vector<VkPhysicalDeviceProperties> properties(devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        candidates.push_back(read_candidate(instance, devices[i], surface, properties[i]));
    }
    const std::optional<Luid> preferred = preferred_adapter_luid();
    const CandidateChoice choice = choose_device(candidates, surface != VK_NULL_HANDLE, preferred);
    if (!choice.index) throw std::runtime_error(choice.reason);
    const std::size_t i = *choice.index;
    // Dereferencing queue_family relies on rejection_reason having turned down candidates without
    // one.
    return {devices[i], *candidates[i].queue_family, properties[i],
            candidates[i].texture_compression_bc};
}

}  // namespace tovik::gfx::vulkan
