#pragma once
// What the runtime keeps of the pads and typed input: the buttons last
// seen, their repeats, the on-screen keyboard's clock and layout and the
// text caret.

#include <array>
#include <cstdint>

#include "gui_char_map.h"
#include "gui_widget.h"

namespace tovik::gui {

struct GuiPadState {
    // The text-edit caret pulses between a grey blue and white.
    float caret_phase = 0.0f;
    std::array<float, 4> caret_colour{1.0f, 1.0f, 1.0f, 1.0f};
    // The front end's character-code map (the in-game runtime has none) and
    // the on-screen keyboard's layout.
    GuiCharMap char_map;
    std::uint8_t keyboard_layout = 0;

    // Pad input.
    std::uint32_t last_pad_buttons = 0;
    std::array<std::array<std::int32_t, 16>, 2> repeat_counts{};
    std::array<std::array<std::int32_t, 16>, 2> press_times{};
    Widget* press_target = nullptr;
    std::uint32_t repeat_buttons = 0xF000;
    bool keyboard_input = false;
    // The on-screen keyboard's clock, which the host's wait passes advance
    // while the keyboard is present.
    float keyboard_clock = 0.0f;
    void keyboard_tick(float seconds) {
        if (keyboard_input) keyboard_clock += seconds;
    }
    // Set by the host while its wait pass runs, and the guard against
    // drawing again from inside a draw.
    std::uint8_t waiting = 0;
    std::uint8_t drawing_guard = 0;
    std::uint32_t tick_bias = 0;
    std::int32_t pad_state = 6;  // 0 and 3: no controller
    std::uint8_t nested_frame = 0;
    std::int32_t no_controller_frames = 0;
    std::int32_t no_controller_popup_id = -1;
};

}  // namespace tovik::gui
