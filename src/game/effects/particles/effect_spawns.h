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

}  // namespace tovik
