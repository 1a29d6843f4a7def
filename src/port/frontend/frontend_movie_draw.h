#pragma once
// What the front-end frame draws while a movie plays: the decoded picture as
// one full-screen sprite in the movie texture slot.

#include "gui_draw_list.h"

namespace tovik {

// The one movie-picture batch on the 640 x 448 GUI screen: a wide picture
// (aspect above 1.3433334) keeps the full width and records its aspect, a
// narrow one (0 < aspect < 1.3233334) keeps the full height; anything else
// fills the screen. `bars` is the batch's second wide-screen flag.
GuiDrawList movie_picture_batches(float aspect, bool bars);

}  // namespace tovik
