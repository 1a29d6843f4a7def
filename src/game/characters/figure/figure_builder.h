#pragma once
// Building the play session's figures: a drawn, animated character with the
// per-part data that drawing, skinning and the attach points need. The human
// builder takes the play session's own part list, motion set and skeleton;
// the NPC builder works from an appearance manifest: motion set by skeleton,
// bone scaling, skeleton from COMMON/SKEL.HOG, parts and textures, face shape,
// mouth LOD, mod model replacements and attach points. Both finish the same
// way: first motion, default channel commands, ground anchor "flor" placed
// from the figure's placement, one step.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actor_motion_registry.h"
#include "animated_character.h"
#include "appearance_manifest.h"
#include "attach_points.h"
#include "character_gore.h"
#include "character_mesh_cache.h"
#include "root_animation.h"

namespace tovik {

// Where a figure is put: a 4x4 matrix (rows 0-2 the axes, row 3 the
// translation) and a word, the matrix used only when present.
struct FigurePlacementRecord {
    Matrix16 matrix{};
    std::uint32_t word = 0;
    bool has_matrix = false;
};

// Handed to every step of the figure's character.
struct FigureEquipmentState {
    bool flag = false;
    std::uint32_t steps = 0;
};

// The actor's attach-point model: its parts (model, LOD-1 model, classes),
// the skeleton's bind-pose node matrices and the ten attach slots, computed
// from the hard mesh when there is one.
struct ActorAttachModel {
    std::vector<HitPart> parts;
    std::vector<Matrix16> node_matrices;
    // The skeleton's inverse bind matrices, which a bullet's hit test takes
    // the parts' vertices back to the bones with.
    std::vector<Matrix16> inverse_binds;
    AttachSet slots{};
    bool slots_present = false;
};

// The mods' replacement model of a character; defined where the mods live.
struct CharacterReplacementModel;

struct CharacterOverrideRequest {
    const SkeletonDefinition* skeleton = nullptr;
    std::string_view model_name;  // the skeleton member
    std::span<const std::string> mesh_keys;
    std::span<const std::string> lod1_mesh_keys;
    std::span<const std::uint64_t> deformed_parts;
    // The parts, and the shape tables of the character's sex that their
    // replacement models' morph shapes are matched against (null: none).
    std::span<const CharacterPart> parts;
    const ShapeNameTable* face_table = nullptr;
    std::array<const ShapeNameTable*, 2> hand_tables{};
};

// A request for `parts` with the shape tables of `sex` (0 female, 1 male)
// from `morph` when it has them.
CharacterOverrideRequest character_override_request(const SkeletonDefinition* skeleton,
                                                    std::string_view model_name,
                                                    std::span<const std::string> mesh_keys,
                                                    std::span<const std::string> lod1_mesh_keys,
                                                    std::span<const std::uint64_t> deformed_parts,
                                                    std::span<const CharacterPart> parts,
                                                    const MorphResources* morph, int sex);

// The mods' part of figure building. Without mods nothing is replaced: the
// hooks stay empty.
struct CharacterModHooks {
    // The part indexes a replacement model draws deformed, for a sex index.
    std::function<std::vector<std::uint64_t>(std::span<const CharacterPartMesh>, unsigned)>
        deformed_parts;
    std::function<std::shared_ptr<const CharacterReplacementModel>(const CharacterOverrideRequest&)>
        model_overrides;
    // Attaches a replacement model's images and models to a figure's parts.
    std::function<void(const CharacterReplacementModel&, std::vector<Texture>&, std::vector<bool>&,
                       std::vector<std::optional<Texture>>&)>
        apply_replacements;
};

struct NpcFigure {
    std::string name;
    std::unique_ptr<AnimatedCharacter> character;
    FigureEquipmentState equipment;
    std::vector<bool> textured;
    std::vector<Texture> textures;
    std::vector<std::optional<Texture>> lod1_textures;
    // Null: the part has no LOD-1 form.
    std::vector<const SkmModel*> lod1_parts;
    std::vector<std::string> lod1_names;  // NPC: the loader's LOD-1 mesh keys
    std::vector<std::uint64_t> part_pair_indexes;
    std::shared_ptr<const CharacterReplacementModel> replacement_model;
    std::optional<ActorAttachModel> attach_model;
    const AnimationGraphManifest* graph = nullptr;
    const ActorMotionRegistry* registry = nullptr;
    Float4 position{0.0f, 0.0f, 0.0f, 1.0f};
    float heading = 0.0f;  // degrees
    float step_value = 0.0f;
    FigurePlacementRecord placement;
    std::uint16_t skeleton_code = 0;  // value byte, then presence byte
    AppearancePacking appearance;
    std::optional<AppearancePacking> appearance_at_build;
    std::uint8_t human = 0;
};

inline constexpr std::size_t kDefaultChannelCommands = 23;
inline constexpr std::uint32_t kFigurePartNodes = 21;

// Channels 0, 1, 5, 6, 9, 14 to 17 and 22 at 0.5, channel 21 at 1, the rest
// at 0, each set now.
std::array<AnimationChannelCommand, kDefaultChannelCommands> default_channel_commands();
// The same commands under the name the level start, revive and the GUI
// figures use for them (the default actor model context).
inline std::array<AnimationChannelCommand, kDefaultChannelCommands> default_actor_context() {
    return default_channel_commands();
}

// The placement's matrix as a rotation and translation when it has one, else
// the heading's turn about z at the position.
RootTransform placement_ground_pose(const std::array<float, 3>& position, float heading,
                                    const FigurePlacementRecord& placement);

// The parts with their bind pose and, with a hard mesh, the ten attach slots.
std::optional<ActorAttachModel> make_actor_attach_model(const SkeletonDefinition& skeleton,
                                                        std::vector<HitPart> parts,
                                                        const SkmModel* hard_mesh,
                                                        std::span<const Matrix16> bone_scales);

struct FaceShapeChoice {
    std::uint8_t index = 0;
    bool deformed = false;
};

// The base shape's place in the sex's shape table: deformed unless it is
// "SHAPE_BASE"; index 0, not deformed, when the table lacks it. A sex index
// above 1 has no shape table (std::out_of_range naming the NPC).
FaceShapeChoice choose_face_shape(const MorphResources& morph, int sex_index,
                                  std::string_view base_shape, std::string_view npc_key);

// What both builders share from the play session.
struct FigureFinish {
    std::string first_motion;
    const AnimationClipLibrary* clips = nullptr;
    float step_value = 0.0f;
};

struct HumanFigureBuilder {
    std::function<std::vector<std::uint8_t>(const HogPath&, std::string_view)> read_member;
    const AnimationGraphManifest* graph = nullptr;
    const ActorMotionRegistry* registry = nullptr;
    // (archive, member) under GAMEDATA/COMMON.
    std::vector<std::pair<std::string, std::string>> part_list;
    std::shared_ptr<const SkeletonDefinition> skeleton;
    std::vector<Texture> textures;
    std::vector<bool> textured;
    std::vector<std::optional<Texture>> lod1_textures;
    std::vector<const SkmModel*> lod1_parts;
    // The character the LOD-1 pointers may point into.
    const AnimatedCharacter* template_character = nullptr;
    const MorphResources* morph = nullptr;
    unsigned sex_index = 0;
    std::shared_ptr<const CharacterReplacementModel> replacement_model;
    bool attach_models = false;
    std::vector<SkmModel> hard_meshes;  // the first is used
    std::uint64_t parts_built = 0;
    std::uint16_t skeleton_code = 0;
    FigureFinish finish;
};

struct HardMeshOverride {
    std::string key;  // the hard part's key it replaces
    HogPath archive;
    std::string member;
};

struct NpcFigureBuilder {
    const CharacterMeshHost* host = nullptr;
    CharacterArchives* archives = nullptr;
    const AnimationGraphManifest* male_graph = nullptr;
    const ActorMotionRegistry* male_registry = nullptr;
    // Null without --female-graph.
    const AnimationGraphManifest* female_graph = nullptr;
    const ActorMotionRegistry* female_registry = nullptr;
    std::set<std::string> resident_bon_names;
    HogPath bon_archive;
    HogPath skeleton_archive{"GAMEDATA", "COMMON", "SKEL.HOG"};
    const MorphResources* morph = nullptr;
    CharacterModHooks mods;
    bool attach_models = false;
    std::vector<HardMeshOverride> hard_mesh_overrides;
    std::set<std::string> resident_hard_meshes;
    HogPath hard_mesh_archive;
    std::vector<std::unique_ptr<SkmModel>> loaded_hard_meshes;
    std::uint64_t parts_built = 0;
    FigureFinish finish;
};

NpcFigure build_animated_character(HumanFigureBuilder& builder, std::string_view name,
                                   const std::array<float, 3>& position, float heading,
                                   const FigurePlacementRecord& placement);

// Empty when the manifest lists no part pairs or none of its parts is found.
std::optional<NpcFigure> build_npc_figure(NpcFigureBuilder& builder,
                                          const AppearanceManifest& manifest, std::string_view key,
                                          std::string_view name,
                                          const std::array<float, 3>& position, float heading,
                                          const FigurePlacementRecord& placement);

}  // namespace tovik
