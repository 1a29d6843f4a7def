// The painter's draws of widgets that show rows and columns of cells.

#include <bit>
#include <cstdint>
#include <string>

#include "console_float.h"
#include "gui_draw_error.h"
#include "gui_painter.h"
#include "gui_runtime.h"
#include "gui_text_run.h"
#include "gui_widget.h"
#include "ie_draw_state.h"

namespace tovik {
namespace {

using gui::Widget;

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

// The weapon statistics' columns: the names pale blue, the values cyan.
std::array<float, 4> weapon_stats_colour(std::uint32_t column) {
    if (column == 0) return {0.8156863f, 0.9333333f, 1.0f, 1.0f};
    return {0.0f, 1.0f, 1.0f, 1.0f};
}

// The row pass of every list: rows drawn through a row map and a
// highlighted selected row have no native drawing.
void check_rows(const Widget& widget, const gui::GuiTextListWidgetData& data,
                const char* selected_row_error) {
    for (std::uint32_t i = 0; i < data.visible_rows; ++i) {
        if (data.row_map) throw_gui_draw_unhosted(kRowMap, "GuiArrayWidget row map (+82)");
        const std::uint32_t r = data.top_row + i;
        if (r >= data.rows) break;
        if (widget.has(gui::kWidgetFocusHighlight) && r == data.selected_row)
            throw_gui_draw_unhosted(kSelectedRow, selected_row_error);
    }
}

struct ListCell {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    float x = 0.0f, y = 0.0f, width = 0.0f;
};

// A count as a float; the console's conversion would lose the value.
float exact_float(std::int64_t value, std::uint32_t site) {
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
    float y = widget.rect[1];
    for (std::uint32_t j = 0; j < data.visible_rows; ++j) {
        float x = widget.rect[0];
        for (std::uint32_t k = 0; k < data.visible_columns; ++k) {
            const std::uint32_t c = data.left_column + k;
            const float width = data.columns == 1 ? widget.rect[2]
                                                  : column_width(data.column_widths, c, kCellWidth);
            draw(ListCell{data.top_row + j, c, x, y, width});
            x = add_flush_denormal(x, column_width(data.column_widths, c, kCellAdvance));
        }
        y = sub_flush_denormal(y, rh);
    }
}

}  // namespace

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
    batch.vertices = {vertex(x0, y0), vertex(x1, y0), vertex(x0, y1), vertex(x1, y1)};
    list.batches.push_back(std::move(batch));
}

void GuiPainter::draw_text_list(GuiDrawList& list, gui::GuiRuntime& runtime, const Widget& widget,
                                int clock) {
    const gui::GuiTextListWidgetData* data = widget.data.text_list.get();
    if (!data) {
        draw_default(list, runtime, widget, clock);
        return;
    }
    push_identity(state);
    const float rh = exact_float(static_cast<std::uint32_t>(data->row_height), kTextListSum);
    // The console sums the shown columns' widths before it walks the rows,
    // so a short width vector is found here first.
    for (std::uint32_t k = 0; k < data->visible_columns; ++k)
        column_width(data->column_widths, data->left_column + k, kTextListSum);
    check_rows(widget, *data, "GuiTextListWidget selected row highlight");
    for_each_cell(widget, *data, rh, [&](const ListCell& cell) {
        const std::uint32_t row = cell.row;
        if (row < data->entries.size()) {
            const gui::GuiListRow& item = data->entries[row];
            std::array<float, 4> colour{};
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
        const gui::GuiTextArrayCell* cell =
            cells->layout_built ? gui::GuiRuntime::text_array_cell(widget, c, at.row) : nullptr;
        if (cell) {
            // The working copy starts from the style each time; what a
            // cell overrides never reaches the next one.
            gui::GuiTextLayout working = style;
            std::array<float, 4> colour = style.colour;
            if (widget.type == 25 && style.option_host == 0) colour = weapon_stats_colour(c);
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
        }
    });
    draw_default(list, runtime, widget, clock);
}

}  // namespace tovik
