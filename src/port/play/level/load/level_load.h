#pragma once
// The level load of a pass: the animation graph manifests proven to come from
// the supported disc, the level's population, the containers the rest of the
// load fills and the level's terrain pieces in them.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "col5_collision.h"
#include "graph_manifest.h"
#include "level_archive_registry.h"
#include "light_table.h"
#include "moving_scene_models.h"
#include "object_damage.h"
#include "population.h"
#include "shadow_scene.h"
#include "skybox.h"
#include "solo_collision_world.h"
#include "wxm_model.h"

namespace tovik {
struct DiscImage;
}

namespace tovik::play {

// The animation graph manifests of the pass: --graph's and, when given,
// --female-graph's.
struct LevelGraphs {
    AnimationGraphManifest male;
    std::optional<AnimationGraphManifest> female;
};

// --graph (and --female-graph when not empty) checked against the supported
// disc's digest and against their members of GAMEDATA/COMMON/SKAS.HOG.
LevelGraphs check_graph_provenance(DiscImage& disc, const std::filesystem::path& graph,
                                   const std::filesystem::path& female_graph,
                                   const std::string& disc_digest);

// GAMEDATA/<level>/DATA.POP, with its bytes: the WPN, SKY and GRP readers
// find their sections in them.
struct LevelPopulation {
    std::vector<std::uint8_t> bytes;
    Population population;
};
LevelPopulation read_level_population(DiscImage& disc, const std::string& level);

// One population object's share of the level scene.
struct LevelObjectRecord {
    bool loaded = false;
    std::uint64_t first_surface = 0;
    std::uint64_t surface_count = 0;
    // Its draw record (and scene object record) among the level's.
    std::uint64_t draw_record = 0;
    std::array<std::uint8_t, 64> vertex_block{};
};

// A kind 4 or kind 6 object, lit by the level's lights.
struct LitObject {
    std::uint64_t population_index = 0;
    std::uint64_t first_material = 0;
    std::int64_t texture_group = -1;  // -1 without --textured
    std::string first_texture;        // empty for a model without textures
    std::uint32_t kind = 4;           // 4: its glow is drawn in pass 0, 6: in pass 1
    std::uint64_t draw_record = 0;    // its draw record, the frame's scene object
    std::uint64_t texture_count = 0;  // its model's textures
};

// An object's placement: its rotation rows padded with 0, then its position
// with 1 (the collision world's transform layout).
using ObjectPlacement = std::array<float, 16>;

// An NI event object whose COL entered the collision world.
struct NieCollision {
    std::uint32_t id = 0;
    std::uint64_t record = 0;    // its population index
    std::uint64_t resource = 0;  // its collision geometry handle
    std::string member;          // <base>.COL
    ColMesh collision;
};

// What the level load fills, made empty for each pass and owned by it. The
// level scene is the merged model of the terrain and the objects; the
// terrain aggregate's collision is merged beside it.
struct LevelContainers {
    WxmModel scene;
    ColMesh terrain_collision;
    SoloCollisionWorld collision;
    ColourPatchRegistry colour_patches;
    std::vector<SceneTextureBinding> texture_groups;
    std::vector<LitModelRecord> draw_records;
    std::vector<LevelObjectRecord> objects;
    std::vector<StaticReplacementRecord> replaced_models;
    // Keys (a << 16 | b) that kind-3 objects refer to.
    std::set<std::uint32_t> referenced_object_keys;
    // The shadow scene's receivers, in load order: each terrain piece filed
    // as a static receiver, each object and NI event model placed as a
    // moving instance. The level setup builds the shadow world over them.
    std::vector<ShadowReceiverInstance> shadow_receivers;
    // Per draw record: the object's placement, none for terrain.
    std::vector<std::optional<ObjectPlacement>> draw_placements;
    // Per draw record: the moving shadow receiver of a placed object or NI
    // event model, none for terrain (filed receivers).
    std::vector<std::optional<std::uint64_t>> draw_receivers;
    std::vector<std::optional<ObjectPlacement>> object_placements;
    // Per population object: its shadow receiver instance, none without a model.
    std::vector<std::optional<std::uint64_t>> object_receivers;
    // Models kept whole by object key: moving objects, lifts and the objects
    // lifts refer to.
    std::map<std::uint32_t, WxmModel> object_scenes;
    // The drawn models of those objects, which move with them.
    MovingSceneModels moving_models;
    std::map<std::uint64_t, std::uint32_t> key_of_handle;
    std::map<std::uint32_t, std::uint64_t> handle_of_key;
    std::map<std::uint32_t, std::uint64_t> lit_handle_of_key;
    std::vector<LitObject> lit_objects;
    // Each object HOG read once a pass, by container name: the registry's
    // index is the texture group of the first object that read it, under
    // which its image is kept for the texture binding.
    LevelArchiveRegistry object_archives;
    std::map<std::uint64_t, std::vector<std::uint8_t>> object_archive_images;
    // An object's texture group whose HOG an earlier object's group read
    // first: that group is its template, whose texture handles it shares.
    std::map<std::uint64_t, std::uint64_t> group_templates;

