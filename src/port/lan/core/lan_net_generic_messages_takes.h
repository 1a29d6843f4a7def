/*
 * Gives callers the records that have piled up in the receive queues, one whole queue per call.
 * Each take passes the shared helper `take_received_queue` the core, a reference to its own queue
 * behind `generic_queues()` and the text that names the refused access while the load pump runs. A
 * caller therefore takes after the pump has stopped and owns the vector it gets back. The members
 * are declared in the class without `inline`, so a file that calls one without including this
 * header fails to link.
 */
#pragma once
// The takes of the generic messages' received queues, inline so that a take costs
// what the move of a vector costs (an out-of-line take returned the vector
// through memory at half the rate). A file that takes one of these queues
// includes this header; one that reads only records includes
// lan_net_received.h.

#include "lan_net_generic_messages.h"
#include "lan_net_received.h"

#include <vector>

namespace tovik::lan {

// Each record carries its raw body, at least 3 bytes long by the kind's length rule, whose first
// byte is also kept as `slot`.
inline std::vector<RemoteAgentUpdate> LanGenericMessages::take_received_agent_updates() {
    return take_received_queue(
        core_, generic_queues().received_agent_updates,
        "LAN agent update access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteHumanSeen> LanGenericMessages::take_received_human_seen() {
    return take_received_queue(
        core_, generic_queues().received_human_seen,
        "LAN human seen access during background load pump; defer until stop_load_pump");
}

// The victim is `head.target_key`; `killer_key` stands beside it.
inline std::vector<RemoteKillStatistics> LanGenericMessages::take_received_kill_statistics() {
    return take_received_queue(
        core_, generic_queues().received_kill_statistics,
        "LAN kill statistics access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteAtmosphericEffect>
LanGenericMessages::take_received_atmospheric_effects() {
    return take_received_queue(
        core_, generic_queues().received_atmospheric_effects,
        "LAN atmosphere access during background load pump; defer until stop_load_pump");
}

// `end` is an absolute time on the mission clock, unlike the personal timer's `duration`, which is
// in seconds, so the two can't be handled alike.
inline std::vector<RemoteGlobalTimer> LanGenericMessages::take_received_global_timers() {
    return take_received_queue(
        core_, generic_queues().received_global_timers,
        "LAN global timer access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemotePersonalTimer> LanGenericMessages::take_received_personal_timers() {
    return take_received_queue(
        core_, generic_queues().received_personal_timers,
        "LAN personal timer access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteBeam> LanGenericMessages::take_received_beams() {
    return take_received_queue(core_, generic_queues().received_beams,
                               "LAN beam access during background load pump");
}

// Kicks outlive `discard_level_generic_records()`, so a take may return some that arrived before
// the level changed.
inline std::vector<RemoteKick> LanGenericMessages::take_received_kicks() {
    return take_received_queue(core_, generic_queues().received_kicks,
                               "LAN kick access during background load pump");
}

inline std::vector<RemoteQuickChat> LanGenericMessages::take_received_quick_chats() {
    return take_received_queue(
        core_, generic_queues().received_quick_chats,
        "LAN quick chat access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteAddObjective> LanGenericMessages::take_received_add_objectives() {
    return take_received_queue(
        core_, generic_queues().received_add_objectives,
        "LAN AddObjective access during background load pump; defer until stop_load_pump");
}

// Display (inner ID 30) and clear (31) share this record type; `clear` tells them apart.
inline std::vector<RemoteClientInteract> LanGenericMessages::take_received_client_interacts() {
    return take_received_queue(
        core_, generic_queues().received_client_interacts,
        "LAN client interact access during background load pump; defer until stop_load_pump");
}

// Stop-all (inner ID 9) and play (10) share this queue, so test `stop` before using `quip`, which
// is -1 until set.
inline std::vector<RemoteQuip> LanGenericMessages::take_received_quips() {
    return take_received_queue(
        core_, generic_queues().received_quips,
        "LAN quip access during background load pump; defer until stop_load_pump");
}

}  // namespace tovik::lan
