#pragma once
// The level hands the pad vibration manager's port 0 word to the player's
// controller once a frame, after the manager was stepped; an unfocused
// window leaves the motors as they are.

namespace tovik {

class ControllerDevice;
class PadVibration;

void hand_pad_vibration(const PadVibration& vibration, ControllerDevice* pad, bool focused);

}  // namespace tovik
