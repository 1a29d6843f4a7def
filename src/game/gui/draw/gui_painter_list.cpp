// The painter's draws of widgets that show rows and columns of cells.

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console_float.h"
#include "gui_decor.h"
#include "gui_draw_error.h"
#include "gui_painter.h"
#include "gui_runtime.h"
#include "gui_text_run.h"
#include "gui_widget.h"
#include "ie_draw_state.h"

namespace tovik {
namespace {

using gui::Widget;

// Draws the widgets made of rows and columns, and the selection bar that some of them show. The
// table draws fall back to draw_default when the widget lacks its data records. Otherwise row_pass
// runs first: it raises for row features without native drawing and reports where a bar belongs.
// Then for_each_cell walks the view, and its callback sends a cell to draw_text_record or, for an
// icon, to the decorator bridge. Batches join the list in that order, with the children last; the
// ratings page draws its children first.
constexpr std::uint32_t kRowMap = 0x00423be0;
constexpr std::uint32_t kSelectedRow = 0x00424f60;
constexpr std::uint32_t kListFading = 0x003d0810;
constexpr std::uint32_t kSelectionBarFlush = 0x00371200;

constexpr std::uint32_t kTextListSum = 0x004237dc;
constexpr std::uint32_t kCellWidth = 0x00423a7c;
constexpr std::uint32_t kCellAdvance = 0x00423b48;
constexpr std::uint32_t kTextListStyle = 0x00420ecc;
constexpr std::uint32_t kTextListX = 0x00420ef8;
constexpr std::uint32_t kTextListY = 0x00420efc;
constexpr std::uint32_t kTextListWidth = 0x00420f1c;
constexpr std::uint32_t kTextListHeight = 0x00420f20;
constexpr std::uint32_t kTextArrayX = 0x00426008;
constexpr std::uint32_t kTextArrayY = 0x0042600c;
constexpr std::uint32_t kTextArrayWidth = 0x0042602c;
constexpr std::uint32_t kTextArrayHeight = 0x00426030;
constexpr std::uint32_t kArraySum = 0x004238dc;
constexpr std::uint32_t kMissionListBar = 0x002ab2a0;
constexpr std::uint32_t kMissionListX = 0x002aaf1c;
constexpr std::uint32_t kMissionListY = 0x002aaf20;
constexpr std::uint32_t kMissionListWidth = 0x002aaf40;
constexpr std::uint32_t kMissionListHeight = 0x002aaf44;
constexpr std::uint32_t kMessageArrayBar = 0x00347b40;
constexpr std::uint32_t kMessageIconDecorator = 0x0034864c;
constexpr std::uint32_t kMessageIconX = 0x0041ebbc;
constexpr std::uint32_t kMessageIconY = 0x0041ebc8;
constexpr std::uint32_t kMessageArrayX = 0x00348724;
constexpr std::uint32_t kMessageArrayY = 0x00348728;
constexpr std::uint32_t kMessageArrayWidth = 0x00348748;
constexpr std::uint32_t kMessageArrayHeight = 0x0034874c;
constexpr std::uint32_t kRatingsX = 0x0034da28;
constexpr std::uint32_t kRatingsY = 0x0034da30;
constexpr std::uint32_t kRatingsWidth = 0x0034da54;
constexpr std::uint32_t kRatingsHeight = 0x0034da58;
constexpr const char* kArraySelectedRowError = "GuiArrayWidget selected row highlight (00423610)";

// The weapon statistics' columns: the names pale blue, the values cyan.
std::array<float, 4> weapon_stats_colour(std::uint32_t column) {
    if (column == 0) return {0.8156863f, 0.9333333f, 1.0f, 1.0f};
    return {0.0f, 1.0f, 1.0f, 1.0f};
}

// The row pass of every list: rows drawn through a row map and a
// highlighted selected row have no native drawing. `bar` gets each existing
// shown row with its y, for the lists that draw a selection bar.
template <class Bar>
void row_pass(const Widget& widget, const gui::GuiTextListWidgetData& data, float rh,
              const char* selected_row_error, Bar&& bar) {
    // y starts at the widget's top edge and falls by rh for each row, since y grows upwards here.
    // With rect[1] = 400 and rh = 20 the rows lie at 400, 380 and 360.
    float y = widget.rect[1];
    for (std::uint32_t i = 0; i < data.visible_rows; ++i) {
        if (data.row_map) throw_gui_draw_unhosted(kRowMap, "GuiArrayWidget row map (+82)");
        const std::uint32_t r = data.top_row + i;
        // A view longer than the list ends early: with top_row 8, rows 10 and visible_rows 5 the
        // callback sees rows 8 and 9 only.
        if (r >= data.rows) break;
        if (widget.has(gui::kWidgetFocusHighlight) && r == data.selected_row)
            throw_gui_draw_unhosted(kSelectedRow, selected_row_error);
        bar(r, y);
        y = sub_flush_denormal(y, rh);
    }
}

// Runs row_pass for its raises alone. The callback is empty, so the row height of 0, which leaves
// y unchanged, has no effect.
void check_rows(const Widget& widget, const gui::GuiTextListWidgetData& data,
                const char* selected_row_error) {
    row_pass(widget, data, 0.0f, selected_row_error, [](std::uint32_t, float) {});
}

// A front-end screen's cell source; one nobody registered raises the
// runtime's unhosted error naming it.
template <class Entry>
const Entry& frontend_entry(const gui::GuiRuntime& runtime,
                            Entry gui::FrontendScreenHandlers::*member, const char* name) {
    // A missing handler table must raise before the member is read through the pointer; a table
    // that lacks only this entry is left to require.
    const gui::FrontendScreenHandlers* frontend = runtime.frontend();
    if (!frontend) gui::FrontendScreenHandlers::throw_unregistered(name);
    return gui::FrontendScreenHandlers::require(frontend->*member, name);
}

// One cell as for_each_cell reports it. Row and column are absolute, with top_row and left_column
// already added. No height is stored because all rows share the caller's rh.
struct ListCell {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    float x = 0.0f, y = 0.0f, width = 0.0f;
};

// A count as a float; the console's conversion would lose the value.
float exact_float(std::int64_t value, std::uint32_t site) {
    // Both sides are compared as doubles, which hold 32-bit integers exactly, so only the rounding
    // to float can make them differ. 16777216 passes, while 16777217 becomes 16777216 as a float
    // and raises.
    const auto x = static_cast<float>(value);
    if (static_cast<double>(x) != static_cast<double>(value))
        throw_gui_draw_unhosted(site, "inexact cvt.s.w of " + std::to_string(value));
    return x;
}

// Column width `column` of a list, as a float.
float column_width(const std::vector<std::int32_t>& widths, std::uint32_t column,
                   std::uint32_t site) {
    if (column >= widths.size())
        throw_gui_draw_unhosted(site, "column width read past the +60 vector");
    return exact_float(widths[column], site);
}

// The widths of the shown columns added up: the width of a list's bar.
float shown_width_sum(const gui::GuiTextListWidgetData& data, std::uint32_t site) {
    // Adds from left_column on: widths {100, 50, 30} with left_column 1 and visible_columns 2 give
    // 80. The stored widths are read for a one-column list as well.
    float sum = 0.0f;
    for (std::uint32_t k = 0; k < data.visible_columns; ++k)
        sum = add_flush_denormal(sum, column_width(data.column_widths, data.left_column + k, site));
    return sum;
}

// Without a state there is nothing to set and drawing goes on. pop_matrix makes the same test, so
// the pair stays balanced.
void push_identity(IeDrawState* state) {
    if (!state) return;
    state->push_matrix() = kConsoleIdentity;
    state->matrix_dirty = 1;
}

void pop_matrix(IeDrawState* state) {
    if (!state) return;
    --state->depth;
    state->matrix_dirty = 1;
}

// Every shown cell row by row, rows `rh` apart from the widget's y down;
// rows past the row count are walked too (their cells are simply absent).
template <class Draw>
void for_each_cell(const Widget& widget, const gui::GuiTextListWidgetData& data, float rh,
                   Draw&& draw) {
    // The walk never looks at data.rows, so the callbacks must cope with absent cells themselves.
    // The first shown column starts at the widget's left edge whatever left_column is: with x 10,
    // widths {100, 50, 30} and left_column 1, column 1 lies at 10 and column 2 at 60.
    float y = widget.rect[1];
    for (std::uint32_t j = 0; j < data.visible_rows; ++j) {
        float x = widget.rect[0];
        for (std::uint32_t k = 0; k < data.visible_columns; ++k) {
            const std::uint32_t c = data.left_column + k;
            const float width = data.columns == 1 ? widget.rect[2]
                                                  : column_width(data.column_widths, c, kCellWidth);
            draw(ListCell{data.top_row + j, c, x, y, width});
            // The advance is read after each cell, the last one included, so even a one-column
            // list, whose cell takes the widget's width, raises if its width entry is missing.
            x = add_flush_denormal(x, column_width(data.column_widths, c, kCellAdvance));
        }
        y = sub_flush_denormal(y, rh);
    }
}

}  // namespace

// The one-unit inset takes two units off width and height. For widget x 10, row_y 400, width 200
// and height 20 the bar runs from x 11 to 209 and from y 399 down to 381.
void GuiPainter::draw_selection_bar(GuiDrawList& list, const Widget& widget, float row_y,
                                    float width, float row_height, std::uint32_t shape) {
    const float x0 = add_flush_denormal(widget.rect[0], 1.0f);
    const float y0 = sub_flush_denormal(row_y, 1.0f);
    const float w = sub_flush_denormal(width, 2.0f);
    const float h = sub_flush_denormal(row_height, 2.0f);
    const std::array<std::int32_t, 4> colour = colour_words({0.0f, 1.0f, 1.0f, 0.50196081f});
    GuiBatch batch = list.pop_batch();
    batch.flush = kSelectionBarFlush;
    batch.flags = 0;
    batch.slot = 0;
    batch.primitive = {2, 98, 0, 2};
    batch.strips = {4};
    // bit_cast<float>(1u) gives a float whose bits are the integer 1, a tiny denormal and not
    // 1.0f. The extra vertex thus holds the word 1 in its float fields as well as in its integer
    // ones; writing 1.0f would change the bits.
    GuiVertex ones;
    ones.x = ones.y = ones.z = ones.w = std::bit_cast<float>(1u);
    ones.r = ones.g = ones.b = ones.a = 1;
    ones.s = ones.t = std::bit_cast<float>(1u);
    ones.extra_word = 1;
    ones.extra_float = std::bit_cast<float>(1u);
    batch.extra_vertices = {ones};
    batch.shape = shape;
    const auto vertex = [&](float x, float y) {
        GuiVertex v;
        v.x = x;
        v.y = y;
        v.z = 1.0f;
        v.w = 0.0f;
        v.r = colour[0];
        v.g = colour[1];
        v.b = colour[2];
        v.a = colour[3];
        return v;
    };
    const float x1 = add_flush_denormal(x0, w);
    const float y1 = sub_flush_denormal(y0, h);
    // Top left, top right, bottom left, bottom right: strip order, in which neighbouring triples
    // form the two triangles. The four vertices must agree with the 4 in strips.
    batch.vertices = {vertex(x0, y0), vertex(x1, y0), vertex(x0, y1), vertex(x1, y1)};
    list.batches.push_back(std::move(batch));
}

// One identity matrix covers the whole list, children included, so the children and the focus
// check are called directly before the pop. The fallback to draw_default returns before the push.
void GuiPainter::draw_text_list(GuiDrawList& list, gui::GuiRuntime& runtime, const Widget& widget,
                                int clock) {
    const gui::GuiTextListWidgetData* data = widget.data.text_list.get();
    if (!data) {
        draw_default(list, runtime, widget, clock);
        return;
    }
    push_identity(state);
    // The height is taken as unsigned: the bits of -1 read as 4294967295, which no float holds
    // exactly, so exact_float raises.
    const float rh = exact_float(static_cast<std::uint32_t>(data->row_height), kTextListSum);
    // The console sums the shown columns' widths before it walks the rows,
    // so a short width vector is found here first.
    shown_width_sum(*data, kTextListSum);
    check_rows(widget, *data, "GuiTextListWidget selected row highlight");
    for_each_cell(widget, *data, rh, [&](const ListCell& cell) {
        const std::uint32_t row = cell.row;
        if (row < data->entries.size()) {
            const gui::GuiListRow& item = data->entries[row];
            std::array<float, 4> colour{};
            // The highlighted row takes colour_4 without a look at its style byte, so a style
            // outside 0 to 3 does not raise for it.
            if (row == data->selected_row && data->highlight_selected) {
                colour = data->colour_4;
            } else {
                switch (static_cast<std::int8_t>(item.flag)) {
                    case 0:
                        colour = data->colour;
                        break;
                    case 1:
                        colour = data->colour_2;
                        break;
                    case 2:
                        colour = data->colour_3;
                        break;
                    case 3:
                        colour = data->colour_4;
                        break;
                    default:
                        throw_gui_draw_unhosted(kTextListStyle,
                                                "list item style past the four colours");
                }
            }
            if (data->layout.option_host != 0)
                throw_gui_draw_unhosted(kListFading, "list text object fading (+59)");
            gui::GuiTextLayout record = data->layout;
            record.text = item.text;
            draw_text_record(
                list, widget, record,
                {cvt_w_s_checked(cell.x, kTextListX), cvt_w_s_checked(cell.y, kTextListY),
                 cvt_w_s_checked(cell.width, kTextListWidth), cvt_w_s_checked(rh, kTextListHeight)},
                colour, clock);
        }
    });
    draw_children(list, runtime, widget, clock);
    focus_check(runtime, widget);
    pop_matrix(state);
}

// The identity matrix is pushed and popped around each drawn cell, so the children drawn at the
// end are outside it. The colour is settled by rising priority: the style's, then the statistics
// colour, then the cell's own override.
void GuiPainter::draw_text_array(GuiDrawList& list, gui::GuiRuntime& runtime, const Widget& widget,
                                 int clock) {
    const gui::GuiTextListWidgetData* data = widget.data.text_list.get();
    const gui::GuiTextArrayWidgetData* cells = widget.data.text_array.get();
    if (!data || !cells) {
        draw_default(list, runtime, widget, clock);
        return;
    }
    const float rh = exact_float(static_cast<std::uint32_t>(data->row_height), kCellWidth);
    check_rows(widget, *data, "GuiTextArrayWidget selected row highlight");
    const gui::GuiTextLayout& style = cells->layout;
    for_each_cell(widget, *data, rh, [&](const ListCell& at) {
        const std::uint32_t c = at.column;
        if (!cells->layout_built) return;
        // The column colour: the statistics pages colour by cell and leave
        // out the cells they give no colour.
        std::array<float, 4> column_colour = style.colour;
        if (widget.type == 25) {
            column_colour = weapon_stats_colour(c);
        } else if (widget.type == 41) {
            // The handler is fetched inside the walk, so it need not be registered while the page
            // shows no cells.
            const std::optional<std::array<float, 4>> given =
                frontend_entry(runtime, &gui::FrontendScreenHandlers::mission_stat_colour,
                               "mission_stat_colour")(widget, c, at.row);
            if (!given) return;
            column_colour = *given;
        }
        const gui::GuiTextArrayCell* cell = gui::GuiRuntime::text_array_cell(widget, c, at.row);
        if (!cell) return;
        // The working copy starts from the style each time; what a cell
        // overrides never reaches the next one.
        gui::GuiTextLayout working = style;
        std::array<float, 4> colour = style.colour;
        if ((widget.type == 25 || widget.type == 41) && style.option_host == 0)
            colour = column_colour;
        // The bits are independent: a set of 0x5 replaces the alignment and the colour and leaves
        // the style's font. The 0x4 colour wins over the statistics colours chosen above.
        if (cell->set & 0x1) working.style = cell->style;
        if (cell->set & 0x2) working.font = static_cast<std::uint32_t>(cell->word);
        if (cell->set & 0x4) colour = cell->colour;
        if (working.option_host != 0)
            throw_gui_draw_unhosted(kListFading, "text array object fading (+59)");
        working.text = cell->text;
        push_identity(state);
        draw_text_record(
            list, widget, working,
            {cvt_w_s_checked(at.x, kTextArrayX), cvt_w_s_checked(at.y, kTextArrayY),
             cvt_w_s_checked(at.width, kTextArrayWidth), cvt_w_s_checked(rh, kTextArrayHeight)},
            colour, clock);
        pop_matrix(state);
    });
    draw_default(list, runtime, widget, clock);
}

// row_pass runs to its end before the first cell, so the bar lies ahead of the texts in the list.
// The bar spans the shown columns' widths, not the widget's.
void GuiPainter::draw_mission_list(GuiDrawList& list, gui::GuiRuntime& runtime,
                                   const Widget& widget, int clock) {
    const gui::GuiTextListWidgetData* data = widget.data.text_list.get();
    const gui::GuiMissionListData* mission = widget.data.mission_list.get();
    if (!data || !mission) {
        draw_default(list, runtime, widget, clock);
        return;
    }
    const float rh = exact_float(static_cast<std::uint32_t>(data->row_height), kArraySum);
    const float bar_width = shown_width_sum(*data, kArraySum);
    row_pass(widget, *data, rh, kArraySelectedRowError, [&](std::uint32_t r, float y) {
        if (runtime.focused() == &widget && r == data->selected_row)
            draw_selection_bar(list, widget, y, bar_width, rh, kMissionListBar);
    });
    const gui::GuiTextLayout style = mission->layout.value_or(gui::GuiTextLayout{});
    for_each_cell(widget, *data, rh, [&](const ListCell& at) {
        const std::optional<gui::MissionListCell> cell =
            frontend_entry(runtime, &gui::FrontendScreenHandlers::mission_list_cell,
                           "mission_list_cell")(runtime, widget, at.column, at.row);
        if (!cell) return;
        gui::GuiTextLayout record = style;
        record.option_a = 1;  // single line
        record.option_b = cell->ellipsis;
        record.text = cell->text;
        if (record.option_host != 0)
            throw_gui_draw_unhosted(kListFading, "GuiMissionList's text object fading (+59)");
        push_identity(state);
        draw_text_record(
            list, widget, record,
            {cvt_w_s_checked(at.x, kMissionListX), cvt_w_s_checked(at.y, kMissionListY),
             cvt_w_s_checked(at.width, kMissionListWidth), cvt_w_s_checked(rh, kMissionListHeight)},
            cell->colour, clock);
        pop_matrix(state);
    });
    draw_default(list, runtime, widget, clock);
}

void GuiPainter::draw_message_array(GuiDrawList& list, gui::GuiRuntime& runtime,
                                    const Widget& widget, int clock) {
    const gui::GuiTextListWidgetData* data = widget.data.text_list.get();
    const gui::GuiNetMessageArrayData* messages = widget.data.net_message_array.get();
    if (!data || !messages) {
        draw_default(list, runtime, widget, clock);
        return;
    }
    const float rh = exact_float(static_cast<std::uint32_t>(data->row_height), kArraySum);
    const float bar_width = shown_width_sum(*data, kArraySum);
    // Unlike in the mission list the focus is not asked for; the bar shows whenever the selected
    // row is in view and row_pass has not raised for the highlight flag.
    row_pass(widget, *data, rh, kArraySelectedRowError, [&](std::uint32_t r, float y) {
        if (!widget.has(gui::kWidgetFocusHighlight) && r == data->selected_row)
            draw_selection_bar(list, widget, y, bar_width, rh, kMessageArrayBar);
    });
    for_each_cell(widget, *data, rh, [&](const ListCell& at) {
        const std::optional<gui::NetMessageCell> cell =
            frontend_entry(runtime, &gui::FrontendScreenHandlers::net_message_cell,
                           "net_message_cell")(runtime, widget, at.column, at.row);
        if (!cell) return;
        // Column 0 is the table's first column, not the first in view, so no icon is drawn once
        // the view is scrolled right. A cell here without an icon draws nothing.
        if (at.column == 0) {
            // The icon is centred in its cell and drawn by its decorator.
            if (!cell->icon) return;
            // The handler hands out a live widget: its rectangle and its decorator's transform are
            // overwritten here and keep the values after the draw.
            Widget& icon = *cell->icon;
            // Half the cell minus half the icon is the margin. A cell at x 100, y 400, 40 wide and
            // 30 high, with an icon of 16 by 20, gives icon_x 100 + (20 - 8) = 112 and icon_y 400
            // - (15 - 10) = 395.
            const float half_w = mul_flush_denormal(icon.rect[2], 0.5f);
            const float half_h = mul_flush_denormal(icon.rect[3], 0.5f);
            const float icon_x = add_flush_denormal(
                at.x, sub_flush_denormal(mul_flush_denormal(at.width, 0.5f), half_w));
            const float icon_y =
                sub_flush_denormal(at.y, sub_flush_denormal(mul_flush_denormal(rh, 0.5f), half_h));
            icon.rect[0] = icon_x;
            icon.rect[1] = icon_y;
            if (!icon.decorator)
                throw_gui_draw_unhosted(kMessageIconDecorator,
                                        "GuiNetMessageArray's icon without a decorator (+44)");
            // The rectangle holds the icon's corner, the transform its centre, so the halves are
            // applied again, this time to whole-number corners. An icon of 16 by 20 with its
            // corner at 112, 395 gets 112 + 8 = 120 and 395 - 10 = 385; the vertical value goes
            // into element 2.
            auto& position = icon.decorator->transform[3];
            position[0] = add_flush_denormal(
                exact_float(cvt_w_s_checked(icon_x, kMessageIconX), kMessageIconX), half_w);
            position[2] = sub_flush_denormal(
                exact_float(cvt_w_s_checked(icon_y, kMessageIconY), kMessageIconY), half_h);
            // Without a decorator bridge or a draw state the icon is moved but not drawn.
            if (decor && state) decor->draw_decorated(list, state, icon);
            return;
        }
        gui::GuiTextLayout record = messages->layout;
        record.option_a = 1;  // single line
        record.style = cell->alignment;
        record.option_b = cell->ellipsis;
        record.text = cell->text;
        if (record.option_host != 0)
            throw_gui_draw_unhosted(kListFading, "GuiNetMessageArray's text object fading (+59)");
        push_identity(state);
        draw_text_record(
            list, widget, record,
            {cvt_w_s_checked(at.x, kMessageArrayX), cvt_w_s_checked(at.y, kMessageArrayY),
             cvt_w_s_checked(at.width, kMessageArrayWidth),
             cvt_w_s_checked(rh, kMessageArrayHeight)},
            cell->colour, clock);
        pop_matrix(state);
    });
    draw_default(list, runtime, widget, clock);
}

// The children go first so that the percentages follow the labels they cover. All the texts are
// drawn under the page's widget key, so they share one scroll entry, and a single identity matrix
// serves the whole loop.
void GuiPainter::draw_ratings(GuiDrawList& list, gui::GuiRuntime& runtime, const Widget& widget,
                              int clock) {
    draw_default(list, runtime, widget, clock);
    const gui::GuiMissionStatisticsData* page = widget.data.mission_statistics.get();
    // Leaves before the handler is fetched, so a page whose ratings are hidden needs no
    // ratings_labels registered.
    if (!page || !page->ratings || !page->ratings->shown) return;
    const gui::GuiRatingsRecord& ratings = *page->ratings;
    const std::vector<gui::RatingsLabel> labels = frontend_entry(
        runtime, &gui::FrontendScreenHandlers::ratings_labels, "ratings_labels")(runtime, widget);
    push_identity(state);
    for (const gui::RatingsLabel& label : labels) {
        if (!label.label) continue;
        gui::GuiTextLayout record = ratings.text;
        record.text = label.text;
        const std::array<float, 4>& r = label.label->rect;
        draw_text_record(
            list, widget, record,
            {cvt_w_s_checked(r[0], kRatingsX), cvt_w_s_checked(r[1], kRatingsY),
             cvt_w_s_checked(r[2], kRatingsWidth), cvt_w_s_checked(r[3], kRatingsHeight)},
            ratings.colour, clock);
    }
    pop_matrix(state);
}

}  // namespace tovik
