#pragma once
// Small routines through which the play session lends its level objects to
// the level's services while a level loads and runs.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "disc_image.h"

namespace tovik::play {

// An archive's members and their sizes in the order of its index. Every
// error of the archive reads passes through; there is no partial listing.
std::vector<std::pair<std::string, std::uint64_t>> list_hog_members(DiscImage& disc,
                                                                    const DiscPath& archive);

}  // namespace tovik::play
