// The A* route search over the path node graph, with the direct line-of-sight
// check and the node searches that find start and goal nodes first.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "npc_path_math.h"
#include "npc_route_manager.h"

namespace tovik {

namespace {

constexpr std::uint8_t kOpen = 1;
constexpr std::uint8_t kClosed = 2;
constexpr std::uint8_t kRouteReady = 2;
constexpr std::uint8_t kRouteFailed = 3;

}  // namespace

// Keeps the list in ascending order of f, so its front is the cheapest entry. An equal f goes
// ahead of those already there: adding 5 to entries with 3, 5, 8 gives the new 5 before the old
// one. The entry's f must be final before this call, since nothing re-sorts later.
void NpcRouteManager::insert_by_estimate(std::vector<std::int32_t>& list,
                                         std::int32_t entry) const {
    const float f = search_entries[static_cast<std::size_t>(entry)].f;
    auto at = std::find_if(list.begin(), list.end(), [&](std::int32_t other) {
        return search_entries[static_cast<std::size_t>(other)].f >= f;
    });
    list.insert(at, entry);
}

// Puts an entry in the open or closed list and updates the per-node lookup with it. The entry's
// node and f must be set first, as both are read here.
void NpcRouteManager::list_entry(NpcRouteRequest& r, std::uint8_t which, std::int32_t e) {
    const auto node = static_cast<std::size_t>(search_entries[static_cast<std::size_t>(e)].node);
    if (node >= r.listed_count.size()) {
        r.listed_count.resize(node + 1, 0);
        r.node_entry.resize(node + 1, -1);
    }
    if (r.entry_list.size() < static_cast<std::size_t>(kSearchEntryCount)) {
        r.entry_list.resize(static_cast<std::size_t>(kSearchEntryCount), 0);
    }
    insert_by_estimate(which == kOpen ? r.open_list : r.closed_list, e);
    // A node seeded twice reaches 2 here, and node_entry then names just the last one listed,
    // which is why find_route trusts node_entry for a count of 1 alone.
    ++r.listed_count[node];
    r.node_entry[node] = e;
    r.entry_list[static_cast<std::size_t>(e)] = which;
}

// Updates the lookup but leaves the list vectors alone: the caller erases the entry from its list
// itself.
void NpcRouteManager::unlist_entry(NpcRouteRequest& r, std::int32_t e) {
    const auto node = static_cast<std::size_t>(search_entries[static_cast<std::size_t>(e)].node);
    --r.listed_count[node];
    r.entry_list[static_cast<std::size_t>(e)] = 0;
}

// Seeds the search with a node reached straight from the start point. With the node 3 from the
// start and 10 from the destination, g is 3 and f is 13. Returns false when all 400 entries are
// taken. A node already listed is not looked for, so seeding it again makes a second entry.
bool NpcRouteManager::add_search_entry(NpcRouteRequest& r, std::int32_t node) {
    if (entry_count > kSearchEntryCount - 1) return false;
    const std::int32_t e = entry_count++;
    const NpcVec4 p = nodes->node_position(node);
    SearchEntry& entry = search_entries[static_cast<std::size_t>(e)];
    entry.node = node;
    entry.g = npc_distance3(p, r.start);
    // No parent marks the first node of a route; write_route stops its walk here.
    entry.parent = -1;
    entry.state = kOpen;
    entry.f = entry.g + npc_distance3(p, r.destination);
    list_entry(r, kOpen, e);
    ++r.open_count;
    return true;
}

// Sets up the manager's own node search on behalf of a route request. The centre, compare point
// and region are not touched here, so find_route has to set them itself.
void NpcRouteManager::start_global_search(NpcRouteRequest& r) {
    answered = 0;
    NpcRouteRequest& s = global_search;
    if (r.client_live()) {
        s.client = r.client;
        s.client_id = r.client_id;
        s.ticket = r.client_id;
    } else {
        s.client.reset();
        s.client_id = -1;
    }
    s.kind = NpcRouteRequest::kNodeSearch;
    s.fresh = 1;
    s.node_mask = 0x80;
    s.excluded_node = -1;
    s.los_mode = 1;
    s.checking_partner = 0;
    s.collect_all = 1;
    s.height_mode = 1;
    s.score = NpcScoreParameters{};
    if (global_radius == nullptr) {
        throw std::runtime_error(
            "NPC route: the global search's radius 0053834c is not linked "
            "(link_npc_node_searches)");
    }
    s.radius = *global_radius;
}

// Follows the parents from the goal entry back to its seed, so the buffer holds the route in
// reverse: a way over nodes 4, 9, 12 is stored as 12, 9, 4. The buffer is complete before the
// event goes out.
void NpcRouteManager::write_route(NpcRouteRequest& r, std::int32_t goal_entry) {
    NpcRouteBuffer& buffer = *r.buffer;
    if (!buffer.active) {
        throw std::runtime_error("NPC route: a route into a buffer without its node array");
    }
    buffer.nodes.clear();
    for (std::int32_t e = goal_entry; e >= 0;
         e = search_entries[static_cast<std::size_t>(e)].parent) {
        if (static_cast<std::int64_t>(buffer.nodes.size()) >= buffer.capacity) {
            throw std::runtime_error(
                "NPC route: a route of more nodes than the buffer holds (the original writes past "
                "its array)");
        }
        buffer.nodes.push_back(search_entries[static_cast<std::size_t>(e)].node);
    }
    buffer.point = r.destination;
    buffer.point_valid = 1;
    // A destination that is a bare point has no end node, hence -1.
    buffer.end_node = r.destination_is_node ? r.destination_node : -1;
    answered = 1;
    r.notify(kRouteReady);
    r.succeeded = 1;
}

// Hands back the table entries taken since the search began. The true it returns means the request
// is finished, not that a route was found; `succeeded` and the event tell that.
bool NpcRouteManager::finish_search(NpcRouteRequest& r) {
    entry_count = r.saved_entry_count;
    return true;
}

// The end of a start-node or goal-node search: on to `next` when it found
// nodes, otherwise the route has failed.
bool NpcRouteManager::end_node_phase(NpcRouteRequest& r, bool found, std::uint8_t next,
                                     std::string_view label) {
    // Makes the shared node search begin anew. State 1 moves the search to the destination while
    // this is set; without it the goal search would go on around the start.
    global_search.fresh = 1;
    if (found) {
        r.state = next;
        return false;
    }
    emit_trace(r, label);
    answered = 1;
    r.answer(kRouteFailed);
    return finish_search(r);
}

// Advances one route request and returns true once it is finished, false when it needs another
// call. State 0 finds start nodes, 1 finds goal nodes, 2 waits for the direct line-of-sight answer
// and 3 runs A*. The first three can span many calls, while A* runs to its end within one.
bool NpcRouteManager::find_route(NpcRouteRequest& r) {
    const NpcNodeGraph& g = graph("NPC route: no node collection");
    if (!r.buffer) throw std::runtime_error("NPC route: a route search without a buffer");

    if (r.fresh) {
        r.fresh = 0;
        r.succeeded = 0;
        // The mark finish_search rewinds entry_count to. A mark that is already nonzero is kept.
        if (r.saved_entry_count == 0) r.saved_entry_count = entry_count;
        r.open_list.clear();
        r.closed_list.clear();
        r.listed_count.assign(static_cast<std::size_t>(g.node_count()), 0);
        r.node_entry.assign(static_cast<std::size_t>(g.node_count()), -1);
        r.entry_list.assign(static_cast<std::size_t>(kSearchEntryCount), 0);
        r.open_count = 0;
        r.closed_count = 0;
        goal_candidates.clear();
        if (r.start_node >= 0) {
            add_search_entry(r, r.start_node);
            if (r.second_start_node >= 0) {
                add_search_entry(r, r.second_start_node);
                // With two start nodes neither counts as the start node in the expansion below, so
                // each needs flag 0x80 or 0x08 to be expanded.
                r.start_node = -1;
            }
            // A known destination node makes the goal search needless.
            r.state = r.destination_node >= 0 ? 3 : 1;
        } else if (r.start_region == r.destination_region &&
                   std::fabs(r.start[2] - r.destination[2]) < 2.6f) {
            // Start and destination in one region and less than 2.6 apart in the third component
            // try the direct line first: 1.0 and 3.0 qualify, 0.0 and 3.0 go to the node search.
            r.state = 2;
            request_route_los(r);
        } else {
            r.state = 0;
            if (!r.client_live()) {
                throw std::runtime_error("NPC route: 00162080 reads +58 of an actor that is gone");
            }
            if (r.client->nearby_nodes) {
                for (std::int32_t node : r.client->nearby_nodes()) {
                    // These seeds count in open_count, so state 0 can succeed even if its node
                    // search adds none.
                    if (node >= 0 && (g.node(node).flags & 0x80) != 0) add_search_entry(r, node);
                }
            }
        }
        // State 2 needs these too, because a blocked direct line drops to state 0 without passing
        // here again.
        if (r.state == 0 || r.state == 2) {
            global_search.centre = r.start;
            global_search.compare_point = r.start;
            global_search.region = r.start_region;
        }
        if (r.state != 3) start_global_search(r);
    }

    switch (r.state) {
        case 0:
            if (!node_search_step(global_search)) return false;
            return end_node_phase(r, r.open_count > 0, r.destination_node >= 0 ? 3 : 1,
                                  "event 3, 00162080 state 0");
        case 1: {
            if (global_search.fresh) {
                global_search.centre = r.destination;
                global_search.compare_point = r.destination;
                global_search.region = r.destination_region;
                // The wider mask lasts until start_global_search sets it back to 0x80.
                if (r.second_start_node >= 0) global_search.node_mask |= 0x08;
            }
            if (!node_search_step(global_search)) return false;
            return end_node_phase(r, !goal_candidates.empty(), 3, "event 3, 00162080 state 1");
        }
        case 2: {
            // The flag stays set until the line-of-sight answer is in.
            if (global_search.fresh) return false;
            // No clear line: look for start nodes instead, with the centre and region stored when
            // the request was fresh.
            if (global_search.result_node == 0) {
                r.state = 0;
                global_search.fresh = 1;
                return false;
            }
            NpcRouteBuffer& buffer = *r.buffer;
            buffer.nodes.clear();
            // The direct route has at most one node; for a bare point the list stays empty and the
            // NPC gets the point alone.
            if (r.destination_node >= 0) {
                if (!buffer.active) {
                    throw std::runtime_error(
                        "NPC route: a route into a buffer without its node array");
                }
                buffer.nodes.push_back(r.destination_node);
            }
            buffer.point = r.destination;
            buffer.point_valid = 1;
            buffer.end_node = r.destination_node;
            answered = 1;
            r.answer(kRouteReady);
            return finish_search(r);
        }
        default:
            break;
    }

    // State 3: A* over the node graph.
    const bool extra = r.client && r.client->extra_links != 0;
    // Each round closes the open entry with the lowest f. The goal is tested when an entry is
    // taken out, not when it is first reached, so a cheaper way found meanwhile can still replace
    // its parent.
    while (r.open_count > 0) {
        const std::int32_t b = r.open_list.front();
        r.open_list.erase(r.open_list.begin());
        unlist_entry(r, b);
        --r.open_count;
        const std::int32_t n = search_entries[static_cast<std::size_t>(b)].node;
        const float gb = search_entries[static_cast<std::size_t>(b)].g;
        const NpcPathNode& node = g.node(n);
        if (node.region == r.destination_region &&
            (n == r.destination_node || std::find(goal_candidates.begin(), goal_candidates.end(),
                                                  n) != goal_candidates.end())) {
            write_route(r, b);
            return finish_search(r);
        }
        // Nodes without either flag can end a route but are not passed through, except for a
        // single start node.
        if (n == r.start_node || (node.flags & 0x88) != 0) {
            const NpcVec4 np = g.node_position(n);
            bool full = false;
            auto expand = [&](const std::vector<NpcNodeLink>& links) {
                for (const NpcNodeLink& link : links) {
                    if (full) return;
                    if (link.value == 7 || link.target < 0) continue;
                    const std::int32_t m = link.target;
                    const NpcVec4 mp = g.node_position(m);
                    const float c = gb + npc_distance3(mp, np);
                    std::int32_t e = -1;
                    const std::int32_t listed = r.listed_count[static_cast<std::size_t>(m)];
                    if (listed == 1) {
                        e = r.node_entry[static_cast<std::size_t>(m)];
                    } else if (listed > 1) {
                        // Two entries of one node (a node seeded twice): the
                        // first in the open list, else the first closed one.
                        for (auto* list : {&r.open_list, &r.closed_list}) {
                            const auto it =
                                std::find_if(list->begin(), list->end(), [&](std::int32_t x) {
                                    return search_entries[static_cast<std::size_t>(x)].node == m;
                                });
                            if (it != list->end()) {
                                e = *it;
                                break;
                            }
                        }
                    }
                    if (e >= 0) {
                        // A way that is no shorter is dropped: with g at 12, a cost of 12 is
                        // skipped and 10 goes on. The entry then leaves its list, open or closed,
                        // and is reopened with the new parent, which keeps one entry per node and
                        // the lists sorted.
                        if (search_entries[static_cast<std::size_t>(e)].g <= c) continue;
                        const bool open = r.entry_list[static_cast<std::size_t>(e)] == kOpen;
                        auto& home = open ? r.open_list : r.closed_list;
                        home.erase(std::find(home.begin(), home.end(), e));
                        unlist_entry(r, e);
                        --(open ? r.open_count : r.closed_count);
                    } else if (entry_count < kSearchEntryCount) {
                        e = entry_count++;
                    } else {
                        emit_trace(r, "event 3, 00162f70");
                        answered = 1;
                        r.notify(kRouteFailed);
                        full = true;
                        return;
                    }
                    SearchEntry& entry = search_entries[static_cast<std::size_t>(e)];
                    entry.node = m;
                    entry.g = c;
                    entry.parent = b;
                    entry.state = kOpen;
                    entry.f = c + npc_distance3(mp, r.destination);
                    list_entry(r, kOpen, e);
                    ++r.open_count;
                }
            };
            expand(node.links);
            if (extra && static_cast<std::size_t>(n) < g.extra_links.size()) {
                expand(g.extra_links[static_cast<std::size_t>(n)]);
            }
        }
        search_entries[static_cast<std::size_t>(b)].state = kClosed;
        list_entry(r, kClosed, b);
        ++r.closed_count;
        // Taking the last entry fails the search even if open entries remain.
        if (entry_count >= kSearchEntryCount) {
            emit_trace(r, "event 3, 001631a8");
            answered = 1;
            r.notify(kRouteFailed);
            return finish_search(r);
        }
    }
    // The open list ran dry: no goal node can be reached from the seeds.
    emit_trace(r, "event 3, 00163298");
    answered = 1;
    r.notify(kRouteFailed);
    return finish_search(r);
}

}  // namespace tovik
