#pragma once
// The front end's fixed step when no pacer drives it: 60 steps a second, at
// most four catch-up steps in one loop iteration, and a backlog of more than
// a quarter second thrown away rather than replayed. Time is counted in
// sixtieths of a nanosecond so that whole seconds give whole steps.

#include <chrono>
#include <cstdint>
#include <optional>

#include "key_bindings.h"

namespace tovik {

class FrontendStepClock {
public:
    using Time = std::chrono::steady_clock::time_point;
    static constexpr int kMaxSteps = 4;

    // The first interval is measured from the pass's start.
    void restart(Time now);
    // The steps due at `now`; the time they cover leaves the accumulator.
    int steps(Time now);
    // Seconds waiting in the accumulator.
    double backlog_seconds() const;

private:
    static constexpr std::int64_t kUnitsPerSecond = 60'000'000'000;  // 60 units a nanosecond
    static constexpr std::int64_t kUnitsPerStep = kUnitsPerSecond / 60;
    static constexpr std::int64_t kMaxBacklog = kUnitsPerSecond / 4;

    Time last_{};
    std::int64_t accumulator_ = 0;
};

// When a paced pass reads its display's refresh again: at most every 2 s,
// and never while the window is minimised or not shown (a restore re-reads
// it at once, with the restored line).
class RefreshWatch {
public:
    using Time = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::seconds kInterval{2};

    void restart(Time now) { deadline_ = now + kInterval; }
    // True when the refresh is to be read now; the next read is then due
    // 2 s later.
    bool due(Time now, bool shown);

private:
    Time deadline_{};
};

// Port 0's motor word as the player's pad takes it: the small motor is bit 0,
// the large motor's strength bits 1 to 8.
struct PadMotors {
    bool small = false;
    std::uint8_t large = 0;
    bool operator==(const PadMotors&) const = default;
};
PadMotors pad_motors(std::uint16_t motor_word);

// One interactive step's input. The keyboard is read only while the window
// itself has the focus, and without it the pad is ignored too: the player is
// in another program. The menu bindings turn the keys into pad bits, ored
// with the pad's own buttons.
struct StepInput {
    std::uint16_t pad = 0;
    bool any_key = false;      // any of the 256 key bytes is not zero
    bool binding_key = false;  // a bound key is down (the controller prompt's key)
    bool operator==(const StepInput&) const = default;
};
StepInput step_input(bool keyboard_read, const KeyboardState& keys, const KeyBindingProfile& menu,
                     std::optional<std::uint16_t> pad_buttons);

class ControllerDevice;
// After the steps of an iteration: with a pad device and the focus, the
// pad's motors take port 0's motor word; otherwise nothing changes (the
// motors were stopped when the focus went).
void send_pad_motors(ControllerDevice* pad, std::uint16_t motor_word, bool focused);
// Both motors off (focus lost, application paused); nothing without a pad.
void silence_pad_motors(ControllerDevice* pad);

}  // namespace tovik
