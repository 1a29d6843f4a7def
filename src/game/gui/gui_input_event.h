#pragma once
// One pad or keyboard event as it is offered to the widgets of the topmost
// screen and then to their ancestors.

#include <cstdint>

namespace tovik::gui {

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

// Button masks of a pad port's word.
enum GuiPadButton : std::uint16_t {
    kPadTriangle = 0x0010,
    kPadCross = 0x0040,
    kPadStart = 0x0800,
    kPadUp = 0x1000,
    kPadDown = 0x4000,
};

}  // namespace tovik::gui
