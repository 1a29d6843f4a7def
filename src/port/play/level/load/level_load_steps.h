#pragma once
// The level load's steps of a pass in their order: graph provenance, the
// population, the containers and the terrain, the objects, skies and lights
// (with --objects), the textures (with --textured), the player's look and
// body, the weapons (with --combat), the player's start, the step time, the
// NPC roster, the node graph, the dumps, the CPU partner's node check, the
// level-wide NPC AI services, the NPC part catalogues, the partner records,
// the figure builders and the AI NPC figures, the hotbox registry, the
// surveys, the actor world with the animated materials, the NPC AI's level
// links, the navigation tuning, the script NPCs and the AI actors made of
// the figures.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "actor_animation_tuning.h"
#include "actor_world_script_npcs.h"
#include "level_actor_world.h"
#include "level_body.h"
#include "level_load.h"
#include "level_material_animators.h"
#include "level_npc_figures.h"
#include "level_npc_parts.h"
#include "level_npc_services.h"
#include "level_partner.h"
#include "level_player.h"
#include "level_sky.h"
#include "level_start.h"
#include "level_surveys.h"
#include "level_textures.h"
#include "level_weapons.h"
#include "play_options.h"

namespace tovik::play {

struct LevelLoadRequest {
    DiscImage& disc;
    PlayOptions& options;
    std::string disc_digest;                       // the supported disc's SHA-256
    bool gameplay_60 = false;                      // the settled gameplay rate
    bool partner_on = false;                       // the pass's CPU partner
    const FrontendPlayerLook* frontend = nullptr;  // the pass's front end, if any
    const CharacterModHooks* mods = nullptr;       // the mods' model overrides, if any
    std::ostream& out;
    // The pass's partner count (--coop-partners, else the port settings'),
    // the co-op partners' start-node searches and, in a LAN game, the local
    // player's key.
    std::uint32_t partner_count = 1;
    CoopStartSearch coop_search;
    std::optional<std::uint32_t> lan_local_key;
    // The actor animation tuning read from --tuning before the load; the
    // player's actor takes it.
    std::optional<ActorAnimationTuning> tuning;
};

struct LevelLoad {
    std::optional<LevelGraphs> graphs;  // set first
    LevelPopulation population;
    LevelContainers containers;
    LevelSky sky;
    std::optional<LevelTextures> textures;  // with --textured
    PlayerDescription player;
    PlayerMotionSets motion;
    // The level's shared animation flag: zero at load, its address held by
    // every figure's animation (the player's from the body step on).
    std::uint32_t shared_animation_flag = 0;
    PlayerBody body;
    PlayerLod1 lod1;
    std::optional<LevelWeapons> weapons;  // with --combat
    SoloActorConfig start;
    StepTime step;
    LevelRoster roster;
    LevelNodeGraph nodes;
    bool partner_on = false;
    std::int32_t partner_only_node = -1;
    // Made after the node graph, which its route manager reads.
    LevelNpcServices npc;
    NpcPartCatalogues npc_parts;
    // In a LAN game whose mission scripts host the NPC AI; the level setup
    // hands the cache to the LAN game core.
    LevelPartCache part_cache;
    LevelPartnerRecords partners;
    // The figure builders, and the AI NPC figures in roster order when the AI
    // is hosted; the figures' parts point into the builders and the actor
    // world (made after them, so gone before them) into the figures.
    std::unique_ptr<LevelFigureBuilders> figure_builders;
    std::vector<std::shared_ptr<LevelNpcFigure>> npc_figures;
    // The boxes the level can host; the player's start carries them too.
    LevelHotboxes hotboxes;
    // A survey that ran ends the pass here: the session releases what was
    // built and exits with 0.
    LevelSurvey survey = LevelSurvey::none;
    // The player's animation (the body's) and the request's tuning, filled
    // by the player's body step.
    PlayerActorRecord player_actor;
    // Holds the level collision from here on.
    std::unique_ptr<LevelActorWorld> actors;
    // With --textured; its texture-frame animators draw from the world's
    // random state.
    std::unique_ptr<LevelMaterialAnimation> materials;
    std::uint64_t ai_actor_count = 0;
    // The NPCs' animation tuning, which the NPCs a generator spawns take too.
    ActorAnimationTuning npc_tuning;
    // With script NPCs hosted: the mission scripts' NPCs over the actor
    // world and the NPC AI, each authored NPC added as its actor is made.
    // Last, so it goes before the world and the controllers it points into.
    std::unique_ptr<ActorWorldScriptNpcs> script_npcs;
};

// Script NPCs hosted: --mission-scripts and --navigation-tuning without
// --activate-all. AI hosted: --activate-all or script NPCs hosted.
bool script_npcs_hosted(const PlayOptions& options);
bool ai_hosted(const PlayOptions& options);

std::unique_ptr<LevelLoad> load_level(const LevelLoadRequest& request);

}  // namespace tovik::play
