/*
 * Defines the Device and SwapChain destructors out of line, in one place.
 */
#include "gfx_device.h"

namespace tovik::gfx {

Device::~Device() = default;
SwapChain::~SwapChain() = default;

}  // namespace tovik::gfx
