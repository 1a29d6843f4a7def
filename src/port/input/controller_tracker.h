#pragma once
// What the game sees as its controller, frame by frame: a gamepad that comes
// and goes, or the keyboard. The tracker logs every change in one
// "Controller: " line and gives the console's pad state: 6 while a controller
// is present (the keyboard counts), 0 while the pad in use was removed and the
// game's controller check is to prompt. SimulatedControllers replaces the list
// of connected pads with a script, so hot-plugging is tested without hardware.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

inline constexpr std::uint32_t kPadStatePresent = 6;
inline constexpr std::uint32_t kPadStateRemoved = 0;

class ControllerTracker {
public:
    // controller_prompt false: the keyboard takes over at once when the pad
    // in use goes, and the removed state is never entered.
    explicit ControllerTracker(bool controller_prompt) : controller_prompt_(controller_prompt) {}

    // name: the controller in use this frame, empty for none; key_pressed: a
    // bound key went down this frame. Returns the log line of a change.
    std::optional<std::string> update(const std::string& name, bool key_pressed);

    // 0 while waiting for a controller, else 6.
    std::uint32_t pad_state() const { return waiting_ ? kPadStateRemoved : kPadStatePresent; }

    bool controller_prompt() const { return controller_prompt_; }
    bool started() const { return started_; }
    bool waiting() const { return waiting_; }
    const std::string& current() const { return current_; }
    std::int32_t disconnects() const { return disconnects_; }
    std::int32_t connects() const { return connects_; }

private:
    bool controller_prompt_;
    bool started_ = false;
    bool waiting_ = false;
    std::string current_;
    std::int32_t disconnects_ = 0;
    std::int32_t connects_ = 0;
};

struct SimulatedControllerEvent {
    std::uint64_t frame = 0;
    std::int32_t kind = 0;  // 0 connect, 1 disconnect, 2 key press
    std::string pad;        // empty for a key press
    bool operator==(const SimulatedControllerEvent&) const = default;
};

struct SimulatedControllerFrame {
    std::string pad;  // display name of the pad in use, empty for none
    bool key_pressed = false;
    std::vector<std::string> messages;
    bool operator==(const SimulatedControllerFrame&) const = default;
};

// "<frame>:+<pad>", "<frame>:-<pad>" or "<frame>:key", separated by commas,
// in non-decreasing frame order. Throws on the first bad item.
std::vector<SimulatedControllerEvent> parse_simulated_pads(std::string_view text);

// "XInput pad 0", "Sorvane 4 (USB)"... followed by " [simulated <name>]";
// throws for a name outside the table.
std::string simulated_pad_display_name(std::string_view name);
// 0..3 for "xinput0".."xinput3", -1 for the HID pads; throws for other names.
int simulated_pad_xinput_slot(std::string_view name);

class SimulatedControllers {
public:
    explicit SimulatedControllers(std::vector<SimulatedControllerEvent> events)
        : events_(std::move(events)) {}

    // Applies every event up to frame and names the pad in use: the most
    // recently connected HID pad, else the XInput slot in use while it stays
    // connected, else the lowest connected slot.
    SimulatedControllerFrame advance(std::uint64_t frame);

private:
    std::vector<SimulatedControllerEvent> events_;
    std::size_t next_ = 0;
    std::vector<std::string> hid_pads_;
    std::set<int> xinput_slots_;
    std::int32_t chosen_slot_ = -1;
};

}  // namespace tovik
