#include "game_screen_interact.h"

#include <stdexcept>

namespace tovik {

void GameScreenInteract::send_text(const std::string& text, std::uint8_t button) {
    command_lines.push_back("41beb0 " + text);
    command_lines.push_back("41e0f0 10 " + std::to_string(button));
}

void GameScreenInteract::show(const std::optional<std::string>& text, std::uint8_t button,
                              bool from_script) {
    if (!present) return;
    if (!text || text->empty()) {
        hide(from_script);
        return;
    }
    if (from_script) {
        script_prompt = true;
        script_text = *text;
        script_button = button;
    } else {
        game_prompt = true;
    }
    widget_flags |= kShown;
    send_text(*text, button);
    command_lines.push_back("41db80 textbackground");
    command_lines.push_back("41e0f0 5");
}

void GameScreenInteract::hide(bool from_script) {
    if (!present) return;
    if (from_script) {
        script_prompt = false;
    } else {
        game_prompt = false;
        // The scripts' prompt comes back once the pad logic's goes.
        if (script_prompt) send_text(script_text, script_button);
    }
    if (script_prompt || game_prompt) {
        widget_flags |= kShown;
    } else {
        widget_flags &= static_cast<std::uint16_t>(~kShown);
    }
}

void set_interact_prompt_state(GameScreenInteract* state, bool flag) {
    if (!flag || state == nullptr || !state->present) return;
    state->script_prompt = false;
    if (state->game_prompt) {
        state->widget_flags |= GameScreenInteract::kShown;
    } else {
        state->widget_flags &= static_cast<std::uint16_t>(~GameScreenInteract::kShown);
    }
}

void show_script_interact_key(GameScreenInteract* state, bool flag, const std::string& key,
                              std::uint8_t button, const InteractLocalize& localize) {
    if (!flag || state == nullptr) return;
    if (!localize) {
        throw std::invalid_argument("The scripts' interact prompt needs a localization function.");
    }
    state->show(localize(key), button, true);
}

void show_script_interact_text(GameScreenInteract* state, bool flag, const std::string& text,
                               std::uint8_t button) {
    if (!flag || state == nullptr) return;
    state->show(text, button, true);
}

}  // namespace tovik
