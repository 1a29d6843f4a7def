// The objectives screen, the mission clock and par time, the HUD ticker and
// the pad and network questions of the mission HUD (slots 65 to 70, 78, 80
// and 82 of the play GUI host).

#include <array>
#include <stdexcept>

#include "hud_object.h"
#include "play_gui_host.h"

namespace tovik {
namespace {

// -1 any, 1 yes, 0 no; shown, finished, type 5, status 1, status 2.
using ObjectiveFilter = std::array<std::int8_t, 5>;

ObjectiveFilter objective_filter_of(std::int32_t kind, std::uint8_t flag) {
    switch (kind) {
        case 0: return {1, 0, 0, -1, -1};
        case 1: return {1, 0, 1, -1, -1};
        case 2: return {1, -1, static_cast<std::int8_t>(flag == 1 ? -1 : 0), 1, -1};
        default: return {1, -1, -1, -1, 1};
    }
}

bool objective_filter_passes(const ObjectiveFilter& filter, const ObjectiveMenuEntry& entry) {
    const std::array<bool, 5> facts{entry.shown != 0, entry.status == 1 || entry.status == 2,
                                    entry.type == 5, entry.status == 1, entry.status == 2};
    for (std::size_t i = 0; i < filter.size(); ++i) {
        if (filter[i] >= 0 && facts[i] != (filter[i] == 1)) return false;
    }
    return true;
}

}  // namespace

float PlayGuiHost::mission_clock() {
    if (!mission_cue_call) throw_play_gui_unhosted(0x245890, "the mission clock");
    return mission_cue_call();
}

std::int32_t PlayGuiHost::mission_par_time() {
    if (!briefing_state.par_time) {
        throw_play_gui_unhosted(0x330c30, "par time: " + (briefing_state.awards_note.empty()
                                                              ? std::string("no AWARDS level rows")
                                                              : briefing_state.awards_note));
    }
    return static_cast<std::int32_t>(*briefing_state.par_time);
}

bool PlayGuiHost::has_objective_manager() { return mission != nullptr; }

ObjectiveMenu PlayGuiHost::objective_menu(std::uint32_t address) {
    if (!objective_menu_call) throw_play_gui_unhosted(address, "the objectives menu (build_objective_menu)");
    return objective_menu_call(*mission);
}

std::vector<gui::ObjectiveRecord> PlayGuiHost::objective_records(std::int32_t kind, std::int32_t limit,
                                                            std::uint8_t flag) {
    if (mission == nullptr) throw_play_gui_unhosted(0x227170, "objectives without the mission scripts");
    const ObjectiveMenu menu = objective_menu(0x227170);
    const ObjectiveFilter filter = objective_filter_of(kind, flag);
    std::vector<gui::ObjectiveRecord> records;
    if (limit <= 0) return records;
    for (const std::vector<std::size_t>& group : menu.groups) {
        for (const std::size_t index : group) {
            if (index >= menu.entries.size()) {
                throw std::runtime_error("00227170: an objectives list index outside the menu");
            }
            const ObjectiveMenuEntry& entry = menu.entries[index];
            if (!objective_filter_passes(filter, entry)) continue;
            gui::ObjectiveRecord record;
            record.id = entry.number;
            if (entry.menu_text) record.text_key = *entry.menu_text;
            records.push_back(std::move(record));
            if (records.size() >= static_cast<std::size_t>(limit)) return records;
        }
    }
    return records;
}

std::int32_t PlayGuiHost::objective_total() {
    if (mission == nullptr) throw_play_gui_unhosted(0x227120, "objectives without the mission scripts");
    const ObjectiveMenu menu = objective_menu(0x227120);
    return static_cast<std::int32_t>(menu.groups[0].size() + menu.groups[1].size());
}

void PlayGuiHost::objective_select(std::int32_t number) {
    if (mission == nullptr) {
        throw_play_gui_unhosted(0x225cd0, "the objective selection without the mission scripts");
    }
    const ObjectiveMenu menu = objective_menu(0x225cd0);
    bool found = false;
    for (const ObjectiveMenuEntry& entry : menu.entries) found = found || entry.number == number;
    if (!found) {
        host_log.push_back("003680a0 0x13: objective " + std::to_string(number) + ": 002275a0 NULL, nothing");
        return;
    }
    // The marker of the objective lives on the HUD map, which selects it
    // and puts its map text on the ticker.
    throw_play_gui_unhosted(0x368234, "the HUD map's marker waypoints (marker_waypoints)");
}

void PlayGuiHost::pad_reset_mask(std::int32_t mask) {
    if (!mission_call_78) throw_play_gui_unhosted(0x2427b0, "the pad driver's reset mask *0055a6c0");
    mission_call_78(mask);
}

void PlayGuiHost::hud_ticker_visible(std::int32_t visible) {
    if (hud == nullptr) throw_play_gui_unhosted(0x3f9e30, "the HUD ticker without the HUD");
    hud->show_info_bar((visible & 0xFF) != 0);
}

bool PlayGuiHost::network_quit_answer(gui::Widget* widget, std::int32_t button,
                                      const gui::GuiInputEvent* event) {
    if (!mission_call_82) throw std::runtime_error("004653b0: missing live network game flag");
    return mission_call_82(widget, button, event);
}

}  // namespace tovik
