#pragma once
// What the front-end frame draws while a movie plays: the decoded picture as
// one full-screen sprite in the movie texture slot, and the subtitles in the
// DEFAULT font.

#include <cstdint>

#include "gui_draw_list.h"
#include "gui_font.h"
#include "movie_subtitles.h"
#include "subtitle_draw.h"

namespace tovik {

// The one movie-picture batch on the 640 x 448 GUI screen: a wide picture
// (aspect above 1.3433334) keeps the full width and records its aspect, a
// narrow one (0 < aspect < 1.3233334) keeps the full height; anything else
// fills the screen. `bars` is the batch's second wide-screen flag.
GuiDrawList movie_picture_batches(float aspect, bool bars);

// Appends the subtitle text the player shows now, in the DEFAULT font (handle
// 12) of `fonts`, to `list`; nothing when no glyph is drawn. The flag of
// value 4 draws in mode 0x120, else the flag of value 8 in mode 0x160.
// Without the font or its texture: "unhosted(0x4118e0): the DEFAULT font is
// not loaded".
void draw_movie_subtitles(GuiDrawList& list, const GuiFontSet& fonts, const movie::SubtitlePlayer& player,
                          const render::SubtitleColour& colour, std::uint32_t flags);

}  // namespace tovik
