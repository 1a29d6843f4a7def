#pragma once
// The live actor of a script object, for the natives that send an actor a
// message by its object ID (game::ActivateBodyToss of the player,
// game::EnableSuperJump of anyone): the player, a script NPC, or another
// named NPC of the level. An actor deleted or out of the traversal is not
// live.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>

namespace tovik {
class ActorWorld;
class ActorWorldScriptNpcs;
}  // namespace tovik

namespace tovik::play {

class SimulationScriptWorld;

struct ScriptObjectActors {
    ActorWorld* world = nullptr;
    std::uint64_t player = 0;
    const std::uint32_t* player_id = nullptr;  // the player's record, once the scripts know it
    const ActorWorldScriptNpcs* npcs = nullptr;  // none without hosted script NPCs
    // The level's named NPC figures: (object ID, actor).
    std::function<std::optional<std::uint64_t>(std::uint32_t object)> named_npc;
};

std::optional<std::uint64_t> script_object_actor(const ScriptObjectActors& actors,
                                                 std::uint32_t object);

// The body toss (kind 20) and super jump (kind 21) handlers: each queues its
// flag message to the object's live actor, unserved when there is none.
void install_actor_flag_handlers(SimulationScriptWorld& world, ScriptObjectActors actors);

}  // namespace tovik::play
