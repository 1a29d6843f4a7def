/*
 * Answers where a partner may be sent by scanning the node graph with a shared set of filters: Nav
 * node, height band, distance range and spacing from nodes already picked. coop_reachable_nodes
 * floods the graph from a start node, and coop_reachable_destinations picks targets from the set
 * it returns. coop_place_beside looks for a spot near the player, testing lines through a callback
 * that may be left empty. The last two functions test segments directly against the level's
 * collision world.
 */
#include "coop_nav_queries.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "target_visibility.h"
#include "world_los.h"

namespace tovik {

namespace {

// The index is not range-checked, so callers pass one from a scan of the graph. A difference of
// exactly the height is accepted.
bool nav_height_ok(const NpcNodeGraph& graph, std::int32_t index, const CoopPoint& at,
                   float height) {
    return std::fabs(graph.nodes[static_cast<std::size_t>(index)].position[2] - at[2]) <= height;
}

// A distance equal to the spacing is enough, and an empty list passes. A node already chosen is 0
// from itself, so a spacing above zero is also what stops it being picked twice.
bool spaced_from_all(const NpcNodeGraph& graph, std::int32_t index,
                     const std::vector<std::int32_t>& chosen, float spacing) {
    const CoopPoint here = coop_node_point(graph, index);
    for (std::int32_t other : chosen) {
        if (coop_horizontal_distance(here, coop_node_point(graph, other)) < spacing) return false;
    }
    return true;
}

bool near_any_other(const CoopPoint& at, const std::vector<CoopPoint>& others, float minimum) {
    for (const CoopPoint& other : others) {
        if (coop_horizontal_distance(at, other) < minimum) return true;
    }
    return false;
}

CoopPoint raised(const CoopPoint& at, float by) { return {at[0], at[1], at[2] + by, 1.0f}; }

}  // namespace

CoopPoint coop_node_point(const NpcNodeGraph& graph, std::int32_t index) {
    const auto& p = graph.node(index).position;
    return {p[0], p[1], p[2], 1.0f};
}

bool coop_nav_node(const NpcNodeGraph& graph, std::int32_t index) {
    if (index < 0 || index >= graph.node_count()) return false;
    return coop_nav_record(graph.nodes[static_cast<std::size_t>(index)]);
}

bool coop_crawl_only_node(const NpcNodeGraph& graph, std::int32_t index) {
    if (index < 0 || index >= graph.node_count()) return false;
    return coop_crawl_only_at(graph, static_cast<std::size_t>(index));
}

// One link with another code settles the answer at once. A node with no links at all is not
// crawl-only, which is why a link has to be seen first. The extra link table may be shorter than
// the node list, so it is checked before it is indexed.
bool coop_crawl_only_at(const NpcNodeGraph& graph, std::size_t index) {
    bool any = false;
    for (const NpcNodeLink& link : graph.nodes[index].links) {
        if (link.value != kCoopCrawlLink) return false;
        any = true;
    }
    if (index < graph.extra_links.size()) {
        for (const NpcNodeLink& link : graph.extra_links[index]) {
            if (link.value != kCoopCrawlLink) return false;
            any = true;
        }
    }
    return any;
}

// An index outside the graph gives false, as does a node without a row in the extra link table.
bool coop_node_has_link(const NpcNodeGraph& graph, std::int32_t index, std::int32_t code) {
    if (index < 0 || index >= graph.node_count()) return false;
    const auto at = static_cast<std::size_t>(index);
    const auto has = [code](const std::vector<NpcNodeLink>& links) {
        return std::any_of(links.begin(), links.end(),
                           [code](const NpcNodeLink& link) { return link.value == code; });
    };
    return has(graph.nodes[at].links) || (at < graph.extra_links.size() && has(graph.extra_links[at]));
}

std::optional<std::int32_t> coop_nearest_nav_node(const NpcNodeGraph& graph,
                                                  const CoopPoint& position, float height,
                                                  float minimum) {
    std::optional<std::int32_t> best;
    float best_distance = 0;
    float best_square = 0;
    for (std::int32_t i = 0; i < graph.node_count(); ++i) {
        const NpcPathNode& node = graph.nodes[static_cast<std::size_t>(i)];
        // Height and Nav status are tested before any distance is worked out, as they need no
        // square or root.
        if (std::fabs(node.position[2] - position[2]) > height || !coop_nav_record(node)) continue;
        const float square = coop_horizontal_square(
            {node.position[0], node.position[1], node.position[2], 1.0f}, position);
        // An equal square goes on to the strict comparison below and loses there, so the earlier
        // node is kept.
        if (best && square > best_square) continue;
        const float d = std::sqrt(square);
        // A node that is too close is skipped before it can become the best, so it doesn't hide
        // farther ones. With a minimum of 2 and distances 1, 3 and 4, the first is rejected, the
        // second taken, and the third dropped on its square, 16 against 9.
        if (d < minimum) continue;
        if (!best || d < best_distance) {
            best = i;
            best_distance = d;
            best_square = square;
        }
    }
    return best;
}

// The nearest node is always the first pick. Each further pick scans the whole graph again for the
// nearest node that keeps the spacing to all earlier ones, so the cost grows with count times
// nodes.
std::vector<std::int32_t> coop_spread_nav_nodes(const NpcNodeGraph& graph,
                                                const CoopPoint& position, float height,
                                                float minimum, std::uint32_t count, float spacing) {
    const std::optional<std::int32_t> first = coop_nearest_nav_node(graph, position, height, minimum);
    if (!first || count == 0) return {};
    std::vector<std::int32_t> chosen{*first};
    while (chosen.size() < count) {
        std::optional<std::int32_t> best;
        float best_distance = 0;
        for (std::int32_t i = 0; i < graph.node_count(); ++i) {
            if (!nav_height_ok(graph, i, position, height) || !coop_nav_node(graph, i)) continue;
            const float d = coop_horizontal_distance(coop_node_point(graph, i), position);
            if (d < minimum || (best && d >= best_distance)) continue;
            if (coop_crawl_only_node(graph, i) || !spaced_from_all(graph, i, chosen, spacing)) continue;
            best = i;
            best_distance = d;
        }
        // When no other node fits, the first is repeated, so a non-empty answer has exactly count
        // entries. With count 4 and only two nodes that fit, a and b, the result is a, b, a, a.
        chosen.push_back(best.value_or(*first));
    }
    return chosen;
}

// Depth-first flood with an explicit stack. The order of visits doesn't affect the result, since
// only the set of reached nodes is returned. The start itself counts as reached.
CoopReachableNodes coop_reachable_nodes(const NpcNodeGraph& graph, std::int32_t start,
                                        bool with_coop_links) {
    CoopReachableNodes reachable;
    if (start < 0 || start >= graph.node_count()) return reachable;
    reachable.bits.assign(graph.nodes.size(), false);
    std::vector<std::int32_t> stack{start};
    reachable.bits[static_cast<std::size_t>(start)] = true;
    const auto follow = [&](const std::vector<NpcNodeLink>& links) {
        for (const NpcNodeLink& link : links) {
            // Targets outside the graph are skipped here, before they are used as an index into
            // the bits.
            if (link.value == kCoopNeverFollowedLink || link.target < 0 ||
                link.target >= graph.node_count())
                continue;
            const auto target = static_cast<std::size_t>(link.target);
            if (reachable.bits[target]) continue;
            // Marked when pushed, not when popped, so a node enters the stack at most once and
            // cycles come to an end.
            reachable.bits[target] = true;
            stack.push_back(link.target);
        }
    };
    while (!stack.empty()) {
        const std::int32_t at = stack.back();
        stack.pop_back();
        const auto index = static_cast<std::size_t>(at);
        // A node with neither bit of 0x88 set counts as reached, but the flood does not continue
        // through it. The start is exempt, so a partner standing on such a node still gets its
        // onward links.
        if (at != start && (graph.nodes[index].flags & 0x88u) == 0) continue;
        follow(graph.nodes[index].links);
        if (with_coop_links && index < graph.extra_links.size()) follow(graph.extra_links[index]);
    }
    return reachable;
}

std::vector<std::int32_t> coop_reachable_destinations(const NpcNodeGraph& graph,
                                                      const CoopReachableNodes& reachable,
                                                      std::int64_t index_limit,
                                                      const CoopPoint& target, float height,
                                                      std::uint32_t count, float spacing) {
    // The scan stops at the smallest of the three sizes, so neither the nodes nor the bits are
    // read past their end. With 500 nodes, 480 bits and a limit of 300 it covers 300. A negative
    // limit or an empty reachable set gives 0, and with it an empty answer.
    const std::int64_t limit =
        std::max<std::int64_t>(0, std::min({static_cast<std::int64_t>(graph.nodes.size()),
                                            static_cast<std::int64_t>(reachable.bits.size()),
                                            index_limit}));
    std::vector<std::int32_t> chosen;
    while (chosen.size() < count) {
        std::optional<std::int32_t> best;
        float best_distance = 0;
        for (std::int32_t i = 0; i < limit; ++i) {
            if (!reachable.bits[static_cast<std::size_t>(i)] || !coop_nav_node(graph, i) ||
                coop_crawl_only_node(graph, i) || !nav_height_ok(graph, i, target, height))
                continue;
            const float d = coop_horizontal_distance(coop_node_point(graph, i), target);
            if (best && d >= best_distance) continue;
            if (!spaced_from_all(graph, i, chosen, spacing)) continue;
            best = i;
            best_distance = d;
        }
        // Running out of nodes after at least one pick repeats the nearest one until count is
        // reached. Finding none at all returns an empty list, which callers need to handle.
        if (best) {
            chosen.push_back(*best);
        } else if (chosen.empty()) {
            return chosen;
        } else {
            chosen.push_back(chosen.front());
        }
    }
    return chosen;
}

// A hit at either height is enough to block the walk, and the second line is tested only if the
// first is clear. The callback must not be empty, because calling an empty std::function throws.
bool coop_walk_blocked(const CoopBlockedTest& blocked, const CoopPoint& from, const CoopPoint& to) {
    return blocked(raised(from, 0.3f), raised(to, 0.3f)) ||
           blocked(raised(from, 1.0f), raised(to, 1.0f));
}

// Here a blocked line is the good outcome: the short drop through the point has hit something to
// stand on.
bool coop_has_floor(const CoopBlockedTest& blocked, const CoopPoint& at) {
    return blocked(raised(at, 1.0f), raised(at, -0.5f));
}

// Tries graph nodes first, then four spots around the player, and finally the player's own
// position, so a point is always returned. has_node is set only in the first case. An empty
// callback skips the line tests.
CoopPlaceBeside coop_place_beside(const CoopPlaceRanges& ranges, const NpcNodeGraph& graph,
                                  const CoopPoint& player, const std::array<float, 2>& first,
                                  const std::array<float, 2>& second, float height,
                                  const CoopBlockedTest& blocked,
                                  const std::vector<CoopPoint>& others) {
    CoopPlaceBeside answer;
    std::optional<std::int32_t> best;
    float best_distance = 0;
    for (std::int32_t i = 0; i < graph.node_count(); ++i) {
        if (!coop_nav_node(graph, i) || !nav_height_ok(graph, i, player, height)) continue;
        const CoopPoint at = coop_node_point(graph, i);
        const float d = coop_horizontal_distance(at, player);
        if (d < ranges.minimum || d > ranges.maximum || (best && d >= best_distance)) continue;
        if (near_any_other(at, others, ranges.minimum)) continue;
        // Comes last, so lines are tested only for a node that would otherwise become the new
        // best.
        if (blocked && coop_walk_blocked(blocked, player, at)) continue;
        best = i;
        best_distance = d;
    }
    if (best) {
        answer.point = coop_node_point(graph, *best);
        answer.kind = 0;
        answer.node = *best;
        answer.has_node = true;
        return answer;
    }
    const float first_length = std::sqrt(first[0] * first[0] + first[1] * first[1]);
    const float second_length = std::sqrt(second[0] * second[0] + second[1] * second[1]);
    // A direction of zero length can't be normalized, so if either one is zero all four spots are
    // skipped and the player's own position is used.
    if (first_length > 0 && second_length > 0) {
        const std::array<float, 2> f{first[0] / first_length, first[1] / first_length};
        const std::array<float, 2> s{second[0] / second_length, second[1] / second_length};
        // The order is the preference, as the first spot that passes is returned: along the first
        // direction, opposite it, opposite the second, then along the second.
        const std::array<std::array<float, 2>, 4> offsets{
            {{f[0], f[1]}, {-f[0], -f[1]}, {-s[0], -s[1]}, {s[0], s[1]}}};
        for (const auto& offset : offsets) {
            // With the player at (10, 5), a first direction of (3, 4) and a side of 2, the unit
            // vector is (0.6, 0.8) and the first candidate is (11.2, 6.6). It keeps the player's
            // height.
            const CoopPoint candidate{player[0] + offset[0] * ranges.side,
                                      player[1] + offset[1] * ranges.side, player[2], 1.0f};
            if (near_any_other(candidate, others, ranges.minimum)) continue;
            // Unlike a graph node, this spot is only computed, so it needs a floor under it as
            // well as a clear walk.
            if (blocked && (coop_walk_blocked(blocked, player, candidate) ||
                            !coop_has_floor(blocked, candidate)))
                continue;
            answer.point = candidate;
            answer.kind = 1;
            return answer;
        }
    }
    answer.point = {player[0], player[1], player[2], 1.0f};
    answer.kind = 2;
    return answer;
}

// Only x, y and z are compared, and the fourth component is set to 1 for the request. The hit is
// then judged against the same two end points that were sent.
bool coop_segment_blocked(const NpcLosWorld& world, const CoopPoint& from, const CoopPoint& to) {
    if (from[0] == to[0] && from[1] == to[1] && from[2] == to[2]) return false;
    const CoopPoint start{from[0], from[1], from[2], 1.0f};
    const CoopPoint end{to[0], to[1], to[2], 1.0f};
    const LosServiceResult result = answer_los_request(world, make_los_request(0, start, 0, end));
    return los_hit_within(result, start, end);
}

bool coop_place_hidden_from(const NpcLosWorld& world, const CoopPoint& from, const CoopPoint& place) {
    // One clear line is enough to make the place visible, and the rest are then skipped. A low
    // wall that blocks 0.3 and 1.0 but not 1.7 does not hide it. The viewing point is used as
    // given, without a lift.
    for (const float lift : {0.3f, 1.0f, 1.7f}) {
        if (!coop_segment_blocked(world, from, raised(place, lift))) return false;
    }
    return true;
}

}  // namespace tovik
