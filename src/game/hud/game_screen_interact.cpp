/*
 * Keeps two prompt claims, the pad logic's and the scripts', on one widget and appends each text
 * change to `command_lines` for the overlay. The script entry points and the network message go
 * through `show` with `from_script` set; the pad update, run once a frame, goes through `show` and
 * `hide` without it. The last text sent is the one seen, and the shown bit is recomputed from both
 * claims when one is dropped. The background fitting is separate and works on a matrix its caller
 * supplies.
 */
#include "game_screen_interact.h"

#include <cstdint>
#include <stdexcept>

#include "console_float.h"
#include "localization.h"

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
    // The scripts' text and button are stored because a pad prompt may replace them on the widget;
    // `hide(false)` sends them again. The pad logic's text is not stored, as it is worked out anew
    // by the frame update.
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
    // The bit stays up while the other claim holds, so dropping one prompt does not blank the
    // other.
    if (script_prompt || game_prompt) {
        widget_flags |= kShown;
    } else {
        widget_flags &= static_cast<std::uint16_t>(~kShown);
    }
}

// Clears the scripts' claim without sending any text, unlike `hide`.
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

void game_screen_receive_client_interact(GameScreenInteract* state, bool shown,
                                         std::int32_t tag, std::uint32_t button,
                                         const Localization* localization) {
    // The tag is resolved before `shown` is looked at, so a message with a real tag needs the
    // localization even when it shows nothing.
    if (tag == -1) return;
    if (localization == nullptr) {
        throw std::runtime_error("0045ebc0: client interact without localization");
    }
    const std::string key = localization->tag_text(tag);
    const std::optional<std::string_view> text = localization->text_for_key(key);
    if (!shown || state == nullptr) return;
    state->show(text ? std::optional<std::string>(std::string(*text)) : std::nullopt,
                static_cast<std::uint8_t>(button), true);
}

namespace {

[[noreturn]] void interact_error(const std::string& text) {
    throw std::runtime_error("Interact prompt: " + text);
}

// The pad logic's prompts show with the pad's first button.
constexpr std::uint8_t kPromptButton = 1;
constexpr std::int32_t kTeamMemberBox = 12;
constexpr std::int32_t kStateBlocked = 19;
constexpr std::int32_t kStateCancellable = 20;
// The decorator's width beyond the text.
constexpr float kBackgroundMargin = 70.0f;

}  // namespace

// An early return ends the frame's decision, so the order is the priority: use, suppression, a
// carried body, the blocking states, cancel, then the general prompt. The map is handled first and
// does not stop the rest.
void update_pad_interact_prompt(const HudPadPromptInput& input, GameScreenInteract& state,
                                PadInteractServices& services) {
    bool map = input.map_requested;
    if (input.map_button != 0.0f && input.b4 == 0 && input.b5 == 0 && input.b7 == 0 &&
        input.b9 == 0) {
        if (!services.map_toggle) {
            interact_error("the map toggle 002427a0 (0x0024ec64) is not hosted");
        }
        map = services.map_toggle(state, services);
    }
    if (map) {
        if (!services.map_update) {
            interact_error("the map update 0026be80 (HUD +6a0, 0x0024ec80) is not hosted");
        }
        services.map_update();
    }
    if (input.b5 != 0 && input.player_present) {
        state.hide(false);
        if (!services.use || !services.use_refused) {
            interact_error("002526f0 on input +128 (0x0024ecac; 00247320 when it returns 0) is not "
                           "hosted");
        }
        if (!services.use()) services.use_refused();
        return;
    }
    if (state.suppressed) {
        state.hide(false);
        return;
    }
    // The box is asked for before the check on the player, so the service must cope with a frame
    // that has no player.
    const std::optional<HudInteractBox> box = services.box();
    if (!input.player_present) {
        interact_error("0x0024ecec reads actor +3478 without a player actor");
    }
    if (input.carrying_body) {
        state.show(services.localize("HudDropBody"), kPromptButton, false);
        return;
    }
    // Without a box, `b6` alone is enough to keep going; the general prompt then falls back to the
    // "Interact" text.
    if (input.hold || (!box && input.b6 == 0) || input.busy || input.player_state == kStateBlocked) {
        state.hide(false);
        return;
    }
    // Tested before this frame's prompt goes up, so the notice is not posted again while a prompt
    // stays shown.
    if (!state.shown() && box && box->kind == kTeamMemberBox) {
        const std::optional<std::string> text = services.localize("TeamMemReqd");
        state.command_lines.push_back("242b00 " + text.value_or("NULL"));
        services.post_notice(text);
    }
    if (input.player_state == kStateCancellable && (input.state_flags & 1) != 0) {
        state.show(services.localize("Cancel"), kPromptButton, false);
        return;
    }
    // `show` appends four command lines on each call, even for the same text. Stopping here keeps
    // a standing prompt from sending them each frame, and it also leaves a scripts' prompt in
    // place.
    if (state.shown()) return;
    const std::optional<std::string> text =
        box && box->prompt ? box->prompt : services.localize("Interact");
    state.show(text, kPromptButton, false);
}

InteractMatrix fit_interact_background(InteractBackground& background, const InteractMatrix& current,
                                       const InteractMeasure& measure,
                                       std::optional<std::int32_t> width) {
    // The first matrix is kept as the base of later stretches; scaling `current` instead would
    // compound the growth from call to call.
    if (!background.saved) {
        background.rows = current;
        background.saved = true;
    }
    background.measured = true;
    // A failed measurement leaves the flag set, so the next call tries again. Until one succeeds
    // the base width stays 0 and the matrix comes back unstretched.
    if (background.measure_pending) {
        if (const std::optional<std::array<float, 4>> rectangle = measure(current)) {
            background.rectangle = *rectangle;
            background.base_width = sub_flush_denormal((*rectangle)[2], kBackgroundMargin);
            background.measure_pending = false;
        }
    }
    const std::int32_t w = width.value_or(0);
    const auto wide = static_cast<float>(w);
    // Large integers may have no exact float: 16777217 becomes 16777216 and fails here. The
    // comparison is made in 64 bits because a width near the 32-bit limit can round up past it.
    if (static_cast<std::int64_t>(wide) != w) {
        interact_error("an inexact cvt.s.w of the text width (0x0045d288)");
    }
    const float base = background.base_width;
    if (wide <= base || base <= 0.0f) return background.rows;
    // With a measured width of 270 the base is 200; a text 300 wide gives k = 1.5 and moves the
    // fourth row's x by (300 - 200) / 2 = 50.
    const float k = div_flush_denormal(wide, base);
    InteractMatrix out = background.rows;
    for (float& v : out[0]) v = mul_flush_denormal(v, k);
    out[3][0] = add_flush_denormal(out[3][0],
                                   div_flush_denormal(sub_flush_denormal(wide, base), 2.0f));
    return out;
}

}  // namespace tovik
