#pragma once
// The frame tail's report of pad port 0's motors: a line whenever the motor
// word the pad vibration manager folded for the port differs from the last
// one reported (the motors start off, so a pad at rest prints nothing).

#include <cstdint>
#include <iosfwd>

namespace tovik::play {

class PadVibrationReport {
public:
    // "Pad vibration at frame F: small motor on, large motor 200 (00369920)"
    // for a changed `motor_word` (bit 0 the small motor, bits 1 to 8 the
    // large motor's strength).
    void follow(std::uint16_t motor_word, std::uint32_t frame, std::ostream& out);

private:
    std::uint16_t last_ = 0;
};

}  // namespace tovik::play
