#pragma once
// The transfer link of an NPC the play session built: how its controller's
// transfer record (a change of the NPC's owner in a network game) names the
// objects it tracks, through the combat session's object lookup.

#include <cstdint>
#include <functional>

namespace tovik {

class NpcAiController;

// What the link reads of the combat session and the actor world.
struct NpcTransferSources {
    // The combat session's key of an object ID (its perception link's
    // object_by_id); empty while the level has no combat session or no
    // perception world.
    std::function<std::uint64_t(std::int32_t id)> object_by_id;
    // Some actor that is not deleted has the handle.
    std::function<bool(std::uint64_t handle)> actor_live;
};

// Gives the controller its transfer link unless it has one: a handle is
// live when it is not null and is the key of the ID; a lookup is the key of
// the ID; a target is known when a live actor has it; adding a target fails
// ("0016e890: cTargetManager_AddGobj of a transferred target without a
// controller is not ported"). Without the lookup: "NPC transfer: the
// transfer link needs the combat session's object lookup (0040c540)".
void npc_transfer_link(NpcAiController& controller, const NpcTransferSources& sources);

}  // namespace tovik
