#pragma once
// Disc files served from the mods' files/ folders: the whole file a mod
// supplies, or a HOG archive rebuilt with the members mods replace, archives
// inside archives level by level. The disc reader's overlay asks here for
// every key with a files/ entry or entries below it; nothing is kept between
// calls.
//
// A HOG archive: five little-endian 32-bit words (not interpreted, member
// count, offset table position, names table position, data area position),
// count + 1 offsets relative to the data area, the members' names each ended
// by a zero byte, then the members' bytes; bytes after the last member may
// follow.

#include "mod_set.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik::mods {

struct HogMember {
    std::string name;          // as stored
    std::uint64_t offset = 0;  // from the start of the archive
    std::uint64_t size = 0;

    friend bool operator==(const HogMember&, const HogMember&) = default;
};

// Members in index order. Errors: "Truncated HOG header", "Invalid HOG index
// bounds", "HOG first offset is not zero", "HOG member outside archive",
// "Invalid HOG member name", "Unterminated HOG member name".
std::vector<HogMember> read_hog_index(std::span<const std::uint8_t> bytes);

// The archive with the members named in `replacements` (stored names, exact)
// given new bytes. Header, names and trailing bytes stay; members keep the
// largest alignment up to 2048 that all of them had. Fails with the index's
// errors and "Rebuilt HOG exceeds 4 GiB".
std::vector<std::uint8_t> rebuild_hog(
    std::span<const std::uint8_t> bytes,
    const std::map<std::string, std::vector<std::uint8_t>>& replacements);

// The members of the archive `key` that file entries lie in or below: the
// first component after key + "/" of those entries, in key order.
std::vector<std::string> replaced_members(const ModSet& set, const std::string& key);

// What one use of a mod file reads at most. A file above its use's cap (a
// member by the size its archive declares) is refused before anything is
// read or inflated, so a small archive cannot make a load hold gigabytes.
// A manifest is a few lines of text.
inline constexpr std::uint64_t kModManifestCap = std::uint64_t{1} << 20;
// A data-overrides file: text rows of tuning values.
inline constexpr std::uint64_t kModDataOverridesCap = std::uint64_t{64} << 20;
// A sound or a movie's sound track: an hour and a half of 48 kHz stereo
// 16-bit PCM.
inline constexpr std::uint64_t kModAudioCap = std::uint64_t{1} << 30;
// Any whole file, a replaced file of the disc included.
inline constexpr std::uint64_t kModFileCap = std::uint64_t{1} << 31;

// A file of a mod, whole: a member of a registered mod archive, or a file on
// disk, of at most `cap` bytes. Errors: "Cannot open ", "Cannot size ", "Mod
// file too large: ", "Cannot read ", each with the path, or the archive
// reader's.
std::vector<std::uint8_t> read_mod_file(const std::filesystem::path& path, std::uint64_t cap);

// Fails with "Mod file too large: " and the path above `cap` bytes, followed
// by " (<size> bytes, more than the <cap> its use reads)" for a cap below
// the 2 GiB (2^31 bytes) every file keeps to.
void check_mod_file_size(std::uint64_t size, const std::filesystem::path& path,
                         std::uint64_t cap = kModFileCap);

// Returns the bytes a key holds before mods apply: the disc's file, or the
// member cut out of its archive.
using DiscBytesReader = std::function<std::vector<std::uint8_t>()>;

// The bytes the mods make of the disc file `key`, or none when no mod changes
// it. `read_source` is called at most once, and not when a files/ entry
// supplies the whole file. Every choice goes to the mods log; errors of the
// mod files, of `read_source` and of the rebuild pass out.
std::optional<std::vector<std::uint8_t>> resolve_bytes(const ModSet& set, const std::string& key,
                                                       const DiscBytesReader& read_source);

}  // namespace tovik::mods
