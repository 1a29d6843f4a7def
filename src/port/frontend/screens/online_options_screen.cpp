// The online options screen: the universes the lobby offers, the one stored
// in the agent marked, and a newly chosen one stored in the agent record and
// saved before the screen returns where it came from.

#include <optional>
#include <string>
#include <vector>

#include "gui_arith.h"
#include "gui_host.h"
#include "online_screens.h"
#include "screen_widgets.h"

namespace tovik::frontend_screens {

namespace {

using gui::GuiOnlineOptionsData;
using gui::GuiRuntime;
using gui::Widget;

// Tags the refusal popup, so that online_options_message can tell its answer from those of the
// other popups here, which are opened with reply 0.
constexpr std::int32_t kOptionsRetryReply = 30;

GuiOnlineOptionsData& options_record_of(Widget& screen) {
    if (!screen.data.online_options)
        throw_gui_runtime_unhosted(0, "the online options screen's record");
    return *screen.data.online_options;
}

std::string options_host_text(GuiRuntime& runtime, const std::string& key) {
    return gui::string_before_nul(runtime.host().GetString(key).value_or(std::string()));
}

// The popup names the screen as its receiver, so answering it leads through online_options_message
// to online_options_back without the check.
void options_lobby_refused(GuiRuntime& runtime, Widget& screen) {
    runtime.open_popup(2, std::nullopt, runtime.lobby_string(114), &screen, kOptionsRetryReply);
}

// Both sleep and leave end up here. The flag makes the second call do nothing, so one fill is
// matched by at most one universe_request_end, and clearing it lets the next wake fill again.
void options_release(GuiRuntime& runtime, GuiOnlineOptionsData& d) {
    if (!d.universes_requested) return;
    if (runtime.host().online_active()) runtime.host().universe_request_end();
    d.universes.clear();
    d.universes_requested = 0;
}

}  // namespace

void online_options_fill(GuiRuntime& runtime, Widget& screen) {
    GuiOnlineOptionsData& d = options_record_of(screen);
    if (d.universes_requested) return;
    gui::GuiHost& host = runtime.host();
    if (host.online_active()) {
        if (host.lobby_state() == 4) host.lobby_channel_leave();
        if (!host.universe_request()) {
            options_lobby_refused(runtime, screen);
            return;  // a later wake asks again
        }
    }
    // Set before the listing, because the request is already open: even if the list is refused
    // below, options_release still has to end it.
    d.universes_requested = 1;
    if (d.server_label) {
        d.server_label->text_option_b = 1;
        runtime.set_text(*d.server_label, options_host_text(runtime, "GameTitle"), false);
    }
    const std::uint32_t agent = agent_of(runtime);
    set_text_of(runtime, text_child(screen, "value_agentsname"),
                gui::string_before_nul(host.profile_agent_name(agent).value_or(std::string())));
    if (d.server_label)
        set_text_of(runtime, text_child(screen, "value_current_server"), d.server_label->text);
    d.highlighted = -1;
    // The cast lets the id compare with the unsigned ids of the entries; the stored -1 for no
    // universe turns into 4294967295.
    const auto stored_id = static_cast<std::uint32_t>(host.profile_word(agent, kUniverseIdOffset));
    const std::string stored_name = gui::string_before_nul(host.profile_string(agent, kUniverseNameOffset));
    if (d.universe_list) {
        runtime.list_clear(*d.universe_list);
        if (!host.online_active())
            throw_gui_runtime_unhosted(0x002a9db0u, "the universe list request 00442d80 with no session");
        d.universes.clear();
        d.current = -1;
        const bool listed = host.universe_list_request(d.universes);
        if (listed) {
            for (std::size_t k = 0; k < d.universes.size(); ++k) {
                std::string name = gui::string_before_nul(d.universes[k].name);
                // online_options_store writes the name in font codes, so the offered name must be
                // converted before it is compared, or a name the conversion changes would never
                // match.
                runtime.utf8_to_font_codes(name);
                // The row carries its index in universes as its value, which
                // online_options_message reads back as highlighted.
                runtime.list_add_row(*d.universe_list, name, static_cast<std::int32_t>(k), 0);
                // Id and name must both match, so a universe renamed under the same id counts as
                // no longer offered. With several matches the last one wins.
                if (d.universes[k].id == stored_id && name == stored_name)
                    d.current = static_cast<std::int32_t>(k);
            }
        }
        // A failed or empty listing returns before the branch below, which would otherwise wipe
        // the agent's stored universe merely because the lobby gave no list.
        if (!listed || !d.universe_list->data.text_list ||
            d.universe_list->data.text_list->entries.empty()) {
            options_lobby_refused(runtime, screen);
            return;
        }
    }
    if (d.current == -1) {
        // The stored universe is not offered (any more): the agent has none.
        runtime.open_popup(2, std::nullopt, runtime.lobby_string(111), nullptr, 0);
        set_text_of(runtime, d.region_value, options_host_text(runtime, "NotSet"));
        host.profile_word_store(agent, kUniverseIdOffset, -1);
        host.profile_string_store(agent, kUniverseNameOffset, std::string());
    } else {
        set_text_of(runtime, d.region_value, stored_name);
        if (d.universe_list)
            runtime.list_select(*d.universe_list, 0, static_cast<std::uint32_t>(d.current));
    }
    // Starting with both equal means that square simply goes back until another row is chosen.
    d.highlighted = d.current;
}

// With check, a current of -1 keeps the player on the screen. The refusal popup's answer and the
// finished save pass false, so they leave whatever is stored.
void online_options_back(GuiRuntime& runtime, Widget& screen, bool check) {
    GuiOnlineOptionsData& d = options_record_of(screen);
    if (check && d.current == -1) {
        runtime.open_popup(2, runtime.lobby_string(115), runtime.lobby_string(116), nullptr, 0);
        return;
    }
    if (!runtime.net_navigator(screen, runtime.online_options_entry)) {
        runtime.open_popup(2, std::nullopt, runtime.lobby_string(113), nullptr, 0);
        // The recorded entry could not be reached, so the next attempt to go back uses entry 1
        // instead.
        runtime.online_options_entry = 1;
    }
}

void online_options_store(GuiRuntime& runtime, Widget& screen) {
    GuiOnlineOptionsData& d = options_record_of(screen);
    gui::GuiHost& host = runtime.host();
    // The bounds test matters because options_release empties universes but leaves highlighted as
    // it was. When this condition fails, the selection is skipped and the save below still starts.
    if (host.online_active() && d.highlighted >= 0 &&
        static_cast<std::size_t>(d.highlighted) < d.universes.size()) {
        // The lobby is asked first: if it refuses, the agent record and current are untouched and
        // no save starts.
        if (!host.universe_select(d.highlighted)) {
            runtime.open_popup(2, std::nullopt, runtime.lobby_string(112), nullptr, 0);
            return;
        }
        const gui::UniverseEntry& chosen = d.universes[static_cast<std::size_t>(d.highlighted)];
        std::string name = gui::string_before_nul(chosen.name);
        runtime.utf8_to_font_codes(name);
        const std::uint32_t agent = agent_of(runtime);
        host.profile_string_store(agent, kUniverseNameOffset, name);
        host.profile_word_store(agent, kUniverseIdOffset, static_cast<std::int32_t>(chosen.id));
        d.current = d.highlighted;
    }
    d.save.mode = 1;
    // Going back is not done here; the save_finished handler registered for this screen type does
    // it once the save is over.
    runtime.save_start(screen);
}

// Looks up the widgets once and keeps the pointers in the record for the other handlers, which
// test them before use since a layout may lack one.
void online_options_activate(GuiRuntime& runtime, Widget& screen) {
    runtime.activate_widget(screen);
    GuiOnlineOptionsData& d = options_record_of(screen);
    d.start_button = GuiRuntime::find_widget(&screen, "start_button");
    d.server_label = text_child(screen, "label_hxis_server");
    d.region_value = text_child(screen, "value_region");
    d.universe_list = child_of_type(screen, "config_list", 8);
    d.list_cursor = GuiRuntime::find_widget(&screen, "select_config_select");
    if (d.universe_list && d.list_cursor && d.universe_list->data.text_list)
        d.universe_list->data.text_list->cursor = d.list_cursor;
}

bool online_options_message(GuiRuntime& runtime, Widget& screen, Widget* sender, std::uint16_t id,
                            std::int32_t p1, std::int32_t p2) {
    GuiOnlineOptionsData& d = options_record_of(screen);
    // The test for a null sender keeps a message without one from matching a universe_list that
    // was not found and is null too.
    if (id == gui::kMsgCellChosen && sender && sender == d.universe_list) {
        // Only highlighted and the shown name change here; current keeps the stored universe until
        // online_options_store succeeds.
        d.highlighted = GuiRuntime::list_row_value(*d.universe_list, p2);
        set_text_of(runtime, d.region_value,
                    GuiRuntime::list_row_text(*d.universe_list, p2).value_or(std::string()));
        return runtime.net_screen_event(screen, sender, id, p1, p2);
    }
    if (id == gui::kMsgPopupAnswered && p1 == kOptionsRetryReply) {
        online_options_back(runtime, screen, false);
        return true;
    }
    return runtime.net_screen_event(screen, sender, id, p1, p2);
}

bool online_options_input(GuiRuntime& runtime, Widget& screen, const gui::GuiInputEvent& event) {
    if (event.kind != 1 || event.port != 0 || event.released != 0) return false;
    GuiOnlineOptionsData& d = options_record_of(screen);
    switch (event.code) {
        case gui::kPadTriangle:
            // Triangle stores only if the agent has no universe yet. With current 2 and
            // highlighted 4 it leaves without storing, while square stores 4; with current -1 and
            // highlighted 4 both store. With both at -1, either one goes to the checked way back,
            // which shows its popup and stays.
            if (d.current != -1 || d.highlighted == -1)
                online_options_back(runtime, screen, true);
            else
                online_options_store(runtime, screen);
            return true;
        case gui::kPadSquare:
            if (d.highlighted == -1 || d.highlighted == d.current)
                online_options_back(runtime, screen, true);
            else
                online_options_store(runtime, screen);
            return true;
        default:
            return false;
    }
}

void online_options_update(GuiRuntime& runtime, Widget& screen, float frames) {
    runtime.update_children(screen, frames);
    runtime.show_server_notice(screen, options_record_of(screen).start_button);
}

void online_options_sleep(GuiRuntime& runtime, Widget& screen) {
    runtime.sleep_widget(screen);
    options_release(runtime, options_record_of(screen));
}

void online_options_leave(GuiRuntime& runtime, Widget& screen) {
    options_release(runtime, options_record_of(screen));
}

void online_options_wake(GuiRuntime& runtime, Widget& screen) {
    runtime.wake_widget(screen);
    // Returns at once if an earlier fill is still in force, and may itself end early with a
    // refusal popup; the button is reset in either case.
    online_options_fill(runtime, screen);
    GuiOnlineOptionsData& d = options_record_of(screen);
    if (d.start_button) d.start_button->value = -1;
}

}  // namespace tovik::frontend_screens
