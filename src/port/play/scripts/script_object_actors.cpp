/*
 * Resolves a script's object number to a live actor and installs the two flag handlers that rely
 * on it. Each handler looks the object up anew on every call and returns false when no live actor
 * answers to it.
 */
#include "script_object_actors.h"

#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "simulation_script_world.h"

namespace tovik::play {
namespace {

bool script_actor_live(const ActorWorld& world, std::uint64_t actor) {
    // The size test must come first, as the other two index the world by actor.
    return actor < world.size() && !world.deleted(actor) && world.traversable(actor);
}

}  // namespace

std::optional<std::uint64_t> script_object_actor(const ScriptObjectActors& actors,
                                                 std::uint32_t object) {
    if (actors.world == nullptr) return std::nullopt;
    std::optional<std::uint64_t> actor;
    const bool player = actors.player_id != nullptr && object == *actors.player_id;
    if (player) {
        actor = actors.player;
    } else if (actors.npcs != nullptr) {
        actor = actors.npcs->live_npc_actor(object);
    }
    // Asked only after the NPC lookup found nothing, and never for the player's own number.
    if (!actor && !player && actors.named_npc) actor = actors.named_npc(object);
    if (!actor || !script_actor_live(*actors.world, *actor)) return std::nullopt;
    return actor;
}

void install_actor_flag_handlers(SimulationScriptWorld& world, ScriptObjectActors actors) {
    // The lambda owns a copy of the struct, but the pointers in it must stay valid as long as the
    // handler is installed.
    world.body_toss_handler = [actors](std::uint32_t object, bool on) {
        const std::optional<std::uint64_t> actor = script_object_actor(actors, object);
        if (!actor) return false;
        // The world pointer is not null here, because the lookup finds no actor without one.
        actors.world->actor(*actor).queue_flag_message(on ? 1 : 0);
        return true;
    };
    world.super_jump_handler = [actors](std::uint32_t object, bool on) {
        const std::optional<std::uint64_t> actor = script_object_actor(actors, object);
        if (!actor) return false;
        actors.world->actor(*actor).queue_super_jump_flag(on ? 1 : 0);
        return true;
    };
}

}  // namespace tovik::play
