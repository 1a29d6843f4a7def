/*
 * Draws short strings through draw_text_run and draw_ie_text into fresh GuiDrawList objects and
 * checks the resulting batches value by value. The run helper feeds raw text at a fixed height and
 * depth, while layout_of builds a boxed layout for the line-breaking, ellipsis and scroll cases.
 * Both use the one shared font, whose round metrics let the expected positions be added up by
 * hand. Failing calls go through error_of, which gives the message as text, and the lists are then
 * checked for what was left behind.
 */
#include "gui_text_run.h"
#include "painter_font_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "error_text.h"
#include "gui_font.h"
#include "ie_screen.h"
#include "ie_text_layout.h"

namespace gui_text_run_test {

using tovik::GuiDrawList;
using tovik::GuiFont;
using tovik::IeTextLayout;
using tovik::TextRunClip;
using tovik::test::error_of;

// The painter tests' font: every glyph is 8 pixels wide (u 0.25 to 0.375 of
// a 64-pixel texture) plus the advance of 2; a space advances 4; lines are
// 10 high.
const GuiFont& font() {
    // A static local builds the font once and keeps it at one address, which layout_of relies on
    // when it stores a pointer to it.
    static const GuiFont instance = tovik::test::painter_test_font();
    return instance;
}

// Vertex colours are these values times 128, so red, green, blue and alpha come out as 128, 64, 32
// and 128.
constexpr std::array<float, 4> kColour{1.0f, 0.5f, 0.25f, 1.0f};

void run(GuiDrawList& list, const std::string& text, float x, const TextRunClip& clip = {},
         const std::array<float, 4>& colour = kColour) {
    // The zero byte is added to the string so that terminated.size() counts it. The terminator
    // std::string keeps by itself lies outside size(), and the reader would then report running
    // past its buffer.
    const std::string terminated = text + '\0';
    tovik::draw_text_run(list, font(), reinterpret_cast<const std::uint8_t*>(terminated.data()),
                         terminated.size(), colour, x, 50.0f, 0.5f, clip);
}

TEST(DrawTextRun, GlyphCornersAndBatch) {
    GuiDrawList list;
    run(list, "! #", 10.0f);
    ASSERT_EQ(list.batches.size(), 1u);
    const auto& batch = list.batches[0];
    EXPECT_EQ(batch.flags, 5u);
    EXPECT_EQ(batch.slot, 13u);
    EXPECT_EQ(batch.primitive, (std::array<std::uint32_t, 4>{3, 64, 0, 6}));
    // Each glyph gives two opposite corners and the space gives none, so the two visible glyphs
    // make one strip of 4 vertices.
    EXPECT_EQ(batch.strips, (std::vector<std::int32_t>{4}));
    EXPECT_TRUE(batch.not_plain);
    ASSERT_EQ(batch.vertices.size(), 4u);
    const auto& a = batch.vertices[0];
    const auto& b = batch.vertices[1];
    // The first corner sits at the pen, (10, 50). The second is 8 to the right and one line height
    // of 10 less in y, at (18, 40).
    EXPECT_EQ(a.x, 10.0f);
    EXPECT_EQ(a.y, 50.0f);
    EXPECT_EQ(a.z, 0.5f);
    EXPECT_EQ(a.w, 1.0f);
    EXPECT_EQ(a.r, 128);
    EXPECT_EQ(a.g, 64);
    EXPECT_EQ(a.b, 32);
    EXPECT_EQ(a.a, 128);
    // Texture coordinates carry a bias of 2048, so u 0.25 is stored as 2048.25. These sums are
    // exact in a float, which is why plain equality works here.
    EXPECT_EQ(a.s, 2048.25f);
    EXPECT_EQ(a.t, 2048.0f);
    EXPECT_EQ(a.extra_word, std::bit_cast<std::uint32_t>(1.0f));
    EXPECT_EQ(b.x, 18.0f);
    EXPECT_EQ(b.y, 40.0f);
    EXPECT_EQ(b.s, 2048.375f);
    EXPECT_EQ(b.t, 2048.5f);
    // Glyph, advance 2, space 4.
    EXPECT_EQ(batch.vertices[2].x, 24.0f);
}

TEST(DrawTextRun, ClipBandAndFade) {
    // With fade 0 the band clips nothing.
    GuiDrawList unclipped;
    // Glyphs stand at 0..8, 10..18 and 20..28, so a band of 12..14 would remove two of them if it
    // applied. All three remain, with 2 vertices each.
    run(unclipped, "!!!", 0.0f, {12.0f, 14.0f, 0.0f});
    ASSERT_EQ(unclipped.batches.size(), 1u);
    EXPECT_EQ(unclipped.batches[0].vertices.size(), 6u);

    // Band 4..24 fading over 4: the first glyph (0..8) is cut at 4, a quarter
    // of its u range, with alpha 0 at its outer corner; its right corner at 8
    // is in the fade (alpha (8 - 4) / 4 = full). The third glyph (20..28) is
    // cut at 24, half of it, with alpha 0 outside.
    GuiDrawList list;
    run(list, "!!!", 0.0f, {4.0f, 24.0f, 4.0f});
    ASSERT_EQ(list.batches.size(), 1u);
    const auto& v = list.batches[0].vertices;
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].x, 4.0f);
    // The cut at 4 removes 4 of the glyph's 8 pixels, so u moves in by half of 0.125, from 0.25 to
    // 0.3125.
    EXPECT_EQ(v[0].s, 2048.0f + 0.25f + 0.125f / 2.0f);
    EXPECT_EQ(v[0].a, 0);
    EXPECT_EQ(v[1].x, 8.0f);
    EXPECT_EQ(v[1].a, 128);
    // The second glyph, 10..18, lies between the two fades (4..8 and 20..24) and keeps its full
    // alpha.
    EXPECT_EQ(v[2].x, 10.0f);
    EXPECT_EQ(v[2].a, 128);
    EXPECT_EQ(v[4].x, 20.0f);
    EXPECT_EQ(v[4].a, 128 * 1);  // 20 is the fade's start: (24 - 20) / 4
    EXPECT_EQ(v[5].x, 24.0f);
    // The right edge mirrors the left one: 24 is halfway through 20..28, so u ends at 0.375 -
    // 0.0625 = 0.3125.
    EXPECT_EQ(v[5].s, 2048.0f + 0.375f - 0.125f / 2.0f);
    EXPECT_EQ(v[5].a, 0);

    // A glyph wholly left of the band is skipped but advances the pen.
    GuiDrawList skipped;
    // The first glyph ends at 8, before the band starts at 9. The second starts at 10, which shows
    // that the pen moved on.
    run(skipped, "!!", 0.0f, {9.0f, 40.0f, 2.0f});
    ASSERT_EQ(skipped.batches.size(), 1u);
    ASSERT_EQ(skipped.batches[0].vertices.size(), 2u);
    EXPECT_EQ(skipped.batches[0].vertices[0].x, 10.0f);
    EXPECT_EQ(skipped.batches[0].vertices[0].a, 64);  // (10 - 9) / 2

    // A first glyph beyond the band's right edge appends no batch.
    GuiDrawList beyond;
    run(beyond, "!!", 30.0f, {0.0f, 20.0f, 2.0f});
    EXPECT_TRUE(beyond.batches.empty());
}

