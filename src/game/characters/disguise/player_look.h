#pragma once
// What a look change in play works on: the local player's appearance state
// for the level, the play session's figures with the body records a switch
// needs, and the session around them (registry, caches, combat world). The
// disguise, the body switches and the peer's figure rebuild all install
// their resolved parts through the helpers here.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "animated_character.h"
#include "appearance_manifest.h"
#include "attach_points.h"
#include "character_animation.h"
#include "character_gore.h"
#include "character_mesh_cache.h"
#include "figure_builder.h"
#include "man_sort.h"
#include "player_appearance.h"

namespace tovik {

// The combat world's hit model of an actor, as far as a look change touches
// it. The combat world stands behind this until it lands in play.
class CharacterHitModels {
public:
    virtual ~CharacterHitModels() = default;
    virtual void replace_hit_parts(std::uint64_t actor, std::vector<HitPart> parts) = 0;
    virtual void set_attach_slots(std::uint64_t actor, const AttachSet& slots) = 0;
};

// The AI controller of an NPC figure; the NPC AI stands behind this.
class FigureAiController {
public:
    virtual ~FigureAiController() = default;
};

// One figure of the play session's figure lists with the records its body
// and look changes read and replace.
struct PlayFigure {
    NpcFigure figure;  // its packed appearance is figure.appearance
    std::uint32_t key = 0;
    std::uint32_t roster_number = 0;
    std::uint64_t actor_index = 0;
    std::uint32_t costume_id = 0;
    // The packing that serves others as a costume, and whether it was written.
    AppearancePacking gobj_packing;
    bool gobj_written = false;
    std::uint8_t shape_table = 0;
    bool male_motion_set = false;
    BodyBackup body_backup;
    ManSortResult man_sort;
    std::uint8_t restored = 0;
    // The play session's own members, carried over by a rebuild.
    std::array<std::uint32_t, 3> session_words{};
    float session_float = 0.0f;
    std::int32_t session_index = 0;
    // The cached Man part sort of the drawing (classes and positions).
    std::vector<std::uint8_t> part_sort_classes;
    std::vector<std::uint64_t> part_sort_positions;
    std::optional<std::vector<HitPart>> combat_parts;
    std::unique_ptr<CharacterAnimation> animation;
    std::unique_ptr<FigureAiController> controller;
};

// The local player's appearance state for a level.
struct PlayerLook {
    BodyBackup body_backup;
    ManSortResult man_sort;
    std::uint8_t shape_table = 0;
    AnimatedCharacter* character = nullptr;
    std::vector<std::uint64_t> part_indices;
    std::vector<Texture> textures;
    std::vector<bool> textured;
    std::vector<const SkmModel*> lod1_meshes;
    std::vector<std::optional<Texture>> lod1_textures;
    std::shared_ptr<const CharacterReplacementModel> model_overrides;
    std::size_t geometry_count = 0;
    std::optional<ActorAttachModel> attach_model;
    std::string hard_mesh_name;
    std::vector<std::unique_ptr<SkmModel>> hard_mesh_models;
    const SkmModel* hard_mesh_model = nullptr;
    bool look_changed = false;
    bool wears_disguise = false;
    // 0 at level start, 1 after a switch or disguise, 2 after a restore.
    std::uint8_t body_state = 0;
};

// The level's appearance state that disguises and body switches share.
struct LookSession {
    CharacterArchives* archives = nullptr;
    // The player's appearance lookup; its cache holds the player's packing,
    // which disguises and switches rewrite in place.
    PlayerAppearanceSources player_sources;
    PlayerLook player;
    std::vector<RegistryMember> registry;
    // Present only when the registry was built.
    std::optional<DisguiseTable> disguise_table;
    // MANSORT2.TXT, read on first use in a level.
    std::vector<ManSortRecord> man_sort_table;
    std::vector<std::shared_ptr<PlayFigure>> figures;
    ScriptNpcBindings script_npcs;
    ActorLiveness actors;
    CharacterHitModels* combat = nullptr;  // absent outside combat
    CharacterModHooks mods;
    const MorphResources* morph = nullptr;
};

// Slots equal when both present bytes agree and, when present, the node bytes
// and the sixteen floats compare equal (an unordered float counts as unequal).
bool attach_slot_equal(const AttachSlot& a, const AttachSlot& b);

// The player's cached appearance, computed on first use; its packing is the
// player's own and may be rewritten.
AppearanceManifest& player_body(LookSession& session);

// The session's disc, or the mesh host's missing-service error.
const CharacterMeshHost& session_host(const LookSession& session);
CharacterArchives& session_archives(const LookSession& session);

std::vector<CharacterPart> character_parts_of(std::vector<CharacterPartMesh>&& meshes);

// Each part's combat entry: its model, LOD-1 mesh and the hit region of its
// part name in both region bytes.
std::vector<HitPart> hit_parts_of(const AnimatedCharacter& character,
                                  const std::vector<std::string>& part_names,
                                  const std::vector<const SkmModel*>& lod1_meshes);

// Points each missing LOD-1 mesh that may fall back at the character's own
// LOD-0 model of the same part.
void fill_lod1_fallbacks(const AnimatedCharacter& character, PartMeshCache& cache);

// Puts a resolved look on the player: parts, part indices, LOD-1 fallbacks,
// textures, mod overrides, the skin and the combat world's hit parts.
// `body_state` is stored; wears-disguise is set only when asked.
void install_player_look(LookSession& session, PartMeshCache&& cache,
                         std::string_view skeleton_name, std::uint8_t body_state,
                         bool wears_disguise);

// " name" for each name, as the reports list looked-up names.
std::string listed_names(const std::vector<std::string>& names);

}  // namespace tovik
