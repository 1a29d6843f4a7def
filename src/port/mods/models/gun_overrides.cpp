/*
 * Finds which of a gun's parts the mods replace, imports their models and turns them into draws,
 * skinned meshes or flat vertex lists. load_gun_model_overrides matches keys first, then imports
 * under the mutex of the cache state that the character and static loaders also use. It stores the
 * bind positions beside the models, because the palette built at draw time has to undo the same
 * bind the models were imported with. The preview cache functions take no lock and work on a map
 * their caller owns.
 */
#include "gun_overrides.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "character_replacements.h"
#include "gun_model_records.h"
#include "gun_part_decode.h"
#include "levels_of_detail.h"
#include "mod_resolve.h"
#include "mod_set.h"
#include "model_overrides.h"

namespace tovik::mods {

namespace {

// %a writes the float's exact value in hexadecimal, so bind poses that differ only in the last bit
// still give different text, where a rounded decimal could merge them.
std::string hex_float(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(value));
    return text;
}

}  // namespace

std::vector<gfx::SkinPaletteEntry> gun_bone_palette(const GunModelOverrides& overrides,
                                                    const std::array<ConsoleMatrix, 11>& bones) {
    return gun_bone_palette(overrides.bone_positions, bones);
}

// Slots that are null in `overrides.models` stay null in the result. When LOD 1 fell back to LOD
// 0's model, parts[0][p] and parts[1][p] end up as the same pointer and the image is copied once.
std::shared_ptr<const GunPartReplacements> gun_part_replacements(
    const GunModelOverrides& overrides) {
    auto replaced = std::make_shared<GunPartReplacements>();
    // A model shared between the LODs (or parts) is one replacement part.
    std::map<const gfx::ReplacementModel*, std::shared_ptr<const GunReplacementPart>> made;
    for (std::size_t lod = 0; lod < 2; ++lod) {
        for (std::size_t p = 0; p < 8; ++p) {
            const auto& model = overrides.models[lod][p];
            if (!model) continue;
            // operator[] inserts a null entry the first time a model is met, and the reference
            // lets the block below fill it in place.
            auto& part = made[model.get()];
            if (!part) {
                auto fresh = std::make_shared<GunReplacementPart>();
                fresh->model = model;
                if (model->image) fresh->image = std::make_shared<const Image>(*model->image);
                fresh->bone_positions = overrides.bone_positions;
                part = std::move(fresh);
            }
            replaced->parts[lod][p] = part;
        }
    }
    return replaced;
}

// `library` is captured by reference, so it must outlive every use of load_overrides.
void fill_gun_override_services(WeaponModelTextures& services, const WeaponModelLibrary& library) {
    services.load_overrides =
        [&library](std::uint32_t handle,
                   std::string_view level) -> std::shared_ptr<const GunPartReplacements> {
        const auto overrides =
            load_gun_model_overrides(library.model(handle), library.model_parts(handle), level);
        if (!overrides) return nullptr;
        return gun_part_replacements(*overrides);
    };
    services.load_replacement_image = [](const GunReplacementPart& part, const Texture& disc) {
        // A replacement model may come without an image, which leaves part.image null, so callers
        // have to test for it before asking for the texture.
        if (!part.image) {
            throw std::runtime_error("Mods: a replacement gun part without an image.");
        }
        return load_replacement_image(*part.image, disc);
    };
}

// The draw keeps the address of `model`, not a share in it, so the model must stay alive as long
// as the draw is used.
gfx::ReplacementDraw gun_replacement_draw(const GunModelOverrides& overrides,
                                          const gfx::ReplacementModel& model,
                                          const std::array<ConsoleMatrix, 11>& bones) {
    return gfx::ReplacementDraw{&model, gun_bone_palette(overrides, bones), nullptr};
}

void set_replacement_bone_palette(const GunModelOverrides& overrides,
                                  const std::array<ConsoleMatrix, 11>& bones,
                                  const gfx::ReplacementModel& model, SkmMesh& mesh) {
    skin_replacement_into(gun_replacement_draw(overrides, model, bones), mesh);
}

