#pragma once
// HOG archives: one file of the disc holding many named members.
//
// Layout (unsigned 32-bit little-endian numbers, positions from the start of
// the archive): at 4 the member count N (1 to 100000), at 8 the position P of
// the offset table, at 12 the position Q of the name block, at 16 the header
// size H where the member data starts. The offset table holds N + 1 positions
// relative to H, the first 0, the last the end of the last member; the name
// block holds the N names in member order, each printable ASCII ended by a NUL.
//
// The reading operations on the disc are members of `DiscImage`; these two
// work on the header bytes (the first H bytes) alone.

#include "disc_image.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

// The member's range relative to the start of the archive. Every member is
// checked, also those after the one wanted.
Extent find_hog_member(std::span<const std::uint8_t> header, std::uint64_t archive_size,
                       std::string_view name);

// The N member names in order.
std::vector<std::string> parse_hog_index(std::span<const std::uint8_t> header,
                                         std::uint64_t archive_size);

// Every member's range relative to the start of the archive, in order, each
// checked to lie inside the archive as `find_hog_member` checks it.
std::vector<HogEntry> parse_hog_entries(std::span<const std::uint8_t> header,
                                        std::uint64_t archive_size);

// The bytes of a member of an archive held whole in memory (a level piece's
// own HOG read out of the level archive). Fails as `find_hog_member` does,
// and with "Binary field outside input" for a range outside `image`.
std::span<const std::uint8_t> hog_member_span(std::span<const std::uint8_t> image,
                                              std::string_view name);

}  // namespace tovik
