// Text lists, text arrays, scroll bars and sliders.

#include <algorithm>

#include "console_float.h"
#include "gui_arith.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

// R1 moves towards row 0 and L1 towards the last row.
constexpr std::uint16_t kPadPageUp = kPadR1;
constexpr std::uint16_t kPadPageDown = kPadL1;
constexpr std::int32_t kDefaultColumnWidth = 60;

// Dereferences without a check, so each widget passed to the list methods must own a text_list
// record. Text arrays need one too, besides their text_array record, because they are built on the
// list methods.
GuiTextListWidgetData& list_of(Widget& list) {
    return *list.data.text_list;
}
const GuiTextListWidgetData& list_of(const Widget& list) {
    return *list.data.text_list;
}

std::uint32_t rows_in_height(const Widget& list, std::int32_t row_height) {
    // The float quotient truncated to an unsigned count; the console's
    // conversion saturates, a negative or NaN quotient gives 0.
    const float quotient = gui_div(list.rect[3], static_cast<float>(row_height));
    // Written as a negated comparison so that NaN, which fails every comparison, leaves here as
    // well. A height of 100 with rows of 18 gives 5: a partly fitting row is not counted.
    if (!(quotient > 0.0f)) return 0;
    // Converting a float of 2^32 or more to a 32-bit unsigned is undefined in C++, so the limit is
    // returned before the cast.
    if (quotient >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(quotient);
}

// The range of a bar over `count` positions: [min(count - 1, 0), max(...)].
void set_bar_range(GuiScrollBarWidgetData& bar, std::int32_t last, std::int32_t value) {
    // Taking min and max with 0 keeps low at or below high even for an empty list, where last is
    // -1; std::clamp requires that order.
    bar.range_low = std::min(last, 0);
    bar.range_high = std::max(last, 0);
    bar.range_word = 0;
    bar.value = std::clamp(value, bar.range_low, bar.range_high);
}

// Where a thumb sits on its track; an empty range puts it at the start.
std::int32_t thumb_position(std::int32_t value, std::int32_t low, std::int32_t high,
                            std::int32_t start, std::int32_t end) {
    // Also keeps the division below from dividing by zero.
    if (high == low) return start;
    const float fraction = gui_div(static_cast<float>(value - low), static_cast<float>(high - low));
    // Value 5 in a range of 0 to 10 is a fraction of 0.5; on a track from 20 to 110 that adds 45
    // and gives 65.
    return start + gui_cvt_w_s(gui_mul(fraction, static_cast<float>(end - start)), 0x00424d90u);
}

// The rows' text box at the origin, built at the first wake and kept.
void build_layout_once(GuiHost& host, GuiTextLayout& layout, std::uint8_t& built,
                       std::int32_t width, std::int32_t height, std::uint32_t font,
                       const Colour& colour) {
    // Once built, the box ignores the size, font and colour of later calls. Code that changes one
    // of those afterwards has to write to the layout itself, as text_array_activate does with the
    // font.
    if (built) return;
    GuiTextLayout fresh;
    fresh.width = width;
    fresh.height = height;
    fresh.font = font;
    fresh.colour = colour;
    // The adjustment works on a local copy, so if it throws, the stored layout and the built mark
    // stay unchanged.
    host.adjust_layout(fresh);
    layout = std::move(fresh);
    built = 1;
}

}  // namespace

// Looks up the helper widgets by part of their name and keeps pointers to them, so this has to run
// before selection or extent changes can move the cursor or the bar. A match for the bar counts
// only if its type is 17.
void GuiRuntime::list_activate(Widget& list) {
    activate_widget(list);
    GuiTextListWidgetData& data = list_of(list);
    Widget* bar = find_widget_containing(&list, "vscrollbar");
    data.scroll_bar = bar && bar->type == 17 ? bar : nullptr;
    data.cursor = find_widget_containing(&list, "cursor");
    if (list.type == 8) {
        data.font = static_cast<std::uint32_t>(host().default_font());
        // Without a font the row height is left alone. A line height of 14 gives rows of 18.
        if (data.font != 0)
            list_set_row_height(list,
                                host().font_line_height(static_cast<std::int32_t>(data.font)) + 4);
    }
}