// Expects a mesh that is already posed. Colours are worked out per vertex first, so a vertex
// shared by several triangles is lit once; 4 vertices and 2 triangles need 4 lightings and give 6
// output vertices.
std::vector<FigureVertex> gun_part_vertex_list(const SkmMesh& mesh, const LightRig& rig, bool unlit,
                                               std::int32_t unlit_value, std::int32_t alpha) {
    std::vector<std::array<std::int32_t, 3>> colours(mesh.vertices.size());
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        const auto& vertex = mesh.vertices[v];
        colours[v] = unlit ? std::array<std::int32_t, 3>{unlit_value, unlit_value, unlit_value}
                           : light_vertex_colour(rig, {vertex[4], vertex[5], vertex[6]}, 255);
    }
    std::vector<FigureVertex> out;
    out.reserve(mesh.triangles.size() * 3);
    for (const auto& triangle : mesh.triangles) {
        for (const std::int32_t corner : triangle) {
            // `colours` is as long as `mesh.vertices`, so this one test covers both lookups below.
            if (corner < 0 || static_cast<std::size_t>(corner) >= mesh.vertices.size()) {
                throw std::out_of_range("gun part vertex " + std::to_string(corner) +
                                        " outside the mesh");
            }
            const auto& vertex = mesh.vertices[static_cast<std::size_t>(corner)];
            const auto& c = colours[static_cast<std::size_t>(corner)];
            out.push_back(FigureVertex{vertex[0], vertex[1], vertex[2], 1.0f, c[0], c[1], c[2],
                                       alpha, vertex[8] + 2048.0f, vertex[9] + 2048.0f, 1.0f,
                                       0.0f});
        }
    }
    return out;
}

// The map is keyed by model alone and holds one pose per model, so the bones, flag and alpha must
// be compared too. Bones are compared byte for byte: the smallest change is a miss and the caller
// has to build the list again.
const GunPreviewEntry* find_cached_gun_model(const GunPreviewCache& cache,
                                             const gfx::ReplacementModel* model,
                                             const std::array<ConsoleMatrix, 11>& bones,
                                             bool all_flare, std::int32_t alpha) {
    const auto it = cache.find(model);
    if (it == cache.end()) return nullptr;
    const GunPreviewEntry& entry = it->second;
    if (entry.all_flare != static_cast<std::uint8_t>(all_flare) || entry.alpha != alpha ||
        std::memcmp(entry.bones.data(), bones.data(), sizeof bones) != 0) {
        return nullptr;
    }
    return &entry;
}

// Overwrites the model's earlier pose. The returned reference survives later insertions, as
// std::map does not move its nodes, but its contents change with the next call for the same model.
const GunPreviewEntry& cache_gun_model(GunPreviewCache& cache, const gfx::ReplacementModel* model,
                                       GunPreviewEntry entry) {
    GunPreviewEntry& slot = cache[model];
    slot = std::move(entry);
    return slot;
}

