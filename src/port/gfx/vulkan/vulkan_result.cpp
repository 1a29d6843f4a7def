/*
 * Turns Vulkan result codes into readable text and exceptions. Calls pass their result to
 * check_vk, which returns on success, hands a lost device to raise_device_lost and throws other
 * failures as a runtime error worded by vk_failure_message. Device loss has its own exception type
 * so that a caller can catch it apart from ordinary failures.
 */
#include "vulkan_result.h"

#include <stdexcept>

#include "device_lost.h"

namespace tovik::gfx::vulkan {

std::string vk_result_name(std::int32_t result) {
    switch (result) {
        case -1:
            return "VK_ERROR_OUT_OF_HOST_MEMORY";
        case -2:
            return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
        case -3:
            return "VK_ERROR_INITIALIZATION_FAILED";
        case -4:
            return "VK_ERROR_DEVICE_LOST";
        case -7:
            return "VK_ERROR_EXTENSION_NOT_PRESENT";
        case -8:
            return "VK_ERROR_FEATURE_NOT_PRESENT";
        case -9:
            return "VK_ERROR_INCOMPATIBLE_DRIVER";
        case -1000000000:
            return "VK_ERROR_SURFACE_LOST_KHR";
        case -1000001004:
            return "VK_ERROR_OUT_OF_DATE_KHR";
        default:
            // A code without a case still gives a usable text: -5 reads "VkResult -5".
            return "VkResult " + std::to_string(result);
    }
}

std::string vk_failure_message(const char* label, std::int32_t result) {
    return step_failure_message(label, vk_result_name(result));
}

void check_vk(VkResult result, const char* label, bool* lost_flag) {
    if (result >= 0) return;
    // This call does not return, so the throw below serves the other negative results.
    if (result == VK_ERROR_DEVICE_LOST) raise_device_lost(label, lost_flag);
    throw std::runtime_error(vk_failure_message(label, result));
}

void raise_device_lost(const char* label, bool* lost_flag) {
    if (lost_flag) *lost_flag = true;
    // The process-wide record keeps one story of every loss, whatever the
    // back end: the same mark and the same message as a removed device.
    const auto removed = static_cast<std::int32_t>(device_removed_result);
    mark_device_lost(label);
    throw DeviceLost(device_removed_result, hresult_message(label, removed));
}

}  // namespace tovik::gfx::vulkan
