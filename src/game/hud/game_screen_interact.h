#pragma once
// The interact prompt: the one-line hint with a pad button that the in-game
// GUI shows in the "interact" widget of the "GAMEGUI" screen. The pad logic's
// prompt and the scripts' prompt are kept apart; the widget is shown while
// either is up, and every change is recorded as a command line that the GUI
// overlay replays on the widget.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovik {

class Localization;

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
// A network host's prompt for this client: the text of the string tag
// (none for tag -1), shown as the scripts' prompt when `shown` is set.
void game_screen_receive_client_interact(GameScreenInteract* state, bool shown,
                                         std::int32_t tag, std::uint32_t button,
                                         const Localization* localization);

// What the player's pad logic reports to the prompt each frame, as the play
// binding reads it from the actor's own prompt view. B4 to B9 are its
// blocking flags by their place (B5 is also use pressed, B6 near an
// interactable).
struct HudPadPromptInput {
    float map_button = 0.0f;
    std::uint8_t b4 = 0;
    std::uint8_t b5 = 0;
    std::uint8_t b6 = 0;
    std::uint8_t b7 = 0;
    std::uint8_t b9 = 0;
    bool map_requested = false;
    bool player_present = false;
    bool carrying_body = false;
    bool hold = false;
    bool busy = false;
    std::int32_t player_state = 0;  // 19 and 20 are tested
    std::int32_t state_flags = 0;   // bit 0 tested with state 20
};

// The interactable the player stands at: kind 12 needs a team member.
struct HudInteractBox {
    std::int32_t kind = 0;
    std::optional<std::string> prompt;
};

struct PadInteractServices {
    std::function<std::optional<HudInteractBox>()> box;
    InteractLocalize localize;
    std::function<void(const std::optional<std::string>&)> post_notice;
    std::function<bool()> use;
    std::function<void()> use_refused;
    std::function<bool(GameScreenInteract&, PadInteractServices&)> map_toggle;
    std::function<void()> map_update;
};

// Once a frame: the map button, use, then the prompt the pad logic wants.
void update_pad_interact_prompt(const HudPadPromptInput& input, GameScreenInteract& state,
                                PadInteractServices& services);

using InteractMatrix = std::array<std::array<float, 4>, 4>;

// The "textbackground" decorator's shape as first seen and as measured.
struct InteractBackground {
    bool saved = false;
    InteractMatrix rows{};
    bool measured = false;
    bool measure_pending = true;
    std::array<float, 4> rectangle{};
    float base_width = 0.0f;
};

// The decorator's drawn rectangle (x, y, width, height) for a matrix, or
// nothing while it cannot be measured.
using InteractMeasure = std::function<std::optional<std::array<float, 4>>(const InteractMatrix&)>;

// The decorator's matrix stretched to the text's width: wider texts scale
// the first row and move the fourth right by half the growth.
InteractMatrix fit_interact_background(InteractBackground& background, const InteractMatrix& current,
                                       const InteractMeasure& measure,
                                       std::optional<std::int32_t> width);

}  // namespace tovik