void GuiRuntime::list_wake(Widget& list) {
    wake_widget(list);
    GuiTextListWidgetData& data = list_of(list);
    // The selection is reset directly because list_select announces only a change, and a list
    // already at the first cell would stay silent. The entry into cell 0, 0 is therefore announced
    // below in each case.
    data.selected_column = 0;
    data.selected_row = 0;
    data.visible_rows = rows_in_height(list, data.row_height);
    // With a single column there are no others to subtract, so it takes the full width of the
    // list; the 0 is only the fallback for a list without width.
    if (data.columns == 1) list_set_column_width(list, 0, cvt_w_s(list.rect[2]));
    // Type 54 calls the registered front end handler where other lists send the cell message, and
    // throws if there is no front end. list_select makes the same distinction.
    if (list.type == 54) {
        if (!frontend()) FrontendScreenHandlers::throw_unregistered("mission_list_select");
        FrontendScreenHandlers::require(frontend()->mission_list_select, "mission_list_select")(
            *this, list, 0, 0);
    } else {
        bubble_message(list, kMsgCellEntered, 0, 0);
    }
    if (list.type != 8) return;
    build_layout_once(host(), data.layout, data.layout_built, cvt_w_s(list.rect[2]),
                      cvt_w_s(list.rect[3]), data.font, data.colour);
    // These are written on each wake, since the box above is built only once and would otherwise
    // keep old settings.
    data.layout.align_left = 1;
    data.layout.option_a = 1;
    data.layout.option_b = data.option_b;
    data.layout.style = data.style;
}

// An absent text adds nothing and returns false. Otherwise the entry is stored before the extent
// grows, so handlers called from the selection below can already read it. Each addition moves the
// selection back to the first row.
bool GuiRuntime::list_add_row(Widget& list, const std::optional<std::string>& text,
                              std::int32_t value, std::uint8_t flag) {
    if (!text) return false;
    GuiTextListWidgetData& data = list_of(list);
    data.entries.push_back(GuiListRow{string_before_nul(*text), value, flag});
    set_list_extent(list, 1, static_cast<std::uint32_t>(data.entries.size()));
    list_select(list, 0, 0);
    return true;
}

void GuiRuntime::list_clear(Widget& list) {
    // The entries go first, so a handler called during the reselection finds no rows and
    // list_row_value gives it -1. The extent keeps one column, which means list_select still
    // announces the move.
    list_of(list).entries.clear();
    set_list_extent(list, 1, 0);
    list_select(list, 0, 0);
}

// A row outside the list answers -1, which cannot be told apart from a row that was stored with
// the value -1.
std::int32_t GuiRuntime::list_row_value(const Widget& list, std::int32_t row) {
    const GuiTextListWidgetData& data = list_of(list);
    if (row < 0 || static_cast<std::size_t>(row) >= data.entries.size()) return -1;
    return data.entries[static_cast<std::size_t>(row)].value;
}

std::optional<std::string> GuiRuntime::list_row_text(const Widget& list, std::int32_t row) {
    const GuiTextListWidgetData& data = list_of(list);
    if (row < 0 || static_cast<std::size_t>(row) >= data.entries.size()) return std::nullopt;
    return data.entries[static_cast<std::size_t>(row)].text;
}

