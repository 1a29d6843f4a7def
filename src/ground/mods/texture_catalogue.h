#pragma once
// The catalogue of replacement textures and the process-wide state that the
// replacement of decoded textures shares.
//
// A decoded texture does not know where on the disc it came from, so a mod's
// "textures/<disc path>/<member>.TDX[.<frame>].png" is turned into a match by
// content: when the disc reader serves a file with texture entries at or
// below its key, the catalogue decodes the disc's textures there, hashes each
// image and records which replacement file stands for that hash. Files in
// "textures/by-hash/" are matched by the same hash directly.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mod_set.h"
#include "tdx_texture.h"

namespace tovik::mods {

// What the catalogue learnt about one original image.
struct MatchedOriginal {
    std::filesystem::path file;
    const Mod* mod = nullptr;
    std::string key;  // texture or frame key
};

// One replacement file to decode for one kind of use.
struct ReplacementJob {
    std::string cache_key;
    std::filesystem::path file;
    bool alpha = false;
    bool raw = false;  // the original carries raw alpha planes
    // The original's size: the memory cap never scales the replacement below it.
    std::uint32_t floor_width = 0;
    std::uint32_t floor_height = 0;

    friend bool operator==(const ReplacementJob&, const ReplacementJob&) = default;
};

struct DecodedReplacement {
    std::shared_ptr<Texture> texture;  // empty on failure
    std::string error;
    // The image's own size when the cap made it smaller; 0 otherwise.
    std::uint32_t scaled_from_width = 0;
    std::uint32_t scaled_from_height = 0;
};

// Where a decoded image's replacement comes from.
struct ReplacementSource {
    std::filesystem::path file;
    const Mod* mod = nullptr;
    std::string display_name;  // "textures/" + key or "textures/by-hash/" + 16 hex digits
    std::string cache_key;
};

// A texture of a mod-replaced disc file, counted against the memory cap.
struct ReplacedFileTexture {
    std::string name;  // "files/" + the TDX's disc key, with "." + n for frame n
    std::uint32_t floor_width = 0;
    std::uint32_t floor_height = 0;
};

// One per process. Every member is touched only with `lock` held, and every
// operation calls refresh() first.
struct TextureReplacementState {
    std::mutex lock;
    std::uint64_t generation_seen = ~std::uint64_t{0};
    std::set<std::string, std::less<>> catalogued_keys;
    std::map<std::uint64_t, MatchedOriginal> originals;
    std::map<std::string, std::shared_ptr<const Texture>, std::less<>> decoded_cache;
    // Failed cache keys and replaced-file keys, and "unmatched " + key markers:
    // each is reported once per generation and never retried.
    std::set<std::string, std::less<>> reported;
    std::map<std::string, ReplacementJob, std::less<>> pending;
    std::set<std::string, std::less<>> in_progress;
    std::condition_variable decoded_signal;
    std::map<std::string, DecodedReplacement, std::less<>> pre_decoded;
    std::uint64_t cap_bytes = 0;
    std::uint32_t level_side = 0;
    std::map<std::uint64_t, ReplacedFileTexture> replaced_textures;
    bool replaced_textures_exist = false;
    std::vector<std::weak_ptr<const Texture>> live_images;
    std::map<std::string, std::uint64_t, std::less<>> kept_sizes;

    // With `lock` held: forgets everything of an older Mod set generation
    // (the cap stays) and wakes the waiters.
    void refresh();
};

TextureReplacementState& texture_replacement_state();

// Sets this thread's flag that keeps the decode hook from replacing, and
// returns the flag's previous value; restore gives a saved value back.
bool suppress_texture_replacement();
void restore_texture_replacement(bool saved);
bool texture_replacement_suppressed();

// 64-bit FNV-1a over width and height (4 bytes little-endian each) and the
// level-0 RGBA bytes.
std::uint64_t texture_content_hash(const Texture& texture);

// 16 lower-case hex digits with leading zeros.
std::string hex16(std::uint64_t value);

// The file's path in the narrow code page, "|a" or "|-" for the alpha flag,
// and "|raw" when the original carries raw alpha planes.
std::string replacement_cache_key(const std::filesystem::path& file, bool alpha, bool raw);

// With the state's lock held: a place match first, then a by-hash file.
std::optional<ReplacementSource> find_replacement(TextureReplacementState& state,
                                                  const ModSet& mods, const Texture& texture,
                                                  std::uint64_t hash);

// Calls visit on each non-null texture of a level and on each of its
// animation frames.
template <typename Visit>
void for_each_level_image(std::span<Texture* const> textures, Visit&& visit) {
    for (const Texture* texture : textures) {
        if (texture == nullptr) {
            continue;
        }
        visit(*texture);
        for (const Texture& frame : texture->frames) {
            visit(frame);
        }
    }
}

// What one catalogue call gathers under the lock; its messages are written
// after the lock is released.
struct CatalogueRun {
    std::set<std::string, std::less<>> matched;
    std::vector<ReplacementJob> jobs;
    std::vector<std::string> messages;
};

// Steps of ModSet::catalogue_textures, with the state's lock held.
void catalogue_archive(TextureReplacementState& state, const ModSet& mods, CatalogueRun& run,
                       std::string_view key, std::span<const std::uint8_t> bytes, int depth);
void catalogue_member(TextureReplacementState& state, const ModSet& mods, CatalogueRun& run,
                      std::string_view key, std::span<const std::uint8_t> bytes);
void record_original(TextureReplacementState& state, const ModSet& mods, CatalogueRun& run,
                     const std::string& key, const Texture& image);

}  // namespace tovik::mods
