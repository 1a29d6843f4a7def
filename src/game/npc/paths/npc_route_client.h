#pragma once
// What the route manager knows of one NPC: its id, whether it is still
// there, where it stands and where its answers go. Built and filled by the
// NPC's AI controller and shared with every request the NPC makes.

#include <array>
#include <cstdint>
#include <functional>

#include "npc_path_follower.h"

namespace tovik {

struct NpcRouteClient {
    std::int32_t id = 0;
    std::function<bool()> alive;  // empty counts as alive
    std::uint8_t point_ends_at_node = 0;
    std::function<NpcVec4()> position;
    std::function<void(const NpcPathEvent&)> path_events;
    std::function<bool(std::int32_t region)> region_filter;
    std::function<std::array<std::int32_t, 2>()> nearby_nodes;
    std::function<void(std::uint8_t result)> deliver_los_result;
    std::uint8_t extra_links = 0;
};

}  // namespace tovik
