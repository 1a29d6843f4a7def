/*
 * Defines the interfaces' destructors and builds the single-target clear as a one-command list
 * passed to execute().
 */
#include "gfx_device.h"

#include "command_recording.h"

namespace tovik::gfx {

Device::~Device() = default;

void Device::clear_target(Texture& target, const std::array<float, 4>& colour) {
    CommandList list;
    record_clear_color(list, target, 0, colour);
    execute(list);
}
SwapChain::~SwapChain() = default;

}  // namespace tovik::gfx
