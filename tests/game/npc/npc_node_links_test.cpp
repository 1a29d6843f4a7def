/*
 * Checks the two functions that tie the route manager to its surroundings: one lets it see node
 * reservations, the search radius and the line-of-sight service, the other turns its path events
 * into trace lines. Reservations are read from the think list at each query, so changes made after
 * linking count.
 */
#include "npc_node_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "npc_ai_system.h"
#include "npc_los_service.h"
#include "npc_route_manager.h"

namespace tovik::npc_node_links_test {

using test::error_of;

TEST(NpcNodeLinks, ReservationsFollowTheThinkList) {
    NpcAiSystem system;
    NpcAiComponent dead, cover, walker;
    dead.cover_node = 4;
    cover.cover_node = 4;
    walker.path.mode_node = 6;
    // The dead NPC comes first and names the same node as the living one, so the query for node 4
    // has to pass over it to find 22. The third NPC holds node 6 through its path, not as cover.
    system.think_list.push_back({&dead, {}, [] { return std::uint8_t{3}; }, 11, {}, 1});
    system.think_list.push_back({&cover, {}, [] { return std::uint8_t{0}; }, 22, {}, 1});
    system.think_list.push_back({&walker, {}, [] { return std::uint8_t{0}; }, 33, {}, 1});
    NpcRouteManager routes(nullptr, nullptr);
    NpcLosService los;
    system.search_radius = 12.5f;
    link_npc_node_searches(routes, system, los);
    EXPECT_EQ(routes.node_reserved_by(4), std::optional<std::uint32_t>(22));  // the dead one passes
    EXPECT_EQ(routes.node_reserved_by(6), std::optional<std::uint32_t>(33));
    EXPECT_EQ(routes.node_reserved_by(5), std::nullopt);
    EXPECT_EQ(*routes.global_radius, 12.5f);
    EXPECT_EQ(routes.los, &los);
    // Emptied after linking: the next query meets this entry first and stops with an error instead
    // of guessing whether the NPC lives.
    system.think_list.front().life_state = {};
    EXPECT_EQ(error_of([&] { routes.node_reserved_by(4); }),
              "NPC node search: a think-list entry without its life state");
}

TEST(NpcNodeLinks, TraceLinesNameTheRequestingNpc) {
    NpcNodeGraph g;
    NpcPathNode a, b;
    a.flags = b.flags = 0x80;
    a.region = b.region = 0;
    b.position = {5, 0, 0};
    a.links = {{1, 7}};
    g.nodes = {a, b};
    NpcRegionGroups regions;
    regions.groups = {{0, 1}};
    NpcRouteManager routes(&g, &regions);
    std::vector<std::string> lines;
    // Installed before the request, as the line is written while the request is handled.
    install_npc_route_trace(routes, [&](const std::string& line) { lines.push_back(line); });
    auto client = std::make_shared<NpcRouteClient>();
    // The ID that the trace line names.
    client->id = 42;
    client->position = [] { return NpcVec4{0, 0, 0, 1}; };
    client->path_events = [](const NpcPathEvent&) {};
    auto buffer = std::make_shared<NpcRouteBuffer>();
    buffer->capacity = 10;
    buffer->active = 1;
    routes.request_route(client, 0, -1, 0, 1, -1, std::nullopt, buffer);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"npc-trace: event 3, 00163298 (request of NPC 42)"}));
}

}  // namespace tovik::npc_node_links_test
