#pragma once
// Which back end the program draws with, and the devices made by that
// choice. No other code names a concrete back end: the window, the GUI
// renderer and the loading screen ask here.

#include <cstdint>
#include <memory>

#include "gfx_device.h"

namespace tovik::gfx {

enum class Renderer : std::uint8_t {
    d3d11 = 0,
    vulkan = 1,
};

// The process-wide choice, set from "--renderer" or the settings file; read
// and written atomically. Any value other than vulkan means Direct3D 11.
void set_renderer(Renderer choice);
Renderer renderer();

// A new device without a window, for the GUI renderer's offscreen target
// and the loading screen; `label` names the step in failures. Vulkan when
// chosen (or when the platform has nothing else); Direct3D 11 otherwise and
// when Vulkan cannot be used, on hardware and then on the WARP software
// renderer. Where Direct3D 11 does not exist, a Vulkan failure raises with
// the label.
std::shared_ptr<Device> offscreen_device(const char* label);

}  // namespace tovik::gfx
