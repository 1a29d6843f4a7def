#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "error_text.h"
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

constexpr std::array<float, 4> kFirst{1.0f, 0.0f, 0.0f, 1.0f};
constexpr std::array<float, 4> kSecond{0.0f, 1.0f, 0.0f, 1.0f};
constexpr std::array<float, 4> kThird{0.0f, 0.0f, 1.0f, 1.0f};
constexpr std::array<float, 4> kFourth{0.5f, 0.5f, 0.5f, 1.0f};

// A text list of three rows "A", "B", "C" (styles 0, 1, 2) in two columns
// 30 and 40 wide, rows 12 high, at (-100, 50) and 200 wide.
struct Lists {
    gui::GuiHost host;
    gui::GuiRuntime runtime{host};
    std::vector<std::unique_ptr<Widget>> owned;
    GuiPainter painter;
    GuiDrawList list;
    IeDrawState state;
    GuiFont font = test::painter_test_font();
    Widget* widget = nullptr;

    Lists() {
        painter.state = &state;
        painter.font_lookup = [this](std::uint32_t handle) -> const GuiFont* {
            return handle == kCalloutFontHandle ? &font : nullptr;
        };
        owned.push_back(std::make_unique<Widget>());
        Widget& root = *owned.back();
        root.parent = &runtime.canvas;
        runtime.canvas.children.push_back(&root);
        owned.push_back(std::make_unique<Widget>());
        widget = owned.back().get();
        widget->type = 8;
        widget->parent = &root;
        root.children.push_back(widget);
        widget->rect = {-100.0f, 50.0f, 200.0f, 40.0f};
        gui::GuiTextListWidgetData& data = gui::store_new_record(widget->data.text_list);
        data.columns = 2;
        data.column_widths = {30, 40};
        data.visible_columns = 2;
        data.visible_rows = 3;
        data.rows = 3;
        data.row_height = 12;
        data.entries = {{"A", 0, 0}, {"B", 0, 1}, {"C", 0, 2}};
        data.colour = kFirst;
        data.colour_2 = kSecond;
        data.colour_3 = kThird;
        data.colour_4 = kFourth;
        data.layout.font = kCalloutFontHandle;
        data.layout.option_a = 1;  // single line
    }
    gui::GuiTextListWidgetData& data() { return *widget->data.text_list; }
    void draw() { painter.draw_canvas(list, runtime, 0); }

    // What the painter draws for one cell, drawn on its own.
    std::vector<GuiBatch> drawn(const gui::GuiTextLayout& record, const std::string& text,
                                std::array<std::int32_t, 4> rect,
                                const std::array<float, 4>& colour) {
        GuiPainter alone;
        alone.font_lookup = painter.font_lookup;
        GuiDrawList out;
        gui::GuiTextLayout r = record;
        r.text = text;
        alone.draw_text_record(out, *widget, r, rect, colour, 0);
        return out.batches;
    }
    std::vector<GuiBatch> cell(const std::string& text, std::array<std::int32_t, 4> rect,
                               const std::array<float, 4>& colour) {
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
        for (std::uint32_t word :
             {std::bit_cast<std::uint32_t>(e.x), std::bit_cast<std::uint32_t>(e.y),
              std::bit_cast<std::uint32_t>(e.z), std::bit_cast<std::uint32_t>(e.w),
              static_cast<std::uint32_t>(e.r), static_cast<std::uint32_t>(e.g),
              static_cast<std::uint32_t>(e.b), static_cast<std::uint32_t>(e.a),
              std::bit_cast<std::uint32_t>(e.s), std::bit_cast<std::uint32_t>(e.t), e.extra_word,
              std::bit_cast<std::uint32_t>(e.extra_float)})
            EXPECT_EQ(word, 1u);
        ASSERT_EQ(b.vertices.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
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
        void (*setup)(gui::GuiTextListWidgetData&);
        // text, x, y, width, colour of each drawn cell in order
        std::vector<
            std::tuple<std::string, std::int32_t, std::int32_t, std::int32_t, std::array<float, 4>>>
            cells;
    };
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
             d.columns = 1;
             d.visible_columns = 1;
             d.entries[0].flag = 3;
             d.selected_row = 1;
             d.highlight_selected = 1;
         },
         {{"A", -100, 50, 200, kFourth},
          {"B", -100, 38, 200, kFourth},
          {"C", -100, 26, 200, kThird}}},
        {"scrolled past the rows: the missing rows draw nothing",
         [](gui::GuiTextListWidgetData& d) {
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
        for (const auto& [text, x, y, width, colour] : c.cells)
            for (GuiBatch& b : l.cell(text, {x, y, width, 12}, colour))
                expected.push_back(std::move(b));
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
    const std::vector<Case> cases = {
        {"style byte -1", [](Widget&, gui::GuiTextListWidgetData& d) { d.entries[1].flag = 0xff; },
         "gui draw: unhosted list item style past the four colours (00420ecc)"},
        {"rows through a row map", [](Widget&, gui::GuiTextListWidgetData& d) { d.row_map = 1; },
         "gui draw: unhosted GuiArrayWidget row map (+82) (00423be0)"},
        {"a highlighted selected row",
         [](Widget& w, gui::GuiTextListWidgetData& d) {
             w.flags |= gui::kWidgetFocusHighlight;
             d.selected_row = 2;
         },
         "gui draw: unhosted GuiTextListWidget selected row highlight (00424f60)"},
        {"short width vector, found while summing",
         [](Widget&, gui::GuiTextListWidgetData& d) {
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
    EXPECT_EQ(l.list.batches.size(), 6u * l.cell("A", {0, 0, 30, 12}, kFirst).size());
}

// A text array of 2 × 2 cells "A" "B" / "C" "D", columns 30 and 40 wide, rows
// 12 high, at (-100, 50) and 200 wide, in the base colour kFirst.
struct Arrays : Lists {
    explicit Arrays(std::uint8_t type) {
        widget->type = type;
        gui::GuiTextListWidgetData& d = data();
        d.rows = 2;
        d.visible_rows = 2;
        d.entries.clear();
        gui::GuiTextArrayWidgetData& a = gui::store_new_record(widget->data.text_array);
        a.layout_built = 1;
        a.layout.font = kCalloutFontHandle;
        a.layout.option_a = 1;
        a.layout.colour = kFirst;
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
        a.array().grid[0][1].set = 0x4;
        a.array().grid[0][1].colour = kSecond;
        a.array().grid[1][0].set = 0x1;
        a.array().grid[1][0].style = 2;
        a.draw();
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
             d.columns = 1;
             d.column_widths.clear();
         },
         "gui draw: unhosted column width read past the +60 vector (00423b48)"},
        {"an inexact cell width",
         [](Widget&, gui::GuiTextListWidgetData& d, gui::GuiTextArrayWidgetData&) {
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

}  // namespace gui_painter_list_test
}  // namespace tovik
