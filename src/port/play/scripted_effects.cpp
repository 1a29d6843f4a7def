/*
 * Carries out the script calls that spawn particles, lights and blasts. A spawn is scheduled with
 * the effect service and noted for the message queues at once. In a LAN game its network send then
 * goes through the run-or-defer queue, which may run it later. A blast sends nothing itself: it
 * takes the host role from the LAN core, creates the explosion and starts a tremor from the
 * result. The world struct only borrows what its pointers name, and deferred steps refer to it, so
 * it must outlive the queue's last flush.
 */
#include "scripted_effects.h"

#include <stdexcept>

#include "host_slot.h"
#include "world_message_routing.h"

namespace tovik::play {

namespace {

// The network form of a spawn is sent only when it runs, and only while the
// core says the game is a network game that relays spawns.
bool spawns_relayed(const WorldLanCore& lan) {
    // Both bytes must be nonzero; a network game that does not relay spawns sends nothing.
    return lan_byte(lan, WorldLanCore::kNetworkGameByte) != 0 &&
           lan_byte(lan, WorldLanCore::kRelayByte) != 0;
}

std::uint32_t spawn_owner_key(const ScriptedEffectsWorld& world, std::uint32_t id, bool on_actor,
                              const char* missing) {
    // Only an actor's ID goes through the key lookup, while another ID is its own key. Key 0
    // stands for no key and throws, so it is never sent.
    const std::uint32_t key =
        on_actor ? host_slot(world.actor_key, "ScriptedEffectsWorld", "actor_key")(id) : id;
    if (key == 0) throw std::runtime_error(missing);
    return key;
}

}  // namespace

bool spawn_script_particle(ScriptedEffectsWorld& world, std::uint32_t id,
                           const particle::Quad& position, std::int8_t effect, bool on_actor) {
    spawn_script_particle_effect(*world.effects, world.particles, *world.effect_table, id, effect,
                                 position, *world.counters, *world.trace);
    // The note carries the ID and the effect but no position.
    world.queues->particle_notes.push_back({id, effect});
    if (world.lan != nullptr) {
        // The world is captured by reference and the arguments by value, since the caller's
        // arguments may be gone when the step runs.
        host_slot(world.run_or_defer, "ScriptedEffectsWorld", "run_or_defer")(
            [&world, id, effect, on_actor] {
                const WorldLanCore& lan = *world.lan;
                // Tested inside the step, so the relay state at the time of sending decides, not
                // the one at the time of the script call.
                if (!spawns_relayed(lan)) return;
                const std::uint32_t key = spawn_owner_key(
                    world, id, on_actor, "002307b0: actor particle has no live raw +c NetMap key");
                host_slot(lan.send_spawn_particle, "WorldLanCore", "send_spawn_particle")(key,
                                                                                         effect);
            });
    }
    return true;
}

bool spawn_script_light(ScriptedEffectsWorld& world, std::uint32_t id,
                        const particle::Quad& position, float outer, float duration,
                        bool on_actor) {
    spawn_script_light_effect(*world.effects, world.lights, id, on_actor, position, outer,
                              duration, *world.counters, *world.trace);
    // The note takes duration before outer, while the network send below takes outer before
    // duration. Both are floats, so swapping them would compile without an error.
    world.queues->light_notes.push_back(
        {static_cast<std::uint8_t>(on_actor ? 1 : 0), duration, outer, id});
    if (world.lan != nullptr) {
        host_slot(world.run_or_defer, "ScriptedEffectsWorld", "run_or_defer")(
            [&world, id, outer, duration, on_actor] {
                const WorldLanCore& lan = *world.lan;
                if (!spawns_relayed(lan)) return;
                const std::uint32_t key = spawn_owner_key(
                    world, id, on_actor, "00230660: actor light has no live raw +c NetMap key");
                host_slot(lan.send_spawn_light, "WorldLanCore", "send_spawn_light")(key, outer,
                                                                                   duration);
            });
    }
    return true;
}

bool create_script_blast(ScriptedEffectsWorld& world, std::uint32_t source, std::int32_t damage,
                         float strength, float inner, float outer) {
    ExplosionWorld& explosions = *world.explosions;
    // The host role is refreshed before the blast is created. Outside a LAN game the explosion
    // world keeps the setting it has.
    if (world.lan != nullptr) {
        explosions.set_host(lan_byte(*world.lan, WorldLanCore::kSessionHostByte) != 0);
    }
    const std::uint64_t handle =
        host_slot(world.script_object, "ScriptedEffectsWorld", "script_object")(source);
    // The signed damage is passed as unsigned, so a negative value wraps: -1 becomes 4294967295.
    const BlastResult result = explosions.create_blast(handle, static_cast<std::uint32_t>(damage),
                                                       strength, inner, outer);
    // The tremor uses the centre and radii from the result, not the script's own arguments, so it
    // has to follow the creation of the blast.
    host_slot(world.add_tremor, "ScriptedEffectsWorld", "add_tremor")(
        result.centre, 1.0f, 1.0f, result.inner_radius, result.tremor_outer);
    *world.trace << "CreateBlast(" << source << ", " << damage << ", " << strength << ", " << inner
                 << ", " << outer << "): " << result.events.size()
                 << " damage events; tremor at frame " << *world.frame
                 << " (0021a35c -> 002727b0): inner " << result.inner_radius << ", outer "
                 << result.tremor_outer << "\n";
    return true;
}

}  // namespace tovik::play
