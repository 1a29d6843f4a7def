#pragma once
// The draw texture list: one flat list of decoded textures that characters
// and their weapons are drawn from, each part naming its image by index. It
// holds the player's part textures, every NPC figure's, the LOD-1 textures of
// both, the weapon model library's gun textures, the images of mod
// replacement gun parts and the five thermal images, with the index tables
// drawing uses to find them.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "character_mesh_host.h"
#include "png_image.h"
#include "replacement_model.h"
#include "tdx_texture.h"
#include "thermal_images.h"
#include "weapon_model_library.h"

namespace tovik {

// One gun texture of the weapon model library: its name, its TDX image and
// its reference count.
using GunTextureEntry = TextureSlot;

// What the list reads of the weapon model library and of the mods' gun
// overrides. `weapon_model_textures` fills the library's services, and the
// mods' `fill_gun_override_services` the overrides'. An empty service the
// list needs is refused by name, except the overrides loader: without it no
// gun part is replaced, as when no mod is active.
struct WeaponModelTextures {
    // Model handles run from 1 to this count.
    std::function<std::uint32_t()> model_count;
    std::function<bool(std::uint32_t)> is_loaded;
    // Changes whenever the library changes its models or gun textures.
    std::function<std::uint32_t()> generation;
    std::function<const std::vector<GunTextureEntry>&()> gun_textures;
    // The gun texture id that part `part` (0..7) of a model uses at LOD
    // `lod` (0..1), -1 when it has none.
    std::function<std::int32_t(std::uint32_t handle, std::uint32_t part, std::uint32_t lod)>
        gun_part_texture_id;
    // The model's replaced parts for the level, null when none; a standard
    // exception skips the model.
    std::function<std::shared_ptr<const GunPartReplacements>(std::uint32_t handle,
                                                             std::string_view level_folder)>
        load_overrides;
    // The replacement image of a part made over the gun texture it replaces.
    std::function<Texture(const GunReplacementPart&, const Texture&)> load_replacement_image;
};

// The textures of one NPC figure: its part textures, its LOD-1 texture slots
// and the LOD-1 index table written here.
struct FigureDrawTextures {
    const std::vector<Texture>* textures = nullptr;
    const std::vector<std::optional<Texture>>* lod1_textures = nullptr;
    std::vector<std::int32_t>* lod1_indices = nullptr;
};

using ReplacementPartTextures = std::map<std::shared_ptr<const GunReplacementPart>, std::int32_t>;

// What `build_draw_texture_list` reads and writes; the play session keeps one
// for the level. The inputs are pointers to objects of the play session; the
// rest is the list's own state.
struct DrawTextureSources {
    // ERROR.TDX (read_file) and the TDX decoder (decode_tdx).
    const CharacterMeshHost* host = nullptr;
    const std::vector<Texture>* player_textures = nullptr;
    const std::vector<std::optional<Texture>>* player_lod1_textures = nullptr;
    std::vector<std::int32_t>* player_lod1_indices = nullptr;
    std::vector<FigureDrawTextures> figures;
    // Null while the level has no weapon model library.
    const WeaponModelTextures* weapons = nullptr;
    std::string level_folder;
    const std::vector<ThermalImage>* thermal_images = nullptr;
    // Called when the gun textures are decoded again: the weapon drawing's
    // decoded gun part meshes name the old ones. May be empty.
    std::function<void()> clear_gun_part_meshes;

    // Kept across calls for the level: the decoded gun textures only grow.
    bool gun_textures_decoded = false;
    std::uint32_t gun_texture_generation = 0;
    std::vector<Texture> decoded_gun_textures;
    // GAMEDATA/COMMON/ERROR.TDX, decoded when first needed.
    std::optional<Texture> error_texture;

    // Written by each call that succeeds.
    std::int32_t gun_texture_base = 0;
    GunOverrides gun_model_overrides;
    ReplacementPartTextures replacement_part_textures;
    std::int32_t thermal_base = 0;
};

// The library's services of the list (the overrides stay empty). The
// library must outlive the result.
WeaponModelTextures weapon_model_textures(const WeaponModelLibrary& library);

// The new list; the caller replaces its previous list with it. The index
// tables (the LOD-1 tables, the bases and the replacement part table) are
// written only when the whole list was built, so they always index the list
// the caller holds. A gun texture that cannot be decoded raises
// "003bba10: gun texture NAME (id N) not decoded: ...".
std::vector<Texture> build_draw_texture_list(DrawTextureSources& sources);

// For each slot in order: an engaged slot's texture is appended to `list` and
// its entry is the index it got; an empty slot's entry is base + i, the LOD-0
// texture it belongs to.
std::vector<std::int32_t> overlay_lod1_textures(std::vector<Texture>& list,
                                                const std::vector<std::optional<Texture>>& slots,
                                                std::int32_t base);

}  // namespace tovik
