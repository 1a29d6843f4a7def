// Node searches (the best node around a point, scored and optionally tested
// by line of sight one candidate per answer) and the line-of-sight checks the
// route manager sends for them and for direct routes.

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "npc_los_service.h"
#include "npc_path_math.h"
#include "npc_route_manager.h"

namespace tovik {

namespace {

constexpr const char* kNodeSearchNoGraph = "NPC node search: no node collection";

NpcVec4 sub3(const NpcVec4& a, const NpcVec4& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2], 0.0f};
}

// score_candidate tests this before it divides by a length, because a zero vector would give 0/0.
bool zero3(const NpcVec4& v) {
    return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f;
}

// The new value minus the stored one is +0.0 for every component.
bool same_point(const NpcVec4& fresh, const NpcVec4& stored) {
    for (int i = 0; i < 4; ++i) {
        const float d = fresh[i] - stored[i];
        // A NaN difference fails the first test. The sign test refuses -0.0, which arises when the
        // fresh value is -0.0 and the stored one +0.0; the reverse pair gives +0.0 and passes.
        if (!(d == 0.0f) || std::signbit(d)) return false;
    }
    return true;
}

}  // namespace

// ---- Line-of-sight checks ----

void NpcRouteManager::request_route_los(NpcRouteRequest& r) {
    if (los == nullptr) {
        throw std::runtime_error(
            "NPC route: the state-2 LOS check needs the LOS manager 004ea0b0 "
            "(NpcRouteManager::los)");
    }
    // Only the origin is raised, since the delta is taken between the unraised points, so the
    // whole line runs 2.6 above them. With the destination at z 4 and the start at z 0 it goes
    // from 6.6 down to 2.6.
    submit_check(r, {r.destination[0], r.destination[1], r.destination[2] + 2.6f, 1.0f},
                 sub3(r.start, r.destination),
                 "NPC route: the LOS manager's 30 requests are in use (the original drops the "
                 "check and the route manager waits for a result that never comes)");
}

// One answer per frame, to the manager's handler; the request's ticket takes
// the check's serial.
void NpcRouteManager::submit_check(NpcRouteRequest& r, const NpcVec4& from, const NpcVec4& delta,
                                   const char* refused) {
    NpcLosRequest q;
    q.from = from;
    q.delta = delta;
    // The callback captures the manager itself, so the manager must stay alive and in place until
    // the answer has arrived.
    q.callback = [this](const NpcLosResult& result) { on_los_answer(result.hit); };
    q.ticket = &r.ticket;
    q.flags = 4;
    q.mode = 2;
    if (!los->submit(q)) throw std::runtime_error(refused);
    // Set only once the check is accepted; a refused one throws first and leaves los_state as it
    // was.
    los_state = 1;
}

// Checks the line from the request's raised centre to one node. Callers pass node_mask when the
// node is tested as the candidate itself and ~node_mask when it is tested as a partner, which
// decides the aim height below.
void NpcRouteManager::los_check(NpcRouteRequest& r, std::int32_t node, std::uint32_t flags) {
    const NpcNodeGraph& g = graph(kNodeSearchNoGraph);
    if (los == nullptr) {
        throw std::runtime_error(
            "NPC node search: the LOS manager 004ea0b0 is not linked (NpcRouteManager::los)");
    }
    NpcVec4 delta = sub3(g.node_position(node), r.centre);
    // Bit 4 is set in either node_mask or its complement, never in both, so a node with that flag
    // is aimed 3 lower in exactly one of its two roles. Without height_mode the line then ends 1.5
    // above the node instead of 4.5.
    if ((flags & g.node(node).flags & 4u) != 0) delta[2] -= 3.0f;
    submit_check(r, {r.centre[0], r.centre[1], r.centre[2] + (r.height_mode ? 2.6f : 4.5f), 1.0f},
                 delta,
                 "NPC node search: the LOS manager's 30 requests are in use (the original drops "
                 "the check and the route manager waits for a result that never comes)");
}

