#pragma once
// Names of Vulkan results and the one check every Vulkan call passes.

#include <cstdint>
#include <string>

#include "vulkan_api.h"

namespace tovik::gfx::vulkan {

// "VK_ERROR_DEVICE_LOST", ...; "VkResult " + the decimal value otherwise.
std::string vk_result_name(std::int32_t result);

// label + " failed (" + vk_result_name(result) + ")".
std::string vk_failure_message(const char* label, std::int32_t result);

// Returns for results 0 and above. VK_ERROR_DEVICE_LOST sets `lost_flag`
// (when given) and raises tovik::DeviceLost; any other negative result raises
// a runtime error.
void check_vk(VkResult result, const char* label, bool* lost_flag);

// Sets `lost_flag` (when given), marks the process-wide loss record with the
// label and raises tovik::DeviceLost with the removed-device result, whose
// message is label + " failed (HRESULT 0x887a0005)" whatever the back end.
[[noreturn]] void raise_device_lost(const char* label, bool* lost_flag);

}  // namespace tovik::gfx::vulkan