// Moves the selection and keeps the view, cursor and scroll bar in step with it. The cell is not
// checked against the extent, so callers must pass one that exists, or 0, 0 for an empty list.
void GuiRuntime::list_select(Widget& list, std::uint32_t column, std::uint32_t row) {
    GuiTextListWidgetData& data = list_of(list);
    // A list without any extent just remembers the cell: no messages, no scrolling. A cleared list
    // has one column and does not take this branch.
    if (data.columns == 0 && data.rows == 0) {
        data.selected_column = column;
        data.selected_row = row;
        return;
    }
    if (column != data.selected_column || row != data.selected_row) {
        // The leave message carries the old cell and goes out before the selection is stored; the
        // enter message follows once the new cell can be read from the list.
        bubble_message(list, kMsgCellLeft, static_cast<std::int32_t>(data.selected_column),
                       static_cast<std::int32_t>(data.selected_row));
        data.selected_column = column;
        data.selected_row = row;
        if (list.type == 54) {
            if (!frontend()) FrontendScreenHandlers::throw_unregistered("mission_list_select");
            FrontendScreenHandlers::require(frontend()->mission_list_select, "mission_list_select")(
                *this, list, static_cast<std::int32_t>(column), static_cast<std::int32_t>(row));
        } else {
            bubble_message(list, kMsgCellEntered, static_cast<std::int32_t>(column),
                           static_cast<std::int32_t>(row));
        }
        if (!data.fixed_view) list_scroll_to(list, column, row);
    }
    // This comes after the scroll because it needs the new top_row. With the list at y 100, row 3
    // under top row 1, rows of 20 and a cursor 30 high, the result is 100 - 40 + 5 = 65.
    if (data.cursor && data.mode == 2) {
        const float height = static_cast<float>(data.row_height);
        const float offset =
            gui_mul(static_cast<float>(static_cast<std::int32_t>(row - data.top_row)), height);
        const float centre = gui_div(gui_sub(data.cursor->rect[3], height), 2.0f);
        move_widget(*data.cursor, list.rect[0], gui_add(gui_sub(list.rect[1], offset), centre));
    }
    // Runs even when the cell did not change, so the bar is brought up to date by any call.
    if (data.scroll_bar && data.scroll_bar->data.scroll_bar) {
        set_bar_range(*data.scroll_bar->data.scroll_bar, static_cast<std::int32_t>(data.rows) - 1,
                      static_cast<std::int32_t>(data.selected_row));
        scroll_bar_update(*data.scroll_bar, kMsgAnimationStart);
    }
}

// Sets the size and refreshes the bar, but leaves the selection, the top row and the visible row
// count to the callers. A text array must go through update_list_extent instead, since its cell
// grid is not resized here.
void GuiRuntime::set_list_extent(Widget& list, std::uint32_t columns, std::uint32_t rows) {
    GuiTextListWidgetData& data = list_of(list);
    data.columns = columns;
    data.rows = rows;
    data.visible_columns = columns;
    // Widths survive a change in the number of rows; they fall back to the default only when the
    // number of columns differs.
    if (data.column_widths.size() != columns)
        data.column_widths.assign(columns, kDefaultColumnWidth);
    if (data.scroll_bar && data.scroll_bar->data.scroll_bar) {
        set_bar_range(*data.scroll_bar->data.scroll_bar, static_cast<std::int32_t>(rows) - 1,
                      static_cast<std::int32_t>(data.selected_row));
        scroll_bar_update(*data.scroll_bar, kMsgAnimationStart);
    }
}

void GuiRuntime::list_scroll_to(Widget& list, std::uint32_t column, std::uint32_t row) {
    GuiTextListWidgetData& data = list_of(list);
    if (data.fixed_view) return;
    // Moves the window by the least amount that brings the position into it. With first 2 and 5
    // visible, position 7 is just outside and first becomes 3; position 1 would make it 1.
    const auto follow = [](std::uint32_t at, std::uint32_t& first, std::uint32_t visible) {
        if (at < first)
            first = at;
        else if (at >= first + visible)
            first = at - visible + 1;
    };
    follow(column, data.left_column, data.visible_columns);
    follow(row, data.top_row, data.visible_rows);
    // Pulls the view back when it reaches past the last row: 8 rows with 5 visible and top row 6
    // give 3. A list shorter than the view starts at 0.
    if (data.rows < data.top_row + data.visible_rows)
        data.top_row = data.rows > data.visible_rows ? data.rows - data.visible_rows : 0;
}