TEST(DrawTextRun, StripsPaletteAndErrors) {
    GuiDrawList list;
    run(list, std::string(33, '!'), 0.0f);
    ASSERT_EQ(list.batches.size(), 1u);
    const auto& batch = list.batches[0];
    // A strip closes at 64 vertices, which is 32 glyphs. The 33rd opens a second strip that first
    // repeats the last two vertices and then adds its own two, so the total is 64 + 4 = 68 rather
    // than 66.
    EXPECT_EQ(batch.strips, (std::vector<std::int32_t>{64, 4}));
    ASSERT_EQ(batch.vertices.size(), 68u);
    EXPECT_EQ(batch.vertices[64], batch.vertices[62]);
    EXPECT_EQ(batch.vertices[65], batch.vertices[63]);

    GuiDrawList coloured;
    // Byte 0x11 switches to palette entry 1 for the glyphs after it. The hex escape ends at '!'
    // because that is not a hex digit; a following digit or a letter a to f would be read into it.
    run(coloured, "!\x11!", 0.0f);
    const auto palette = font().palette_colour(1);
    const auto& second = coloured.batches.at(0).vertices.at(2);
    // Palette entries are floats held as bit patterns, so they are cast back, scaled by 128 and
    // cut to an integer.
    EXPECT_EQ(second.r, static_cast<std::int32_t>(std::bit_cast<float>(palette[0]) * 128.0f));
    EXPECT_EQ(second.a, static_cast<std::int32_t>(std::bit_cast<float>(palette[3]) * 128.0f));

    // The batches already appended stay.
    GuiDrawList failing;
    // One good batch goes in first, so the final count of 1 shows both that it survives and that
    // no failing call added another.
    run(failing, "!", 0.0f);
    // There is no zero byte here: with size 2 the reader runs out after both glyphs, and with size
    // 0 it has not even a first byte to read.
    const std::uint8_t unterminated[] = {'!', '!'};
    EXPECT_EQ(
        error_of([&] { tovik::draw_text_run(failing, font(), unterminated, 2, kColour, 0, 0, 0); }),
        "gui draw: unhosted string read past its buffer (0036a330)");
    EXPECT_EQ(
        error_of([&] { tovik::draw_text_run(failing, font(), unterminated, 0, kColour, 0, 0, 0); }),
        "gui draw: unhosted string read past its buffer (0036a330)");
    EXPECT_EQ(error_of([&] {
                  run(failing, "!", 0.0f, {}, {NAN, 0, 0, 1});
              }),
              "gui draw: unhosted cvt.w.s of NaN (0025c9e4)");
    EXPECT_EQ(failing.batches.size(), 1u);
    GuiDrawList empty;
    // The text is just its terminator, which is valid input and appends no batch.
    run(empty, "", 0.0f);
    EXPECT_TRUE(empty.batches.empty());
}

