#pragma once
// The level's textures (with --textured): every loaded model's texture names
// bound to TDX entries (the level's TEX.HOG for terrain and sky layers, an
// object's own HOG for objects), the entries decoded, mods' images hung on
// them and on replaced level models, each material of the level scene given
// its decoded texture, the multi-pass materials that draw all their passes
// chosen, and the report of how complete the binding is.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "level_load.h"
#include "tdx_texture.h"
#include "texture_binder.h"

namespace tovik {
struct DiscImage;
}

namespace tovik::play {

// A group's first bound texture: its id, bytes 10 (low) and 11 (high) of its
// TDX header and its name; `decoded` once the id names a decoded texture.
struct GroupFirstTexture {
    std::int32_t id = TextureBinder::kUnbound;
    std::uint16_t header_word = 0;
    std::string name;
    std::optional<std::size_t> decoded;
};

struct LevelTextures {
    TextureBinder binder;
    // Per texture group, the ids of its texture names (-1: none).
    std::vector<std::vector<std::int32_t>> group_ids;
    // Per texture-name slot of the level scene; -1 unbound.
    std::vector<std::int32_t> slot_ids;
    std::vector<GroupFirstTexture> first_textures;
    // The binder's entries in order, then the images of replaced level models.
    std::vector<Texture> decoded;
    std::vector<std::string> names;
    // Per level-scene material: drawn with all its passes.
    std::vector<bool> all_passes;
    std::uint64_t instances = 0;
    std::uint64_t undecodable = 0;
    std::uint64_t untextured = 0;
    std::uint64_t multipass = 0;
};

// Binds, decodes and reports the level's textures; the level scene's
// materials and passes then index `decoded` (an index past its end: none).
LevelTextures bind_level_textures(DiscImage& disc, const std::string& level,
                                  LevelContainers& containers, bool first_pass, std::ostream& out);

}  // namespace tovik::play
