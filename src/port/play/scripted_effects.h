#pragma once
// The play session's side of four mission script natives that create
// visible effects: game::SpawnParticle and game::SpawnLight (scheduled with
// the effect service, noted for the world message router and sent to the
// other machines of a LAN game) and game::CreateBlast (an explosion with
// its tremor). Each returns true to the script.

#include <cstdint>
#include <functional>
#include <ostream>

#include "effect_spawns.h"
#include "explosion.h"
#include "world_message_queues.h"

namespace tovik::play {

struct WorldLanCore;

struct ScriptedEffectsWorld {
    EffectService* effects = nullptr;
    particle::ParticleWorld* particles = nullptr;  // null without a particle world
    const EffectTable* effect_table = nullptr;
    LevelLights* lights = nullptr;  // the point light pool; null without level lights
    SpawnCounters* counters = nullptr;
    WorldMessageQueues* queues = nullptr;
    WorldLanCore* lan = nullptr;  // null outside a LAN game
    // The session's run-or-defer queue: runs the step at once or when the
    // queue is next flushed.
    std::function<void(std::function<void()> step)> run_or_defer;
    // The LAN key of an actor by its ID (0 when it has no live key).
    std::function<std::uint32_t(std::uint32_t actor)> actor_key;
    ExplosionWorld* explosions = nullptr;
    // The blast-object world's handle of a script's source object.
    std::function<std::uint64_t(std::uint32_t object)> script_object;
    // A camera tremor at a position: two strengths, inner and outer radius.
    std::function<void(const BlastVector& at, float a, float b, float inner, float outer)>
        add_tremor;
    const std::uint32_t* frame = nullptr;
    std::ostream* trace = nullptr;
};

bool spawn_script_particle(ScriptedEffectsWorld& world, std::uint32_t id,
                           const particle::Quad& position, std::int8_t effect, bool on_actor);

bool spawn_script_light(ScriptedEffectsWorld& world, std::uint32_t id,
                        const particle::Quad& position, float outer, float duration,
                        bool on_actor);

bool create_script_blast(ScriptedEffectsWorld& world, std::uint32_t source, std::int32_t damage,
                         float strength, float inner, float outer);

}  // namespace tovik::play
