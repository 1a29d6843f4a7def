/*
 * Lists the Vulkan entry points the back end uses and turns each list into a struct of function
 * pointers. The lists are X macros: one row holds a name and whether it is required, so a member
 * and its loading rule come from the same place. The three tables follow the order in which Vulkan
 * makes the functions available: global ones create the instance, instance ones create the device,
 * and device ones do the rendering work. A small helper checks extension lists, which decide
 * whether the optional rows can be expected.
 */
#pragma once
// The Vulkan declarations of the back end, without prototypes: every entry
// point is fetched from the loader at run time. Only back-end sources include
// this header; the device interface and its users never see Vulkan.

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>

#include <cstring>
#include <vector>

// Entry points fetched with a null instance. X(name, required)
#define TOVIK_VK_GLOBAL_FUNCTIONS(X)              \
    X(vkCreateInstance, true)                     \
    X(vkEnumerateInstanceExtensionProperties, true) \
    X(vkEnumerateInstanceLayerProperties, true)   \
    X(vkEnumerateInstanceVersion, false)

// Entry points fetched through the instance. The surface ones exist only
// when the instance was made with the surface extensions.
#define TOVIK_VK_INSTANCE_FUNCTIONS(X)                      \
    X(vkDestroyInstance, true)                              \
    X(vkEnumeratePhysicalDevices, true)                     \
    X(vkGetPhysicalDeviceProperties, true)                  \
    X(vkGetPhysicalDeviceProperties2, true)                 \
    X(vkGetPhysicalDeviceFeatures, true)                    \
    X(vkGetPhysicalDeviceFeatures2, true)                   \
    X(vkGetPhysicalDeviceQueueFamilyProperties, true)       \
    X(vkGetPhysicalDeviceMemoryProperties, true)            \
    X(vkGetPhysicalDeviceFormatProperties, true)            \
    X(vkCreateDevice, true)                                 \
    X(vkGetDeviceProcAddr, true)                            \
    X(vkEnumerateDeviceExtensionProperties, true)           \
    X(vkDestroySurfaceKHR, false)                           \
    X(vkGetPhysicalDeviceSurfaceSupportKHR, false)          \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR, false)     \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR, false)          \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR, false)

// Entry points fetched through the device. The swap-chain ones exist only
// when the device was made with VK_KHR_swapchain, the colour-blend ones only
// with VK_EXT_extended_dynamic_state3.
#define TOVIK_VK_DEVICE_FUNCTIONS(X)          \
    X(vkDestroyDevice, true)                  \
    X(vkGetDeviceQueue, true)                 \
    X(vkDeviceWaitIdle, true)                 \
    X(vkQueueSubmit, true)                    \
    X(vkQueueWaitIdle, true)                  \
    X(vkCreateCommandPool, true)              \
    X(vkDestroyCommandPool, true)             \
    X(vkAllocateCommandBuffers, true)         \
    X(vkResetCommandPool, true)               \
    X(vkBeginCommandBuffer, true)             \
    X(vkEndCommandBuffer, true)               \
    X(vkCreateFence, true)                    \
    X(vkDestroyFence, true)                   \
    X(vkWaitForFences, true)                  \
    X(vkResetFences, true)                    \
    X(vkGetFenceStatus, true)                 \
    X(vkCreateSemaphore, true)                \
    X(vkDestroySemaphore, true)               \
    X(vkAllocateMemory, true)                 \
    X(vkFreeMemory, true)                     \
    X(vkMapMemory, true)                      \
    X(vkCreateBuffer, true)                   \
    X(vkDestroyBuffer, true)                  \
    X(vkGetBufferMemoryRequirements, true)    \
    X(vkBindBufferMemory, true)               \
    X(vkCreateImage, true)                    \
    X(vkDestroyImage, true)                   \
    X(vkGetImageMemoryRequirements, true)     \
    X(vkBindImageMemory, true)                \
    X(vkCreateImageView, true)                \
    X(vkDestroyImageView, true)               \
    X(vkCreateSampler, true)                  \
    X(vkDestroySampler, true)                 \
    X(vkCreateShaderModule, true)             \
    X(vkDestroyShaderModule, true)            \
    X(vkCreateDescriptorSetLayout, true)      \
    X(vkDestroyDescriptorSetLayout, true)     \
    X(vkCreatePipelineLayout, true)           \
    X(vkDestroyPipelineLayout, true)          \
    X(vkCreateGraphicsPipelines, true)        \
    X(vkDestroyPipeline, true)                \
    X(vkCmdBeginRendering, true)              \
    X(vkCmdEndRendering, true)                \
    X(vkCmdPipelineBarrier, true)             \
    X(vkCmdBindPipeline, true)                \
    X(vkCmdSetViewport, true)                 \
    X(vkCmdSetScissor, true)                  \
    X(vkCmdSetBlendConstants, true)           \
    X(vkCmdBindVertexBuffers2, true)          \
    X(vkCmdBindIndexBuffer, true)             \
    X(vkCmdDraw, true)                        \
    X(vkCmdDrawIndexed, true)                 \
    X(vkCmdCopyBuffer, true)                  \
    X(vkCmdCopyBufferToImage, true)           \
    X(vkCmdCopyImage, true)                   \
    X(vkCmdCopyImageToBuffer, true)           \
    X(vkCmdClearColorImage, true)             \
    X(vkCmdClearDepthStencilImage, true)      \
    X(vkCmdClearAttachments, true)            \
    X(vkCmdBlitImage, true)                   \
    X(vkCmdFillBuffer, true)                  \
    X(vkCmdPushDescriptorSetKHR, true)        \
    X(vkCmdSetDepthTestEnable, true)          \
    X(vkCmdSetDepthWriteEnable, true)         \
    X(vkCmdSetDepthCompareOp, true)           \
    X(vkCmdSetCullMode, true)                 \
    X(vkCmdSetFrontFace, true)                \
    X(vkCreateSwapchainKHR, false)            \
    X(vkDestroySwapchainKHR, false)           \
    X(vkGetSwapchainImagesKHR, false)         \
    X(vkAcquireNextImageKHR, false)           \
    X(vkQueuePresentKHR, false)               \
    X(vkCmdSetColorBlendEnableEXT, false)     \
    X(vkCmdSetColorBlendEquationEXT, false)   \
    X(vkCmdSetColorWriteMaskEXT, false)

