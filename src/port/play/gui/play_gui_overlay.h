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
};

}  // namespace tovik
