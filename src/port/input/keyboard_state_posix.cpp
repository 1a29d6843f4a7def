#include "keyboard_state.h"

#include <SDL.h>

#include <array>
#include <mutex>

namespace tovik {

namespace {

// Keys and mouse buttons pressed since the last sample. The window thread
// pumps SDL's events and the game thread samples SDL's key state once a
// frame, so a tap whose press and release both come between two samples
// would never be read: on a slow frame a quick press of a menu key was lost.
// The press is kept here until the next sample, which reads it as held.
struct PressLatch {
    std::mutex lock;
    std::array<std::uint8_t, SDL_NUM_SCANCODES> keys{};
    std::uint32_t mouse = 0;
    // An Enter pressed with Alt: held, it is still the full-screen switch's
    // after Alt is let go, until Enter is let go too.
    bool enter_with_alt = false;
};

PressLatch& press_latch() {
    static PressLatch latch;
    return latch;
}

int latch_press(void*, SDL_Event* event) {
    PressLatch& latch = press_latch();
    // A held key's repeats are no new press: its state reads it held, and
    // latching a repeat would hold it one sample past its release.
    if (event->type == SDL_KEYDOWN && event->key.repeat == 0) {
        const int code = event->key.keysym.scancode;
        // Alt+Enter is the window's full-screen switch, never Enter: with
        // Alt let go before the sample the latched Enter would also choose
        // in the menus.
        const bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
        const bool alt_enter = enter && (event->key.keysym.mod & KMOD_ALT) != 0;
        const std::lock_guard hold(latch.lock);
        // Alt may be let go before the first sample that sees Enter held.
        if (enter) latch.enter_with_alt = alt_enter;
        if (code > 0 && code < SDL_NUM_SCANCODES && !alt_enter)
            latch.keys[static_cast<std::size_t>(code)] = 1;
    } else if (event->type == SDL_MOUSEBUTTONDOWN) {
        const unsigned button = event->button.button;
        if (button >= 1 && button <= 32) {
            const std::lock_guard hold(latch.lock);
            latch.mouse |= SDL_BUTTON(button);
        }
    }
    return 1;
}

}  // namespace

KeyboardState poll_keyboard_state() {
    // Watched from the first sample on: a press before it has nobody to
    // read it.
    static const bool watching = [] {
        SDL_AddEventWatch(latch_press, nullptr);
        return true;
    }();
    (void)watching;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    if (keys == nullptr || count < 0) count = 0;
    std::array<std::uint8_t, SDL_NUM_SCANCODES> held{};
    for (int k = 0; k < count && k < SDL_NUM_SCANCODES; ++k) held[static_cast<std::size_t>(k)] = keys[k];
    Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    PressLatch& latch = press_latch();
    const std::lock_guard hold(latch.lock);
    for (std::size_t k = 0; k < held.size(); ++k) held[k] |= latch.keys[k];
    latch.keys.fill(0);
    buttons |= latch.mouse;
    latch.mouse = 0;
    return keyboard_state_from_usb_usages(held.data(), held.size(), buttons, &latch.enter_with_alt);
}

}  // namespace tovik