// Hands the answer to whatever the front of the pending queue is waiting for: its own node search,
// its direct-route check, or the shared global_search that gathers nodes for a route request.
void NpcRouteManager::on_los_answer(std::uint8_t hit) {
    // In state 2 the outstanding answer is swallowed: it only frees the line-of-sight state and
    // touches no request, so a stale result cannot be applied to the request now at the front.
    if (los_state == 2) {
        los_state = 0;
        return;
    }
    if (pending.empty()) return;
    los_state = 0;
    NpcRouteRequest& head = requests[pending.front()];
    if (head.kind == NpcRouteRequest::kNodeSearch) {
        apply_los_answer(head, hit);
        return;
    }
    if (head.state == 2) {
        // Here result_node carries a yes or no instead of a node index: 1 when nothing was hit, 0
        // when the direct line is blocked.
        global_search.fresh = 0;
        global_search.result_node = hit == 0 ? 1 : 0;
        return;
    }
    if (head.state == 0 || head.state == 1) {
        // In states 0 and 1 the candidates belong to global_search, not to the head request. A
        // node it accepts goes to add_search_entry in state 0 or to the goal list in state 1.
        // result_node then returns to -1 so that a later answer does not hand over the same node
        // again.
        apply_los_answer(global_search, hit);
        const std::int32_t n = global_search.result_node;
        if (n >= 0) {
            if (head.state == 0) {
                add_search_entry(head, n);
            } else if (goal_candidates.size() < kGoalCandidateLimit) {
                goal_candidates.push_back(n);
            }
            global_search.result_node = -1;
        }
    }
}

// ---- Node searches ----

void deliver_to_client(const NpcRouteClient& client, std::uint8_t kind, std::int32_t node,
                       std::int32_t partner) {
    if (!client.path_events) {
        throw std::runtime_error(
            "NPC node search: the requesting actor has no delivery for path events");
    }
    client.path_events(NpcPathEvent{kind, node, partner});
}

void deliver_answer(const NpcRouteRequest& r, std::uint8_t kind, std::int32_t node,
                    std::int32_t partner) {
    // The client must be tested before it is dereferenced, because the request does not guarantee
    // that its actor still exists when the answer is ready.
    if (!r.client_live()) {
        throw std::runtime_error(
            "NPC node search: an answer to an actor that is gone (the original reads +58 of null)");
    }
    deliver_to_client(*r.client, kind, node, partner);
}

// Lower is better. With the centre at the origin, the compare point at (10, 0, 0) and distance
// limits 0 to 20, a node at (4, 0, 0) lies 6 from the compare point and scores 12. Raising the
// minimum distance to 5 makes that 512, and a node at (-4, 0, 0) gets 10000.
float score_candidate(const NpcScoreParameters& p, const NpcVec4& n, std::int32_t partner,
                      const NpcVec4& compare_point, const NpcVec4& centre) {
    NpcVec4 d = sub3(compare_point, centre);
    if (!zero3(d)) {
        const float l = npc_length3(d[0], d[1], d[2]);
        d = {d[0] / l, d[1] / l, d[2] / l, 0.0f};
    }
    const NpcVec4 nq = sub3(n, centre);
    const float v = npc_length3(nq[0], nq[1], nq[2]);
    float u = 0.0f;
    // u is the cosine of the angle at the centre between the compare point and the node. It stays
    // 0, and so passes the next test, when either of them coincides with the centre.
    if (!zero3(nq) && !zero3(d)) {
        u = d[0] * (nq[0] / v) + d[1] * (nq[1] / v) + d[2] * (nq[2] / v);
    }
    // The limit is the cosine of about 105 degrees, so nodes to the side still count and those
    // clearly behind get a score that gather_candidates throws out.
    if (u < -0.2588f) return 10000.0f;
    float r = npc_distance3(n, compare_point);
    // With a positive maximum distance, nodes near the compare point win. Otherwise the sign turns
    // and nodes far from both the compare point and the centre win.
    r = p.max_distance > 0.0f ? 2.0f * r : -0.25f * r - v;
    // The penalties rank rather than exclude: a node outside the distance limits is still taken
    // when nothing better is found.
    if (v < p.min_distance || v > p.max_distance) r += 500.0f;
    if (p.pair_mode && partner < 0) r += 1000.0f;
    return r;
}

