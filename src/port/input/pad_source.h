#pragma once
// Where pads come from. Each back end that finds pads is a pad source: the
// maker's HID pads, XInput's four slots on Windows, SDL2's game controllers
// elsewhere, and their simulated stand-ins. The controller device asks its
// sources in order and the first with a pad holds the player's pad; the order
// for each platform is written once, in pad_source_choice_win32.cpp and
// pad_source_choice_posix.cpp, the only places that name a platform's back ends.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamepad_reports.h"

namespace tovik {

class SimulatedPads;

struct PadReport {
    Sv2PadState state;
    std::string name;
};

namespace pads {

class PadSource {
public:
    virtual ~PadSource() = default;
    // What the source reads ("HID", "XInput", ...), for messages and tests.
    virtual std::string_view kind() const = 0;
    // The source's own choice among its pads, if it has one. Called from the
    // thread that polls the controller device.
    virtual std::optional<PadReport> poll() = 0;
    // Whether the source holds a pad now. Asked when motors are set, since a
    // source read on threads of its own gains and loses pads between polls.
    virtual bool holds_pad() = 0;
    // The player's motor request (small motor on in the high byte, large
    // strength 0..255 in the low byte), given to every source in order.
    // `owner`: this source holds the player's pad and drives its motors with
    // the request; every other source keeps its pads' motors off.
    virtual void set_vibration(std::uint16_t request, bool owner) = 0;
};

using PadSources = std::vector<std::unique_ptr<PadSource>>;

// Pads in four numbered slots, as XInput keeps them (SDL2's game controllers
// are kept the same way by their index).
class PadSlots {
public:
    virtual ~PadSlots() = default;
    // 0 and the state, or a system error (1167: nothing connected).
    virtual std::uint32_t get_state(int slot, XInputGamepad& gamepad) = 0;
    virtual bool can_set_state() const = 0;
    virtual std::uint32_t set_state(int slot, const XInputVibration& vibration) = 0;
    // How the player sees the pad in `slot` ("XInput pad 2").
    virtual std::string pad_name(int slot) const = 0;
};

// The maker's pads found among the system's HID devices, each read on a
// thread of its own; a manager thread rescans once a second. Of several, the
// one touched last is the source's choice. With `simulated`, its server ends
// stand in for the system's devices.
std::unique_ptr<PadSource> make_hid_pad_source(SimulatedPads* simulated = nullptr);

// The slots of `slots`, read by the polling thread. A slot in use is read at
// every poll; without one the slots are scanned at most once every
// `rescan_ns` nanoseconds of `now_ns` (empty: the steady clock).
std::unique_ptr<PadSource> make_slot_pad_source(std::string kind, std::unique_ptr<PadSlots> slots,
                                                std::int64_t rescan_ns = 1'000'000'000,
                                                std::function<std::int64_t()> now_ns = {});

// The platform's sources in the order the player's pad is looked for (a
// source whose system library is missing is left out).
PadSources make_platform_pad_sources();

// The simulated pads' HID devices and XInput slots standing in for the
// hardware, in the same order.
PadSources make_simulated_pad_sources(SimulatedPads& simulated);

}  // namespace pads
}  // namespace tovik