namespace tovik::gfx::vulkan {

// Expands one row into a member, for example `PFN_vkCreateInstance vkCreateInstance = nullptr;`.
// The required flag is ignored here; it is there for code that expands the same lists to load the
// functions. A new entry point therefore needs only a new row, and its name must match the Vulkan
// name exactly because the PFN_ type is built from it.
#define TOVIK_VK_MEMBER(name, required) PFN_##name name = nullptr;
// The functions that can be called before an instance exists. vkEnumerateInstanceVersion is
// optional because a Vulkan 1.0 loader does not have it; a null pointer there means version 1.0,
// so test it before the call.
struct GlobalFunctions {
    TOVIK_VK_GLOBAL_FUNCTIONS(TOVIK_VK_MEMBER)
};
// Filled after vkCreateInstance succeeds, and tied to that instance. It must be ready before
// DeviceFunctions, since vkCreateDevice and vkGetDeviceProcAddr are members here. The five surface
// members can stay null, for instance when rendering without a window.
struct InstanceFunctions {
    TOVIK_VK_INSTANCE_FUNCTIONS(TOVIK_VK_MEMBER)
};
// Pointers fetched for one device must not be used with another or after that device is destroyed,
// so a re-created device needs its table filled again. Test the optional swap-chain and
// colour-blend members for null before calling them. vkCmdPushDescriptorSetKHR is marked required
// although it comes from an extension, so the device has to be created with
// VK_KHR_push_descriptor.
struct DeviceFunctions {
    TOVIK_VK_DEVICE_FUNCTIONS(TOVIK_VK_MEMBER)
};
#undef TOVIK_VK_MEMBER

// Whether an extension list names `name` exactly.
inline bool lists_extension(const std::vector<VkExtensionProperties>& list, const char* name) {
    // A linear search is enough for lists that are read during set-up. An empty list gives false.
    for (const VkExtensionProperties& e : list) {
        // Compares whole names, so looking for VK_KHR_swapchain does not match
        // VK_KHR_swapchain_mutable_format. `name` must not be null; extensionName is a
        // null-terminated array inside the struct.
        if (std::strcmp(e.extensionName, name) == 0) return true;
    }
    return false;
}

}  // namespace tovik::gfx::vulkan
