#include "keyboard_state.h"

#include <windows.h>

namespace tovik {

KeyboardState poll_keyboard_state() {
    KeyboardState state{};
    for (int key = 1; key < 256; ++key) {
        if ((GetAsyncKeyState(key) & 0x8000) != 0) state[static_cast<std::size_t>(key)] = 1;
    }
    finish_keyboard_state(state);
    return state;
}

}  // namespace tovik
