/*
 * Checks text wrapping, line counts, cursor positions and the checked buffer beneath them. One
 * test replays a table of texts with expected results from an outside model; the others pin edges
 * worked out by hand. They share one font with small known glyph widths, and most layouts start
 * from a common box, so expected pixels can be derived on paper. Failures are part of the
 * contract: exceptions are turned into strings and compared by full message, so rewording a
 * message or changing the address in it breaks a test.
 */
#include "ie_text_layout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "error_text.h"
#include "gui_font.h"
#include "ie_screen.h"
#include "text_layout_model.h"

namespace ie_text_layout_test {

using tovik::GuiFont;
using tovik::IeTextLayout;
using tovik::TextLineBuffer;
using tovik::TextPointer;
using tovik::test::error_of;

// Glyph code c is 3 + (c - 33) % 4 pixels wide on a 64-pixel texture, plus
// the advance of 2; a space advances 5; lines are 12 high.
GuiFont layout_font() {
    tovik::GuiFontFile file;
    file.version = 3;
    file.glyph_count = 95;
    file.line_height = 12;
    // The right edge is a fraction of the texture, so the width is divided by the same 64 that is
    // passed to make_gui_font. '!' is glyph 0 and advances 3 + 2 = 5; '#' is glyph 2 and advances
    // 5 + 2 = 7.
    for (int g = 0; g < 95; ++g)
        file.glyphs.push_back({0.0f, static_cast<float>(3 + g % 4) / 64.0f, 0.0f, 1.0f});
    file.space_width = 5;
    return tovik::make_gui_font(file, tovik::kDefaultFontHandle, 64);
}

const GuiFont& font() {
    // Layouts keep a pointer to the font, so it must outlive them. The static does, and its
    // address stays the same between calls, which the object test compares.
    static const GuiFont instance = layout_font();
    return instance;
}

// Fields not set here keep their defaults until a test changes them. With a width of 20 the right
// edge lies at 10 + 20 = 30.
IeTextLayout box(std::string text, std::int32_t width, float split = 0.6f) {
    IeTextLayout layout;
    layout.x = 10;
    layout.y = 100;
    layout.width = width;
    layout.height = 40;
    layout.split_factor = split;
    layout.font = &font();
    layout.text = std::move(text);
    return layout;
}

std::string hex(const std::string& bytes) {
    std::string out;
    char digits[3];
    for (const char c : bytes) {
        // Without the cast a byte such as 0x80 would sign-extend where char is signed, print as
        // ffffff80 and be cut to ff by the three-byte buffer.
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        out += digits;
    }
    return out;
}

// Turns a throw into text, so a case can expect an error in the same string field as a normal
// result. A throw partway discards whatever output the work had built up.
template <typename Work>
std::string result_or_error(Work work) {
    try {
        return work();
    } catch (const std::exception& error) {
        return std::string("error ") + error.what();
    }
}

TEST(IeTextLayout, MatchesTheModelOnGeneratedTexts) {
#ifndef TOVIK_HAVE_TEXT_LAYOUT_MODEL
    GTEST_SKIP() << "python3 was not found when the tests were configured";
#else
    // Keeps an empty or truncated table from passing with little or nothing compared.
    ASSERT_GE(tovik::test::kTextLayoutCases.size(), 300u);
    for (const auto& c : tovik::test::kTextLayoutCases) {
        IeTextLayout layout = box(c.text, c.width, c.split_factor);
        layout.x = c.x;
        layout.y = c.y;
        layout.height = c.height;
        layout.alignment = c.alignment;
        layout.bottom_anchor = c.bottom_anchor;
        layout.vertical_centre = c.vertical_centre;
        layout.single_line = c.single_line;
        SCOPED_TRACE(hex(c.text));
        EXPECT_EQ(result_or_error([&] { return std::to_string(layout.line_count()); }), c.count);
        // Lines are flattened to start:x:y:hex and joined with '|', the exact format the table
        // must use. A line "!" with start 0, x 10 and y 100 reads 0:10:100:21.
        EXPECT_EQ(result_or_error([&] {
                      std::string out;
                      for (const auto& line : layout.wrapped_lines()) {
                          if (!out.empty()) out += '|';
                          out += std::to_string(line.start) + ':' + std::to_string(line.x) + ':' +
                                 std::to_string(line.y) + ':' + hex(line.bytes);
                      }
                      return out;
                  }),
                  c.lines);
        EXPECT_EQ(result_or_error([&] {
                      std::string out;
                      // Runs to size + 1, so a three-byte text is probed at 0 to 4: its
                      // characters, the end position 3 and one index beyond. A refused index is
                      // written as '-'.
                      for (std::int32_t i = 0; i < static_cast<std::int32_t>(c.text.size()) + 2;
                           ++i) {
                          std::int32_t x = 0, y = 0;
                          if (!out.empty()) out += ' ';
                          out += layout.cursor_position(i, x, y)
                                     ? std::to_string(x) + ',' + std::to_string(y)
                                     : std::string("-");
                      }
                      return out;
                  }),
                  c.cursors);
    }
#endif
}

std::vector<std::string> lines_of(const IeTextLayout& layout) {
    std::vector<std::string> out;
    for (const auto& line : layout.wrapped_lines()) out.push_back(line.bytes);
    return out;
}

TEST(IeTextLayout, WordWrapEdges) {
    using Lines = std::vector<std::string>;
    // "####" is 4 glyphs of 7 pixels: 28 wide in a 20-pixel box.
    EXPECT_EQ(lines_of(box("#### !", 20, 1.0f)), (Lines{"####", "!"}));
    // With 0.6 the word is split at the last character that fits (14 < 20,
    // 21 does not).
    EXPECT_EQ(lines_of(box("####", 20)), (Lines{"##", "##"}));
    // "!!" is 10 wide: the pen reaches 10 and 10 + 10 >= 20 ends the line
    // although " !" would still fit.
    EXPECT_EQ(lines_of(box("!! !", 20)), (Lines{"!!", "!"}));
    // After the first '!' the pen is at 5 and " !" needs 10 more: 15 < 20, so both words share the
    // line and the space is kept. At the wrap above, the space was dropped.
    EXPECT_EQ(lines_of(box("! !", 20)), (Lines{"! !"}));
    // A newline starts a line and travels with the word it precedes.
    EXPECT_EQ(lines_of(box("!\n!", 100)), (Lines{"!", "\n!"}));
    // Empty text gives one empty line, not an empty list, in step with the line count of 1
    // expected for it further down.
    EXPECT_EQ(lines_of(box("", 100)), (Lines{""}));

    // The first character is wider than the box.
    EXPECT_EQ(error_of([] { lines_of(box("#", 6)); }),
              "gui draw: unhosted a line that takes no character (the text draw loops forever) "
              "(003cfab0)");
    std::int32_t x = 0, y = 0;
    EXPECT_EQ(error_of([&] { box("#", 6).cursor_position(1, x, y); }),
              "gui draw: unhosted a line that takes no character (the cursor search loops "
              "forever) (003cf3a0)");
    // A word placed whole may not outgrow the line buffer.
    EXPECT_EQ(error_of([] { lines_of(box(std::string(300, '!'), 20, 1.0f)); }),
              "gui draw: unhosted write past the 0x100-byte line buffer (003cff40)");
}

TEST(IeTextLayout, LineCountsAndCursors) {
    // Two newlines make three lines, all empty: before, between and after them.
    IeTextLayout ellipsis = box("\n\n", 20);
    ellipsis.ellipsis_per_line = true;
    EXPECT_EQ(ellipsis.line_count(), 3);
    std::int32_t x = 0, y = 0;
    EXPECT_EQ(error_of([&] { ellipsis.cursor_position(0, x, y); }),
              "gui draw: unhosted text cursor of an ellipsis-per-line object (003cf4f8)");
    // The explicit length keeps the NUL inside the string; built from the bare literal, it would
    // end after 'a' and leave nothing to refuse.
    ellipsis.text = std::string("a\0b", 3);
    EXPECT_EQ(error_of([&] { ellipsis.line_count(); }),
              "gui draw: unhosted text with an embedded NUL (003d04c0)");

    // Without a font the methods differ: counting lines of non-empty text throws, asking for a
    // cursor returns false, and empty text still counts as one line.
    IeTextLayout fontless = box("!! !", 20);
    fontless.font = nullptr;
    EXPECT_EQ(error_of([&] { fontless.line_count(); }),
              "gui draw: unhosted line count without a font (003d064c)");
    EXPECT_FALSE(fontless.cursor_position(0, x, y));
    fontless.text.clear();
    EXPECT_EQ(fontless.line_count(), 1);

    IeTextLayout wrapped = box("!! !", 20);
    EXPECT_EQ(wrapped.line_count(), 2);
    // Index 4 is the end of the text, after the '!' on the second line: x is the left edge plus
    // one advance of 5, and y is one line height less than the box's y.
    ASSERT_TRUE(wrapped.cursor_position(4, x, y));
    EXPECT_EQ(x, 10 + 5);
    EXPECT_EQ(y, 100 - 12);
    EXPECT_FALSE(wrapped.cursor_position(5, x, y));
    wrapped.alignment = IeTextLayout::kScroll;
    EXPECT_FALSE(wrapped.cursor_position(0, x, y));

    // The bottom anchor places the first line a box height down and later
    // lines step the other way; right alignment takes the pen's width.
    IeTextLayout anchored = box("!! !", 20);
    anchored.bottom_anchor = true;
    anchored.alignment = IeTextLayout::kRight;
    const auto lines = anchored.wrapped_lines();
    ASSERT_EQ(lines.size(), 2u);
    // The first line lands at 100 - 28 = 72 and the second at 84. Right alignment subtracts the
    // line's width from the edge at 30: "!!" gives 20 and "!" gives 25, without the space lost at
    // the wrap.
    EXPECT_EQ(lines[0].y, 100 - (40 - 12));
    EXPECT_EQ(lines[1].y, 100 - (40 - 12) + 12);
    EXPECT_EQ(lines[0].x, 30 - 10);
    EXPECT_EQ(lines[1].x, 30 - 5);
}

TEST(IeTextLayout, FromAnIeTextObject) {
    tovik::IeTextObject object;
    object.x = 1;
    object.y = 2;
    object.width = -3;
    object.height = 4;
    // Some fields change name on the way across: mode becomes alignment, bottom_aligned becomes
    // bottom_anchor, line_breaks becomes ellipsis_per_line and wrap_factor becomes split_factor.
    object.mode = 2;
    object.bottom_aligned = true;
    object.single_line = true;
    object.line_breaks = true;
    object.scroll_offset = 5.5f;
    object.wrap_factor = 0.25f;
    object.colour = {0.1f, 0.2f, 0.3f, 0.4f};
    const IeTextLayout empty(object, &font());
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(empty.width, -3);
    EXPECT_EQ(empty.alignment, 2);
    EXPECT_TRUE(empty.bottom_anchor && empty.single_line && empty.ellipsis_per_line);
    EXPECT_FALSE(empty.vertical_centre);
    EXPECT_EQ(empty.scroll_offset, 5.5f);
    EXPECT_EQ(empty.split_factor, 0.25f);
    EXPECT_EQ(empty.colour[3], 0.4f);
    EXPECT_EQ(empty.font, &font());
    object.text = "hello";
    // A null font stops neither construction nor the transfer of the text.
    EXPECT_EQ(IeTextLayout(object, nullptr).text, "hello");
}

TEST(TextLineBuffer, PointerReadsAreChecked) {
    TextLineBuffer buffer("ab cd\nef", 0x003cfab0);
    const TextPointer text{tovik::kTextBytes, 0};
    // The text is eight bytes long, so index 8 reads the terminating NUL and is allowed; 9 is the
    // first index refused.
    EXPECT_EQ(buffer.text_char_at(text, 8), 0);
    EXPECT_EQ(buffer.text_length({tovik::kTextBytes, 3}), 5);
    struct Case {
        TextPointer at;
        std::int32_t index;
        const char* error;
    };
    // Offset and index are added before the range check: 255 + 1 = 256 is just past the line
    // buffer. Kind 7 names neither buffer and is reported as null.
    for (const Case& c : {
             Case{text, 9, "gui draw: unhosted read past the string (003cfab0)"},
             Case{text, -1, "gui draw: unhosted read past the string (003cfab0)"},
             Case{{tovik::kLineBytes, 255}, 1,
                  "gui draw: unhosted read past the 0x100-byte line buffer (003cfab0)"},
             Case{{7, 0}, 0, "gui draw: unhosted null string pointer (003cfab0)"},
         }) {
        EXPECT_EQ(error_of([&] { buffer.text_char_at(c.at, c.index); }), c.error);
    }

    // A word carries the space or newline before it.
    const auto first = buffer.next_word(text);
    // The returned position is where the following word starts, while length belongs to the word
    // just passed. Feeding the position back walks "ab" (0 to 2), " cd" (2 to 5) and "\nef" (5 to
    // 8).
    EXPECT_EQ(first.at.offset, 2);
    EXPECT_EQ(first.length, 2);
    const auto second = buffer.next_word(first.at);
    EXPECT_EQ(second.at.offset, 5);
    EXPECT_EQ(second.length, 3);
    const auto last = buffer.next_word(second.at);
    EXPECT_EQ(last.at.offset, 8);
    EXPECT_EQ(last.length, 3);
    const auto end = buffer.next_word(last.at);
    // At the terminator the position turns null (kind 0) but length is 1, so a loop has to stop on
    // the pointer, not on a zero length.
    EXPECT_EQ(end.at.kind, 0);
    EXPECT_EQ(end.length, 1);

    EXPECT_EQ(buffer.text_width_at(font(), text, 2), (3 + 2) + (4 + 2));  // "a" and "b"
    // Measuring reports its own address, 0036aa50, whereas the character reads above report the
    // one given to the constructor.
    EXPECT_EQ(error_of([&] { buffer.text_width_at(font(), {tovik::kTextBytes, 10}, 1); }),
              "gui draw: unhosted string pointer outside its buffer (0036aa50)");
    EXPECT_EQ(error_of([&] { buffer.text_width_at(font(), {}, 1); }),
              "gui draw: unhosted null string pointer (0036aa50)");

    buffer.copy_to_line_buffer({tovik::kTextBytes, 3}, 0x003cfe50);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.line().data())), "cd\nef");
    TextLineBuffer long_text(std::string(256, 'x'), 0x003cfab0);
    EXPECT_EQ(error_of([&] { long_text.copy_to_line_buffer(text, 0x003cfe50); }),
              "gui draw: unhosted line of 0x100 bytes or more (unterminated line buffer) "
              "(003cfe50)");
    // Starting at offset 1 leaves 255 characters, the longest run that fits: they fill 0 to 254
    // and the NUL takes 255.
    long_text.copy_to_line_buffer({tovik::kTextBytes, 1}, 0x003cfe50);
    EXPECT_EQ(long_text.line()[254], 'x');
    EXPECT_EQ(long_text.line()[255], 0);
}

}  // namespace ie_text_layout_test
