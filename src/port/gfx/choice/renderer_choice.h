#pragma once
// Which back end the program draws with, and the devices made by that
// choice. No other code names a concrete back end: the window, the GUI
// renderer and the loading screen ask here.

#include <cstdint>
#include <memory>
#include <string>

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
// Whether this build can draw with Direct3D 11 at all; where it cannot, the
// program draws with Vulkan whatever the choice says.
bool direct3d11_in_build();

// A new device without a window, for the GUI renderer's offscreen target
// and the loading screen; `label` names the step in failures. Vulkan when
// chosen (or when the platform has nothing else); Direct3D 11 otherwise and
// when Vulkan cannot be used, on hardware and then on the WARP software
// renderer. Where Direct3D 11 does not exist, a Vulkan failure raises with
// the label.
std::shared_ptr<Device> offscreen_device(const char* label);

// The game window's device and swap chain when Vulkan makes them.
struct WindowDisplay {
    std::shared_ptr<Device> device;  // null: Direct3D 11 is to make them
    std::shared_ptr<SwapChain> swap_chain;
    std::string name;
    std::string description;
};

// The game window's Vulkan device for the native window (an X11 display and
// window, or null and an HWND), when Vulkan is chosen or the platform has
// nothing else. An empty result tells the window to make its Direct3D 11
// device: Direct3D 11 is chosen, or Vulkan could not be used, which prints
// "Host window (port-only): Vulkan unavailable (...); using Direct3D 11". A
// device loss while the device is made raises, and so does every failure
// where Direct3D 11 does not exist.
WindowDisplay window_display(void* native_display, std::uintptr_t native_window,
                             std::uint32_t width, std::uint32_t height,
                             std::uint32_t frame_latency);

}  // namespace tovik::gfx
