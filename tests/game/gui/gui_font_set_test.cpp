// The three GUI fonts loaded from a disc image that xorriso makes, with a HOG
// of .FNT members and their TDX textures, and the widths of strings measured
// in the loaded fonts.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binary_writer.h"
#include "disc_test_support.h"
#include "error_text.h"
#include "font_disc_fixture.h"
#include "gui_font.h"
#include "iso_fixture.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"

namespace tovik {
namespace gui_font_set_test {

using test::error_of;
using namespace font_disc_test;

// Only text.size() bytes are handed over, so the text must hold its own ending zero; the one
// std::string keeps after its data is not counted. The default n is larger than any text used
// here.
std::int32_t width_of(const GuiFont& font, const std::string& text, std::int32_t n = 100) {
    return font.text_width(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), n);
}

TEST(GuiFontSetLoad, ThreeFontsAndTheirTexturesUnderTheirHandles) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    const auto disc = font_disc(good_members());
    const GuiFontSet set = GuiFontSet::load(disc->opened->image);

    // The seeds stand in handle order, so handle 12 takes seed 1. Each texture has its own seed,
    // which makes a texture stored under the wrong handle show up in the pixel comparison.
    const std::uint8_t seeds[] = {1, 2, 3};
    for (std::uint32_t handle = 12; handle <= 14; ++handle) {
        const GuiFont* font = set.find(handle);
        ASSERT_NE(font, nullptr) << handle;
        EXPECT_EQ(font->handle(), handle);
        EXPECT_EQ(font->texture_width(), 16);
        EXPECT_EQ(font->line_height(), 11);
        EXPECT_EQ(font->image().size(), GuiFont::kImageSize);
        ASSERT_EQ(set.textures().count(handle), 1u) << handle;
        const Texture expected = decode_tdx(test::true_colour_tdx(seeds[handle - 12]));
        EXPECT_EQ(set.textures().at(handle).width, 16u);
        EXPECT_EQ(set.textures().at(handle).rgba, expected.rgba) << handle;
    }
    EXPECT_EQ(set.textures().size(), 3u);
    EXPECT_EQ(set.find(15), nullptr);
    EXPECT_EQ(set.find(0), nullptr);
    // 180 glyphs: the glyph table ends at the kerning flag exactly.
    const GuiFont& callout = *set.find(13);
    // The glyph table starts at 0xA0 with 16 bytes a glyph: 160 + 180 * 16 = 3040, which is
    // 0x0BE0. Twelve bytes before that is the right edge of glyph 179.
    EXPECT_EQ(callout.glyph_count(), 180u);
    EXPECT_EQ(callout.read_float(0x0BE0 - 12), glyph_pixels(179) / 16.0f);
    EXPECT_EQ(callout.image()[0x0BE0], 1);
    EXPECT_EQ(static_cast<std::int8_t>(callout.kerning_byte(180 * 180 - 1)), kern(180 * 180 - 1));
    EXPECT_EQ(set.find(12)->image()[0x0098], 0x2a);
}

