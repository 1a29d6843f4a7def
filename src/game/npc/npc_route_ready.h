#pragma once
// What an NPC does when a route it asked for is written and no mode took the
// route-ready event: it starts walking the route at the travel speed that
// fits the search that produced it.

namespace tovik {

struct NpcAiComponent;
struct NpcAiHost;

void npc_route_ready(NpcAiComponent& c, NpcAiHost& host);

}  // namespace tovik
