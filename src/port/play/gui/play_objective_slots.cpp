// The objectives screen, the mission clock and par time, the HUD ticker and
// the pad and network questions of the mission HUD (slots 65 to 70, 78, 80
// and 82 of the play GUI host).

#include <algorithm>
#include <stdexcept>

#include "hud_object.h"
#include "mission_script_host.h"
#include "play_hud_bindings.h"
#include "play_gui_host.h"

namespace tovik {
namespace {

// The objective's map text on the ticker: (166, 179, 255) of 255.
constexpr HudColour kObjectiveTickerColour{166.0f / 255.0f, 179.0f / 255.0f, 1.0f, 1.0f};

// The filter of slot 68's kind: 0 open, 1 open of type 5, 2 completed (of
// every type when the flag is 1), any other failed.
ObjectiveFilter objective_filter_of(std::int32_t kind, std::uint8_t flag) {
    // The flag matters to kind 2 alone; the other kinds ignore it.
    switch (kind) {
        case 0: return ObjectiveFilter::open();
        case 1: return ObjectiveFilter::open_type5();
        case 2: return ObjectiveFilter::completed(flag == 1);
        default: return ObjectiveFilter::failed_objectives();
    }
}

}  // namespace

float PlayGuiHost::mission_clock() {
    // The clock comes from a callback the session sets; without one this raises an error rather
    // than answering 0.
    if (!mission_cue_call) throw_play_gui_unhosted(0x245890, "the mission clock");
    return mission_cue_call();
}

std::int32_t PlayGuiHost::mission_par_time() {
    if (!briefing_state.par_time) {
        // The error carries the reason noted when the awards were read, or a general one when no
        // note was left.
        throw_play_gui_unhosted(0x330c30, "par time: " + (briefing_state.awards_note.empty()
                                                              ? std::string("no AWARDS level rows")
                                                              : briefing_state.awards_note));
    }
    return static_cast<std::int32_t>(*briefing_state.par_time);
}

bool PlayGuiHost::has_objective_manager() { return mission != nullptr; }

// The common gate of the objective queries: the address and text name the asking routine in the
// error. The menu is built from the mission at each call, so callers see its present state.
ObjectiveMenu PlayGuiHost::objective_menu(std::uint32_t address, std::string_view what) const {
    if (mission == nullptr) throw_play_gui_unhosted(address, what);
    return mission_objective_menu(*mission);
}

std::vector<gui::ObjectiveRecord> PlayGuiHost::objective_records(std::int32_t kind, std::int32_t limit,
                                                                 std::uint8_t flag) {
    // Kept in a local for the whole loop, because the filter hands back pointers to menu entries.
    const ObjectiveMenu menu = objective_menu(0x227170, "objectives without the mission scripts");
    std::vector<gui::ObjectiveRecord> records;
    for (const ObjectiveMenuEntry* entry :
         filter_objectives(menu.lists(), limit, objective_filter_of(kind, flag))) {
        gui::ObjectiveRecord record;
        record.id = entry->objective_id;
        // An objective without menu text is still listed, with its text key left as it was
        // created.
        if (entry->has_menu_text) record.text_key = entry->menu_text;
        records.push_back(std::move(record));
    }
    return records;
}

std::int32_t PlayGuiHost::objective_total() {
    // Counts the menu's lists without the kind filter or limit that objective_records applies.
    return static_cast<std::int32_t>(
        objective_menu(0x227120, "objectives without the mission scripts").lists().count());
}

// Turns an objective number into its place in the menu, then selects each waypoint whose marker
// carries that place and shows the marker's text on the ticker.
void PlayGuiHost::objective_select(std::int32_t number) {
    const ObjectiveMenu menu =
        objective_menu(0x225cd0, "the objective selection without the mission scripts");
    // Places count from 1, so 0 can mean not found and also keeps the loop going. With IDs 12, 7,
    // 9 in the menu, number 7 gives place 2, and markers with value 2 match.
    std::int32_t position = 0;
    for (std::size_t i = 0; i < menu.entries.size() && position == 0; ++i) {
        if (menu.entries[i].objective_id == number) position = static_cast<std::int32_t>(i) + 1;
    }
    const std::string head = "003680a0 0x13: objective " + std::to_string(number) + ": ";
    if (position == 0) {
        host_log.push_back(head + "002275a0 NULL, nothing");
        return;
    }
    // The objective's markers are matched by its place in the menu, not by
    // its own number: each match is selected on the map in turn.
    const std::vector<ObjectiveMarker> records = mission->objective_natives.markers().markers();
    bool matched = false;
    for (std::int32_t id : marker_waypoints()) {
        const auto record = std::find_if(records.begin(), records.end(), [id](const ObjectiveMarker& r) {
            return r.object_id == static_cast<std::uint32_t>(id);
        });
        // A waypoint without a marker record means that the two lists disagree, so it raises an
        // error instead of being skipped.
        if (record == records.end()) throw std::runtime_error("00368234: a +24 entry without its record");
        // Both tests are needed: the value is compared with a menu place only for records of kind
        // 1.
        if (record->kind != 1 || record->value != position) continue;
        matched = true;
        HudMapState& state = map_state_required(0x368234);
        // A record that is already selected is not highlighted again, though the commit below
        // still runs. With several matches, each one takes the selection over from the one before.
        if (!state.selection.has_selection || state.selection.selected != record->object_id) {
            state.selection.selected = record->object_id;
            state.selection.has_selection = true;
            map_highlight();
        }
        host_log.push_back("00368234: objective " + std::to_string(number) + ": 00272ad0 highlights record " +
                           std::to_string(id));
        map_commit();
        // The lookup callback turns the marker's key into localized text; a marker without map
        // text leaves the ticker as it was.
        const std::optional<std::string> text = marker_display_text(
            marker_action(*record), true, [this](const std::string& key) { return localized_text(key); });
        if (text) {
            hud->set_ticker_text(*text, kObjectiveTickerColour, 2, true);
            host_log.push_back("00368234: 003fa3f0(hud + 100, \"" + escape_log_text(*text) + "\", 00587c90, 2, 1)");
        } else {
            host_log.push_back("00368234: 002749b0 NULL (no SetMapString), no ticker");
        }
    }
    // Also reached when there are no waypoints at all. The number logged counts all marker
    // records, not just those that were compared.
    if (!matched) {
        host_log.push_back(head + std::to_string(records.size()) +
                           " marker record(s), no kind-1 record of the objective: no match, returns 1");
    }
}

void PlayGuiHost::pad_reset_mask(std::int32_t mask) {
    // The mask is passed on unchanged to the session's callback; without one the call raises an
    // error.
    if (!mission_call_78) throw_play_gui_unhosted(0x2427b0, "the pad driver's reset mask *0055a6c0");
    mission_call_78(mask);
}

void PlayGuiHost::hud_ticker_visible(std::int32_t visible) {
    if (hud == nullptr) throw_play_gui_unhosted(0x3f9e30, "the HUD ticker without the HUD");
    // Only the low byte decides: 1 shows the bar, while 256 has a low byte of 0 and hides it.
    hud->show_info_bar((visible & 0xFF) != 0);
}

bool PlayGuiHost::network_quit_answer(gui::Widget* widget, std::int32_t button,
                                      const gui::GuiInputEvent* event) {
    // The answer is wholly the callback's; without one there is no default yes or no, only the
    // error.
    if (!mission_call_82) throw std::runtime_error("004653b0: missing live network game flag");
    return mission_call_82(widget, button, event);
}

}  // namespace tovik
