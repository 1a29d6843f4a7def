#pragma once
// The table of games, players, contacts and agency cell members that the
// lobby screens show: which entries become rows under the chosen filter, in
// which order, where the selection lands after a rebuild (it follows the
// entry's id), and the text and colour of every cell.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui_frontend_handlers.h"
#include "gui_runtime.h"
#include "lobby_list.h"
#include "lobby_refresh.h"

namespace tovik::frontend_screens {

// The mission list's own record, kept in the widget's GuiMissionListData
// (whose `layout` is the cell template the painter draws with).
struct MissionListData : gui::GuiFrontendRecord {
    gui::Widget* column_header = nullptr;  // a GuiTextArrayWidget
    std::array<std::optional<std::string>, 6> headers;  // "MisListHeader%d"
    std::uint8_t layout = 1;                             // 0 to 4
    std::uint8_t filter_kind = 1;                        // 0 to 3
    std::uint8_t show_level = 0;        // the status column of a game shows its level
    std::uint8_t in_game_joinable = 0;  // players in a game may be joined
    std::int32_t screen_id = -1;
    std::uint8_t paged = 0;
    std::int32_t selected_id = -1;
    std::int32_t selected_index = -1;
    std::int32_t selected_row = -1;
    std::int32_t selected_flags = 0;
    std::array<std::string, 4> agent_status;  // "AgentStatus%d"
    std::array<std::string, 5> ping_result;   // "PingResult%d"
    std::array<std::string, 5> filter_names;  // "FilterType%d"
    std::vector<LobbyListRow> rows;
    LobbyEntryList* source = nullptr;
    std::int32_t own_account_id = -1;
    bool template_present = false;  // the cell template lives from wake to sleep
};

// Row flags: shown and selectable, shown only, not shown.
inline constexpr std::int32_t kMissionRowSelectable = 3;
inline constexpr std::int32_t kMissionRowGrey = 2;

inline constexpr std::size_t kMissionListColumnTypes = 6;
inline constexpr std::size_t kMissionListLayouts = 5;

// The width of a column type in the list's units.
std::int32_t mission_column_width(std::int32_t type);

// The column types of a layout, left to right; a layout above 4 fails.
std::vector<std::int32_t> mission_layout_columns(std::int32_t layout);

// The level slot of an online mission (0 to 16), -1 for a mission that has
// no level or lies outside the table.
std::int32_t online_mission_level_slot(std::int32_t mission);

// Reads the status, ping, filter and header texts from the string table.
void mission_list_load_texts(gui::GuiRuntime& runtime, MissionListData& list);

// Empties the selection so that the next rebuild starts on the first row.
void mission_list_reset_selection(MissionListData& list);

// The row flags of an entry under the list's filter: 0, 2 or 3.
std::int32_t mission_list_row_state(gui::GuiRuntime& runtime, const MissionListData& list,
                                    const LobbyListEntry* entry);

// Rebuilds the rows from the source, sorted by the layout's order, keeping
// the selection on the same entry; returns the selected entry's index, -1
// none.
std::int32_t mission_list_build_rows(gui::GuiRuntime& runtime, MissionListData& list);

// The selection hook: row r becomes the selected position, and its entry
// the selected one when r names a row.
void mission_list_take_selection(MissionListData& list, std::int32_t row);

// The text and colour of cell (column, row); none when there is nothing to
// draw there.
std::optional<gui::MissionListCell> mission_list_cell_text(gui::GuiRuntime& runtime, const MissionListData& list,
                                                           std::int32_t column, std::int32_t row);

// ---- The GuiMissionList widget (type 54) the lobby screens hold.
inline constexpr std::uint8_t kMissionListType = 54;

// The record of a mission list widget once it is activated; none for any
// other widget.
MissionListData* mission_list_data(gui::Widget* list);
const MissionListData* mission_list_data(const gui::Widget* list);

void mission_list_activate(gui::GuiRuntime& runtime, gui::Widget& list);
void mission_list_wake(gui::GuiRuntime& runtime, gui::Widget& list);
void mission_list_sleep(gui::GuiRuntime& runtime, gui::Widget& list);
void mission_list_update(gui::GuiRuntime& runtime, gui::Widget& list, float frames);
// Sets column layout 0 to 4 on the list and its column header.
void lobby_columns(gui::GuiRuntime& runtime, gui::Widget& list, std::int32_t layout);
// Rebuilds the rows and gives the text list their extent; the selected
// entry's index, -1 none.
std::int32_t mission_list_build_rows(gui::GuiRuntime& runtime, gui::Widget& list);
// Rebuilds the rows and brings the selection and scroll position up to
// date, keeping the selected row where it stood in the view.
void mission_list_refresh(gui::GuiRuntime& runtime, gui::Widget& list);
// The runtime's selection hook of the list.
void mission_list_select(gui::GuiRuntime& runtime, gui::Widget& list, std::int32_t column, std::int32_t row);

void register_mission_list(gui::FrontendScreenHandlers& handlers);

}  // namespace tovik::frontend_screens
