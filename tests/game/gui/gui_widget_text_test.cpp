/*
 * Exercises the text side of the widget runtime: setting text by key, building the layout box on
 * waking, wrapping and scrolling a multi-line history, and holding a bitmap texture. The fixture
 * builds small widget trees by hand and replaces font measurement with fixed sizes, so line breaks
 * and scroll positions can be worked out by arithmetic. Observers on the runtime and the host's
 * call log show which messages and requests each step causes. Plain tests of number parsing and
 * case-blind comparison stand beside them.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_arith.h"
#include "gui_runtime.h"
#include "recording_gui_host.h"

namespace tovik::gui {
namespace {

using namespace std::string_literals;
using tovik::test::error_of;
using tovik::test::RecordingGuiHost;

struct WidgetTextTest : ::testing::Test {
    RecordingGuiHost host;
    GuiRuntime runtime{host};

    Widget& make(std::uint8_t type, const std::string& name, std::array<float, 4> rect = {}) {
        Widget& w = widget_factory_by_id(runtime, type);
        w.name = name;
        w.rect = rect;
        return w;
    }
    // The link is made in both directions because the tests follow it both ways: text messages go
    // up from a child, and waking a text widget also wakes its scroll bar.
    Widget& child(Widget& parent, std::uint8_t type, const std::string& name) {
        Widget& w = make(type, name);
        w.parent = &parent;
        parent.children.push_back(&w);
        return w;
    }
    // A multi-line widget of the given size in a font whose characters are
    // all 10 pixels wide and whose lines are 20 pixels high, with a scroll
    // bar whose track runs from 0 to 100.
    Widget& ml_widget(float width, float height) {
        host.on_font_line_height = [](std::int32_t) -> std::uint8_t { return 20; };
        host.on_text_width = [](std::int32_t, const std::string& text, std::int32_t count) {
            // The count passed by the runtime must cover the whole string, otherwise the width of
            // 10 per character would not describe the text being measured.
            EXPECT_EQ(static_cast<std::size_t>(count), text.size());
            return 10 * count;
        };
        Widget& w = make(18, "ml", {0, 0, width, height});
        Widget& bar = child(w, 17, "vscrollbar");
        bar.data.scroll_bar->has_track = 1;
        bar.data.scroll_bar->track_end = 100;
        child(bar, 0, "thumb");
        // The bar and its thumb are attached before activation, because activation is the step
        // after which the text record's scroll_bar points at the bar.
        runtime.ml_text_activate(w);
        return w;
    }
};

TEST_F(WidgetTextTest, SetTextLooksUpKeysAndCommitsTheRest) {
    host.strings = {{"KEY", "Translated"}};
    struct Case {
        std::string text;
        bool lookup;
        std::string stored;
        bool committed;  // message 28 went up
    };
    // A lone "$" is ordinary text, and "$$" stores a single "$" without a lookup. A real key
    // stores its translation, or an empty text when the key is unknown, and neither of these sends
    // message 28.
    const Case cases[] = {
        {"$", true, "$", true},
        {"$$5", true, "$5", true},
        {"$KEY", true, "Translated", false},
        {"$NOKEY", true, "", false},
        {"$KEY", false, "$KEY", true},
        {"plain", true, "plain", true},
        {"", true, "", true},
    };
    Widget& parent = make(0, "parent");
    Widget& text = child(parent, 1, "text");
    for (const Case& c : cases) {
        std::vector<std::uint16_t> bubbled;
        // The observer is installed anew for each case because it refers to that case's own list.
        runtime.bubble_observer = [&](Widget*, std::uint16_t id, std::int32_t, std::int32_t) {
            bubbled.push_back(id);
        };
        runtime.set_text(text, c.text, c.lookup);
        EXPECT_EQ(text.text, c.stored) << c.text;
        EXPECT_EQ(bubbled,
                  c.committed ? std::vector<std::uint16_t>{28} : std::vector<std::uint16_t>{})
            << c.text;
    }
}

TEST_F(WidgetTextTest, TheTextBoxIsBuiltOnceAndRefreshedAtEveryWake) {
    std::vector<std::string> adjusted;
    host.on_adjust_layout = [&](GuiTextLayout& layout) {
        adjusted.push_back(std::to_string(layout.x) + "," + std::to_string(layout.y) + " " +
                           std::to_string(layout.width) + "x" + std::to_string(layout.height));
        layout.scale = 7;
    };
    host.on_filter_text = [](std::string& text) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    };
    // The fractions show how the box is converted: coordinates are cut towards zero, so 10.7
    // becomes 10, -20.2 becomes -20 and 100.9 becomes 100.
    Widget& text = make(1, "text", {10.7f, -20.2f, 100.9f, 40.0f});
    text.text = "abc";
    text.alignment = 2;
    text.text_option_a = 3;
    text.text_option_b = 4;
    text.text_style = 0x1234;
    text.font = 13;
    runtime.wake_by_type(text);
    ASSERT_TRUE(text.layout);
    EXPECT_EQ(adjusted, std::vector<std::string>{"10,-20 100x40"});
    EXPECT_EQ(text.layout->scale, 7u);
    EXPECT_EQ(text.layout->font, 13u);
    EXPECT_EQ(text.layout->text, "ABC");
    EXPECT_EQ(text.text, "ABC");
    EXPECT_EQ(text.layout->align_right, 1);
    EXPECT_EQ(text.layout->align_left, 0);
    EXPECT_EQ(text.layout->option_a, 3);
    EXPECT_EQ(text.layout->option_b, 4);
    // The layout keeps just the low byte of the 16-bit style, so 0x1234 arrives as 0x34.
    EXPECT_EQ(text.layout->style, 0x34);

    // Clearing the awake flag lets the second wake do its work. The host's adjustment must not run
    // again, but the changed alignment must still reach the existing layout.
    text.flags &= static_cast<std::uint16_t>(~kWidgetAwake);
    text.alignment = 0;
    runtime.wake_by_type(text);
    EXPECT_EQ(adjusted.size(), 1u);
    EXPECT_EQ(text.layout->align_left, 1);
    EXPECT_EQ(text.layout->align_right, 0);

    // A later text reaches the box through the commit.
    runtime.set_text(text, "def", false);
    EXPECT_EQ(text.layout->text, "DEF");

    runtime.set_text_colour(text, {0.1f, 0.2f, 0.3f, 0.4f});
    EXPECT_EQ(text.layout->colour, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    text.layout->option_host = 1;  // the host keeps its own colour
    runtime.set_text_colour(text, {1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(text.colour, (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(text.layout->colour, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST_F(WidgetTextTest, AppendedTextBreaksIntoLinesThatFit) {
    struct Case {
        // The string with the embedded zero needs the s suffix, since a plain literal would be cut
        // off there before the append ever saw it.
        std::vector<std::string> appends;
        std::vector<std::string> lines;
    };
    // A line closed by a newline or by a width break starts with a control byte, while the piece
    // running to the end of the append does not: "a\nb" gives "\x10a" and "b". A \x13 inside the
    // text takes over as the leading byte of the next append. Some literals are split because the
    // letters a to f would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {{"abcd efgh ijkl"},
         {"\x10"
          "abcd",
          "efgh ijkl"}},
        {{"abcdefghijklmno"},
         {"\x10"
          "abcdefghi",
          "jklmno"}},
        {{"a\nb"},
         {"\x10"
          "a",
          "b"}},
        {{"a\n"},
         {"\x10"
          "a"}},
        {{"ab\0cd"s}, {"ab"}},
        {{""}, {}},
        {{"x\x13y\n", "q\n"}, {"\x10x\x13y", "\x13q"}},
        // A space that does not fit is no break point; it leads the next line.
        {{"abcdefghi abc"},
         {"\x10"
          "abcdefghi",
          " abc"}},
        {{"abcd\n\nefg"},
         {"\x10"
          "abcd",
          "\x10", "efg"}},
    };
    for (const Case& c : cases) {
        // A new widget for each case keeps lines and the carried control byte from leaking into
        // the next one.
        Widget& w = ml_widget(100, 200);
        for (const std::string& text : c.appends) runtime.ml_text_append(w, text);
        EXPECT_EQ(w.data.ml_text->lines, c.lines) << c.appends.front();
    }
}

TEST_F(WidgetTextTest, AppendingStopsAtALineInWhichNothingFits) {
    // At 10 pixels not even the first character is placed, and the append gives up completely:
    // "cd" after the newline is not tried either.
    Widget& narrow = ml_widget(10, 200);
    runtime.ml_text_append(narrow, "ab\ncd");
    EXPECT_TRUE(narrow.data.ml_text->lines.empty());
    Widget& w = ml_widget(60, 200);
    runtime.ml_text_append(w, "ab");
    // The second line would break at its leading space: it and the rest go.
    runtime.ml_text_append(w, "abcde fghijk");
    EXPECT_EQ(w.data.ml_text->lines, (std::vector<std::string>{"ab",
                                                               "\x10"
                                                               "abcde"}));
}

TEST_F(WidgetTextTest, TheHistoryKeepsMaxLinesAndScrollsWithItsBar) {
    Widget& w = ml_widget(100, 60);
    GuiMLTextWidgetData& data = *w.data.ml_text;
    Widget& bar = *data.scroll_bar;
    EXPECT_EQ(bar.name, "vscrollbar");
    // The height of 60 divided by the line height of 20 gives three visible lines, the number
    // behind all the scroll limits below.
    EXPECT_EQ(data.visible_lines, 3);
    std::vector<std::int32_t> thumb;
    runtime.broadcast_observer = [&](Widget* sender, Widget*, std::uint16_t id, std::int32_t p1) {
        if (sender == &bar && id == 10) thumb.push_back(p1);
    };
    // Fewer lines than shown: no scrolling, the range is [D, 0].
    runtime.ml_text_append(w, "one\ntwo\n");
    runtime.ml_text_scroll_down(w, false);
    EXPECT_EQ(data.top_line, 0);
    // The low end is the line count minus the visible lines, here 2 - 3 = -1. For the same reason
    // it reads -3 once the history has been cleared.
    EXPECT_EQ(bar.data.scroll_bar->range_low, -1);
    EXPECT_EQ(bar.data.scroll_bar->range_high, 0);
    EXPECT_EQ(bar.data.scroll_bar->value, 0);

    data.max_lines = 8;
    // Nine lines have now been appended against a limit of eight, so the oldest, "one", drops out
    // and "two" leads.
    for (int i = 3; i <= 9; ++i) runtime.ml_text_append(w, "l" + std::to_string(i) + "\n");
    ASSERT_EQ(data.lines.size(), 8u);
    EXPECT_EQ(data.lines.front(),
              "\x10"
              "two");
    EXPECT_EQ(data.top_line, 0);
    struct Step {
        bool down, page;
        std::int32_t top;
    };
    // With eight lines and three visible, the top line is limited to 0 to 5. Paging down goes 0,
    // 3, 5, where the last step is cut from 6; one line up gives 4, then paging up gives 1 and
    // stops at 0.
    const Step steps[] = {{true, true, 3},   {true, true, 5},  {true, false, 5},
                          {false, false, 4}, {false, true, 1}, {false, true, 0}};
    for (const Step& s : steps) {
        if (s.down)
            runtime.ml_text_scroll_down(w, s.page);
        else
            runtime.ml_text_scroll_up(w, s.page);
        EXPECT_EQ(data.top_line, s.top);
        EXPECT_EQ(bar.data.scroll_bar->value, s.top);
    }
    EXPECT_EQ(bar.data.scroll_bar->range_high, 5);
    ASSERT_GE(thumb.size(), 3u);
    EXPECT_EQ(thumb.back(), 0);
    EXPECT_EQ(thumb[thumb.size() - 2], 20);  // 1 of 5 along 100 pixels
    runtime.ml_text_clear(w);
    EXPECT_TRUE(data.lines.empty());
    EXPECT_EQ(bar.data.scroll_bar->range_low, -3);

    // Waking again puts the bar where the history is.
    for (int i = 0; i < 6; ++i) runtime.ml_text_append(w, "again\n");
    // Setting the field directly leaves the bar behind at 0. Six lines with three visible give a
    // range of 3, so the thumb must end at 2 * 100 / 3 = 66.
    data.top_line = 2;
    thumb.clear();
    runtime.wake_by_type(w);
    EXPECT_EQ(bar.data.scroll_bar->value, 2);
    // The bar wakes first at its old value, then follows the history.
    EXPECT_EQ(thumb, (std::vector<std::int32_t>{0, (2 * 100) / 3}));
}

TEST_F(WidgetTextTest, AFontWithoutHeightStopsTheLineCount) {
    host.on_font_line_height = [](std::int32_t) -> std::uint8_t { return 0; };
    Widget& w = make(18, "ml", {0, 0, 100, 60});
    EXPECT_EQ(error_of([&] { runtime.ml_text_activate(w); }),
              "gui runtime: unhosted line count of a font with no height (div by zero) (0043e444)");
    host.on_font_handle = [](const std::string&) { return 14; };
    EXPECT_EQ(error_of([&] { runtime.ml_text_set_font(w, "largefnt"); }),
              "gui runtime: unhosted line count of a font with no height (div by zero) (0043e258)");
    // The new font handle is stored in both the record and its layout before the line count fails,
    // so the error does not undo the change.
    EXPECT_EQ(w.data.ml_text->font, 14u);
    EXPECT_EQ(w.data.ml_text->layout->font, 14u);
}

TEST(WidgetNameNumber, ReadsTheLeadingInteger) {
    struct Case {
        const char* text;
        std::int64_t value;
    };
    // Leading white space is skipped and one sign accepted, but digits must follow the sign
    // directly, so "- 4" gives 0. The largest 64-bit value still parses; one more is an error and
    // is not clamped.
    const Case cases[] = {{" 12ab", 12},
                          {"-7", -7},
                          {"+", 0},
                          {"abc", 0},
                          {"+3", 3},
                          {"\t\n\r42x", 42},
                          {"- 4", 0},
                          {"", 0},
                          {"9223372036854775807", std::numeric_limits<std::int64_t>::max()}};
    for (const Case& c : cases) EXPECT_EQ(widget_name_number(c.text), c.value) << c.text;
    EXPECT_EQ(error_of([] { widget_name_number("9223372036854775808"); }),
              "gui runtime: unhosted strtol overflow (ERANGE) (0012af90)");
}

TEST(EqualsIgnoreCase, ComparesAsciiLettersCaseBlind) {
    EXPECT_TRUE(equals_ignore_case("GuiTitleScreen", "guititlescreen"));
    EXPECT_FALSE(equals_ignore_case("GuiTitle", "GuiTitleScreen"));
    // Letters match across case, but '_' and '-' are not letters and have to be identical.
    EXPECT_FALSE(equals_ignore_case("a_", "A-"));
}

TEST_F(WidgetTextTest, ABitmapHoldsItsTextureOnlyWhileAwake) {
    // Numbering the textures from 5 upwards makes each load distinguishable: the second round must
    // release 6, which proves that waking loaded again.
    std::int32_t next = 5;
    host.on_load_bitmap_texture = [&](std::int32_t, const std::string& file) {
        GuiHost::BitmapTexture texture;
        if (file == "missing") return texture;
        texture.texture = next++;
        texture.width = 64;
        texture.height = 32;
        return texture;
    };
    host.on_release_bitmap_texture = [](std::int32_t) {};
    Widget& empty = make(23, "empty");
    runtime.wake_by_type(empty);
    runtime.sleep_by_type(empty);
    // A bitmap with no file name asks the host for nothing, neither on waking nor on sleeping.
    EXPECT_TRUE(host.calls.empty());

    Widget& bitmap = make(23, "bitmap");
    bitmap.data.bitmap->source = 1;
    bitmap.data.bitmap->file = "slide1";
    for (int round = 0; round < 2; ++round) {
        runtime.wake_by_type(bitmap);
        EXPECT_EQ(bitmap.data.bitmap->width, 64);
        runtime.sleep_by_type(bitmap);
        EXPECT_EQ(bitmap.data.bitmap->texture, -1);
        EXPECT_EQ(bitmap.data.bitmap->height, 0u);
    }
    Widget& missing = make(23, "missing");
    missing.data.bitmap->file = "missing";
    // The host returned no texture, so the wake reports failure and the sleep after it must not
    // send a release; the log therefore ends with the failed load.
    EXPECT_FALSE(runtime.bitmap_wake(missing));
    runtime.sleep_by_type(missing);
    EXPECT_EQ(
        host.call_texts(),
        (std::vector<std::string>{"load_bitmap_texture(1, \"slide1\")", "release_bitmap_texture(5)",
                                  "load_bitmap_texture(1, \"slide1\")", "release_bitmap_texture(6)",
                                  "load_bitmap_texture(0, \"missing\")"}));
}

}  // namespace
}  // namespace tovik::gui
