#pragma once
// The flashlight button of the local player, read once per targeting frame:
// a short press (released within half a second) answers 1, a hold that first
// passes half a second answers 2, everything else 0. The pressed byte always
// takes the button's current state, also while the button is blocked.

#include <cstdint>

namespace tovik {

struct FlashlightButtonState {
    std::uint8_t pressed = 0;
    float held = 0.0f;  // seconds the button has been held
};

inline constexpr float kFlashlightLongPress = 0.5f;

std::uint8_t flashlight_button(FlashlightButtonState& state, bool down, float dt, bool blocked);

}  // namespace tovik
