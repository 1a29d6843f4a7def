/*
 * Puts text-bearing widgets through the painter and checks the batches, vertices and scroll state
 * that come out. Texts wires a runtime, painter, draw list and font together and hangs widgets on
 * the canvas; a test adjusts a widget's record, draws, then reads list.batches. Tests that count
 * batches after a second draw clear the list first unless it is still empty. Expected output is
 * either spelled out as numbers or made by a second painter calling draw_text_record directly.
 * Failures are matched by their full error text.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <limits>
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
#include "ie_text_layout.h"
#include "painter_font_fixture.h"

namespace tovik {
namespace gui_painter_text_test {

using gui::Widget;
using test::error_of;

// The painter points at state and its font lookup captures this, so an instance has to stay where
// it was built. The host comes before the runtime because the runtime is constructed from it.
struct Texts {
    gui::GuiHost host;
    gui::GuiRuntime runtime{host};
    std::vector<std::unique_ptr<Widget>> owned;
    GuiPainter painter;
    GuiDrawList list;
    IeDrawState state;
    GuiFont font = test::painter_test_font();

    Texts() {
        painter.state = &state;
        // Just one handle resolves. The tests below use 12 and 14 as handles that come back null
        // and make the painter raise.
        painter.font_lookup = [this](std::uint32_t handle) -> const GuiFont* {
            return handle == kCalloutFontHandle ? &font : nullptr;
        };
    }

    // Builds canvas, root, widget, with a new root on each call. Parents and children link by raw
    // pointer, while owned keeps the widgets alive.
    Widget& text_widget(std::uint8_t type, const std::string& text) {
        owned.push_back(std::make_unique<Widget>());
        Widget& root = *owned.back();
        root.parent = &runtime.canvas;
        runtime.canvas.children.push_back(&root);
        // This push may reallocate the vector, but root stays valid because it refers to the heap
        // widget and not to the vector's element.
        owned.push_back(std::make_unique<Widget>());
        Widget& w = *owned.back();
        w.type = type;
        w.parent = &root;
        root.children.push_back(&w);
        w.rect = {-100.0f, 50.0f, 200.0f, 40.0f};
        // Each colour channel differs, so swapped channels would show: 1.0, 0.5 and 0.25 become
        // 128, 64 and 32 at full brightness.
        w.colour = {1.0f, 0.5f, 0.25f, 1.0f};
        // The handle is set twice because the two are used apart: the text draws with the record's
        // font, the edit caret with the widget's.
        w.font = kCalloutFontHandle;
        gui::GuiTextLayout record;
        record.font = kCalloutFontHandle;
        record.text = text;
        record.option_a = 1;  // single line
        w.layout = record;
        return w;
    }
    void draw(int clock = 0) { painter.draw_canvas(list, runtime, clock); }
};

TEST(GuiPainterText, TextWidgetIsHalfBrightUnlessBright) {
    struct Case {
        std::uint16_t flags;
        std::array<std::int32_t, 4> rgba;
    };
    // Full brightness maps 1.0 to 128. Without the enabled flag red, green and blue are halved, so
    // 0.25 gives 16 instead of 32, while alpha stays at 128.
    for (const Case& c : {Case{gui::kWidgetShown, {64, 32, 16, 128}},
                          Case{gui::kWidgetShown | gui::kWidgetEnabled, {128, 64, 32, 128}}}) {
        for (std::uint8_t type : {1, 2, 5}) {
            SCOPED_TRACE(static_cast<int>(type));
            Texts t;
            Widget& w = t.text_widget(type, "AB");
            // Assigned, not or-ed in, so no default flag of the widget carries over into the case.
            w.flags = c.flags;
            t.draw();
            ASSERT_EQ(t.list.batches.size(), 1u);
            const GuiBatch& b = t.list.batches[0];
            EXPECT_EQ(b.slot, kCalloutFontHandle);
            ASSERT_FALSE(b.vertices.empty());
            const GuiVertex& v = b.vertices[0];
            EXPECT_EQ((std::array<std::int32_t, 4>{v.r, v.g, v.b, v.a}), c.rgba);
        }
    }
    // No text record: nothing but the children.
    Texts t;
    t.text_widget(1, "AB").layout.reset();
    t.draw();
    EXPECT_TRUE(t.list.batches.empty());
}

// The lookup has a font for neither 12 nor 0, yet only 12 raises: a zero handle counts as no font,
// not as a missing one.
TEST(GuiPainterText, FontsOfTheRecord) {
    Texts t;
    Widget& w = t.text_widget(1, "AB");
    w.layout->font = 12;  // nothing hosted under it
    EXPECT_EQ(error_of([&] { t.draw(); }),
              "gui draw: unhosted font handle without a hosted font (00418420)");
    // Handle 0 draws nothing but still keeps the text's scroll state.
    w.layout->font = 0;
    t.draw(500);
    EXPECT_TRUE(t.list.batches.empty());
    ASSERT_EQ(t.painter.text_scroll.count(&w), 1u);
    EXPECT_EQ(t.painter.text_scroll.at(&w).text, "AB");
}

TEST(GuiPainterText, ScrollingTextKeepsItsOffsetWhileItsTextStays) {
    Texts t;
    Widget& w = t.text_widget(1, "A LONG SCROLLING TEXT");
    w.layout->style = IeTextLayout::kScroll;
    // The first draw only records the clock. From 1000 to 1120 is 120 ticks, or 10 pixels. The
    // next 6 ticks are half a pixel, which is dropped: the offset stays at 10 while last_clock
    // still moves to 1126. At 1366 another 120 ticks have passed, but the changed text resets the
    // offset to 0.
    struct Step {
        int clock;
        std::string text;
        float offset;
    };
    // 12 ticks a pixel; a new text starts over.
    const std::vector<Step> steps = {
        {1000, "A LONG SCROLLING TEXT", 0.0f},  {1120, "A LONG SCROLLING TEXT", 10.0f},
        {1126, "A LONG SCROLLING TEXT", 10.0f}, {1246, "A LONG SCROLLING TEXT", 20.0f},
        {1366, "ANOTHER TEXT", 0.0f},           {1486, "ANOTHER TEXT", 10.0f}};
    // All steps share one painter and one widget, since the offset is kept per widget between
    // draws.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.clock);
        w.layout->text = s.text;
        t.draw(s.clock);
        const GuiTextScroll& kept = t.painter.text_scroll.at(&w);
        EXPECT_EQ(kept.text, s.text);
        EXPECT_EQ(kept.offset, s.offset);
        EXPECT_EQ(kept.last_clock, static_cast<float>(s.clock));
    }
}

TEST(GuiPainterText, EditCaret) {
    Texts t;
    Widget& w = t.text_widget(5, "ABC");
    w.flags |= gui::kWidgetEnabled;
    w.cursor = 2;
    t.draw();
    EXPECT_EQ(t.list.batches.size(), 1u);  // neither editing nor focused: no caret

    t.list.batches.clear();
    w.edit_byte = 1;
    t.runtime.caret_colour = {0.5f, 0.5f, 1.0f, 1.0f};
    t.draw();
    ASSERT_EQ(t.list.batches.size(), 2u);
    const GuiBatch& caret = t.list.batches[1];
    EXPECT_EQ(caret.flush, 0x3701b0u);
    EXPECT_EQ(caret.flags, 0u);
    EXPECT_EQ(caret.primitive, (std::array<std::uint32_t, 4>{2, 98, 0, 2}));
    EXPECT_EQ(caret.strips, std::vector<std::int32_t>{2});
    // A separate layout with the widget's rectangle, font and text works out where index 2 falls,
    // so the caret is checked against the text layout and not against fixed numbers.
    IeTextLayout layout;
    layout.x = -100;
    layout.y = 50;
    layout.width = 200;
    layout.height = 40;
    layout.single_line = true;
    layout.font = &t.font;
    layout.text = "ABC";
    std::int32_t cx = 0, cy = 0;
    ASSERT_TRUE(layout.cursor_position(2, cx, cy));
    ASSERT_EQ(caret.vertices.size(), 2u);
    // The caret is a two-vertex line in the runtime's caret colour, 0.5 becoming 64 and 1.0
    // becoming 128. It runs 10 units down, and down means a smaller y.
    GuiVertex top{static_cast<float>(cx), static_cast<float>(cy), 1.0f, 0.0f, 64, 64, 128, 128};
    GuiVertex bottom = top;
    bottom.y = static_cast<float>(cy - 10);
    EXPECT_EQ(caret.vertices[0], top);
    EXPECT_EQ(caret.vertices[1], bottom);

    // The focus alone shows it too; an index past the text shows none.
    w.edit_byte = 0;
    t.runtime.canvas.focus = &w;
    t.list.batches.clear();
    t.draw();
    EXPECT_EQ(t.list.batches.size(), 2u);
    w.cursor = 9;
    t.list.batches.clear();
    t.draw();
    EXPECT_EQ(t.list.batches.size(), 1u);

    // The caret's height comes from the widget's own font.
    w.cursor = 1;
    // The cursor is back inside the text, as an index past it would draw no caret and never need
    // this font. The text itself still draws with the record's font, so the failure comes from the
    // caret.
    w.font = 14;
    EXPECT_EQ(error_of([&] { t.draw(); }),
              "gui draw: unhosted font handle without a hosted font (0036a2f0)");
}

}  // namespace gui_painter_text_test
}  // namespace tovik

namespace tovik {
namespace gui_painter_text_test {

// The length of ys is the number of lines expected; the 10-unit step between them is checked on
// its own.
struct MlCase {
    std::int32_t top_line;
    std::int32_t visible_lines;
    std::vector<float> ys;  // of the lines drawn, in order
};

TEST(GuiPainterText, MultiLineTextDrawsTheVisibleLines) {
    // The lines drawn are the larger of visible_lines and 1, cut to what remains of the three
    // after top_line. With top_line 2 and visible_lines 5, one line remains, so one is drawn.
    const std::vector<MlCase> cases = {
        {0, 2, {50.0f, 40.0f}},
        {1, 2, {50.0f, 40.0f}},
        {0, 0, {50.0f}},  // a count of 0 still draws one line
        {2, 5, {50.0f}},  // only one line is left
        {0, 9, {50.0f, 40.0f, 30.0f}},
    };
    for (const MlCase& c : cases) {
        // Packs both numbers into the trace: top_line 2 with visible_lines 5 shows as 25.
        SCOPED_TRACE(c.top_line * 10 + c.visible_lines);
        Texts t;
        Widget& w = t.text_widget(18, "");
        // The rows must be exactly 10 apart even from this fractional origin.
        w.rect = {-100.5f, 50.75f, 200.0f, 40.0f};
        // This type takes its lines, font and record from data.ml_text, not from the layout that
        // text_widget filled.
        auto& data = store_new_record(w.data.ml_text);
        data.font = kCalloutFontHandle;
        gui::GuiTextLayout record;
        record.width = 200;
        record.height = 10;
        record.option_a = 1;
        record.colour = {1.0f, 1.0f, 1.0f, 1.0f};
        data.layout = record;
        data.lines = {"A", "B", "C"};
        data.top_line = c.top_line;
        data.visible_lines = c.visible_lines;
        t.draw();
        std::vector<float> ys;
        for (const GuiBatch& b : t.list.batches) ys.push_back(b.vertices.at(0).y);
        ASSERT_EQ(ys.size(), c.ys.size());
        // Each line's glyph tops sit one line height under the previous.
        for (std::size_t i = 1; i < ys.size(); ++i) EXPECT_EQ(ys[i - 1] - ys[i], 10.0f);
        // Popping lowers the depth but keeps the matrix slots, so the starting one remains along
        // with the two pushed while drawing.
        EXPECT_EQ(t.state.depth, 0);
        EXPECT_EQ(t.state.matrices.size(), 3u);  // the canvas's and the text's
    }
}

TEST(GuiPainterText, MultiLineTextColourAndFailures) {
    Texts t;
    Widget& w = t.text_widget(55, "");
    auto& data = store_new_record(w.data.ml_text);
    gui::GuiTextLayout record;
    record.width = 200;
    record.height = 10;
    record.colour = {1.0f, 1.0f, 1.0f, 1.0f};
    data.layout = record;
    data.lines = {"A"};
    data.visible_lines = 1;
    t.draw();  // no font: nothing
    EXPECT_TRUE(t.list.batches.empty());
    data.font = kCalloutFontHandle;
    // A briefing pane's tint wins over the record's colour.
    t.painter.text_colours[&w] = {0.5f, 0.25f, 0.0f, 1.0f};
    t.draw();
    ASSERT_EQ(t.list.batches.size(), 1u);
    // The record's white would give 128 in every channel; the tint gives 0.5 as 64 and 0.25 as 32,
    // with no halving.
    const GuiVertex& v = t.list.batches[0].vertices.at(0);
    EXPECT_EQ((std::array<std::int32_t, 4>{v.r, v.g, v.b, v.a}),
              (std::array<std::int32_t, 4>{64, 32, 0, 128}));

    data.layout->option_host = 1;  // fading
    EXPECT_EQ(error_of([&] { t.draw(); }),
              "gui draw: unhosted ML text object fading (+59) (003d0810)");
    // Fading is switched off again so that the next draw gets as far as the font.
    data.layout->option_host = 0;
    data.font = 12;
    EXPECT_EQ(error_of([&] { t.draw(); }),
              "gui draw: unhosted font handle without a hosted font (0036a2f0)");
}

// The copy changes one palette entry and leaves the others and the source as they were. Entries
// are held as the bit patterns of floats, hence the bit_cast in the comparisons. Index 8 is
// refused with an error.
TEST(GuiPainterText, PaletteCopyLeavesTheFontAlone) {
    const GuiFont font = test::painter_test_font();
    const GuiFont tinted = font.with_palette_colour(0, {0.25f, 0.5f, 0.75f, 1.0f});
    EXPECT_EQ(tinted.palette_colour(0),
              (std::array<std::uint32_t, 4>{
                  std::bit_cast<std::uint32_t>(0.25f), std::bit_cast<std::uint32_t>(0.5f),
                  std::bit_cast<std::uint32_t>(0.75f), std::bit_cast<std::uint32_t>(1.0f)}));
    EXPECT_EQ(font.palette_colour(0)[0], std::bit_cast<std::uint32_t>(0.5f));
    EXPECT_EQ(tinted.palette_colour(1), font.palette_colour(1));
    EXPECT_EQ(error_of([&] { (void)font.with_palette_colour(8, {}); }),
              "gui draw: unhosted font read outside the object (0036a330)");
}

}  // namespace gui_painter_text_test
}  // namespace tovik

namespace tovik {
namespace gui_painter_text_test {

// A subtitle display of "HELLO THERE" in two one-segment lines starting at
// 1.0 s and 2.0 s, at (10, 100) with segments offset (5, 20).
struct Subtitles : Texts {
    Widget& display = text_widget(21, "");
    // Refers into display, so it has to be declared after it.
    gui::GuiSubTitleDisplayData& data = store_new_record(display.data.subtitles);

    Subtitles() {
        display.rect = {10.0f, 100.0f, 200.0f, 40.0f};
        gui::GuiTextLayout record;
        record.font = kCalloutFontHandle;
        record.width = 200;
        record.height = 10;
        record.option_a = 1;
        data.layout = record;
        data.font = kCalloutFontHandle;
        data.text = "HELLO THERE";
        // The segment covers characters 0 to 4, "HELLO"; the copy starts at 6, past the space, and
        // covers "THERE". The offsets place both at x = 10 + 5 = 15 and y = 100 - 20 = 80.
        gui::SubtitleSegment a{0.0f, {1.0f, 1.0f, 1.0f, 1.0f}, 5, 20, 0, 5};
        gui::SubtitleSegment b = a;
        b.start = 6;
        data.lines = {{a}, {b}};
        data.line_times = {1.0f, 2.0f};
    }

    // What one text record of this display draws at (x, y) with alpha a.
    std::vector<GuiBatch> expected(const std::vector<std::tuple<std::string, int, float>>& texts) {
        GuiPainter oracle;
        oracle.font_lookup = painter.font_lookup;
        GuiDrawList out;
        for (const auto& [text, y, alpha] : texts) {
            gui::GuiTextLayout cut = *data.layout;
            cut.text = text;
            oracle.draw_text_record(out, display, cut, {15, y, 200, 10}, {1.0f, 1.0f, 1.0f, alpha},
                                    0);
        }
        return out.batches;
    }
};

TEST(GuiPainterText, SubtitlesTypeOutAndScroll) {
    struct Case {
        std::int32_t max_lines;
        float t;
        float first_delay;
        std::vector<std::tuple<std::string, int, float>> drawn;
    };
    // At 0.2 s, 20 characters a second give 4, "HELL". At 1.0 s with a 0.5 s delay there are 10,
    // five for each line. At 0.9 s the float falls just short of 8 characters and truncates to 7,
    // hence "TH" and not "THE". With one visible line, 0.5 s is halfway to the first line time of
    // 1.0: "HELLO" is up half of the 10-unit line, 80 + 5 = 85, at alpha 0.5. By 1.5 s it is gone
    // and "THERE" stands a full line up, at 90.
    const std::vector<Case> cases = {
        // All lines at once: 20 characters a second from each start.
        {0, 0.2f, 0.0f, {{"HELL", 80, 1.0f}}},
        {0, 0.4f, 0.5f, {}},  // before the delay nothing shows
        // Without scrolling the line start times are not used: the second
        // line types on from where the first ended.
        {0, 1.0f, 0.5f, {{"HELLO", 80, 1.0f}, {"THERE", 80, 1.0f}}},
        {0, 0.9f, 0.5f, {{"HELLO", 80, 1.0f}, {"TH", 80, 1.0f}}},
        // One visible line: the top line fades as it moves up a line height.
        {1, 0.5f, 0.0f, {{"HELLO", 85, 0.5f}}},
        {1, 1.5f, 0.0f, {{"THERE", 90, 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        Subtitles s;
        s.data.max_lines = c.max_lines;
        s.data.clock = c.t;
        s.data.lines[0][0].pause = c.first_delay;
        s.draw();
        const std::vector<GuiBatch> want = s.expected(c.drawn);
        ASSERT_EQ(s.list.batches.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            // Whole batches are not compared, since the canvas walk also stamps a group on them
            // and the oracle makes no such walk.
            EXPECT_EQ(s.list.batches[i].vertices, want[i].vertices) << i;
            EXPECT_EQ(s.list.batches[i].strips, want[i].strips) << i;
        }
    }
}

TEST(GuiPainterText, SubtitleFailures) {
    Subtitles s;
    // Reaching 260 characters overflows the draw buffer even in a longer
    // segment.
    s.data.text = std::string(400, 'A');
    s.data.lines = {{gui::SubtitleSegment{0.0f, {1, 1, 1, 1}, 0, 0, 0, 300}}};
    // 13 s at 20 characters a second is exactly 260, and neither the 300-character segment nor the
    // 400-character text cuts it shorter.
    s.data.clock = 13.0f;
    EXPECT_EQ(error_of([&] { s.draw(); }),
              "gui draw: unhosted a subtitle segment past the 260-byte draw buffer (00457dbc)");
    s.data.clock = 5.0f;  // 100 characters
    EXPECT_NO_THROW(s.draw());
    // The font is needed only for scrolling.
    s.data.font = 12;
    EXPECT_NO_THROW(s.draw());
    s.data.max_lines = 1;
    s.data.line_times = {1.0f, 2.0f};
    // Handle 12 is in the display's own font; the record still has a hosted one, which is why the
    // draw without scrolling passed.
    EXPECT_EQ(error_of([&] { s.draw(); }),
              "gui draw: unhosted font handle without a hosted font (0036a2f0)");
    s.data.clock = std::numeric_limits<float>::quiet_NaN();
    // Scrolling goes off again, otherwise the unhosted font could raise before the NaN clock is
    // converted.
    s.data.max_lines = 0;
    EXPECT_EQ(error_of([&] { s.draw(); }), "gui draw: unhosted cvt.w.s of NaN (00457d70)");
}

}  // namespace gui_painter_text_test
}  // namespace tovik

namespace tovik {
namespace gui_painter_text_test {

TEST(GuiPainterText, ItemCountsOverTheirShadows) {
    Texts t;
    Widget& hud = t.text_widget(0, "");
    // Without a record the parent draws no text, so every batch comes from the item counts.
    hud.layout.reset();
    // Made by hand because text_widget would hang it under a new root, while it has to be a child
    // of the HUD root.
    Widget& counts = *t.owned.emplace_back(std::make_unique<Widget>());
    counts.parent = &hud;
    hud.children.push_back(&counts);
    t.runtime.item_count_widget = &counts;
    t.painter.hud_root = &hud;
    t.painter.hud_tag = 0x20003;
    t.runtime.item_count_record.font = kCalloutFontHandle;
    t.runtime.item_count_record.option_a = 1;
    t.runtime.item_counts = {{&counts, "3/9", 20.5f, -40.5f, 30.0f, 10.0f, 1.0f}};
    t.draw();
    EXPECT_TRUE(t.list.batches.empty());  // not in mode 1, not shown
    t.runtime.item_count_mode = 1;
    t.runtime.item_counts_shown = 1;
    t.draw();
    ASSERT_EQ(t.list.batches.size(), 2u);
    // The same text drawn straight: the shadow at (21, -41), the label at
    // (20, -40), both fully transparent at fade 1.
    GuiPainter oracle;
    oracle.font_lookup = t.painter.font_lookup;
    GuiDrawList want;
    gui::GuiTextLayout record = t.runtime.item_count_record;
    record.text = "3/9";
    record.width = 30;
    record.height = 10;
    // Positions truncate toward zero, 20.5 to 20 and -40.5 to -40, and the shadow sits one unit
    // right and one down. The shadow is drawn first so that the label covers it. Alpha is 1 minus
    // the fade, here 0.
    oracle.draw_text_record(want, hud, record, {21, -41, 30, 10}, {0, 0, 0, 0}, 0);
    oracle.draw_text_record(want, hud, record, {20, -40, 30, 10}, {1, 1, 1, 0}, 0);
    ASSERT_EQ(want.batches.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(t.list.batches[i].vertices, want.batches[i].vertices) << i;
        EXPECT_EQ(t.list.batches[i].anchor, 0x20003u) << i;
    }
    EXPECT_EQ(t.state.depth, 0);

    // A hidden item-count widget shows no labels; a NaN size cannot be drawn.
    t.list.batches.clear();
    // The NaN is already in place for the hidden draw, which shows that a hidden widget's labels
    // are never converted; showing the widget again is what raises.
    t.runtime.item_counts[0].width = std::numeric_limits<float>::quiet_NaN();
    counts.flags &= static_cast<std::uint16_t>(~gui::kWidgetShown);
    t.draw();
    EXPECT_TRUE(t.list.batches.empty());
    counts.flags |= gui::kWidgetShown;
    EXPECT_EQ(error_of([&] { t.draw(); }), "gui draw: unhosted cvt.w.s of NaN (0045c258)");
}

}  // namespace gui_painter_text_test
}  // namespace tovik
