/*
 * Stands in for Direct3D 11 where it does not exist: reports it absent and raises for device
 * requests.
 */
#include <stdexcept>

#include "device_lost.h"
#include "direct3d11_seam.h"

namespace tovik::gfx {

bool direct3d11_available() {
    return false;
}

std::shared_ptr<Device> direct3d11_offscreen_device(const char* label) {
    throw std::runtime_error(step_failure_message(label, "Direct3D 11 exists only on Windows"));
}

}  // namespace tovik::gfx
