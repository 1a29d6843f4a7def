/*
 * Joins the level's character and weapon textures into one list by appending them group by group:
 * player parts, figure parts, player LOD-1, figure LOD-1, gun textures, replacement images,
 * thermal images. The list's size before a group is appended becomes that group's base, so the
 * order of the appends decides what every index means. Index tables and bases are gathered in
 * locals and moved into the sources after the last step that loads or decodes. The decoded gun
 * textures and the error texture are caches in the sources, which persist even when a later step
 * throws.
 */
#include "draw_texture_list.h"
#include "host_slot.h"

#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

namespace tovik {

namespace {

const HogPath kErrorTexturePath{"GAMEDATA", "COMMON", "ERROR.TDX"};

constexpr std::string_view kWeaponLibrary = "Weapon model library";
constexpr std::string_view kLibraryNotBuilt = " (the library is not built)";

// Unlike a plain dereference, this reports which input was absent, by the name given.
template <class T>
const T& source(const T* pointer, std::string_view name) {
    if (pointer == nullptr) {
        throw std::runtime_error("Character drawing: the draw texture list was given no " +
                                 std::string(name) + ".");
    }
    return *pointer;
}

// The index the next appended texture will get, so it has to be taken before the append. With 12
// textures in the list it returns 12.
std::int32_t next_index(const std::vector<Texture>& list) {
    if (list.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::runtime_error(
            "Character drawing: the draw texture list outgrew its 32-bit indices.");
    }
    return static_cast<std::int32_t>(list.size());
}

// GAMEDATA/COMMON/ERROR.TDX, decoded once for the level.
const Texture& error_texture(DrawTextureSources& sources) {
    if (!sources.error_texture) {
        const CharacterMeshHost& host = source(sources.host, "disc host");
        sources.error_texture = host_slot(host.decode_tdx, kCharacterMeshBundle, "decode_tdx")(
            host_slot(host.read_file, kCharacterMeshBundle, "read_file")(kErrorTexturePath));
    }
    return *sources.error_texture;
}

// Brings the cache of decoded gun textures level with the library. Position in the cache equals
// the gun texture id, so every entry must add exactly one texture.
void decode_gun_textures(DrawTextureSources& sources, const WeaponModelTextures& weapons) {
    const std::uint32_t generation =
        host_slot(weapons.generation, kWeaponLibrary, "generation", kLibraryNotBuilt)();
    // The flag is needed beside the number: the stored generation starts at 0, and a library that
    // also reports 0 would otherwise look decoded already.
    if (sources.gun_textures_decoded && generation == sources.gun_texture_generation) return;
    const std::vector<GunTextureEntry>& entries =
        host_slot(weapons.gun_textures, kWeaponLibrary, "gun_textures", kLibraryNotBuilt)();
    // Continues after what is cached: with 40 decoded and 43 entries, only ids 40, 41 and 42 are
    // decoded.
    for (std::size_t i = sources.decoded_gun_textures.size(); i < entries.size(); ++i) {
        const GunTextureEntry& entry = entries[i];
        // An unreferenced entry without an image still takes a place, or the ids after it would
        // shift down by one. An empty image that is still referenced goes to the decoder.
        if (entry.image.empty() && entry.reference_count <= 0) {
            sources.decoded_gun_textures.push_back(error_texture(sources));
            continue;
        }
        try {
            const CharacterMeshHost& host = source(sources.host, "disc host");
            sources.decoded_gun_textures.push_back(
                host_slot(host.decode_tdx, kCharacterMeshBundle, "decode_tdx")(entry.image));
        } catch (const std::exception& e) {
            // The generation is not stored on this path, so the next call tries again from this
            // entry; those decoded before it stay cached.
            throw std::runtime_error("003bba10: gun texture " + entry.name + " (id " +
                                     std::to_string(i) + ") not decoded: " + e.what());
        }
    }
    // Tested before the flag is set below, so the first decode of a level skips the call: no older
    // gun textures exist for the meshes to name.
    if (sources.gun_textures_decoded && sources.clear_gun_part_meshes) {
        sources.clear_gun_part_meshes();
    }
    sources.gun_texture_generation = generation;
    sources.gun_textures_decoded = true;
}

}  // namespace

// With 10 textures in the list, base 4 and slots {empty, texture, empty}, the result is {4, 10, 6}
// and the list grows to 11.
std::vector<std::int32_t> overlay_lod1_textures(std::vector<Texture>& list,
                                                const std::vector<std::optional<Texture>>& slots,
                                                std::int32_t base) {
    std::vector<std::int32_t> indices;
    indices.reserve(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i]) {
            indices.push_back(next_index(list));
            list.push_back(*slots[i]);
        } else {
            indices.push_back(base + static_cast<std::int32_t>(i));
        }
    }
    return indices;
}

