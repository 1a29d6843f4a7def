#pragma once
// validate's checks of textures/, by-hash and files/ replacements and of the
// wide background images: does the image decode, does it pass the renderers'
// texture size limits, does it name a disc texture frame whose shape and
// size it respects, does a files/ key name something on the disc. Passing
// images are recorded for the texture memory table.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "disc_image.h"
#include "mod_set.h"
#include "mod_tool_disc_paths.h"
#include "mod_tool_findings.h"
#include "mod_tool_texture_memory.h"

namespace tovik::mod_tool {

// A textures/ key split into the disc texture and the frame it replaces.
struct TextureKey {
    std::string member_key;  // up to and including ".TDX"
    std::uint32_t frame_index = 0;
    bool is_texture_key = false;
};

// "X.TDX" is frame 0; "X.TDX.<1 to 4 digits>" that frame; anything else is
// no texture key.
TextureKey parse_texture_key(std::string_view key);

// The frame sizes of disc textures, one archive at a time: the textures of
// an archive are looked up together (entries come in key order), so the
// archive is read once and released when a lookup moves on to another.
class DiscTextureSizes {
public:
    explicit DiscTextureSizes(DiscImage& image) : image_(image) {}

    using Sizes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    // (width, height) of the texture's base picture and then of each of its
    // animation frames. Raises "the disc's <archive> is not an archive", "the
    // disc's <archive> has no member <name>", the disc reader's and the TDX
    // decoder's errors. Valid until a lookup changes archive.
    const Sizes& frame_sizes(std::string_view key);

    // How many times an archive was read (for the tests of the cache).
    std::uint64_t archive_reads() const { return archive_reads_; }

private:
    DiscImage& image_;
    std::string archive_path_;
    std::optional<DiscMember> archive_;
    std::map<std::string, Sizes, std::less<>> cache_;
    std::uint64_t archive_reads_ = 0;
};

// The level a textures/ key's image counts in: GAMEDATA/<LEVEL>/...,
// "FRONTEND/<screen archive>" for front-end images, else empty (every level).
std::string texture_level(std::string_view key);

// The check of one "textures" or "by-hash" entry; never raises.
void check_texture_image(const mods::EntryRow& entry, const std::string& label,
                         ValidateCounts& counts, DiscTextureSizes& sizes,
                         TextureMemoryRecord& record);

// The check of one "files" entry: a warning when the disc has no such file
// or member.
void check_file_entry(DiscImage& image, const mods::EntryRow& entry, const std::string& label,
                      ValidateCounts& counts);

// Every wide background image of the set, then its closing count line when
// it looked at any file.
void check_wide_images(const mods::ModSet& set, ValidateCounts& counts);

}  // namespace tovik::mod_tool
