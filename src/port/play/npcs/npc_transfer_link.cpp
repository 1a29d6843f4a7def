/*
 * Fills a controller's transfer link once with lookups taken from the session's sources.
 */
#include "npc_transfer_link.h"

#include <stdexcept>

#include "host_slot.h"
#include "npc_ai_controller.h"

namespace tovik {

void npc_transfer_link(NpcAiController& controller, const NpcTransferSources& sources) {
    NpcTransferLink& link = controller.transfer_link;
    // One callback already set is enough to leave the whole link as it is.
    if (link.handle_live || link.lookup || link.target_known || link.target_add) return;
    if (!sources.object_by_id) {
        throw std::runtime_error(
            "NPC transfer: the transfer link needs the combat session's object lookup (0040c540)");
    }
    // Both sources are fetched before the link is written, so an exception here leaves it empty;
    // the lambda keeps its own copy.
    const auto object_by_id = sources.object_by_id;
    const auto actor_live = host_slot(sources.actor_live, "NpcTransferSources", "actor_live");
    link.handle_live = [object_by_id](std::uint64_t handle, std::int32_t id) {
        // A handle is live only while its ID still resolves to that same nonzero handle.
        return handle != 0 && handle == object_by_id(id);
    };
    link.lookup = object_by_id;
    link.target_known = actor_live;
    link.target_add = [](std::uint64_t) {
        throw std::runtime_error(
            "0016e890: cTargetManager_AddGobj of a transferred target without a controller is "
            "not ported");
    };
}

}  // namespace tovik