// The window includes its first cell and excludes its end. It is not compared with the extent, so
// an empty position below a short list still counts as visible.
bool GuiRuntime::list_cell_visible(const Widget& list, std::uint32_t column, std::uint32_t row) {
    const GuiTextListWidgetData& data = list_of(list);
    if (data.fixed_view) return true;
    return column >= data.left_column && column < data.left_column + data.visible_columns &&
           row >= data.top_row && row < data.top_row + data.visible_rows;
}

// Recomputes the visible rows from the widget's height, replacing a count given through
// list_set_view.
std::uint32_t GuiRuntime::list_set_row_height(Widget& list, std::int32_t pixels) {
    GuiTextListWidgetData& data = list_of(list);
    data.row_height = pixels;
    data.visible_rows = rows_in_height(list, pixels);
    return data.visible_rows;
}

// These counts last only until they are derived again: the rows by list_set_row_height or
// list_wake, the columns by set_list_extent.
void GuiRuntime::list_set_view(Widget& list, std::uint32_t columns, std::uint32_t rows) {
    GuiTextListWidgetData& data = list_of(list);
    data.visible_columns = columns;
    data.visible_rows = rows;
}

void GuiRuntime::list_set_column_width(Widget& list, std::uint32_t column, std::int32_t width) {
    GuiTextListWidgetData& data = list_of(list);
    std::vector<std::int32_t>& widths = data.column_widths;
    // Compared in 64 bits so that zero columns give -1 rather than a huge unsigned number. Every
    // column but the last takes the width as given.
    if (static_cast<std::int64_t>(column) < static_cast<std::int64_t>(data.columns) - 1) {
        if (column >= widths.size())
            throw_gui_runtime_unhosted(0x00424904u, "column width store past the width vector");
        widths[column] = width;
        return;
    }
    // The last column fills what the others leave: a list 300 wide with columns of 60 and 100
    // gives it 140. The width passed in is used only if nothing is left.
    std::int32_t rest = cvt_w_s(list.rect[2]);
    for (std::uint32_t other = 0; other < data.columns; ++other) {
        if (other == column) continue;
        if (other >= widths.size())
            throw_gui_runtime_unhosted(0x004249b8u, "column width read past the width vector");
        rest -= widths[other];
    }
    if (column >= widths.size())
        throw_gui_runtime_unhosted(0x00424978u, "column width store past the width vector");
    widths[column] = rest > 0 ? rest : width;
}

void GuiRuntime::list_set_option_b(Widget& list, std::uint8_t value) {
    GuiTextListWidgetData& data = list_of(list);
    data.option_b = value;
    // The built layout holds its own copy, so both are written. Before the first wake only the
    // list's value is set, and list_wake copies it over.
    if (data.layout_built) data.layout.option_b = value;
}

