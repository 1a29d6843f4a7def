/*
 * Paces the front end and carries its input and rumble. The clock turns elapsed time into whole
 * steps and keeps the remainder for the next call, so it has to be restarted before its first use.
 * The other functions keep no state, apart from the refresh timer's deadline.
 */
#include "frontend_step_clock.h"

#include "controller_device.h"

#include <algorithm>

namespace tovik {

// Without this the first gap would run from the clock's epoch and give a burst of catch-up steps.
void FrontendStepClock::restart(Time now) {
    last_ = now;
    accumulator_ = 0;
}

int FrontendStepClock::steps(Time now) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - last_).count();
    last_ = now;
    // A clock that went back adds nothing; any gap of a second or more ends
    // as a dropped backlog, so it is cut there before it is scaled.
    constexpr std::int64_t kLongestGapNs = 1'000'000'000;
    const std::int64_t added = std::clamp<std::int64_t>(elapsed, 0, kLongestGapNs) * 60;
    accumulator_ += added;
    // After 100 ms, 6 steps have built up: 4 are returned and 2 stay for the next call. After 500
    // ms, 30 have built up: 4 are returned and the other 26, over the quarter second (15 steps),
    // are dropped.
    const auto due =
        static_cast<int>(std::min<std::int64_t>(accumulator_ / kUnitsPerStep, kMaxSteps));
    accumulator_ -= due * kUnitsPerStep;
    if (accumulator_ > kMaxBacklog) accumulator_ = 0;
    return due;
}

double FrontendStepClock::backlog_seconds() const {
    return static_cast<double>(accumulator_) / static_cast<double>(kUnitsPerSecond);
}

// For example, 0x0101 gives the small motor on and the large one at 128.
PadMotors pad_motors(std::uint16_t motor_word) {
    return {(motor_word & 1U) != 0, static_cast<std::uint8_t>((motor_word >> 1) & 0xFFU)};
}

void send_pad_motors(ControllerDevice* pad, std::uint16_t motor_word, bool focused) {
    if (!pad || !focused) return;
    const PadMotors motors = pad_motors(motor_word);
    pad->set_vibration(motors.small ? 1 : 0, motors.large);
}

void silence_pad_motors(ControllerDevice* pad) {
    if (pad) pad->set_vibration(0, 0);
}

bool RefreshWatch::due(Time now, bool shown) {
    // A hidden window leaves the deadline alone, so once it has passed, the first call with the
    // window shown is due at once.
    if (!shown || now < deadline_) return false;
    deadline_ = now + kInterval;
    return true;
}

StepInput step_input(bool keyboard_read, const KeyboardState& keys, const KeyBindingProfile& menu,
                     std::optional<std::uint16_t> pad_buttons) {
    StepInput input;
    if (!keyboard_read) return input;
    input.binding_key = binding_pressed(menu, keys);
    input.any_key = std::any_of(keys.begin(), keys.end(), [](std::uint8_t b) { return b != 0; });
    input.pad = static_cast<std::uint16_t>(binding_mask(menu, keys) | pad_buttons.value_or(0));
    return input;
}

}  // namespace tovik
