// A key or mouse button tapped between two keyboard samples (its press and
// release both pumped before the game's next frame) reads as held in the
// next sample, once.

#include "keyboard_state.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace tovik::keyboard_press_latch_test {

void push_key(Uint32 type, SDL_Scancode code, Uint8 repeat = 0, Uint16 mod = 0) {
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.repeat = repeat;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    event.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void push_button(Uint32 type, Uint8 button) {
    SDL_Event event{};
    event.type = type;
    event.button.type = type;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

TEST(KeyboardPressLatch, ATapBetweenSamplesReadsAsHeldOnce) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // The first sample starts the watch.
    KeyboardState state = poll_keyboard_state();
    EXPECT_EQ(state['Q'], 0);
    struct Case {
        const char* what;
        SDL_Scancode key;  // SDL_SCANCODE_UNKNOWN: a mouse button instead
        Uint8 button;
        int code;
    };
    const Case cases[] = {
        {"Q", SDL_SCANCODE_Q, 0, 'Q'},
        {"Enter", SDL_SCANCODE_RETURN, 0, 13},
        {"Down", SDL_SCANCODE_DOWN, 0, 40},
        {"left button", SDL_SCANCODE_UNKNOWN, SDL_BUTTON_LEFT, 1},
        {"right button", SDL_SCANCODE_UNKNOWN, SDL_BUTTON_RIGHT, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.key != SDL_SCANCODE_UNKNOWN) {
            push_key(SDL_KEYDOWN, c.key);
            push_key(SDL_KEYUP, c.key);
        } else {
            push_button(SDL_MOUSEBUTTONDOWN, c.button);
            push_button(SDL_MOUSEBUTTONUP, c.button);
        }
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        state = poll_keyboard_state();
        EXPECT_EQ(state[static_cast<std::size_t>(c.code)], 1);
        // Let go before this sample: the next one reads it up.
        state = poll_keyboard_state();
        EXPECT_EQ(state[static_cast<std::size_t>(c.code)], 0);
    }
    // A repeat of a key held down and let go before the sample is no press.
    push_key(SDL_KEYDOWN, SDL_SCANCODE_Q, 1);
    push_key(SDL_KEYUP, SDL_SCANCODE_Q);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    EXPECT_EQ(poll_keyboard_state()['Q'], 0);
    // Alt+Enter tapped, Alt let go before the sample: the full-screen
    // switch, no Enter for the menus; Alt with another key is that key.
    for (const SDL_Scancode enter : {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER}) {
        push_key(SDL_KEYDOWN, enter, 0, KMOD_LALT);
        push_key(SDL_KEYUP, enter, 0, KMOD_LALT);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        EXPECT_EQ(poll_keyboard_state()[13], 0) << enter;
    }
    push_key(SDL_KEYDOWN, SDL_SCANCODE_Q, 0, KMOD_LALT);
    push_key(SDL_KEYUP, SDL_SCANCODE_Q, 0, KMOD_LALT);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    EXPECT_EQ(poll_keyboard_state()['Q'], 1);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace tovik::keyboard_press_latch_test
