#pragma once
// What the route manager's node searches need from the level's NPC AI: the
// search radius of the route search's own node search, the line-of-sight
// service, and which NPC holds a node as its cover, firing or mode node.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tovik {

class NpcLosService;
class NpcRouteManager;
struct NpcAiSystem;

// The holder's `ai_seed`, which serves as the NPC's id; none when no living
// NPC of the think list holds `node`.
std::optional<std::uint32_t> node_reserved_by(const NpcAiSystem& system, std::int32_t node);

void link_npc_node_searches(NpcRouteManager& routes, NpcAiSystem& system, NpcLosService& los);

// The "--npc-trace" hook: each label of the route manager becomes one line
// for `sink`, naming the NPC whose request it concerns.
void install_npc_route_trace(NpcRouteManager& routes, std::function<void(const std::string&)> sink);

}  // namespace tovik
