#pragma once
// The level's sky as the play session loads it: each layer's model read from
// the level archive (a mod may replace it), appended to the scene mesh like
// level geometry with its colour patches, texture binding and lit model
// record, and the layers laid out over the sky box layer's model box.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "col5_collision.h"
#include "light_table.h"
#include "sky_layers.h"
#include "static_replacement.h"
#include "wxm_model.h"

namespace tovik {

// One texture binding record per appended model.
struct SceneTextureBinding {
    std::uint64_t first_texture = 0;
    std::uint64_t texture_count = 0;
    std::string archive;
    std::shared_ptr<const void> shared;  // none for level models
    std::uint64_t first_surface = 0;
    std::uint64_t surface_count = 0;
    std::uint64_t material_count = 0;
};

// One lit model record per appended model, for the draw order's light mode.
struct LitModelRecord {
    std::uint64_t first_surface = 0;
    std::uint64_t surface_count = 0;
    std::int16_t light_mode = 0;
    std::array<float, 4> min_corner{};
    std::array<float, 4> max_corner{};
    std::uint8_t last_flag = 0;
};

// A static model a mod replaced while the list was kept.
struct StaticReplacementRecord {
    std::uint64_t material_count = 0;  // the scene's, when replaced
    std::string key;
    std::shared_ptr<const gfx::StaticReplacement> replacement;
};

// The scene tables every appended model lands in.
struct SkySceneTables {
    WxmModel& mesh;
    ColMesh& collision;
    ColourPatchRegistry& patches;
    std::vector<SceneTextureBinding>& bindings;
    std::vector<LitModelRecord>& lit_models;
};

// (disc path, member name, model in/out); the play session binds it to
// replace_sky_model.
using SkyModelReplacer =
    std::function<void(const std::vector<std::string>&, const std::string&, WxmModel&)>;
// (archive path, member name) -> the member's bytes (DiscImage::read_hog_member).
using SkyMemberReader =
    std::function<std::vector<std::uint8_t>(const std::vector<std::string>&, std::string_view)>;

struct SkyboxSources {
    std::span<const Sky> entries;
    SkyMemberReader read_member;
    std::string level_folder;
    SkyModelReplacer replace_model;
    SkySceneTables scene;
    std::ostream* summary = nullptr;  // standard output when null
};

struct Skybox {
    std::int32_t key = 0;
    std::vector<particle::SkyLayerDrift> layers;
    std::vector<std::string> layer_names;
    std::vector<WxmModel> layer_models;
    std::vector<std::uint64_t> vertex_starts;
    std::vector<std::uint64_t> material_starts;
    std::vector<std::uint64_t> surface_starts;
    std::vector<std::uint64_t> surface_counts;
};

// The keys of the scene's colour patches (the ids of the PNT lights that
// light them), in order, as the patch calls take them.
std::vector<std::uint32_t> colour_patch_keys(const WxmModel& scene);

// Asks the mods for a replacement of the member; a replacement's content
// takes the model's place and, when `kept` is given, is recorded there with
// the scene's material count.
void replace_sky_model(const std::vector<std::string>& disc_path, const std::string& member,
                       WxmModel& model, std::uint64_t scene_material_count,
                       std::vector<StaticReplacementRecord>* kept);

Skybox& build_skybox(Skybox& result, const SkyboxSources& sources, std::size_t entry_index,
                     std::int32_t environment_category);

}  // namespace tovik
