#pragma once
// The interact prompt: the one-line hint with a pad button that the in-game
// GUI shows in the "interact" widget of the "GAMEGUI" screen. The pad logic's
// prompt and the scripts' prompt are kept apart; the widget is shown while
// either is up, and every change is recorded as a command line that the GUI
// overlay replays on the widget.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovik {

class GameScreenInteract {
public:
    static constexpr std::uint16_t kShown = 2;

    // An absent or empty text hides instead.
    void show(const std::optional<std::string>& text, std::uint8_t button, bool from_script);
    void hide(bool from_script);
    bool shown() const { return present && (widget_flags & kShown) != 0; }

    // The overlay has its "interact" widget; nothing changes while it has not.
    bool present = false;
    std::uint16_t widget_flags = 0;
    bool game_prompt = false;
    bool script_prompt = false;
    std::string script_text;
    std::uint8_t script_button = 0;
    bool suppressed = false;
    std::vector<std::string> command_lines;
    bool bound = false;

private:
    void send_text(const std::string& text, std::uint8_t button);
};

// A key's text, or none.
using InteractLocalize = std::function<std::optional<std::string>(const std::string& key)>;

// With the flag set: takes the scripts' prompt down.
void set_interact_prompt_state(GameScreenInteract* state, bool flag);
// With the flag set: shows the key's text as the scripts' prompt.
void show_script_interact_key(GameScreenInteract* state, bool flag, const std::string& key,
                              std::uint8_t button, const InteractLocalize& localize);
// With the flag set: shows the text as the scripts' prompt.
void show_script_interact_text(GameScreenInteract* state, bool flag, const std::string& text,
                               std::uint8_t button);

}  // namespace tovik
