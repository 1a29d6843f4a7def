#pragma once
// Each NPC's path follower: the node it stands on, the node it walks to, the
// point it steers for and its progress, in chain mode (walking chain nodes
// by their links) or route mode (walking a route buffer the route manager
// wrote, goal first). Its field order is the console's path-follower record;
// the AI modes cite +4c, the current node. Path events 4 to 7 go to the NPC
// through its path host.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "npc_node_graph.h"

namespace tovik {

class NpcRouteManager;

// Kinds 0..3 come from the route manager (node search found / failed, route
// ready / failed), 4..7 from the follower (started along a chain, waypoint
// reached, destination reached, starting along a link).
struct NpcPathEvent {
    std::uint8_t kind = 0;
    std::int32_t value = 0;
    std::int32_t extra = 0;
    bool operator==(const NpcPathEvent&) const = default;
};

// A route shared between the follower and the requests that fill it; the
// destination first and the start last.
struct NpcRouteBuffer {
    NpcVec4 point{};
    std::uint8_t point_valid = 0;
    std::int32_t end_node = -1;  // -1: the route ends at `point`
    std::int32_t rebuild_start = -1;
    std::int32_t rebuild_goal = -1;
    std::int32_t capacity = 0;
    std::uint8_t active = 0;
    std::vector<std::int32_t> nodes;
};

// A route as a network game reports it: start and goal nodes (-1 when the
// route is empty), whether it ends at a point, and that point (w = 1.0).
struct NpcNetPath {
    std::int32_t start_node = -1;
    std::int32_t goal_node = -1;
    std::uint8_t ends_at_point = 0;
    NpcVec4 point{0.0f, 0.0f, 0.0f, 1.0f};
    bool operator==(const NpcNetPath&) const = default;
};

NpcNetPath route_summary(const NpcRouteBuffer& buffer);

// Built per call from the NPC's host.
struct NpcPathHost {
    std::function<NpcVec4()> actor_translation;
    std::function<void(const NpcPathEvent&)> path_events;
    std::function<void(const NpcRouteBuffer&)> route_report;  // may be empty
};

struct NpcPathFollower {
    static constexpr std::uint8_t kChainMode = 0x01;
    static constexpr std::uint8_t kOnChainNode = 0x02;
    static constexpr std::uint8_t kNotGrounded = 0x04;
    static constexpr std::uint8_t kFinished = 0x08;
    static constexpr std::uint8_t kAdvanceRequest = 0x10;
    static constexpr std::uint8_t kSignalLevel = 0x20;
    static constexpr std::uint8_t kResetPending = 0x40;

    NpcVec4 target{};                        // +0
    NpcVec4 direction{};                     // +16
    NpcVec4 node_point{};                    // +32
    std::array<std::uint32_t, 4> carried{};  // +48, the transfer record's words
    float remaining = 0.0f;                  // +64
    float segment_length = 0.0f;             // +68
    std::int32_t route_index = 0;            // +72
    std::int32_t current_node = -1;          // +76
    std::int32_t next_node = -1;             // +80
    std::int32_t previous_node = -1;         // +84
    std::int32_t mode_node = -1;             // +88
    std::int32_t region = -1;                // +92
    std::uint8_t flags = 0;                  // +96
    std::shared_ptr<NpcRouteBuffer> route;   // +112
    std::int32_t route_capacity = 0;         // +128

    bool finished() const { return (flags & kFinished) != 0; }

    void reset(std::int32_t capacity, std::int32_t node);
    void set_node(const NpcNodeGraph& graph, std::int32_t index);
    std::optional<std::int32_t> known_node() const;
    bool set_next_node(const NpcNodeGraph& graph, std::int32_t index, const NpcPathHost& host);
    bool set_target(const NpcNodeGraph& graph, const NpcVec4& point, std::int32_t index,
                    const NpcPathHost& host);
    void apply_reset(const NpcNodeGraph& graph, const NpcPathHost& host, NpcRouteManager* routes);
    void set_signal(bool level);
    void advance(const NpcNodeGraph& graph, const NpcPathHost& host);
    float path_height(const NpcNodeGraph& graph, bool was_grounded, bool hold) const;
    void set_heights(float z);

    // Route operations.
    void resume_route(NpcRouteManager* routes);
    void deactivate_route();
    bool route_step(const NpcNodeGraph& graph, const NpcPathHost& host);
    void reach_route_node(const NpcNodeGraph& graph, std::int32_t node, const NpcPathHost& host);
    // Begins walking a route the route manager wrote (after path event 2).
    bool start_route(const NpcNodeGraph& graph, const NpcPathHost& host);
    // The death handling's step onto a link of value 7: a one-node route and
    // path event 2, returning 2; otherwise `passed` unchanged.
    std::uint8_t route_to_value7_link(const NpcNodeGraph& graph, std::uint8_t passed,
                                      const std::function<void(const NpcPathEvent&)>& path_events);
    // 0 not on the route, 1 the waypoint just passed, 2 still ahead, 3 passed earlier.
    std::int32_t route_node_position(std::int32_t node) const;
    float distance_to_route_point(const NpcVec4& point) const;
    std::int32_t patrol_region(const NpcNodeGraph& graph) const;
};

}  // namespace tovik
