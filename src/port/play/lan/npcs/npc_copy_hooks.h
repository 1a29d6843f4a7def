#pragma once
// The AI state that travels with an authored NPC when its control moves
// between consoles: the LAN core asks the play for it when it builds a copy
// message, and hands a received copy back to the play, which runs the NPC as
// this console's AI from it. Both go through the NPC's own controller and
// the transfer link of the level's objects, so the identities the state
// names are this console's objects again.
//
// Game thread only; the core calls the hooks from its own services.

#include <cstdint>

#include "lan_net_core.h"
#include "npc_network_control.h"
#include "npc_transfer_link.h"
#include "lan_net_npc_transfer.h"

namespace tovik::play::netbind {

// Fills `payload` with the AI state of the NPC of `key` (00158350).
void read_npc_ai_state(NpcNetworkBinding& binding, const NpcTransferSources& sources,
                       std::uint32_t key, lan::LanNpcTransfer::NpcCopyPayload payload);

// The NPC of `key` follows another console's record: it becomes this
// console's AI again from the copy (002d5ee0).
void resume_npc_ai(NpcNetworkBinding& binding, const NpcTransferSources& sources,
                   std::uint32_t key, lan::LanNpcTransfer::NpcCopyView payload);

// The NPC of `key`, run here already, continues from the state its dropped
// owner last sent (00148cd0).
void take_over_npc(NpcNetworkBinding& binding, const NpcTransferSources& sources,
                   std::uint32_t key, lan::LanNpcTransfer::NpcCopyView payload);

// Installs the three as the core's copy hooks; nothing without a core. The
// binding outlives the core's use of them.
void install_npc_copy_hooks(NpcNetworkBinding& binding, NpcTransferSources sources);

}  // namespace tovik::play::netbind
