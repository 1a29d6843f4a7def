#pragma once
// validate's check of a movie_overrides item: the item is played through the
// game's own movie readers, without showing anything, and the result says
// how the game will show it: picture size, rate and length against the disc
// movie's, aspect handling, the sound and its length, the subtitle feeds.

#include <cstdint>
#include <string>
#include <vector>

#include "disc_image.h"
#include "mod_set.h"

namespace tovik::mod_tool {

struct MovieOverrideCheck {
    std::string message;
    std::vector<std::string> warnings;
    std::vector<std::string> notes;
    std::int32_t width = 0;  // 0 without a picture file
    std::int32_t height = 0;
};

// Judges one "movies" entry; raises the reason when the game cannot play it.
// The picture readers' threads are joined before it returns.
MovieOverrideCheck check_movie_override(DiscImage& image, const mods::ModSet& set,
                                        const mods::EntryRow& entry);

// "%.2f s".
std::string format_seconds(double seconds);

}  // namespace tovik::mod_tool
