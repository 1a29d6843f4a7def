#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game_screen_interact.h"
#include "hud_interface_settings.h"

namespace hud_interact_prompt_test {

using tovik::GameScreenInteract;
using Lines = std::vector<std::string>;

GameScreenInteract present_prompt() {
    GameScreenInteract prompt;
    prompt.present = true;
    return prompt;
}

TEST(HudInteractPrompt, ScriptAndPadPrompts) {
    GameScreenInteract prompt = present_prompt();
    tovik::show_script_interact_text(&prompt, true, "Open the gate", 3);
    EXPECT_TRUE(prompt.shown());
    prompt.show(std::string("Interact"), 1, false);
    // The pad's prompt goes; the scripts' comes back and the widget stays up.
    prompt.hide(false);
    EXPECT_TRUE(prompt.shown());
    EXPECT_EQ(prompt.command_lines,
              (Lines{"41beb0 Open the gate", "41e0f0 10 3", "41db80 textbackground", "41e0f0 5",
                     "41beb0 Interact", "41e0f0 10 1", "41db80 textbackground", "41e0f0 5",
                     "41beb0 Open the gate", "41e0f0 10 3"}));
    tovik::set_interact_prompt_state(&prompt, true);
    EXPECT_FALSE(prompt.script_prompt);
    EXPECT_FALSE(prompt.shown());
    EXPECT_EQ(prompt.command_lines.size(), 10u);

    // An empty text hides instead of showing.
    prompt.show(std::string("Cancel"), 1, false);
    prompt.show(std::string(), 1, false);
    EXPECT_FALSE(prompt.shown());
}

TEST(HudInteractPrompt, QuietCases) {
    const auto localize = [](const std::string& key) -> std::optional<std::string> {
        if (key == "gate") return "Open the gate";
        return std::nullopt;
    };
    struct Case {
        const char* what;
        bool present;
        bool flag;
        const char* key;
        bool shown;
        std::size_t lines;
    };
    const std::vector<Case> cases = {
        {"shown", true, true, "gate", true, 4},
        {"flag clear", true, false, "gate", false, 0},
        {"no widget", false, true, "gate", false, 0},
        {"no text for the key hides", true, true, "unknown", false, 0},
    };
    for (const Case& c : cases) {
        GameScreenInteract prompt;
        prompt.present = c.present;
        tovik::show_script_interact_key(&prompt, c.flag, c.key, 2, localize);
        EXPECT_EQ(prompt.shown(), c.shown) << c.what;
        EXPECT_EQ(prompt.command_lines.size(), c.lines) << c.what;
    }
    // No prompt state at all does nothing.
    tovik::show_script_interact_key(nullptr, true, "gate", 2, localize);
    tovik::show_script_interact_text(nullptr, true, "x", 2);
    tovik::set_interact_prompt_state(nullptr, true);
    // Taking the scripts' prompt down leaves the pad's up.
    GameScreenInteract both = present_prompt();
    both.show(std::string("Interact"), 1, false);
    tovik::show_script_interact_text(&both, true, "Script", 1);
    tovik::set_interact_prompt_state(&both, false);
    EXPECT_TRUE(both.script_prompt);
    tovik::set_interact_prompt_state(&both, true);
    EXPECT_TRUE(both.shown());
}

TEST(HudInterfaceSettings, TextColoursAndConstruction) {
    tovik::HudInterfaceSettings settings;
    EXPECT_EQ(settings.bytes[59], 0u);
    EXPECT_EQ(settings.bytes[60], 0xFFu);
    EXPECT_EQ(settings.bytes[83], 0xFFu);
    EXPECT_EQ(settings.bytes[84], 0u);
    settings.set_text_colour(1, 255, 51, 0, 0.25f);
    EXPECT_EQ(settings.text_colour(1), (tovik::HudColour{1.0f, 0.2f, 0.0f, 0.25f}));
    EXPECT_EQ(settings.text_colour(0), (tovik::HudColour{}));
    EXPECT_THROW(settings.text_colour(2), std::invalid_argument);
}

}  // namespace hud_interact_prompt_test
