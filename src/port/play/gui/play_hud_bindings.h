#pragma once
// The play session's HUD bindings that carry text to the HUD and the
// overlay: the ticker notices, the objective display name and the overlay's
// player name, and the play loop's change list. Built once per level; each
// writes its line to `out` and raises the console routine's text when a
// service it needs was not built.
//
// Game thread only.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mission_objective_menu.h"

namespace tovik {

class GuiFontSet;
class HudObject;
class IeTextObject;
class Localization;
class MissionScriptHost;

// The HUD's text services over the overlay's fonts: HUD font keys F0000000
// to F0000002 are the overlay fonts 12 to 14. The lines the object's text
// takes in its font; the line height of a key's font.
std::int32_t hud_text_line_count(const GuiFontSet& fonts, const IeTextObject& object);
std::int32_t hud_font_line_height(const GuiFontSet& fonts, std::int32_t key);
// Lends the HUD the overlay's text layout (the fonts must outlive the
// HUD's use of it): its two services and the bound flag the scripts'
// callouts wait for.
void bind_hud_text_layout(HudObject& hud, const GuiFontSet& fonts);


struct PlayHudBindings {
    HudObject* hud = nullptr;
    MissionScriptHost* mission = nullptr;
    const Localization* strings = nullptr;
    const std::uint32_t* frame = nullptr;
    std::ostream* out = nullptr;

    // "HUD notice at frame <n> (00242b00 ticker): <text or (null)>", then the
    // notice on the HUD's ticker.
    void ticker_notice(const std::optional<std::string>& text);
    // The menu text of the objective, or "Objective <id>".
    std::string objective_display_name(std::int32_t id) const;
    // "PlayerName0" up to its first NUL and at most 15 characters.
    std::optional<std::string> overlay_player_name() const;
};

// The play loop's list of (key, index) changes: every add raises the
// changed flag; an equal pair is kept once.
struct PlayChangeList {
    std::vector<std::pair<std::uint32_t, std::int32_t>> pairs;
    bool changed = false;
    void add(std::uint32_t key, std::int32_t index);
};

}  // namespace tovik
