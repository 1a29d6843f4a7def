/*
 * Times a press from the frame after the button goes down, since the first frame only zeroes the
 * timer, and answers from that time and the pressed byte of the previous call.
 */
#include "flashlight_button.h"

namespace tovik {

std::uint8_t flashlight_button(FlashlightButtonState& state, bool down, float dt, bool blocked) {
    std::uint8_t answer = 0;
    if (blocked) {
        answer = 0;
    } else if (!down) {
        if (state.pressed != 0 && state.held < kFlashlightLongPress) answer = 1;
    } else if (state.pressed != 0) {
        if (state.held < kFlashlightLongPress) {
            state.held += dt;
            if (state.held > kFlashlightLongPress) answer = 2;
        }
    } else {
        state.held = 0.0f;
    }
    state.pressed = down ? 1 : 0;
    return answer;
}

}  // namespace tovik
