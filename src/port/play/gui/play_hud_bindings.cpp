#include "play_hud_bindings.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "hud_object.h"
#include "localization.h"
#include "mission_script_host.h"

namespace tovik {

void PlayHudBindings::ticker_notice(const std::optional<std::string>& text) {
    if (hud == nullptr) throw std::runtime_error("00242b00: the ticker notice without the HUD");
    std::ostream& os = out != nullptr ? *out : std::cout;
    os << "HUD notice at frame " << (frame != nullptr ? *frame : 0) << " (00242b00 ticker): "
       << text.value_or("(null)") << "\n";
    hud->post_ticker_notice(text);
}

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
    std::string name(text->substr(0, text->find('\0')));
    if (name.size() > 15) name.resize(15);
    return name;
}

void PlayChangeList::add(std::uint32_t key, std::int32_t index) {
    changed = true;
    const std::pair<std::uint32_t, std::int32_t> pair{key, index};
    if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(pair);
}

}  // namespace tovik
