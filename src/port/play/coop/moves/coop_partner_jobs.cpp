/*
 * Ends what the current partner is doing (a hold, an errand, a go-there) and keeps its route start
 * on a node near it. The functions work on one CoopPartnerJobs bundle: its host slots drive the
 * game, while its hold and out members are references, so a const bundle still lets them change
 * the hold and write the log. Errand and go-there ends set the hold through one helper, and
 * coop_release_hold takes it back, over several calls if the controller is still waiting. The
 * caller must refresh frame and partner before a call, since times and distances are measured from
 * them.
 */
#include "coop_partner_jobs.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "coop_breadcrumbs.h"
#include "coop_host_slot.h"
#include "coop_walk_bridge.h"

namespace tovik {

namespace {

// Answers a reference to the slot, so it can be called in place or kept for a whole loop; an empty
// slot fails with this owner and the given name.
template <typename Slot>
const Slot& jobs_slot(const Slot& slot, const char* name) {
    return coop_host_slot(slot, "Coop partner jobs", name);
}

// The answer -1 for no node fails here too, so this test has to come before graph.nodes is
// indexed.
bool jobs_valid_node(const NpcNodeGraph& graph, std::int32_t node) {
    return node >= 0 && node < graph.node_count();
}

std::string jobs_node_name(const NpcNodeGraph& graph, std::int32_t node) {
    return jobs_valid_node(graph, node)
               ? std::to_string(graph.nodes[static_cast<std::size_t>(node)].id_word)
               : std::string("none");
}

// StopMovement comes first: if its slot is empty the call fails before the hold is marked, and the
// flag does not claim a stop that never happened.
void jobs_hold_here(const CoopPartnerJobs& jobs) {
    jobs_slot(jobs.host.stop_movement, "StopMovement")();
    jobs.hold.holding = true;
    jobs.hold.companion = false;
}

void jobs_write_partner(const CoopPartnerJobs& jobs) {
    jobs.out << "partner (";
    coop_write_point(jobs.out, jobs.partner);
    jobs.out << ")";
}

}  // namespace

void coop_release_hold(const CoopPartnerJobs& jobs) {
    if (!jobs.hold.holding) return;
    jobs_slot(jobs.host.resume_movement, "ResumeMovement")();
    // While the controller still waits, holding stays true, so the next call repeats
    // ResumeMovement and asks again. The caller has to keep calling until holding is false.
    if (jobs_slot(jobs.host.waits_for_route_start, "route start wait")()) {
        if (!jobs.hold.deferral_logged) {
            jobs.out << "Coop partner (port-only) hold release deferred at frame " << jobs.frame
                     << ": ResumeMovement (0014d470) waits for a route start (path +60 bit 3)\n";
            jobs.hold.deferral_logged = true;
        }
        return;
    }
    jobs.hold.holding = false;
    // A release that went through at once is silent; the line appears just to close a logged
    // deferral.
    if (jobs.hold.deferral_logged) {
        jobs.out << "Coop partner (port-only) hold released at frame " << jobs.frame << "\n";
        jobs.hold.deferral_logged = false;
    }
}

std::int32_t coop_partner_route_start(const CoopPartnerJobs& jobs) {
    std::int32_t node = jobs_slot(jobs.host.current_route_node, "current route node")();
    // The pending node counts only when there is no current node and bit 1 or bit 2 of the route
    // flags is set.
    if (node < 0 && (jobs_slot(jobs.host.route_flags, "route flags")() & 0x6u) != 0) {
        node = jobs_slot(jobs.host.pending_route_node, "pending route node")();
    }
    if (jobs_valid_node(jobs.graph, node)) return node;
    return jobs_slot(jobs.host.nearest_nav_node, "nearest Nav node")(jobs.partner);
}

void coop_reseat_route_start(const CoopPartnerJobs& jobs, const std::string& reason) {
    const std::int32_t current = coop_partner_route_start(jobs);
    if (jobs_valid_node(jobs.graph, current)) {
        const NpcVec4 at = jobs.graph.node_position(current);
        // A start within 3.0 horizontally and within the height tolerance is good enough, and the
        // route is left alone.
        if (coop_horizontal_distance(at, jobs.partner) <= 3.0f &&
            std::fabs(at[2] - jobs.partner[2]) <= jobs.height_tolerance)
            return;
    }
    // Both slots are fetched before the search, so an unlinked one fails even when no node would
    // have needed it.
    const auto& crawl_only = jobs_slot(jobs.host.crawl_only_node, "crawl-only test");
    const auto& blocked = jobs_slot(jobs.host.segment_blocked, "segment test");
    std::vector<std::pair<float, std::int32_t>> near;
    for (std::int32_t i = 0; i < jobs.graph.node_count(); ++i) {
        const NpcVec4 at = coop_graph::node_point(jobs.graph, i);
        if ((jobs.graph.nodes[static_cast<std::size_t>(i)].flags & kCoopNavFlag) == 0 ||
            !coop_graph::has_links(jobs.graph, i) ||
            std::fabs(at[2] - jobs.partner[2]) > jobs.height_tolerance)
            continue;
        const float d = coop_horizontal_distance(at, jobs.partner);
        if (d < 20.0f && !crawl_only(i)) near.push_back({d, i});
    }
    // Pairs sort by distance and then by node index, so equal distances give the lower index. The
    // segment test then runs from the nearest node outwards and stops at the first clear line.
    std::sort(near.begin(), near.end());
    for (const auto& [d, node] : near) {
        if (blocked(jobs.partner, coop_graph::node_point(jobs.graph, node))) continue;
        // The nearest clear node may be the present start, for example one 5 away; routing to it
        // again would change nothing.
        if (node == current) return;
        jobs_slot(jobs.host.route_to_node, "route to a node")(node);
        jobs.out << "Coop partner (port-only) route start reseated at frame " << jobs.frame << " ("
                 << reason << "): from " << jobs_node_name(jobs.graph, current) << " to node "
                 << jobs_node_name(jobs.graph, node) << ", " << d << " from the partner (";
        coop_write_point(jobs.out, jobs.partner);
        jobs.out << ")\n";
        return;
    }
    jobs.out << "Coop partner (port-only) route start not reseated at frame " << jobs.frame << " ("
             << reason << "): no Nav node within 20 of the partner (";
    coop_write_point(jobs.out, jobs.partner);
    jobs.out << ") on a clear line\n";
}

// A negative region group means the point lies in none, and no route can be asked for to it.
bool coop_route_point_test(const CoopPartnerJobs& jobs, const NpcVec4& point) {
    return jobs_slot(jobs.host.route_region, "route region test")(point) >= 0;
}

void coop_partner_notice(const CoopPartnerJobs& jobs, const char* text) {
    if (text == nullptr) return;
    jobs.out << "HUD notice at frame " << jobs.frame
             << " (00242b00 ticker, port-only partner command): " << text << "\n";
    // Unlike the other slots this one may be empty; the notice is then just logged.
    if (jobs.host.post_ticker) jobs.host.post_ticker(text);
}

// Ends an errand once the partner's action is back to the saved one or its time is up, then
// applies the finished rule. A buddy move that is still busy keeps the errand open, even past its
// time limit.
void coop_errand_step(const CoopPartnerJobs& jobs, CoopErrandState& s) {
    bool busy = false;
    if (s.errand.active && s.buddy.kind != 0 && s.buddy.present) {
        busy = jobs_slot(jobs.host.buddy_latch, "buddy-climb latch")() ||
               jobs_slot(jobs.host.box_pair_busy, "co-op box pair test")(s.buddy.box) ||
               (jobs_slot(jobs.host.status_word, "status word")() & 0x80182u) != 0;
    }
    if (!s.errand.active || busy) return;
    const std::uint32_t n = jobs.frame - s.errand.start_frame;
    // The first 30 frames never end an errand, as the action word may still equal the saved one.
    // Started at frame 1000 without a buddy move, it is first checked at 1030 and ended at 1600
    // whatever the action word says.
    if (n < 30) return;
    const std::uint32_t limit = s.buddy.kind != 0 ? 1800 : 600;
    if (n < limit && jobs_slot(jobs.host.action_word, "action word")() != s.saved_action) return;

    jobs.out << "Coop partner (port-only) errand action over at frame " << jobs.frame << " (" << n
             << " frames): the follow driver resumes\n";
    s.errand.active = false;
    if (s.buddy.kind != 0) {
        jobs.out << "Coop partner (port-only) buddy " << (s.buddy.kind == 1 ? "boost" : "climb")
                 << " in co-op box " << s.buddy.box << " over at frame " << jobs.frame << ": ";
        jobs_write_partner(jobs);
        jobs.out << "\n";
        if (s.buddy.kind == 2) {
            // The climb left the path follower where the partner started it.
            const std::int32_t node =
                jobs_slot(jobs.host.nearest_nav_node, "nearest Nav node")(jobs.partner);
            jobs.out << "Coop partner (port-only) path follower after the climb: ";
            // The nearest node is answered at any distance, so the reach of 30 is tested here
            // before the follower is moved to it.
            if (jobs_valid_node(jobs.graph, node) &&
                coop_horizontal_distance(jobs.graph.node_position(node), jobs.partner) <= 30.0f) {
                jobs_slot(jobs.host.route_to_node, "route to a node")(node);
                jobs.out << "relocated to node " << jobs_node_name(jobs.graph, node) << " (region "
                         << jobs.graph.nodes[static_cast<std::size_t>(node)].region << ")\n";
            } else {
                jobs_slot(jobs.host.reset_path_distance, "path reset")();
                jobs.out << "no Nav node in reach; segment dropped\n";
            }
        }
        // Cleared after the log and the climb have read kind and box; left set, it would give a
        // later plain errand the 1800 frame limit.
        s.buddy = CoopBuddyRecord{};
    }
    if (!s.done_rule) return;
    // The hold is carried out only if the order is accepted. Earlier move and point requests are
    // dropped before the stop, so none is left over to compete with it.
    if (s.done_rule->hold_when_done && coop_apply_order(s.orders, kCoopOrderHold, 0, -1)) {
        s.pending_move_node = -1;
        s.point_route_pending = false;
        jobs_slot(jobs.host.clear_path_event, "path event reset")();
        jobs_hold_here(jobs);
        jobs.out << "Coop partner (port-only) holds at frame " << jobs.frame << " after "
                 << s.done_rule->name << " (order \"hold\"; StopMovement): ";
        jobs_write_partner(jobs);
        jobs.out << "\n";
    }
    coop_partner_notice(jobs, s.done_rule->done_text.c_str());
    s.rule_done_notice = jobs.frame;
    // Must stay last: the notice text above points into this rule.
    s.done_rule.reset();
}

// Arrival and failure leave the same order state, goto_over 1 and goto_phase 3, and both hold.
// They differ in the log, and failure also posts a notice.
void coop_go_there_arrived(const CoopPartnerJobs& jobs, CoopPartnerOrders& orders,
                           const std::string& place, float distance) {
    orders.goto_over = 1;
    orders.goto_phase = 3;
    jobs_hold_here(jobs);
    jobs.out << "Coop partner (port-only) go-there: at " << place << " at frame " << jobs.frame
             << ", ";
    jobs_write_partner(jobs);
    jobs.out << ", " << distance << " from the place: it holds there\n";
}

void coop_go_there_failed(const CoopPartnerJobs& jobs, CoopPartnerOrders& orders,
                          const std::string& reason, std::size_t partner, std::size_t partners) {
    orders.goto_over = 1;
    orders.goto_phase = 3;
    jobs_hold_here(jobs);
    jobs.out << "Coop partner (port-only) go-there: " << reason
             << ", it holds where it is at frame " << jobs.frame << ", ";
    jobs_write_partner(jobs);
    jobs.out << "\n";
    // The index counts from 0 and the notice from 1: index 1 of 2 partners reads "Partner 2: can't
    // get there". A lone partner gets no number.
    const std::string notice = partners < 2
                                   ? std::string("Partner: can't get there")
                                   : "Partner " + std::to_string(partner + 1) + ": can't get there";
    coop_partner_notice(jobs, notice.c_str());
}

}  // namespace tovik
