#pragma once
// Disc paths: an ISO 9660 file of the disc image, optionally followed by the
// names of HOG archive members, each archive inside the previous one
// (GAMEDATA/COMMON/SKL.HOG/MALE.SKL). "/" and "\" both separate components,
// empty components are dropped and every component is upper-cased (ASCII).
// These operations turn such paths into bytes and into a mod folder's file
// layout; every command that reads the disc shares them.

#include <cstdint>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disc_image.h"
#include "mod_resolve.h"
#include "mod_set.h"
#include "png_image.h"
#include "tdx_texture.h"

namespace tovik::mod_tool {

// What a disc path names.
struct DiscMember {
    std::vector<std::string> file;        // upper-case components of the disc file
    std::vector<std::string> members;     // member names inside it, outermost first
    std::vector<std::uint8_t> bytes;      // the innermost member, or the whole file
    std::vector<std::uint8_t> container;  // the archive directly holding it; empty for a file
    std::uint64_t offset = 0;             // the member's offset in `container`
};

// The upper-case components; the usage error "empty disc path" when none.
std::vector<std::string> split_disc_path(std::string_view disc_path);

// The components joined as a relative file-system path. A component that is
// "." or "..", or holds ":" or "\", fails with disc path + ": " + component +
// " cannot be a file name": member names come from the image, and no name may
// lead a written file out of the folder it is written under.
std::filesystem::path disc_relative_path(std::string_view disc_path);

// Reads the file (in 8 MiB reads, at most 2 GiB) and the members named after
// it. Errors: "No disc file " + the path as given, path + " is too large",
// the disc file's key + " has no member " + member, and the HOG index
// reader's. A path naming a folder of the disc fails with a sentence listing
// its entries.
DiscMember read_disc_member(DiscImage& image, std::string_view disc_path);

// The key of what a DiscMember names: the file's components and then each
// member, upper-cased and joined with "/".
std::string disc_member_name(const DiscMember& member);

// The bytes a HOG index entry covers inside `archive` (an entry whose size
// has every bit set reaches to the end).
std::span<const std::uint8_t> hog_member_bytes(std::span<const std::uint8_t> archive,
                                               const mods::HogMember& entry);

// The disc file as the game reads it with the set's mods: their replacement
// of the path (looked up as given; callers pass upper-case keys), else the
// disc's bytes, read in one read (at most 16 MiB).
std::vector<std::uint8_t> data_file_bytes(DiscImage& image, const mods::ModSet& set,
                                          std::string_view disc_path);

// A bare member name found in GAMEDATA/COMMON/<archive> for the first of
// `archives` that holds it (exact upper-case match) as its full disc path; a
// name holding "/" or "\", or one no archive holds, comes back unchanged.
// Archives that cannot be read are passed over.
std::string find_common_member(DiscImage& image, std::string_view name,
                               std::span<const std::string> archives);

// The HOG archives that keys lie in: each key's text up to and including the
// ".HOG" of its first ".HOG/" (case-sensitive); keys of at most 4 bytes or
// without it are passed over.
std::set<std::string> hog_prefixes(std::span<const std::string> keys);

// hog_prefixes of the set's audio override targets.
std::set<std::string> audio_hog_archives(const mods::ModSet& set);

// The base picture of a TDX member of `archive`, decoded from its entry's
// range; when that fails, from the bytes tdx_member_bytes gives for it (a
// texture whose frames run past its entry). The second attempt's error
// passes out.
Image decode_texture_member(std::span<const std::uint8_t> archive, const mods::HogMember& entry);

// The same texture whole, with its animation frames.
Texture decode_texture_member_frames(std::span<const std::uint8_t> archive,
                                     const mods::HogMember& entry);

}  // namespace tovik::mod_tool
