/*
 * Turns spawn requests from mission scripts and LAN peers into particle effects and point lights,
 * and resolves the owner that a spawn message refers to. The script functions handle one request
 * each, while the LAN function works through a batch; both routes ask the effect service first,
 * then update the shared counters and the log from its answer. A LAN record naming an unloaded
 * effect is logged but not counted. The owner lookup touches neither the service nor the counters;
 * it answers from the registry and the caller's hooks.
 */
#include "effect_spawns.h"

#include <ios>

#include "host_slot.h"

namespace tovik {
namespace {

particle::QuadMatrix effect_spawns_identity_at(const particle::Quad& position) {
    return {particle::Quad{1, 0, 0, 0}, particle::Quad{0, 1, 0, 0}, particle::Quad{0, 0, 1, 0},
            position};
}

void write_point(std::ostream& log, const particle::Quad& p) {
    log << p[0] << ", " << p[1] << ", " << p[2];
}

}  // namespace

std::ostream& spawn_script_particle_effect(EffectService& service, particle::ParticleWorld* world,
                                           const EffectTable& table, std::uint32_t object_id,
                                           std::int8_t effect_index, const particle::Quad& position,
                                           SpawnCounters& counters, std::ostream& log) {
    // The service is asked first so that the log can report the outcome. Each call counts as a
    // request, so requests minus scheduled gives the spawns that got no component.
    const bool scheduled = spawn_table_effect_at(service, world, table, effect_index, position);
    ++counters.particle_requests;
    if (scheduled) ++counters.particles_scheduled;
    log << "SpawnParticle (002307b0): effect " << static_cast<int>(effect_index);
    // The index is signed, so it may be negative as well as past the table. The name is looked up
    // only inside the range; otherwise the bare number is logged.
    if (effect_index >= 0 && effect_index < static_cast<int>(kEffectTableSize))
        log << " (" << effect_table_names()[static_cast<std::size_t>(effect_index)] << ")";
    log << " on " << object_id << " at (";
    write_point(log, position);
    log << "): 00232120 -> " << (scheduled ? "particle component scheduled" : "no component")
        << "\n";
    return log;
}

std::ostream& spawn_script_light_effect(EffectService& service, LevelLights* lights,
                                        std::uint32_t object_id, bool is_actor,
                                        const particle::Quad& position, float outer, float duration,
                                        SpawnCounters& counters, std::ostream& log) {
    const PointLightResult light =
        spawn_point_light(service, lights, effect_spawns_identity_at(position), outer, duration);
    ++counters.light_requests;
    if (light.acquired) ++counters.lights_acquired;
    log << "SpawnLight (00230660): " << (is_actor ? "actor " : "object ") << object_id << " at (";
    write_point(log, position);
    log << "), outer " << outer << ", over [0, " << duration << "]: 00231f00 -> ";
    // The light's index is used only when a light was acquired.
    if (light.acquired)
        log << "point light " << light.index << " scheduled\n";
    else
        log << "no free point light (empty effect)\n";
    return log;
}

void apply_lan_spawns(std::span<const LanSpawnRecord> records, EffectService& service,
                      particle::ParticleWorld* world, const EffectTable& table, LevelLights* lights,
                      SpawnCounters& counters, std::ostream& log, std::uint64_t frame) {
    for (const LanSpawnRecord& record : records) {
        const particle::QuadMatrix matrix = effect_spawns_identity_at(record.position);
        bool applied = false;
        if (record.is_light) {
            applied =
                spawn_point_light(service, lights, matrix, record.outer, record.duration).acquired;
            ++counters.light_requests;
            if (applied) ++counters.lights_acquired;
        } else if (effect_table_entry(table, record.effect_index) == nullptr) {
            // Another console named an effect this level's table has not
            // loaded: the record is dropped before the service opens
            // anything for it, and the records after it still spawn.
            log << "LAN: cNetSpawnParticleMsg object 0x" << std::hex << record.object_id << std::dec
                << " generation " << record.generation << " names effect " << record.effect_index
                << ", which the effect table has not loaded: dropped at frame " << frame << "\n";
            // Skipping here bypasses the counters as well as the closing log line, so a dropped
            // record is no request. A script spawn, by contrast, counts every call.
            continue;
        } else {
            applied = spawn_table_effect(service, world, table, record.effect_index, matrix);
            ++counters.particle_requests;
            if (applied) ++counters.particles_scheduled;
        }
        log << "LAN: cNetSpawn" << (record.is_light ? "Light" : "Particle") << "Msg object 0x"
            << std::hex << record.object_id << std::dec << " generation " << record.generation
            << " applied " << (applied ? 1 : 0) << " at frame " << frame << "\n";
    }
}

std::optional<SpawnOwner> find_spawn_owner(std::uint32_t object_id, SpawnObjectRef reference,
                                           bool actors_allowed,
                                           const RuntimeObjectRegistry* registry,
                                           const SpawnOwnerHooks& hooks) {
    if (reference.is_actor) {
        // Tested before any actor hook is used, so those hooks may be empty while actors are not
        // allowed.
        if (!actors_allowed) return std::nullopt;
        constexpr std::string_view kNotBuilt = " (the actor world is not built)";
        const std::uint64_t count =
            host_slot(hooks.actor_count, "SpawnOwnerHooks", "actor_count", kNotBuilt)();
        // With a count of 4, index 3 is asked for and index 4 yields nothing; live_actor answers
        // only for indexes below the count.
        if (reference.index >= count) return std::nullopt;
        return host_slot(hooks.live_actor, "SpawnOwnerHooks", "live_actor",
                         kNotBuilt)(reference.index);
    }
    if (registry == nullptr || !hooks.object_position) return std::nullopt;
    // The registry is searched with bit 31 set, so id 0x12 is looked up as 0x80000012. The
    // position hook and the returned key use the id as it was passed in.
    const RuntimeObjectHandle handle = registry->lookup(object_id | 0x80000000u);
    if (!registry->is_live(handle)) return std::nullopt;
    const std::optional<particle::Quad> position = hooks.object_position(object_id);
    if (!position) return std::nullopt;
    return SpawnOwner{object_id, handle, *position};
}

}  // namespace tovik