// Returns a reference into the region table, so it holds only while the groups are unchanged. Both
// bounds are tested because the region number comes from node data or from a request.
const std::vector<std::uint32_t>& NpcRouteManager::group_of_region(std::int32_t region) const {
    if (regions == nullptr) throw std::runtime_error("NPC node search: no region groups");
    if (region < 0) {
        throw std::runtime_error("NPC node search: the group of region " + std::to_string(region) +
                                 " (the original reads the 16 bytes before the group table)");
    }
    if (region >= regions->region_count()) {
        throw std::runtime_error("NPC node search: region " + std::to_string(region) +
                                 " outside the groups");
    }
    return regions->groups[static_cast<std::size_t>(region)];
}

std::size_t NpcRouteManager::first_candidate(const NpcRouteRequest& r) const {
    if (r.candidate_order.empty()) {
        throw std::runtime_error(
            "NPC node search: the first candidate of an empty list (the original reads the "
            "sentinel)");
    }
    // The result is a slot in r.candidates, not a node index.
    return r.candidate_order.front();
}

void NpcRouteManager::remove_first_candidate(NpcRouteRequest& r) {
    if (r.candidate_order.empty()) {
        throw std::runtime_error(
            "NPC node search: 001647b0 on an empty candidate list (the original unlinks the "
            "sentinel)");
    }
    // Only the order entry goes. The candidate's data stays in its slot until insert_candidate
    // hands that slot out again.
    r.candidate_order.erase(r.candidate_order.begin());
}

// Keeps the list sorted by rising score within a fixed number of slots. candidate_order holds slot
// numbers, so entries are reordered without moving the candidates themselves.
void NpcRouteManager::insert_candidate(NpcRouteRequest& r, float score, std::int32_t node,
                                       std::int32_t partner) {
    auto& order = r.candidate_order;
    std::size_t slot = 0;
    if (order.size() < NpcRouteRequest::kCandidateSlots) {
        // The first slot no listed candidate holds.
        while (std::find(order.begin(), order.end(), slot) != order.end()) ++slot;
    } else {
        // When the list is full, the worst entry gives up its slot, but only to a strictly better
        // score; a tie leaves the list unchanged.
        slot = order.back();
        if (!(r.candidates[slot].score > score)) return;
        order.pop_back();
    }
    r.candidates[slot] = NpcSearchCandidate{score, node, partner, -1, -1};
    // A newcomer goes before entries of equal score: adding 20 to 10, 20, 30 puts it directly
    // after the 10.
    const auto at = std::find_if(order.begin(), order.end(), [&](std::size_t other) {
        return r.candidates[other].score >= score;
    });
    order.insert(at, slot);
}

