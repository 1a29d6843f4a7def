/*
 * Answers questions about the node graph the partners walk on, and makes the edits that extend it.
 * One part decides whether a traversal is already served, either by a link of its own type or by a
 * route of bounded length; the coop_graph helpers find nodes to join, append nodes and add links.
 * Nodes below `base` get their new links in extra_links, while later nodes keep theirs in their
 * own list, so a walk over a node's links has to visit both. A link whose target is negative is
 * dead and is skipped by the searches. Clear-line tests come from the host and are run after the
 * cheaper distance checks.
 */
#include "coop_breadcrumbs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <queue>
#include <stdexcept>
#include <utility>

namespace tovik {

namespace {

// One row per traversal kind; link is -1 where no link type stands for the kind.
struct BreadcrumbKindRow {
    const char* name;
    std::int32_t link;
};

// The kind number is the row index, so rows can't be reordered or inserted in the middle. Drop and
// walk bridge share the plain walk link.
constexpr BreadcrumbKindRow kBreadcrumbKinds[] = {
    {"none", -1},
    {"climb", kCoopClimbLink},
    {"climb down", kCoopClimbDownLink},
    {"crawl", kCoopCrawlLink},
    {"ladder", kCoopLadderLink},
    {"drop", kCoopWalkLink},
    {"buddy climb", -1},
    {"jump", -1},
    {"walk bridge", kCoopWalkLink},
};

// Every link of a node: its own list, then its extra list.
template <typename Visit>
void for_each_breadcrumb_link(const NpcNodeGraph& graph, std::int32_t index, Visit&& visit) {
    // The visitor must not add links to this node, since that could invalidate the running loop.
    for (const NpcNodeLink& link : graph.nodes[static_cast<std::size_t>(index)].links) visit(link);
    // extra_links may be shorter than the node list; a node past its end simply has no extra
    // links.
    if (static_cast<std::size_t>(index) < graph.extra_links.size()) {
        for (const NpcNodeLink& link : graph.extra_links[static_cast<std::size_t>(index)])
            visit(link);
    }
}

template <typename Visit>
void for_each_mutable_breadcrumb_link(NpcNodeGraph& graph, std::int32_t index, Visit&& visit) {
    for (NpcNodeLink& link : graph.nodes[static_cast<std::size_t>(index)].links) visit(link);
    if (static_cast<std::size_t>(index) < graph.extra_links.size()) {
        for (NpcNodeLink& link : graph.extra_links[static_cast<std::size_t>(index)]) visit(link);
    }
}

// Height has its own limit, apart from the horizontal radius. The square test goes before the one
// that needs a square root.
bool breadcrumb_near(const NpcVec4& p, const NpcVec4& q, const CoopPartnerTuning& tuning) {
    return std::fabs(p[2] - q[2]) <= tuning.join_height &&
           !coop_graph::outside_square(p, q, tuning.cover_radius) &&
           coop_horizontal_distance(p, q) <= tuning.cover_radius;
}

// For a start node the distance is the first piece of the route's cost, for a goal node the last.
struct RouteEndpoint {
    std::int32_t node;
    float distance;  // horizontal, to the point searched from
};

// Up to four usable nodes near p, nearest first, each on a clear line from p.
std::vector<RouteEndpoint> route_endpoints(const NpcNodeGraph& graph, const NpcVec4& p,
                                           const CoopPartnerTuning& tuning,
                                           const CoopBreadcrumbHost& host) {
    std::vector<RouteEndpoint> near;
    for (std::int32_t i = 0; i < graph.node_count(); ++i) {
        const NpcVec4 at = coop_graph::node_point(graph, i);
        if (std::fabs(at[2] - p[2]) > tuning.join_height ||
            coop_graph::outside_square(at, p, tuning.join_radius))
            continue;
        const float d = coop_horizontal_distance(at, p);
        // Only nodes with the nav flag, a region and some link are worth starting from or ending
        // at.
        if (d > tuning.join_radius || !coop_graph::usable_node(graph, i)) continue;
        near.push_back({i, d});
    }
    // Equal distances fall back to the node index, so the same graph gives the same choice each
    // time.
    std::sort(near.begin(), near.end(), [](const RouteEndpoint& a, const RouteEndpoint& b) {
        return a.distance < b.distance || (a.distance == b.distance && a.node < b.node);
    });
    std::vector<RouteEndpoint> chosen;
    // The host is asked only until four nodes have passed. Blocked nodes don't use up a place: if
    // the two nearest are blocked, the third to sixth can still be chosen.
    for (const RouteEndpoint& e : near) {
        if (chosen.size() == 4) break;
        if (host.clear_line(p, coop_graph::node_point(graph, e.node))) chosen.push_back(e);
    }
    return chosen;
}

}  // namespace

const char* coop_link_type_name(std::uint8_t kind) {
    return kind < std::size(kBreadcrumbKinds) ? kBreadcrumbKinds[kind].name : "?";
}

// Gives -1 for kinds without a link type and for numbers beyond the table; callers take any
// negative value as "nothing to look for".
std::int32_t coop_link_code(std::uint8_t kind) {
    return kind < std::size(kBreadcrumbKinds) ? kBreadcrumbKinds[kind].link : -1;
}

float coop_distance(const NpcVec4& a, const NpcVec4& b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float coop_horizontal_distance(const NpcVec4& a, const NpcVec4& b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    return std::sqrt(dx * dx + dy * dy);
}

// Asks for a link of the traversal's own type in its own direction: it must leave a node near the
// start and arrive near the end or the landing. A link the other way round does not count.
bool coop_traversal_covered(const NpcNodeGraph& graph, const CoopTraversal& traversal,
                            const CoopPartnerTuning& tuning) {
    const std::int32_t type = coop_link_code(traversal.kind);
    if (type < 0) return false;
    if (traversal.kind == CoopLinkType::crawl) {
        // A crawl space may be linked in pieces: its entry and its exit only
        // need some crawl link each.
        bool entry = false;
        bool exit = false;
        for (std::int32_t i = 0; i < graph.node_count() && !(entry && exit); ++i) {
            const NpcVec4 from = coop_graph::node_point(graph, i);
            for_each_breadcrumb_link(graph, i, [&](const NpcNodeLink& link) {
                if (link.value != kCoopCrawlLink || link.target < 0 ||
                    link.target >= graph.node_count())
                    return;
                // Entry and exit are tested on each link separately, so two different crawl links
                // may supply them.
                if (breadcrumb_near(from, traversal.start, tuning)) entry = true;
                if (breadcrumb_near(coop_graph::node_point(graph, link.target), traversal.end,
                                    tuning))
                    exit = true;
            });
        }
        return entry && exit;
    }
    for (std::int32_t i = 0; i < graph.node_count(); ++i) {
        const NpcVec4 from = coop_graph::node_point(graph, i);
        if (!breadcrumb_near(from, traversal.start, tuning)) continue;
        bool covered = false;
        for_each_breadcrumb_link(graph, i, [&](const NpcNodeLink& link) {
            // The visitor can't break out of the walk, so once a link fits, the remaining ones are
            // skipped here and the result is not overwritten.
            if (covered || link.value != type || link.target < 0 ||
                link.target >= graph.node_count())
                return;
            const NpcVec4 to = coop_graph::node_point(graph, link.target);
            covered = breadcrumb_near(to, traversal.end, tuning) ||
                      (traversal.has_landing && breadcrumb_near(to, traversal.landing, tuning));
        });
        if (covered) return true;
    }
    return false;
}

// Shortest-path search from the nodes near the start, cut off at a cost bound. It answers whether
// a tolerable way exists, not which one, and stops at the first that fits.
bool coop_partner_route_exists(const NpcNodeGraph& graph, const CoopTraversal& traversal,
                               const CoopPartnerTuning& tuning, const CoopBreadcrumbHost& host) {
    if (!host.clear_line) {
        throw std::runtime_error("Coop breadcrumbs: the host's clear line test is not linked");
    }
    // A crawl is never treated as replaced by another route.
    if (traversal.kind == CoopLinkType::crawl) return false;
    const NpcVec4& goal = traversal.has_landing ? traversal.landing : traversal.end;
    const std::vector<RouteEndpoint> sources =
        route_endpoints(graph, traversal.start, tuning, host);
    if (sources.empty()) return false;
    const std::vector<RouteEndpoint> targets = route_endpoints(graph, goal, tuning, host);
    // The bound grows with the straight distance. With a factor of 2, a slack of 10 and a distance
    // of 20, routes up to 50 are accepted: an approach of 3, links of 40 and a last stretch of 4
    // make 47 and pass.
    const float bound =
        tuning.route_factor * coop_distance(traversal.start, goal) + tuning.route_slack;

    const auto count = static_cast<std::size_t>(graph.node_count());
    std::vector<float> best(count, std::numeric_limits<float>::infinity());
    // -1 marks nodes that are not goals; 0 can't, because a goal node may lie exactly at the goal
    // point.
    std::vector<float> to_goal(count, -1.0f);
    for (const RouteEndpoint& t : targets) to_goal[static_cast<std::size_t>(t.node)] = t.distance;
    using Entry = std::pair<float, std::int32_t>;
    // std::greater puts the cheapest entry on top; the default order would give the dearest first.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (const RouteEndpoint& s : sources) {
        float& b = best[static_cast<std::size_t>(s.node)];
        b = std::min(b, s.distance);
        queue.push({s.distance, s.node});
    }
    while (!queue.empty()) {
        // Named, not bound: the link walk below captures the cost.
        const float cost = queue.top().first;
        const std::int32_t node = queue.top().second;
        queue.pop();
        const auto at = static_cast<std::size_t>(node);
        // A node is queued again whenever a cheaper way to it turns up, so older, dearer entries
        // are dropped here.
        if (cost > best[at] || cost > bound) continue;
        // The last stretch from node to goal is part of the cost, so a goal node reached within
        // the bound can still fail and the search goes on.
        if (to_goal[at] >= 0.0f && cost + to_goal[at] <= bound) return true;
        // A node with neither flag can be reached but not passed through.
        if ((graph.nodes[at].flags & (kCoopNavFlag | kCoopChainFlag)) == 0) continue;
        const NpcVec4 from = coop_graph::node_point(graph, node);
        for_each_breadcrumb_link(graph, node, [&](const NpcNodeLink& link) {
            if (link.value == kCoopNeverFollowedLink || link.target < 0 ||
                link.target >= graph.node_count())
                return;
            const float next =
                cost + coop_distance(from, coop_graph::node_point(graph, link.target));
            // The best cost is written when the entry is queued, not when it is popped, which
            // keeps equal or worse ways out of the queue.
            float& b = best[static_cast<std::size_t>(link.target)];
            // An entry above the bound would be skipped when popped.
            if (next < b && next <= bound) {
                b = next;
                queue.push({next, link.target});
            }
        });
    }
    return false;
}

// Disables links of the kind's type that start and end within `nodes`, and returns how many. With
// nodes 4 and 7, a link from 4 to 7 goes and one from 4 to 9 stays.
std::uint64_t coop_disable_typed_links(NpcNodeGraph& graph, const std::vector<std::int32_t>& nodes,
                                       std::uint8_t kind) {
    const std::int32_t type = coop_link_code(kind);
    // Kinds that use the walk link are refused, as their type can't be told from ordinary walking
    // links between the same nodes.
    if (type < 0 || type == kCoopWalkLink) return 0;
    std::uint64_t disabled = 0;
    for (const std::int32_t node : nodes) {
        if (node < 0 || node >= graph.node_count()) continue;
        for_each_mutable_breadcrumb_link(graph, node, [&](NpcNodeLink& link) {
            // Already disabled links fail the target test, so a node listed twice or a repeated
            // call counts nothing twice.
            if (link.value == type && link.target >= 0 &&
                coop_graph::contains(nodes, link.target)) {
                // The link stays in its list with a dead target, because erasing it would disturb
                // the loop that is visiting the list.
                link.target = -1;
                ++disabled;
            }
        });
    }
    return disabled;
}

// Sets aside room for node_capacity more nodes. Appends within that room don't move the nodes
// already there, and free_slots measures what is left of it.
void coop_reserve_breadcrumb_room(NpcNodeGraph& graph, std::int32_t base,
                                  const CoopPartnerTuning& tuning) {
    graph.nodes.reserve(graph.nodes.size() + tuning.node_capacity);
    if (base > 0 && graph.extra_links.size() < static_cast<std::size_t>(base)) {
        graph.extra_links.resize(static_cast<std::size_t>(base));
    }
}

namespace coop_graph {

// Keeps 0 <= base <= scan <= node count, which the index arithmetic of the helpers below relies
// on.
void check_node_counts(const NpcNodeGraph& graph, std::int32_t base, std::int32_t scan) {
    if (base < 0 || base > scan || scan > graph.node_count()) {
        throw std::runtime_error("Coop breadcrumbs: the node counts are out of order");
    }
}

void check_host_tests(const CoopBreadcrumbHost& host) {
    if (!host.clear_line || !host.region) {
        throw std::runtime_error(
            "Coop breadcrumbs: the host's clear line and region tests are not linked");
    }
}

bool has_links(const NpcNodeGraph& graph, std::int32_t index) {
    const auto at = static_cast<std::size_t>(index);
    return !graph.nodes[at].links.empty() ||
           (at < graph.extra_links.size() && !graph.extra_links[at].empty());
}

// A freshly appended node is not usable until its first link has been added.
bool usable_node(const NpcNodeGraph& graph, std::int32_t index) {
    const NpcPathNode& n = graph.nodes[static_cast<std::size_t>(index)];
    return (n.flags & kCoopNavFlag) != 0 && n.region >= 0 && has_links(graph, index);
}

// Only ever lengthens the list, so links already stored stay; the entries added are empty.
void grow_extra_links(NpcNodeGraph& graph, std::int32_t base) {
    if (base > 0 && graph.extra_links.size() < static_cast<std::size_t>(base)) {
        graph.extra_links.resize(static_cast<std::size_t>(base));
    }
}

// Counts spare capacity, not a fixed quota, so it means something only after room has been
// reserved.
std::uint64_t free_slots(const NpcNodeGraph& graph) {
    return graph.nodes.capacity() - graph.nodes.size();
}

// Returns the new node's index, which equals the old node count: 120 nodes before give 120.
// next_id belongs to the caller and moves on by one per node.
std::int32_t append_node(NpcNodeGraph& graph, const NpcVec4& at, std::int32_t region,
                         std::uint32_t& next_id) {
    NpcPathNode n;
    n.position = {at[0], at[1], at[2]};
    n.flags = kCoopNavFlag;
    n.region = region;
    n.id_word = next_id++;
    graph.nodes.push_back(std::move(n));
    return graph.node_count() - 1;
}

// Adds one direction only; a two-way link takes two calls. With base 100, node 40 stores the link
// in extra_links[40] and node 105 in its own list. The length check comes first, so a link that is
// too short throws before the graph changes.
bool add_link(NpcNodeGraph& graph, std::int32_t base, std::int32_t a, std::int32_t b,
              std::int32_t type, bool unless_present) {
    if (coop_distance(node_point(graph, a), node_point(graph, b)) < kCoopShortestLink) {
        throw std::runtime_error("Coop breadcrumbs: a link not longer than 2.0");
    }
    // Must come before the reference below is taken, since growing extra_links can move its lists.
    if (a < base) grow_extra_links(graph, base);
    std::vector<NpcNodeLink>& list = a < base ? graph.extra_links[static_cast<std::size_t>(a)]
                                              : graph.nodes[static_cast<std::size_t>(a)].links;
    const NpcNodeLink link{b, type};
    // Equality covers target and type, so a link of another type to the same node is still added.
    if (unless_present && std::find(list.begin(), list.end(), link) != list.end()) return false;
    list.push_back(link);
    return true;
}

// Looks through all nodes below `scan` and, above it, only those in `remembered`. With scan 100,
// 110 nodes and 50, 104, 104, 112 remembered, it considers 0 to 99 and 104 once: 50 was already
// scanned and 112 does not exist.
std::vector<std::int32_t> nodes_near(const NpcNodeGraph& graph, std::int32_t scan,
                                     const std::vector<std::int32_t>& remembered, const NpcVec4& p,
                                     float half, float height) {
    std::vector<std::int32_t> pool;
    auto consider = [&](std::int32_t i) {
        const NpcVec4 at = node_point(graph, i);
        if (std::fabs(at[2] - p[2]) <= height && !outside_square(at, p, half)) pool.push_back(i);
    };
    for (std::int32_t i = 0; i < scan; ++i) consider(i);
    std::vector<std::int32_t> seen;
    for (const std::int32_t i : remembered) {
        if (i < scan || i >= graph.node_count() || contains(seen, i)) continue;
        seen.push_back(i);
        consider(i);
    }
    return pool;
}

// Returns at most `limit` nodes that p can be joined to, nearest first.
std::vector<std::int32_t> join_candidates_among(const NpcNodeGraph& graph,
                                                const std::vector<std::int32_t>& pool,
                                                const NpcVec4& p, const CoopPartnerTuning& tuning,
                                                const CoopBreadcrumbHost& host,
                                                const std::function<bool(std::int32_t)>& skip,
                                                std::uint64_t limit) {
    std::vector<std::pair<float, std::int32_t>> found;
    for (const std::int32_t i : pool) {
        const NpcVec4 at = node_point(graph, i);
        if (std::fabs(at[2] - p[2]) > tuning.join_height) continue;
        const float d = coop_horizontal_distance(at, p);
        // The radius is horizontal, while the minimum spacing is measured in three dimensions, so
        // a node right above p can still qualify by its height difference.
        if (d > tuning.join_radius || coop_distance(at, p) < kCoopLinkSpacing ||
            !usable_node(graph, i))
            continue;
        found.push_back({d, i});
    }
    // Pairs sort by distance, then index, which makes the result independent of the pool's order.
    std::sort(found.begin(), found.end());
    std::vector<std::int32_t> taken;
    for (const auto& [d, i] : found) {
        if (taken.size() >= limit) break;
        // An empty `skip` is allowed and excludes nothing. It runs before the clear-line test, so
        // skipped nodes cost no host call and don't count towards the limit.
        if (skip && skip(i)) continue;
        if (host.clear_line(p, node_point(graph, i))) taken.push_back(i);
    }
    return taken;
}

// Gathers the pool with the join radius and height themselves, so the stricter checks that follow
// only have to narrow it.
std::vector<std::int32_t> join_candidates(const NpcNodeGraph& graph, std::int32_t scan,
                                          const NpcVec4& p, const CoopPartnerTuning& tuning,
                                          const CoopBreadcrumbHost& host,
                                          const std::vector<std::int32_t>& remembered,
                                          const std::function<bool(std::int32_t)>& skip,
                                          std::uint64_t limit) {
    return join_candidates_among(
        graph, nodes_near(graph, scan, remembered, p, tuning.join_radius, tuning.join_height), p,
        tuning, host, skip, limit);
}

void add_unique(std::vector<std::int32_t>& list, std::int32_t node) {
    if (!contains(list, node)) list.push_back(node);
}

bool contains(const std::vector<std::int32_t>& list, std::int32_t node) {
    return std::find(list.begin(), list.end(), node) != list.end();
}

// Six decimals, so 1.5 becomes "1.500000". The largest float needs 39 digits, a sign, the point
// and six decimals, 47 characters in all, which fits the buffer.
std::string fixed_text(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

}  // namespace coop_graph

}  // namespace tovik