// Goes from cheap to costly: keys are matched against the Mod set without the lock, the skeleton
// is read only once a key matched, and models are imported last.
std::shared_ptr<const GunModelOverrides> load_gun_model_overrides(const GunModel& model,
                                                                  std::span<const std::uint8_t> hog,
                                                                  std::string_view level) {
    const ModSet* mods = active_mod_set();
    if (mods == nullptr || mods->model_entries.empty()) return nullptr;
    const std::string gun = gun_model_name(model);
    // The byte at 0x40C is the part count. It is checked with gun_byte_written before it is read,
    // and cut to the eight slots of the arrays: 11 becomes 8.
    if (gun.empty() || !gun_byte_written(model, 0x40C)) return nullptr;
    const std::size_t count = std::min<std::size_t>(gun_raw_byte(model, 0x40C), 8);

    std::vector<std::string> containers;
    // Order matters: the search below stops at the first archive with a matching key, so a level's
    // own replacement wins over the common one.
    if (!level.empty()) containers.push_back("GAMEDATA/" + upper_ascii(level) + "/WPN.HOG");
    containers.push_back("GAMEDATA/COMMON/WPNHOG.HOG");
    auto overrides = std::make_shared<GunModelOverrides>();
    overrides->gun = gun;

    bool found = false;
    for (std::size_t lod = 0; lod < 2; ++lod) {
        for (std::size_t p = 0; p < count; ++p) {
            const std::string member = gun_part_member(model, hog, p, lod);
            if (member.empty()) continue;
            for (const std::string& container : containers) {
                const std::string key = gun_part_model_key(container, gun, member);
                if (mods->model_entries.find(key) == mods->model_entries.end()) continue;
                overrides->keys[lod][p] = key;
                found = true;
                break;
            }
        }
    }
    if (!found) return nullptr;

    SkeletonDefinition skeleton;
    std::vector<SkeletonBindBone> bind;
    try {
        skeleton = gun_skeleton(model);
        bind = skeleton_bind_pose(skeleton);
    } catch (const std::exception& e) {
        // Without a skeleton no model can be imported, so each key that matched gets its own
        // refusal line.
        for (const auto& row : overrides->keys) {
            for (const std::string& key : row) {
                if (key.empty()) continue;
                mods_log("models/" + key + " rejected for " + gun +
                         ".HOG (the gun's bones are not readable: " + e.what() +
                         "); the disc's model is drawn");
            }
        }
        return nullptr;
    }
    // The bind translations become part of the model cache key, so guns of one name whose bones
    // rest elsewhere do not share an import. A bone at (1.5, 0, -2) adds its three values in
    // hexadecimal, closed by a semicolon.
    std::string suffix = "#";
    for (std::size_t i = 0; i < bind.size(); ++i) {
        const auto& m = bind[i].bind;
        suffix += hex_float(m[12]) + "," + hex_float(m[13]) + "," + hex_float(m[14]) + ";";
        // The suffix takes in every bone, but only eleven positions are kept; with fewer bones the
        // remaining ones stay zero.
        if (i < 11) overrides->bone_positions[i] = {m[12], m[13], m[14]};
    }

    ModelReplacementState& state = model_replacement_state();
    // Held until the function returns, as refresh_model_caches and load_replacement_model both
    // need the mutex.
    std::lock_guard lock(state.mutex);
    refresh_model_caches(state);
    std::vector<LodJob> jobs;
    const std::string label = gun + ".HOG";
    bool any = false;
    for (std::size_t lod = 0; lod < 2; ++lod) {
        for (std::size_t p = 0; p < count; ++p) {
            // The disc's part, to note a replacement turned or scaled
            // against it; a part the decoder refuses is noted against nothing.
            std::optional<GunPartMesh> disc;
            if (!overrides->keys[lod][p].empty()) {
                try {
                    disc = decode_gun_part(model, hog, p, static_cast<std::int64_t>(lod));
                } catch (const std::exception&) {
                }
            }
            auto loaded = load_replacement_model(*mods, state, skeleton, label, overrides->keys[lod][p], jobs,
                                                 suffix, {disc ? &disc->model : nullptr, true});
            // LOD 0 is finished by now, so a part whose LOD 1 model is absent or refused reuses
            // the LOD 0 one. It does not work the other way: with only LOD 1 replaced, LOD 0 stays
            // null.
            if (!loaded && lod == 1) loaded = overrides->models[0][p];
            any = any || loaded != nullptr;
            overrides->models[lod][p] = std::move(loaded);
        }
    }
    // Cached models queue no job, so this covers just the models imported by this call, before the
    // lock lets another loader take them from the cache.
    build_levels_of_detail(jobs);
    if (!any) return nullptr;
    return overrides;
}

}  // namespace tovik::mods
