#pragma once
// A disc image that xorriso makes with GAMEDATA/COMMON/FONTS.HOG holding the
// three GUI fonts as generated .FNT members and their TDX textures, for the
// tests that load a font set the way the game does.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "disc_test_support.h"
#include "iso_fixture.h"

namespace tovik::font_disc_test {

using Bytes = std::vector<std::uint8_t>;
using Members = std::vector<std::pair<std::string, Bytes>>;

// The kerning byte at index i of a kerned fixture font.
std::int8_t kern(std::int64_t i);

// Glyph k of every fixture font is (k % 4) + 1 pixels wide on its 16-texel
// texture.
float glyph_pixels(int k);

// A version 3 .FNT file: texture name field, metric byte 0x2a, line height
// 11, glyph count, glyph records, space width, kerning flag and table.
Bytes fnt_file(const std::string& texture, std::uint32_t glyphs, std::uint8_t space, bool kerned);

// DEFAULT.FNT: 94 glyphs, space 5, no kerning, texture DEFTEX.TDX;
// CALLOUT.FNT: 180 glyphs, space 6, kerned, texture CALLOUT.TDX (named
// "Callout.tdx" in the font); LARGEFNT.FNT: 2 glyphs, space byte 0xfb,
// texture LARGE.TDX. The textures are 16 x 16 true-colour files of seeds 1,
// 2 and 3.
Members good_members();

struct FontDisc {
    disc_test::TempDir dir;
    std::unique_ptr<disc_test::OpenImage> opened;
};

std::unique_ptr<FontDisc> font_disc(const Members& members);

}  // namespace tovik::font_disc_test

#define TOVIK_NEED_FONT_DISC_TOOLS()                \
    if (!::tovik::disc_test::iso_tools_available()) \
    GTEST_SKIP() << "xorriso and isoinfo are needed to make the disc image fixtures"
