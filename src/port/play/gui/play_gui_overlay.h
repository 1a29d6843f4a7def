#pragma once
// The in-level GUI overlay's frame step: it replays the HUD text commands
// the translated HUD code queued (the interact prompt's lines) on the
// overlay's text widget, copies the HUD text objects' states into their
// bound widgets, runs the GUI runtime and its decorator bridge, and prints
// the GUI messages of the frame.
//
// Game thread only.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace tovik {
class GameScreenInteract;
class GuiDecor;
class PlayGuiHost;
namespace gui {
class GuiRuntime;
struct Widget;
}  // namespace gui

// One named HUD text object's state: flags (bit value 2 visible), value
// and text.
struct HudTextObjectState {
    std::string name;
    std::uint16_t flags = 0;
    std::int32_t value = 0;
    std::string text;
};

// The pad's quick chat of network games and the partner command menu.
struct QuickChatState {
    bool open = false;
    std::uint32_t page = 0;  // 0 opens pages 1 to 4
};

class PlayGuiOverlay {
public:
    static constexpr std::uint16_t kVisible = 2;

    // One frame: the host's frame counter, the text commands (none: null),
    // the bindings, the runtime's update with its subtitle expiry line, the
    // bridge step, then the host's and the runtime's messages of the frame
    // with " at frame " F.
    void step(std::uint64_t frame_counter, float seconds, const GameScreenInteract* commands,
              std::uint32_t frame, std::ostream& out);
    // The commands added since the last call, in order; then the text
    // widget's visibility from the list's flags.
    void apply_text_commands(const GameScreenInteract& commands);
    // Each binding takes the first state of its name; bindings without one
    // keep their widget.
    void apply_widget_bindings(const std::vector<HudTextObjectState>& states);
    // Fits the text background to the prompt's text.
    void resize_background();
    // Finds GAMEGUI's "quickchat" and its "dpad0" to "dpad3" under `root`.
    void bind_quick_chat();
    // Open: shows "quickchat" and each entry whose text is not empty, with
    // its text; closed: hides all five. Nothing without "quickchat".
    void show_quick_chat(bool open, const std::array<std::string, 4>& texts);

    // The edge tracking of the overlay's pad buttons (low 16 bits): a button
    // held when the overlay takes the pad counts as pressed only after it
    // was released once.
    struct PadEdges {
        std::uint32_t released = 0;  // seen up since the overlay took the pad
        std::uint32_t pressed = 0;   // went down this frame after being seen up
        std::uint32_t held = 0;      // down and seen up before
        std::uint32_t previous = 0;  // last frame's held
        std::uint32_t raw = 0;       // this frame's buttons
        bool enabled = false;
        std::uint32_t consume_mask = 0xFFFFFFFF;
    };
    // Only while `pad_edges.enabled`.
    void update_pad_edges(std::uint32_t buttons);
    // One overlay frame of the pad: counts the frame, keeps the two level
    // state bytes, frees the screens queued for removal and, unless the
    // level state is 19, advances the pad clock by `step` (576000 a second)
    // and hands the runtime `pad_words` with the clock.
    void advance_overlay(std::uint8_t state, std::uint8_t sub_state, std::uint32_t step);

    PlayGuiHost* host = nullptr;
    gui::GuiRuntime* runtime = nullptr;
    GuiDecor* decor = nullptr;
    gui::Widget* text_widget = nullptr;
    gui::Widget* text_background = nullptr;
    gui::Widget* root = nullptr;  // the GAMEGUI root the background is found under
    std::vector<HudTextObjectState> text_states;
    std::vector<std::pair<std::string, gui::Widget*>> widget_bindings;
    std::size_t applied_commands = 0;
    std::size_t host_log_read = 0;
    QuickChatState quick_chat_state;
    gui::Widget* quick_chat = nullptr;
    std::array<gui::Widget*, 4> quick_chat_entries{};
    bool overlay_active = false;
    PadEdges pad_edges;
    std::uint64_t overlay_clock = 0;  // 1/576000 s; a 60 Hz frame is 9600
    std::uint64_t frame_count = 0;
    std::array<std::uint32_t, 2> pad_words{};  // both ports' buttons of this frame
    std::array<std::uint32_t, 2> previous_pad_words{};
    std::array<std::uint8_t, 2> level_state{};  // state and sub-state of the last frame
};

}  // namespace tovik
