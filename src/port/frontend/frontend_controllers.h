#pragma once
// Who drives pad 0 in the front end, and the two test layers that stand in
// for hardware: simulated controllers (timed connects, disconnects and key
// presses that replace the real controller's presence) and simulated pad
// devices plugged into the session's controller device. Each call returns
// the port-only lines it logs; frames are front-end frame numbers.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller_tracker.h"
#include "simulated_pads.h"

namespace tovik {

class ControllerDevice;

class FrontendControllers {
public:
    // `test_pads` and `pad_device_events` are the option texts (empty: not
    // used); the pad devices need both `pads` and `device`.
    FrontendControllers(bool controller_prompt, const std::string& test_pads, const std::string& pad_device_events,
                        SimulatedPads* pads, ControllerDevice* device);

    bool simulated_controllers() const { return simulated_.has_value(); }
    bool pad_devices() const { return !device_events_.empty() || pads_ != nullptr; }

    // One frame of pad devices before frame `frame` runs: the events due,
    // then a poll of the device (`focused`: the game window has the focus).
    std::vector<std::string> run_simulated_pad_devices(std::int64_t frame, bool focused);
    // One frame of controller selection; the pad 0 state follows it.
    std::vector<std::string> update_controller(std::int64_t frame, const std::string& name, bool key_down);
    // The console pad library's state of port 0: 0 disconnected, 6 stable.
    std::int32_t pad_state() const { return pad_state_; }

private:
    ControllerTracker tracker_;
    std::optional<SimulatedControllers> simulated_;
    std::vector<SimPadEvent> device_events_;
    std::size_t next_device_event_ = 0;
    SimulatedPads* pads_ = nullptr;
    ControllerDevice* device_ = nullptr;
    std::string last_reading_;
    bool last_key_ = false;
    std::int32_t pad_state_ = 6;
    std::int32_t logged_state_ = 6;
};

}  // namespace tovik
