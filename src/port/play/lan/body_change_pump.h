#pragma once
// Body switches and restores other consoles tell this one: each received
// record whose key names an actor here becomes a body request for the
// appearance code, with its line; a key no actor here has is dropped
// silently (its human is not placed on this console).
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "body_switch.h"
#include "lan_actor_keys.h"

namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play {

struct BodyChangePump {
    lan::LanNetCore* core = nullptr;
    const netbind::NetworkRosters* rosters = nullptr;
    const netbind::LanActorStates* actors = nullptr;
    // The appearance code's queue of body requests.
    std::vector<BodyRequest>* pending = nullptr;
    // costume_npc_packing of a switch's costume over the play's script NPC
    // bindings and figures: raises when the costume NPC has no packing.
    std::function<void(std::uint32_t costume)> check_costume;
    std::ostream* out = nullptr;
};

void pump_body_changes(BodyChangePump& pump, std::uint32_t frame);

}  // namespace tovik::play
