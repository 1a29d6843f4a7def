#pragma once
// The effects mission scripts ask for ("game::SpawnParticle",
// "game::SpawnLight") and the same spawns as LAN peers receive them: each
// becomes components of the effect service, is counted, and writes one
// diagnostic line to the log stream. A full slot table or point pool is no
// error; it shows in the counters and the line.

#include <cstdint>
#include <ostream>
#include <span>

#include "effect_service.h"
#include "runtime_object_registry.h"

namespace tovik {

// Shared by script and LAN spawns.
struct SpawnCounters {
    std::uint64_t particle_requests = 0;
    std::uint64_t particles_scheduled = 0;
    std::uint64_t light_requests = 0;
    std::uint64_t lights_acquired = 0;
};

// One received cNetSpawnParticleMsg or cNetSpawnLightMsg, as the LAN
// binding hands it over.
struct LanSpawnRecord {
    bool is_light = false;
    std::uint32_t object_id = 0;
    std::int8_t effect_index = 0;
    float outer = 0.0f;
    float duration = 0.0f;
    std::uint64_t generation = 0;
    particle::Quad position{};
};

std::ostream& spawn_script_particle_effect(EffectService& service, particle::ParticleWorld* world,
                                           const EffectTable& table, std::uint32_t object_id,
                                           std::int8_t effect_index, const particle::Quad& position,
                                           SpawnCounters& counters, std::ostream& log);

std::ostream& spawn_script_light_effect(EffectService& service, LevelLights* lights,
                                        std::uint32_t object_id, bool is_actor,
                                        const particle::Quad& position, float outer, float duration,
                                        SpawnCounters& counters, std::ostream& log);

void apply_lan_spawns(std::span<const LanSpawnRecord> records, EffectService& service,
                      particle::ParticleWorld* world, const EffectTable& table, LevelLights* lights,
                      SpawnCounters& counters, std::ostream& log, std::uint64_t frame);

// Where a spawn message's actor or object is now.
struct SpawnObjectRef {
    std::uint64_t index = 0;
    bool is_actor = false;
};

struct SpawnOwner {
    std::uint64_t key = 0;         // the actor's key, or the object's registered id
    RuntimeObjectHandle handle{};  // objects: the registry's handle
    particle::Quad position{};
};

// The actor simulation's and the play session's answers; an empty actor slot
// is the actor world that is not built yet.
struct SpawnOwnerHooks {
    // The number of actors, and for an index below it the actor's key and
    // the position row of its world transform when it is neither deleted
    // nor out of traversal.
    std::function<std::uint64_t()> actor_count;
    std::function<std::optional<SpawnOwner>(std::uint64_t index)> live_actor;
    std::function<std::optional<particle::Quad>(std::uint32_t object_id)> object_position;
};

// An actor reference answers only when actors are allowed and the actor is
// live; an object is looked up in the registry's runtime scope by its id with
// bit 31 set and asked for its position. Anything else: nothing.
std::optional<SpawnOwner> find_spawn_owner(std::uint32_t object_id, SpawnObjectRef reference,
                                           bool actors_allowed,
                                           const RuntimeObjectRegistry* registry,
                                           const SpawnOwnerHooks& hooks);

}  // namespace tovik
