#pragma once
// A following partner keeps near the player without crowding the player or
// the other partners: every `interval` frames it is sent to a Nav node near
// the player on its own side, holds back while the player crawls, and falls
// back to boost points on the line from the player toward itself when no
// node serves (or it has stalled). Between decisions the step answers
// nothing without looking at positions.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "coop_nav_queries.h"

namespace tovik {

struct CoopFollowSettings {
    std::int32_t interval = 30;
    float near_distance = 6.0f;
    float height_tolerance = 3.0f;
    float run_distance = 12.0f;
    float boost_start = 3.5f;
    float far_distance = 40.0f;
    // Where the other partners stand or are heading, refreshed before each
    // partner's step.
    std::vector<CoopPoint> others;
    float spacing = 2.5f;

    // 3 (run) beyond the run distance, else 2 (walk).
    std::int32_t travel_speed(float distance) const { return distance > run_distance ? 3 : 2; }
};

struct CoopFollowState {
    std::int32_t target_node = -1;
    std::uint32_t next_decision_frame = 0;
    CoopPoint boost_point{};
    bool boost_valid = false;
    CoopPoint previous_position{};
    bool previous_valid = false;
};

struct CoopFollowStep {
    std::optional<std::int32_t> node;
    std::optional<CoopPoint> boost_point;
};

// Whether a partner may be sent to a point; empty disables boost points.
using CoopPointTest = std::function<bool(const CoopPoint& point)>;
// True rejects the node.
using CoopNodeFilter = std::function<bool(std::int32_t node)>;

CoopFollowStep coop_partner_follow_update(CoopFollowState& state,
                                          const CoopFollowSettings& settings,
                                          const NpcNodeGraph& graph, const CoopPoint& partner,
                                          const CoopPoint& player, std::uint32_t frame,
                                          const CoopPointTest& boost_test);

std::optional<std::int32_t> coop_follow_node_filtered(const NpcNodeGraph& graph,
                                                      const CoopPoint& player,
                                                      const CoopPoint& partner, float near,
                                                      float height, float far,
                                                      const CoopNodeFilter& filter);
std::optional<std::int32_t> coop_partner_follow_node(const NpcNodeGraph& graph,
                                                     const CoopPoint& player,
                                                     const CoopPoint& partner, float near,
                                                     float height, float far);
std::optional<std::int32_t> coop_partner_follow_node_spaced(
    const NpcNodeGraph& graph, const CoopPoint& player, const CoopPoint& partner, float near,
    float height, float far, const std::vector<CoopPoint>& others, float spacing);

// The three searches a follow decision makes, from one pass over the graph
// (a second only when a search falls back to three dimensions): the nearest
// Nav node at the player's height (coop_nearest_nav_node with no minimum),
// the search spaced from `others` (coop_partner_follow_node_spaced) and the
// plain one (coop_partner_follow_node).
struct CoopFollowNodes {
    std::optional<std::int32_t> nearest;
    std::optional<std::int32_t> spaced;
    std::optional<std::int32_t> plain;
};
CoopFollowNodes coop_follow_nodes(const NpcNodeGraph& graph, const CoopPoint& player,
                                  const CoopPoint& partner, float near, float height, float far,
                                  const std::vector<CoopPoint>& others, float spacing);

// Adds one earlier partner to the spacing a later one keeps: where it stands
// (when known), the node it is heading for (when one of the graph's, if there
// is a graph) and its
// follow point.
void coop_add_follow_other(std::vector<CoopPoint>& others, const NpcNodeGraph* graph,
                           const std::optional<CoopPoint>& at, std::int32_t target_node,
                           const std::optional<CoopPoint>& follow_point);

}  // namespace tovik