// Returns true when the list consumes the event, which is not the same as moving: Up on the first
// row without wrapping is consumed silently. Mode 0 allows both directions, 1 only columns and 2
// only rows.
bool GuiRuntime::list_input(Widget& list, const GuiInputEvent& event) {
    if (event.kind != 1 || event.port != 0) return false;
    GuiTextListWidgetData& data = list_of(list);
    const bool press = event.released == 0;
    const bool vertical = data.mode == 0 || data.mode == 2;
    const bool horizontal = data.mode == 0 || data.mode == 1;
    // Handled before the mode and extent are looked at, so Cross sends the chosen message for an
    // empty list too.
    if (press && event.code == kPadCross) {
        bubble_message(list, kMsgPlaySound, 1, 0);
        bubble_message(list, kMsgCellChosen, static_cast<std::int32_t>(data.selected_column),
                       static_cast<std::int32_t>(data.selected_row));
        return true;
    }
    const std::uint32_t column = data.selected_column;
    const std::uint32_t row = data.selected_row;
    std::optional<std::uint32_t> new_row, new_column;
    bool taken = false;
    // Testing for zero rows protects the subtraction below, which would wrap.
    if (press && vertical && data.rows != 0) {
        const std::uint32_t last = data.rows - 1;
        const bool wraps = data.wrap && data.rows >= 2;
        // A page is one row less than the view, so one row stays in sight across the jump. With no
        // visible rows this wraps, but both page cases leave before using it when fewer than 2 are
        // visible.
        const std::uint32_t page = data.visible_rows - 1;
        switch (event.code) {
            case kPadUp:
                taken = true;
                if (row > 0)
                    new_row = row - 1;
                else if (wraps)
                    new_row = last;
                break;
            case kPadDown:
                taken = true;
                if (row < last)
                    new_row = row + 1;
                else if (wraps)
                    new_row = 0;
                break;
            case kPadPageUp:
                if (!data.paging) break;
                taken = true;
                if (row == 0 || data.visible_rows < 2) break;
                // With 5 visible rows a page is 4: row 9 goes to 5, while row 3 goes to the last
                // row if the list wraps and to 0 if not. From row 0 itself paging up does not
                // wrap.
                new_row = row >= page ? row - page : (data.wrap ? last : 0);
                break;
            case kPadPageDown:
                if (!data.paging) break;
                taken = true;
                if (row >= last || data.visible_rows < 2) break;
                new_row = row + page <= last ? row + page : (data.wrap ? 0 : last);
                break;
            default:
                break;
        }
    }
    // Columns are tried only if the rows did not take the key, and they stop at the edges whatever
    // the wrap setting.
    if (!taken && press && horizontal && data.columns != 0) {
        if (event.code == kPadRight) {
            taken = true;
            if (column + 1 < data.columns) new_column = column + 1;
        } else if (event.code == kPadLeft) {
            taken = true;
            if (column > 0) new_column = column - 1;
        }
    }
    if (taken) {
        const std::uint32_t to_column = new_column.value_or(column);
        const std::uint32_t to_row = new_row.value_or(row);
        // The sound is tied to an actual move, so a key pressed against the edge makes none.
        if (to_column != column || to_row != row) {
            list_select(list, to_column, to_row);
            bubble_message(list, kMsgPlaySound, 0, 0);
        }
        return true;
    }
    if (!press) return false;
    // Reached by a list with no rows or columns to move through: the arrow keys of its directions
    // are still consumed.
    if (vertical && (event.code == kPadUp || event.code == kPadDown)) return true;
    return horizontal && (event.code == kPadLeft || event.code == kPadRight);
}

void GuiRuntime::text_array_activate(Widget& array) {
    // As a list (the default font is only a text list's), then its own font.
    list_activate(array);
    GuiTextArrayWidgetData& cells = *array.data.text_array;
    cells.font = static_cast<std::uint32_t>(host().font_handle("callout"));
    if (cells.font == 0) return;
    list_set_row_height(array, host().font_line_height(static_cast<std::int32_t>(cells.font)) + 4);
    // build_layout_once does not run a second time for an existing box, so a new font has to be
    // put in here.
    if (cells.layout_built) cells.layout.font = cells.font;
}

void GuiRuntime::text_array_wake(Widget& array) {
    list_wake(array);
    GuiTextArrayWidgetData& cells = *array.data.text_array;
    // An array without a font gets no layout; a later wake builds it once activation has found
    // one.
    if (cells.font == 0) return;
    build_layout_once(host(), cells.layout, cells.layout_built, 10, 10, cells.font, cells.colour);
    cells.layout.align_left = 1;
    cells.layout.option_a = 1;
    cells.layout.style = static_cast<std::uint8_t>(cells.style);
}