WeaponModelTextures weapon_model_textures(const WeaponModelLibrary& library) {
    WeaponModelTextures services;
    services.model_count = [&library] { return library.model_count(); };
    services.is_loaded = [&library](std::uint32_t handle) { return library.is_loaded(handle); };
    services.generation = [&library] { return library.change_counter(); };
    // The explicit return type keeps this a reference. A deduced one would be a copy, and the
    // service would hand out a reference to a temporary.
    services.gun_textures = [&library]() -> const std::vector<GunTextureEntry>& {
        return library.textures();
    };
    services.gun_part_texture_id = [&library](std::uint32_t handle, std::uint32_t part,
                                              std::uint32_t lod) -> std::int32_t {
        const GunModel& model = library.model(handle);
        // Each LOD has eight two-byte ids, from 0x3C0 for LOD 0 and 0x3D0 for LOD 1: part 3 at LOD
        // 1 lies at 0x3D6. The offset is used only after the range tests below pass.
        const std::size_t at = (lod == 0 ? 0x3C0 : 0x3D0) + 2 * std::size_t{part};
        // A part the model lacks, or one whose id was never resolved, has none.
        if (part >= 8 || lod > 1 || !gun_record_written(model, 0x40C, 1) ||
            part >= gun_raw_byte(model, 0x40C) || !gun_record_written(model, at, 2)) {
            return -1;
        }
        // Low byte first: 0x34 followed by 0x12 gives 0x1234.
        return gun_raw_byte(model, at) | gun_raw_byte(model, at + 1) << 8;
    };
    return services;
}

