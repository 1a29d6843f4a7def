#include "level_shatter.h"

#include "mission_script_host.h"
#include "play_particle_state.h"
#include "population.h"
#include "simulation_script_world.h"

namespace tovik::play {

LevelShatter::~LevelShatter() {
    if (script_world != nullptr) script_world->shatter_handler = {};
}

std::unique_ptr<LevelShatter> install_level_shatter(const LevelShatterInputs& inputs) {
    auto made = std::make_unique<LevelShatter>();
    LevelShatter& shatter = *made;
    ScriptedEffectsWorld& effects = shatter.effects;
    if (inputs.particles != nullptr) {
        effects.particles = &inputs.particles->world;
        if (inputs.effect_table) effects.effect_table = &inputs.particles->table;
    }
    effects.frame = &inputs.script_world.frame;
    effects.trace = &inputs.out;

    ShatterServices& services = effects.shatter;
    services.population = &inputs.population.objects;
    if (MissionScriptHost* host = inputs.host) {
        // One table of dynamic IDs with the scripts' own objects, so that a
        // shatter's asset never takes an ID a script object holds.
        services.dynamic_ids = &host->objects.registry.dynamic_id_counters();
        services.id_in_use = [host](std::uint32_t id) { return host->objects.kinds.contains(id); };
    }
    services.instances = &shatter.instances;
    services.instance_counter = &shatter.instance_counter;
    services.sounds = inputs.sounds;

    shatter.script_world = &inputs.script_world;
    LevelShatter* held = &shatter;
    inputs.script_world.shatter_handler = [held](std::uint32_t glass,
                                                 const MissionScriptWorld::Position& at) {
        return shatter_population_gob(held->effects, glass, {at.x, at.y, at.z, at.w});
    };
    return made;
}

}  // namespace tovik::play
