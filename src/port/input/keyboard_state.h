#pragma once
// One keyboard sample as the key bindings read it: 256 bytes indexed by
// virtual-key code, mouse buttons included. On Windows the system's
// asynchronous key state; on Linux SDL's keyboard and mouse state, whose
// scancodes are the USB keyboard usage numbers.

#include <cstddef>
#include <cstdint>

#include "key_bindings.h"

namespace tovik {

// Samples every key code 1..255 now; a key pressed and let go since the
// last sample reads as held in this one. Alt held reads Enter as up.
KeyboardState poll_keyboard_state();

// The virtual-key code of a USB keyboard usage number (an SDL scancode), 0
// for a usage without one.
std::uint8_t virtual_key_from_usb_usage(std::size_t usage);
// The USB keyboard usage of a virtual-key code (the main keys before the
// keypad's: Enter is 40, not the keypad's 88), 0 for a code without one.
std::uint8_t usb_usage_from_virtual_key(std::uint8_t key);

// Whether a key code types on the keyboard screen, and so stops acting as
// its pad button there: letters, digits, punctuation, Space, Enter,
// Backspace, Delete, Esc, Caps Lock and the Shift, Ctrl and Alt keys.
bool is_typing_key(std::uint8_t key);
// Whether a USB usage types a key of its own there: the letters (4) to
// Caps Lock (57), Tab aside, and Delete.
bool usage_types(std::uint8_t usage);

// A sample from usage-indexed key bytes and the mouse buttons held (bit 0
// left, 1 middle, 2 right, 3 and 4 the side buttons, as SDL counts them).
// Either Shift, Ctrl or Alt also holds the plain Shift (16), Ctrl (17) and
// Alt (18) codes, as the Windows key state does.
// With enter_with_alt, an Enter pressed with Alt stays up until let go
// (hold_alt_enter), the flag carried from one sample to the next.
KeyboardState keyboard_state_from_usb_usages(const std::uint8_t* keys, std::size_t count,
                                             std::uint32_t mouse_buttons,
                                             bool* enter_with_alt = nullptr);

}  // namespace tovik
