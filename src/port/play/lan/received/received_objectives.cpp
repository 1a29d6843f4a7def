/*
 * Hands three kinds of queued peer records to the mission scripts: activations first, then
 * outcomes, then added objectives. Within one call that order holds across kinds, so an activation
 * is applied before an outcome whichever the peers sent first. The results the scripts return only
 * choose the ending of each printed line; a refused record does not stop the ones after it.
 */
#include "received_objectives.h"

#include "lan_net_core.h"
#include "lan_net_received.h"
#include "lan_net_engine_objects_takes.h"
#include "lan_net_generic_messages_takes.h"
#include "lan_net_typed_receives_takes.h"
#include "mission_script_host.h"
#include "lan_net_engine_objects.h"
#include "lan_net_generic_messages.h"
#include "lan_net_typed_receives.h"

namespace tovik::play::netbind {
namespace {

// An objective a script deleted after the message was queued changes
// nothing here.
const char* delivery_suffix(bool delivered) {
    return delivered ? " (received, no echo)\n" : " (deleted before queue delivery)\n";
}

}  // namespace

void deliver_received_objectives(lan::LanNetCore& core, MissionScriptHost& scripts,
                                 std::uint32_t frame, std::ostream& out) {
    for (const lan::ObjectiveStateReport& report :
         core.engine_objects().take_received_objective_activations()) {
        const bool active = report.state != 0;
        // False means the objective is gone here; delivery_suffix then words the line accordingly
        // and the loop goes on.
        const bool delivered = scripts.receive_activation(report.key, active);
        out << "LAN objective " << report.key << " key 0x" << lan::hex8_text(report.value)
            << (active ? " activated" : " deactivated") << " at frame " << frame
            << delivery_suffix(delivered);
    }
    for (const lan::RemoteObjectiveOutcome& outcome :
         core.typed_receives().take_received_objective_outcomes()) {
        // Outcomes find their objective by registration; the objective key is only printed.
        const bool delivered = scripts.receive_outcome(outcome.registration, outcome.succeeded);
        out << "LAN objective " << outcome.registration << " key 0x"
            << lan::hex8_text(outcome.objective_key)
            << (outcome.succeeded ? " succeeded" : " failed") << " at frame " << frame
            << delivery_suffix(delivered);
    }
    for (const lan::RemoteAddObjective& request : core.generic_messages().take_received_add_objectives()) {
        // The wire word is reread as signed, so 0xFFFFFFFF becomes index -1.
        const auto index = static_cast<std::int32_t>(request.value);
        const bool added = scripts.objective_natives.receive_registration(index);
        out << "LAN (134lt12): cNetAddObjectiveMsg from client " << request.head.client
            << ": string index " << index << " at frame " << frame
            << (added ? ": 00333d60 -> 00333b90(agent, key, 0)\n" : ": no objective inputs\n");
    }
}

}  // namespace tovik::play::netbind
