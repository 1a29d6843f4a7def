// The GuiMissionList widget as the GUI runtime runs it: a text list whose
// rows come from a lobby screen's entries, with a column header above it.

#include "mission_list.h"

#include "gui_arith.h"

#include <string>

#include "gui_frontend_handlers.h"
#include "screen_widgets.h"

namespace tovik::frontend_screens {

namespace {

constexpr std::uint8_t kHeaderType = 24;  // GuiTextArrayWidget
constexpr std::size_t kTemplateStars = 79;
constexpr std::uint32_t kWakeSite = 0x002abea8u;

// Both records are checked although only the first is returned, so a caller that has passed
// through here may dereference list.data.text_list without a test of its own, as the activation
// does.
gui::GuiMissionListData& mission_widget_record(gui::Widget& list) {
    if (!list.data.mission_list || !list.data.text_list)
        throw_gui_runtime_unhosted(0x002abea8u, "a mission list hook on a widget without its records");
    return *list.data.mission_list;
}

// The throwing form of mission_list_data, for steps that cannot go on without rows. The rows exist
// once mission_list_activate has stored them in the record.
MissionListData& mission_rows_of(gui::Widget& list) {
    MissionListData* rows = mission_list_data(&list);
    if (!rows) throw_gui_runtime_unhosted(0x002abea8u, "a mission list that was never activated");
    return *rows;
}

}  // namespace

// Null covers a null widget, a widget of another type, one without its record, and one not yet
// activated, since dynamic_cast of a null pointer gives null. Callers that can do without rows use
// this lookup and skip their work.
MissionListData* mission_list_data(gui::Widget* list) {
    if (!list || list->type != kMissionListType || !list->data.mission_list) return nullptr;
    return dynamic_cast<MissionListData*>(list->data.mission_list->rows.get());
}

// Casting const away is sound here because the lookup writes nothing to the widget, and the result
// is const again.
const MissionListData* mission_list_data(const gui::Widget* list) {
    return mission_list_data(const_cast<gui::Widget*>(list));
}

void mission_list_activate(gui::GuiRuntime& runtime, gui::Widget& list) {
    gui::GuiMissionListData& record = mission_widget_record(list);
    runtime.list_activate(list);
    auto rows = std::make_unique<MissionListData>();
    // The header is a child of the list and may be missing. Activation accepts that;
    // mission_list_wake and lobby_columns throw on it.
    rows->column_header = child_of_type(list, "column_header", kHeaderType);
    mission_list_load_texts(runtime, *rows);
    // The rows go into the record only after their texts are loaded, so a throw above leaves the
    // record as it was.
    record.rows = std::move(rows);
    // The height is read after list_activate has run and is passed on 4 smaller, so a row height
    // of 24 is set as 20.
    runtime.list_set_row_height(list, list.data.text_list->row_height - 4);
}

void mission_list_wake(gui::GuiRuntime& runtime, gui::Widget& list) {
    gui::GuiMissionListData& record = mission_widget_record(list);
    MissionListData& rows = mission_rows_of(list);
    runtime.list_wake(list);
    gui::GuiHost& host = runtime.host();
    gui::GuiTextLayout cell = lobby_cell_template(runtime, list, kWakeSite, kWakeSite);
    std::string stars(kTemplateStars, '*');
    host.filter_text(stars);
    // Copied only after filter_text has worked on the string, so the layout holds whatever the
    // filter left in it.
    cell.text = stars;
    record.layout = cell;
    // Goes together with record.layout: waking sets both, mission_list_sleep clears both.
    rows.template_present = true;
    mission_list_reset_selection(rows);
    // -1 stands for no account while the host is not online.
    rows.own_account_id = host.online_active() ? host.session_account_id() : -1;
    if (!rows.column_header)
        throw_gui_runtime_unhosted(0x002abea8u, "the column header's +90 read of a missing column_header");
    lobby_header_one_line(*rows.column_header);
    rows.paged = 0;
}

// Only the cell template is dropped; the rows stay in the record for the next wake. A missing
// record throws, while missing rows are passed over.
void mission_list_sleep(gui::GuiRuntime& runtime, gui::Widget& list) {
    gui::GuiMissionListData& record = mission_widget_record(list);
    runtime.list_sleep(list);
    record.layout.reset();
    if (MissionListData* rows = mission_list_data(&list)) rows->template_present = false;
}

void mission_list_update(gui::GuiRuntime& runtime, gui::Widget& list, float frames) {
    runtime.update_children(list, frames);
    MissionListData* rows = mission_list_data(&list);
    // The dirty flag belongs to the source, and mission_list_refresh clears it, so a change costs
    // one rebuild and not one per frame.
    if (rows && rows->source && rows->source->dirty) mission_list_refresh(runtime, list);
}

void lobby_columns(gui::GuiRuntime& runtime, gui::Widget& list, std::int32_t layout) {
    MissionListData& rows = mission_rows_of(list);
    const std::vector<std::int32_t> columns = mission_layout_columns(layout);
    const auto count = static_cast<std::uint32_t>(columns.size());
    // The list is set to zero rows here and gets its rows back from mission_list_build_rows, while
    // the header below has one row throughout.
    runtime.set_list_extent(list, count, 0);
    if (!rows.column_header)
        throw_gui_runtime_unhosted(0x002abf9cu, "the column header's vt +5c on a missing column_header");
    gui::Widget& header = *rows.column_header;
    runtime.update_list_extent(header, count, 1);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int32_t type = columns[i];
        const std::int32_t width = mission_column_width(type);
        // List and header get the same width for each column, which keeps the titles above their
        // cells.
        gui::GuiRuntime::list_set_column_width(list, i, width);
        gui::GuiRuntime::list_set_column_width(header, i, width);
        // The column's type, not its position, picks the title; a title that was not loaded shows
        // as empty text.
        const std::optional<std::string>& text = rows.headers[static_cast<std::size_t>(type)];
        gui::GuiRuntime::text_array_set_text(header, i, 0, text.value_or(std::string()));
    }
    // mission_list_build_rows takes its column count from this field, so the layout must be set
    // before rows are built for it.
    rows.layout = static_cast<std::uint8_t>(layout);
}

