/*
 * Prints the pad's motor state only when the word changes, so steady vibration takes one line.
 */
#include "pad_vibration_report.h"

#include <ostream>

#include "frontend_step_clock.h"

namespace tovik::play {

void PadVibrationReport::follow(std::uint16_t motor_word, std::uint32_t frame, std::ostream& out) {
    if (motor_word == last_) return;
    last_ = motor_word;
    // Word 401 is 200 << 1 | 1: small motor on, large motor 200.
    const PadMotors motors = pad_motors(motor_word);
    out << "Pad vibration at frame " << frame << ": small motor " << (motors.small ? "on" : "off")
        << ", large motor " << static_cast<unsigned>(motors.large) << " (00369920)\n";
}

}  // namespace tovik::play
