/*
 * Builds the LAN effects entry for a level by wrapping its LAN session, actor world and script
 * world in callbacks. They are filled in stages, and an early return leaves the later ones empty
 * for the entry to report when it runs. The callbacks hold raw pointers and ask for current values
 * when called, so the session, the world and the script level must outlive the entry.
 */
#include "level_lan_effects.h"

#include "actor_world.h"
#include "lan_actor_keys.h"
#include "lan_net_generic_senders.h"
#include "level_lan_session.h"
#include "level_mission_scripts.h"
#include "mission_script_host.h"
#include "population.h"
#include "simulation_script_world.h"
#include "lan_net_object_manager.h"

namespace tovik::play {
namespace {

using Position = MissionScriptWorld::Position;

// The script world's position has a fourth component, set to 1 here; lan_effects_point drops it on
// the way back.
Position lan_effects_position(const LanEffectsHost::Point& at) { return Position{at[0], at[1], at[2], 1.0f}; }

std::optional<LanEffectsHost::Point> lan_effects_point(const std::optional<Position>& at) {
    if (!at) return std::nullopt;
    return LanEffectsHost::Point{at->x, at->y, at->z};
}

}  // namespace

LanEffectsEntry level_lan_effects(const FrameTestEntries& entries, netbind::LevelLanSession& lan,
                                  MissionScriptLevel* scripts, ActorWorld& world, const Population& population) {
    LanEffectsEntry entry;
    // A copy of the requested frame: the entry clears its own once it has run, and the request in
    // entries stays set.
    entry.frame = entries.lan_effects;
    entry.actor_effects = entries.lan_actor_effects;
    LanEffectsHost& h = entry.host;
    lan::LanNetCore* core = &lan.core();
    h.byte = [core](std::uint32_t address) { return static_cast<std::uint8_t>(core->memory.read(address, 1)); };
    h.local_key = [core] { return core->object_manager().local_player_key(); };
    h.send_force_holster = [core](std::uint32_t key) { tovik::lan::send_force_holster(*core, key); };
    h.send_max_active_npcs = [core](std::uint32_t key, std::int32_t count) {
        tovik::lan::send_max_active_npc_count(*core, key, count);
    };
    // A remote human is live while its proxy's actor is in the world and
    // still walked by the traversal.
    netbind::NetworkRosters* rosters = &lan.rosters();
    ActorWorld* actors = &world;
    h.remote_human = [rosters, actors]() -> std::optional<std::uint32_t> {
        for (const netbind::LanRemote& remote : rosters->lan_remotes) {
            // Tests for a null figure before the next line reads its actor.
            if (remote.key == 0 || remote.retired || remote.figure == nullptr) continue;
            const std::uint64_t actor = remote.figure->actor;
            // The range test has to come first, since the two calls after it take the actor as an
            // index. The first remote in roster order to pass is returned: if the first is retired
            // and the second has no figure, the third one's key is the answer.
            if (actor >= actors->size() || actors->deleted(actor) || !actors->traversable(actor)) continue;
            return remote.key;
        }
        return std::nullopt;
    };
    // With no objects first_gob stays empty, and the entry stops when it reaches its particle
    // step.
    if (!population.objects.empty()) h.first_gob = population.objects.front().id;
    // Leaves h.scripts false, which the entry rejects in its first check.
    if (scripts == nullptr || !scripts->host) return entry;
    h.scripts = true;
    MissionScriptHost* host = scripts->host.get();
    h.start_atmosphere = [host](std::uint32_t kind) { return host->start_atmosphere_effect(kind); };
    SimulationScriptWorld* script_world = scripts->world.get();
    // With a script host but no script world, the entry still starts the snow and sends its
    // messages, then stops at the missing particle callback.
    if (script_world == nullptr) return entry;
    // The effect callbacks are the script world's own; one it lacks stays
    // empty, and the entry names it when it gets there.
    if (script_world->spawn_particle_handler) h.particle = script_world->spawn_particle_handler;
    // This copies the handler as it is now, so one installed on the script world later is not
    // picked up.
    if (script_world->spawn_light_handler) h.light = script_world->spawn_light_handler;
    // The handlers that take a position are wrapped, not copied, because their position type
    // differs from the entry's Point. Presence is tested now, but the handler itself is read from
    // the script world at each call.
    if (script_world->spawn_particle_at_handler) {
        h.actor_particle = [script_world](std::uint32_t key, const LanEffectsHost::Point& at, std::uint8_t effect) {
            return script_world->spawn_particle_at_handler(key, lan_effects_position(at), effect);
        };
    }
    if (script_world->spawn_light_at_handler) {
        h.actor_light = [script_world](std::uint32_t key, const LanEffectsHost::Point& at, float a, float b) {
            return script_world->spawn_light_at_handler(key, lan_effects_position(at), a, b);
        };
    }
    // Asked at the time of the call, so the effects appear where the players are then, and an
    // absent player gives an empty point.
    h.player_position = [script_world] { return lan_effects_point(script_world->player_position()); };
    h.remote_position = [script_world](std::uint32_t key) {
        return lan_effects_point(script_world->remote_player_position(key));
    };
    return entry;
}

}  // namespace tovik::play
