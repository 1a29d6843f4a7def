/*
 * Moves an NPC's AI state between its controller and the core's copy messages. The outgoing
 * direction writes the controller's state into a record and copies that into the payload; both
 * incoming directions turn the payload back into a record and hand it to one controller method.
 * Each direction first finds the controller by key and makes its transfer link, so the record is
 * never read or written without one. The installed hooks capture the binding by pointer and own
 * their copies of the sources.
 */
#include "npc_copy_hooks.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "actor_world.h"
#include "npc_ai_controller.h"
#include "npc_transfer_record.h"
#include "lan_net_npc_transfer.h"

namespace tovik::play::netbind {
namespace {

// The controller of `key`'s NPC with its transfer link made, and its actor.
NpcAiController& copy_controller(NpcNetworkBinding& binding, const NpcTransferSources& sources,
                                 std::uint32_t key, std::string_view caller,
                                 std::uint64_t& actor) {
    // The caller string goes into the lookup to say which routine asked. The actor comes back
    // through the reference, so callers may use it only after this call.
    const NpcFigure& figure = binding.keys.ai_actor_of_npc_key(key, caller);
    actor = figure.actor;
    // The link is made anew at each call, not once at installation.
    npc_transfer_link(*figure.controller, sources);
    return *figure.controller;
}

NpcTransferRecord copy_record(lan::LanNpcTransfer::NpcCopyView payload) {
    // The record starts zeroed, so an element that the payload did not fill would read as zero.
    NpcTransferRecord record{};
    std::copy(payload.begin(), payload.end(), record.begin());
    return record;
}

// The controller of `key`'s NPC runs on from the copy through `step`; the
// line names the NPC between `head` and `tail`.
void continue_from_copy(NpcNetworkBinding& binding, const NpcTransferSources& sources,
                        std::uint32_t key, lan::LanNpcTransfer::NpcCopyView payload,
                        std::string_view caller,
                        void (NpcAiController::*step)(SoloActorSimulation&, const NpcTransferRecord&),
                        const char* head, const char* tail) {
    std::uint64_t actor = 0;
    // This must run before the step: it fills `actor`, which selects the simulation that the step
    // works on.
    NpcAiController& controller = copy_controller(binding, sources, key, caller, actor);
    (controller.*step)(binding.world.actor(actor), copy_record(payload));
    binding.out << head << lan::hex8_text(key) << " (actor " << actor << tail;
}

}  // namespace

void read_npc_ai_state(NpcNetworkBinding& binding, const NpcTransferSources& sources,
                       std::uint32_t key, lan::LanNpcTransfer::NpcCopyPayload payload) {
    std::uint64_t actor = 0;
    NpcAiController& controller = copy_controller(binding, sources, key, "00158350", actor);
    // The state goes through a local record, so the payload is written only after write_transfer
    // has returned.
    NpcTransferRecord record{};
    write_transfer(controller, record);
    std::copy(record.begin(), record.end(), payload.begin());
}

void resume_npc_ai(NpcNetworkBinding& binding, const NpcTransferSources& sources,
                   std::uint32_t key, lan::LanNpcTransfer::NpcCopyView payload) {
    // Resuming and taking over differ in the controller step: convert_to_npc here, for an NPC that
    // followed another console, and apply_transfer in take_over_npc, for one already run here.
    continue_from_copy(binding, sources, key, payload, "002d5ee0", &NpcAiController::convert_to_npc,
                       "LAN (134lt11): 002d5ee0: NPC +c 0x", ") is this console's AI again (00148cd0)\n");
}

void take_over_npc(NpcNetworkBinding& binding, const NpcTransferSources& sources,
                   std::uint32_t key, lan::LanNpcTransfer::NpcCopyView payload) {
    continue_from_copy(binding, sources, key, payload, "00148cd0", &NpcAiController::apply_transfer,
                       "LAN (134lt17): 0015a440: NPC +c 0x",
                       ") taken over from its dropped owner (00148cd0)\n");
}

void install_npc_copy_hooks(NpcNetworkBinding& binding, NpcTransferSources sources) {
    if (binding.core == nullptr) return;
    NpcNetworkBinding* b = &binding;
    binding.core->npc_transfer().copy_fill_hook = [b, sources](std::uint32_t key,
                                                lan::LanNpcTransfer::NpcCopyPayload payload) {
        read_npc_ai_state(*b, sources, key, payload);
    };
    binding.core->npc_transfer().copy_convert_hook = [b, sources](std::uint32_t key,
                                                   lan::LanNpcTransfer::NpcCopyView payload) {
        resume_npc_ai(*b, sources, key, payload);
    };
    // The last hook may take the sources by move because the two above have already copied them;
    // moving earlier would leave the later hooks with moved-from sources.
    binding.core->npc_transfer().copy_restore_hook = [b, sources = std::move(sources)](
                                          std::uint32_t key, lan::LanNpcTransfer::NpcCopyView payload) {
        take_over_npc(*b, sources, key, payload);
    };
}

}  // namespace tovik::play::netbind
