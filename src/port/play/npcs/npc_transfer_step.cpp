/*
 * Hangs the LAN core's transfer requests on an NPC controller's pre-step hook, unless the key is 0
 * or a hook is already there.
 */
#include "npc_transfer_step.h"

#include "lan_net_core.h"
#include "npc_ai_controller.h"
#include "lan_net_npc_control.h"

namespace tovik {

bool give_npc_transfer_step(NpcAiController& controller, std::uint32_t key,
                            lan::LanNetCore& core) {
    if (key == 0 || controller.pre_step_hook) return false;
    controller.pre_step_hook = [&core, key](float elapsed) {
        core.npc_control().run_npc_transfer_requests(key, elapsed);
    };
    return true;
}

}  // namespace tovik
