/*
 * Imports mod models once per key and label, and hands the cached results to the character and gun
 * loaders. A caller locks the state's mutex, refreshes the caches, calls load_replacement_model
 * for each part and then builds the queued levels of detail before unlocking.
 * load_character_model_overrides also ties morph targets to shape tables and returns lists that
 * share one part index. apply_character_replacements later walks those lists to hang images on
 * textures, taking the same mutex for the image cache.
 */
#include "model_overrides.h"

#include <exception>

#include "character_import.h"
#include "mod_texture_hook.h"
#include "morph_shapes.h"
#include "part_shape_notes.h"
#include "texture_replacement.h"

namespace tovik::mods {

namespace {

std::string mod_name_of(const ModSet& mods, const std::string& key) {
    const std::optional<ModFile> file = mods.find_model(key);
    return file && file->mod != nullptr ? file->mod->name : "?";
}

// Needs the state's mutex held and a model that has an image. Disc textures that agree on both
// flags share the texture built for the first of them.
std::shared_ptr<const Texture> cached_image(ModelReplacementState& state, const gfx::ReplacementModel& model,
                                            const Texture& disc) {
    const auto key = std::make_tuple(&model, disc.alpha, !disc.raw_alpha.empty());
    auto found = state.images.find(key);
    if (found == state.images.end())
        found = state.images.emplace(key, capped_image_texture(*model.image, disc)).first;
    return found->second;
}

}  // namespace

// The local static is built on the first call, which C++ makes thread-safe, but its contents may
// only be touched with its mutex held.
ModelReplacementState& model_replacement_state() {
    static ModelReplacementState state;
    return state;
}

// Models still held by a character or gun live on through their shared pointers. The image cache
// is keyed by raw model address, so it has to be emptied along with the models: a new model could
// otherwise land on an old address and match its entry.
void refresh_model_caches(ModelReplacementState& state) {
    const std::uint64_t now = mod_set_generation();
    if (now == state.generation) return;
    state.generation = now;
    state.models.clear();
    state.images.clear();
    state.statics.clear();
}

// A key that no mod supplies returns before the cache and leaves no entry. A refused model leaves
// a null entry, so later calls return null without a second import or log line.
std::shared_ptr<const gfx::ReplacementModel> load_replacement_model(
    const ModSet& mods, ModelReplacementState& state, const SkeletonDefinition& skeleton,
    std::string_view label, const std::string& key, std::vector<LodJob>& jobs, std::string_view suffix,
    const DiscPartShape& disc) {
    if (key.empty()) return nullptr;
    const std::optional<ModFile> file = mods.find_model(key);
    if (!file) return nullptr;
    // The import depends on the skeleton, so the same file asked for under another label or suffix
    // is imported again.
    const auto cache_key = std::make_pair(key, std::string(label) + std::string(suffix));
    if (const auto found = state.models.find(cache_key); found != state.models.end()) return found->second;
    const std::string mod = file->mod != nullptr ? file->mod->name : "?";
    std::shared_ptr<const gfx::ReplacementModel> result;
    try {
        auto model = std::make_shared<gfx::ReplacementModel>(load_character_gltf(file->path, skeleton));
        std::string line = "models/" + key + " <- " + mod + " (" + std::string(label) + ", " +
                           std::to_string(model->vertices.size()) + " vertices, " +
                           std::to_string(model->triangles.size()) + " triangles";
        if (model->image)
            line += ", image " + std::to_string(model->image->width) + "x" + std::to_string(model->image->height);
        // A model without vertices is accepted, not refused: it replaces the disc's part with
        // nothing, which hides it.
        line += model->vertices.empty() ? ", hidden)" : ")";
        mods_log(line);
        if (disc.mesh != nullptr) {
            if (const std::optional<std::string> note =
                    part_shape_note(*model, *disc.mesh, skeleton_bind_pose(skeleton), disc.bone_local))
                mods_log("models/" + key + ": " + *note);
        }
        queue_lod_job(jobs, model, key);
        // Set last, so an exception from any step above, the shape note included, leaves `result`
        // null and the model refused.
        result = std::move(model);
    } catch (const std::exception& e) {
        mods_log("models/" + key + " from " + mod + " rejected for " + std::string(label) + " (" + e.what() +
                 "); the disc's model is drawn");
    }
    state.models.emplace(cache_key, result);
    return result;
}

// `part_keys` sets the number of parts; the other spans may be shorter and count as absent past
// their end. With 5 keys and 3 tables, parts 3 and 4 have no table. Each pass pushes one element
// to every list, null or empty where nothing applies, which keeps the indices aligned.
std::shared_ptr<const CharacterReplacementModel> load_character_model_overrides(
    const SkeletonDefinition& skeleton, std::string_view label, std::span<const std::string> part_keys,
    std::span<const std::string> lod1_keys, std::span<const ShapeNameTable* const> tables,
    std::span<const SkmModel* const> disc_parts) {
    const ModSet* mods = active_mod_set();
    if (mods == nullptr || mods->model_entries.empty()) return nullptr;
    ModelReplacementState& state = model_replacement_state();
    std::lock_guard lock(state.mutex);
    refresh_model_caches(state);
    auto overrides = std::make_shared<CharacterReplacementModel>();
    std::vector<LodJob> jobs;
    const std::string shown_label(label);
    bool any = false;
    for (std::size_t i = 0; i < part_keys.size(); ++i) {
        const std::string& key = part_keys[i];
        std::shared_ptr<const gfx::ReplacementModel> model =
            load_replacement_model(*mods, state, skeleton, label, key, jobs, "",
                                   {i < disc_parts.size() ? disc_parts[i] : nullptr, false});
        const ShapeNameTable* table = i < tables.size() ? tables[i] : nullptr;
        std::vector<std::int16_t> shape_map;
        // Hidden models are left out, having no vertices for a shape to move.
        if (model && model->shapes.empty() && table != nullptr && !model->vertices.empty())
            mods_log("models/" + key + ": no morph targets; the part's " + std::to_string(table->size()) +
                     " shapes (speech, expressions, hand poses) do not move it (" + shown_label + ")");
        if (model && !model->shapes.empty()) {
            const std::string source = "models/" + key + " from " + mod_name_of(*mods, key);
            if (table != nullptr) {
                try {
                    shape_map = map_morph_shapes(*model, *table);
                    mods_log(source + ": " + std::to_string(model->shapes.size()) + " morph targets on " +
                             std::to_string(table->size()) + " shapes (" + shown_label + ")");
                } catch (const std::exception& e) {
                    mods_log(source + " rejected for " + shown_label + " (" + e.what() +
                             "); the disc's model is drawn");
                    // Drops the model for this character only. The import stays in the cache,
                    // since another caller's shape table may accept it.
                    model = nullptr;
                    shape_map.clear();
                }
            } else {
                // The model is kept and drawn unmorphed, with an empty shape map.
                mods_log(source + ": " + std::to_string(model->shapes.size()) + " morph targets not drawn (" +
                         shown_label + "'s part has no face / hand shapes)");
            }
        }
        std::shared_ptr<const gfx::ReplacementModel> lod1;
        if (i < lod1_keys.size() && !lod1_keys[i].empty()) {
            // An equal key reuses `model` as the morph check left it, so a model refused there is
            // not brought back for LOD 1. An empty LOD 1 key leaves `lod1` null even when LOD 0 is
            // replaced.
            lod1 = lod1_keys[i] != key
                       ? load_replacement_model(*mods, state, skeleton, label, lod1_keys[i], jobs, "")
                       : model;
            if (!lod1) lod1 = model;
        }
        // Has to come before the moves below, which leave both pointers null.
        any = any || model || lod1;
        overrides->lods[0].push_back(std::move(model));
        overrides->lods[1].push_back(std::move(lod1));
        overrides->shape_maps.push_back(std::move(shape_map));
        overrides->part_keys.push_back(key);
    }
    build_levels_of_detail(jobs);
    if (!any) return nullptr;
    // Atomics can be neither copied nor moved, so the vector is created at its full size, one flag
    // per part.
    overrides->shapes_logged = std::make_shared<std::vector<std::atomic<bool>>>(part_keys.size());
    return overrides;
}

// Parts whose model has no image keep the disc's texture. Where LOD 1 reuses the LOD 0 model and
// the alpha flags agree, both textures get the same cached image.
void apply_character_replacements(const CharacterModelOverrides& overrides, std::vector<Texture>& textures,
                                  std::vector<bool>& replaced,
                                  std::vector<std::optional<Texture>>& lod1_textures) {
    ModelReplacementState& state = model_replacement_state();
    std::lock_guard lock(state.mutex);
    const auto& models = overrides.lods[0];
    for (std::size_t i = 0; i < models.size() && i < textures.size(); ++i) {
        if (!models[i] || !models[i]->image) continue;
        textures[i].replacement = cached_image(state, *models[i], textures[i]);
        if (i < replaced.size()) replaced[i] = true;
    }
    const auto& lod1 = overrides.lods[1];
    for (std::size_t i = 0; i < lod1.size() && i < lod1_textures.size(); ++i) {
        if (!lod1_textures[i] || !lod1[i] || !lod1[i]->image) continue;
        lod1_textures[i]->replacement = cached_image(state, *lod1[i], *lod1_textures[i]);
    }
}

// A disc texture with a size is copied with its own fields and carries the image as `replacement`;
// its frames are dropped, so an animated texture becomes a still one. Without a size there is
// nothing to stand in for, and the image itself becomes the texture, through the capped path when
// a memory cap is set.
Texture load_replacement_image(const Image& image, const Texture& disc) {
    if (disc.width != 0 && disc.height != 0) {
        Texture copy = disc;
        copy.frames.clear();
        copy.frame_count = 1;
        copy.replacement = capped_image_texture(image, disc);
        return copy;
    }
    if (texture_memory_cap() != 0) return *capped_image_texture(image, disc);
    return build_texture_levels(image, disc);
}

}  // namespace tovik::mods
