#pragma once
// Direct3D 11 as the back-end choice sees it: present in the Windows build,
// absent elsewhere.

#include <memory>

#include "gfx_device.h"

namespace tovik::gfx {

bool direct3d11_available();
// Hardware, then WARP; raises with the label when neither can be made.
std::shared_ptr<Device> direct3d11_offscreen_device(const char* label);

}  // namespace tovik::gfx
