#include "npc_route_ready.h"

#include "npc_ai_component.h"
#include "npc_ai_dispatch.h"
#include "npc_host_services.h"

namespace tovik {

void npc_route_ready(NpcAiComponent& c, NpcAiHost& host) {
    // The cover modes read the finished search's kind when they are entered.
    c.last_search_kind = c.search_kind;
    c.search_kind = 0;
    const NpcNodeGraph& graph = host_node_graph(host);
    if (!c.path.start_route(graph, path_host(host))) return;
    npc_move_request(c, 1, 20, host);
    choose_travel_speed(c, c.last_search_kind, host);
}

}  // namespace tovik
