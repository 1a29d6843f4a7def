#pragma once
// Texture members of a level's NPCTEX.HOG whose directory size is shorter
// than the texture their header declares: the console read on into the
// members after them, and so does this reader.

#include <cstdint>
#include <string_view>
#include <vector>

#include "disc_image.h"

namespace tovik {

// The member's bytes; for a member of an archive named "NPCTEX.HOG" of at
// least 64 bytes whose header declares more (entry count at byte 34 times
// entry size at byte 56, plus 64), the declared size read on from the archive
// (at most to its end), with the headers of the ".TDX" members it runs over
// marked relocated as the console left them.
std::vector<std::uint8_t> read_hog_member_full(DiscImage& image, const DiscPath& archive,
                                               std::string_view member);

}  // namespace tovik
