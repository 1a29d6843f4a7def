#include "spawned_npc_control.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "npc_ai_controller.h"
#include "play_lan_bindings.h"
#include "lan_net_npc_transfer.h"

namespace tovik::play {

void receive_spawned_npc_control(SpawnedNpcControl& control,
                                 const lan::NpcControl& message) {
    std::ostream& out = binding_out(control.out, "receive_spawned_npc_control");
    if (control.rosters == nullptr || control.actors == nullptr || !control.actor_simulation ||
        !control.frame_count)
        throw std::logic_error(
            "receive_spawned_npc_control without the rosters and the actor world");
    std::optional<std::uint32_t> actor;
    for (const auto& [index, record] : control.rosters->spawned_npcs())
        if (record.key == message.key && !control.actors->deleted(index)) actor = index;
    if (!actor) {
        // The owner's notice can cross this console's despawn of the NPC, or
        // name a key this console never spawned: there is nothing to switch,
        // and ending the level over it would end it for a peer's timing.
        if (control.last_dropped == message) return;
        control.last_dropped = message;
        out << "LAN: control message 0x00582730 (kind " << unsigned{message.kind} << ") for +c 0x"
            << lan::hex8_text(message.key) << " dropped: no spawned actor of the key here at frame "
            << control.frame_count() << "\n";
        return;
    }
    netbind::NpcFigure& figure =
        control.rosters->figure(control.rosters->spawned_npcs().at(*actor).figure);
    if (!figure.controller)
        throw std::runtime_error(
            "Control message 0x00582730: the spawned actor's figure has no AI controller");
    NpcAiController& controller = *figure.controller;
    SoloActorSimulation& simulation = control.actor_simulation(*actor);
    const char* text = nullptr;
    const bool dropped_before = control.last_dropped == message;
    control.last_dropped.reset();
    if (message.kind == 2) {
        const bool already_remote = controller.remote != 0;
        if (!already_remote && !controller.remote_link.complete()) {
            // An NPC built here while its generator is not active (this
            // console's player left the generator's zone), or one this
            // console spawned and now hands over, never went through the
            // activation that gives the remote controller its link: the
            // generator's link of the key is given here.
            if (control.remote_link) controller.remote_link = control.remote_link(message.key);
            if (!controller.remote_link.complete()) {
                // Following the owner without the link would end the level;
                // the NPC keeps the controller it has until a link exists.
                control.last_dropped = message;
                if (dropped_before) return;
                out << "LAN: NPC +c 0x" << lan::hex8_text(message.key) << " (actor " << *actor
                    << ") has no network link to follow its owner by: control message "
                       "0x00582730 (kind 2) dropped, its controller kept, at frame "
                    << control.frame_count() << "\n";
                return;
            }
        }
        controller.run_remote_controller(simulation);
        if (already_remote) return;
        text = message.origin != 0 ? ", generator inactive here) has the remote NPC controller "
                                     "0x004de2a0 (0021e380 -> 002d6030) at frame "
                                   : ") is the owner's (control 2): the remote NPC controller "
                                     "0x004de2a0 steers it from frame ";
    } else if (message.kind == 1) {
        controller.restore_local_control(simulation, true);
        text = ") is this console's again (control 1, 0x004d9380): a fresh AI from frame ";
    } else {
        throw std::runtime_error("Control message 0x00582730 kind " + std::to_string(message.kind));
    }
    out << "LAN: NPC +c 0x" << lan::hex8_text(message.key) << " (actor " << *actor << text
        << control.frame_count() << "\n";
}

void bind_spawned_npc_control(SpawnedNpcControl& control, lan::LanNetCore& core) {
    // The play's code never runs on the pump's thread.
    if (core.load_pump_running())
        throw std::logic_error(
            "The spawned NPCs' control receiver bound during the background load pump");
    std::vector<lan::NpcControl>& queued = core.npc_transfer().pending_npc_controls;
    while (!queued.empty()) {
        const lan::NpcControl next = queued.front();
        queued.erase(queued.begin());
        receive_spawned_npc_control(control, next);
    }
    core.npc_transfer().set_generated_npc_handler([&control](const lan::NpcControl& message) {
        receive_spawned_npc_control(control, message);
    });
}

}  // namespace tovik::play
