#pragma once
// The takes of the world receives' received queues, inline so that a take costs
// what the move of a vector costs (an out-of-line take returned the vector
// through memory at half the rate). A file that takes one of these queues
// includes this header; one that reads only records includes
// lan_net_received.h.

#include "lan_net_world_receives.h"
#include "lan_net_received.h"

#include <vector>

namespace tovik::lan {

inline std::vector<RemoteTriggerEvent> LanWorldReceives::take_received_trigger_messages() {
    return take_received_queue(
        core_, trigger_events,
        "LAN trigger message access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteHotbox> LanWorldReceives::take_received_hotbox_messages() {
    return take_received_queue(
        core_, hotbox_messages,
        "LAN hotbox message access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteLift> LanWorldReceives::take_received_lift_locks() {
    return take_received_queue(
        core_, lift_locks,
        "LAN lift lock access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteAddCheckpoint> LanWorldReceives::take_received_add_checkpoints() {
    return take_received_queue(
        core_, add_checkpoints,
        "LAN checkpoint message access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteBodyNative> LanWorldReceives::take_received_body_natives() {
    return take_received_queue(
        core_, received_body_natives,
        "LAN body change access during background load pump; defer until stop_load_pump");
}

}  // namespace tovik::lan
