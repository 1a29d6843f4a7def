#pragma once
// The pad and keyboard records of the GUI: the button words a host hands to
// the runtime once per frame, the key events it polls, and the event that is
// offered to the widgets of the topmost screen and then to their ancestors.

#include <cstdint>

namespace tovik::gui {

// One event as the widgets see it.
struct GuiInputEvent {
    std::uint16_t kind = 1;  // 1 pad button, 2 key
    std::uint16_t port = 0;
    std::uint16_t source = 0;    // 0 pad, 1 keyboard
    std::uint16_t released = 0;  // 1 for a release; a press or a repeat is 0
    std::uint16_t code = 0;      // the button mask, or the key number
    std::uint16_t repeat = 0;    // repeats already sent for this press
    std::uint32_t modifiers = 0;
    std::uint8_t character = 0;
};

// A press (or a repeat) of the button on port 0.
inline bool pad_pressed(const GuiInputEvent& event, std::uint16_t button) {
    return event.kind == 1 && event.port == 0 && event.released == 0 && event.code == button;
}
// A release of the button on port 0.
inline bool pad_released(const GuiInputEvent& event, std::uint16_t button) {
    return event.kind == 1 && event.port == 0 && event.released != 0 && event.code == button;
}

// Both ports' button words of this and of the previous frame, and the
// host's clock: 576,000 ticks a second, split into the low 16 bits and the
// rest divided by 5.76.
struct GuiPadInput {
    std::uint32_t buttons[2] = {0, 0};
    std::uint32_t previous_buttons[2] = {0, 0};
    std::uint32_t ticks_low = 0;
    std::int64_t ticks_high = 0;
};

// One typed key as the host's keyboard poll answers it.
struct GuiKeyEvent {
    std::int32_t kind = 0;  // 0: no more keys
    std::uint32_t modifiers = 0;
    std::int16_t key = -1;  // a USB usage number in the low byte; negative: none
    bool present = false;   // false: nothing waiting
};

// Button masks of a pad port's word.
enum GuiPadButton : std::uint16_t {
    kPadL2 = 0x0001,
    kPadR2 = 0x0002,
    kPadL1 = 0x0004,
    kPadR1 = 0x0008,
    kPadTriangle = 0x0010,
    kPadCircle = 0x0020,
    kPadCross = 0x0040,
    kPadSquare = 0x0080,
    kPadSelect = 0x0100,
    kPadL3 = 0x0200,
    kPadR3 = 0x0400,
    kPadStart = 0x0800,
    kPadUp = 0x1000,
    kPadRight = 0x2000,
    kPadDown = 0x4000,
    kPadLeft = 0x8000,
};

// The order in which the buttons of one port are examined each frame: it
// decides the order of the events when several change at once.
inline constexpr std::uint16_t kPadButtonSteps[16] = {
    kPadUp, kPadDown, kPadLeft, kPadRight, kPadTriangle, kPadCross, kPadSquare, kPadCircle,
    kPadL3, kPadR3,   kPadL1,   kPadL2,    kPadR1,       kPadR2,    kPadStart,  kPadSelect};

// The character of a typed key: letters, digits and punctuation of a US
// layout (shift from either shift bit, 0x02 or 0x20), 128-135 for F1-F8,
// 0 for anything else.
std::uint8_t key_character(std::uint16_t key, std::uint32_t modifiers);

}  // namespace tovik::gui
