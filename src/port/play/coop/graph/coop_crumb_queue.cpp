/*
 * Turns the player's traversals into crumbs, queues them for the partners and steers a partner
 * along its queue, oldest crumb first. Recording drops traversals that need no crumb, installs the
 * rest as nodes and links in the shared graph, and moves queued goals as the walking trail grows.
 * Following first works out from the queue what was reached, given up, cleared or is to be sent,
 * then acts on that through the host's calls. A partner's current goal ties its last order to a
 * crumb, so a no-route report can be matched to the front one.
 */
#include "coop_crumb_queue.h"

#include <cmath>
#include <ostream>
#include <stdexcept>

#include "coop_walk_bridge.h"

namespace tovik {

namespace {

// A negative index means no node and is skipped. Adding without duplicates matters because nothing
// here shortens the list again.
void remember_crumb_node(CoopCrumbQueue& queue, std::int32_t node) {
    if (node >= 0) coop_graph::add_unique(queue.remembered, node);
}

// Crumbs and orders hold node indices; the log lines print this id word instead.
std::uint32_t crumb_node_id(const NpcNodeGraph& graph, std::int32_t node) {
    return graph.node(node).id_word;
}

void write_node_place(std::ostream& out, const NpcNodeGraph& graph, std::int32_t node) {
    coop_write_point(out, graph.node_position(node));
}

// Both pointers are dereferenced right after this check, so a missing one ends in an exception and
// not in a null access.
void check_crumb_partner(const CoopCrumbPartner& partner) {
    if (partner.queue == nullptr || partner.current_goal == nullptr) {
        throw std::invalid_argument("Coop breadcrumbs: the partner's crumb queue is missing");
    }
}

// Resets the goal just when it still names this node, so an order already given for another node
// survives.
void forget_goal(std::int32_t& current_goal, std::int32_t goal) {
    if (current_goal == goal) current_goal = -1;
}

}  // namespace

CoopCrumb coop_crumb_of_chain(CoopLinkType kind, const CoopCrumbChain& chain, std::uint32_t frame) {
    CoopCrumb crumb;
    crumb.kind = kind;
    crumb.nodes = chain.nodes;
    crumb.start_node = chain.start_node;
    crumb.goal_node = chain.goal_node;
    crumb.joins = chain.joins;
    crumb.links_added = chain.links_added;
    crumb.end_joined = chain.end_joined;
    crumb.queued_frame = frame;
    return crumb;
}

// A bridge crumb leaves its nodes out of the remembered list; kinds other than crawl and bridge
// add them all.
void CoopCrumbQueue::push(const CoopPartnerTuning& tuning, const CoopCrumb& crumb) {
    if (crumb.kind == CoopLinkType::crawl) {
        // Inside a crawl space no other crumb may join: only its ends.
        if (!crumb.nodes.empty()) remember_crumb_node(*this, crumb.nodes.front());
        remember_crumb_node(*this, crumb.goal_node);
    } else if (crumb.kind != CoopLinkType::walk_bridge) {
        for (const std::int32_t node : crumb.nodes) remember_crumb_node(*this, node);
    }
    ++queued;
    crumbs.push_back(crumb);
    // With max_pending at 8, a ninth crumb pushes out the oldest. It is counted as given up but is
    // not reported in a follow-up answer, so its typed links stay enabled, and its nodes stay
    // remembered.
    while (crumbs.size() > tuning.max_pending) {
        crumbs.pop_front();
        ++given_up;
    }
}

bool CoopCrumbQueue::retarget(std::int32_t old_goal, std::int32_t new_goal) {
    bool changed = false;
    // The loop does not stop at the first match, since several queued crumbs may share the goal.
    for (CoopCrumb& crumb : crumbs) {
        if (crumb.goal_node != old_goal) continue;
        crumb.goal_node = new_goal;
        crumb.nodes.push_back(new_goal);
        // Makes the next unblocked follow-up treat the crumb as new: it sends an order for the
        // moved goal and restarts the timeout count and the progress mark.
        crumb.sent = false;
        changed = true;
    }
    // Runs even when no crumb matched, so walking nodes added after the queue was emptied still
    // become join candidates.
    remember_crumb_node(*this, new_goal);
    return changed;
}

std::optional<CoopCrumb> CoopCrumbQueue::pop_front() {
    if (crumbs.empty()) return std::nullopt;
    CoopCrumb front = std::move(crumbs.front());
    crumbs.pop_front();
    // Taking a crumb out this way counts as giving it up; arrivals are popped directly in the
    // follow-up and counted apart.
    ++given_up;
    return front;
}

std::uint64_t CoopCrumbQueue::clear() {
    const std::uint64_t removed = crumbs.size();
    crumbs.clear();
    cleared += static_cast<std::int32_t>(removed);
    return removed;
}

// Works in two stages: finished crumbs are retired from the front, then the remaining front crumb
// is sent, timed or given up. It changes the queue and fills the answer but gives no orders
// itself; the caller does that.
CoopCrumbFollowUp& coop_follow_up_crumbs(CoopCrumbFollowUp& answer, CoopCrumbQueue& queue,
                                         const CoopPartnerTuning& tuning, const NpcNodeGraph& graph,
                                         const NpcVec4& partner, std::uint32_t frame,
                                         bool with_player, bool blocked, bool busy) {
    answer = CoopCrumbFollowUp{};
    if (queue.crumbs.empty()) return answer;
    // Being with the player makes the trail pointless, but while the partner is blocked the queue
    // is kept.
    if (with_player && !blocked) {
        answer.cleared = queue.clear();
        return answer;
    }
    // One call can retire several crumbs, for example when the partner stands within reach of two
    // goals in a row. The first crumb that is neither reached nor timed out ends the loop.
    while (!queue.crumbs.empty()) {
        CoopCrumb& front = queue.crumbs.front();
        const NpcVec4 goal = graph.node_position(front.goal_node);
        // Arrival does not need the crumb to have been sent. A busy partner never arrives, yet its
        // crumb can still time out below.
        if (!busy && coop_horizontal_distance(partner, goal) <= tuning.arrival_radius &&
            std::fabs(partner[2] - goal[2]) <= tuning.arrival_height) {
            // The move must come before the pop, which destroys the element that the reference
            // names.
            answer.arrived.push_back(std::move(front));
            queue.crumbs.pop_front();
            ++queue.arrived;
        } else if (front.sent && front.frames_since_sent > tuning.crumb_timeout_frames) {
            answer.given_up.push_back(std::move(front));
            queue.crumbs.pop_front();
            ++queue.given_up;
        } else {
            break;
        }
    }
    if (queue.crumbs.empty()) return answer;
    answer.has_crumb = true;
    CoopCrumb& front = queue.crumbs.front();
    bool send = false;
    if (blocked) {
        // Carrying the progress mark along keeps blocked time from counting as a stall. The
        // timeout count stands still as well, and an unsent crumb waits.
        front.progress_position = partner;
        front.progress_frame = frame;
    } else if (!front.sent) {
        front.first_send_frame = frame;
        front.sent = true;
        front.frames_since_sent = 0;
        front.progress_position = partner;
        front.progress_frame = frame;
        send = true;
    } else {
        ++front.frames_since_sent;
        if (coop_distance(partner, front.progress_position) >= tuning.progress_distance) {
            // Progress is measured from the last mark, not from the goal, so a detour leading away
            // from the goal counts too. It renews the time but leaves the resend count as it is.
            front.progress_position = partner;
            front.progress_frame = frame;
        } else if (frame - front.progress_frame < tuning.resend_frames) {
            // still within its time to make progress
        } else if (front.resends >= tuning.max_resends) {
            answer.given_up.push_back(std::move(front));
            queue.crumbs.pop_front();
            ++queue.given_up;
            // The next crumb, if there is one, is not sent in this call; it gets its first order
            // in the next unblocked one.
            answer.has_crumb = !queue.crumbs.empty();
        } else {
            ++front.resends;
            front.progress_frame = frame;
            send = true;
        }
    }
    if (send) {
        answer.goal = queue.crumbs.front().goal_node;
        answer.send = true;
    }
    return answer;
}

// The goal is reset even if the queue was empty, so a later no-route report for an old order
// matches nothing.
void coop_clear_pending_crumbs(CoopCrumbQueue& queue, std::int32_t& current_goal,
                               const std::string& reason, std::ostream& out) {
    const std::uint64_t removed = queue.clear();
    current_goal = -1;
    if (removed > 0) {
        out << "Coop breadcrumbs (port-only): " << removed << " pending cleared (" << reason
            << ")\n";
    }
}

// Every partner gets the same crumb, but the first partner's queue supplies the join candidates
// and the logged numbers, so that entry must be complete. Later entries may have null pointers and
// are then skipped.
void coop_record_breadcrumbs(CoopBreadcrumbRecorder& recorder, const CoopBreadcrumbGraph& level,
                             const CoopPlayerSample& sample,
                             const std::vector<CoopCrumbPartner>& partners, std::ostream& out) {
    if (partners.empty()) {
        throw std::invalid_argument("Coop breadcrumbs: the partner's crumb queue is missing");
    }
    check_crumb_partner(partners.front());
    const std::uint32_t frame = sample.frame;
    if (sample.crouch != recorder.last_crouch || sample.crawl_zone != recorder.last_crawl_zone) {
        out << "Coop breadcrumbs (port-only): the player's crouch bit (+3248 bit 1) "
            << (sample.crouch != 0 ? 1 : 0) << ", crawl zone (+24) "
            << static_cast<unsigned>(sample.crawl_zone) << " at frame " << frame << " (";
        coop_write_point(out, sample.position);
        out << ")\n";
        recorder.last_crouch = sample.crouch;
        recorder.last_crawl_zone = sample.crawl_zone;
    }

    CoopCrumbQueue& first = *partners.front().queue;
    for (const CoopTraversal& t : coop_detect_traversals(recorder.detector, level.tuning, sample)) {
        out << "Coop breadcrumbs (port-only): the player's " << coop_link_type_name(t.kind)
            << " frames " << t.start_frame << "-" << t.end_frame << " from (";
        coop_write_point(out, t.start);
        out << ") to (";
        coop_write_point(out, t.end);
        out << ")";
        // The tests run from here to the install, and the first that applies ends the traversal's
        // log line and skips the rest, so the graph is left unchanged for kinds without a link
        // type or ways already covered.
        if (coop_link_code(t.kind) < 0) {
            if (t.kind == CoopLinkType::buddy_climb) {
                out << ": the co-op box driver's\n";
            } else if (t.kind == CoopLinkType::jump) {
                out << ": no crumb (the AI's jump links 5 / 0xc / 0xd are not native)\n";
            } else {
                out << ": no crumb\n";
            }
            continue;
        }
        if (coop_traversal_covered(level.graph, t, level.tuning)) {
            out << ": covered by an existing link\n";
            continue;
        }
        if (coop_partner_route_exists(level.graph, t, level.tuning, level.host)) {
            out << ": the partner's own navigation already crosses here (routed)\n";
            continue;
        }
        CoopCrumbChain chain;
        std::string reason;
        coop_install_crumb(chain, level.graph, level.base, level.scan, t, level.tuning, level.host,
                           recorder.next_id, first.remembered, reason);
        if (!chain.installed) {
            out << ": not installed (" << reason << ")\n";
            continue;
        }
        const CoopCrumb crumb = coop_crumb_of_chain(t.kind, chain, frame);
        for (const CoopCrumbPartner& p : partners) {
            // Each queue holds its own copy, so send state, resends and progress are kept per
            // partner.
            if (p.queue != nullptr) p.queue->push(level.tuning, crumb);
        }
        coop_restart_trail(recorder.trail, chain);
        // Read after the push, so the count is this crumb's number, starting at 1. It keeps rising
        // when old crumbs are dropped for room.
        out << ": crumb " << first.queued << ", " << chain.nodes.size() << " nodes ("
            << crumb_node_id(level.graph, chain.nodes.front()) << " ...), " << chain.links_added
            << " links (type " << coop_link_code(t.kind) << "), " << chain.joins.size()
            << " joins, goal " << crumb_node_id(level.graph, chain.goal_node) << " at (";
        write_node_place(out, level.graph, chain.goal_node);
        out << "), " << first.crumbs.size() << " pending\n";
    }

    // Checked after detection, so a special move still reaches the detector while the walking
    // trail is stopped.
    if (coop_player_in_special_move(sample)) {
        recorder.trail.active = false;
        return;
    }
    if (!recorder.trail.active) return;
    // Must be read before the step below, which is handed the trail and may move its last node.
    const std::int32_t previous = recorder.trail.last_node;
    CoopWalkingStep step;
    coop_add_walking_node(step, recorder.trail, level.graph, level.base, level.scan,
                          sample.position, level.tuning, level.host, recorder.next_id,
                          first.remembered);
    if (step.added) {
        for (const CoopCrumbPartner& p : partners) {
            if (p.queue == nullptr) continue;
            const bool changed = p.queue->retarget(previous, step.node);
            // If the trail grows from node 510 to 511, crumbs aimed at 510 now aim at 511 and a
            // current goal of 510 becomes -1. A late no-route report for 510 then drops nothing.
            if (changed && p.current_goal != nullptr) forget_goal(*p.current_goal, previous);
        }
    }
    if (step.closed) {
        out << "Coop breadcrumbs (port-only): tail of " << recorder.trail.walking_nodes
            << " walking nodes closed at frame " << frame << " (";
        if (!step.joins.empty()) {
            out << "joined to node " << crumb_node_id(level.graph, step.joins.front());
        } else {
            out << "no join";
        }
        out << "), player (";
        coop_write_point(out, sample.position);
        out << ")\n";
    }
}

// Retired crumbs are handled before a new order goes out, so the resets they cause cannot undo
// that order.
bool coop_follow_breadcrumbs(CoopCrumbPartner partner, const CoopBreadcrumbGraph& level,
                             const CoopCrumbFollowFrame& now, const CoopCrumbPartnerHost& host,
                             std::ostream& out) {
    check_crumb_partner(partner);
    CoopCrumbQueue& queue = *partner.queue;
    std::int32_t& current_goal = *partner.current_goal;
    CoopCrumbFollowUp answer;
    coop_follow_up_crumbs(answer, queue, level.tuning, level.graph, now.partner, now.frame,
                          now.with_player, now.blocked, now.busy);
    for (const CoopCrumb& crumb : answer.arrived) {
        out << "Coop breadcrumbs (port-only): the partner followed the "
            << coop_link_type_name(crumb.kind) << " at frame " << now.frame << " (crumb goal "
            << crumb_node_id(level.graph, crumb.goal_node) << ", "
            << (crumb.sent ? now.frame - crumb.first_send_frame : 0u)
            << " frames after its MoveToNode): partner (";
        coop_write_point(out, now.partner);
        out << ")\n";
        host.reset_follow();
        forget_goal(current_goal, crumb.goal_node);
    }
    for (const CoopCrumb& crumb : answer.given_up) {
        const std::uint64_t disabled =
            now.first_partner ? coop_disable_typed_links(level.graph, crumb.nodes,
                                                         static_cast<std::uint8_t>(crumb.kind))
                              : 0;
        out << "Coop breadcrumbs (port-only): the " << coop_link_type_name(crumb.kind)
            << " crumb (goal " << crumb_node_id(level.graph, crumb.goal_node)
            << ") given up at frame " << now.frame << " (" << crumb.resends
            << " resends): " << disabled << " typed links disabled; partner (";
        coop_write_point(out, now.partner);
        out << ")\n";
        host.reset_follow();
        forget_goal(current_goal, crumb.goal_node);
        host.reseat_route_start("the crumb was given up");
    }
    if (answer.cleared > 0) {
        out << "Coop breadcrumbs (port-only): " << answer.cleared << " pending cleared at frame "
            << now.frame << " (the partner is with the player)\n";
        current_goal = -1;
    }
    if (answer.send) {
        host.release_hold();
        host.set_travel_speed(coop_horizontal_distance(now.partner, now.player));
        const std::int32_t result = host.move_to_node(answer.goal);
        host.set_route_goal(answer.goal);
        current_goal = answer.goal;
        // The sent crumb is still at the front, because the follow-up sets send only for a crumb
        // it leaves there.
        const CoopCrumb& front = queue.crumbs.front();
        out << "Coop breadcrumbs (port-only) MoveToNode(" << now.script_npc << ", "
            << crumb_node_id(level.graph, answer.goal) << " at (";
        write_node_place(out, level.graph, answer.goal);
        out << ")) = " << result << " at frame " << now.frame << ": the "
            << coop_link_type_name(front.kind) << " crumb"
            << (front.resends >= 1 ? " (sent again: stalled)" : "") << "; partner (";
        coop_write_point(out, now.partner);
        out << ")\n";
    }
    return answer.has_crumb;
}

// Returns false and changes nothing unless the failed route, the current goal and the front crumb
// all name the same node. On a match the crumb is dropped at once, without resends and without
// disabling its links.
bool coop_crumb_no_route(CoopCrumbPartner partner, std::int32_t route_goal, std::uint32_t frame,
                         std::int32_t& bridge_dead_end, const CoopCrumbPartnerHost& host,
                         std::ostream& out) {
    check_crumb_partner(partner);
    CoopCrumbQueue& queue = *partner.queue;
    std::int32_t& current_goal = *partner.current_goal;
    if (route_goal < 0 || route_goal != current_goal || queue.crumbs.empty() ||
        queue.crumbs.front().goal_node != route_goal)
        return false;
    // The emptiness test above guarantees a value here. The crumb is taken out by value because
    // its kind and goal are needed after the pop.
    const CoopCrumb crumb = *queue.pop_front();
    out << "Coop breadcrumbs (port-only): no route to the " << coop_link_type_name(crumb.kind)
        << " crumb at frame " << frame << ": dropped\n";
    forget_goal(current_goal, crumb.goal_node);
    if (crumb.kind == CoopLinkType::walk_bridge) {
        // The start is stored for the caller and the route start is left where it is; other kinds
        // move it instead.
        bridge_dead_end = host.route_start();
    } else {
        host.reseat_route_start("no route to the crumb");
    }
    host.reset_follow();
    return true;
}

}  // namespace tovik
