/*
 * Draws small widget trees through the painter and compares the batches it records with ones built
 * a cell at a time by a second, bare painter, so the tests pin position, colour and order without
 * spelling out glyph vertices. One fixture holds the host, runtime, painter and a three-row list;
 * the others derive from it, change the widget's type, add their own record and install front-end
 * callbacks that supply cells. Refused inputs are checked by the full text of the error. Cases
 * change the records after the fixture is built and before it draws.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "error_text.h"
#include "gui_decor.h"
#include "gui_font.h"
#include "gui_host.h"
#include "gui_painter.h"
#include "gui_runtime.h"
#include "gui_widget.h"
#include "ie_draw_state.h"
#include "painter_font_fixture.h"

namespace tovik {
namespace gui_painter_list_test {

using gui::Widget;
using test::error_of;

// The four colours all differ, so a cell drawn with another row's or column's colour fails the
// comparison.
constexpr std::array<float, 4> kFirst{1.0f, 0.0f, 0.0f, 1.0f};
constexpr std::array<float, 4> kSecond{0.0f, 1.0f, 0.0f, 1.0f};
constexpr std::array<float, 4> kThird{0.0f, 0.0f, 1.0f, 1.0f};
constexpr std::array<float, 4> kFourth{0.5f, 0.5f, 0.5f, 1.0f};

// A text list of three rows "A", "B", "C" (styles 0, 1, 2) in two columns
// 30 and 40 wide, rows 12 high, at (-100, 50) and 200 wide.
struct Lists {
    // Members initialise in declaration order, so host and frontend must stay above runtime, whose
    // initialiser refers to both.
    gui::GuiHost host;
    gui::FrontendScreenHandlers frontend;
    gui::GuiRuntime runtime{host, &frontend};
    // The tree links widgets by raw pointer, and this vector owns them. Holding them by unique_ptr
    // keeps their addresses fixed when the vector grows.
    std::vector<std::unique_ptr<Widget>> owned;
    GuiPainter painter;
    GuiDrawList list;
    IeDrawState state;
    GuiFont font = test::painter_test_font();
    Widget* widget = nullptr;

    // The error tests hold derived fixtures through a unique_ptr to this base, so deleting them
    // needs a virtual destructor.
    virtual ~Lists() = default;
    Lists() {
        painter.state = &state;
        // The lambda captures this and the painter points at state, so the fixture has to stay at
        // one address. Handles other than the callout font's give null, which one of the error
        // cases relies on.
        painter.font_lookup = [this](std::uint32_t handle) -> const GuiFont* {
            return handle == kCalloutFontHandle ? &font : nullptr;
        };
        owned.push_back(std::make_unique<Widget>());
        Widget& root = *owned.back();
        root.parent = &runtime.canvas;
        runtime.canvas.children.push_back(&root);
        owned.push_back(std::make_unique<Widget>());
        widget = owned.back().get();
        // The type number decides how the widget is drawn; derived fixtures overwrite it after
        // this constructor has run.
        widget->type = 8;
        widget->parent = &root;
        root.children.push_back(widget);
        // Y grows upwards and rows run down from the rectangle's y, so the three rows lie at y 50,
        // 38 and 26.
        widget->rect = {-100.0f, 50.0f, 200.0f, 40.0f};
        gui::GuiTextListWidgetData& data = gui::store_new_record(widget->data.text_list);
        data.columns = 2;
        data.column_widths = {30, 40};
        data.visible_columns = 2;
        data.visible_rows = 3;
        data.rows = 3;
        data.row_height = 12;
        // The last value of an entry is its style: 0, 1, 2 and 3 pick colour, colour_2, colour_3
        // and colour_4. Style 3 is not used here; a case sets it later.
        data.entries = {{"A", 0, 0}, {"B", 0, 1}, {"C", 0, 2}};
        data.colour = kFirst;
        data.colour_2 = kSecond;
        data.colour_3 = kThird;
        data.colour_4 = kFourth;
        data.layout.font = kCalloutFontHandle;
        data.layout.option_a = 1;  // single line
    }
    // Dereferences the text list record, so it must not be called once a test has reset that
    // record, as the ratings test does.
    gui::GuiTextListWidgetData& data() { return *widget->data.text_list; }
    // The lists' text style: the callout font, single line.
    static gui::GuiTextLayout data_layout() {
        gui::GuiTextLayout layout;
        layout.font = kCalloutFontHandle;
        layout.option_a = 1;
        return layout;
    }
    void draw() { painter.draw_canvas(list, runtime, 0); }

    // What the painter draws for one cell, drawn on its own.
    std::vector<GuiBatch> drawn(const gui::GuiTextLayout& record, const std::string& text,
                                std::array<std::int32_t, 4> rect,
                                const std::array<float, 4>& colour) {
        // The bare painter gets the same font lookup but neither the fixture's state nor its
        // decor, so the result depends just on the record, rectangle and colour passed in.
        GuiPainter alone;
        alone.font_lookup = painter.font_lookup;
        GuiDrawList out;
        // The text is set on a copy, which leaves the fixture's record as the case set it up.
        gui::GuiTextLayout r = record;
        r.text = text;
        alone.draw_text_record(out, *widget, r, rect, colour, 0);
        return out.batches;
    }
    std::vector<GuiBatch> cell(const std::string& text, std::array<std::int32_t, 4> rect,
                               const std::array<float, 4>& colour) {
        // Reads the layout at the time of the call, so changes a case made to the list's layout
        // also reach the expected batches.
        return drawn(data().layout, text, rect, colour);
    }
};

// Drops the group stamps the tree walk adds.
std::vector<GuiBatch> ungrouped(std::vector<GuiBatch> batches) {
    for (GuiBatch& b : batches) b.group = 0;
    return batches;
}

TEST(GuiPainterList, SelectionBarSpansTheRowOneUnitInside) {
    struct Case {
        std::array<float, 4> rect;
        float row_y, width, row_height;
        std::array<float, 4> xs, ys;  // vertex 0 .. 3
    };
    // The bar is pulled in by one unit on every side. In the first case x runs from 10 + 1 = 11 to
    // 10 + 100 - 1 = 109, and y from 50 - 1 = 49 down to 50 - 20 + 1 = 31. The second case shows
    // that fractions and negative positions are kept unrounded.
    for (const Case& c : {
             Case{{10, 0, 0, 0}, 50, 100, 20, {11, 109, 11, 109}, {49, 49, 31, 31}},
             Case{{-100.5f, 0, 0, 0},
                  0.25f,
                  30,
                  12,
                  {-99.5f, -71.5f, -99.5f, -71.5f},
                  {-0.75f, -0.75f, -10.75f, -10.75f}},
         }) {
        Lists l;
        // The rectangle's y, width and height are zero in both cases: the bar takes its x from the
        // widget and the rest from the arguments.
        l.widget->rect = c.rect;
        l.painter.draw_selection_bar(l.list, *l.widget, c.row_y, c.width, c.row_height, 0x2ab2a0);
        ASSERT_EQ(l.list.batches.size(), 1u);
        const GuiBatch& b = l.list.batches[0];
        EXPECT_EQ(b.flush, 0x371200u);
        EXPECT_EQ(b.flags, 0u);
        EXPECT_EQ(b.slot, 0u);
        EXPECT_EQ(b.primitive, (std::array<std::uint32_t, 4>{2, 98, 0, 2}));
        EXPECT_EQ(b.strips, (std::vector<std::int32_t>{4}));
        EXPECT_EQ(b.shape, 0x2ab2a0u);
        ASSERT_EQ(b.extra_vertices.size(), 1u);
        const GuiVertex& e = b.extra_vertices[0];
        // All twelve fields of the extra vertex hold the bit pattern 1. For the float fields that
        // is the smallest denormal and not 1.0f, hence the bit casts.
        for (std::uint32_t word :
             {std::bit_cast<std::uint32_t>(e.x), std::bit_cast<std::uint32_t>(e.y),
              std::bit_cast<std::uint32_t>(e.z), std::bit_cast<std::uint32_t>(e.w),
              static_cast<std::uint32_t>(e.r), static_cast<std::uint32_t>(e.g),
              static_cast<std::uint32_t>(e.b), static_cast<std::uint32_t>(e.a),
              std::bit_cast<std::uint32_t>(e.s), std::bit_cast<std::uint32_t>(e.t), e.extra_word,
              std::bit_cast<std::uint32_t>(e.extra_float)})
            EXPECT_EQ(word, 1u);
        ASSERT_EQ(b.vertices.size(), 4u);
        // The corners come as upper left, upper right, lower left, lower right, the zigzag order
        // that a four-vertex strip needs to cover a rectangle.
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            // Fields not set below keep the defaults of GuiVertex, so the comparison also checks
            // that the painter left them alone.
            GuiVertex v;
            v.x = c.xs[i];
            v.y = c.ys[i];
            v.z = 1.0f;
            v.r = 0;
            v.g = 128;
            v.b = 128;
            v.a = 64;
            EXPECT_EQ(b.vertices[i], v);
        }
    }
}

TEST(GuiPainterList, TextListDrawsEveryShownCellInItsRowsColour) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the setup lambdas capture nothing.
        void (*setup)(gui::GuiTextListWidgetData&);
        // text, x, y, width, colour of each drawn cell in order
        std::vector<
            std::tuple<std::string, std::int32_t, std::int32_t, std::int32_t, std::array<float, 4>>>
            cells;
    };
    // In the first case the second column starts where the first ends, at -100 + 30 = -70, and
    // each row lies 12 below the one before.
    const std::vector<Case> cases = {
        {"two columns, each row's item in both",
         [](gui::GuiTextListWidgetData&) {},
         {{"A", -100, 50, 30, kFirst},
          {"A", -70, 50, 40, kFirst},
          {"B", -100, 38, 30, kSecond},
          {"B", -70, 38, 40, kSecond},
          {"C", -100, 26, 30, kThird},
          {"C", -70, 26, 40, kThird}}},
        {"one column as wide as the widget, the selected row highlighted",
         [](gui::GuiTextListWidgetData& d) {
             // With one column the cell takes the widget's width of 200 and ignores the 30 in
             // column_widths.
             d.columns = 1;
             d.visible_columns = 1;
             d.entries[0].flag = 3;
             // Row 1 has style 1 and would be kSecond; the highlight replaces that with kFourth.
             // Row 0 reaches the same colour through its own style 3.
             d.selected_row = 1;
             d.highlight_selected = 1;
         },
         {{"A", -100, 50, 200, kFourth},
          {"B", -100, 38, 200, kFourth},
          {"C", -100, 26, 200, kThird}}},
        {"scrolled past the rows: the missing rows draw nothing",
         [](gui::GuiTextListWidgetData& d) {
             // Three rows are shown from row 2, so rows 3 and 4 do not exist. The first shown cell
             // still starts at the widget's corner (-100, 50), but with the width of column 1,
             // which is 40.
             d.top_row = 2;
             d.left_column = 1;
             d.visible_columns = 1;
         },
         {{"C", -100, 50, 40, kThird}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lists l;
        c.setup(l.data());
        l.draw();
        std::vector<GuiBatch> expected;
        // Cells are appended row by row and left to right, and the vectors compare in order, so
        // this checks the drawing order too.
        for (const auto& [text, x, y, width, colour] : c.cells)
            for (GuiBatch& b : l.cell(text, {x, y, width, 12}, colour))
                expected.push_back(std::move(b));
        // If the font produced no batches, an empty list would match an empty expectation and the
        // case would prove nothing.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ungrouped(l.list.batches), expected);
        // The identity pushed for the cells is popped again.
        EXPECT_EQ(l.state.depth, 0);
    }
}

TEST(GuiPainterList, TextListErrors) {
    struct Case {
        const char* name;
        void (*setup)(Widget&, gui::GuiTextListWidgetData&);
        std::string error;
    };
    // Each setup starts from a fixture that draws without error and changes what its failure
    // needs. The message is compared whole, including the number in brackets at its end.
    const std::vector<Case> cases = {
        {"style byte -1", [](Widget&, gui::GuiTextListWidgetData& d) { d.entries[1].flag = 0xff; },
         "gui draw: unhosted list item style past the four colours (00420ecc)"},
        {"rows through a row map", [](Widget&, gui::GuiTextListWidgetData& d) { d.row_map = 1; },
         "gui draw: unhosted GuiArrayWidget row map (+82) (00423be0)"},
        {"a highlighted selected row",
         [](Widget& w, gui::GuiTextListWidgetData& d) {
             // The error needs both the flag and a selected row among those shown; the next test
             // keeps the flag but selects a row outside them.
             w.flags |= gui::kWidgetFocusHighlight;
             d.selected_row = 2;
         },
         "gui draw: unhosted GuiTextListWidget selected row highlight (00424f60)"},
        {"short width vector, found while summing",
         [](Widget&, gui::GuiTextListWidgetData& d) {
             // A lone column is drawn at the widget's width, yet its entry in column_widths is
             // still read when the widths are summed, so an empty vector fails.
             d.columns = 1;
             d.column_widths.clear();
         },
         "gui draw: unhosted column width read past the +60 vector (004237dc)"},
        {"an inexact width",
         [](Widget&, gui::GuiTextListWidgetData& d) { d.column_widths[1] = 16777217; },
         "gui draw: unhosted inexact cvt.s.w of 16777217 (004237dc)"},
        {"a fading text record",
         [](Widget&, gui::GuiTextListWidgetData& d) { d.layout.option_host = 1; },
         "gui draw: unhosted list text object fading (+59) (003d0810)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lists l;
        c.setup(*l.widget, l.data());
        EXPECT_EQ(error_of([&] { l.draw(); }), c.error);
    }
}

TEST(GuiPainterList, TextListSelectedRowOutsideTheShownRowsIsNoError) {
    Lists l;
    l.widget->flags |= gui::kWidgetFocusHighlight;
    l.data().selected_row = 3;  // past the row count
    l.draw();
    // Three rows of two columns make six cells, each with as many batches as "A" drawn alone, so a
    // bar or an extra cell would change the count.
    EXPECT_EQ(l.list.batches.size(), 6u * l.cell("A", {0, 0, 30, 12}, kFirst).size());
}

// A text array of 2 × 2 cells "A" "B" / "C" "D", columns 30 and 40 wide, rows
// 12 high, at (-100, 50) and 200 wide, in the base colour kFirst.
struct Arrays : Lists {
    // The base constructor has already built the text list record, and its columns, widths and row
    // height still set the geometry here. The text array record adds the style and the cells.
    explicit Arrays(std::uint8_t type) {
        widget->type = type;
        gui::GuiTextListWidgetData& d = data();
        d.rows = 2;
        d.visible_rows = 2;
        // The texts now come from the grid, so the list's own entries are removed.
        d.entries.clear();
        gui::GuiTextArrayWidgetData& a = gui::store_new_record(widget->data.text_array);
        a.layout_built = 1;
        a.layout.font = kCalloutFontHandle;
        a.layout.option_a = 1;
        a.layout.colour = kFirst;
        // The grid is indexed by row first and then by column, so "B" is grid[0][1] and "C" is
        // grid[1][0].
        a.grid = {{{"A"}, {"B"}}, {{"C"}, {"D"}}};
    }
    gui::GuiTextArrayWidgetData& array() { return *widget->data.text_array; }
};

TEST(GuiPainterList, TextArrayDrawsCellsWithTheirOverrides) {
    constexpr std::array<float, 4> kNames{0.8156863f, 0.9333333f, 1.0f, 1.0f};
    constexpr std::array<float, 4> kValues{0.0f, 1.0f, 1.0f, 1.0f};
    struct Case {
        std::uint8_t type;
        std::array<std::array<float, 4>, 4> colours;  // A, B, C, D
    };
    // B overrides its colour, C its alignment.
    for (const Case& c : {Case{24, {kFirst, kSecond, kFirst, kFirst}},
                          Case{25, {kNames, kSecond, kNames, kValues}}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Arrays a(c.type);
        // Bits in set say which of a cell's own values replace the layout's: 0x1 the style, 0x2
        // the font handle in word, 0x4 the colour.
        a.array().grid[0][1].set = 0x4;
        a.array().grid[0][1].colour = kSecond;
        a.array().grid[1][0].set = 0x1;
        a.array().grid[1][0].style = 2;
        a.draw();
        // C alone is expected with style 2, so it is drawn from an altered copy while the other
        // three use the layout unchanged.
        gui::GuiTextLayout aligned = a.array().layout;
        aligned.style = 2;
        std::vector<GuiBatch> expected;
        for (auto part : {a.drawn(a.array().layout, "A", {-100, 50, 30, 12}, c.colours[0]),
                          a.drawn(a.array().layout, "B", {-70, 50, 40, 12}, c.colours[1]),
                          a.drawn(aligned, "C", {-100, 38, 30, 12}, c.colours[2]),
                          a.drawn(a.array().layout, "D", {-70, 38, 40, 12}, c.colours[3])})
            for (GuiBatch& b : part) expected.push_back(std::move(b));
        EXPECT_EQ(ungrouped(a.list.batches), expected);
        EXPECT_EQ(a.state.depth, 0);
    }
}

TEST(GuiPainterList, TextArrayWithoutStyleOrCellsDrawsNothing) {
    Arrays a(24);
    // The grid still holds four texts, so the empty result comes from this value alone, and it is
    // no error.
    a.array().layout_built = 0;
    a.draw();
    EXPECT_TRUE(a.list.batches.empty());
    Arrays scrolled(24);
    scrolled.data().top_row = 2;  // only rows past the table
    scrolled.draw();
    EXPECT_TRUE(scrolled.list.batches.empty());
}

TEST(GuiPainterList, TextArrayErrors) {
    struct Case {
        const char* name;
        void (*setup)(Widget&, gui::GuiTextListWidgetData&, gui::GuiTextArrayWidgetData&);
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a cell's own font handle is the one drawn",
         [](Widget&, gui::GuiTextListWidgetData&, gui::GuiTextArrayWidgetData& a) {
             // Bit 0x2 makes word the font handle. The fixture's lookup returns null for 7, and
             // the resulting error shows that the cell's handle was used in place of the layout's.
             a.grid[1][1].set = 0x2;
             a.grid[1][1].word = 7;
         },
         "gui draw: unhosted font handle without a hosted font (00418420)"},
        {"a fading style",
         [](Widget&, gui::GuiTextListWidgetData&, gui::GuiTextArrayWidgetData& a) {
             a.layout.option_host = 1;
         },
         "gui draw: unhosted text array object fading (+59) (003d0810)"},
        {"a highlighted selected row",
         [](Widget& w, gui::GuiTextListWidgetData& d, gui::GuiTextArrayWidgetData&) {
             w.flags |= gui::kWidgetFocusHighlight;
             d.selected_row = 1;
         },
         "gui draw: unhosted GuiTextArrayWidget selected row highlight (00424f60)"},
        {"one column with no widths fails at its first advance",
         [](Widget&, gui::GuiTextListWidgetData& d, gui::GuiTextArrayWidgetData&) {
             // The grid still has two columns of text while the list record claims one with no
             // widths, so the failure appears when the first cell's width is needed to move on.
             d.columns = 1;
             d.column_widths.clear();
         },
         "gui draw: unhosted column width read past the +60 vector (00423b48)"},
        {"an inexact cell width",
         [](Widget&, gui::GuiTextListWidgetData& d, gui::GuiTextArrayWidgetData&) {
             // 16777217 is 2^24 + 1, the first positive whole number that a 32-bit float cannot
             // hold; rounding it would shift the cells, so it is refused.
             d.column_widths[0] = 16777217;
         },
         "gui draw: unhosted inexact cvt.s.w of 16777217 (00423a7c)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrays a(24);
        c.setup(*a.widget, a.data(), a.array());
        EXPECT_EQ(error_of([&] { a.draw(); }), c.error);
    }
}

// A selection bar as draw_selection_bar makes it, drawn on its own.
std::vector<GuiBatch> bar(const Widget& widget, float y, float width, float rh,
                          std::uint32_t shape) {
    // The bar has no text, so this painter needs no font lookup.
    GuiPainter alone;
    GuiDrawList out;
    alone.draw_selection_bar(out, widget, y, width, rh, shape);
    return out.batches;
}

void append(std::vector<GuiBatch>& to, std::vector<GuiBatch> part) {
    for (GuiBatch& b : part) to.push_back(std::move(b));
}

// The online mission list (54) over the text list's geometry: cell (c, r)
// reads "c,r" in colour kSecond with the ellipsis byte r; the source keeps
// the cells it was asked for.
struct MissionLists : Lists {
    // Each request is kept as (column, row), in the order it arrives.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
    MissionLists() {
        widget->type = 54;
        gui::store_new_record(widget->data.mission_list).layout = data().layout;
        data().layout.option_a = 0;  // the list forces single line itself
        frontend.mission_list_cell = [this](
                                         gui::GuiRuntime&, const Widget&, std::uint32_t c,
                                         std::uint32_t r) -> std::optional<gui::MissionListCell> {
            // The request is logged before the row is checked, so rows past the end show up in the
            // log even though they yield no cell.
            asked.emplace_back(c, r);
            if (r >= data().rows) return std::nullopt;
            return gui::MissionListCell{std::to_string(c) + "," + std::to_string(r), kSecond,
                                        static_cast<std::uint8_t>(r)};
        };
    }
    std::vector<GuiBatch> mission_cell(std::uint32_t c, std::uint32_t r,
                                       std::array<std::int32_t, 4> rect) {
        // Must mirror the callback above: the same text and colour, and the row number as the
        // ellipsis byte in option_b.
        gui::GuiTextLayout record = *widget->data.mission_list->layout;
        record.option_a = 1;
        record.option_b = static_cast<std::uint8_t>(r);
        return drawn(record, std::to_string(c) + "," + std::to_string(r), rect, kSecond);
    }
};

TEST(GuiPainterList, MissionListDrawsTheLobbysCellsAndTheFocusedBar) {
    struct Case {
        const char* name;
        bool focused;
        std::uint32_t top_row;
        std::uint32_t selected_row;
    };
    for (const Case& c :
         {Case{"focused, second row selected", true, 0, 1},
          Case{"not focused: no bar", false, 0, 1},
          Case{"scrolled past the rows: the cells of missing rows are asked for", true, 1, 2}}) {
        SCOPED_TRACE(c.name);
        MissionLists l;
        l.data().top_row = c.top_row;
        l.data().selected_row = c.selected_row;
        // The bar depends on the canvas focus being this widget; the second case leaves the focus
        // unset and expects the cells alone.
        if (c.focused) l.runtime.canvas.focus = l.widget;
        l.draw();
        std::vector<GuiBatch> expected;
        if (c.focused) {
            // The bar's y counts from the first shown row: selecting row 2 with top_row 1 gives 50
            // - 12 * 1 = 38, the same as selecting row 1 unscrolled.
            const float y = 50.0f - 12.0f * static_cast<float>(c.selected_row - c.top_row);
            // The bar comes before the cells in the list, and its width is the sum of the columns,
            // 30 + 40 = 70, not the widget's 200.
            append(expected, bar(*l.widget, y, 70.0f, 12.0f, 0x2ab2a0));
        }
        std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
        for (std::uint32_t j = 0; j < 3; ++j) {
            const std::uint32_t r = c.top_row + j;
            // The product is unsigned, but j stops at 2, so the smallest result is 50 - 24 = 26
            // and nothing wraps.
            const auto y = static_cast<std::int32_t>(50 - 12 * j);
            asked.emplace_back(0, r);
            asked.emplace_back(1, r);
            // Placed after the log entries: with top_row 1, row 3 is requested for both columns
            // but adds nothing to the expected drawing.
            if (r >= 3) continue;
            append(expected, l.mission_cell(0, r, {-100, y, 30, 12}));
            append(expected, l.mission_cell(1, r, {-70, y, 40, 12}));
        }
        ASSERT_GE(expected.size(), 4u);  // the cells' texts are drawn
        EXPECT_EQ(ungrouped(l.list.batches), expected);
        // Checks that each shown cell is requested exactly once, both columns of a row before the
        // next row.
        EXPECT_EQ(l.asked, asked);
        EXPECT_EQ(l.state.depth, 0);
    }
}

// The network message array (59): column 0 holds an icon 10 x 6 with a
// decorator, column 1 the text "m<r>" right-aligned in kThird.
struct MessageArrays : Lists {
    // One icon widget serves all rows, so every row moves it again and after a draw it sits where
    // the last row put it.
    Widget icon;
    MessageArrays() {
        widget->type = 59;
        gui::store_new_record(widget->data.net_message_array).layout = data().layout;
        icon.rect = {0.0f, 0.0f, 10.0f, 6.0f};
        icon.decorator = std::make_unique<gui::GuiInterfaceDecorator>();
        frontend.net_message_cell = [this](gui::GuiRuntime&, const Widget&, std::uint32_t c,
                                           std::uint32_t r) -> std::optional<gui::NetMessageCell> {
            if (r >= data().rows) return std::nullopt;
            // Column 0 returns the icon with no text and column 1 the reverse, with style 2 and
            // ellipsis byte 1 carried by the cell and not by the array's record.
            if (c == 0) return gui::NetMessageCell{&icon, "", 0, 0, {}};
            return gui::NetMessageCell{nullptr, "m" + std::to_string(r), 2, 1, kThird};
        };
    }
    std::vector<GuiBatch> message_cell(std::uint32_t r, std::array<std::int32_t, 4> rect) {
        // Puts the cell's style and ellipsis byte into a copy of the array's record, which should
        // equal what the painter does with the callback's values.
        gui::GuiTextLayout record = widget->data.net_message_array->layout;
        record.option_a = 1;
        record.style = 2;
        record.option_b = 1;
        return drawn(record, "m" + std::to_string(r), rect, kThird);
    }
};

TEST(GuiPainterList, MessageArrayCentresItsIconsAndDrawsTheBarUnfocused) {
    MessageArrays m;
    m.data().selected_row = 2;
    m.draw();
    // The bar needs no focus; the icon ends centred in the last row's first
    // cell (x -100, y 26, 30 x 12).
    std::vector<GuiBatch> expected = bar(*m.widget, 26.0f, 70.0f, 12.0f, 0x347b40);
    // The expected batches hold the bar and the text column but nothing for the icons: a painter
    // without a decor records no batches for them.
    for (std::uint32_t r = 0; r < 3; ++r)
        append(expected, m.message_cell(r, {-70, static_cast<std::int32_t>(50 - 12 * r), 40, 12}));
    ASSERT_GE(expected.size(), 4u);
    EXPECT_EQ(ungrouped(m.list.batches), expected);
    // Centring in the 30 x 12 cell gives x = -100 + (30 - 10) / 2 = -90 and y = 26 - (12 - 6) / 2
    // = 23; the size is unchanged.
    EXPECT_EQ(m.icon.rect, (std::array<float, 4>{-90.0f, 23.0f, 10.0f, 6.0f}));
    // The decorator is placed at the icon's centre: -90 + 10 / 2 = -85 across and 23 - 6 / 2 = 20
    // up, with the height stored in the third component.
    EXPECT_EQ(m.icon.decorator->transform[3][0], -85.0f);
    EXPECT_EQ(m.icon.decorator->transform[3][2], 20.0f);
    EXPECT_EQ(m.state.depth, 0);

    // A bridge that bound no element for the icon adds nothing.
    MessageArrays bridged;
    GuiDecor decor({}, 0);
    bridged.painter.decor = &decor;
    bridged.data().selected_row = 2;
    bridged.draw();
    EXPECT_EQ(ungrouped(bridged.list.batches), ungrouped(m.list.batches));
}

TEST(GuiPainterList, MissionListAndMessageArrayErrors) {
    struct Case {
        const char* name;
        std::uint8_t type;
        // Setups receive the base fixture so that both kinds share one table.
        void (*setup)(Lists&);
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a highlighted selected row in view", 59,
         [](Lists& l) {
             // Row 1 is among the shown rows. The highlight is refused although the widget has no
             // focus.
             l.widget->flags |= gui::kWidgetFocusHighlight;
             l.data().selected_row = 1;
         },
         "gui draw: unhosted GuiArrayWidget selected row highlight (00423610) (00424f60)"},
        {"one column with no widths fails while summing", 54,
         [](Lists& l) {
             l.data().columns = 1;
             l.data().column_widths.clear();
         },
         "gui draw: unhosted column width read past the +60 vector (004238dc)"},
        {"a width past the float's integers", 59,
         [](Lists& l) { l.data().column_widths[0] = 16777217; },
         "gui draw: unhosted inexact cvt.s.w of 16777217 (004238dc)"},
        {"a fading mission list record", 54,
         [](Lists& l) { l.widget->data.mission_list->layout->option_host = 1; },
         "gui draw: unhosted GuiMissionList's text object fading (+59) (003d0810)"},
        {"a fading message record", 59,
         [](Lists& l) { l.widget->data.net_message_array->layout.option_host = 1; },
         "gui draw: unhosted GuiNetMessageArray's text object fading (+59) (003d0810)"},
        {"an icon without a decorator", 59,
         [](Lists& l) { static_cast<MessageArrays&>(l).icon.decorator.reset(); },
         "gui draw: unhosted GuiNetMessageArray's icon without a decorator (+44) (0034864c)"},
        {"no lobby cell source", 54, [](Lists& l) { l.frontend.mission_list_cell = nullptr; },
         "gui runtime: unhosted the front-end screen handler 'mission_list_cell' (00000000)"},
        {"a NaN cell x", 54,
         [](Lists& l) { l.widget->rect[0] = std::bit_cast<float>(0x7fc00000u); },
         "gui draw: unhosted cvt.w.s of NaN (002aaf1c)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Lists> l;
        // The type must agree with the fixture the setup expects: the icon case casts its argument
        // down to MessageArrays, which is valid only for type 59.
        if (c.type == 54)
            l = std::make_unique<MissionLists>();
        else
            l = std::make_unique<MessageArrays>();
        c.setup(*l);
        EXPECT_EQ(error_of([&] { l->draw(); }), c.error);
    }
}

TEST(GuiPainterList, MissionStatListDrawsTheCellsTheStatisticsColour) {
    Arrays a(41);
    // Keys are (column, row), the reverse of the grid's index order, so the missing (0, 1) is "C"
    // at grid[1][0].
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::array<float, 4>> colours = {
        {{0, 0}, kSecond}, {{1, 0}, kThird}, {{1, 1}, kFourth}};  // (0, 1) has none
    a.frontend.mission_stat_colour = [&](const Widget&, std::uint32_t c,
                                         std::uint32_t r) -> std::optional<std::array<float, 4>> {
        // The map is captured by reference, and the handler is copied into a second fixture below,
        // so the map has to outlive both.
        const auto found = colours.find({c, r});
        if (found == colours.end()) return std::nullopt;
        return found->second;
    };
    // D overrides its colour, which wins over the statistics colour.
    a.array().grid[1][1].set = 0x4;
    a.array().grid[1][1].colour = kFirst;
    a.draw();
    // C is left out because no colour was returned for it. D is expected in kFirst although the
    // map offers kFourth.
    std::vector<GuiBatch> expected;
    append(expected, a.drawn(a.array().layout, "A", {-100, 50, 30, 12}, kSecond));
    append(expected, a.drawn(a.array().layout, "B", {-70, 50, 40, 12}, kThird));
    append(expected, a.drawn(a.array().layout, "D", {-70, 38, 40, 12}, kFirst));
    EXPECT_EQ(ungrouped(a.list.batches), expected);

    // A fading style keeps its own colour; the cells without a statistics
    // colour still stay out.
    Arrays fading(41);
    fading.frontend.mission_stat_colour = a.frontend.mission_stat_colour;
    fading.array().layout.option_host = 1;
    EXPECT_EQ(error_of([&] { fading.draw(); }),
              "gui draw: unhosted text array object fading (+59) (003d0810)");

    // Without a handler the draw fails; it does not fall back to the layout's own colour.
    Arrays unsourced(41);
    EXPECT_EQ(error_of([&] { unsourced.draw(); }),
              "gui runtime: unhosted the front-end screen handler 'mission_stat_colour' "
              "(00000000)");
}

TEST(GuiPainterList, RatingsDrawEachShownLabelOverItsWidget) {
    Lists l;
    l.widget->type = 45;
    // This page has no text list record, so the expectations below go through drawn and
    // data_layout and avoid cell and data, which would read it.
    l.widget->data.text_list.reset();
    // The labels are not linked into the widget tree; the painter reaches them just through the
    // pointers the callback returns.
    Widget label_a, label_b;
    label_a.rect = {10.0f, 20.0f, 50.0f, 12.0f};
    label_b.rect = {-30.5f, -40.75f, 60.0f, 14.0f};
    auto& page = gui::store_new_record(l.widget->data.mission_statistics);
    page.bitmap_kind = 3;
    int asked = 0;
    l.frontend.ratings_labels = [&](gui::GuiRuntime&, const Widget&) {
        ++asked;
        return std::vector<gui::RatingsLabel>{{&label_a, "7%"}, {&label_b, "42%"}};
    };
    // Without a record, or with it hidden, nothing is asked or drawn.
    l.draw();
    // The new record has its text style set but shown left at its default, which is the hidden
    // case.
    page.ratings.emplace();
    page.ratings->text = l.data_layout();
    l.draw();
    EXPECT_TRUE(l.list.batches.empty());
    EXPECT_EQ(asked, 0);

    page.ratings->shown = 1;
    page.ratings->colour = kThird;
    // The list was still empty after the first two draws, so what it holds now comes from this
    // one.
    l.draw();
    std::vector<GuiBatch> expected;
    append(expected, l.drawn(page.ratings->text, "7%", {10, 20, 50, 12}, kThird));
    // Label positions are cut towards zero: -30.5 becomes -30 and -40.75 becomes -40, where
    // rounding down would give -31 and -41.
    append(expected, l.drawn(page.ratings->text, "42%", {-30, -40, 60, 14}, kThird));
    EXPECT_EQ(ungrouped(l.list.batches), expected);
    EXPECT_EQ(l.state.depth, 0);
}

}  // namespace gui_painter_list_test
}  // namespace tovik
