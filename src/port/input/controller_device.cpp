/*
 * Presents a list of pad sources as one gamepad, with the list order as the priority. poll stops
 * at the first source that reports, while set_vibration visits every source and marks at most one
 * as owner. Ownership is asked afresh on each call, so it follows pads that come and go.
 */
#include "controller_device.h"

#include "simulated_pads.h"

namespace tovik {

ControllerDevice::ControllerDevice(SimulatedPads* simulated_pads)
    : sources_(simulated_pads ? pads::make_simulated_pad_sources(*simulated_pads)
                              : pads::make_platform_pad_sources()) {}

ControllerDevice::ControllerDevice(pads::PadSources sources) : sources_(std::move(sources)) {}

// The loop is explicit because a vector's own destructor promises no element order.
ControllerDevice::~ControllerDevice() {
    // In order: the HID readers turn their motors off before the slots' do.
    for (auto& source : sources_) source.reset();
}

std::optional<PadReport> ControllerDevice::poll() {
    for (const auto& source : sources_) {
        if (std::optional<PadReport> report = source->poll()) return report;
    }
    return std::nullopt;
}

void ControllerDevice::set_vibration(std::uint8_t small, std::uint8_t large) {
    // Small motor in the high byte, large in the low: 1 and 128 pack to 0x0180.
    const auto request = static_cast<std::uint16_t>(small << 8 | large);
    bool owned = false;
    for (const auto& source : sources_) {
        // Later sources are still called with owner false, which lets them silence their pads.
        const bool owner = !owned && source->holds_pad();
        owned = owned || owner;
        source->set_vibration(request, owner);
    }
}

std::vector<std::string_view> ControllerDevice::source_kinds() const {
    std::vector<std::string_view> kinds;
    for (const auto& source : sources_) kinds.push_back(source->kind());
    return kinds;
}

std::unique_ptr<ControllerDevice> make_controller_device(SimulatedPads* simulated_pads) {
    return std::make_unique<ControllerDevice>(simulated_pads);
}

}  // namespace tovik
