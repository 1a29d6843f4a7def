/*
 * Generates font files byte by byte, packs them with their textures into an archive on a disc
 * image, and hands back that image opened. The glyph widths and kerning values come from small
 * formulas that tests can call to work out what a loaded font should contain.
 */
#include "font_disc_fixture.h"

#include "binary_writer.h"
#include "tdx_fixture.h"

namespace tovik::font_disc_test {

// 7 is odd, so 256 consecutive indices give 256 different values: index 0 gives -128, 1 gives
// -121.
std::int8_t kern(std::int64_t i) {
    return static_cast<std::int8_t>(((i * 7) % 256) - 128);
}

float glyph_pixels(int k) {
    return static_cast<float>(k % 4 + 1);
}

Bytes fnt_file(const std::string& texture, std::uint32_t glyphs, std::uint8_t space, bool kerned) {
    // The length byte counts the terminating NUL, so "deftex.tdx" stores 11.
    Bytes file{3, 0, static_cast<std::uint8_t>(texture.size() + 1)};
    file.insert(file.end(), texture.begin(), texture.end());
    file.push_back(0);
    file.push_back(0x2a);  // the metric byte before the line height
    file.push_back(11);    // line height
    file.push_back(static_cast<std::uint8_t>(glyphs));
    for (std::uint32_t k = 0; k < glyphs; ++k) {
        append_f32(file, 0.0f);
        append_f32(file, glyph_pixels(static_cast<int>(k)) / 16.0f);
        append_f32(file, 0.5f);
        append_f32(file, 1.0f);
    }
    file.push_back(space);
    file.push_back(kerned ? 1 : 0);
    if (kerned) {
        for (std::uint32_t i = 0; i < glyphs * glyphs; ++i)
            file.push_back(static_cast<std::uint8_t>(kern(i)));
    }
    return file;
}

Members good_members() {
    // Names such as "deftex.tdx" differ in case from their members, so an exact-case lookup would
    // miss them.
    return {
        {"DEFAULT.FNT", fnt_file("deftex.tdx", 94, 5, false)},
        {"CALLOUT.FNT", fnt_file("Callout.tdx", 180, 6, true)},
        {"LARGEFNT.FNT", fnt_file("LARGE.TDX", 2, 0xfb, false)},
        {"DEFTEX.TDX", test::true_colour_tdx(1)},
        {"CALLOUT.TDX", test::true_colour_tdx(2)},
        {"LARGE.TDX", test::true_colour_tdx(3)},
    };
}

std::unique_ptr<FontDisc> font_disc(const Members& members) {
    auto disc = std::make_unique<FontDisc>();
    // The image is made inside disc->dir, so the directory has to live as long as the opened
    // image.
    disc->opened = std::make_unique<disc_test::OpenImage>(disc_test::make_iso(
        disc->dir.path(), "fonts", {{"GAMEDATA/COMMON/FONTS.HOG", disc_test::make_hog(members)}}));
    return disc;
}

}  // namespace tovik::font_disc_test
