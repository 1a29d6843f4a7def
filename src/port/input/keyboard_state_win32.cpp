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
    // Only the game thread samples the keyboard, so the match is carried
    // here from sample to sample.
    static EnterMatch enter;
    match_enter_press(state, enter, take_enter_word());
    finish_keyboard_state(state);
    return state;
}

}  // namespace tovik
