/*
 * Reports Direct3D 11 as present and passes offscreen device requests to its factory.
 */
#include "d3d11_factories.h"
#include "direct3d11_seam.h"

namespace tovik::gfx {

bool direct3d11_available() {
    return true;
}

std::shared_ptr<Device> direct3d11_offscreen_device(const char* label) {
    return d3d11::create_offscreen_device(label);
}

}  // namespace tovik::gfx
