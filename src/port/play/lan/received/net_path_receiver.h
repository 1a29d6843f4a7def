#pragma once
// A net path request: another console asks an NPC it follows here to take
// a route. Only a remote controller takes it; the lines are limited to 400
// a level, the requests are not.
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

struct NetPathReceipt {
    netbind::NetworkRosters* rosters = nullptr;
    const netbind::LanActorKeys* keys = nullptr;
    std::function<SoloActorSimulation&(std::uint64_t actor)> actor_simulation;
    std::uint32_t lines = 0;  // the level's net path lines so far
    std::ostream* out = nullptr;
};

void receive_net_path(NetPathReceipt& receipt, const lan::RemoteNetPath& path, std::uint32_t frame);

}  // namespace tovik::play