TEST(GuiFontSetLoad, StringWidthsInTheLoadedFonts) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    const auto disc = font_disc(good_members());
    const GuiFontSet set = GuiFontSet::load(disc->opened->image);
    const GuiFont& plain = *set.find(12);
    const GuiFont& kerned = *set.find(13);
    const GuiFont& negative = *set.find(14);

    // In the kerned font 'A' is glyph 32, 'B' glyph 33 (1 and 2 pixels wide).
    const auto advance = [](std::int64_t index) { return 2 - kern(index); };
    // Glyph numbers are the byte less 33. The kerning index is the left glyph times 180 plus the
    // right one, so A then B reads entry 32 * 180 + 33 = 5793.
    const int a = 32, b = 33;
    struct Case {
        const char* what;
        const GuiFont& font;
        std::string text;
        std::int32_t n;
        std::int32_t width;
    };
    const std::string z(1, '\0');
    // A glyph adds its own width and then an advance: 2 in a plain font, 2 less the kerning in a
    // kerned one. A following space or exclamation mark is not kerned and gives a flat 2. The next
    // byte is looked at even when n ends the count, so n = 1 still includes the pair A, B. A
    // control byte adds no width itself but is used as the right side of a pair, with a negative
    // column: 0x11 gives 17 - 33 = -16.
    const Case cases[] = {
        {"empty span", plain, z, 100, 0},
        {"first byte zero", kerned, z + "AB" + z, 100, 0},
        {"n of zero", plain, "!!" + z, 0, 0},
        {"spaces only", plain, "   " + z, 100, 15},
        {"spaces, negative space byte", negative, "  " + z, 100, -10},
        {"glyphs, no kerning", plain, "!\"#" + z, 100, 1 + 2 + 2 + 2 + 3 + 2},
        {"kerning, the terminating zero as -33", kerned, "AB" + z, 100,
         1 + advance(a * 180 + b) + 2 + advance(b * 180 - 33)},
        // The zero after '!' is column -33 of row 0: a byte of the glyph table
        // (glyph 178's left u, 0.0), so 2.0 again.
        {"'!' after a glyph", kerned, "A!" + z, 100, 1 + 2 + 1 + 2},
        {"space after a glyph", kerned, "A B" + z, 100, 1 + 2 + 6 + 2 + advance(b * 180 - 33)},
        {"n = 1", kerned, "AB" + z, 1, 1 + advance(a * 180 + b)},
        {"colour and out-of-range bytes take no n", plain, "\x10!\x7f\x17\"" + z, 2, 1 + 2 + 2 + 2},
        {"kerning into a control byte", kerned, std::string("A\x11") + 'B' + z, 100,
         1 + advance(a * 180 + (0x11 - 33)) + 2 + advance(b * 180 - 33)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(width_of(c.font, c.text, c.n), c.width) << c.what;
    }
}

TEST(GuiFontSetLoad, FailuresLeaveNoSet) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    struct Case {
        const char* what;
        Members members;
        std::string message;
    };
    std::vector<Case> cases;
    Members no_callout = good_members();
    // The fonts come first in the list and their textures after them in the same order, so
    // position 1 is the callout font, 2 the large font and 5 the large texture.
    no_callout.erase(no_callout.begin() + 1);
    cases.push_back({"font member missing", no_callout, "HOG member not found: CALLOUT.FNT"});
    Members no_texture = good_members();
    no_texture.erase(no_texture.begin() + 5);
    cases.push_back({"texture member missing", no_texture, "HOG member not found: LARGE.TDX"});
    Members bad_font = good_members();
    // 181 is 0xb5, the first count refused. The offset in the message is the one just after the
    // count byte: two bytes of version, one of length, ten of name with its zero, then three
    // single bytes.
    bad_font[2].second = fnt_file("LARGE.TDX", 181, 1, false);
    cases.push_back(
        {"181 glyphs", bad_font,
         "FNT: glyph count of 0xb5 or more (the loader abandons the font) at offset 16"});
    for (const Case& c : cases) {
        const auto disc = font_disc(c.members);
        // The pointer is assigned only after load returns, so it stays null when load throws.
        std::unique_ptr<GuiFontSet> set;
        const std::string message = error_of(
            [&] { set = std::make_unique<GuiFontSet>(GuiFontSet::load(disc->opened->image)); });
        EXPECT_EQ(set, nullptr) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
    }
}

// A texture wider than 0xffff texels cannot be named by the font's 16-bit
// width: the decoded-texture hook widens the callout texture to show it.
void widen_callout(Texture& texture) {
    // The callout texture is made from seed 2 and is recognised by its first byte. Only the width
    // is changed: 0x10000 is the smallest value that 16 bits cannot hold, and cut to 16 bits it
    // would read as 0.
    if (texture.rgba.size() > 2 && texture.rgba[0] == 2) texture.width = 0x10000;
}

TEST(GuiFontSetLoad, TextureTooWide) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    const auto disc = font_disc(good_members());
    // The hook is set after the disc is built and cleared before the check. error_of catches the
    // exception, so the clearing line is reached even though load fails; a hook left in place
    // would widen textures in later tests.
    set_texture_decoded_hook(&widen_callout);
    const std::string message = error_of([&] { GuiFontSet::load(disc->opened->image); });
    set_texture_decoded_hook(nullptr);
    EXPECT_EQ(message, "font texture too wide: CALLOUT.TDX");
}

}  // namespace gui_font_set_test
}  // namespace tovik
