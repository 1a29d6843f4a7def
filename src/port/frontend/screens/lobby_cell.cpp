/*
 * Enters and leaves the agency cell's member lists, with in_room making each direction run once
 * until the other has run. Entering copies the host's members into data.people, points the mission
 * list at them and sets the cell's message and the buttons that depend on leadership. Leaving
 * takes the list off the entries before it clears them.
 */
#include "lobby_screen.h"

#include "gui_arith.h"

namespace tovik::frontend_screens {

namespace {

constexpr std::int32_t kCellUnavailableString = 88;
constexpr std::int32_t kCellUnavailableReply = 15;
constexpr std::uint32_t kCellPageButtons = 0x0004 | 0x0008;  // L1 and R1

gui::Widget* cell_child(gui::Widget& screen, const char* name) { return gui::GuiRuntime::find_widget(&screen, name); }

// Attaches as well as detaches: a null source leaves the list without entries. The selection is
// reset first because it belongs to the old source, and dirty is cleared because the rows have
// just been built from this one.
void cell_detach_list(gui::GuiRuntime& runtime, LobbyScreenData& data, LobbyEntryList* source) {
    if (data.mission_list == nullptr) return;
    data.mission_list->source = source;
    mission_list_reset_selection(*data.mission_list);
    mission_list_build_rows(runtime, *data.mission_list);
    if (source != nullptr) source->dirty = 0;
}

}  // namespace

void agency_cell_actions(gui::GuiRuntime& runtime, gui::Widget& screen, LobbyScreenData& data) {
    if (data.in_room) return;
    gui::GuiHost& host = runtime.host();
    // The member lists are requested only when online, since the first test short-circuits. The
    // popup's answer comes back to this screen with reply code 15.
    if (!host.online_active() || !host.cell_member_lists())
        runtime.open_popup(2, std::nullopt, runtime.lobby_string(kCellUnavailableString), &screen,
                           kCellUnavailableReply);
    data.people.entries.clear();
    for (const gui::CellMember& member : host.cell_member_list())
        data.people.entries.push_back(lobby_member_entry(member.account_id, member.name, member.presence));
    data.people.dirty = 1;
    data.shown = &data.people;
    if (data.mission_list != nullptr) {
        data.mission_list->show_level = 1;
        data.mission_list->in_game_joinable = 1;
        cell_detach_list(runtime, data, &data.people);
    }
    data.cell_name = gui::string_before_nul(host.cell_name());
    if (gui::Widget* message = cell_child(screen, "agency_message"))
        runtime.set_text(*message, gui::string_before_nul(host.cell_message()), false);
    data.cell_leader = host.cell_is_leader() ? 1 : 0;
    // These three buttons are shown and enabled together for the leader, and both flags are taken
    // away for other members.
    for (const char* name : {"invite_agent", "set_message", "agent_remove"})
        gui::set_widget_flag(cell_child(screen, name), static_cast<std::uint16_t>(gui::kWidgetShown | gui::kWidgetEnabled),
                             data.cell_leader != 0);
    if (gui::Widget* resign = cell_child(screen, "resign_cell")) {
        const std::optional<std::string> label = host.GetString(data.cell_leader ? "DestroyCell" : "ResignCell");
        runtime.set_text(*resign,
                         gui::string_before_nul(label.value_or(data.cell_leader ? "Destroy Cell" : "Resign Cell")),
                         false);
    }
    data.in_room = 1;
}

void agency_cell_leave(gui::GuiRuntime& runtime, LobbyScreenData& data) {
    if (!data.in_room) return;
    // The shown pointer and the list's source are dropped before people is emptied, so no rows are
    // left that index cleared entries.
    data.shown = nullptr;
    cell_detach_list(runtime, data, nullptr);
    runtime.repeat_buttons |= kCellPageButtons;
    if (runtime.host().online_active()) runtime.host().cell_member_lists_release();
    data.people.entries.clear();
    data.in_room = 0;
}

}  // namespace tovik::frontend_screens
