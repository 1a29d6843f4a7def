/*
 * Hands received LAN records to their consumer one queue at a time. Every function passes the
 * shared core, one queue and a text to take_received_queue and returns the resulting vector by
 * value, so the functions differ only in the queue, the record type and the text.
 * LanGenericMessages reaches its queues through generic_queues(), while the other three classes
 * name theirs as members. The texts speak of access during the background load pump, so a take
 * belongs outside the time that pump runs, and most of them name stop_load_pump as the point to
 * wait for.
 */
#pragma once
// The takes of the received queues of the parts that hold them, inline so
// that a take costs what the move of a vector costs (an out-of-line take
// returned the vector through memory at half the rate). A file that takes a
// queue includes this header; one that reads only records includes
// lan_net_received.h.

#include "lan_net_engine_objects.h"
#include "lan_net_generic_messages.h"
#include "lan_net_received.h"
#include "lan_net_typed_receives.h"
#include "lan_net_world_receives.h"

#include <vector>

namespace tovik::lan {

// The queue behind this take is objective_state_reports, not a member named after the method. The
// text is word for word the one in LanTypedReceives::take_received_objective_outcomes, so the text
// alone does not tell which of the two takes was called.
inline std::vector<ObjectiveStateReport> LanEngineObjects::take_received_objective_activations() {
    return take_received_queue(
        core_, objective_state_reports,
        "LAN objective access during background load pump; defer until stop_load_pump");
}

// Removals come out in a vector of their own, apart from the state reports above. A caller that
// takes both gets no order between the two from the vectors themselves.
inline std::vector<HudObjectiveRemoval> LanEngineObjects::take_received_hud_removals() {
    return take_received_queue(
        core_, pending_hud_objective_removals,
        "LAN cNetRemoveHudObjectiveMsg access during the background load pump");
}

// generic_queues() is called anew for each take and its queue is passed straight on, so no
// reference to the queues is kept between calls. The other takes of this class work the same way.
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

// Global and personal timers sit in separate queues with separate record types, so a consumer that
// wants both has to call both takes.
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

// This text and the one for kicks stop short of the advice to defer until stop_load_pump, so code
// that searches for the texts cannot count on that ending.
inline std::vector<RemoteBeam> LanGenericMessages::take_received_beams() {
    return take_received_queue(core_, generic_queues().received_beams,
                               "LAN beam access during background load pump");
}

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

inline std::vector<RemoteClientInteract> LanGenericMessages::take_received_client_interacts() {
    return take_received_queue(
        core_, generic_queues().received_client_interacts,
        "LAN client interact access during background load pump; defer until stop_load_pump");
}

inline std::vector<RemoteQuip> LanGenericMessages::take_received_quips() {
    return take_received_queue(
        core_, generic_queues().received_quips,
        "LAN quip access during background load pump; defer until stop_load_pump");
}

// The queues of this class are passed as plain members, with no step through generic_queues().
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

// These records are separate from the ObjectiveStateReport records that LanEngineObjects gives
// out, so following objectives through both takes needs both objects.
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

// The method speaks of messages and the member of events, but both mean trigger_events. Four of
// the five queues of this class lack the received_ prefix, so a search for the method's name does
// not find where they are filled.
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

// The text calls these records body changes, so a message about body change access leads here.
inline std::vector<RemoteBodyNative> LanWorldReceives::take_received_body_natives() {
    return take_received_queue(
        core_, received_body_natives,
        "LAN body change access during background load pump; defer until stop_load_pump");
}

}  // namespace tovik::lan
