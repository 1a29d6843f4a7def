// GuiMissionStatistics ("STATS"): the agent's results of the game's 17
// levels in a GuiMissionStatList table, one row per level with its short
// name and five result cells coloured by whether each result is achieved.
// Choosing a played level opens the personnel sub-menu for it.

#include <cstdio>

#include "dossier_screens.h"
#include "gui_arith.h"
#include "gui_host.h"
#include "gui_level_table.h"
#include "screen_widgets.h"

namespace tovik::frontend_screens {

namespace {

using gui::GuiRuntime;
using gui::Widget;

// Row number, index into the level table, index into the results and the number in the SHORT_LEVEL
// keys are all the same value from 0 to 16.
constexpr std::size_t kLevelCount = 17;
// Columns 0 to 10. show_mission_stat_rows writes no text into columns 3, 6 and 8.
constexpr std::uint32_t kColumns = 11;
constexpr std::uint16_t kMissionStatisticsScreenReturnWithRow = 0x3000;

std::string level_name(std::size_t level) {
    return std::string(gui::kGuiLevels[level].name);
}

}  // namespace

// -1 marks a time that does not exist. Minutes do not roll over into hours: 125 gives "2:05" and
// 3725 gives "62:05".
std::string statistics_time(std::int32_t seconds) {
    if (seconds == -1) return "---";
    return formatted("%d:%2.2d", seconds / 60, seconds % 60);
}

void mission_statistics_activate(GuiRuntime& runtime, Widget& screen) {
    dossiers_activate(runtime, screen);
    gui::DossierScreenState& state = dossier_state(screen);
    state.stat_selected_row = 0;
    state.stat_rows.assign(kLevelCount, gui::MissionStatRow{});
    Widget* list = GuiRuntime::find_widget(&screen, "config_list");
    // A missing widget or one of another type is kept as null; the wake and the fill then leave
    // out their table steps.
    state.stat_list = list && list->type == kMissionStatListType ? list : nullptr;
    if (!state.stat_list || !list->data.text_list || !list->data.mission_stat_list) return;
    list->data.text_list->cursor = GuiRuntime::find_widget(&screen, "select_config_select");
    // The list keeps a pointer to the screen's own vector, not a copy. What the fill writes is
    // what the cell colours read, and the dossier state has to outlive the list's use of it.
    list->data.mission_stat_list->statistics = &state.stat_rows;
    runtime.update_list_extent(*list, kColumns, kLevelCount);
    runtime.list_select(*list, 0, 0);
    // The widths are set after update_list_extent has given the list its eleven columns.
    const auto& widths = list->data.mission_stat_list->widths;
    for (std::uint32_t column = 0; column < kColumns; ++column)
        GuiRuntime::list_set_column_width(*list, column, widths[column]);
}

// The rows are filled before the common wake, and the remembered row is selected last. That row is
// 0 after activation, or the one brought by the return message.
void mission_statistics_wake(GuiRuntime& runtime, Widget& screen) {
    fill_mission_statistics(runtime, screen);
    dossiers_wake(runtime, screen);
    gui::DossierScreenState& state = dossier_state(screen);
    if (state.stat_list)
        runtime.list_select(*state.stat_list, 0, static_cast<std::uint32_t>(state.stat_selected_row));
}

bool mission_statistics_message(GuiRuntime& runtime, Widget& screen, Widget* sender,
                                std::uint16_t id, std::int32_t p1, std::int32_t p2) {
    // Only stores the row; the selection itself moves at the next wake.
    if (id == kMissionStatisticsScreenReturnWithRow) {
        dossier_state(screen).stat_selected_row = p1;
        return true;
    }
    return dossiers_message(runtime, screen, sender, id, p1, p2);
}

bool mission_statistics_input(GuiRuntime& runtime, Widget& screen, const gui::GuiInputEvent& event) {
    if (!gui::pad_pressed(event, gui::kPadTriangle)) return false;
    // The press counts as handled even if the command center could not be loaded, in which case
    // this screen stays.
    if (Widget* next = runtime.load_screen("GuiCommandCenter", std::string("cmdcentr")))
        runtime.switch_screen(&screen, next);
    return true;
}

// Turns the host's level records into table rows and then shows them. Both size checks return
// before anything is written, so a short result leaves the earlier rows in place and the indexing
// below stays in range.
void fill_mission_statistics(GuiRuntime& runtime, Widget& screen) {
    gui::DossierScreenState& state = dossier_state(screen);
    if (state.stat_rows.size() != kLevelCount) return;
    gui::GuiHost& host = runtime.host();
    const std::uint32_t agent = agent_of(runtime);
    const std::vector<gui::LevelRecord> results = host.level_results(agent);
    if (results.size() < kLevelCount) return;
    const std::string classified = gui::string_before_nul(host.GetString("Classified").value_or(""));
    for (std::size_t i = 0; i < kLevelCount; ++i) {
        gui::MissionStatRow& row = state.stat_rows[i];
        const std::array<std::int32_t, 8>& r = results[i].words;
        row.unlocked = host.level_played(agent, level_key(level_name(i))) != 0;
        // A level not yet played gets only its name. Its cells keep what they held, and
        // mission_stat_cell_colour gives such a row a colour in column 0 alone.
        if (!row.unlocked) {
            row.name = classified;
            continue;
        }
        row.name = gui::string_before_nul(
            host.GetString("SHORT_LEVEL" + std::to_string(i)).value_or(""));
        // A time of 0 counts as none and becomes -1, which shows as "---" and is never achieved.
        // With r[0] at 95 and r[2] at 120 the cell is achieved, since 120 is at least 95; column 1
        // then shows "2:00" and column 2 "1:35".
        const std::int32_t t1 = r[0] == 0 ? -1 : r[0];
        row.cells[0] = {t1 != -1 && r[2] >= t1, t1, r[2]};
        const std::int32_t t2 = r[1] == 0 ? -1 : r[1];
        row.cells[1] = {t2 != -1 && r[3] >= t2, t2, r[3]};
        // Achieved when the count is zero; the third value is not shown. The last cell, from r[5],
        // works the same way.
        row.cells[2] = {r[4] == 0, r[4], 0};
        // If r[6] is 0, both numbers become -1 and would compare equal, hence the extra test for
        // -1 below. With r[6] at 3, an r[7] of 3 is achieved and shows "3/3", while 2 is not and
        // shows "2/3".
        const std::int32_t c = r[6] != 0 ? r[7] : -1;
        const std::int32_t n = r[6] != 0 ? r[6] : -1;
        row.cells[3] = {c == n && c != -1, c, n};
        row.cells[4] = {r[5] == 0, r[5], 0};
    }
    if (state.stat_list) show_mission_stat_rows(runtime, *state.stat_list);
}

void show_mission_stat_rows(GuiRuntime& runtime, Widget& list) {
    const gui::GuiMissionStatListData* table = list.data.mission_stat_list.get();
    if (!table || !table->statistics || !list.data.text_list) return;
    const std::vector<gui::MissionStatRow>& rows = *table->statistics;
    // An empty vector leaves the list's extent as it was.
    if (!rows.empty())
        runtime.update_list_extent(list, kColumns, static_cast<std::uint32_t>(rows.size()));
    // The widget's row count is read after the extent was updated. The check in the loop throws if
    // the widget still has more rows than the vector, before any read past its end.
    const std::uint32_t count = list.data.text_list->rows;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i >= rows.size())
            throw_gui_runtime_unhosted(kStatisticsRowsSite, "statistics row read past the +c0 vector");
        const gui::MissionStatRow& row = rows[i];
        const auto put = [&](std::uint32_t column, const std::string& text) {
            GuiRuntime::text_array_set_text(list, column, i, text);
        };
        put(0, row.name);
        // The second value of a time cell goes to the left column and the first to the right one.
        put(1, statistics_time(row.cells[0].second));
        put(2, statistics_time(row.cells[0].first));
        put(4, statistics_time(row.cells[1].second));
        put(5, statistics_time(row.cells[1].first));
        put(7, formatted("%d", row.cells[2].first));
        put(9, row.cells[3].first == -1
                   ? std::string("---")
                   : formatted("%d/%d", row.cells[3].first, row.cells[3].second));
        put(10, formatted("%d", row.cells[4].first));
    }
}

