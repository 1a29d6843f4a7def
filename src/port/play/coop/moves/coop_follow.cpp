/*
 * Chooses the graph node a partner walks to in order to keep up with the player, and falls back on
 * a boost point when no node serves. The update decides at an interval and asks coop_follow_nodes,
 * which collects the nearest node, the best follow node and the best one clear of the other given
 * points. The search helpers put cheap comparisons before roots, link tests and spacing tests, so
 * a node that cannot win costs little. The follow state carries the target, the boost point and
 * the last position from one decision to the next.
 */
#include "coop_follow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace tovik {

namespace {

float distance_3d(const CoopPoint& a, const CoopPoint& b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The node's point taken as (x, y, z, 1), as the distance helpers take it.
float square_from(const std::array<float, 3>& position, const CoopPoint& player) {
    return coop_horizontal_square({position[0], position[1], position[2], 1.0f}, player);
}
float distance_from(const std::array<float, 3>& position, const CoopPoint& player) {
    return distance_3d({position[0], position[1], position[2], 1.0f}, player);
}

// A node's root, taken once however many searches need it.
class NodeRoot {
public:
    explicit NodeRoot(float square) : square_(square) {}
    float value() {
        if (!known_) {
            root_ = std::sqrt(square_);
            known_ = true;
        }
        return root_;
    }

private:
    float square_;
    float root_ = 0;
    bool known_ = false;
};

// A node's crawl-only test, looked at once however many searches need it.
class CrawlOnly {
public:
    CrawlOnly(const NpcNodeGraph& graph, std::size_t index) : graph_(graph), index_(index) {}
    bool value() {
        if (state_ < 0) state_ = coop_crawl_only_at(graph_, index_) ? 1 : 0;
        return state_ == 1;
    }

private:
    // Held by reference, so the object must not outlive the graph; the searches make a new one for
    // each node.
    const NpcNodeGraph& graph_;
    std::size_t index_;
    // -1 means not looked at yet, 0 no and 1 yes.
    int state_ = -1;
};

// The largest square whose root is at most `limit` (the root is monotonic,
// so a square above it has a root above the limit and is passed over without
// taking the root); below zero when no root can be.
float largest_square_within(float limit) {
    // The negated form also catches NaN. A square is not below zero, so -1 lets none through.
    if (!(limit >= 0.0f)) return -1.0f;
    const float infinity = std::numeric_limits<float>::infinity();
    // The product is rounded and may land on either side of the true limit, so the loops walk it
    // to the exact edge one float at a time. If it overflows to infinity, as for a limit of 1e30,
    // the first loop steps back to the largest finite float, whose root is well within the limit.
    float square = limit * limit;
    while (square > 0.0f && std::sqrt(square) > limit) square = std::nextafter(square, 0.0f);
    while (square < infinity && std::sqrt(std::nextafter(square, infinity)) <= limit)
        square = std::nextafter(square, infinity);
    return square;
}

// One search's bests: the nearest node on the partner's side within the
// near distance, the nearest at the player's height, and (when that one is
// beyond the far distance) the nearest in three dimensions within it.
struct FollowSearch {
    std::optional<std::int32_t> near_best;
    float near_distance = 0;
    // The squares only filter; the distances decide. Two different squares can round to the same
    // root, and that must count as a tie.
    float near_square = 0;
    std::optional<std::int32_t> level_best;
    float level_distance = 0;
    float level_square = 0;
    std::optional<std::int32_t> deep_best;
    float deep_distance = 0;
};

// A larger square cannot be strictly nearer: no root needed. (The side test
// comes later; a node passing this may still be behind the player.)
bool may_improve(const FollowSearch& search, float square, float near_square_limit) {
    // Has to let through whatever level_step could accept, or the combined scan would give other
    // answers than separate ones. Equal squares pass here and are turned down later by the strict
    // distance comparison.
    return !search.level_best || square <= search.level_square ||
           (square <= near_square_limit && (!search.near_best || square <= search.near_square));
}

// Offers one node to both the level best and the near best, which it may win together. Distances
// compare strictly, so the earlier index wins a tie. A node that fails qualifies() leaves the
// search as it was, so a later and farther node can still win.
template <typename Qualifies>
void level_step(FollowSearch& search, std::int32_t i, float square, float dot, float near,
                float near_square_limit, NodeRoot& root, Qualifies&& qualifies) {
    const bool level_may = !search.level_best || square <= search.level_square;
    // The dot product is zero or more when the node lies on the partner's side of the player. With
    // the player at (0, 0) and the partner at (10, 0), a node at (3, 5) gives 30 and passes, while
    // one at (-1, 0) gives -10 and fails.
    const bool near_may = dot >= 0 && square <= near_square_limit &&
                          (!search.near_best || square <= search.near_square);
    if (!level_may && !near_may) return;
    const float d = root.value();
    const bool level_better = !search.level_best || d < search.level_distance;
    const bool near_better =
        near_may && d <= near && (!search.near_best || d < search.near_distance);
    // The qualifying test comes last because it may read links or compare against many points.
    if ((!level_better && !near_better) || !qualifies()) return;
    if (level_better) {
        search.level_best = i;
        search.level_distance = d;
        search.level_square = square;
    }
    if (near_better) {
        search.near_best = i;
        search.near_distance = d;
        search.near_square = square;
    }
}

bool needs_deep(const FollowSearch& search, float far) {
    // Without any level best there is no deep search either, and the answer stays empty. A level
    // best 40 away with a far distance of 30 asks for one.
    return !search.near_best && search.level_best && !(search.level_distance <= far);
}
std::optional<std::int32_t> level_answer(const FollowSearch& search) {
    // The near best goes first even when the level best is closer: a node 1 behind the player
    // loses to one 4 away on the partner's side.
    return search.near_best ? search.near_best : search.level_best;
}
std::optional<std::int32_t> deep_answer(const FollowSearch& search) {
    // Falls back on the level best even though it lies beyond the far distance.
    return search.deep_best ? search.deep_best : search.level_best;
}

bool deep_candidate(const NpcPathNode& node, const CoopPoint& player, float height) {
    const auto& position = node.position;
    // The window reaches twice as far down as up: with the player at 10 and a height of 2 it runs
    // from 6 to 12.
    return !(position[2] < player[2] - 2.0f * height || position[2] > player[2] + height) &&
           coop_nav_record(node);
}

// Takes the three-dimensional distance, already worked out by the caller, so it needs no square to
// filter by. The side of the player plays no part here.
template <typename Qualifies>
void deep_step(FollowSearch& search, std::int32_t i, float d, float far, Qualifies&& qualifies) {
    // The later index wins a tie here.
    if (d <= far && (!search.deep_best || d <= search.deep_distance) && qualifies()) {
        search.deep_best = i;
        search.deep_distance = d;
    }
}

bool crowded(const NpcNodeGraph& graph, std::int32_t i, const std::vector<CoopPoint>& others,
             float spacing) {
    const CoopPoint at = coop_node_point(graph, i);
    return std::any_of(others.begin(), others.end(), [&](const CoopPoint& other) {
        // A node at exactly the spacing still counts as crowded.
        return coop_horizontal_distance(at, other) <= spacing;
    });
}

}  // namespace

std::optional<std::int32_t> coop_follow_node_filtered(const NpcNodeGraph& graph,
                                                      const CoopPoint& player,
                                                      const CoopPoint& partner, float near,
                                                      float height, float far,
                                                      const CoopNodeFilter& filter) {
    // A node's links (the crawl-only test) and the caller's filter are looked
    // at only when the node would beat the best so far.
    const auto qualifies = [&](std::int32_t i) {
        // The filter answers true for a node to be left out; an empty filter leaves out none.
        return !coop_crawl_only_at(graph, static_cast<std::size_t>(i)) && !(filter && filter(i));
    };
    // Points from the player to the partner. If the two stand at the same x and y it is zero, each
    // dot product is zero, and no node is ruled out by its side.
    const float side_x = partner[0] - player[0];
    const float side_y = partner[1] - player[1];
    const float near_square_limit = largest_square_within(near);
    FollowSearch search;
    for (std::int32_t i = 0; i < graph.node_count(); ++i) {
        const NpcPathNode& node = graph.nodes[static_cast<std::size_t>(i)];
        const auto& position = node.position;
        if (std::fabs(position[2] - player[2]) > height || !coop_nav_record(node)) continue;
        const float square = square_from(position, player);
        const float dot = (position[0] - player[0]) * side_x + (position[1] - player[1]) * side_y;
        NodeRoot root{square};
        level_step(search, i, square, dot, near, near_square_limit, root,
                   [&] { return qualifies(i); });
    }
    // The second pass starts over from the first node, because its height window also takes in
    // nodes the first pass skipped.
    if (!needs_deep(search, far)) return level_answer(search);
    for (std::int32_t i = 0; i < graph.node_count(); ++i) {
        const NpcPathNode& node = graph.nodes[static_cast<std::size_t>(i)];
        if (!deep_candidate(node, player, height)) continue;
        deep_step(search, i, distance_from(node.position, player), far,
                  [&] { return qualifies(i); });
    }
    return deep_answer(search);
}

// The nearest node ignores both the side and the crawl-only test, so it can tell the caller that
// the player is by a crawl passage. The spaced answer equals the plain one when there are no
// others or no node is clear of them.
CoopFollowNodes coop_follow_nodes(const NpcNodeGraph& graph, const CoopPoint& player,
                                  const CoopPoint& partner, float near, float height, float far,
                                  const std::vector<CoopPoint>& others, float spacing) {
    // One pass over the graph answers the nearest node and both searches:
    // each keeps its own best as its own scan would, so the answers are
    // those of the separate scans. The crawl-only test and the spacing test
    // run only for a node that would beat a search's best so far.
    const bool spaced_wanted = !others.empty();
    const float side_x = partner[0] - player[0];
    const float side_y = partner[1] - player[1];
    std::optional<std::int32_t> nearest;
    float nearest_distance = 0;
    float nearest_square = 0;
    const float near_square_limit = largest_square_within(near);
    FollowSearch plain;
    FollowSearch spaced;
    for (std::int32_t i = 0; i < graph.node_count(); ++i) {
        const NpcPathNode& node = graph.nodes[static_cast<std::size_t>(i)];
        const auto& position = node.position;
        if (std::fabs(position[2] - player[2]) > height || !coop_nav_record(node)) continue;
        const float square = square_from(position, player);
        NodeRoot root{square};
        // Runs before the early continue below, so a node of no use to the follow searches can
        // still be the nearest. An equal square goes on to the distance comparison, where the
        // earlier index stays.
        if (!nearest || !(square > nearest_square)) {
            const float d = root.value();
            if (!nearest || d < nearest_distance) {
                nearest = i;
                nearest_distance = d;
                nearest_square = square;
            }
        }
        const bool plain_may = may_improve(plain, square, near_square_limit);
        const bool spaced_may = spaced_wanted && may_improve(spaced, square, near_square_limit);
        if (!plain_may && !spaced_may) continue;
        const float dot = (position[0] - player[0]) * side_x + (position[1] - player[1]) * side_y;
        // Shared by both searches, so the links are read at most once for this node in this pass.
        CrawlOnly crawl_only{graph, static_cast<std::size_t>(i)};
        if (plain_may)
            level_step(plain, i, square, dot, near, near_square_limit, root,
                       [&] { return !crawl_only.value(); });
        if (spaced_may) {
            // The crawl-only answer may already be known from the plain search, so it goes before
            // the walk through the others.
            level_step(spaced, i, square, dot, near, near_square_limit, root,
                       [&] { return !crawl_only.value() && !crowded(graph, i, others, spacing); });
        }
    }
    // Each search decides for itself whether it needs the deep pass, and one shared pass serves
    // either or both.
    const bool plain_deep = needs_deep(plain, far);
    const bool spaced_deep = spaced_wanted && needs_deep(spaced, far);
    if (plain_deep || spaced_deep) {
        for (std::int32_t i = 0; i < graph.node_count(); ++i) {
            const NpcPathNode& node = graph.nodes[static_cast<std::size_t>(i)];
            if (!deep_candidate(node, player, height)) continue;
            const float d = distance_from(node.position, player);
            CrawlOnly crawl_only{graph, static_cast<std::size_t>(i)};
            if (plain_deep) deep_step(plain, i, d, far, [&] { return !crawl_only.value(); });
            if (spaced_deep) {
                deep_step(spaced, i, d, far, [&] {
                    return !crawl_only.value() && !crowded(graph, i, others, spacing);
                });
            }
        }
    }
    CoopFollowNodes nodes;
    nodes.nearest = nearest;
    nodes.plain = plain_deep ? deep_answer(plain) : level_answer(plain);
    if (spaced_wanted) nodes.spaced = spaced_deep ? deep_answer(spaced) : level_answer(spaced);
    if (!nodes.spaced) nodes.spaced = nodes.plain;
    return nodes;
}

std::optional<std::int32_t> coop_partner_follow_node(const NpcNodeGraph& graph,
                                                     const CoopPoint& player,
                                                     const CoopPoint& partner, float near,
                                                     float height, float far) {
    return coop_follow_node_filtered(graph, player, partner, near, height, far, {});
}

// Gives the node that coop_follow_nodes returns as spaced, but with a search of its own and a
// second one when no node is clear. A crowded node is preferred to none.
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

// Orders at most one thing per decision, a node or a boost point; an empty step means there is
// nothing new to order. The checks run from reasons to hold still, through a new node, to the
// boost points, and each return ends the decision.
CoopFollowStep coop_partner_follow_update(CoopFollowState& state,
                                          const CoopFollowSettings& settings,
                                          const NpcNodeGraph& graph, const CoopPoint& partner,
                                          const CoopPoint& player, std::uint32_t frame,
                                          const CoopPointTest& boost_test) {
    if (frame < state.next_decision_frame) return {};
    // Set before any other check, so a decision without an order also waits the full interval. At
    // frame 100 with an interval of 15 the next one comes at frame 115.
    state.next_decision_frame = frame + static_cast<std::uint32_t>(settings.interval);
    // The old position is read before it is overwritten. On the first decision there is none, so
    // moved is 0 and had_previous keeps that from being taken for a stall.
    const bool had_previous = state.previous_valid;
    const CoopPoint previous = state.previous_position;
    state.previous_position = partner;
    state.previous_valid = true;
    const float moved = had_previous ? coop_horizontal_distance(partner, previous) : 0.0f;

    const float d = coop_horizontal_distance(partner, player);
    if (d <= settings.near_distance &&
        std::fabs(partner[2] - player[2]) <= settings.height_tolerance) {
        // Forgetting the target and the boost point lets the same node or point be ordered again
        // once the partner falls behind.
        state.target_node = -1;
        state.boost_valid = false;
        return {};
    }
    // A partner on its way to a ladder node is not given another target until it is within 1.0 of
    // it. One that moved 0.25 or less since the last decision is let go, so it cannot be held
    // there while stuck. The index is checked against the graph because the state outlives a
    // single call.
    if (state.target_node >= 0 && state.target_node < graph.node_count() && had_previous &&
        moved > 0.25f && coop_node_has_link(graph, state.target_node, kCoopLadderLink)) {
        if (coop_horizontal_distance(partner, coop_node_point(graph, state.target_node)) > 1.0f) {
            return {};
        }
    }
    const CoopFollowNodes nodes =
        coop_follow_nodes(graph, player, partner, settings.near_distance, settings.height_tolerance,
                          settings.far_distance, settings.others, settings.spacing);
    const std::optional<std::int32_t>& crawl = nodes.nearest;
    // While the player is within 3.0 of a crawl-only node the partner gets no new order. With
    // others about, this holds only up to the run distance; farther off, it still follows.
    if (crawl && coop_crawl_only_node(graph, *crawl) &&
        coop_horizontal_distance(player, coop_node_point(graph, *crawl)) <= 3.0f &&
        (settings.others.empty() || d <= settings.run_distance)) {
        return {};
    }
    const std::optional<std::int32_t>& spaced = nodes.spaced;
    std::optional<std::int32_t> candidate;
    if (spaced && settings.others.empty()) {
        candidate = spaced;
    } else if (spaced) {
        // The spaced node is used only if it brings the partner nearer. With the partner 10 from
        // the player, a spaced node 12 away gives way to the plain one.
        if (coop_horizontal_distance(coop_node_point(graph, *spaced), player) < d) {
            candidate = spaced;
        } else {
            candidate = nodes.plain;
        }
    }
    if (candidate && *candidate != state.target_node) {
        const CoopPoint at = coop_node_point(graph, *candidate);
        // The node must be nearer the player than the partner is, and more than 1.0 from the
        // partner, or the walk would lead away or hardly anywhere.
        if (coop_horizontal_distance(at, player) < d && coop_horizontal_distance(partner, at) > 1.0f) {
            state.target_node = *candidate;
            state.boost_valid = false;
            CoopFollowStep step;
            step.node = *candidate;
            return step;
        }
    }
    // A node within the near distance of the player makes a boost point needless, even if it was
    // not ordered just now.
    const bool candidate_far =
        !candidate ||
        coop_horizontal_distance(coop_node_point(graph, *candidate), player) > settings.near_distance;
    const bool stalled = had_previous && moved <= 0.5f;
    // A partner that has a target and is still moving towards it is left to walk, unless a boost
    // point is already in use.
    if (!boost_test || !candidate_far ||
        !(state.target_node == -1 || state.boost_valid || stalled)) {
        return {};
    }
    std::vector<CoopPoint> points;
    // Steps s from the player towards the partner at the player's height. It divides by d, so it
    // may be called only when d is above zero; d is zero when the two differ in height alone.
    const auto on_line = [&](float s) {
        return CoopPoint{player[0] + (partner[0] - player[0]) / d * s,
                         player[1] + (partner[1] - player[1]) / d * s, player[2], player[3]};
    };
    // The order of the points is the order of preference: the boost start, the player's own place,
    // then steps of 1.0 outwards that stop 2.0 short of the partner. With d 10 and a start of 3
    // that is 3, the player, then 4, 5, 6, 7 and 8.
    const float s = std::min(d, settings.boost_start);
    if (d > 0) points.push_back(on_line(s));
    points.push_back(player);
    if (d > 0) {
        for (float at = s + 1.0f; at <= d - 2.0f; at += 1.0f) points.push_back(on_line(at));
    }
    for (const CoopPoint& point : points) {
        if (!boost_test(point)) continue;
        // The first point that passes settles the matter. If it lies within 2.0 of the one already
        // given, the old order stands and no later point is tried.
        if (state.boost_valid && coop_horizontal_distance(state.boost_point, point) <= 2.0f)
            return {};
        state.boost_point = point;
        state.boost_valid = true;
        CoopFollowStep step;
        step.boost_point = point;
        return step;
    }
    return {};
}

// Adds up to three points for one other: where it is, the node it is heading for and its follow
// point. Spacing thus keeps clear of its destination as well as its present place. A null graph or
// a target outside the graph, such as -1, simply adds no node.
void coop_add_follow_other(std::vector<CoopPoint>& others, const NpcNodeGraph* graph,
                           const std::optional<CoopPoint>& at, std::int32_t target_node,
                           const std::optional<CoopPoint>& follow_point) {
    if (at) others.push_back(*at);
    if (graph != nullptr && target_node >= 0 && target_node < graph->node_count())
        others.push_back(coop_node_point(*graph, target_node));
    if (follow_point) others.push_back(*follow_point);
}

}  // namespace tovik