// Builds the candidate list in two stages: first the regions to look in, then the nodes of those
// regions that pass mask, reservation, radius and score. No line of sight is tested here; that
// follows one candidate at a time.
void NpcRouteManager::gather_candidates(NpcRouteRequest& r) {
    const NpcNodeGraph& g = graph(kNodeSearchNoGraph);
    r.search_region_count = 0;
    // Duplicates are dropped, so regions linked in both directions do not use up the 32 places or
    // have their nodes listed twice.
    auto add_region = [&](std::int32_t region) {
        for (std::int32_t i = 0; i < r.search_region_count; ++i) {
            if (r.search_regions[static_cast<std::size_t>(i)].region == region) return;
        }
        if (r.search_region_count >= 32) {
            throw std::runtime_error(
                "NPC node search: more than 32 regions (0015e830 writes past its table)");
        }
        r.search_regions[static_cast<std::size_t>(r.search_region_count++)] = {region, -1, 0.0f};
    };
    // A level without groups has no regions: the search finds no node then,
    // whatever region the NPC's nodes name (as `region_at` answers -1 there).
    const bool no_regions = regions != nullptr && regions->groups.empty();
    if (r.region >= 0 && !no_regions) add_region(r.region);
    // Each pass extends the set by one step over links of value 10 that leave nodes with flag
    // 0x80. Two passes therefore reach the neighbours of neighbours, while height_mode stays in
    // the starting region.
    const int passes = r.height_mode ? 0 : 2;
    for (int pass = 0; pass < passes; ++pass) {
        // The count is fixed before the pass because add_region appends to the same table; without
        // this one pass could run through several steps.
        const std::int32_t at_start = r.search_region_count;
        for (std::int32_t i = 0; i < at_start; ++i) {
            for (std::uint32_t n :
                 group_of_region(r.search_regions[static_cast<std::size_t>(i)].region)) {
                const NpcPathNode& node = g.node(static_cast<std::int32_t>(n));
                if ((node.flags & 0x80) == 0) continue;
                for (const NpcNodeLink& link : node.links) {
                    if (link.value == 10) add_region(g.node(link.target).region);
                }
            }
        }
    }
    if (!r.client_live()) {
        throw std::runtime_error("NPC node search: 0015e110 reads +58 of an actor that is gone");
    }
    if (r.client->region_filter) {
        for (std::int32_t i = 0; i < r.search_region_count; ++i) {
            auto& entry = r.search_regions[static_cast<std::size_t>(i)];
            // A refused region is marked -1 rather than removed, and the node loop below skips it.
            if (!r.client->region_filter(entry.region)) entry.region = -1;
        }
    }
    for (std::int32_t i = 0; i < r.search_region_count; ++i) {
        const NpcSearchRegion entry = r.search_regions[static_cast<std::size_t>(i)];
        if (entry.region < 0 || !(r.radius > entry.distance)) continue;
        for (std::uint32_t un : group_of_region(entry.region)) {
            const auto n = static_cast<std::int32_t>(un);
            const NpcPathNode& node = g.node(n);
            if (n == r.excluded_node || (node.flags & r.node_mask) == 0) continue;
            if (!node_reserved_by) {
                throw std::runtime_error(
                    "NPC node search: the reservations 0014fa00 are not linked "
                    "(NpcRouteManager::node_reserved_by)");
            }
            if (!r.height_mode) {
                // A node reserved by this same client remains a candidate; only another holder
                // excludes it.
                const std::optional<std::uint32_t> holder = node_reserved_by(n);
                if (holder && *holder != static_cast<std::uint32_t>(r.client->id)) continue;
            }
            const NpcVec4 p = g.node_position(n);
            if (!(npc_distance3(p, r.centre) < r.radius)) continue;
            float s = 0.0f;
            if (r.height_mode) {
                // A height difference of 2.6 or more scores exactly 5000, which passes the test
                // below but falls to the final erase.
                s = std::fabs(r.compare_point[2] - p[2]) < 2.6f ? 0.0f : 5000.0f;
            } else {
                // Partner 0 keeps the missing-partner penalty out of this shared score; the pair
                // branch adds its own 1000 where it applies.
                s = score_candidate(r.score, p, 0, r.compare_point, r.centre);
            }
            if (s > 5000.0f) continue;
            if (!r.score.pair_mode) {
                insert_candidate(r, s, n, -1);
                continue;
            }
            // The partner must have the opposite role to the node searched for: a mask containing
            // 0x40 looks for partners with flag 2 or 4, other masks look for flag 0x40.
            const std::uint32_t mask2 = (r.node_mask & 0x40) != 0 ? 6u : 0x40u;
            std::int32_t partner = (node.flags & mask2) != 0 ? n : -1;
            // The node is first listed on its own: as its own partner if it has both roles,
            // otherwise without a partner and 1000 worse, so real pairs from nearby nodes are
            // tried earlier.
            insert_candidate(r, partner < 0 ? s + 1000.0f : s, n, partner);
            std::size_t look = 0;
            // look is kept between turns, so each turn resumes after the last partner found. When
            // no further target has the role, the last link read serves as partner unless its
            // value is 7. With links A (no role), B (value 7), C (role) and D (no role), the
            // partners are C and then D.
            for (;;) {
                const NpcNodeLink* last = nullptr;
                partner = -1;
                while (look < node.links.size()) {
                    last = &node.links[look++];
                    if (last->value == 7) continue;
                    if ((g.node(last->target).flags & mask2) != 0) {
                        partner = last->target;
                        break;
                    }
                }
                if (partner < 0 && last != nullptr && last->value != 7) partner = last->target;
                if (partner < 0) break;
                insert_candidate(r, s, n, partner);
            }
        }
    }
    std::erase_if(r.candidate_order,
                  [&](std::size_t slot) { return r.candidates[slot].score >= 5000.0f; });
}

