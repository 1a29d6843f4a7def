#pragma once
// A control message for an NPC a generator spawned: another console owns it
// now (kind 2: the remote controller follows the owner) or it is this
// console's again (kind 1: a fresh AI). Two spawned records with the same
// key name the later actor; a key with no live spawned actor here is dropped
// with a line. A swap to the remote controller that the NPC already runs
// changes nothing and prints nothing. A controller that has no network
// link yet is given the generator's link of its key before it follows the
// owner; with no link to give, the control is dropped with a line.
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>

#include "lan_actor_keys.h"
#include "lan_net_core.h"
#include "lan_net_npc_transfer.h"

namespace tovik {
class SoloActorSimulation;
}

namespace tovik::play {

struct SpawnedNpcControl {
    netbind::NetworkRosters* rosters = nullptr;
    const netbind::LanActorStates* actors = nullptr;
    // The actor world's actor of an index, and its frame count.
    std::function<SoloActorSimulation&(std::uint64_t actor)> actor_simulation;
    std::function<std::uint32_t()> frame_count;
    std::ostream* out = nullptr;
    // The generator's network link of a spawned NPC's key, which the remote
    // controller follows the owner through; empty gives none.
    std::function<NpcRemoteLink(std::uint32_t key)> remote_link;
    // The last control dropped for want of its actor, while no later one
    // applied: a generator's prelogic repeats its swap every frame, and the
    // line says each state once.
    std::optional<lan::NpcControl> last_dropped;
};

void receive_spawned_npc_control(SpawnedNpcControl& control,
                                 const lan::NpcControl& message);

// Makes `control` the core's receiver of the spawned NPCs' controller swaps
// once the load pump has stopped. The swaps the core queued before (its
// generator hosts may swap while the level starts) are applied first, in
// their order, so none is lost or overtaken; each later one reaches `control`
// at once. A queued swap that raises leaves the ones after it queued and
// the receiver unbound. `control` outlives the binding (the level's network
// cleanup drops it).
void bind_spawned_npc_control(SpawnedNpcControl& control, lan::LanNetCore& core);

}  // namespace tovik::play
