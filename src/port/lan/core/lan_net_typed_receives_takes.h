#pragma once
// The takes of the typed receives' received queues, inline so that a take costs
// what the move of a vector costs (an out-of-line take returned the vector
// through memory at half the rate). A file that takes one of these queues
// includes this header; one that reads only records includes
// lan_net_received.h.

#include "lan_net_typed_receives.h"
#include "lan_net_received.h"

#include <vector>

namespace tovik::lan {

inline std::vector<RemoteCallout> LanTypedReceives::take_received_callouts() {
    return take_received_queue(
        core_, received_callouts,
        "LAN callout access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteLabel> LanTypedReceives::take_received_labels() {
    return take_received_queue(
        core_, received_labels,
        "LAN label access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteAiNotice> LanTypedReceives::take_received_ai_notices() {
    return take_received_queue(core_, received_ai_notices,
                               "LAN AI notice access during the background load pump");
}

inline std::vector<RemoteNpcMessage> LanTypedReceives::take_received_npc_messages() {
    return take_received_queue(core_, received_npc_messages,
                               "LAN cNetNPCMsgs access during the background load pump");
}

inline std::vector<RemoteObjectiveOutcome> LanTypedReceives::take_received_objective_outcomes() {
    return take_received_queue(
        core_, received_objective_outcomes,
        "LAN objective access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemotePlayerSound> LanTypedReceives::take_received_player_sounds() {
    return take_received_queue(
        core_, received_player_sounds,
        "LAN player sound access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteShatter> LanTypedReceives::take_received_shatters() {
    return take_received_queue(core_, received_shatters,
                               "LAN cNetShatterMsg access during the background load pump");
}

}  // namespace tovik::lan
