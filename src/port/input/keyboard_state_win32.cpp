#include "keyboard_state.h"

#include <windows.h>

namespace tovik {

KeyboardState poll_keyboard_state() {
    KeyboardState state{};
    // Bit 0 says the key was pressed since the last call: a tap that came
    // and went between two samples (on a slow frame) still reads as held
    // once, instead of being lost.
    for (int key = 1; key < 256; ++key) {
        if ((GetAsyncKeyState(key) & 0x8001) != 0) state[static_cast<std::size_t>(key)] = 1;
    }
    // Only the game thread samples the keyboard. Each key's read takes its
    // pressed-since bit: Alt's press read in one sample and Alt let go
    // before the next leaves the next a plain Enter, so the window's word
    // that Enter came with Alt counts too.
    static bool enter_with_alt = false;
    hold_alt_enter(state, enter_with_alt, take_enter_pressed_with_alt());
    finish_keyboard_state(state);
    return state;
}

}  // namespace tovik