std::vector<Texture> build_draw_texture_list(DrawTextureSources& sources) {
    // The index tables are written last and dereferenced there without a test, so null ones are
    // refused here, before any decoding.
    source(sources.player_lod1_indices, "player LOD-1 index table");
    for (const FigureDrawTextures& figure : sources.figures) {
        source(figure.lod1_indices, "NPC figure LOD-1 index table");
    }
    // A copy of the player's textures heads the list, so player part i has index i and the
    // player's LOD-1 overlay below uses base 0.
    std::vector<Texture> list = source(sources.player_textures, "player part textures");
    std::vector<std::int32_t> figure_bases;
    for (const FigureDrawTextures& figure : sources.figures) {
        const std::vector<Texture>& textures = source(figure.textures, "NPC figure textures");
        // With 12 player textures and figures of 10 and 8, the bases are 12 and 22, and the first
        // LOD-1 texture lands at 30.
        figure_bases.push_back(next_index(list));
        list.insert(list.end(), textures.begin(), textures.end());
    }

    std::vector<std::int32_t> player_lod1 = overlay_lod1_textures(
        list, source(sources.player_lod1_textures, "player LOD-1 texture slots"), 0);
    std::vector<std::vector<std::int32_t>> figure_lod1;
    // A second pass over the figures, because their LOD-1 textures come after all the part
    // textures and the player's LOD-1 textures.
    for (std::size_t f = 0; f < sources.figures.size(); ++f) {
        figure_lod1.push_back(overlay_lod1_textures(
            list, source(sources.figures[f].lod1_textures, "NPC figure LOD-1 texture slots"),
            figure_bases[f]));
    }

    // Stays empty without a weapon library; the gun base, overrides and replacement table in the
    // sources then keep their earlier values.
    std::optional<std::int32_t> gun_base;
    GunOverrides overrides;
    ReplacementPartTextures replacement_textures;
    if (sources.weapons != nullptr) {
        const WeaponModelTextures& weapons = *sources.weapons;
        decode_gun_textures(sources, weapons);
        // The whole cache is appended in id order, so gun texture n sits at this base plus n.
        gun_base = next_index(list);
        list.insert(list.end(), sources.decoded_gun_textures.begin(),
                    sources.decoded_gun_textures.end());

        const std::uint32_t models =
            host_slot(weapons.model_count, kWeaponLibrary, "model_count", kLibraryNotBuilt)();
        // Handles start at 1. The test against 0 ends the loop if the count is the largest 32-bit
        // value, where the increment wraps to 0 and would stay below the count.
        for (std::uint32_t handle = 1; handle != 0 && handle <= models; ++handle) {
            if (!host_slot(weapons.is_loaded, kWeaponLibrary, "is_loaded",
                           kLibraryNotBuilt)(handle))
                continue;
            if (!weapons.load_overrides) continue;
            std::shared_ptr<const GunPartReplacements> model;
            try {
                model = weapons.load_overrides(handle, sources.level_folder);
            } catch (const std::exception&) {
                continue;  // a mod whose gun data cannot be read leaves the disc's model
            }
            if (!model) continue;
            for (std::uint32_t lod = 0; lod < 2; ++lod) {
                for (std::uint32_t part = 0; part < 8; ++part) {
                    const auto& replacement = model->parts[lod][part];
                    // The table is keyed by pointer, so a replacement shared by several parts,
                    // LODs or models gets one image, made over the gun texture of its first user.
                    if (!replacement || !replacement->image ||
                        replacement_textures.contains(replacement)) {
                        continue;
                    }
                    const std::int32_t id =
                        host_slot(weapons.gun_part_texture_id, kWeaponLibrary,
                                  "gun_part_texture_id", kLibraryNotBuilt)(handle, part, lod);
                    // Stays a default texture when the part has no id or the id lies past the
                    // cache: with 40 decoded, id 39 is found and id 40 is not.
                    Texture replaced;
                    if (id >= 0 &&
                        static_cast<std::size_t>(id) < sources.decoded_gun_textures.size()) {
                        replaced = sources.decoded_gun_textures[static_cast<std::size_t>(id)];
                    }
                    replacement_textures[replacement] = next_index(list);
                    list.push_back(host_slot(weapons.load_replacement_image, kWeaponLibrary,
                                             "load_replacement_image",
                                             kLibraryNotBuilt)(*replacement, replaced));
                }
            }
            // Stored even when none of the model's parts brought an image of its own.
            overrides[handle] = std::move(model);
        }
    }

    std::optional<std::int32_t> thermal_base;
    const std::vector<ThermalImage>& thermal = source(sources.thermal_images, "thermal image list");
    if (!thermal.empty()) {
        thermal_base = next_index(list);
        for (const ThermalImage& image : thermal) {
            // A thermal image without a texture gets the error texture, so that image n stays at
            // the thermal base plus n.
            list.push_back(image.texture ? *image.texture : error_texture(sources));
        }
    }

    // Everything was made: the tables now name the new list.
    *sources.player_lod1_indices = std::move(player_lod1);
    for (std::size_t f = 0; f < sources.figures.size(); ++f) {
        *sources.figures[f].lod1_indices = std::move(figure_lod1[f]);
    }
    if (gun_base) {
        sources.gun_texture_base = *gun_base;
        sources.gun_model_overrides = std::move(overrides);
        sources.replacement_part_textures = std::move(replacement_textures);
    }
    // An empty thermal list leaves the earlier base in place.
    if (thermal_base) sources.thermal_base = *thermal_base;
    return list;
}

}  // namespace tovik
