/*
 * Serves the script world's four spawn calls, which put a particle effect or a light on an object
 * or at a given point. install_level_script_spawns gathers the level's services into one
 * ScriptedEffectsWorld and sets the handlers; the two that get no point ask
 * script_spawn_object_position for one first. The handlers and the effects world point into the
 * returned object, so it must be kept for as long as scripts can spawn, and its destructor empties
 * the handlers.
 */
#include "level_script_spawns.h"

#include <stdexcept>
#include <string>

#include "ni_event_world.h"
#include "play_particle_state.h"
#include "population.h"
#include "simulation_script_world.h"
#include "wxm_model.h"

namespace tovik::play {
namespace {

// The record's placement (its basis rows, then its position) applied to a
// point of its model.
particle::Quad placed_point(const PopulationObject& record, const std::array<float, 3>& local) {
    // The point is a row vector, so each local axis adds its own basis row. With a first row of
    // (0, 1, 0), a local x of 2 moves the result by 2 along the world's y.
    const PopulationBasis& b = record.basis;
    particle::Quad at{record.position.x, record.position.y, record.position.z, 1.0f};
    for (std::size_t c = 0; c < 3; ++c)
        at[c] += local[0] * b[c] + local[1] * b[3 + c] + local[2] * b[6 + c];
    return at;
}

}  // namespace

LevelScriptSpawns::~LevelScriptSpawns() {
    if (script_world == nullptr) return;
    script_world->spawn_particle_handler = {};
    script_world->spawn_particle_at_handler = {};
    script_world->spawn_light_handler = {};
    script_world->spawn_light_at_handler = {};
}

// The population is searched first and the event world second, so a population record wins if both
// know the ID. The `light` flag only picks which native the error names.
particle::Quad script_spawn_object_position(const LevelScriptSpawns& spawns, std::uint32_t object,
                                            bool light) {
    for (const PopulationObject& record : spawns.population->objects) {
        if (record.id != object) continue;
        // Stays at the origin when there is no model, which makes the result the record's own
        // position. With a model whose bounds run from 0 to 4 on an axis, the centre on it is 2.
        std::array<float, 3> centre{};
        if (spawns.object_models != nullptr) {
            const auto model = spawns.object_models->find(object);
            if (model != spawns.object_models->end()) {
                for (std::size_t k = 0; k < 3; ++k)
                    centre[k] = (model->second.bounds_min[k] + model->second.bounds_max[k]) * 0.5f;
            }
        }
        return placed_point(record, centre);
    }
    if (spawns.ni_world != nullptr && spawns.ni_world->contains(object))
        return spawns.ni_world->bounds_position(object);
    throw std::runtime_error(std::string(light ? "game::SpawnLight (00230660)"
                                               : "game::SpawnParticle (002307b0)") +
                             ": virtual +e4 of object " + std::to_string(object) +
                             " (neither a population GOB nor an NIE) is not hosted");
}

std::unique_ptr<LevelScriptSpawns> install_level_script_spawns(const LevelScriptSpawnInputs& inputs) {
    auto made = std::make_unique<LevelScriptSpawns>();
    LevelScriptSpawns& spawns = *made;
    spawns.population = &inputs.population;
    spawns.object_models = inputs.object_models;
    spawns.ni_world = inputs.ni_world;
    ScriptedEffectsWorld& effects = spawns.effects;
    effects.effects = &inputs.service;
    // Points at the empty table first so that it is not null; the real one replaces it only when
    // there is a particle state and the caller says that it holds the table.
    effects.effect_table = &spawns.no_table;
    if (inputs.particles != nullptr) {
        effects.particles = &inputs.particles->world;
        if (inputs.effect_table) effects.effect_table = &inputs.particles->table;
    }
    effects.lights = inputs.lights;
    effects.counters = &spawns.counters;
    effects.queues = &inputs.queues;
    // A pointer, not a copy, so that a spawn reads the frame the script world is at when it
    // happens.
    effects.frame = &inputs.script_world.frame;
    effects.trace = &inputs.out;
    if (inputs.network.core != nullptr) {
        // Kept in the returned object because effects.lan points to it after this function has
        // returned.
        spawns.lan = bind_world_lan_core(*inputs.network.core);
        effects.lan = &spawns.lan;
        effects.run_or_defer = inputs.network.run_or_defer;
        effects.actor_key = inputs.network.actor_key;
    }

    spawns.script_world = &inputs.script_world;
    SimulationScriptWorld& world = inputs.script_world;
    LevelScriptSpawns* held = &spawns;
    using Position = MissionScriptWorld::Position;
    // The effect index arrives unsigned and is passed on signed, so 255 becomes -1. The closing
    // false tells the spawn that the position came from the object; the handlers with a given
    // position pass true.
    world.spawn_particle_handler = [held](std::uint32_t object, std::uint8_t effect) {
        const particle::Quad at = script_spawn_object_position(*held, object, false);
        return spawn_script_particle(held->effects, object, at, static_cast<std::int8_t>(effect),
                                     false);
    };
    // The object's position is not looked up here, so an object that is neither in the population
    // nor an NIE does not raise the position error.
    world.spawn_particle_at_handler = [held](std::uint32_t object, const Position& at,
                                             std::uint8_t effect) {
        return spawn_script_particle(held->effects, object, {at.x, at.y, at.z, at.w},
                                     static_cast<std::int8_t>(effect), true);
    };
    world.spawn_light_handler = [held](std::uint32_t object, float outer, float duration) {
        const particle::Quad at = script_spawn_object_position(*held, object, true);
        return spawn_script_light(held->effects, object, at, outer, duration, false);
    };
    world.spawn_light_at_handler = [held](std::uint32_t object, const Position& at, float outer,
                                          float duration) {
        return spawn_script_light(held->effects, object, {at.x, at.y, at.z, at.w}, outer, duration,
                                  true);
    };
    return made;
}

}  // namespace tovik::play
