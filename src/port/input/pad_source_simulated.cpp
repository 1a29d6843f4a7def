// The simulated pads as pad sources, in the order the platform's own come
// in: their HID pads first, then their XInput slots. Simulated slots are
// scanned at every poll, so a script's connection is seen at the next frame.

#include "pad_source.h"
#include "simulated_pads.h"

namespace tovik::pads {

namespace {

class SimulatedXInputSlots final : public PadSlots {
public:
    explicit SimulatedXInputSlots(SimulatedPads& simulated) : simulated_(simulated) {}

    std::uint32_t get_state(int slot, XInputGamepad& gamepad) override {
        std::uint32_t packet = 0;
        return simulated_.xinput_state(slot, gamepad, packet);
    }
    bool can_set_state() const override { return true; }
    std::uint32_t set_state(int slot, const XInputVibration& vibration) override {
        return simulated_.xinput_vibration(slot, vibration);
    }
    std::string pad_name(int slot) const override {
        const std::string number = std::to_string(slot);
        return "XInput pad " + number + " [simulated xinput" + number + "]";
    }

private:
    SimulatedPads& simulated_;
};

}  // namespace

PadSources make_simulated_pad_sources(SimulatedPads& simulated) {
    PadSources sources;
    sources.push_back(make_hid_pad_source(&simulated));
    sources.push_back(make_slot_pad_source("simulated XInput",
                                           std::make_unique<SimulatedXInputSlots>(simulated), 0));
    return sources;
}

}  // namespace tovik::pads
