#pragma once
// A real keyboard on the on-screen keyboard: while that screen is on top,
// the keys a person types reach it as typed keys (USB usages) instead of
// as the pad buttons they are bound to in the menus. Without this, Shift
// (bound to Square) accepted the name half typed, Backspace (Triangle)
// closed the keyboard and Q, E, Enter and Space pressed pad buttons.
// The arrow keys, Tab and the function keys stay the pad's, so the grid
// can still be walked and a key of it pressed by a pad.

#include <optional>
#include <vector>

#include "frontend_script.h"
#include "host_window.h"
#include "keyboard_state.h"
#include "key_bindings.h"

namespace tovik {

// The sample the pad bindings read while the keyboard screen is on top:
// every typing key up.
KeyboardState without_typing_keys(const KeyboardState& keys);

// After the keyboard screen closes, the typing keys stay the keyboard's
// until they have been let go and have stayed up for a few window
// iterations. Let go is not enough: the Windows key table may show a tap
// a sample or two after the window's message for it (Wine does), so the
// Enter that took the name read up at first, then down, and chose the
// entry of the popup beneath.
class TypingRelease {
public:
    static constexpr int kSettleIterations = 8;
    // The keyboard screen went from the top.
    void keyboard_closed() { settle_ = kSettleIterations; }
    bool waiting() const { return settle_ > 0; }
    // One keyboard sample as the pad reads it: the typing keys up while the
    // keyboard is on top or the wait lasts; one of them seen down starts
    // the wait's count again.
    KeyboardState pad_sample(const KeyboardState& keys, bool typing);
    // Once a window iteration; the wait ends after its count of iterations
    // whose samples held no typing key.
    void iteration_done() {
        if (settle_ > 0) --settle_;
    }

private:
    int settle_ = 0;
};

// The USB keyboard modifier bits of a sample (0x01 left Ctrl, 0x02 left
// Shift, 0x04 left Alt, 0x10, 0x20, 0x40 the right ones; the plain Shift,
// Ctrl and Alt codes read as the left keys).
std::uint32_t usb_modifiers(const KeyboardState& keys);

// The typed key of one window key press, none for an event that is no key
// press or a key that does not type (arrows, modifiers alone, F keys).
std::optional<KeyboardEvent> typed_key_event(const WindowInputEvent& event, std::uint32_t modifiers);

// The typed keys of one window iteration's key presses. On the iteration
// the keyboard screen came up (`opening`), a press of a key the pad samples
// before it (`held_before`) already saw down was meant for the screen
// before it: the window's message for the Enter that chose NAME, PASSWORD
// or OK (and so opened the keyboard) may come after the sample that chose
// it, and typed on the keyboard it took the empty text and closed the
// keyboard at once.
std::vector<KeyboardEvent> typed_key_events(const std::vector<WindowInputEvent>& events, std::uint32_t modifiers,
                                            bool opening, const KeyboardState& held_before);

}  // namespace tovik