IeTextLayout layout_of(std::string text, std::int32_t width) {
    IeTextLayout layout;
    layout.x = 0;
    layout.y = 100;
    layout.width = width;
    layout.height = 30;
    layout.colour = kColour;
    // The layout keeps a pointer, so the font has to outlive it; the static instance does.
    layout.font = &font();
    layout.text = std::move(text);
    return layout;
}

std::vector<float> glyph_xs(const GuiDrawList& list, float y) {
    std::vector<float> xs;
    for (const auto& batch : list.batches)
        for (std::size_t i = 0; i < batch.vertices.size(); i += 2)
            if (batch.vertices[i].y == y) xs.push_back(batch.vertices[i].x);
    return xs;
}

TEST(DrawIeText, EllipsisScrollAndColour) {
    // "!!!!!" is 50 wide in a 40 box: "..." is 30, room 10 takes one glyph.
    IeTextLayout ellipsis = layout_of("!!!!!\n!", 40);
    ellipsis.ellipsis_per_line = true;
    GuiDrawList list;
    tovik::draw_ie_text(list, ellipsis);
    ASSERT_EQ(list.batches.size(), 2u);
    EXPECT_EQ(list.batches[0].vertices.size(), 8u);  // "!" and "..."
    // The one x found at y 90 is the second line's lone '!'. The first line, with its four glyphs,
    // would have given four values.
    EXPECT_EQ(glyph_xs(list, 90.0f), (std::vector<float>{0.0f}));
    ellipsis.text = "!!!!!";
    GuiDrawList single;
    tovik::draw_ie_text(single, ellipsis);
    EXPECT_EQ(single.batches.size(), 1u);

    IeTextLayout long_text = layout_of("", 400);
    long_text.ellipsis_per_line = true;
    // Ten times 29 glyphs and a newline make 300 bytes, over the limit of 0x100. Each line is 290
    // wide and fits the 400 box, so width plays no part in the error.
    for (int i = 0; i < 10; ++i) long_text.text += std::string(29, '!') + '\n';
    GuiDrawList failing;
    EXPECT_EQ(error_of([&] { tovik::draw_ie_text(failing, long_text); }),
              "gui draw: unhosted line of 0x100 bytes or more (unterminated line buffer) "
              "(003cfe50)");
    EXPECT_TRUE(failing.batches.empty());

    // Scroll: moved left by the offset, clipped to the box, fading over a
    // quarter of its width.
    IeTextLayout scroll = layout_of("!!!!!!", 40);
    scroll.alignment = IeTextLayout::kScroll;
    scroll.scroll_offset = 5.0f;
    GuiDrawList scrolled;
    tovik::draw_ie_text(scrolled, scroll);
    ASSERT_EQ(scrolled.batches.size(), 1u);
    const auto& v = scrolled.batches[0].vertices;
    // The offset puts the first glyph at -5..3, cut at the left edge 0. The fifth, at 35..43, is
    // cut at 40, and the sixth would start at 45 and is dropped.
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[0].a, 0);
    EXPECT_EQ(v.back().x, 40.0f);
    EXPECT_EQ(v[0].z, 0.001f);

    // A palette byte colours the rest of its line and every later line.
    IeTextLayout wrapped = layout_of("!\x11! !! !!", 60);  // lines "!\x11! !!" and "!!"
    GuiDrawList coloured;
    tovik::draw_ie_text(coloured, wrapped);
    const auto palette = font().palette_colour(1);
    const auto red = static_cast<std::int32_t>(std::bit_cast<float>(palette[0]) * 128.0f);
    ASSERT_EQ(coloured.batches.size(), 2u);
    EXPECT_EQ(coloured.batches[0].vertices[0].r, 128);
    EXPECT_EQ(coloured.batches[0].vertices.back().r, red);
    EXPECT_EQ(coloured.batches[1].vertices[0].r, red);

    IeTextLayout fontless = layout_of("!!", 40);
    // A layout without a font is skipped quietly, with no error and no batch.
    fontless.font = nullptr;
    GuiDrawList nothing;
    tovik::draw_ie_text(nothing, fontless);
    EXPECT_TRUE(nothing.batches.empty());
}