// The first call gathers candidates and starts the first check; later calls only look at what
// on_los_answer has left behind. It returns true when the search is over, and unless collect_all
// is set the client has then been sent event 0 with a node or event 1 without one.
bool NpcRouteManager::node_search_step(NpcRouteRequest& r) {
    if (r.fresh) {
        r.fresh = 0;
        r.candidate_order.clear();
        gather_candidates(r);
        r.result_node = -1;
        r.result_partner = -1;
        r.search_state = 0;
        if (!r.candidate_order.empty()) {
            if (r.los_mode != 0) {
                los_check(r, r.candidates[first_candidate(r)].node, r.node_mask);
            } else {
                // Without a line-of-sight mode the best score wins at once, and the answer is
                // delivered in this same call.
                const NpcSearchCandidate c = r.candidates[first_candidate(r)];
                remove_first_candidate(r);
                r.result_node = c.node;
                r.result_partner = c.partner;
            }
        }
    }
    if (r.search_state == 2) r.search_state = 0;
    // A collecting search delivers nothing itself, because on_los_answer takes its nodes one by
    // one; it ends when the list has run out.
    if (r.collect_all) return r.candidate_order.empty();
    if (r.result_node >= 0) {
        r.answered = 1;
        deliver_answer(r, 0, r.result_node, r.result_partner);
        return true;
    }
    if (!r.candidate_order.empty()) return false;
    r.answered = 1;
    deliver_answer(r, 1, -1, 0);
    return true;
}

// Records one answer on the candidates it applies to, then walks the list from the best score
// until a result is found, another check has to be sent, or the list is empty.
void NpcRouteManager::apply_los_answer(NpcRouteRequest& r, std::uint8_t hit) {
    if (r.candidate_order.empty()) {
        throw std::runtime_error(
            "NPC node search: an LOS result for an empty candidate list (the original reads the "
            "sentinel)");
    }
    const NpcNodeGraph& g = graph(kNodeSearchNoGraph);
    const std::int32_t clear = hit == 0 ? 1 : 0;
    const NpcSearchCandidate& head = r.candidates[r.candidate_order.front()];
    const std::int32_t tested = r.checking_partner ? head.partner : head.node;
    // los_check aims at a node with flag 4 at a different height in each role, so its answer holds
    // only for the role tested. For other nodes one answer fills both fields, which saves a check
    // later.
    const bool same_role_only = (g.node(tested).flags & 0x04) != 0;
    for (std::size_t slot : r.candidate_order) {
        NpcSearchCandidate& c = r.candidates[slot];
        if (!same_role_only || !r.checking_partner) {
            if (c.node == tested) c.node_visible = clear;
        }
        if (!same_role_only || r.checking_partner) {
            if (c.partner == tested) c.partner_visible = clear;
        }
    }
    // Mode 2 looks for nodes that cannot be seen from the centre, the other modes for nodes that
    // can. The visible fields hold 1 for clear, 0 for blocked and -1 for not yet tested.
    const std::int32_t wanted = r.los_mode == 2 ? 0 : 1;
    for (;;) {
        if (r.candidate_order.empty()) {
            throw std::runtime_error(
                "NPC node search: 00161db0 on an empty candidate list (the original reads the "
                "sentinel)");
        }
        const NpcSearchCandidate h = r.candidates[r.candidate_order.front()];
        if (h.partner < 0) {
            if (h.node_visible == wanted) {
                r.result_node = h.node;
                r.result_partner = -1;
                r.search_state = 2;
            }
            remove_first_candidate(r);
        } else if (!r.checking_partner) {
            if (h.node_visible == wanted) {
                // The head stays in the list here: the same candidate is examined again for its
                // partner, either in the next turn or after the next answer.
                r.checking_partner = 1;
            } else {
                remove_first_candidate(r);
            }
        } else {
            // A pair needs opposite answers. In mode 1 the node must be clear and its partner
            // blocked; in mode 2 the node must be blocked and its partner clear.
            if (h.partner_visible != wanted) {
                r.result_node = h.node;
                r.result_partner = h.partner;
                r.search_state = 2;
            }
            remove_first_candidate(r);
            r.checking_partner = 0;
        }
        bool sent = false;
        if (!r.candidate_order.empty()) {
            const NpcSearchCandidate& next = r.candidates[r.candidate_order.front()];
            // A check goes out only for a value still at -1. If an earlier answer already filled
            // it in, the loop decides this candidate in its next turn without a new check.
            if (r.checking_partner && next.partner_visible == -1) {
                los_check(r, next.partner, ~r.node_mask);
                sent = true;
            } else if ((r.result_node < 0 || r.collect_all) && next.node_visible == -1) {
                los_check(r, next.node, r.node_mask);
                sent = true;
            }
        }
        if (r.search_state == 2 || sent || r.candidate_order.empty()) return;
    }
}

