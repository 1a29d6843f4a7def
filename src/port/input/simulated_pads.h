#pragma once
// Simulated pad devices for the pad test mode: a script connects the maker's
// HID pads and XInput slots, presses buttons and unplugs them. A HID pad is a
// server end (a named pipe; a socket on Linux) that the controller device
// finds, opens and reads exactly like a device path; an XInput pad is a slot
// the controller device queries instead of the XInput library. Every event is
// synchronous: `apply` returns once the controller device has seen it.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gamepad_reports.h"

namespace tovik {

struct SimPadEvent {
    std::int64_t frame = 0;
    std::int32_t kind = 0;  // 0 connect, 1 disconnect, 2 buttons (and the left stick)
    std::string pad;
    std::uint16_t buttons = 0;
    // The left stick's bytes (x, y; 128 centred, y 0 pushed away) held with
    // the buttons; centred when not given.
    std::optional<std::array<std::uint8_t, 2>> left_stick;

    bool operator==(const SimPadEvent&) const = default;
};

// "<frame>:+<pad>", "<frame>:-<pad>" or "<frame>:<pad>=<buttons>", the
// buttons optionally followed by "@<x>/<y>", the left stick's bytes;
// separated by commas; throws on a bad script.
std::vector<SimPadEvent> parse_sim_pad_events(const std::string& text);

// What the controller device learns of a connected simulated HID pad.
struct SimHidDevice {
    std::string path;
    std::string name;
    PadModel model;
    bool bluetooth;
    std::uint64_t input_report_length;
    std::uint64_t output_report_length;
};

// Wakes the controller device's manager when a pad is connected.
struct SimChangeSignal {
    std::mutex lock;
    std::condition_variable changed;
    bool set = false;
};

class SimulatedPads {
public:
    SimulatedPads();
    ~SimulatedPads();
    SimulatedPads(const SimulatedPads&) = delete;
    SimulatedPads& operator=(const SimulatedPads&) = delete;

    // Performs the event; returns "connected <pad>", "disconnected <pad>" or
    // "<pad> held 0x<buttons>" (then " left stick <x>/<y>" with a stick).
    std::string apply(const SimPadEvent& event);

    // --- for the controller device ---
    std::vector<SimHidDevice> hid_devices();
    SimChangeSignal& change_signal() { return change_; }
    void pad_opened(const std::string& path);
    void report_parsed(const std::string& path);
    void reader_ended(const std::string& path);
    // 0 and the state, or 1167 when no pad holds the slot.
    std::uint32_t xinput_state(int slot, XInputGamepad& gamepad, std::uint32_t& packet);
    std::uint32_t xinput_vibration(int slot, const XInputVibration& vibration);

    // The last motor request a pad received: large strength in the high byte,
    // small motor on (1) in the low byte; false when none arrived yet.
    bool motors(const std::string& pad, std::uint16_t& motors);
    // How many output reports a HID pad has received.
    std::uint64_t output_reports(const std::string& pad);

    struct SimPad;

private:
    void connect(const std::string& name);
    void disconnect(const std::string& name);
    void press(const std::string& name, std::uint16_t buttons,
               const std::optional<std::array<std::uint8_t, 2>>& left_stick);
    // The first pad in map order whose server end is at `path` (under the lock).
    SimPad* pad_at(const std::string& path);

    std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::string, std::unique_ptr<SimPad>> pads_;
    SimChangeSignal change_;
};

std::unique_ptr<SimulatedPads> make_simulated_pads();

}  // namespace tovik
