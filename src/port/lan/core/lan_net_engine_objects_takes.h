#pragma once
// The takes of the engine objects' received queues, inline so that a take costs
// what the move of a vector costs (an out-of-line take returned the vector
// through memory at half the rate). A file that takes one of these queues
// includes this header; one that reads only records includes
// lan_net_received.h.

#include "lan_net_engine_objects.h"
#include "lan_net_received.h"

#include <vector>

namespace tovik::lan {

inline std::vector<ObjectiveStateReport> LanEngineObjects::take_received_objective_activations() {
    return take_received_queue(
        core_, objective_state_reports,
        "LAN objective access during background load pump; defer until stop_load_pump");
}

inline std::vector<HudObjectiveRemoval> LanEngineObjects::take_received_hud_removals() {
    return take_received_queue(
        core_, pending_hud_objective_removals,
        "LAN cNetRemoveHudObjectiveMsg access during the background load pump");
}

}  // namespace tovik::lan
