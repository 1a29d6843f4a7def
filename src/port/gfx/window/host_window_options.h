#pragma once
// What the game window is made with, its window hotkeys and the process-wide
// aspect mode. Plain values: usable from any thread and any platform.

#include <cstdint>
#include <string>
#include <vector>

#include "key_bindings.h"

namespace tovik {

struct HostWindowOptions {
    std::wstring title = L"Zolvan Kreesh: The Tovik Brenth";
    std::int32_t client_width = 1280;  // at 96 DPI
    std::int32_t client_height = 896;  // at 96 DPI
    bool size_includes_frame = false;  // the size is the outer size
    float render_scale = 1.0f;         // back buffer as a factor of the client area
    bool native_resolution = false;    // back buffer of 448 lines
    std::uint8_t swap_effect = 0;      // 0 flip discard, 1 flip sequential, 2 discard
    std::int32_t frame_latency = 1;    // clamped to 1..16 by the window
    bool waitable_swap = false;
    bool scale_for_dpi = false;  // scale to the DPI and fit the work area
    std::int32_t dpi = 0;        // 0: the window's own, never below 96
};

// The window's default options.
HostWindowOptions default_window_settings();

// The frame latency the window uses: the value taken as unsigned and clamped
// to 1..16, so 0 gives 1 and a negative value gives 16.
std::uint32_t clamp_frame_latency(std::int32_t latency);

}  // namespace tovik
