#pragma once
// A control message for an NPC a generator spawned: another console owns it
// now (kind 2: the remote controller follows the owner) or it is this
// console's again (kind 1: a fresh AI). Two spawned records with the same
// key name the later actor; a key with no live spawned actor here is dropped
// with a line.
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <ostream>

#include "lan_actor_keys.h"
#include "lan_net_core.h"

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
};

void receive_spawned_npc_control(SpawnedNpcControl& control, const lan::LanNetCore::NpcControl& message);

}  // namespace tovik::play
