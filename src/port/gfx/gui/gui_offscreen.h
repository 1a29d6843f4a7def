#pragma once
// A GUI renderer with an offscreen target on the process's shared offscreen
// device (capture runs). It never moves to another device.

#include <cstdint>
#include <memory>

#include "gui_renderer.h"

namespace tovik {

std::unique_ptr<GuiRenderer> create_offscreen(std::uint32_t width, std::uint32_t height);

}  // namespace tovik
