#pragma once
// game::Shatter in a level: the scripts' shatter of a placed window or panel
// runs in a scripted-effects world of its own, filled with what the level
// has (its population records, the particle world with the effect table of
// --weapon-models, the mission host's dynamic object IDs, the sound manager
// for the breaking glass). What the level does not build yet (the objects'
// model entries, centres and bounds, the particle world's ShatterWindow
// placement) stays empty, so a shatter that needs it stops the level with a
// sentence naming it.

#include <cstdint>
#include <list>
#include <memory>
#include <ostream>

#include "particle_assets.h"
#include "scripted_effects.h"

namespace tovik {
class GameSoundManager;
class MissionScriptHost;
struct Population;
}  // namespace tovik

namespace tovik::play {

class SimulationScriptWorld;
struct PlayParticleState;

struct LevelShatter {
    LevelShatter() = default;
    LevelShatter(const LevelShatter&) = delete;
    LevelShatter& operator=(const LevelShatter&) = delete;
    // Takes the shatter handler back off the script world, which outlives
    // this record.
    ~LevelShatter();

    ScriptedEffectsWorld effects;
    // The shatters' effect instances and their counter.
    std::list<ParticleObject> instances;
    std::uint64_t instance_counter = 0;
    SimulationScriptWorld* script_world = nullptr;
};

struct LevelShatterInputs {
    SimulationScriptWorld& script_world;
    const Population& population;
    MissionScriptHost* host = nullptr;       // the dynamic object IDs; null: none
    PlayParticleState* particles = nullptr;  // null: the level has no particle world
    bool effect_table = false;               // the particle state holds the effect table
    GameSoundManager* sounds = nullptr;      // null: the level has no sounds
    std::ostream& out;
};

// Installs the script world's shatter handler over the level's parts; the
// frame in each line is the script world's.
std::unique_ptr<LevelShatter> install_level_shatter(const LevelShatterInputs& inputs);

}  // namespace tovik::play
