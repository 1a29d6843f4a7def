#pragma once
// The LAN level's once-per-level roster step: what the core's NPC hand-over
// asks the play about an NPC by its key. The copy hooks (the AI state that
// travels with the NPC) come with it; the other six answer the console
// routines the hand-over and the deactivations call on the NPC's controller
// and actor: its closest player, its flags byte, the network latch, its
// enabled byte, its three lifecycle bytes and the hand-over itself.
//
// Game thread only. The step runs inside the core's load transaction; the
// core calls the hooks from its own services, which run them directly.

#include <array>
#include <cstdint>
#include <utility>

#include "npc_network_control.h"
#include "npc_transfer_link.h"

namespace tovik::play::netbind {

// The hook bodies, each keyed by an NPC's LAN key and failing, naming the
// console routine it serves, when the key has no actor with the play's AI
// controller here.
std::int32_t closest_player_of_key(NpcNetworkBinding& binding, std::uint32_t key);
std::uint8_t npc_network_state(NpcNetworkBinding& binding, std::uint32_t key);
void set_npc_network_latch(NpcNetworkBinding& binding, std::uint32_t key, bool on);
void set_npc_enabled(NpcNetworkBinding& binding, std::uint32_t key, bool enable);
std::array<std::uint8_t, 3> npc_lifecycle_bytes(NpcNetworkBinding& binding, std::uint32_t key);
// Deactivates the NPC's actor for the console it was handed to and answers
// its life state and hit points.
std::pair<std::uint32_t, float> hand_over_npc(NpcNetworkBinding& binding, std::uint32_t key);

// Installs the copy hooks and the six above in the core; nothing without a
// core. The binding outlives the core's use of them.
void install_roster_callbacks(NpcNetworkBinding& binding, NpcTransferSources sources);
// Gives each authored figure's controller the core's step of its NPC
// before every AI step (its transfer requests and, on the session host, the
// takeover of an NPC whose owner left); a controller with a pre-step hook
// keeps it. Nothing without a core.
void give_authored_transfer_steps(NpcNetworkBinding& binding);

// Empties the six again: they name the level's NPCs, which go with it.
void clear_roster_callbacks(lan::LanNetCore& core);

}  // namespace tovik::play::netbind