void choose_statistics_level(GuiRuntime& runtime, Widget& screen, std::int32_t row) {
    // The range test comes first, so level_name is never asked for a level outside the table. It
    // is repeated in the diagnostic text below for the same reason.
    const bool played =
        row >= 0 && row < static_cast<std::int32_t>(kLevelCount) &&
        runtime.host().level_played(agent_of(runtime),
                                    level_key(level_name(static_cast<std::size_t>(row)))) != 0;
    if (!played) {
        play_interface_sound(runtime, screen, 4);
        // The refusal's sound alone does not say why.
        runtime.diagnostic_lines.push_back(
            "statistics: row " + std::to_string(row) +
            (row >= 0 && row < static_cast<std::int32_t>(kLevelCount)
                 ? " (" + level_name(static_cast<std::size_t>(row)) + ") is classified: the agent has not played it yet"
                 : " is no level of the table"));
        return;
    }
    play_interface_sound(runtime, screen, 1);
    // The row is passed on as the level's number, which works because rows stand in level order.
    open_personnel_menu(runtime, screen, "CSUBMENU", kLevelMenuKind, row, 0, 0);
}

// No colour is returned for a cell outside the table, or for any column but the name of a level
// not yet played.
std::optional<gui::Colour> mission_stat_cell_colour(const Widget& list, std::uint32_t column,
                                                    std::uint32_t row) {
    const gui::GuiMissionStatListData* table = list.data.mission_stat_list.get();
    if (!table || !table->statistics || column > 10 || row >= table->statistics->size())
        return std::nullopt;
    const gui::MissionStatRow& stats = (*table->statistics)[row];
    if (!stats.unlocked) {
        if (column == 0) return kDossierClassified;
        return std::nullopt;
    }
    // One result decides the colour of all columns that show it, so columns 1 and 2 always match,
    // as do 4 and 5.
    const auto by = [&](std::size_t cell) {
        return stats.cells[cell].done ? kDossierAvailable : kDossierLocked;
    };
    switch (column) {
        case 0:
            return kDossierAvailable;
        case 1:
        case 2:
            return by(0);
        case 4:
        case 5:
            return by(1);
        case 7:
            return by(2);
        case 9:
            return by(3);
        case 10:
            return by(4);
        // Reached by columns 3, 6 and 8, which belong to no result.
        default:
            return kDossierLocked;
    }
}

}  // namespace tovik::frontend_screens
