#pragma once
// The NPC AI hands an NPC's death and its dead-state drop to the combat
// world through two routines of its system; the level setup binds them here,
// since the combat libraries link the NPC AI and not the other way round.

#include "npc_death.h"

namespace tovik {

struct NpcAiSystem;

// 0014f680 over the AI record's death-burst fields, its awareness list and
// the controller's death host.
void run_npc_death_notice(NpcDeathCall& call);

// 001a3520 with the controller's drop facts and host; the backpack key
// reaches the controller through the host's `create_backpack`.
void run_dead_state_drop(NpcDropCall& call);

// Binds both routines of the system to the two above.
void install_npc_death_routines(NpcAiSystem& system);

}  // namespace tovik
