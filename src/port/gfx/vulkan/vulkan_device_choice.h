#pragma once
// Which physical device the back end uses: every device is read into a
// candidate, and the choice over candidates is a plain function.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vulkan_api.h"

namespace tovik::gfx::vulkan {

class Instance;

using Luid = std::array<std::uint8_t, VK_LUID_SIZE>;

// What the choice needs to know of one physical device.
struct DeviceCandidate {
    std::string name;
    std::uint32_t api_version = 0;
    bool discrete = false;
    bool dynamic_rendering = false;
    bool geometry_shader = false;
    bool independent_blend = false;
    bool fill_mode_non_solid = false;
    bool texture_compression_bc = false;
    bool push_descriptor = false;
    bool swapchain = false;
    // The first graphics queue family (that presents to the surface, when
    // one is given).
    std::optional<std::uint32_t> queue_family;
    std::optional<Luid> luid;
};

struct CandidateChoice {
    std::optional<std::size_t> index;  // none when no candidate is usable
    std::string reason;                // why the last rejected one was rejected
};

// Why `candidate` cannot be used, or an empty text when it can.
std::string rejection_reason(const DeviceCandidate& candidate, bool with_surface);
// 1, +1 for a discrete GPU, +10 when its LUID is the preferred adapter's.
int device_score(const DeviceCandidate& candidate, const std::optional<Luid>& preferred);
// The usable candidate with the highest score; ties keep the earlier one.
CandidateChoice choose_device(const std::vector<DeviceCandidate>& candidates, bool with_surface,
                              const std::optional<Luid>& preferred);

struct DeviceChoice {
    VkPhysicalDevice device = VK_NULL_HANDLE;
    std::uint32_t queue_family = 0;
    VkPhysicalDeviceProperties properties{};
    bool bc = false;
};

std::vector<VkExtensionProperties> device_extensions(const Instance& instance,
                                                     VkPhysicalDevice device);

// Reads every physical device and chooses; throws the rejection reason
// ("no Vulkan device" when there is none) when no device is usable.
DeviceChoice pick_physical_device(const Instance& instance, VkSurfaceKHR surface);

}  // namespace tovik::gfx::vulkan
