#pragma once
// The texture memory cap: replacement images are halved (both sides, a
// power-of-two step) and never below the size of the texture they replace,
// so that what a level uses fits under the cap. 0 bytes: no cap.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mod_set.h"
#include "tdx_texture.h"
#include "texture_catalogue.h"

namespace tovik::mods {

// One image in the cap arithmetic.
struct ImageFootprint {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t floor_width = 0;
    std::uint32_t floor_height = 0;
    std::uint32_t block_bytes = 0;  // 0 RGBA8, 8 BC1, 16 BC3
};

struct SidePlan {
    std::uint32_t side = 0;  // 0: none
    std::uint64_t full_bytes = 0;
    std::uint64_t scaled_bytes = 0;
    bool fits = true;
};

// "files|" + the content hash, the alpha flag ("|a" or "|-") and "|raw" for
// raw alpha planes: the cache key of a mod-replaced file's texture.
std::string replaced_file_key(std::uint64_t hash, const Texture& texture);

// The full mip chain's bytes of the footprint after halving to the side.
std::uint64_t scaled_chain_bytes(const ImageFootprint& footprint, std::uint32_t side);
// The bytes a decoded texture holds: its compressed levels, or its RGBA8 chain.
std::uint64_t texture_bytes(const Texture& texture);
// The largest power-of-two side (below the largest image side) under which
// every footprint fits the cap; side 1 with fits false when none does.
SidePlan choose_texture_side(std::span<const ImageFootprint> footprints, std::uint64_t cap);

void set_texture_memory_cap(std::uint64_t bytes);

// With the state's lock held: the bytes held by cached, live and kept images.
std::uint64_t replacement_bytes_in_use(TextureReplacementState& state);
// With the lock held: the side (at most `side`, 0 for none) under which one
// more image fits beside what is held, after evicting what nobody uses.
std::uint32_t fit_side_under_cap(TextureReplacementState& state, const ImageFootprint& footprint,
                                 std::uint32_t side);
// fit_side_under_cap for a replacement file's header; the side unchanged
// when the header cannot be read.
std::uint32_t side_for_image_file(TextureReplacementState& state, const ReplacementJob& job,
                                  std::uint32_t side);
// Measures the level's replacements by their headers, chooses its side and
// logs the summary; false when the Mod set changed meanwhile.
bool plan_level_textures(TextureReplacementState& state, const ModSet& mods,
                         std::span<Texture* const> textures, std::uint64_t& generation);

// Records, when a cap is set, every texture of the served file (a TDX, or
// TDX members of HOG archives down to three levels) that differs from the
// disc's at its place, with the disc's size as its floor.
void measure_replaced_file(std::string_view key, std::span<const std::uint8_t> served,
                           std::span<const std::uint8_t> disc);
// With the lock held: shrinks a texture of a mod-replaced file to the side
// and attaches the smaller copy as its own replacement.
void scale_replaced_texture(TextureReplacementState& state, Texture& texture, std::uint64_t hash,
                            std::vector<std::string>& messages);
void record_replaced_texture(TextureReplacementState& state, const std::string& name,
                             const Texture& texture, const Texture* disc, std::uint64_t& counter);

// tenths of a MiB rounded half up, as "1.0 MB".
std::string format_mib(std::uint64_t bytes);
bool ends_with_upper(std::string_view text, std::string_view suffix);

}  // namespace tovik::mods
