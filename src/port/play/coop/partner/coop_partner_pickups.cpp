/*
 * Called once per frame step, this code either scans for a backpack worth a trip or drives the
 * trip already running; the trip's active flag picks the path. A trip moves through numbered
 * states: 0 sends the partner to a Nav node, 1 waits for that walk, 2 tries points beside the
 * backpack one after another. Arrival is tested before the states, and the take follows from that
 * test. The ends reached here go through coop_end_pickup_trip, which also clears the follow and
 * route state that the trip shares by reference with the partner's other steps.
 */
#include "coop_partner_pickups.h"

#include <algorithm>
#include <cmath>
#include <ios>
#include <ostream>
#include <sstream>

#include "coop_host_slot.h"
#include "coop_walk_bridge.h"

namespace tovik {

namespace {

constexpr std::uint32_t kPickupNodeWait = 90;  // frames before the point route starts

// Checks a host slot at the moment it is used, so an unlinked slot throws only on the path that
// needs it.
template <typename Slot>
const Slot& pickup_slot(const Slot& slot, const char* name) {
    return coop_host_slot(slot, "Coop partner pickups", name);
}

// Call it only when busy.any() holds, because the last return is reached by elimination. A new
// flag needs its own test here, or the log will blame the partner's orders.
const char* pickup_busy_reason(const CoopPickupBusy& busy) {
    if (busy.player_in_combat) return "the player in combat";
    if (busy.engaged) return "engaged";
    if (busy.box) return "a co-op box";
    if (busy.command) return "a command";
    if (busy.ladder) return "a ladder";
    if (busy.climb) return "a climb";
    if (busy.crumb_pending) return "a breadcrumb pending";
    // A cover role or a move order other than follow: saying "a breadcrumb
    // pending" there would send a reader after the wrong cause.
    return "its orders";
}

const char* pickup_kind_word(std::uint8_t kind) {
    return kind == PartnerPickupChoice::kTakeItem   ? "Cross"
           : kind == PartnerPickupChoice::kWalkOver ? "walk-over"
                                                    : "none";
}

// The arrival at the backpack; answers the trip's end text.
std::string pickup_take(const CoopPickupHost& host, const CoopPickupFrame& now,
                        PartnerPickupTrip& trip) {
    // The list, both agent views and the choice are read again on arrival, since what the scan saw
    // may be many frames old. A backpack no longer listed, or a choice to leave it, ends the trip
    // without a take and without counting it.
    const std::vector<PartnerBackpackRead> list =
        pickup_slot(host.partner_backpacks, "backpack list")();
    const auto read = std::find_if(list.begin(), list.end(), [&](const PartnerBackpackRead& r) {
        return r.index == trip.backpack;
    });
    if (read == list.end()) return "arrived, nothing to take any more (not listed)";
    const PartnerAgentView partner = pickup_slot(host.partner_view, "partner view")();
    const PartnerAgentView player = pickup_slot(host.player_view, "player view")();
    const PartnerPickupChoice choice = partner_pickup_choice(
        *coop_host_slot(now.database, "Coop partner pickups", "weapon database"), *read, partner,
        player);
    if (choice.kind == PartnerPickupChoice::kLeave) {
        return "arrived, nothing to take any more (" + choice.text + ")";
    }
    std::optional<std::int32_t> item;
    if (choice.kind == PartnerPickupChoice::kTakeItem) item = choice.item;
    const std::int32_t notices = pickup_slot(host.take, "partner pickup")(trip.backpack, item);
    ++trip.trips;
    std::string text = choice.kind == PartnerPickupChoice::kWalkOver
                           ? "took (walk-over 00254da0)"
                           : "took (walk-over 00254da0, then the Cross 00251920 on item " +
                                 std::to_string(choice.item) + ")";
    return text + ": " + choice.text + "; " + std::to_string(notices) + " notices";
}

// The order of the tests matters: being busy drops the trip even at the backpack, and arrival
// comes before the timeout, so a partner arriving on the last frame still takes. After end() the
// function must return, because the trip's state has been reset.
void pickup_trip_step(const CoopPartnerJobs& jobs, const CoopPickupHost& host,
                      const PartnerTripLimits& limits, const CoopFollowSettings& follow,
                      const CoopPickupFrame& now, const CoopPickupState& state) {
    PartnerPickupTrip& trip = state.trip;
    const auto end = [&](const std::string& reason) {
        coop_end_pickup_trip(jobs, host, limits, state, reason);
    };
    if (now.busy.any() || !now.pickups_on) {
        end("dropped (combat, a co-op box, a command, a ladder, a climb or a breadcrumb)");
        return;
    }
    // The count is compared first so that the backpack test gets only an index below it: with 5
    // backpacks, index 5 ends the trip without that call.
    if (trip.backpack >= pickup_slot(host.backpack_count, "backpack count")() ||
        pickup_slot(host.backpack_gone, "backpack test")(trip.backpack)) {
        end("the backpack is gone");
        return;
    }
    if (trip.arrived || pickup_trip_arrived(limits, trip.target, now.partner)) {
        end(pickup_take(host, now, trip));
        return;
    }
    if (now.frame - trip.start_frame >= limits.timeout) {
        end("not reached in time");
        return;
    }
    std::ostream& out = jobs.out;
    // Runs for one frame. The old path event is cleared before the new move, otherwise a leftover
    // event 3 would be read below as this walk's failure.
    if (trip.state == 0) {
        coop_release_hold(jobs);
        pickup_slot(host.set_travel_speed, "travel speed")(2);
        pickup_slot(host.clear_path_event, "path event")();
        trip.state = 1;
        trip.state_frame = now.frame;
        const std::optional<std::int32_t> node =
            coop_nearest_nav_node(jobs.graph, trip.target, follow.height_tolerance, 0.0f);
        if (node) {
            const std::int32_t result = pickup_slot(host.move_to_node, "MoveToNode")(*node);
            out << "Coop partner (port-only) pickup trip: MoveToNode(" << now.script_npc << ", "
                << jobs.graph.nodes[static_cast<std::size_t>(*node)].id_word << " at (";
            coop_write_point(out, coop_node_point(jobs.graph, *node));
            out << ")) = " << result << " at frame " << now.frame << '\n';
        } else {
            // Without a node there is no walk to wait for, so the start is backdated. At frame
            // 1000 it becomes 910, and the next frame sees 91 elapsed, past the limit of 89.
            trip.state_frame = now.frame - kPickupNodeWait;
        }
        return;
    }
    const bool reached = pickup_slot(host.destination_reached, "destination test")();
    const std::optional<std::uint8_t> event = pickup_slot(host.take_path_event, "path event")();
    const bool no_route = event && *event == 3;
    // A finished route to a point beside the backpack counts as arrival with 1.6 added to the
    // radius: an arrive_radius of 1.0 accepts 2.6 horizontally. Height has its own limit. The flag
    // is acted on at the next call, where the take happens.
    if (trip.state == 2 && reached &&
        coop_horizontal_distance(now.partner, trip.target) <= limits.arrive_radius + 1.6f &&
        std::fabs(now.partner[2] - trip.target[2]) <= limits.height_range) {
        trip.arrived = true;
    }
    // State 1 moves on when the node is reached, when event 3 comes, or after the wait: started at
    // frame 1000, it moves on at 1090. In state 2 only event 3 leads to the next point.
    const bool next = trip.state == 1
                          ? (reached || no_route || now.frame - trip.state_frame > kPickupNodeWait - 1)
                          : no_route;
    // A route is requested only in AI mode 7 with no mode change pending. Once the wait in state 1
    // has run out it stays run out, so a held-back request is tried again next frame.
    if (!next || trip.arrived || pickup_slot(host.ai_mode, "AI mode")() != 7 ||
        pickup_slot(host.mode_request_pending, "mode request")()) {
        return;
    }
    // The points are built once, on leaving state 1, from where the partner stands then; state 2
    // only advances the index through them.
    if (trip.state == 1) {
        trip.approach.clear();
        for (const CoopPoint& p : pickup_approach_points(trip.target, now.partner)) {
            if (coop_route_point_test(jobs, p)) trip.approach.push_back(p);
        }
        trip.approach_index = 0;
    }
    // Also catches a list whose points all failed the route test, on the same frame it was built.
    if (trip.approach_index >= trip.approach.size()) {
        end("no route beside the backpack (" + std::to_string(trip.approach.size()) +
            " points, path event 3)");
        return;
    }
    // The index is advanced before the log line, so the first point prints as 1. The answer is
    // only logged.
    const CoopPoint point = trip.approach[trip.approach_index++];
    const std::optional<bool> answer = pickup_slot(host.route_to_point, "route to point")(point);
    trip.state = 2;
    trip.state_frame = now.frame;
    out << "Coop partner (port-only) pickup trip: route to (";
    coop_write_point(out, point);
    out << ") beside the backpack (point " << trip.approach_index << " of " << trip.approach.size()
        << ") = ";
    coop_write_route_answer(out, answer);
    out << " at frame " << now.frame << '\n';
}

void pickup_scan(const CoopPartnerJobs& jobs, const CoopPickupHost& host,
                 const PartnerTripLimits& limits, const CoopPickupFrame& now,
                 const CoopPickupState& state) {
    PartnerPickupTrip& trip = state.trip;
    if (!now.pickups_on || now.frame < trip.next_scan) return;
    // Set before the busy test, so a busy partner also waits a full interval: a scan at frame 600
    // with an interval of 60 allows the next at 660. While pickups are off it is not moved.
    trip.next_scan = now.frame + static_cast<std::uint32_t>(limits.scan_interval);
    const WeaponDatabase& database =
        *coop_host_slot(now.database, "Coop partner pickups", "weapon database");
    const PartnerAgentView partner = pickup_slot(host.partner_view, "partner view")();
    const PartnerAgentView player = pickup_slot(host.player_view, "player view")();
    std::vector<PartnerPickupCandidate> candidates;
    // Runs parallel to candidates; both must be changed at the same index.
    std::vector<std::uint8_t> crates;
    for (const PartnerBackpackRead& read : pickup_slot(host.partner_backpacks, "backpack list")()) {
        candidates.push_back({read.index, read.position,
                              partner_pickup_choice(database, read, partner, player)});
        crates.push_back(read.crate);
    }
    const bool allowed = !now.busy.any();
    std::ostringstream text;
    if (allowed) {
        for (const PartnerPickupCandidate& c : candidates) {
            const float d = coop_horizontal_distance(c.position, now.partner);
            // Limits the log text only; a farther candidate still reaches the choice below.
            // Distances are cut to whole numbers, which keeps small movements from producing a new
            // line.
            if (d > 2.0f * limits.partner_range) continue;
            text << " [backpack " << c.backpack << ' ' << static_cast<std::int64_t>(d)
                 << " m: " << pickup_kind_word(c.choice.kind) << ", " << c.choice.text << ']';
        }
    } else {
        text << " busy (" << pickup_busy_reason(now.busy) << ')';
    }
    std::ostream& out = jobs.out;
    // The text is compared before the busy return, so busy reasons are logged too. As last_scan
    // starts empty, "no backpack near" appears only after some other text was logged.
    if (text.str() != state.last_scan) {
        state.last_scan = text.str();
        out << "Coop partner (port-only) pickup scan at frame " << now.frame << ':'
            << (state.last_scan.empty() ? std::string(" no backpack near") : state.last_scan) << '\n';
    }
    if (!allowed) return;
    // Claimed backpacks leave after the logging, so they still show in the scan line. Going
    // backwards keeps the indices still to be visited valid after an erase.
    for (std::size_t i = candidates.size(); i-- > 0;) {
        if (std::find(now.claimed.begin(), now.claimed.end(), candidates[i].backpack) !=
            now.claimed.end()) {
            candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
            crates.erase(crates.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    const std::optional<std::size_t> pick =
        choose_pickup_candidate(candidates, trip, limits, now.partner, now.player, now.frame);
    if (!pick) return;
    const PartnerPickupCandidate& chosen = candidates[*pick];
    start_pickup_trip(trip, chosen, now.frame);
    // Older route requests are dropped so that they do not compete with the trip's own moves,
    // which pickup_trip_step makes.
    state.point_route_pending = false;
    state.pending_move_node = -1;
    // The stream is shared, so it must go back to decimal after the word, or item 12 would print
    // as c.
    out << "Coop partner (port-only) pickup trip at frame " << now.frame << " to backpack "
        << chosen.backpack << " (" << (crates[*pick] != 0 ? "INV: crate " : "dropped ") << std::hex
        << pickup_slot(host.backpack_word, "backpack word")(chosen.backpack) << std::dec << ") at (";
    coop_write_point(out, chosen.position);
    out << "): ";
    if (chosen.choice.kind == PartnerPickupChoice::kTakeItem) {
        out << "the Cross on item " << chosen.choice.item;
    } else {
        out << "walk-over";
    }
    out << " (" << chosen.choice.text << "); partner (";
    coop_write_point(out, now.partner);
    out << ")\n";
}

}  // namespace

// The state is passed by value but holds references, so the resets reach the partner. The log line
// comes first because it needs the trip's backpack. The cleared follow target and path event keep
// following from acting on leftovers of the trip.
void coop_end_pickup_trip(const CoopPartnerJobs& jobs, const CoopPickupHost& host,
                          const PartnerTripLimits& limits, CoopPickupState state,
                          const std::string& reason) {
    jobs.out << "Coop partner (port-only) pickup trip to backpack " << state.trip.backpack
             << " ended at frame " << jobs.frame << ": " << reason << '\n';
    end_pickup_trip(state.trip, limits, jobs.frame);
    state.follow.target_node = -1;
    state.follow.boost_valid = false;
    state.follow_point.reset();
    state.point_route_pending = false;
    state.pending_move_node = -1;
    pickup_slot(host.clear_path_event, "path event")();
}

void coop_pickup_step(const CoopPartnerJobs& jobs, const CoopPickupHost& host,
                      const PartnerTripLimits& limits, const CoopFollowSettings& follow,
                      const CoopPickupFrame& now, CoopPickupState state) {
    if (state.trip.active) {
        pickup_trip_step(jobs, host, limits, follow, now, state);
    } else {
        pickup_scan(jobs, host, limits, now, state);
    }
}

}  // namespace tovik
