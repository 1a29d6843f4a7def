#include "keyboard_state.h"

#include <SDL.h>

namespace tovik {

KeyboardState poll_keyboard_state() {
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    if (keys == nullptr || count < 0) count = 0;
    return keyboard_state_from_usb_usages(keys, static_cast<std::size_t>(count), buttons);
}

}  // namespace tovik
