#pragma once
// An NPC as the route manager sees it, recording the path events it gets.

#include <memory>
#include <vector>

#include "npc_route_client.h"

namespace tovik::test {

struct RouteTestNpc {
    std::shared_ptr<NpcRouteClient> client = std::make_shared<NpcRouteClient>();
    std::vector<NpcPathEvent> events;
    explicit RouteTestNpc(std::int32_t id, NpcVec4 at = {0, 0, 0, 1}) {
        client->id = id;
        client->position = [at] { return at; };
        client->path_events = [this](const NpcPathEvent& e) { events.push_back(e); };
    }
    RouteTestNpc(const RouteTestNpc&) = delete;
    RouteTestNpc& operator=(const RouteTestNpc&) = delete;
};

}  // namespace tovik::test
