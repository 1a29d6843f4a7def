#pragma once
// Factories of the Vulkan back end. Users see only `tovik::gfx::Device`;
// nothing here includes Vulkan.

#include <memory>

#include "gfx_device.h"

namespace tovik::gfx::vulkan {

// A device without a window, for renderers that draw into textures. Throws
// a runtime error naming why Vulkan cannot be used.
std::shared_ptr<Device> create_offscreen_device();

}  // namespace tovik::gfx::vulkan