// Returns true when a cached answer was delivered or a new request queued, and false when the
// region was negative (event 1 is sent at once) or a queued request was overwritten.
bool NpcRouteManager::request_node_search(const std::shared_ptr<NpcRouteClient>& client,
                                          float radius, const NpcScoreParameters& score,
                                          const NpcVec4& compare_point, const NpcVec4& centre,
                                          std::int32_t region, std::uint32_t node_mask,
                                          std::uint8_t los_mode, std::int32_t excluded_node) {
    if (!client) throw std::runtime_error("NPC node search: a request without an actor");
    if (region < 0) {
        deliver_to_client(*client, 1, -1, 0);
        return false;
    }
    auto fill = [&](NpcRouteRequest& r) {
        r.score = score;
        r.compare_point = compare_point;
        r.centre = centre;
        r.radius = radius;
        r.region = region;
        r.node_mask = node_mask;
        r.los_mode = los_mode;
        r.excluded_node = excluded_node;
        r.checking_partner = 0;
        r.collect_all = 0;
        r.height_mode = 0;
    };
    // A search of this client that is still queued takes the new parameters in place, so repeated
    // calls neither use up requests nor lose its position.
    if (const auto queued = find_queued_request(client->id, NpcRouteRequest::kNodeSearch)) {
        fill(requests[*queued]);
        return false;
    }
    // Free requests double as a cache of finished searches. An entry serves only the same client,
    // with the same mask, pair mode and both points, and its old result is then delivered at once,
    // including a result of no node.
    for (std::size_t index : free_requests) {
        const NpcRouteRequest& r = requests[index];
        if (!r.client_live() || r.client->id != client->id) continue;
        if (r.kind != NpcRouteRequest::kNodeSearch || !r.answered || r.node_mask != node_mask) {
            continue;
        }
        if (!same_point(compare_point, r.compare_point) || !same_point(centre, r.centre)) continue;
        if (std::isnan(score.min_distance) || std::isnan(score.max_distance)) continue;
        if (r.score.pair_mode != score.pair_mode) continue;
        if (r.result_node >= 0) {
            deliver_to_client(*client, 0, r.result_node, r.result_partner);
        } else {
            deliver_to_client(*client, 1, -1, 0);
        }
        return true;
    }
    const std::size_t index =
        take_client_request(NpcRouteRequest::kNodeSearch, client,
                            "NPC node search: no free request (001642e0 returns null)");
    // The request is filled before its index enters the queue, so the queue does not hold a
    // request with an earlier search's parameters.
    fill(requests[index]);
    pending.push_back(index);
    return true;
}

}  // namespace tovik
