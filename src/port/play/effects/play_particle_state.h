#pragma once
// The level's particle state of the play session: the particle world and
// its asset library, the NIE kind-2 particle assets with their names, the
// PLR placements, the depth slots of the drawn objects, the smoke field and
// the weather record with the handle tables of the instances they place,
// and the level's requested SPECFX.HOG textures. Built at level start, game
// thread only.
//
// Around it: the atmosphere requests of mission scripts (one smoke field or
// one weather record at a time), the hosts the fields and the NI event world
// call back through, the material decal lookup and the PAR file read.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "bullet_records.h"
#include "effect_service.h"
#include "mission_script_world.h"
#include "particle_assets.h"
#include "particle_instance.h"
#include "particle_world.h"
#include "smoke_field.h"
#include "weather_record.h"

namespace tovik {
class ScriptContext;
}

namespace tovik::play {

struct PlrParticleRecord {
    std::uint32_t id = 0;
    std::string name;
    tovik::ParticleObject asset{-1, 0};
    particle::QuadMatrix matrix{};  // the last row is the position
    float depth = 0.0f;             // the depth slot
};

struct NieParticleName {
    std::uint32_t id = 0;
    std::string name;
};

// Effect instances by handle; handle 0 never names one.
struct ParticleInstanceTable {
    std::map<std::uint64_t, particle::OwnedInstance> instances;
    std::uint64_t next = 1;
    std::uint64_t started = 0;
    std::uint64_t removed = 0;
};

// The combat's named effects: the next id (from 1), the starts, the names
// no loaded asset carried and the removals.
struct NamedEffectCounts {
    std::uint64_t next = 1;
    std::uint64_t started = 0;
    std::uint64_t unknown = 0;
    std::uint64_t removed = 0;
};

struct PlayParticleState {
    explicit PlayParticleState(std::vector<particle::ParticleDefinition*> definitions);

    particle::ParticleWorld world;
    EffectTable table{};
    std::map<std::uint32_t, tovik::ParticleObject> nie_assets;
    std::vector<NieParticleName> nie_names;
    std::vector<PlrParticleRecord> plr;
    std::map<std::uint32_t, float> nie_depth;

    std::optional<SmokeField> smoke;
    std::int32_t smoke_clip = 2;
    bool smoke_active = false;
    std::optional<WeatherField> weather;
    std::int32_t weather_clip = 2;
    bool weather_active = false;

    ParticleInstanceTable smoke_nodes;
    ParticleInstanceTable weather_instances;
    // The combat's named effects, by id (NamedEffectCounts below).
    std::map<std::uint64_t, particle::OwnedInstance> combat_instances;
    // Where the throws last placed each named effect: its particles are
    // drawn about it, as an effect component's are about its matrix.
    std::map<std::uint64_t, particle::QuadMatrix> combat_placements;
    NamedEffectCounts named_effects;
    // The bullets' tracer trails, by the handle the combat world holds.
    ParticleInstanceTable tracer_instances;

    std::uint64_t weather_primitives = 0;
    std::uint64_t weather_sprites = 0;
    std::uint64_t smoke_sprites = 0;
    std::uint64_t smoke_fields_started = 0;
    std::uint64_t weather_records_started = 0;

    std::vector<std::string> specfx_textures;  // the index is the texture handle
    std::uint64_t decal_requests = 0;
    std::uint64_t decal_misses = 0;
};

// Start an instance of the effect at the matrix (scale 1) under the table's
// next handle. (The projectiles' scaled effects are the tracer table's.)
std::uint64_t start_smoke_node_effect(PlayParticleState& state, std::int32_t effect,
                                      const particle::QuadMatrix& matrix);
std::uint64_t start_weather_effect(PlayParticleState& state, std::int32_t effect,
                                   const particle::QuadMatrix& matrix);

// The atmosphere requests: each ends the active smoke field and weather
// record first; both answer true and write one line to `log`.
bool update_smoke_field(PlayParticleState& state,
                        const MissionScriptWorld::AtmosphereEffect& effect, std::ostream& log);
bool update_weather_field(PlayParticleState& state,
                          const MissionScriptWorld::AtmosphereEffect& effect, std::ostream& log);

// The tracer scale of the projectile-effect host: the script engine's
// "game::MinFTScale", "game::MaxFTScale" and "game::FTPower", in that order.
BulletTracerScale tracer_scale_limits(ScriptContext& script);

// The hosts of the fields over the state's instance tables; the camera and
// the random numbers come from the play session.
SmokeFieldHost smoke_field_host(PlayParticleState& state,
                                std::function<std::optional<particle::QuadMatrix>()> camera,
                                std::function<std::int32_t()> random);
// The weather record's host over the state's weather instances: an
// instance ends stopped (an unknown handle is std::out_of_range), and each
// active one takes its area (fade start `near`, size `far`, the `extra`
// word), its bounds over the floor and its share of the drop budget as its
// density, all following `camera`, which must outlive the instances.
// `in_volume` answers whether a point lies in the volume of that index.
WeatherFieldHost weather_field_host(
    PlayParticleState& state, const particle::WeatherCamera& camera,
    std::function<bool(std::uint64_t volume, const particle::Quad& point)> in_volume);
// One frame of the active smoke field; any failure is raised as "Smoke field
// 00234c40 update: <message>".
void advance_smoke_field(PlayParticleState& state, float seconds, const SmokeFieldHost& host);

// One frame of the active weather record over the level's trigger boxes;
// any failure is raised as "Weather record 00232f10 update: <message>".
void advance_weather_field(PlayParticleState& state, float seconds, const WeatherCamera& camera,
                           std::span<const WeatherVolume> volumes, const WeatherFieldHost& host);

// The particle runtime objects of one world step: the particle world takes
// the frame number, and each PLR placement's live asset moves on at its
// place (an asset whose effect ran out turns itself off).
void step_level_particle_objects(PlayParticleState& state, float seconds, std::uint64_t frame);

// The NI event world's three particle callbacks for kind-2 NIE assets.
void nie_particle_update(PlayParticleState& state, std::uint32_t id, float seconds,
                         const std::optional<particle::QuadMatrix>& matrix);
void nie_particle_presence(PlayParticleState& state, std::uint32_t id, bool on);
void nie_particle_reset(PlayParticleState& state, std::uint32_t id);

// The index of a SPECFX.HOG decal texture in the level's requested list,
// appended on first use; -1 (with a line to `log`) for a name the archive
// does not hold. `members` are the archive's member names, upper case.
std::int32_t material_decal_index(PlayParticleState& state, const std::string& name,
                                  const std::set<std::string>& members, std::ostream& log);

// A PAR file of the level's archive by name, any case; nothing when the
// archive does not hold it.
std::optional<std::string> read_par_file(
    const std::string& name, const std::set<std::string>& members,
    const std::function<std::string(const std::string& member)>& read_member);

}  // namespace tovik::play
