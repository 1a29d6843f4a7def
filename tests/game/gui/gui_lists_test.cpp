/*
 * Drives GuiRuntime's lists, text arrays, scroll bars and sliders against a recording host. The
 * fixture links widgets under one screen by hand and logs what reaches the runtime's bubble
 * observer, so a test acts through the runtime and then checks both the widget's data and the log.
 * The log keeps growing until it is cleared, so a test clears it between set-up and the step it
 * checks. Thumb moves are caught by a broadcast observer that the tests concerned install
 * themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "gui_runtime.h"
#include "recording_gui_host.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::RecordingGuiHost;

// The host comes before the runtime because members are initialised in order and the runtime is
// constructed from it.
struct ListTest : ::testing::Test {
    RecordingGuiHost host;
    GuiRuntime runtime{host};
    Widget* screen = nullptr;
    // Messages the list sent up, as "id p1,p2".
    std::vector<std::string> bubbled;

    void SetUp() override {
        // A row is the line height plus 4, so 20 gives the rows of 24 units that the cursor
        // positions and visible row counts below rest on.
        host.on_font_line_height = [](std::int32_t) -> std::uint8_t { return 20; };
        host.on_font_handle = [](const std::string&) { return 13; };
        screen = &make(0, "screen");
        // Three ids recur in the expected logs: 21 carries the cell being left, 20 the cell being
        // entered, and 16 follows a move made with the pad. The sending widget is not logged, so
        // two lists cannot be told apart here.
        runtime.bubble_observer = [this](Widget*, std::uint16_t id, std::int32_t p1,
                                         std::int32_t p2) {
            bubbled.push_back(std::to_string(id) + " " + std::to_string(p1) + "," +
                              std::to_string(p2));
        };
    }
    Widget& make(std::uint8_t type, const std::string& name, std::array<float, 4> rect = {}) {
        Widget& w = widget_factory_by_id(runtime, type);
        w.name = name;
        w.rect = rect;
        return w;
    }
    Widget& child(Widget& parent, std::uint8_t type, const std::string& name,
                  std::array<float, 4> rect = {}) {
        Widget& w = make(type, name, rect);
        w.parent = &parent;
        parent.children.push_back(&w);
        return w;
    }
    // A list under the screen with `rows` rows.
    Widget& list_of_rows(std::uint32_t rows, std::uint8_t type = 8) {
        Widget& list = child(*screen, type, "list", {10, 200, 100, 72});
        for (std::uint32_t i = 0; i < rows; ++i)
            runtime.list_add_row(list, "row " + std::to_string(i), static_cast<std::int32_t>(i), 0);
        bubbled.clear();
        return list;
    }
    static GuiInputEvent press(std::uint16_t code, std::uint16_t released = 0,
                               std::uint16_t port = 0) {
        GuiInputEvent event;
        event.code = code;
        event.released = released;
        event.port = port;
        return event;
    }
};

TEST_F(ListTest, RowsAreAddedSelectedAndRead) {
    Widget& list = child(*screen, 8, "list");
    EXPECT_FALSE(runtime.list_add_row(list, std::nullopt, 1, 0));
    EXPECT_EQ(list.data.text_list->rows, 0u);
    // The text ends at its first NUL, so these five bytes are stored as "ab".
    EXPECT_TRUE(runtime.list_add_row(list, std::string("ab\0cd", 5), 10, 2));
    EXPECT_TRUE(runtime.list_add_row(list, "b", 11, 0));
    EXPECT_TRUE(runtime.list_add_row(list, "c", 12, 0));
    const GuiTextListWidgetData& data = *list.data.text_list;
    EXPECT_EQ(data.columns, 1u);
    EXPECT_EQ(data.rows, 3u);
    EXPECT_EQ(data.selected_row, 0u);
    EXPECT_TRUE(bubbled.empty());  // the selection never changed
    EXPECT_EQ(GuiRuntime::list_row_text(list, 0), "ab");
    EXPECT_EQ(data.entries[0].flag, 2);
    EXPECT_EQ(GuiRuntime::list_row_value(list, 2), 12);
    EXPECT_EQ(GuiRuntime::list_row_value(list, 3), -1);
    EXPECT_EQ(GuiRuntime::list_row_value(list, -1), -1);
    EXPECT_EQ(GuiRuntime::list_row_text(list, 3), std::nullopt);

    runtime.list_select(list, 0, 2);
    EXPECT_EQ(bubbled, (std::vector<std::string>{"21 0,0", "20 0,2"}));
    bubbled.clear();
    // Clearing moves the selection back to 0,0 and announces it like any other change: 21 with the
    // old row 2, then 20 with 0,0.
    runtime.list_clear(list);
    EXPECT_EQ(data.rows, 0u);
    EXPECT_TRUE(data.entries.empty());
    EXPECT_EQ(bubbled, (std::vector<std::string>{"21 0,2", "20 0,0"}));

    // An empty extent only stores the cell.
    runtime.set_list_extent(list, 0, 0);
    bubbled.clear();
    runtime.list_select(list, 4, 5);
    EXPECT_EQ(data.selected_column, 4u);
    EXPECT_EQ(data.selected_row, 5u);
    EXPECT_TRUE(bubbled.empty());
}

// L1 pages towards the end and R1 towards the start, by the three visible rows less one. From row
// 3 L1 would reach 5, past the last row 4, so it stops at 4 or, with wrap, lands on 0. From row 1
// R1 would reach -1 and gives 0 or, with wrap, 4. The press counts as handled even when the row
// stays the same.
TEST_F(ListTest, VerticalMovesWrapAndPage) {
    struct Case {
        std::uint32_t rows;
        bool wrap;
        std::uint32_t from;
        std::uint16_t button;
        std::uint32_t to;
    };
    const Case cases[] = {
        {5, false, 0, kPadL1, 2},   {5, false, 3, kPadL1, 4}, {5, true, 3, kPadL1, 0},
        {5, false, 4, kPadR1, 2},   {5, false, 1, kPadR1, 0}, {5, true, 1, kPadR1, 4},
        {5, false, 0, kPadR1, 0},   {5, false, 4, kPadL1, 4}, {5, true, 0, kPadUp, 4},
        {5, true, 4, kPadDown, 0},  {5, false, 0, kPadUp, 0}, {5, false, 4, kPadDown, 4},
        {5, false, 2, kPadDown, 3}, {1, true, 0, kPadUp, 0},  {1, true, 0, kPadDown, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rows " + std::to_string(c.rows) + " wrap " + std::to_string(c.wrap) +
                     " from " + std::to_string(c.from) + " button " + std::to_string(c.button));
        screen->children.clear();
        Widget& list = list_of_rows(c.rows);
        GuiTextListWidgetData& data = *list.data.text_list;
        data.paging = 1;
        data.wrap = c.wrap ? 1 : 0;
        GuiRuntime::list_set_view(list, 1, 3);
        runtime.list_select(list, 0, c.from);
        bubbled.clear();
        EXPECT_TRUE(runtime.list_input(list, press(c.button)));
        EXPECT_EQ(data.selected_row, c.to);
        // A press that ends on the row it began on sends nothing, not even the 16. That covers a
        // stop at either end and a single row wrapping onto itself.
        if (c.to == c.from) {
            EXPECT_TRUE(bubbled.empty());
        } else {
            EXPECT_EQ(bubbled,
                      (std::vector<std::string>{"21 0," + std::to_string(c.from),
                                                "20 0," + std::to_string(c.to), "16 0,0"}));
        }
    }
}

TEST_F(ListTest, SidewaysMovesStopAtTheEndsAndOtherEventsPass) {
    Widget& list = list_of_rows(2);
    GuiTextListWidgetData& data = *list.data.text_list;
    data.mode = 0;
    // Wrap is on to show that it has no effect on columns: Left stays at column 0, and the third
    // Right stays at 2, the last of three.
    data.wrap = 1;
    runtime.set_list_extent(list, 3, 2);
    EXPECT_TRUE(runtime.list_input(list, press(kPadLeft)));
    EXPECT_TRUE(bubbled.empty());
    EXPECT_TRUE(runtime.list_input(list, press(kPadRight)));
    EXPECT_TRUE(runtime.list_input(list, press(kPadRight)));
    EXPECT_TRUE(runtime.list_input(list, press(kPadRight)));
    EXPECT_EQ(data.selected_column, 2u);
    EXPECT_EQ(bubbled, (std::vector<std::string>{"21 0,0", "20 1,0", "16 0,0", "21 1,0", "20 2,0",
                                                 "16 0,0"}));
    bubbled.clear();
    EXPECT_TRUE(runtime.list_input(list, press(kPadCross)));
    EXPECT_EQ(bubbled, (std::vector<std::string>{"16 1,0", "19 2,0"}));

    // Mode 1 takes Left but not Up, mode 2 takes Up but not Left. A release and a press from port
    // 1 come back unhandled even for buttons the list would otherwise take.
    struct Case {
        std::uint8_t mode;
        GuiInputEvent event;
        bool handled;
    };
    const Case cases[] = {
        {1, press(kPadUp), false},       {1, press(kPadLeft), true},
        {2, press(kPadLeft), false},     {2, press(kPadUp), true},
        {0, press(kPadUp, 1), false},    {0, press(kPadCross, 0, 1), false},
        {0, press(kPadTriangle), false}, {0, press(kPadL1), false},  // paging is off
    };
    for (const Case& c : cases) {
        data.mode = c.mode;
        EXPECT_EQ(runtime.list_input(list, c.event), c.handled)
            << int(c.mode) << " " << c.event.code << " " << c.event.released;
    }
    // A list without rows takes the vertical buttons all the same.
    Widget& empty = list_of_rows(0);
    EXPECT_TRUE(runtime.list_input(empty, press(kPadDown)));
}

TEST_F(ListTest, TheViewFollowsTheSelectionAndTheCursorTheRow) {
    Widget& list = list_of_rows(6);
    Widget& cursor = child(list, 0, "cursor", {0, 0, 100, 30});
    GuiTextListWidgetData& data = *list.data.text_list;
    data.cursor = &cursor;
    GuiRuntime::list_set_view(list, 1, 3);
    runtime.list_select(list, 0, 2);
    EXPECT_EQ(cursor.rect[0], 10.0f);
    // y falls by 24 for each row below the top of the view, and the 3 is half of what the 30 high
    // cursor has over a 24 high row, which centres it: 200 - 48 + 3 = 155. Row 4 gives the same
    // 155 once the view starts at row 2.
    EXPECT_EQ(cursor.rect[1], 200.0f - 2 * 24 + 3);
    // Row 4 is outside the visible rows 0 to 2, so the view moves just far enough to make it the
    // last one: 4 - 3 + 1 = 2.
    runtime.list_select(list, 0, 4);
    EXPECT_EQ(data.top_row, 2u);
    EXPECT_TRUE(GuiRuntime::list_cell_visible(list, 0, 4));
    EXPECT_FALSE(GuiRuntime::list_cell_visible(list, 0, 1));
    EXPECT_EQ(cursor.rect[1], 200.0f - 2 * 24 + 3);
    runtime.list_select(list, 0, 0);
    EXPECT_EQ(data.top_row, 0u);
    // A fixed view stays at row 0 whatever is selected, and row 5 then counts as visible although
    // the view holds three rows.
    data.fixed_view = 1;
    runtime.list_select(list, 0, 5);
    EXPECT_EQ(data.top_row, 0u);
    EXPECT_TRUE(GuiRuntime::list_cell_visible(list, 0, 5));
}

TEST_F(ListTest, ScrollBarsTakeTheRowRange) {
    Widget& list = list_of_rows(0);
    Widget& bar = child(list, 17, "list_vscrollbar");
    child(bar, 0, "thumb");
    GuiScrollBarWidgetData& range = *bar.data.scroll_bar;
    range.has_track = 1;
    range.track_start = 10;
    range.track_end = 110;
    list.data.text_list->scroll_bar = &bar;
    std::vector<std::int32_t> thumb;
    runtime.broadcast_observer = [&](Widget* sender, Widget*, std::uint16_t id, std::int32_t p1) {
        if (sender == &bar && id == 10) thumb.push_back(p1);
    };
    // With no rows the last row's index is -1, so the range becomes -1 to 0. The value 0 is at its
    // high end, which sends the thumb to the track's end, 110.
    runtime.set_list_extent(list, 3, 0);
    EXPECT_EQ(range.range_low, -1);
    EXPECT_EQ(range.range_high, 0);
    EXPECT_EQ(range.value, 0);
    runtime.set_list_extent(list, 1, 1);  // an empty range: the track's start
    runtime.set_list_extent(list, 1, 5);
    // Five rows give a range of 0 to 4. Row 3 is three quarters along it, so the thumb lands at 10
    // + 0.75 x 100 = 85.
    runtime.list_select(list, 0, 3);
    EXPECT_EQ(range.value, 3);
    EXPECT_EQ(thumb, (std::vector<std::int32_t>{110, 10, 10, 85}));
}

TEST_F(ListTest, TheLastColumnTakesTheRestOfTheWidth) {
    Widget& list = child(*screen, 8, "list", {0, 0, 300, 100});
    runtime.set_list_extent(list, 3, 0);
    std::vector<std::int32_t>& widths = list.data.text_list->column_widths;
    struct Case {
        std::int32_t first, second, given, stored;
    };
    // The last column is given what the others leave, whatever width is passed in: 300 - 100 - 150
    // = 50. If nothing is left, as with 350 or exactly 300 already used, the passed width is
    // stored instead.
    for (const Case& c : {Case{100, 150, 77, 50}, Case{200, 150, 77, 77}, Case{100, 200, 9, 9}}) {
        GuiRuntime::list_set_column_width(list, 0, c.first);
        GuiRuntime::list_set_column_width(list, 1, c.second);
        GuiRuntime::list_set_column_width(list, 2, c.given);
        EXPECT_EQ(widths, (std::vector<std::int32_t>{c.first, c.second, c.stored}));
    }
    // This shortens the widget's own vector to one width for three columns. Column 1 then has no
    // slot to be stored in, while column 2, the last, already fails on reading the widths before
    // it.
    widths = {60};
    EXPECT_EQ(error_of([&] { GuiRuntime::list_set_column_width(list, 1, 5); }),
              "gui runtime: unhosted column width store past the width vector (00424904)");
    EXPECT_EQ(error_of([&] { GuiRuntime::list_set_column_width(list, 2, 5); }),
              "gui runtime: unhosted column width read past the width vector (004249b8)");
    // Now column 1 is the last. The one width before it exists, so the read succeeds and the store
    // fails, at a different address from the plain store above.
    list.data.text_list->columns = 2;
    EXPECT_EQ(error_of([&] { GuiRuntime::list_set_column_width(list, 1, 5); }),
              "gui runtime: unhosted column width store past the width vector (00424978)");
}

TEST_F(ListTest, ActivationAndWakeBindAndMeasureTheList) {
    Widget& list = child(*screen, 8, "list", {0, 0, 120, 100});
    Widget& bar = child(list, 17, "list_vscrollbar");
    Widget& cursor = child(list, 1, "the_cursor");
    // The name contains both cursor and vscrollbar, yet this type 0 widget must not take the place
    // of either child bound below.
    child(list, 0, "cursor_vscrollbar_not_a_bar");
    runtime.activate_by_type(list);
    GuiTextListWidgetData& data = *list.data.text_list;
    EXPECT_EQ(data.scroll_bar, &bar);
    EXPECT_EQ(data.cursor, &cursor);
    EXPECT_EQ(data.font, 12u);
    EXPECT_EQ(data.row_height, 24);
    EXPECT_TRUE(list.has(kWidgetActivated));
    // These are set before waking because waking builds the layout and carries both fields into
    // it. Once it is built, list_set_option_b has to reach the layout as well.
    data.option_b = 5;
    data.style = 2;
    runtime.wake_by_type(list);
    EXPECT_EQ(data.visible_rows, 4u);  // 100 / 24
    EXPECT_EQ(data.column_widths, std::vector<std::int32_t>{120});
    EXPECT_EQ(bubbled, std::vector<std::string>{"20 0,0"});
    ASSERT_TRUE(data.layout_built);
    EXPECT_EQ(data.layout.width, 120);
    EXPECT_EQ(data.layout.font, 12u);
    EXPECT_EQ(data.layout.option_b, 5);
    EXPECT_EQ(data.layout.style, 2);
    GuiRuntime::list_set_option_b(list, 9);
    EXPECT_EQ(data.layout.option_b, 9);
}

TEST_F(ListTest, TextArraysKeepAGridOfCells) {
    Widget& array = child(*screen, 24, "array", {0, 0, 200, 90});
    runtime.activate_by_type(array);
    EXPECT_EQ(array.data.text_array->font, 13u);
    EXPECT_EQ(array.data.text_list->row_height, 24);
    runtime.wake_by_type(array);
    EXPECT_TRUE(array.data.text_array->layout_built);
    EXPECT_EQ(array.data.text_array->layout.width, 10);

    runtime.update_list_extent(array, 2, 3);
    // The outer vector holds rows, so two columns by three rows give a size of 3.
    ASSERT_EQ(array.data.text_array->grid.size(), 3u);
    GuiRuntime::text_array_set_text(array, 1, 2, std::string("x\0y", 3));
    GuiRuntime::text_array_set_style(array, 1, 2, 4);
    GuiRuntime::text_array_set_colour(array, 0, 0, {0.5f, 0.5f, 0.5f, 1.0f});
    GuiRuntime::text_array_set_text(array, 2, 0, "outside");
    GuiRuntime::text_array_set_text(array, 0, 3, "outside");
    const GuiTextArrayCell* cell = GuiRuntime::text_array_cell(array, 1, 2);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text, "x");
    EXPECT_EQ(cell->style, 4);
    EXPECT_EQ(cell->set, 0x1u);
    EXPECT_EQ(GuiRuntime::text_array_cell(array, 0, 0)->set, 0x4u);
    EXPECT_EQ(GuiRuntime::text_array_cell(array, 2, 0), nullptr);
    EXPECT_EQ(GuiRuntime::text_array_cell(array, 0, 3), nullptr);
    runtime.update_list_extent(array, 2, 3);  // the same extent keeps the cells
    EXPECT_EQ(GuiRuntime::text_array_cell(array, 1, 2)->text, "x");
    // A different extent starts with empty cells, so texts must be set again after it.
    runtime.update_list_extent(array, 2, 4);
    EXPECT_EQ(GuiRuntime::text_array_cell(array, 1, 2)->text, "");
    GuiRuntime::text_array_set_default_style(array, 7);
    EXPECT_EQ(array.data.text_array->layout.style, 7);
}

TEST_F(ListTest, SlidersMoveTheirThumbOnTheFocusedTrack) {
    Widget& slider = child(*screen, 15, "slider");
    child(slider, 0, "thumb");
    GuiSliderWidgetData& data = *slider.data.slider;
    data.has_track = {1, 1};
    // The two starts come first, then the two ends: axis 0 runs from 0 to 200, axis 1 from 100 to
    // 300. The value 30 is three tenths of the range, so the thumb goes to 60 with focus and to
    // 160 without.
    data.track = {0, 100, 200, 300};
    data.value = 30;
    std::vector<std::int32_t> thumb;
    runtime.broadcast_observer = [&](Widget* sender, Widget*, std::uint16_t id, std::int32_t p1) {
        if (sender == &slider && id == 10) thumb.push_back(p1);
    };
    runtime.set_focus(&slider);
    EXPECT_EQ(data.axis, 0);
    runtime.set_focus(nullptr);
    EXPECT_EQ(data.axis, 1);
    // An empty range puts the thumb at the track's start, 100. The update after it finds no track
    // for axis 1 and sends nothing, hence three positions in all.
    data.maximum = data.minimum;
    runtime.slider_update(slider);
    data.has_track[1] = 0;
    runtime.slider_update(slider);
    EXPECT_EQ(thumb, (std::vector<std::int32_t>{60, 160, 100}));
}

}  // namespace
}  // namespace tovik::gui
