#pragma once
// The level's particle effects and NI event objects under the mission
// scripts: the particle asset library over COMMON/PAR.HOG with the
// population's PLR emitters, with --weapon-models the effect table of
// COMMON/SPECFX.HOG and what the level derives from it (wound effect IDs,
// the water sink's textures, the vision noise and flares); then the NIE
// kind-2 particle assets, the material effects, the particle world itself
// and the NI event world built from the population and its host record.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "actor_event_callbacks.h"
#include "effect_service.h"
#include "ni_event_world.h"
#include "npc_roster.h"
#include "particle_assets.h"
#include "play_particle_state.h"
#include "population.h"
#include "script_object_positions.h"
#include "simulation_script_world.h"
#include "tdx_texture.h"
#include "world_los.h"

namespace tovik {
struct DiscImage;
class ActorWorld;
class GameSoundManager;
class MaterialPropertyTable;
class MissionScriptHost;
class WeaponDatabase;
}  // namespace tovik

namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play {

struct PlayOptions;

// The vision noise texture and the flare handles the level's vision modes
// and the GOB glows draw with.
struct LevelVisionTextures {
    std::int32_t noise = -1;
    std::string noise_member;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frames = 0;
    // The decoded noise with its animation frames, which the goggle views
    // tile over the screen.
    Texture image;
    std::array<std::int32_t, 9> flares{};
};

// What the particle steps make, in their order. The particle state is made
// first with a world of no definitions; the world is given the library's
// definitions once every asset the level asks for is loaded, since it
// refers to them and they must not move after that.
struct LevelMissionEffects {
    LevelMissionEffects() = default;
    LevelMissionEffects(const LevelMissionEffects&) = delete;
    LevelMissionEffects& operator=(const LevelMissionEffects&) = delete;
    // Takes the water sink off the actor world, which outlives it.
    ~LevelMissionEffects();

    std::set<std::string> par_members;  // upper case
    std::unique_ptr<ParticleAssetLibrary> library;
    std::unique_ptr<PlayParticleState> particles;
    std::size_t plr_unresolved = 0;

    // With --weapon-models: SPECFX.HOG, the effect table in the particle
    // state and what the level derives from it.
    std::optional<std::set<std::string>> specfx_members;  // upper case
    // The same names as SPECFX.HOG's index lists them: the effect table's
    // texture names match only these.
    std::set<std::string> specfx_listed;
    bool effect_table = false;
    WoundEffectIds wounds{-1, -1, -1, -1, 0};
    // The particle effect service the water sink and the actors spawn
    // through, with the number of components they created.
    EffectService effect_service;
    std::uint64_t spawned_components = 0;
    std::unique_ptr<PlayWaterSink> water;
    std::vector<WaterEffectRequest> water_requests;
    ActorWorld* water_world = nullptr;  // the world that holds the sink
    // The water effects the steps have printed, for the level's end.
    std::uint64_t water_total = 0;
    std::optional<LevelVisionTextures> vision;

    std::size_t nie_unresolved = 0;
    std::uint64_t material_requests = 0;

    // The session's sound manager slot: the sound layer fills it after the
    // NI event world exists, and the world's sound member reads it per call.
    GameSoundManager* sound_manager = nullptr;
    NiEventWorldHost host;
    std::unique_ptr<NiEventWorld> ni_world;
    // Where the NI event world's blasts go once the combat session's
    // explosion world exists (`link_nie_blasts`); empty before and after
    // the combat, when they refuse as without --combat.
    std::function<void(const NiBlastRecord&)> combat_blast;
    // The script world given the NI services, which outlives this record.
    SimulationScriptWorld* script_world = nullptr;
    // The scripts' object positions, which read the NI event world: last,
    // so they go first.
    std::unique_ptr<LevelObjectPositions> object_positions;
};

// The water of one world step, with or without combat: the actor world's
// water effects advance by the step's dt, then each start or stop the sink
// recorded during the step prints "Water effect start (001ca0e0) at frame
// ..." (or "stop (001ca210)") with its slot and actor, and the record is
// emptied into the running total.
void step_level_water(ActorWorld& world, std::vector<WaterEffectRequest>& records,
                      std::uint64_t& total, float dt, std::uint32_t frame, std::ostream& out);

// A member of the level disc's GAMEDATA/COMMON archive, read by the effect
// steps. The step's own archive errors pass through.
struct MissionEffectInputs {
    DiscImage& disc;
    const PlayOptions& options;
    const Population& population;
    ActorWorld& actors;
    // The mission's material table (may be null).
    MaterialPropertyTable* materials = nullptr;
    // The mission script host and its script world (null in tests of the
    // particle steps alone).
    MissionScriptHost* scripts = nullptr;
    SimulationScriptWorld* script_world = nullptr;
    // The loaded models of the NIE records, by object ID (null: none).
    const std::map<std::uint32_t, WxmBounds>* nie_bounds = nullptr;
    // The player's actor slot and roster object ID.
    std::uint64_t player = 0;
    std::uint32_t player_key = 0;
    // A LAN level's core: the event objects are the network game's.
    lan::LanNetCore* network_core = nullptr;
    // The level's weapon records, whose bullet and impact effect names the
    // particle assets resolve before the particle world is built (null: no
    // weapons loaded).
    WeaponDatabase* weapons = nullptr;
    // A LAN level's key of an actor (0 for none): a joiner's beam hit names
    // the player it crossed by it.
    std::function<std::uint32_t(std::uint64_t actor)> network_key_of_actor = nullptr;
    // The segment queries over the level's collision, which answer an event
    // camera's look for the player (null: the camera sees nobody, said once).
    const NpcLosWorld* los = nullptr;
    // The level's lights: the event lights take their pool entries there and
    // an event camera reads how far the current environment sees (null: none).
    LevelLights* lights = nullptr;
};

// The player's object ID: the population record of the roster's player
// entry. "gameSound: no roster entry for the player" without one.
std::uint32_t roster_player_object(const std::vector<tovik::NpcRosterEntry>& roster,
                                   const Population& population);

// The actors' surface-effect services over the particle state: its effect
// service and world, and the effect table with --weapon-models.
ActorEventServices mission_actor_event_services(
    LevelMissionEffects& effects, std::shared_ptr<const MaterialPropertyTable> materials);

// The particle state: PAR.HOG, the PLR emitters and, with --weapon-models,
// the effect table and what hangs on it, with their lines on `out`.
std::unique_ptr<LevelMissionEffects> set_up_mission_particle_state(
    const MissionEffectInputs& inputs, std::ostream& out);

// The NI event world's host record as far as the mission scripts, the
// level's models and the player answer it: the script messages, the model
// and beam bounds, the camera's view of the player, and the members that
// need the combat session, which refuse until it is built.
void fill_ni_event_host(NiEventWorldHost& host, const MissionEffectInputs& inputs, std::ostream& out);

// The NIE kind-2 assets, the material effects, the particle world and the
// NI event world with its host record, with their lines on `out`.
void set_up_mission_ni_event_world(LevelMissionEffects& effects, const MissionEffectInputs& inputs,
                                   std::ostream& out);

// The effect-table texture loader: the upper-case name, appended to the
// texture list when SPECFX.HOG lists it so; -1 otherwise.
std::int32_t effect_texture_index(LevelMissionEffects& effects, const std::string& name);

}  // namespace tovik::play
