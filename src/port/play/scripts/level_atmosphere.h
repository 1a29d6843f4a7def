#pragma once
// The mission scripts' atmosphere in a level: an atmosphere call starts one
// smoke field, a rain or snow call one weather record, on the level's
// particle state (each ends the other), and every world step moves the
// active one on around the step's camera: the smoke field's puffs ahead of
// the camera's travel, the weather record's instances in the player's
// trigger boxes of the weather type. The frame draw files what they place
// as particle objects.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "particle_world.h"
#include "weather_record.h"

namespace tovik {
class HotboxRegistry;
}

namespace tovik::play {

class SimulationScriptWorld;
struct PlayParticleState;

struct LevelAtmosphere {
    LevelAtmosphere() = default;
    LevelAtmosphere(const LevelAtmosphere&) = delete;
    LevelAtmosphere& operator=(const LevelAtmosphere&) = delete;
    // Takes the two handlers back off the script world, which outlives it.
    ~LevelAtmosphere();

    PlayParticleState* particles = nullptr;
    SimulationScriptWorld* script_world = nullptr;
    // The step's camera frame (rows: three axes, the second ahead, then the
    // position); empty (or answering nothing) until the level has a camera,
    // and then neither field moves.
    std::function<std::optional<particle::QuadMatrix>()> camera;
    // The player's trigger boxes, the weather volumes; null: none.
    HotboxRegistry* hotboxes = nullptr;
    // The puffs' random numbers: 31 bits a call.
    std::uint64_t random_state = 1;
    // The record the weather emitters follow, moved to the camera each step.
    particle::WeatherCamera weather_camera;
    std::uint64_t smoke_steps = 0;
    std::uint64_t weather_steps = 0;
};

// The player's boxes as weather volumes: one per box in registry order, its
// type (-1 for a removed box) and its bounds' corners with w 1.
std::vector<WeatherVolume> weather_volumes_of(const HotboxRegistry& boxes);

// Installs the script world's atmosphere handler over the particle state
// and, when `weather` (the state holds the effect table, whose entries the
// rain and snow records take their effects from), its weather handler;
// their lines go to `out`.
std::unique_ptr<LevelAtmosphere> install_level_atmosphere(SimulationScriptWorld& script_world,
                                                          PlayParticleState& particles,
                                                          bool weather, std::ostream& out);

// One world step of the active smoke field, and of the active weather
// record; each does nothing while its field is not active.
void step_level_smoke_field(LevelAtmosphere& atmosphere, float seconds);
void step_level_weather_field(LevelAtmosphere& atmosphere, float seconds);

}  // namespace tovik::play
