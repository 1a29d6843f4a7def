/*
 * Builds a 95-glyph font in memory; each glyph spans (0.375 - 0.25) * 64 = 8 pixels of the
 * texture.
 */
#include "painter_font_fixture.h"

namespace tovik::test {

GuiFont painter_test_font() {
    GuiFontFile file;
    file.version = 3;
    file.glyph_count = 95;
    file.line_height = 10;
    file.glyphs.assign(95, GuiFontGlyph{0.25f, 0.375f, 0.0f, 0.5f});
    file.space_width = 4;
    return make_gui_font(file, kCalloutFontHandle, 64);
}

}  // namespace tovik::test
