/*
 * Turns one recorded player traversal into graph nodes and links, then extends that chain while
 * the player walks on. coop_install_crumb reduces the traversal to points and hops, swaps its ends
 * for nearby existing nodes where it can, searches back along the standing places for a join, and
 * writes to the graph once nothing can refuse the crumb any more. coop_restart_trail takes the
 * finished chain and opens a trail if the far end joined nothing. coop_add_walking_node then grows
 * that trail from frame to frame until it joins, breaks or reaches its node limit. Caller-owned
 * results are reset at the start of each call.
 */
#include "coop_crumbs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace tovik {

namespace {

// How two neighbouring points are linked: the two _both hops become a pair of links, while
// typed_one_way becomes a single link from the earlier point to the later one, so a partner can't
// use it backwards.
enum class CrumbHop : std::uint8_t { walk_both, typed_one_way, crawl_both };

// Whenever this is returned filled, points holds at least two entries and hops exactly one fewer.
// Neighbouring points are at least kCoopLinkSpacing apart, and the installer's later end swaps
// keep to that rule too.
struct CrumbPoints {
    std::vector<NpcVec4> points;
    std::vector<CrumbHop> hops;  // hops[k] joins points[k] and points[k + 1]
    // Standing places the trail prefix may still walk back over (newest last).
    std::size_t places_before = 0;
};

bool crumb_same_point(const NpcVec4& a, const NpcVec4& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The traversal's own points; empty with `reason` set when the player's
// movement gives no crumb.
std::optional<CrumbPoints> crumb_points(const CoopTraversal& t, std::string& reason) {
    const float s = kCoopLinkSpacing;
    CrumbPoints p;
    if (t.kind != CoopLinkType::crawl) {
        // A drop's hop is a walk link, but one way only like every typed hop.
        const CrumbHop typed = CrumbHop::typed_one_way;
        p.points.push_back(t.start);
        // The far point is the traversal's end, or its landing when the end is too close to the
        // start to carry a link. If neither is far enough away, there is nothing to link.
        if (coop_distance(t.end, t.start) >= s) {
            p.points.push_back(t.end);
        } else if (t.has_landing && coop_distance(t.landing, t.start) >= s) {
            p.points.push_back(t.landing);
        } else {
            reason = "the traversal is shorter than a link";
            return std::nullopt;
        }
        p.hops.push_back(typed);
        // The start is not itself taken from the standing places here, so the backward walk may
        // use the whole list.
        p.places_before = t.standing_places.size();
    } else {
        std::optional<std::size_t> before;
        // Searches from the newest standing place backwards, so the crawl is entered from the
        // latest spot that still leaves room for a link to its start.
        for (std::size_t k = t.standing_places.size(); k-- > 0;) {
            if (coop_distance(t.standing_places[k], t.start) >= s) {
                before = k;
                break;
            }
        }
        if (!before) {
            reason = "no standing place before the crawl's entry";
            return std::nullopt;
        }
        // The place at this index becomes the first point, so only older ones remain for the
        // prefix. With index 4 chosen, the backward walk begins at index 3.
        p.places_before = *before;
        p.points = {t.standing_places[*before], t.start};
        // Thins the path by measuring from the last kept point, not from the last sample. With a
        // spacing of 1 and samples 0.4, 0.8 and 1.2 along a straight line from the start, only the
        // one at 1.2 is kept.
        for (const NpcVec4& q : t.path) {
            if (coop_distance(q, p.points.back()) >= s) p.points.push_back(q);
        }
        // Drops path points that crowd the end, so the end itself can be added. The size check
        // protects the standing place and the crawl's start; if that start is still too near the
        // end, the crawl is refused below.
        while (p.points.size() >= 3 && coop_distance(p.points.back(), t.end) < s) {
            p.points.pop_back();
        }
        if (coop_distance(p.points.back(), t.end) < s) {
            reason = "the crawl is shorter than a link";
            return std::nullopt;
        }
        p.points.push_back(t.end);
        p.hops.assign(p.points.size() - 1, CrumbHop::crawl_both);
    }
    // The landing gets a point of its own when it is a full link beyond the last one. If it
    // already served as the far point above, it is not added twice.
    if (t.has_landing && !crumb_same_point(t.landing, p.points.back()) &&
        coop_distance(t.landing, p.points.back()) >= s) {
        p.points.push_back(t.landing);
        p.hops.push_back(CrumbHop::walk_both);
    }
    return p;
}

// The usable node of the pool nearest to `p` within the link spacing that
// passes `allow`; the first found wins ties.
std::int32_t crumb_reuse_node(const NpcNodeGraph& graph, const std::vector<std::int32_t>& pool,
                              const NpcVec4& p, const CoopPartnerTuning& tuning,
                              const std::function<bool(std::int32_t, const NpcVec4&)>& allow) {
    std::int32_t best = -1;
    float best_distance = 0.0f;
    for (const std::int32_t i : pool) {
        const NpcVec4 at = coop_graph::node_point(graph, i);
        const float d = coop_distance(at, p);
        if (d >= kCoopLinkSpacing || std::fabs(at[2] - p[2]) > tuning.join_height) continue;
        if (!coop_graph::usable_node(graph, i) || !allow(i, at)) continue;
        if (best < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

// The pool around one end of the traversal: wide enough for the searches
// after a reused node or the start snap moved that end by up to the spacing.
std::vector<std::int32_t> crumb_pool(const NpcNodeGraph& graph, std::int32_t scan,
                                     const std::vector<std::int32_t>& remembered, const NpcVec4& p,
                                     const CoopPartnerTuning& tuning) {
    return coop_graph::nodes_near(graph, scan, remembered, p,
                                  tuning.join_radius + kCoopLinkSpacing + 0.01f,
                                  tuning.join_height * 2.0f + kCoopLinkSpacing);
}

}  // namespace

// Works in two stages. Up to the capacity check the graph is only read, so a refusal can return
// with installed false and the graph untouched. After it, nodes are appended in walking order, and
// then hops and joins are linked. An unknown link type or a full graph throws instead of setting
// the reason.
CoopCrumbChain& coop_install_crumb(CoopCrumbChain& result, NpcNodeGraph& graph, std::int32_t base,
                                   std::int32_t scan, const CoopTraversal& traversal,
                                   const CoopPartnerTuning& tuning, const CoopBreadcrumbHost& host,
                                   std::uint32_t& next_id,
                                   const std::vector<std::int32_t>& remembered,
                                   std::string& reason) {
    result = CoopCrumbChain{};
    const std::int32_t type = coop_link_code(traversal.kind);
    if (type < 0) {
        throw std::runtime_error(std::string("Coop breadcrumbs: no link type for a ") +
                                 coop_link_type_name(traversal.kind));
    }
    coop_graph::check_host_tests(host);
    coop_graph::check_node_counts(graph, base, scan);
    const float s = kCoopLinkSpacing;

    std::optional<CrumbPoints> found = crumb_points(traversal, reason);
    if (!found) return result;
    std::vector<NpcVec4>& P = found->points;
    const std::vector<CrumbHop>& hops = found->hops;

    // Existing nodes at the ends stand in for new ones.
    const std::vector<std::int32_t> first_pool =
        crumb_pool(graph, scan, remembered, P.front(), tuning);
    const std::vector<std::int32_t> last_pool =
        crumb_pool(graph, scan, remembered, P.back(), tuning);
    // A candidate must still be a full link away from the second point, or the first hop would
    // become too short once the node replaces the start.
    std::int32_t start_node = crumb_reuse_node(
        graph, first_pool, P.front(), tuning,
        [&](std::int32_t, const NpcVec4& at) { return coop_distance(at, P[1]) >= s; });
    std::int32_t snap_join = -1;
    const bool snaps = traversal.kind == CoopLinkType::climb ||
                       traversal.kind == CoopLinkType::climb_down ||
                       traversal.kind == CoopLinkType::ladder;
    if (start_node >= 0 && snaps) {
        // A start just short of a node would make a link below the minimum:
        // move the start out to just past the spacing and join the node.
        const NpcVec4 node = coop_graph::node_point(graph, start_node);
        const float d = coop_distance(node, P.front());
        if (d > tuning.snap_min && d >= s - tuning.snap_window) {
            // Stretches the line from the node to the start until it is just over one spacing
            // long. With a spacing of 1 and a start 0.8 from the node, the scale is 1.01 / 0.8 =
            // 1.2625, which puts the start 1.01 away. The d > snap_min test also keeps a start
            // lying on the node out of this division when snap_min is zero or more.
            const float scale = (s + 0.01f) / d;
            const NpcVec4 moved{node[0] + (P.front()[0] - node[0]) * scale,
                                node[1] + (P.front()[1] - node[1]) * scale,
                                node[2] + (P.front()[2] - node[2]) * scale, P.front()[3]};
            // The move may bring the start too close to the second point. In that case it is
            // dropped, and the node stays the reused start.
            if (coop_distance(moved, P[1]) >= s) {
                P.front() = moved;
                snap_join = start_node;
                start_node = -1;
            }
        }
    }
    // A reused node stands in for the point from here on.
    if (start_node >= 0) P.front() = coop_graph::node_point(graph, start_node);
    const std::int32_t end_node = crumb_reuse_node(
        graph, last_pool, P.back(), tuning, [&](std::int32_t i, const NpcVec4& at) {
            // Refusing the start node keeps the chain from beginning and ending on the same node,
            // which would make the traversal a loop.
            if (coop_distance(at, P[P.size() - 2]) < s || i == start_node) return false;
            return !(P.size() == 2 && start_node >= 0 &&
                     coop_distance(at, coop_graph::node_point(graph, start_node)) < s);
        });

    if (end_node >= 0) P.back() = coop_graph::node_point(graph, end_node);

    const auto not_start = [&](std::int32_t i) { return i == start_node; };
    std::vector<std::int32_t> start_joins = coop_graph::join_candidates_among(
        graph, first_pool, P.front(), tuning, host, not_start, tuning.max_joins);
    // The start was moved for the sake of this node, so it is joined even if the candidate search
    // left it out. At the front of the list, it is also the first asked for a region below.
    if (snap_join >= 0 && !coop_graph::contains(start_joins, snap_join)) {
        start_joins.insert(start_joins.begin(), snap_join);
    }

    // With nothing to join at the start, walk back along where the player
    // stood until something joins.
    std::vector<NpcVec4> prefix;  // nearest the traversal first
    if (start_node < 0 && start_joins.empty()) {
        const std::string radius = coop_graph::fixed_text(tuning.join_radius);
        NpcVec4 head = P.front();
        std::uint64_t taken = 0;
        std::size_t k = found->places_before;
        // Each round takes the next older place at least one spacing from the head and tries to
        // join there. The walk ends in failure when the places run out, when the gap to the next
        // one exceeds trail_step, or when trail_search_places nodes were taken without a join.
        while (start_joins.empty()) {
            std::optional<NpcVec4> next;
            while (k > 0) {
                const NpcVec4& place = traversal.standing_places[--k];
                // The index is lowered before use, so it goes from places_before - 1 down to 0.
                // Places skipped as too close are not looked at again.
                if (coop_distance(place, head) >= s) {
                    next = place;
                    break;
                }
            }
            if (!next) {
                reason = "no node within " + radius + " on a clear line of the player's trail";
                return result;
            }
            if (coop_distance(*next, head) > tuning.trail_step) {
                reason = "the player's trail breaks before a join";
                return result;
            }
            head = *next;
            prefix.push_back(head);
            ++taken;
            start_joins = coop_graph::join_candidates(graph, scan, head, tuning, host, remembered,
                                                      nullptr, tuning.max_joins);
            if (start_joins.empty() && taken >= tuning.trail_search_places) {
                reason = "no node within " + radius + " on a clear line of the player's last " +
                         std::to_string(tuning.trail_search_places) + " standing places";
                return result;
            }
        }
    }

    std::vector<std::int32_t> end_joins;
    if (end_node < 0) {
        // not_start keeps a reused start node out of the end's joins; a walk link between them
        // would let partners go round the traversal.
        end_joins = coop_graph::join_candidates_among(graph, last_pool, P.back(), tuning, host,
                                                      not_start, tuning.max_joins);
    }

    const std::uint64_t points = prefix.size() + P.size();
    // The count is an upper bound, since reused end nodes need no slot. Checking the reserved
    // capacity before the first append means the node vector does not reallocate while the chain
    // is added, and no half-built chain is left when space runs out.
    if (graph.nodes.capacity() < graph.nodes.size() + points) {
        throw std::runtime_error("Coop breadcrumbs: the node graph is full (" +
                                 std::to_string(graph.node_count()) +
                                 " nodes; reserve node_capacity before the route manager links "
                                 "the graph)");
    }
    coop_graph::grow_extra_links(graph, base);

    // The region for new nodes where the host names none: taken from the reused start, otherwise
    // from the first start join that has one, and otherwise -1.
    std::int32_t region = -1;
    if (start_node >= 0) {
        region = graph.nodes[static_cast<std::size_t>(start_node)].region;
    } else {
        for (const std::int32_t j : start_joins) {
            if (graph.nodes[static_cast<std::size_t>(j)].region >= 0) {
                region = graph.nodes[static_cast<std::size_t>(j)].region;
                break;
            }
        }
    }
    // A region the host reports is carried on to the nodes after it until it reports another, so
    // these calls have to follow walking order.
    auto append = [&](const NpcVec4& at) {
        const std::int32_t r = host.region(at);
        if (r >= 0) region = r;
        result.nodes.push_back(coop_graph::append_node(graph, at, region, next_id));
    };
    // The prefix was collected walking away from the traversal, so it is appended back to front.
    // Its farthest place, where the joins were found, becomes the chain's first node.
    for (std::size_t k = prefix.size(); k-- > 0;) append(prefix[k]);
    if (start_node >= 0) {
        result.nodes.push_back(start_node);
        result.joins.push_back(start_node);
    } else {
        append(P.front());
    }
    for (std::size_t k = 1; k + 1 < P.size(); ++k) append(P[k]);
    if (end_node >= 0) {
        result.nodes.push_back(end_node);
        coop_graph::add_unique(result.joins, end_node);
    } else {
        append(P.back());
    }

    auto link = [&](std::int32_t a, std::int32_t b, std::int32_t t) {
        if (coop_graph::add_link(graph, base, a, b, t)) ++result.links_added;
    };
    const std::size_t first_p = prefix.size();
    for (std::size_t k = 0; k + 1 < result.nodes.size(); ++k) {
        const std::int32_t a = result.nodes[k];
        const std::int32_t b = result.nodes[k + 1];
        // With 2 prefix nodes and 3 traversal points the chain has 5 nodes. Hops 0 and 1 are
        // walks, the second leading into the traversal's start, and hops 2 and 3 read hops[0] and
        // hops[1].
        const CrumbHop hop = k < first_p ? CrumbHop::walk_both : hops[k - first_p];
        switch (hop) {
            case CrumbHop::walk_both:
                link(a, b, kCoopWalkLink);
                link(b, a, kCoopWalkLink);
                break;
            case CrumbHop::typed_one_way:
                link(a, b, type);
                break;
            case CrumbHop::crawl_both:
                link(a, b, kCoopCrawlLink);
                link(b, a, kCoopCrawlLink);
                break;
        }
    }
    const std::int32_t first = result.nodes.front();
    const std::int32_t last = result.nodes.back();
    for (const std::int32_t j : start_joins) {
        link(j, first, kCoopWalkLink);
        link(first, j, kCoopWalkLink);
        coop_graph::add_unique(result.joins, j);
    }
    result.end_joined = end_node >= 0 || !end_joins.empty();
    for (const std::int32_t j : end_joins) {
        // A node already joined to the chain's first node is not joined to its last one as well,
        // because that would offer a walking route around the traversal.
        if (coop_graph::contains(start_joins, j)) continue;
        link(last, j, kCoopWalkLink);
        link(j, last, kCoopWalkLink);
        coop_graph::add_unique(result.joins, j);
    }
    // The prefix nodes come first, so the traversal begins right after them. With no prefix this
    // is the chain's first node.
    result.start_node = result.nodes[first_p];
    result.goal_node = last;
    result.installed = true;
    return result;
}

// Measures how far the player is from the trail's last node and does one of three things: waits
// while that is too short, closes the trail without a node if it is too long or the node limit is
// used up, or adds one node and tries to join it to the graph. An inactive trail gives an empty
// result.
CoopWalkingStep& coop_add_walking_node(CoopWalkingStep& result, CoopTrail& trail,
                                       NpcNodeGraph& graph, std::int32_t base, std::int32_t scan,
                                       const NpcVec4& player, const CoopPartnerTuning& tuning,
                                       const CoopBreadcrumbHost& host, std::uint32_t& next_id,
                                       const std::vector<std::int32_t>& remembered) {
    result = CoopWalkingStep{};
    if (!trail.active) return result;
    coop_graph::check_host_tests(host);
    coop_graph::check_node_counts(graph, base, scan);
    // A trail whose last node is not in the graph stops with the graph's own error.
    const float d = coop_distance(graph.node_position(trail.last_node), player);
    // The spacing is never less than the minimum link length, even if the tuning asks for less.
    // The trail stays active and the next call measures again from the same node.
    if (d < std::max(kCoopLinkSpacing, tuning.trail_spacing)) return result;
    // A gap longer than trail_step is not bridged, since one walk link over it would claim ground
    // the player was not seen to walk.
    if (d > tuning.trail_step || trail.walking_nodes >= tuning.max_walking_nodes) {
        trail.active = false;
        result.closed = true;
        return result;
    }
    if (coop_graph::free_slots(graph) == 0) {
        throw std::runtime_error("Coop breadcrumbs: the node graph is full (" +
                                 std::to_string(graph.node_count()) + " nodes)");
    }
    coop_graph::grow_extra_links(graph, base);
    const std::int32_t previous = trail.last_node;
    const std::int32_t r = host.region(player);
    // Where the host reports no region, the node inherits that of the previous trail node.
    const std::int32_t node = coop_graph::append_node(
        graph, player, r >= 0 ? r : graph.nodes[static_cast<std::size_t>(previous)].region,
        next_id);
    coop_graph::add_link(graph, base, previous, node, kCoopWalkLink, false);
    coop_graph::add_link(graph, base, node, previous, kCoopWalkLink, false);
    // Has to happen before the join search, whose filter reads this list. Otherwise the new node
    // could pair with itself or with its own trail, which would close the trail before it met the
    // rest of the graph.
    trail.nodes.push_back(node);
    trail.last_node = node;
    ++trail.walking_nodes;
    result.node = node;
    result.added = true;

    result.joins = coop_graph::join_candidates(
        graph, scan, player, tuning, host, remembered,
        [&](std::int32_t i) { return coop_graph::contains(trail.nodes, i); }, tuning.max_joins);
    for (const std::int32_t j : result.joins) {
        coop_graph::add_link(graph, base, node, j, kCoopWalkLink, false);
        coop_graph::add_link(graph, base, j, node, kCoopWalkLink, false);
    }
    // Checking the limit here closes the trail in the same call that adds its last allowed node.
    // With a limit of 3, the third node returns with both added and closed set.
    if (!result.joins.empty() || trail.walking_nodes >= tuning.max_walking_nodes) {
        trail.active = false;
        result.closed = true;
    }
    return result;
}

// Any earlier trail is dropped, even when no new one starts. A chain that was not installed has
// goal_node -1 and leaves the trail inactive. The chain's nodes are copied so that walking nodes
// do not join back onto them.
void coop_restart_trail(CoopTrail& trail, const CoopCrumbChain& chain) {
    trail = CoopTrail{};
    if (!chain.end_joined && chain.goal_node >= 0) {
        trail.active = true;
        trail.last_node = chain.goal_node;
        trail.nodes = chain.nodes;
    }
}

}  // namespace tovik
