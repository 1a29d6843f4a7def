#pragma once
// The level's AI NPC figures and the AI actors made of them: the figure
// builders (one for NPC records, one for figures that wear the player's body),
// the registry of the player's parts that NPC looks may share, a drawn and
// animated figure for every AI record of the roster when the AI is hosted,
// and the AI actor of each figure with its animation adapter and its NPC AI
// controller, in roster order.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "actor_animation_tuning.h"
#include "actor_world.h"
#include "appearance_manifest.h"
#include "character_animation.h"
#include "character_mesh_cache.h"
#include "figure_builder.h"
#include "level_actor_world.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_node_graph.h"
#include "npc_roster.h"
#include "population.h"
#include "solo_actor_records.h"

namespace tovik {
struct DiscImage;
}

namespace tovik::play {

struct LevelNpcServices;
struct NpcPartCatalogues;
struct NpcPartStatistics;
struct LevelPartnerRecords;
struct PlayerDescription;
struct PlayerBody;
struct PlayerLod1;
struct PlayerMotionSets;
struct LevelGraphs;

// One AI NPC figure of the level. The figure step fills the identity, the
// drawn figure and its placement; the actor step the animation adapter, the
// AI controller and the actor handle.
struct LevelNpcFigure {
    enum class Kind { npc, partner, remote_human };
    Kind kind = Kind::npc;
    std::uint64_t identity = 0;  // the roster record's
    NpcFigure figure;
    // The population record's health and armour words (record 0's for
    // partners and remote humans), then the lower bound.
    SoloActorPopulationParameters parameters;
    float lower_bound = std::numeric_limits<float>::lowest();
    std::int32_t start_node = -1;
    std::uint32_t actor_id = 0;
    // An ordinary NPC starts at its record's basis and position.
    std::optional<std::array<float, 16>> start_transform;
    std::unique_ptr<CharacterAnimation> animation;
    std::unique_ptr<NpcAiController> controller;
    std::optional<std::uint64_t> actor;
    // Made by a generator's spawn: its controller is not loaded with the
    // level, so its generator releases it and no script resets it.
    bool spawned = false;
};

// The figure builders of a level and what they share: the character mesh
// services over the disc, the part archives' member lists (with the AI
// hosted, the player's parts registered as resident ones and their textures
// in the texture map),
// the NPC looks of the level's SKL.HOG and the morph table cache. They point
// into each other, so the record never moves once made.
struct LevelFigureBuilders {
    CharacterMeshHost host;
    CharacterArchives archives;
    std::unique_ptr<MorphTableCache> morph_tables;
    std::vector<RegistryMember> looks;
    NpcFigureBuilder npc;
    HumanFigureBuilder human;
};

// What the builders are made from; every referent outlives them.
struct FigureBuilderSources {
    DiscImage& disc;
    const std::string& level;
    const NpcPartCatalogues& catalogues;
    const LevelNpcServices& npc;  // the looks of SKL.HOG (AI hosted)
    const LevelGraphs& graphs;
    const PlayerMotionSets& motion;
    const PlayerDescription& player;
    const PlayerBody& body;
    const PlayerLod1& lod1;
    const CharacterModHooks& mods;
    const std::string& motion_name;             // --motion
    bool combat = false;                        // --combat: figures get attach models
    std::optional<std::uint8_t> skeleton_code;  // the player's start record's
    float step_time = 1.0f / 60.0f;             // a new figure's first step
    std::ostream& out;
};
std::unique_ptr<LevelFigureBuilders> make_level_figure_builders(
    const FigureBuilderSources& sources);

// The player's parts from COMMON/MANSKM.HOG as resident parts (key, member
// and, when the archive has it, the LOD 1 member) and their textures with
// their LOD 1 textures in the texture map, in part order.
void register_player_parts(CharacterArchives& archives, const PlayerDescription& player);

// The figure of an ordinary NPC record: its look is the SKL.HOG member named
// by its model, placed at its spawn with its basis as the start transform.
// None when the look lists no parts. The builders' errors pass through.
std::shared_ptr<LevelNpcFigure> build_level_npc_figure(LevelFigureBuilders& builders,
                                                       const NpcRosterEntry& entry,
                                                       const Population& population);

struct LevelFigureRequest {
    LevelFigureBuilders& builders;
    const std::vector<NpcRosterEntry>& roster;
    const Population& population;
    const NpcNodeGraph& nodes;
    const LevelPartnerRecords& partners;
    float start_yaw_degrees = 0.0f;  // the player's
    bool activate_all = false;
    std::ostream& out;
};

// Step one of the figures, for every AI record of the roster in order, and
// the two report lines. The statistics take the builders' counts.
std::vector<std::shared_ptr<LevelNpcFigure>> build_level_npc_figures(
    const LevelFigureRequest& request, NpcPartStatistics& statistics);

// The parts of the figures that draw a LOD 1 mesh of their own.
std::uint64_t count_own_lod1_parts(std::span<const std::shared_ptr<LevelNpcFigure>> figures);

// The figures' actor ids, which the hotbox registry's NPC set takes.
std::vector<std::uint32_t> figure_actor_ids(
    std::span<const std::shared_ptr<LevelNpcFigure>> figures);

// What an AI actor is made with.
struct NpcActorServices {
    // Its world takes the actors; its AI actor list, which the movement
    // order reads, takes each actor with its controller's AI component.
    LevelActorWorld& level;
    NpcAiSystem& ai;
    const NpcNodeGraph& nodes;
    const AnimationClipLibrary& clips;  // the level's shared clip map
    const std::string& motion;          // --motion
    const std::uint32_t& shared_animation_flag;
    const ActorAnimationTuning& tuning;  // the NPC animation tuning
    float step_time = 1.0f / 60.0f;      // the level's world step
};

// The figure's character animation over its body, the level's clips and
// --motion, replacing any it held; "AI actors: NPC record <n> has no
// animated figure" for a figure without its body.
void give_npc_animation(LevelNpcFigure& figure, const NpcActorServices& services);

// The figure of a look (its appearance manifest and variant, -1 the whole
// look) placed at a 4x4 transform, row 3 the position; none when the look
// lists no parts. Nothing else of the figure is filled.
std::shared_ptr<LevelNpcFigure> build_placed_npc_figure(LevelFigureBuilders& builders,
                                                        const std::string& manifest_name,
                                                        std::int32_t serial,
                                                        const std::string& label, float yaw_degrees,
                                                        const std::array<float, 16>& transform);

// Makes the figure's animation adapter and AI controller (which draws from
// the world's random state; partners and remote humans leave the state as
// they found it), adds the figure as an inactive AI actor and starts its
// --motion. Answers the actor handle, also kept in the figure.
std::uint64_t add_npc_actor(LevelNpcFigure& figure, const NpcActorServices& services);

// A returning LAN client's new figure (001b8130): the human body of its
// leaver's record under `name` at `position` with the leaver's heading, its
// record words, node and key, added as an AI actor as every NPC is (its
// controller draws nothing from the world's random sequence). The leaver
// must be a remote human's figure; the caller keeps the new one for the
// world's life.
std::shared_ptr<LevelNpcFigure> build_returning_human_actor(LevelFigureBuilders& builders,
                                                            const NpcActorServices& services,
                                                            const LevelNpcFigure& leaver,
                                                            const std::string& name,
                                                            const std::array<float, 3>& position);

// What a generator's spawn gives the NPC it makes.
struct SpawnedNpcLook {
    std::string manifest;     // the GEN record's appearance manifest name
    std::int32_t serial = 0;  // the manifest's variant
    std::string label;        // "Spawned NPC 0x... (generator ...)"
    std::array<float, 3> position{};
    float yaw_degrees = 0.0f;
    // Rows 0 to 2 of the start transform (row 3 is the position); none
    // keeps the figure's own rotation.
    std::optional<std::array<std::array<float, 4>, 3>> basis;
    std::int32_t node = -1;  // its spawn node
    std::uint32_t key = 0;   // its network key, the controller's actor ID
    std::uint32_t health = 0;
};

// The figure and inactive AI actor of an NPC a generator spawns: no
// population record (identity -1), the spawn's health with the lowest
// finite lower bound. None when the look lists no parts.
std::shared_ptr<LevelNpcFigure> build_spawned_npc_actor(LevelFigureBuilders& builders,
                                                        const NpcActorServices& services,
                                                        const SpawnedNpcLook& look);

// Every AI record in roster order: a record without a figure draws once from
// the world's random state, a figure becomes an AI actor and is handed to
// `added` (when set) right after its controller and actor are made. Answers
// the number of actors added.
using NpcActorAdded = std::function<void(const NpcRosterEntry& entry, LevelNpcFigure& figure)>;
std::uint64_t add_level_npc_actors(std::span<const NpcRosterEntry> roster,
                                   std::span<const std::shared_ptr<LevelNpcFigure>> figures,
                                   const NpcActorServices& services,
                                   const NpcActorAdded& added = {});

}  // namespace tovik::play
