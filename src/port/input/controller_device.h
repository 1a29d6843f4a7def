#pragma once
// The game's one gamepad, read from the platform's pad sources in order (the
// maker's own pads first: Sorvane 3, Sorvane 4, Meridex, USB or Bluetooth;
// then XInput, or SDL2's game controllers on Linux). The first source that
// holds a pad gives the player's pad: `poll` returns its state and
// `set_vibration` drives its motors while every other pad stays silent. Pads
// come and go at any time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "pad_source.h"

namespace tovik {

class SimulatedPads;

class ControllerDevice {
public:
    // With simulated pads, their devices and XInput slots stand in for the
    // hardware and the XInput library; without, the platform's own sources.
    explicit ControllerDevice(SimulatedPads* simulated_pads);
    // These sources, asked in this order (tests).
    explicit ControllerDevice(pads::PadSources sources);
    ~ControllerDevice();
    ControllerDevice(const ControllerDevice&) = delete;
    ControllerDevice& operator=(const ControllerDevice&) = delete;

    // The player's pad, without I/O for HID pads. Called from one thread.
    std::optional<PadReport> poll();
    // small: the small motor on (any value but 0) or off; large: 0..255.
    // Called from the thread that polls.
    void set_vibration(std::uint8_t small, std::uint8_t large);

    // The sources' kinds, in the order they are asked.
    std::vector<std::string_view> source_kinds() const;

private:
    pads::PadSources sources_;
};

std::unique_ptr<ControllerDevice> make_controller_device(SimulatedPads* simulated_pads);

}  // namespace tovik
