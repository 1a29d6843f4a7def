#pragma once
// The mods' replacement models of a character's parts: each part's model
// found by its key among the Mod set's models/ entries, imported once per
// skeleton label through a process-wide cache that is emptied when another
// Mod set is installed, its morph shapes checked against the part's shape
// table, and its base-colour image attached to the part's texture. Every
// model, refusal and morph decision goes to the mods log; a refused model
// leaves the disc's part in place.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "levels_of_detail.h"
#include "mod_set.h"
#include "morph_resources.h"
#include "png_image.h"
#include "replacement_model.h"
#include "static_replacement.h"
#include "skeleton_definition.h"
#include "skm_model.h"
#include "tdx_texture.h"

namespace tovik::mods {

struct ModelReplacementState {
    std::mutex mutex;  // guards everything below
    std::uint64_t generation = 0;
    // (part key, label + suffix) to the imported model, or null when refused.
    std::map<std::pair<std::string, std::string>, std::shared_ptr<const gfx::ReplacementModel>> models;
    // (model, the disc texture's alpha flag, whether it has raw alpha planes).
    std::map<std::tuple<const gfx::ReplacementModel*, bool, bool>, std::shared_ptr<const Texture>> images;
    // Static level models by key, or null when refused.
    std::map<std::string, std::shared_ptr<const gfx::StaticReplacement>> statics;
};

// The disc's part a replacement stands for, to note a model exported turned
// or at another scale against it (bone-local: a gun's part).
struct DiscPartShape {
    const SkmModel* mesh = nullptr;
    bool bone_local = false;
};

ModelReplacementState& model_replacement_state();
// With the state's mutex held: empties the caches when the Mod set
// generation changed since they were filled.
void refresh_model_caches(ModelReplacementState& state);
// With the state's mutex held: the cached or newly imported model of `key`
// for `label` + `suffix`; null for an empty key, a key no mod replaces, or a
// model that was refused (logged once). With `disc` a newly imported model
// turned or scaled against that part gets one more line saying so.
std::shared_ptr<const gfx::ReplacementModel> load_replacement_model(
    const ModSet& mods, ModelReplacementState& state, const SkeletonDefinition& skeleton,
    std::string_view label, const std::string& key, std::vector<LodJob>& jobs, std::string_view suffix,
    const DiscPartShape& disc = {});
// The overrides of one character (as the figure builders hold them), or null
// when no part is replaced (no lock
// is taken without an active Mod set with model entries). `tables` holds per
// part the shape table its shapes match, or null; `disc_parts` the disc's
// part meshes, one per key where known, for the shape notes.
std::shared_ptr<const CharacterReplacementModel> load_character_model_overrides(
    const SkeletonDefinition& skeleton, std::string_view label, std::span<const std::string> part_keys,
    std::span<const std::string> lod1_keys, std::span<const ShapeNameTable* const> tables,
    std::span<const SkmModel* const> disc_parts = {});
// Hangs each replaced part's image on its texture (level 0, setting its bit
// in `replaced`) and on its level 1 texture.
void apply_character_replacements(const CharacterModelOverrides& overrides, std::vector<Texture>& textures,
                                  std::vector<bool>& replaced,
                                  std::vector<std::optional<Texture>>& lod1_textures);
// A texture for one replacement image standing for `disc`.
Texture load_replacement_image(const Image& image, const Texture& disc);

}  // namespace tovik::mods
