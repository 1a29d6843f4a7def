/*
 * Builds the draw data for a movie frame: movie_picture_batches sizes one centred sprite by
 * aspect, and draw_movie_subtitles appends text to a list the caller owns.
 */
#include "frontend_movie_draw.h"

#include <bit>
#include <cstdint>

#include "frontend_disc.h"

namespace tovik {

namespace {

constexpr std::uint32_t kSpriteKind = 5;
constexpr std::uint32_t kDefaultFont = 12;

GuiVertex movie_vertex(float x, float y, float texel) {
    GuiVertex v;
    v.x = x;
    v.y = y;
    v.z = 0.0f;
    v.w = 1.0f;
    v.r = v.g = v.b = v.a = 128;
    v.s = texel;
    v.t = texel;
    // The word carries the bit pattern of 1.0f, 0x3F800000, and not the integer 1.
    v.extra_word = std::bit_cast<std::uint32_t>(1.0f);
    return v;
}

}  // namespace

GuiDrawList movie_picture_batches(float aspect, bool bars) {
    GuiBatch batch = default_gui_batch();
    batch.flags = kSpriteKind;
    batch.slot = static_cast<std::uint32_t>(kMovieTextureSlot);
    batch.strips = {2};
    float half_width = 320.0f;
    float half_height = 224.0f;
    // An aspect of 16:9 gives a half height of 168, and an aspect of 1.0 a half width of 240. The
    // gap between the two limits lets pictures close to 4:3 fill the screen without thin borders;
    // zero and negative aspects fill it too.
    if (aspect > 1.3433334f) {
        half_height = 298.66669f / aspect;
        batch.picture_aspect = aspect;
    } else if (aspect > 0.0f && aspect < 1.3233334f) {
        half_width = aspect * 320.0f / 1.3333334f;
    }
    // Two opposite corners describe the sprite, matching the strip length of 2 set above.
    batch.vertices.push_back(movie_vertex(-half_width, half_height, 2048.0f));
    batch.vertices.push_back(movie_vertex(half_width, -half_height, 2049.0f));
    batch.picture = true;
    batch.picture_follows_movies = true;
    batch.picture_bars = bars;
    GuiDrawList list;
    list.batches.push_back(std::move(batch));
    return list;
}

void draw_movie_subtitles(GuiDrawList& list, const GuiFontSet& fonts, const movie::SubtitlePlayer& player,
                          const render::SubtitleColour& colour, std::uint32_t flags) {
    render::SubtitleDrawHost host;
    host.default_font = [&fonts]() -> std::optional<render::SubtitleFont> {
        const GuiFont* font = fonts.find(kDefaultFont);
        const auto page = fonts.textures().find(kDefaultFont);
        // Both the font and its texture page are needed, because the page supplies the height
        // passed on.
        if (font == nullptr || page == fonts.textures().end()) return std::nullopt;
        return render::SubtitleFont{font, kDefaultFont, page->second.height};
    };
    // The subtitle drawing turns the flags into the draw mode itself.
    render::draw_movie_subtitles(host, player, colour, flags, list);
}

}  // namespace tovik