TEST(DrawIeText, ObjectWidthAndWidgetColours) {
    tovik::IeTextObject object;
    EXPECT_EQ(tovik::ie_text_object_width(object, font()), 0);
    object.text = "!! !";
    EXPECT_EQ(tovik::ie_text_object_width(object, font()), 10 + 10 + 4 + 10);
    // Measuring stops after 512 characters, so 600 glyphs of 10 give 5120 and not 6000.
    object.text = std::string(600, '!');
    EXPECT_EQ(tovik::ie_text_object_width(object, font()), 512 * 10);

    std::array<float, 4> colour{};
    std::array<std::int32_t, 4> words{};
    // With a first argument of 0 red, green and blue are halved and alpha is kept. The words are
    // cut toward zero, so 1.9 gives 1 and -2.5 gives -2.
    tovik::halve_colour_and_convert(0, {1.9f, -2.5f, 3.0f, 4.0f}, {1.0f, 0.5f, 0.25f, 0.75f}, 0,
                                    colour, words);
    EXPECT_EQ(colour, (std::array<float, 4>{0.5f, 0.25f, 0.125f, 0.75f}));
    EXPECT_EQ(words, (std::array<std::int32_t, 4>{1, -2, 3, 4}));
    // A first argument of 4 copies the colour without halving it.
    tovik::halve_colour_and_convert(4, {}, {1.0f, 0.5f, 0.25f, 0.75f}, 0, colour, words);
    EXPECT_EQ(colour, (std::array<float, 4>{1.0f, 0.5f, 0.25f, 0.75f}));
    // Cleared first, so that the next call, whose fourth argument is 1, can be seen to leave the
    // colour alone.
    colour = {};
    tovik::halve_colour_and_convert(0, {}, {1.0f, 1.0f, 1.0f, 1.0f}, 1, colour, words);
    EXPECT_EQ(colour, (std::array<float, 4>{}));
    EXPECT_EQ(error_of([&] {
                  tovik::halve_colour_and_convert(0, {0, NAN, 0, 0}, {}, 0, colour, words);
              }),
              "gui draw: unhosted cvt.w.s of NaN (0041c270)");
}

}  // namespace gui_text_run_test
