#pragma once
// game::SpawnParticle and game::SpawnLight in a level: the script world's
// four spawn handlers (on an object at its own position, or at a given
// position) schedule the effect with the level's effect service, over its
// particle world and effect table and its point light pool, and note it for
// the world message router. An object's own position is the centre of its
// placed model's bounds for a population GOB (its placement alone without
// a loaded model), or the event object's bounds position for an NIE.
// In a LAN game each spawn is also announced to the other consoles through
// the core, once the level's network setup lets it go out.

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>

#include "effect_spawns.h"
#include "scripted_effects.h"
#include "world_message_routing.h"

namespace tovik {
namespace lan {
class LanNetCore;
}
class NiEventWorld;
struct Population;
struct WxmModel;
}  // namespace tovik

namespace tovik::play {

class SimulationScriptWorld;
struct PlayParticleState;

struct LevelScriptSpawns {
    LevelScriptSpawns() = default;
    LevelScriptSpawns(const LevelScriptSpawns&) = delete;
    LevelScriptSpawns& operator=(const LevelScriptSpawns&) = delete;
    // Takes the four handlers back off the script world, which outlives it.
    ~LevelScriptSpawns();

    ScriptedEffectsWorld effects;
    SpawnCounters counters;
    // Without the effect table (no --weapon-models) every index is unloaded.
    EffectTable no_table{};
    const Population* population = nullptr;
    const std::map<std::uint32_t, WxmModel>* object_models = nullptr;  // null: none loaded
    const NiEventWorld* ni_world = nullptr;                            // null: no NI event objects
    SimulationScriptWorld* script_world = nullptr;
    // The core's senders the announcements use (a LAN game only).
    WorldLanCore lan;
};

// A LAN game's side of the spawns: the core that announces them, the
// session's run-or-defer queue (the sends wait for the level's network
// setup) and the LAN key of an actor by its script object ID.
struct LevelScriptSpawnNetwork {
    lan::LanNetCore* core = nullptr;
    std::function<void(std::function<void()> step)> run_or_defer;
    std::function<std::uint32_t(std::uint32_t actor)> actor_key;
};

struct LevelScriptSpawnInputs {
    SimulationScriptWorld& script_world;
    const Population& population;
    EffectService& service;
    PlayParticleState* particles = nullptr;  // null: no particle world
    bool effect_table = false;               // the particle state holds the effect table
    LevelLights* lights = nullptr;           // null: no point light pool
    WorldMessageQueues& queues;              // the router's, which takes the spawns' notes
    const NiEventWorld* ni_world = nullptr;
    const std::map<std::uint32_t, WxmModel>* object_models = nullptr;
    std::ostream& out;
    LevelScriptSpawnNetwork network{};  // its core null outside a LAN game
};

// The position a spawn on `object` (not an actor) takes, or "<native>
// (<address>): virtual +e4 of object <id> (neither a population GOB nor an
// NIE) is not hosted" raised.
particle::Quad script_spawn_object_position(const LevelScriptSpawns& spawns, std::uint32_t object,
                                            bool light);

std::unique_ptr<LevelScriptSpawns> install_level_script_spawns(const LevelScriptSpawnInputs& inputs);

}  // namespace tovik::play
