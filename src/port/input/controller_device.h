#pragma once
// The game's one gamepad. The maker's own pads (Sorvane 3, Sorvane 4,
// Meridex; USB or Bluetooth) are found among the HID devices and read each on
// a thread of its own; when none is in use the device falls back to XInput.
// Pads come and go at any time: a manager thread rescans once a second. Of
// several pads the one touched last is the player's: `poll` returns its state
// and `set_vibration` drives its motors while the others stay silent.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gamepad_reports.h"

namespace tovik {

class SimulatedPads;
namespace pads {
class XInputApi;
}

struct PadReport {
    Sv2PadState state;
    std::string name;
};

class ControllerDevice {
public:
    // With simulated pads, their devices and XInput slots stand in for the
    // hardware and the XInput library.
    explicit ControllerDevice(SimulatedPads* simulated_pads);
    // The hardware mode with `xinput` in place of the system's XInput, and
    // a made-up steady clock in nanoseconds (empty: the real one) (tests).
    explicit ControllerDevice(std::unique_ptr<pads::XInputApi> xinput,
                              std::function<std::int64_t()> now_ns = {});
    ~ControllerDevice();
    ControllerDevice(const ControllerDevice&) = delete;
    ControllerDevice& operator=(const ControllerDevice&) = delete;

    // The player's pad, without I/O for HID pads. Called from one thread.
    std::optional<PadReport> poll();
    // small: the small motor on (any value but 0) or off; large: 0..255.
    // Called from the thread that polls.
    void set_vibration(std::uint8_t small, std::uint8_t large);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

std::unique_ptr<ControllerDevice> make_controller_device(SimulatedPads* simulated_pads);

}  // namespace tovik
