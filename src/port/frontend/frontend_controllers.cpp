/*
 * Works out once a frame which controller drives pad 0, and logs what changed. With simulated pad
 * devices the frame starts in run_simulated_pad_devices(), which applies the due events, polls the
 * device and passes the name it found on to update_controller(). That method can be given a real
 * name directly as well, so calling both for one frame would advance the tracker twice. The last
 * reading, key and logged state are kept between frames to report changes only.
 */
#include "frontend_controllers.h"

#include <cstdio>
#include <stdexcept>

#include "controller_device.h"

namespace tovik {

FrontendControllers::FrontendControllers(bool controller_prompt, const std::string& test_pads,
                                         const std::string& pad_device_events, SimulatedPads* pads,
                                         ControllerDevice* device)
    : tracker_(controller_prompt), pads_(pads), device_(device) {
    if (!test_pads.empty()) simulated_.emplace(parse_simulated_pads(test_pads));
    if (!pad_device_events.empty()) {
        if (!device_ || !pads_)
            throw std::runtime_error("Front end: --frontend-test-pad-devices needs the session's controller device");
        device_events_ = parse_sim_pad_events(pad_device_events);
    }
}

std::vector<std::string> FrontendControllers::run_simulated_pad_devices(std::int64_t frame, bool focused) {
    std::vector<std::string> lines;
    const std::string at = " at front-end frame " + std::to_string(frame) + ": ";
    // Events are taken in list order, and the first one still ahead stops the loop. With events at
    // 10, 10 and 30, frame 12 applies both tens and leaves the third waiting.
    while (next_device_event_ < device_events_.size() && device_events_[next_device_event_].frame <= frame) {
        lines.push_back("Front end: simulated pad devices (port-only test)" + at +
                        pads_->apply(device_events_[next_device_event_]));
        ++next_device_event_;
    }
    // Polling after the events lets a pad plugged in for this frame be read in this frame.
    const std::optional<PadReport> report = device_ ? device_->poll() : std::nullopt;
    std::string reading = "no controller";
    if (report) {
        std::array<char, 16> mask{};
        std::snprintf(mask.data(), mask.size(), "%x", static_cast<unsigned>(report->state.buttons));
        reading = report->name + " held 0x" + mask.data();
        if (!focused) reading += " (the window unfocused: not passed on)";
    }
    // The focus note is part of the compared text, so a focus change while a pad is held logs a
    // new line.
    if (reading != last_reading_) {
        last_reading_ = reading;
        lines.push_back("Front end: controller device (port-only test)" + at + "reads " + reading);
    }
    for (std::string& line : update_controller(frame, report ? report->name : std::string(), false))
        lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> FrontendControllers::update_controller(std::int64_t frame, const std::string& name,
                                                                bool key_down) {
    std::vector<std::string> lines;
    // A key held for three frames gives one edge, on the first of them.
    bool edge = key_down && !last_key_;
    last_key_ = key_down;
    std::string current = name;
    if (simulated_) {
        const SimulatedControllerFrame simulated = simulated_->advance(static_cast<std::uint64_t>(frame));
        for (const std::string& message : simulated.messages)
            lines.push_back("Front end: simulated controllers (port-only test) at front-end frame " +
                            std::to_string(frame) + ": " + message);
        // The simulated pad replaces the real name even when it is empty, whereas a simulated key
        // press is added to the real key.
        current = simulated.pad;
        edge = edge || simulated.key_pressed;
    }
    if (const std::optional<std::string> message = tracker_.update(current, edge))
        lines.push_back(*message + " at front-end frame " + std::to_string(frame));
    pad_state_ = static_cast<std::int32_t>(tracker_.pad_state());
    if (pad_state_ != logged_state_) {
        logged_state_ = pad_state_;
        lines.push_back("Front end: pad 0 state (0055a4ec) " + std::to_string(pad_state_) + " from front-end frame " +
                        std::to_string(frame));
    }
    return lines;
}

}  // namespace tovik