// An unchanged size returns at once and keeps the cells. A different one rebuilds the whole grid,
// so texts, styles and colours must be set again afterwards.
void GuiRuntime::update_list_extent(Widget& array, std::uint32_t columns, std::uint32_t rows) {
    const GuiTextListWidgetData& data = list_of(array);
    if (data.columns == columns && data.rows == rows) return;
    set_list_extent(array, columns, rows);
    array.data.text_array->grid.assign(rows, std::vector<GuiTextArrayCell>(columns));
}

// Cells are stored by row first, then column. A position outside the grid gives null, which the
// setters below treat as nothing to do.
const GuiTextArrayCell* GuiRuntime::text_array_cell(const Widget& array, std::uint32_t column,
                                                    std::uint32_t row) {
    const auto& grid = array.data.text_array->grid;
    if (row >= grid.size() || column >= grid[row].size()) return nullptr;
    return &grid[row][column];
}

GuiTextArrayCell* GuiRuntime::text_array_cell(Widget& array, std::uint32_t column,
                                              std::uint32_t row) {
    // Removing const is valid because the array came in as a non-const reference; the bounds check
    // then exists only once.
    return const_cast<GuiTextArrayCell*>(
        text_array_cell(static_cast<const Widget&>(array), column, row));
}

void GuiRuntime::text_array_set_text(Widget& array, std::uint32_t column, std::uint32_t row,
                                     const std::optional<std::string>& text) {
    if (GuiTextArrayCell* cell = text_array_cell(array, column, row))
        cell->text = text ? string_before_nul(*text) : std::string();
}

void GuiRuntime::text_array_set_style(Widget& array, std::uint32_t column, std::uint32_t row,
                                      std::uint8_t style) {
    if (GuiTextArrayCell* cell = text_array_cell(array, column, row)) {
        cell->style = style;
        // The mark records that this cell has a style of its own; the colour uses a separate bit,
        // so either can be set without the other.
        cell->set |= 0x1u;
    }
}

void GuiRuntime::text_array_set_colour(Widget& array, std::uint32_t column, std::uint32_t row,
                                       const Colour& colour) {
    if (GuiTextArrayCell* cell = text_array_cell(array, column, row)) {
        cell->colour = colour;
        cell->set |= 0x4u;
    }
}

void GuiRuntime::text_array_set_default_style(Widget& array, std::uint32_t style) {
    GuiTextArrayWidgetData& cells = *array.data.text_array;
    cells.style = style;
    // The layout takes only the low 8 bits, so a style of 0x101 reaches it as 1.
    if (cells.layout_built) cells.layout.style = static_cast<std::uint8_t>(style);
}

// Sends the thumb position to the bar's widgets under the message id given by the caller. Value
// and range must be stored first, as set_bar_range does, and a bar without a track sends nothing.
void GuiRuntime::scroll_bar_update(Widget& scroll_bar, std::uint16_t id) {
    const GuiScrollBarWidgetData* bar = scroll_bar.data.scroll_bar.get();
    if (!bar || !bar->has_track) return;
    const std::int32_t position = thumb_position(bar->value, bar->range_low, bar->range_high,
                                                 bar->track_start, bar->track_end);
    broadcast_message(scroll_bar, id, position, 0);
}

void GuiRuntime::slider_update(Widget& slider) {
    const GuiSliderWidgetData* data = slider.data.slider.get();
    if (!data || data->axis < 0 || data->axis > 1) return;
    const auto axis = static_cast<std::size_t>(data->axis);
    if (!data->has_track[axis]) return;
    // The track holds both starts and then both ends, so axis 1 runs from entry 1 to entry 3.
    const std::int32_t position = thumb_position(data->value, data->minimum, data->maximum,
                                                 data->track[axis], data->track[axis + 2]);
    broadcast_message(slider, kMsgAnimationStart, position, 0);
}

}  // namespace tovik::gui
