// Subtitles drawn with the DEFAULT font of a set loaded from a disc image, as
// the movie player's host hands it over: the font by handle 12 and the height
// of the texture loaded with it.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "font_disc_fixture.h"
#include "gui_font.h"
#include "movie_subtitles.h"
#include "subtitle_draw.h"

namespace subtitle_font_set_test {

using namespace tovik::render;

TEST(SubtitleLoadedFont, DrawsWithTheDefaultFontOfALoadedSet) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    const auto disc = tovik::font_disc_test::font_disc(tovik::font_disc_test::good_members());
    const tovik::GuiFontSet fonts = tovik::GuiFontSet::load(disc->opened->image);

    const std::string text = "%FEED ENGLISH\n00:00:00 00:10:00 PRINT\n\"Hi A\"\n";
    const auto file = tovik::movie::parse_movie_subtitles(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    tovik::movie::SubtitlePlayer player(file.find_track(1));
    SubtitleDrawHost host;
    host.default_font = [&]() -> std::optional<SubtitleFont> {
        const tovik::GuiFont* font = fonts.find(tovik::kDefaultFontHandle);
        if (!font) return std::nullopt;
        return SubtitleFont{font, tovik::kDefaultFontHandle,
                            fonts.textures().at(tovik::kDefaultFontHandle).height};
    };
    player.update(1);
    tovik::GuiDrawList list;
    draw_movie_subtitles(host, player, subtitle_color(file), 4, list);
    ASSERT_EQ(list.batches.size(), 1u);
    const tovik::GuiBatch& batch = list.batches[0];
    EXPECT_EQ(batch.slot, tovik::kDefaultFontHandle);
    // Three glyphs (the space draws none), two corners each.
    ASSERT_EQ(batch.vertices.size(), 6u);
    // The loaded metrics place each glyph: 'H' (glyph 39) 4 pixels wide, 'i'
    // (glyph 72) and 'A' (glyph 32) 1 pixel, 2 pixels between glyphs and the
    // space byte 5; each takes its texture columns from 0 (plus 2048).
    struct Glyph {
        float x, pixels;
    };
    const Glyph glyphs[] = {{-300.0f, 4.0f}, {-300.0f + 4 + 2, 1.0f}, {-294.0f + 1 + 2 + 5, 1.0f}};
    for (std::size_t g = 0; g < 3; ++g) {
        const tovik::GuiVertex& near = batch.vertices[2 * g];
        const tovik::GuiVertex& far = batch.vertices[2 * g + 1];
        EXPECT_EQ(near.x, glyphs[g].x) << g;
        EXPECT_EQ(far.x - near.x, glyphs[g].pixels) << g;
        EXPECT_EQ(near.s, 2048.0f) << g;
        EXPECT_EQ(far.s, 2048.0f + glyphs[g].pixels / 16.0f) << g;
    }
}

}  // namespace subtitle_font_set_test
