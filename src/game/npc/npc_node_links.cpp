/*
 * Ties a route manager to the NPC AI of one level. The manager gets pointers and a callback, not
 * copies, so later changes to the radius or the think list take effect at once, and the system and
 * the line-of-sight service must outlive their use by the manager.
 */
#include "npc_node_links.h"

#include <stdexcept>
#include <string>

#include "npc_ai_system.h"
#include "npc_route_manager.h"

namespace tovik {

std::optional<std::uint32_t> node_reserved_by(const NpcAiSystem& system, std::int32_t node) {
    for (const NpcThinkListEntry& entry : system.think_list) {
        if (entry.component == nullptr) {
            throw std::runtime_error("NPC node search: a think-list entry without its component");
        }
        if (!entry.life_state) {
            throw std::runtime_error("NPC node search: a think-list entry without its life state");
        }
        // The dead hold nothing, so their nodes are free again even if the fields still name them.
        if (entry.life_state() == 3) continue;
        const NpcAiComponent& c = *entry.component;
        // Ask with a real node index: -1 would match an NPC whose cover or firing node is unset.
        if (c.cover_node == node || c.firing_node == node || c.path.mode_node == node) {
            return entry.ai_seed;
        }
    }
    return std::nullopt;
}

void link_npc_node_searches(NpcRouteManager& routes, NpcAiSystem& system, NpcLosService& los) {
    routes.global_radius = &system.search_radius;
    routes.los = &los;
    routes.node_reserved_by = [&system](std::int32_t node) {
        return node_reserved_by(system, node);
    };
}

void install_npc_route_trace(NpcRouteManager& routes,
                             std::function<void(const std::string&)> sink) {
    routes.trace = [sink = std::move(sink)](const NpcRouteRequest& request,
                                            std::string_view label) {
        sink("npc-trace: " + std::string(label) + " (request of NPC " +
             std::to_string(request.client_id) + ")");
    };
}

}  // namespace tovik
