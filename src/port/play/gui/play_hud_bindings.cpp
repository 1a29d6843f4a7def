/*
 * Connects the HUD to its services: overlay fonts for measuring text, the player actor for the
 * interact prompt, and the mission and string table for names. For the prompt, the actor's hook
 * converts the pad state and passes it on with a lazy hotbox lookup; the shared prompt state is
 * then updated and changes are logged. The bindings hold plain pointers to parts owned elsewhere.
 * A part that is missing raises an error when a call needs it, while a missing log stream, frame
 * counter or mission has a fallback.
 */
#include "play_hud_bindings.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "combat_play.h"
#include "gui_font.h"
#include "hud_object.h"
#include "ie_text_layout.h"
#include "localization.h"
#include "mission_script_host.h"
#include "solo_actor_simulation.h"

namespace tovik {

namespace {

constexpr std::uint32_t kHudFontKey = 0xF0000000u;
// The low four bits of a key select the font, counted from this one: 0xF0000001 gives font 13,
// while 0xF0000003 is refused because only 0 to 2 are valid.
constexpr std::uint32_t kFirstOverlayFont = 12;

// The overlay font of a HUD font key, or null for a key that is not one.
const GuiFont* overlay_font_of_key(const GuiFontSet& fonts, std::uint32_t key) {
    if ((key & ~0xFu) != kHudFontKey || (key & 0xFu) > 2) return nullptr;
    return fonts.find(kFirstOverlayFont + (key & 0xFu));
}

}  // namespace

// The signed font field is cast to unsigned first, so that keys with the top bit set compare
// correctly with the mask. A key outside the HUD range, or one whose font is not loaded, throws.
std::int32_t hud_text_line_count(const GuiFontSet& fonts, const IeTextObject& object) {
    const auto key = static_cast<std::uint32_t>(object.font);
    const GuiFont* font = overlay_font_of_key(fonts, key);
    if (font == nullptr) throw std::runtime_error("003d04c0: HUD text font handle " + std::to_string(key));
    return IeTextLayout(object, font).line_count();
}

std::int32_t hud_font_line_height(const GuiFontSet& fonts, std::int32_t key) {
    const GuiFont* font = overlay_font_of_key(fonts, static_cast<std::uint32_t>(key));
    if (font == nullptr) {
        throw std::runtime_error("0036a2f0: HUD text font handle " +
                                 std::to_string(static_cast<std::uint32_t>(key)));
    }
    return font->line_height();
}

// The callbacks keep the address of `fonts`, not a copy, so the font set must outlive every use of
// them by the HUD.
void bind_hud_text_layout(HudObject& hud, const GuiFontSet& fonts) {
    const GuiFontSet* set = &fonts;
    hud.line_count = [set](const IeTextObject& object) { return hud_text_line_count(*set, object); };
    hud.font_height = [set](std::int32_t key) { return hud_font_line_height(*set, key); };
    hud.text_layout_bound = true;
}


HudPadPromptInput hud_pad_prompt_input(const PadInteractPromptInput& pad) {
    HudPadPromptInput input;
    input.map_button = pad.interact_value;
    input.b4 = pad.interact_nonzero;
    input.b5 = pad.pickup_menu;
    input.b6 = pad.edge_request;
    input.b7 = pad.interact_flags[0];
    input.b9 = pad.interact_flags[1];
    input.map_requested = false;
    input.player_present = pad.player != 0;
    input.carrying_body = pad.has_relation != 0;
    input.hold = pad.hold != 0;
    input.busy = pad.look_off != 0;
    input.player_state = pad.action;
    input.state_flags = static_cast<std::int32_t>(pad.motion_flags);
    return input;
}

// No box is a normal answer and stays empty, but an index past the table throws: with three
// hotboxes, only 0 to 2 pass.
std::optional<HudInteractBox> hud_interact_box(const std::optional<PadInteractBox>& box,
                                               const HotboxRegistry& table) {
    if (!box) return std::nullopt;
    if (box->box >= table.boxes.size()) {
        throw std::runtime_error("Interact prompt: hotbox " + std::to_string(box->box) +
                                 " is past the actor's table of " + std::to_string(table.boxes.size()));
    }
    return HudInteractBox{table.boxes[static_cast<std::size_t>(box->box)].type, box->name};
}

// The hook holds raw pointers to these bindings and to the actor, so release it before either goes
// away. `query` is captured by reference and is valid only during the hook call.
void PlayHudBindings::install_pad_interact_prompt(SoloActorSimulation& player) {
    SoloActorSimulation* actor = &player;
    player.set_interact_hook([this, actor](const PadInteractPromptInput& pad, const PadInteractBoxQuery& query) {
        pad_interact_prompt(hud_pad_prompt_input(pad),
                            [actor, &query] { return hud_interact_box(query(), actor->hotboxes()); });
    });
}

void release_pad_interact_prompt(SoloActorSimulation& player) { player.set_interact_hook(nullptr); }

// A null text is passed on to the HUD as null; only the log line spells it "(null)".
void PlayHudBindings::ticker_notice(const std::optional<std::string>& text) {
    if (hud == nullptr) throw std::runtime_error("00242b00: the ticker notice without the HUD");
    std::ostream& os = out != nullptr ? *out : std::cout;
    os << "HUD notice at frame " << (frame != nullptr ? *frame : 0) << " (00242b00 ticker): "
       << text.value_or("(null)") << "\n";
    hud->post_ticker_notice(text);
}

void PlayHudBindings::pad_interact_prompt(const HudPadPromptInput& input,
                                          const std::function<std::optional<HudInteractBox>()>& box) {
    if (interact == nullptr) throw std::runtime_error("Interact prompt: 0045d070 without the prompt state");
    GameScreenInteract& prompt = *interact;
    const bool was_shown = prompt.shown();
    // The command list grows across frames; remembering its length here limits the scan below to
    // lines this update added.
    const std::size_t logged = prompt.command_lines.size();
    PadInteractServices services;
    services.box = box;
    services.localize = [this](const std::string& key) -> std::optional<std::string> {
        if (strings == nullptr) throw std::runtime_error("Interact prompt: GetString 003fdb50 needs the localization");
        const std::optional<std::string_view> text = strings->text_for_key(key);
        if (!text) return std::nullopt;
        return std::string(*text);
    };
    services.post_notice = [this](const std::optional<std::string>& text) { ticker_notice(text); };
    // The combat check sits inside the callback, so a session without combat fails only if the
    // prompt actually uses the pickup menu.
    services.use = [this] {
        if (combat == nullptr) throw std::runtime_error("Interact prompt: 002526f0 on +128 without a combat session");
        return combat->pickup_menu_update();
    };
    services.use_refused = [this] {
        if (combat == nullptr) throw std::runtime_error("Interact prompt: 00247320 on +128 without a combat session");
        combat->close_pickup_menu();
    };
    services.map_toggle = map_toggle;
    services.map_update = map_update;
    update_pad_interact_prompt(input, prompt, services);

    std::optional<std::string> text;
    constexpr std::string_view kSetText = "41beb0 ";
    // The last set-text command wins: "41beb0 A" followed by "41beb0 B" leaves "B".
    for (std::size_t i = logged; i < prompt.command_lines.size(); ++i) {
        const std::string& line = prompt.command_lines[i];
        if (line.compare(0, kSetText.size(), kSetText) == 0) text = line.substr(kSetText.size());
    }
    const bool shown = prompt.shown();
    // Reports only a visibility change or a text differing from the last one set, so a steady
    // prompt does not log every frame.
    if (shown != was_shown || (text && *text != reported_prompt)) {
        std::ostream& os = out != nullptr ? *out : std::cout;
        os << "Interact prompt at frame " << (frame != nullptr ? *frame : 0)
           << (overlay ? " (0045d070 / 0045cfb0, drawn by the --gui-overlay GAMEGUI \"interact\"): "
                       : " (0045d070 / 0045cfb0, not drawn without --gui-overlay): ");
        if (shown) {
            os << "shown '" << text.value_or("") << "'\n";
        } else {
            os << "hidden\n";
        }
    }
    if (text) reported_prompt = *text;
}

// An entry with the right id but no usable text does not end the search. Without a match or a
// mission, id 3 becomes "Objective 3".
std::string PlayHudBindings::objective_display_name(std::int32_t id) const {
    if (mission != nullptr) {
        const ObjectiveMenu menu = mission_objective_menu(*mission);
        for (const ObjectiveMenuEntry& entry : menu.entries) {
            if (entry.objective_id == id && entry.has_menu_text && !entry.menu_text.empty())
                return entry.menu_text;
        }
    }
    return "Objective " + std::to_string(id);
}

std::optional<std::string> PlayHudBindings::overlay_player_name() const {
    std::optional<std::string_view> text;
    if (strings != nullptr) text = strings->text_for_key(std::string_view("PlayerName0"));
    if (!text) throw std::runtime_error("00135178: GetString(\"PlayerName0\") is NULL (strncpy of NULL)");
    // Cuts at the first NUL; without one, `find` gives npos and the whole text is kept. The next
    // line limits the name to 15 bytes.
    std::string name(text->substr(0, text->find('\0')));
    if (name.size() > 15) name.resize(15);
    return name;
}

// A repeated pair still sets `changed` but is stored once, and the list keeps the order of first
// additions.
void PlayChangeList::add(std::uint32_t key, std::int32_t index) {
    changed = true;
    const std::pair<std::uint32_t, std::int32_t> pair{key, index};
    if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(pair);
}

}  // namespace tovik
