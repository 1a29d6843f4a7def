/*
 * Checks how a subtitle text becomes lines of segments, each with a position, a colour and a
 * pause, and at what time each line is complete. The recording host passes its font questions on
 * to a static host with a fixed-width font, so the expected positions can be worked out by hand. A
 * display is given its size, then woken, and only then takes a text, since waking builds the
 * layout box from that size. With TOVIK_HAVE_SUBTITLE_MODEL defined, a table of further texts is
 * compared in one canonical text form.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "error_text.h"
#include "font_file.h"
#include "gui_fixture_files.h"
#include "gui_font.h"
#include "gui_runtime.h"
#include "gui_static_host.h"
#include "recording_gui_host.h"

#ifdef TOVIK_HAVE_SUBTITLE_MODEL
namespace tovik::test {
// One text at one display width. The layout is either the text that canonical() gives or the word
// "error" for a text that must raise.
struct SubtitleModelCase {
    const char* text;
    std::int32_t width;
    const char* layout;
};
extern const SubtitleModelCase kSubtitleModelCases[];
extern const std::size_t kSubtitleModelCaseCount;
}  // namespace tovik::test
#endif

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::RecordingGuiHost;

// The generator's fixed-width font as "callout": glyphs 6 pixels wide on a
// 192-pixel texture, an advance of 2, a space of 5 and lines 16 high.
GuiFontSet fixed_width_fonts() {
    GuiFontSet fonts;
    for (std::size_t i = 0; i < test::kGuiFixtureFileCount; ++i) {
        const test::GuiFixtureFile& file = test::kGuiFixtureFiles[i];
        // If no fixture has this name the set comes back empty, and the measuring calls then fail
        // for want of the font.
        if (std::string(file.name) != "fnt_fixed_width") continue;
        fonts.insert(kCalloutFontHandle,
                     make_gui_font(parse_font_file(file.data, file.size), kCalloutFontHandle, 192));
    }
    return fonts;
}

std::string hex(float value) {
    // Eight hex digits and the closing zero. Writing the bits, such as 3f800000 for 1.0, makes the
    // comparison exact, with no rounding in the printed number.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", std::bit_cast<std::uint32_t>(value));
    return text;
}

// The layout in the model's canonical form.
std::string canonical(bool ok, const GuiSubTitleDisplayData& data) {
    // The form is "true | [pause r g b a x y start count] T time": a bar for each line, a bracket
    // for each segment, then the line times. Floats are written as bits and positions as decimal
    // numbers.
    std::string out = ok ? "true" : "false";
    for (const std::vector<SubtitleSegment>& line : data.lines) {
        out += " |";
        for (const SubtitleSegment& s : line) {
            out += " [" + hex(s.pause);
            for (float c : s.colour) out += " " + hex(c);
            out += " " + std::to_string(s.x) + " " + std::to_string(s.y) + " " +
                   std::to_string(s.start) + " " + std::to_string(s.count) + "]";
        }
    }
    out += " T";
    for (float t : data.line_times) out += " " + hex(t);
    return out;
}

// The order of the members matters: they are built from top to bottom, and the static host needs
// the fonts as the runtime needs the host.
struct SubtitleTest : ::testing::Test {
    GuiFontSet fonts = fixed_width_fonts();
    GuiStaticHost fonts_host{fonts, nullptr};
    RecordingGuiHost host;
    GuiRuntime runtime{host};

    void SetUp() override {
        runtime.native_screens = true;
        host.on_font_handle = [this](const std::string& name) {
            return fonts_host.font_handle(name);
        };
        host.on_font_line_height = [this](std::int32_t font) {
            return fonts_host.font_line_height(font);
        };
        host.on_text_width = [this](std::int32_t font, const std::string& text,
                                    std::int32_t count) {
            return fonts_host.text_width(font, text, count);
        };
    }
    // A woken display `width` pixels wide and 70 high.
    Widget& display(float width = 100.0f) {
        Widget& widget = widget_factory_by_id(runtime, 21);
        // Set before the wake, which reads the width and height for the box and the number of
        // lines.
        widget.rect = {30.0f, 40.0f, width, 70.0f};
        runtime.subtitle_wake(widget);
        return widget;
    }
    // The characters the segments show, line by line.
    static std::vector<std::string> shown(const GuiSubTitleDisplayData& data) {
        std::vector<std::string> lines;
        for (const auto& line : data.lines) {
            std::string text;
            // Start and count are offsets into the stored text. Tags lie in that text but in no
            // segment, so they do not appear here.
            for (const SubtitleSegment& s : line)
                text += data.text->substr(static_cast<std::size_t>(s.start),
                                          static_cast<std::size_t>(s.count));
            lines.push_back(text);
        }
        return lines;
    }
};

TEST_F(SubtitleTest, WakeBuildsTheBoxAndCountsTheLinesThatFit) {
    // The host changes two fields so that the test can tell which change survives the wake.
    host.on_adjust_layout = [](GuiTextLayout& layout) {
        layout.style = 9;
        layout.x = 3;
    };
    Widget& widget = display(120.5f);
    const GuiSubTitleDisplayData& data = *widget.data.subtitles;
    ASSERT_TRUE(data.layout);
    EXPECT_EQ(data.font, 13u);
    EXPECT_EQ(data.layout->x, 3);      // the host's adjustment stays ...
    EXPECT_EQ(data.layout->style, 0);  // ... but the style is forced back
    EXPECT_EQ(data.layout->option_a, 1);
    // The width of 120.5 loses its fraction.
    EXPECT_EQ(data.layout->width, 120);
    EXPECT_EQ(data.layout->height, 70);
    EXPECT_EQ(data.layout->font, 13u);
    EXPECT_EQ(data.max_lines, 4);  // 70 / 16

    runtime.update_by_type(widget, 15.0f);
    // A step of 15 moves the clock by 0.5, one thirtieth for each unit.
    EXPECT_EQ(widget.data.subtitles->clock, 0.5f);
    runtime.sleep_by_type(widget);
    EXPECT_FALSE(widget.data.subtitles->layout);

    // A line height of 0 would make 70 / 0 the line count, so the wake raises an error instead.
    host.on_font_line_height = [](std::int32_t) { return std::uint8_t{0}; };
    Widget& flat = widget_factory_by_id(runtime, 21);
    EXPECT_EQ(error_of([&] { runtime.subtitle_wake(flat); }),
              "gui runtime: unhosted subtitle line count of a font with no height (div by zero) "
              "(00458254)");
}

TEST_F(SubtitleTest, SettingATextRestartsTheClockAndRefusesNothingToShow) {
    Widget& widget = display();
    GuiSubTitleDisplayData& data = *widget.data.subtitles;
    // All seven bytes are passed, and the text ends at the zero byte, leaving "Go".
    ASSERT_TRUE(runtime.set_subtitle_text(widget, std::string("Go\0left", 7)));
    EXPECT_EQ(data.text, std::optional<std::string>("Go"));
    // Moved by hand, so that a wrongly restarted clock would be noticed.
    data.clock = 2.0f;
    // No text, an empty text and one that starts with a zero byte all show nothing. Each is
    // refused before the display changes, so the old text, clock and line time stay.
    for (const std::optional<std::string>& nothing :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>(std::string("\0x", 2))}) {
        EXPECT_FALSE(runtime.set_subtitle_text(widget, nothing));
        EXPECT_EQ(data.text, std::optional<std::string>("Go"));
        EXPECT_EQ(data.clock, 2.0f);
        EXPECT_EQ(data.line_times.size(), 1u);
    }
    EXPECT_TRUE(runtime.set_subtitle_text(widget, "Hi"));
    EXPECT_EQ(data.clock, 0.0f);
}

TEST_F(SubtitleTest, TagsColourPauseAndBreakLines) {
    Widget& widget = display();
    const GuiSubTitleDisplayData& data = *widget.data.subtitles;

    ASSERT_TRUE(runtime.set_subtitle_text(widget, "AB<c:255,0,0>CD"));
    ASSERT_EQ(data.lines.size(), 1u);
    ASSERT_EQ(data.lines[0].size(), 2u);
    EXPECT_EQ(shown(data), std::vector<std::string>{"ABCD"});
    EXPECT_EQ(data.lines[0][0].colour, kWhite);
    EXPECT_EQ(data.lines[0][0].x, 0);
    // Tag colours run from 0 to 255 and are stored from 0 to 1, with full alpha.
    EXPECT_EQ(data.lines[0][1].colour, (Colour{1.0f, 0.0f, 0.0f, 1.0f}));
    // A glyph takes 6 + 2 = 8 pixels, so two of them end at 16.
    EXPECT_EQ(data.lines[0][1].x, 16);  // the width of "AB"

    ASSERT_TRUE(runtime.set_subtitle_text(widget, "<p:1.5>Hi"));
    ASSERT_EQ(data.lines.size(), 1u);
    EXPECT_EQ(data.lines[0][0].pause, 1.5f);
    EXPECT_EQ(data.lines[0][0].count, 2);
    // A character takes 0.05, so the line is complete at 1.5 + 2 * 0.05 = 1.6.
    EXPECT_EQ(data.line_times, std::vector<float>{1.6f});

    ASSERT_TRUE(runtime.set_subtitle_text(widget, "Hello<n:2>World"));
    EXPECT_EQ(shown(data), (std::vector<std::string>{"Hello", "World"}));
    EXPECT_EQ(data.lines[1][0].pause, 2.0f);
    EXPECT_EQ(data.lines[1][0].y, 16);
    // Times run on from line to line: 5 * 0.05 = 0.25 for the first, then 0.25 + 2 + 0.25 = 2.5
    // for the second.
    EXPECT_EQ(data.line_times, (std::vector<float>{0.25f, 2.5f}));

    ASSERT_TRUE(runtime.set_subtitle_text(widget, "ABCDEFGHIJ<n>KLMNOPQRST"));
    // Without an argument the break adds no pause: ten characters a line give 0.5 and 1.0.
    EXPECT_EQ(data.line_times, (std::vector<float>{0.5f, 1.0f}));

    // A text ending in a lone "<" keeps no line.
    EXPECT_FALSE(runtime.set_subtitle_text(widget, "Hello<"));
    // Unlike the refused empty text, this one also returns false but has already thrown away the
    // earlier lines.
    EXPECT_TRUE(data.lines.empty());
    EXPECT_TRUE(data.line_times.empty());
}

TEST_F(SubtitleTest, WordsWrapWholeAndALongWordAppearsOnce) {
    Widget& widget = display();
    const GuiSubTitleDisplayData& data = *widget.data.subtitles;
    ASSERT_TRUE(runtime.set_subtitle_text(widget, "The quick brown fox jumps over the lazy dog"));
    // The box is 100 pixels wide. "The quick brown" has 13 letters, 104 pixels even without
    // spaces, so "brown" starts the second line, and the space at the break is not shown.
    EXPECT_EQ(shown(data),
              (std::vector<std::string>{"The quick", "brown fox", "jumps over", "the lazy dog"}));

    ASSERT_TRUE(runtime.set_subtitle_text(widget, "Hi Supercalifragilisticexpialidocious"));
    // Twelve letters take 96 pixels and a thirteenth would need 104, so a word longer than a line
    // is cut after every twelve, starting on a line of its own.
    EXPECT_EQ(shown(data),
              (std::vector<std::string>{"Hi", "Supercalifra", "gilisticexpi", "alidocious"}));

    // A coloured word that does not fit the rest of the line moves whole,
    // with the pause it still has to wait.
    ASSERT_TRUE(runtime.set_subtitle_text(widget, "Hello there <p:1>Greenwords"));
    // "Hello there " uses more than 80 of the 100 pixels and "Greenwords" needs 80. The space
    // before the tag stays with the first segment.
    EXPECT_EQ(shown(data), (std::vector<std::string>{"Hello there ", "Greenwords"}));
    EXPECT_EQ(data.lines[1][0].pause, 1.0f);
    EXPECT_EQ(data.lines[1][0].x, 0);
}

TEST_F(SubtitleTest, ATagArgumentPastItsBufferIsAnError) {
    Widget& widget = display();
    // 31 characters and a closing zero just fill the 32 bytes; the 32 characters below do not fit.
    // The tag letter is none of those tested above, yet the text is accepted, and the Z gives it
    // something to show.
    const std::string longest = "<x:" + std::string(31, 'a') + ">Z";
    EXPECT_TRUE(runtime.set_subtitle_text(widget, longest));
    EXPECT_EQ(
        error_of([&] { runtime.set_subtitle_text(widget, "<p:" + std::string(32, '1') + ">Z"); }),
        "gui runtime: unhosted a subtitle tag argument past its 32-byte buffer (00458c10)");
}

#ifdef TOVIK_HAVE_SUBTITLE_MODEL
TEST_F(SubtitleTest, EveryLayoutEqualsThePythonModel) {
    for (std::size_t i = 0; i < test::kSubtitleModelCaseCount; ++i) {
        const test::SubtitleModelCase& c = test::kSubtitleModelCases[i];
        Widget& widget = display(static_cast<float>(c.width));
        if (std::string(c.layout) == "error") {
            EXPECT_EQ(error_of([&] { runtime.set_subtitle_text(widget, std::string(c.text)); }),
                      "gui runtime: unhosted a subtitle tag argument past its 32-byte buffer "
                      "(00458c10)")
                << c.text;
            // A text that raised has no layout to compare.
            continue;
        }
        const bool ok = runtime.set_subtitle_text(widget, std::string(c.text));
        // The returned flag is part of the string, so a refused text is compared as well.
        EXPECT_EQ(canonical(ok, *widget.data.subtitles), c.layout) << c.text;
    }
}
#endif

}  // namespace
}  // namespace tovik::gui
