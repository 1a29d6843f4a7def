#pragma once
// A small level for the look-change tests: a disc image made by xorriso with
// the common character archives, MANSORT2.TXT and the skeletons; a male
// player built from the registry's PLAYER look with an attach model on its
// hard mesh; two disguises and a costume NPC.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "actor_motion_registry.h"
#include "animation_clip.h"
#include "figure_builder.h"
#include "mesh_fixtures.h"
#include "player_look.h"

namespace tovik::look_test {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A packed male look: bone preset BONENOSCALE, shape SHAPE_BASE, the hard
// mesh, MALE.SKEL and the pairs.
AppearancePacking male_look(const std::string& hard_mesh, const Pairs& pairs,
                            const std::string& shape = "SHAPE_BASE");

inline const Pairs kPlayerPairs = {{"1HEAD_FAC_PLAI0", "1HEAD_FAC_PLAI0"},
                                   {"1SHIR_TEE_BLUE0", "1SHIR_TEE_BLUE0"},
                                   {"1LEGS_JEA_BLUE0", "1LEGS_JEA_BLUE0"}};
inline constexpr std::uint32_t kCostumeId = 7;
inline constexpr std::uint64_t kCostumeActor = 5;

// Records what a look change gives the combat world.
class RecordingHitModels final : public CharacterHitModels {
public:
    void replace_hit_parts(std::uint64_t actor, std::vector<HitPart> parts) override {
        replaced.emplace_back(actor, std::move(parts));
    }
    void set_attach_slots(std::uint64_t actor, const AttachSet& set) override {
        slots.emplace_back(actor, set);
    }
    std::vector<std::pair<std::uint64_t, std::vector<HitPart>>> replaced;
    std::vector<std::pair<std::uint64_t, AttachSet>> slots;
};

struct LookLevel {
    LookLevel();
    LookLevel(const LookLevel&) = delete;
    LookLevel& operator=(const LookLevel&) = delete;

    // Everything printed since the last call.
    std::string take_printed();
    // A figure of the level built from a look.
    NpcFigure build_figure(const AppearanceManifest& manifest, const std::string& name);
    // An NPC whose packing serves a costume: by default COSTUME's, as
    // costume 7 on actor 5.
    std::shared_ptr<PlayFigure> add_costume_npc(const std::string& look = "COSTUME",
                                                std::uint32_t costume_id = kCostumeId,
                                                std::uint64_t actor = kCostumeActor);
    PlayFigure& costume_npc() { return *session.figures.at(0); }

    std::unique_ptr<mesh_test::MeshDisc> disc;
    std::unique_ptr<mesh_test::CountingHost> host;
    MorphResources morph;
    std::unique_ptr<MorphTableCache> tables;
    CharacterArchives archives;
    AnimationGraphManifest male;
    ActorMotionRegistry male_registry;
    AnimationClipLibrary clips;
    NpcFigureBuilder builder;
    PlayerAppearanceCache player_cache;
    std::vector<std::uint64_t> player_part_indices;
    NpcFigure player;
    std::vector<std::uint64_t> deleted_actors;
    LookSession session;
};

// The level's registry keys: DISGUISE_GUARD (a vest hard mesh and a
// uniform), DISGUISE_SAME (the player's own legs and hard mesh), FACE_BASE and
// FACE_NEUTRAL (a morphed face whose base shape is SHAPE_BASE or NEUTRAL),
// PLAYER and COSTUME (a red shirt).
std::vector<RegistryMember> level_registry();

}  // namespace tovik::look_test
