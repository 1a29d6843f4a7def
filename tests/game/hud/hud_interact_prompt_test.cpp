/*
 * Checks the on-screen interact prompt by the command lines it writes and by whether it counts as
 * shown. Scripts and the pad can both put up a prompt on one GameScreenInteract, and the tests
 * follow how one gives way to the other. The pad side runs through update_pad_interact_prompt with
 * a recorder in place of the game services, so expected calls and expected lines sit side by side.
 * Smaller tests cover text colours, missing services and the widening background.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "error_text.h"
#include "game_screen_interact.h"
#include "hud_interface_settings.h"

namespace hud_interact_prompt_test {

using tovik::GameScreenInteract;
using Lines = std::vector<std::string>;

// Without present set, a script prompt writes no lines and does not show, so tests that expect
// output start here.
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
    // A full showing writes four lines, the second ending in the number passed in. Hiding the
    // pad's prompt writes just two: the script text and its 10 3 line again, without the
    // background or the 5 line. That makes 4 + 4 + 2 = 10.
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
    // With false the script prompt stays. With true it goes, yet shown() holds because the pad's
    // Interact is still up; in the first test the same call left nothing to show, since the pad's
    // had been hidden.
    tovik::set_interact_prompt_state(&both, false);
    EXPECT_TRUE(both.script_prompt);
    tovik::set_interact_prompt_state(&both, true);
    EXPECT_TRUE(both.shown());
}

TEST(HudInterfaceSettings, TextColoursAndConstruction) {
    tovik::HudInterfaceSettings settings;
    EXPECT_EQ(settings.bytes[59], 0u);
    // The four byte checks pin the edges of the 0xFF run: it starts at 60 and ends at 83, with
    // zeros on either side.
    EXPECT_EQ(settings.bytes[60], 0xFFu);
    EXPECT_EQ(settings.bytes[83], 0xFFu);
    EXPECT_EQ(settings.bytes[84], 0u);
    // Red, green and blue go in on a scale of 0 to 255 and are read back divided by 255, so 51
    // becomes 0.2; alpha comes back as given.
    settings.set_text_colour(1, 255, 51, 0, 0.25f);
    EXPECT_EQ(settings.text_colour(1), (tovik::HudColour{1.0f, 0.2f, 0.0f, 0.25f}));
    EXPECT_EQ(settings.text_colour(0), (tovik::HudColour{}));
    EXPECT_THROW(settings.text_colour(2), std::invalid_argument);
}

}  // namespace hud_interact_prompt_test

namespace hud_interact_prompt_test {

using tovik::HudInteractBox;
using tovik::HudPadPromptInput;
using tovik::PadInteractServices;
using tovik::test::error_of;

// Services that localize a key as "<key>" and record what they are asked.
struct RecordingServices {
    std::optional<HudInteractBox> box;
    bool use_result = true;
    bool toggle_result = false;
    Lines calls;
    // The lambdas capture this, so the recorder must outlive the services built from it. They read
    // box and the result fields when called, so a test may change those after building the
    // services.
    PadInteractServices services() {
        PadInteractServices s;
        s.box = [this] { return box; };
        s.localize = [](const std::string& key) { return std::optional<std::string>("<" + key + ">"); };
        s.post_notice = [this](const std::optional<std::string>& t) { calls.push_back("notice " + t.value_or("-")); };
        s.use = [this] {
            calls.push_back("use");
            return use_result;
        };
        s.use_refused = [this] { calls.push_back("use refused"); };
        s.map_toggle = [this](GameScreenInteract&, PadInteractServices&) {
            calls.push_back("map toggle");
            return toggle_result;
        };
        s.map_update = [this] { calls.push_back("map update"); };
        return s;
    }
};

// The base for the pad inputs: unchanged, it brings up the <Interact> prompt. player_present has
// to be set because the update throws without a player.
HudPadPromptInput near_thing() {
    HudPadPromptInput input;
    input.player_present = true;
    input.b6 = 1;
    return input;
}

Lines shown_lines(const std::string& text) {
    return {"41beb0 " + text, "41e0f0 10 1", "41db80 textbackground", "41e0f0 5"};
}

Lines joined(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One prompt is carried through the whole table, so the order of the frames matters: a text that
// is already up writes nothing, while the same text after a hide writes its four lines again.
// Moving a frame can change what the next one must expect.
TEST(HudInteractPrompt, PadPromptFrameByFrame) {
    struct Frame {
        const char* name;
        HudPadPromptInput input;
        std::optional<HudInteractBox> box;
        bool suppressed;
        Lines new_lines;
        bool shown;
        Lines calls;
    };
    HudPadPromptInput carrying = near_thing();
    carrying.carrying_body = true;
    HudPadPromptInput cancellable = near_thing();
    // Cancel needs both player_state 20 and bit 0 of state_flags; state_20_plain has the state
    // alone and falls back to Interact.
    cancellable.player_state = 20;
    cancellable.state_flags = 1;
    HudPadPromptInput state_20_plain = near_thing();
    state_20_plain.player_state = 20;
    HudPadPromptInput holding = near_thing();
    holding.hold = true;
    HudPadPromptInput use = near_thing();
    use.b5 = 1;
    HudPadPromptInput map = near_thing();
    // With the button pressed the toggle is called, and as it returns false the prompt stays up
    // with its old text. map_update is not called even though map_requested is set.
    map.map_button = 1.0f;
    map.map_requested = true;
    // Box value 12 without a text posts the TeamMemReqd notice ahead of the ordinary prompt, while
    // 3 with a text replaces the wording.
    const std::vector<Frame> frames = {
        {"near a thing", near_thing(), std::nullopt, false, shown_lines("<Interact>"), true, {}},
        {"still near: no new lines", near_thing(), std::nullopt, false, {}, true, {}},
        {"holding hides", holding, std::nullopt, false, {}, false, {}},
        {"the box's own text", near_thing(), HudInteractBox{3, std::string("Open")}, false,
         shown_lines("Open"), true, {}},
        {"carrying a body", carrying, std::nullopt, false, shown_lines("<HudDropBody>"), true, {}},
        {"chooser up", near_thing(), std::nullopt, true, {}, false, {}},
        {"a team member needed", near_thing(), HudInteractBox{12, std::nullopt}, false,
         joined({"242b00 <TeamMemReqd>"}, shown_lines("<Interact>")), true,
         {"notice <TeamMemReqd>"}},
        {"cancellable", cancellable, std::nullopt, false, shown_lines("<Cancel>"), true, {}},
        {"use refused", use, std::nullopt, false, {}, false, {"use", "use refused"}},
        {"state 20 without bit 0", state_20_plain, std::nullopt, false, shown_lines("<Interact>"),
         true, {}},
        {"map button, toggle says no, but the map was asked for", map, std::nullopt, false, {}, true,
         {"map toggle"}},
    };
    GameScreenInteract prompt = present_prompt();
    RecordingServices recording;
    recording.use_result = false;
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.name);
        recording.box = frame.box;
        recording.calls.clear();
        prompt.suppressed = frame.suppressed;
        // The recorded calls are cleared per frame but command_lines keeps growing, so this marks
        // where the frame's own output starts and the comparison takes the tail from there.
        const std::size_t before = prompt.command_lines.size();
        PadInteractServices services = recording.services();
        tovik::update_pad_interact_prompt(frame.input, prompt, services);
        EXPECT_EQ(Lines(prompt.command_lines.begin() + static_cast<std::ptrdiff_t>(before),
                        prompt.command_lines.end()),
                  frame.new_lines);
        EXPECT_EQ(prompt.shown(), frame.shown);
        EXPECT_EQ(recording.calls, frame.calls);
    }
}

TEST(HudInteractPrompt, PadPromptRefusalsNameWhatIsMissing) {
    GameScreenInteract prompt = present_prompt();
    RecordingServices recording;
    HudPadPromptInput absent = near_thing();
    absent.player_present = false;
    PadInteractServices services = recording.services();
    EXPECT_EQ(error_of([&] { tovik::update_pad_interact_prompt(absent, prompt, services); }),
              "Interact prompt: 0x0024ecec reads actor +3478 without a player actor");
    HudPadPromptInput map = near_thing();
    map.map_button = 1.0f;
    services.map_toggle = nullptr;
    EXPECT_EQ(error_of([&] { tovik::update_pad_interact_prompt(map, prompt, services); }),
              "Interact prompt: the map toggle 002427a0 (0x0024ec64) is not hosted");
    // map_toggle is still null here; releasing the button keeps the update from reaching it, so
    // map_update is the one reported.
    map.map_button = 0.0f;
    map.map_requested = true;
    services.map_update = nullptr;
    EXPECT_EQ(error_of([&] { tovik::update_pad_interact_prompt(map, prompt, services); }),
              "Interact prompt: the map update 0026be80 (HUD +6a0, 0x0024ec80) is not hosted");
    HudPadPromptInput use = near_thing();
    use.b5 = 1;
    // Rebuilding restores the two map services cleared above. use_result is still true, so a
    // missing use_refused is reported even when use would succeed.
    services = recording.services();
    services.use_refused = nullptr;
    EXPECT_EQ(error_of([&] { tovik::update_pad_interact_prompt(use, prompt, services); }),
              "Interact prompt: 002526f0 on input +128 (0x0024ecac; 00247320 when it returns 0) "
              "is not hosted");
}

TEST(HudInteractPrompt, ClientInteractWithoutATagOrLocalization) {
    GameScreenInteract prompt = present_prompt();
    // Tag -1 returns without needing localization, so a null one is accepted; tag 4 needs a text
    // and throws.
    tovik::game_screen_receive_client_interact(&prompt, true, -1, 2, nullptr);
    EXPECT_TRUE(prompt.command_lines.empty());
    EXPECT_EQ(error_of([&] { tovik::game_screen_receive_client_interact(&prompt, true, 4, 2, nullptr); }),
              "0045ebc0: client interact without localization");
}

TEST(HudInteractPrompt, TheBackgroundStretchesToWiderTexts) {
    const tovik::InteractMatrix shape = {{{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 20, 0, 1}}};
    const auto measure = [](const tovik::InteractMatrix&) {
        return std::optional<std::array<float, 4>>({0, 0, 170, 30});  // base width 100
    };
    struct Case {
        std::optional<std::int32_t> width;
        tovik::InteractMatrix result;
    };
    // Width 200 is twice the base of 100, so the x scale goes from 2 to 4 and the x offset from 10
    // to 60, a shift of half the extra 100. The other rows leave the shape as it was.
    const std::vector<Case> cases = {
        {std::nullopt, shape},
        {100, shape},
        {200, {{{4, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {60, 20, 0, 1}}}},
    };
    // Shared by the rows because it holds the saved shape and base width. Once saved is set, the
    // 200 row hands in a matrix whose x scale is already 4; doubling that would give 8, so a
    // result of 4 shows that the saved shape is the one used.
    tovik::InteractBackground background;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width.value_or(-1));
        // Later calls keep the first shape, whatever the decorator has now.
        const tovik::InteractMatrix current = background.saved ? c.result : shape;
        EXPECT_EQ(tovik::fit_interact_background(background, current, measure, c.width), c.result);
    }
    EXPECT_EQ(background.base_width, 100.0f);
    EXPECT_FALSE(background.measure_pending);
    // 16777217 is 2^24 + 1, the smallest positive integer a float cannot hold exactly, so the call
    // throws instead of fitting to a rounded width.
    EXPECT_EQ(error_of([&] { tovik::fit_interact_background(background, shape, measure, 16777217); }),
              "Interact prompt: an inexact cvt.s.w of the text width (0x0045d288)");
}

}  // namespace hud_interact_prompt_test
