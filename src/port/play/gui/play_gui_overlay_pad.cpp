// The overlay's pad: which buttons went down this frame, and the clocked
// pad record the GUI runtime turns into widget events.

#include "gui_input_event.h"
#include "gui_runtime.h"
#include "play_gui_overlay.h"

namespace tovik {

namespace {

// The level state in which the overlay keeps its screens but takes no pad.
constexpr std::uint8_t kOverlayPadlessState = 19;

}  // namespace

void PlayGuiOverlay::update_pad_edges(std::uint32_t buttons) {
    if (!pad_edges.enabled) return;
    const std::uint32_t seen_up = pad_edges.released;
    pad_edges.raw = buttons;
    pad_edges.previous = pad_edges.held;
    pad_edges.released = seen_up | (~buttons & 0xFFFFu);
    pad_edges.pressed = buttons & ~pad_edges.held & seen_up;
    pad_edges.held = buttons & seen_up;
}

void PlayGuiOverlay::advance_overlay(std::uint8_t state, std::uint8_t sub_state,
                                     std::uint32_t step) {
    if (!overlay_active) return;
    ++frame_count;
    level_state = {state, sub_state};
    if (runtime != nullptr) runtime->destroy_roots();
    if (state == kOverlayPadlessState) return;
    overlay_clock += step;
    if (runtime == nullptr) return;
    gui::GuiPadInput input;
    input.buttons[0] = pad_words[0];
    input.buttons[1] = pad_words[1];
    input.previous_buttons[0] = previous_pad_words[0];
    input.previous_buttons[1] = previous_pad_words[1];
    const std::uint64_t low = overlay_clock & 0xFFFFu;
    input.ticks_low = static_cast<std::uint32_t>(low);
    input.ticks_high = static_cast<std::int64_t>(static_cast<double>(overlay_clock - low) / 5.76);
    previous_pad_words = pad_words;
    runtime->pad_input(input);
}

}  // namespace tovik