    // NI event object models (with --objects and --mission-scripts).
    std::map<std::string, std::vector<std::uint8_t>> nie_group_hogs;  // by group HOG name
    std::map<std::uint32_t, WxmBounds> nie_headers;                   // by NIE id
    std::map<std::uint32_t, WxmModel> nie_scenes;                     // by NIE id
    std::vector<NieCollision> nie_collisions;
    // Each NI event model's share of the scene, in load order: its draw
    // record (and scene object record) and its vertices in the scene.
    struct NieModelSpan {
        std::uint32_t id = 0;
        std::uint64_t record = 0;
        std::uint64_t first_vertex = 0;
        std::uint64_t vertex_count = 0;
    };
    std::vector<NieModelSpan> nie_model_spans;
    std::uint64_t nie_models = 0;
    std::uint64_t nie_beams = 0;
    std::uint64_t nie_cols_without_vertices = 0;
    std::uint64_t nie_without_col = 0;

    SkySceneTables scene_tables() {
        return {scene, terrain_collision, colour_patches, texture_groups, draw_records};
    }
};

// What the shadow scene reads of a level model: its light flags (the model
// word's low byte), one part per material with the material's flags, each
// surface under its material with the material's first pass kind, the
// declared box and the surface count. "Shadow receiver: a surface names
// material <m> of <count>" for a surface past the material list.
ShadowReceiverModel shadow_receiver_model(const WxmModel& model);
// By shadow receiver instance: whether it is a placed object's, whose
// geometry the level scene took in world space with its normals turned by
// its placement (an NI event model's normals stay its model's own).
std::vector<bool> placed_normal_receivers(const LevelContainers& containers);

// Sizes the object records to the population's objects (the containers
// start empty for each pass).
void create_level_containers(LevelContainers& level, const Population& population);

// Loads every terrain piece of the population from GAMEDATA/<level>/DATA.HOG
// into the containers, in population order.
void load_terrain_pieces(DiscImage& disc, const std::string& level, const Population& population,
                         LevelContainers& containers);

// The console address that stands for population object `index`.
constexpr std::uint64_t object_console_address(std::uint64_t index) {
    return 0xB0000000u + index;
}

// The population's placed objects from GAMEDATA/<level>/OBJECTS.HOG, in
// population order ("no_wxm" objects are skipped). Needs the referenced
// object keys. `textured`: the lit objects name their texture groups.
void load_level_objects(DiscImage& disc, const std::string& level, const Population& population,
                        LevelContainers& containers, bool textured = false);

// The console address that stands for population NI event object `index`.
constexpr std::uint64_t nie_console_address(std::uint64_t index) {
    return 0xA0000000u + index;
}

// The models of the population's kind 1, 3 and 6 NI event objects from their
// group HOGs in GAMEDATA/<level>/OBJECTS.HOG, with their reports.
void load_nie_models(DiscImage& disc, const std::string& level, const Population& population,
                     LevelContainers& containers, std::ostream& out);

// The keys of the objects that kind-3 objects refer to.
void collect_referenced_object_keys(const Population& population, LevelContainers& containers);

}  // namespace tovik::play
