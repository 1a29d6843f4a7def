#pragma once
// The transfer step of a level NPC in a LAN game: before each AI step the
// LAN core runs the NPC's transfer requests, and on the session host the
// takeover of an NPC whose owner has left.

#include <cstdint>

namespace tovik {
class NpcAiController;
namespace lan {
class LanNetCore;
}

// Gives the controller a pre-step hook that runs the core's transfer
// requests for `key` with the step's elapsed time. A controller that has a
// hook keeps it, and an NPC without a network key (0) gets none; answers
// whether the hook was given. The core outlives the controller's steps.
bool give_npc_transfer_step(NpcAiController& controller, std::uint32_t key,
                            lan::LanNetCore& core);

}  // namespace tovik