std::int32_t mission_list_build_rows(gui::GuiRuntime& runtime, gui::Widget& list) {
    MissionListData& rows = mission_rows_of(list);
    // This calls the overload that takes the row data, not itself. The extent can be set only
    // afterwards, when the number of rows is known.
    const std::int32_t selected = mission_list_build_rows(runtime, rows);
    runtime.set_list_extent(list, static_cast<std::uint32_t>(mission_layout_columns(rows.layout).size()),
                            static_cast<std::uint32_t>(rows.rows.size()));
    return selected;
}

// Rebuilds the rows and tries to keep the selected row at the same distance from the top of the
// window. With top row 10 and row 13 selected the distance is 3; if the selection is then row 20,
// the wanted top is 17, but with 22 rows and 6 visible the last top is 16, so 16 is used.
void mission_list_refresh(gui::GuiRuntime& runtime, gui::Widget& list) {
    MissionListData& rows = mission_rows_of(list);
    gui::GuiTextListWidgetData& text_list = *list.data.text_list;
    const auto top_before = static_cast<std::int32_t>(text_list.top_row);
    // A selection above the window has no distance to keep and counts as 0.
    const std::int32_t distance = rows.selected_row >= top_before ? rows.selected_row - top_before : 0;
    mission_list_build_rows(runtime, list);
    // Read again, because the build may have moved the selection to another row.
    const std::int32_t selected = rows.selected_row;
    runtime.list_select(list, 0, static_cast<std::uint32_t>(selected));
    const auto top = static_cast<std::int32_t>(text_list.top_row);
    if (selected >= top && selected - top != distance) {
        const std::int32_t last_top = static_cast<std::int32_t>(rows.rows.size()) -
                                      static_cast<std::int32_t>(text_list.visible_rows);
        std::int32_t moved = selected - distance;
        if (moved > last_top) moved = last_top;
        // A list shorter than its window has a negative last top: 4 rows with 6 visible give -2.
        // Without this step the cast to unsigned would turn that into a huge row number.
        if (moved < 0) moved = 0;
        text_list.top_row = static_cast<std::uint32_t>(moved);
    }
    if (!gui::GuiRuntime::list_cell_visible(list, 0, static_cast<std::uint32_t>(selected)))
        gui::GuiRuntime::list_scroll_to(list, 0, static_cast<std::uint32_t>(selected));
    // Cleared last, so a throw during the rebuild leaves the source dirty and the next update
    // tries again.
    if (rows.source) rows.source->dirty = 0;
}

void mission_list_select(gui::GuiRuntime& runtime, gui::Widget& list, std::int32_t column, std::int32_t row) {
    // The message goes out before the selection is taken, so whoever handles it still finds the
    // earlier selection in the rows.
    runtime.bubble_message(list, gui::kMsgCellEntered, column, row);
    if (MissionListData* rows = mission_list_data(&list)) mission_list_take_selection(*rows, row);
}

void register_mission_list(gui::FrontendScreenHandlers& handlers) {
    gui::FrontendTypeHandlers& hooks = handlers.types[kMissionListType];
    hooks.activate = mission_list_activate;
    hooks.wake = mission_list_wake;
    hooks.sleep = mission_list_sleep;
    hooks.update = mission_list_update;
    handlers.mission_list_select = mission_list_select;
    handlers.mission_list_cell = [](gui::GuiRuntime& runtime, const gui::Widget& list, std::uint32_t column,
                                    std::uint32_t row) -> std::optional<gui::MissionListCell> {
        // A list that was never activated yields no cell here, where the other hooks might throw.
        const MissionListData* rows = mission_list_data(&list);
        if (!rows) return std::nullopt;
        return mission_list_cell_text(runtime, *rows, static_cast<std::int32_t>(column),
                                      static_cast<std::int32_t>(row));
    };
}

}  // namespace tovik::frontend_screens
