#include "coop_follow.h"

#include <algorithm>
#include <cmath>

namespace tovik {

namespace {

float distance_3d(const CoopPoint& a, const CoopPoint& b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

std::optional<std::int32_t> coop_follow_node_filtered(const NpcNodeGraph& graph,
                                                      const CoopPoint& player,
                                                      const CoopPoint& partner, float near,
                                                      float height, float far,
                                                      const CoopNodeFilter& filter) {
    // The scans run over every node of the graph: a node's links (the
    // crawl-only test) and the caller's filter are looked at only when the
    // node would beat the best so far.
    const auto qualifies = [&](std::int32_t i) {
        const auto at = static_cast<std::size_t>(i);
        return !coop_crawl_only_at(graph, at) && !(filter && filter(i));
    };
    const float side_x = partner[0] - player[0];
    const float side_y = partner[1] - player[1];
    std::optional<std::int32_t> near_best;
    float near_distance = 0;
    float near_square = 0;
    std::optional<std::int32_t> level_best;
    float level_distance = 0;
    float level_square = 0;
    for (std::int32_t i = 0; i < graph.node_count(); ++i) {
        const NpcPathNode& node = graph.nodes[static_cast<std::size_t>(i)];
        const auto& position = node.position;
        if (std::fabs(position[2] - player[2]) > height || !coop_nav_record(node)) continue;
        const CoopPoint at{position[0], position[1], position[2], 1.0f};
        const float square = coop_horizontal_square(at, player);
        const float dot = (at[0] - player[0]) * side_x + (at[1] - player[1]) * side_y;
        // A larger square cannot be strictly nearer: no root needed.
        const bool level_may = !level_best || square <= level_square;
        const bool near_may = dot >= 0 && (!near_best || square <= near_square);
        if (!level_may && !near_may) continue;
        const float d = std::sqrt(square);
        const bool level_better = !level_best || d < level_distance;
        const bool near_better = near_may && d <= near && (!near_best || d < near_distance);
        if ((!level_better && !near_better) || !qualifies(i)) continue;
        if (level_better) {
            level_best = i;
            level_distance = d;
            level_square = square;
        }
        if (near_better) {
            near_best = i;
            near_distance = d;
            near_square = square;
        }
    }
    if (near_best) return near_best;
    if (!level_best || level_distance <= far) return level_best;
    std::optional<std::int32_t> deep_best;
    float deep_distance = 0;
    for (std::int32_t i = 0; i < graph.node_count(); ++i) {
        const NpcPathNode& node = graph.nodes[static_cast<std::size_t>(i)];
        const auto& position = node.position;
        if (position[2] < player[2] - 2.0f * height || position[2] > player[2] + height ||
            !coop_nav_record(node))
            continue;
        const CoopPoint at{position[0], position[1], position[2], 1.0f};
        const float d = distance_3d(at, player);
        // The later index wins a tie here.
        if (d <= far && (!deep_best || d <= deep_distance) && qualifies(i)) {
            deep_best = i;
            deep_distance = d;
        }
    }
    return deep_best ? deep_best : level_best;
}

std::optional<std::int32_t> coop_partner_follow_node(const NpcNodeGraph& graph,
                                                     const CoopPoint& player,
                                                     const CoopPoint& partner, float near,
                                                     float height, float far) {
    return coop_follow_node_filtered(graph, player, partner, near, height, far, {});
}

std::optional<std::int32_t> coop_partner_follow_node_spaced(
    const NpcNodeGraph& graph, const CoopPoint& player, const CoopPoint& partner, float near,
    float height, float far, const std::vector<CoopPoint>& others, float spacing) {
    if (others.empty()) return coop_partner_follow_node(graph, player, partner, near, height, far);
    const CoopNodeFilter crowded = [&](std::int32_t i) {
        const CoopPoint at = coop_node_point(graph, i);
        return std::any_of(others.begin(), others.end(), [&](const CoopPoint& other) {
            return coop_horizontal_distance(at, other) <= spacing;
        });
    };
    const std::optional<std::int32_t> spaced =
        coop_follow_node_filtered(graph, player, partner, near, height, far, crowded);
    if (spaced) return spaced;
    return coop_partner_follow_node(graph, player, partner, near, height, far);
}

CoopFollowStep coop_partner_follow_update(CoopFollowState& state,
                                          const CoopFollowSettings& settings,
                                          const NpcNodeGraph& graph, const CoopPoint& partner,
                                          const CoopPoint& player, std::uint32_t frame,
                                          const CoopPointTest& boost_test) {
    if (frame < state.next_decision_frame) return {};
    state.next_decision_frame = frame + static_cast<std::uint32_t>(settings.interval);
    const bool had_previous = state.previous_valid;
    const CoopPoint previous = state.previous_position;
    state.previous_position = partner;
    state.previous_valid = true;
    const float moved = had_previous ? coop_horizontal_distance(partner, previous) : 0.0f;

    const float d = coop_horizontal_distance(partner, player);
    if (d <= settings.near_distance &&
        std::fabs(partner[2] - player[2]) <= settings.height_tolerance) {
        state.target_node = -1;
        state.boost_valid = false;
        return {};
    }
    if (state.target_node >= 0 && state.target_node < graph.node_count() && had_previous &&
        moved > 0.25f && coop_node_has_link(graph, state.target_node, kCoopLadderLink)) {
        if (coop_horizontal_distance(partner, coop_node_point(graph, state.target_node)) > 1.0f) {
            return {};
        }
    }
    const std::optional<std::int32_t> crawl =
        coop_nearest_nav_node(graph, player, settings.height_tolerance, 0.0f);
    if (crawl && coop_crawl_only_node(graph, *crawl) &&
        coop_horizontal_distance(player, coop_node_point(graph, *crawl)) <= 3.0f &&
        (settings.others.empty() || d <= settings.run_distance)) {
        return {};
    }
    const std::optional<std::int32_t> spaced = coop_partner_follow_node_spaced(
        graph, player, partner, settings.near_distance, settings.height_tolerance,
        settings.far_distance, settings.others, settings.spacing);
    std::optional<std::int32_t> candidate;
    if (spaced && settings.others.empty()) {
        candidate = spaced;
    } else if (spaced) {
        if (coop_horizontal_distance(coop_node_point(graph, *spaced), player) < d) {
            candidate = spaced;
        } else {
            candidate = coop_partner_follow_node(graph, player, partner, settings.near_distance,
                                                 settings.height_tolerance, settings.far_distance);
        }
    }
    if (candidate && *candidate != state.target_node) {
        const CoopPoint at = coop_node_point(graph, *candidate);
        if (coop_horizontal_distance(at, player) < d && coop_horizontal_distance(partner, at) > 1.0f) {
            state.target_node = *candidate;
            state.boost_valid = false;
            CoopFollowStep step;
            step.node = *candidate;
            return step;
        }
    }
    const bool candidate_far =
        !candidate ||
        coop_horizontal_distance(coop_node_point(graph, *candidate), player) > settings.near_distance;
    const bool stalled = had_previous && moved <= 0.5f;
    if (!boost_test || !candidate_far ||
        !(state.target_node == -1 || state.boost_valid || stalled)) {
        return {};
    }
    std::vector<CoopPoint> points;
    const auto on_line = [&](float s) {
        return CoopPoint{player[0] + (partner[0] - player[0]) / d * s,
                         player[1] + (partner[1] - player[1]) / d * s, player[2], player[3]};
    };
    const float s = std::min(d, settings.boost_start);
    if (d > 0) points.push_back(on_line(s));
    points.push_back(player);
    if (d > 0) {
        for (float at = s + 1.0f; at <= d - 2.0f; at += 1.0f) points.push_back(on_line(at));
    }
    for (const CoopPoint& point : points) {
        if (!boost_test(point)) continue;
        if (state.boost_valid && coop_horizontal_distance(state.boost_point, point) <= 2.0f) return {};
        state.boost_point = point;
        state.boost_valid = true;
        CoopFollowStep step;
        step.boost_point = point;
        return step;
    }
    return {};
}

void coop_add_follow_other(std::vector<CoopPoint>& others, const NpcNodeGraph* graph,
                           const std::optional<CoopPoint>& at, std::int32_t target_node,
                           const std::optional<CoopPoint>& follow_point) {
    if (at) others.push_back(*at);
    if (graph != nullptr && target_node >= 0 && target_node < graph->node_count())
        others.push_back(coop_node_point(*graph, target_node));
    if (follow_point) others.push_back(*follow_point);
}

}  // namespace tovik
