/*
 * Turns the decisions of the box trip, the rule runner and the buddy climb into host calls and log
 * lines for one partner per frame. Two entry points are exposed: one tracks the partner as the
 * follower of a two-agent climb, the other runs the co-op box trip, then the rule errands, then
 * the second press in a co-op box. Every step works on the same CoopBoxState, whose members are
 * references, so writes through a const or by-value state still reach the caller's records. A
 * route request and its verdict are frames apart: a step issues a move, and a later call reads the
 * path event and hands it to whichever trip has a route out.
 */
#include "coop_partner_boxes.h"

#include <cmath>
#include <ostream>

#include "coop_host_slot.h"
#include "coop_walk_bridge.h"

namespace tovik {

namespace {

constexpr std::uint32_t kBuddyClimbBit = 0x80000u;
// Contains the climb bit itself (0x80182 = 0x80000 + 0x100 + 0x80 + 0x2), so a climb latched this
// frame cannot also end this frame. All four bits must be clear before the climb counts as over.
constexpr std::uint32_t kBuddyDoneBits = 0x80182u;
constexpr std::int32_t kClimbLinkCode = 4;
constexpr std::uint32_t kHangAction = 8;
constexpr std::uint32_t kPullUpFrames = 90;
constexpr float kBoxNodeReach = 30.0f;
// Compared with >, so a parked waypoint goes out on the 60th frame after the move: a move at frame
// 1000 still waits at 1059 (difference 59) and is released at 1060.
constexpr std::uint32_t kDeferredWaypointFrames = 59;

// Required host callbacks are fetched through here, so that a missing one is reported by its slot
// name instead of as a bare std::function failure.
template <typename Slot>
const Slot& boxes_slot(const Slot& slot, const char* name) {
    return coop_host_slot(slot, "Coop partner boxes", name);
}

// Maps a registry index to the box's own id for the log. An index past the end gives -1, so a
// message can be written even when the trip holds no valid box.
std::int32_t boxes_id(const CoopBoxLevel& level, std::uint64_t box) {
    return box < level.hotboxes.boxes.size() ? level.hotboxes.boxes[box].id : -1;
}

// Stops the current movement and marks the hold as a plain one, not a companion hold. The mark
// stays set until something releases it, which is why the node moves of both trips call
// coop_release_hold first.
void boxes_hold_here(const CoopPartnerJobs& jobs, const CoopPartnerBoxHost& host) {
    boxes_slot(host.stop_movement, "StopMovement")();
    jobs.hold.holding = true;
    jobs.hold.companion = false;
}

// Event 2 is the one value read as a found route; any other value takes the caller's wording,
// since a failed waypoint leads to a next point while a failed node move does not.
const char* boxes_event_word(std::uint8_t event, const char* otherwise) {
    return event == 2 ? " (route found)" : otherwise;
}

// Applies the box's link action and sends the resulting trigger. The trigger is handed back
// through the parameter so that the caller can log its message and target.
void boxes_send_link_trigger(const CoopPartnerBoxHost& host, const CoopBoxLevel& level,
                             std::uint64_t box, HotboxTrigger& trigger) {
    trigger = apply_hotbox_link_action(level.hotboxes, box);
    boxes_slot(host.send_trigger, "trigger")(trigger);
}

// Runs one frame of the co-op box trip: report the last route's verdict, let the trip decide, then
// carry out each part of its answer. Several parts may be set in the same step, so they are tested
// one by one.
void boxes_co_op_trip(const CoopPartnerJobs& jobs, const CoopPartnerBoxHost& host,
                      const CoopBoxLevel& level, const CoopBoxFrame& now, const CoopBoxState& s,
                      const std::optional<std::uint8_t>& event) {
    std::ostream& out = jobs.out;
    CoopBoxTrip& trip = s.trip;
    // The verdict goes in before the update below, so that the trip already knows whether its last
    // point had a route when it picks what to do next.
    if (trip.waypoint_issued && event) {
        trip.report_move(*event);
        out << "Coop partner (port-only) co-op box " << boxes_id(level, trip.box) << ": path event "
            << int{*event} << boxes_event_word(*event, " (no route; next point)") << " at frame "
            << now.frame << '\n';
    }
    // A partner that is not the box driver starts no trip, but one already under way is still
    // updated to its end.
    if (!now.box_driver && !trip.active) return;
    const CoopBoxStep step = coop_box_trip_update(
        trip, level.hotboxes, jobs.graph, now.partner, now.player, now.player_boxes,
        jobs.height_tolerance, [&](const CoopPoint& p) { return coop_route_point_test(jobs, p); });
    // Read after the update, because the update may have just chosen the box.
    const std::int32_t id = boxes_id(level, trip.box);
    if (!now.trip_was_active && trip.active) {
        out << "Coop partner (port-only) co-op box " << id << " engaged at frame " << now.frame
            << ": player (";
        coop_write_point(out, now.player);
        out << "), partner (";
        coop_write_point(out, now.partner);
        out << ")\n";
    }
    // An active trip owns the partner's movement, so a node move or point route still queued for
    // following is dropped; otherwise it could pull the partner away from the box.
    if (trip.active) {
        s.point_route_pending = false;
        s.pending_move_node = -1;
    }
    if (step.route_node) {
        coop_release_hold(jobs);
        const std::int32_t result = boxes_slot(host.move_to_node, "MoveToNode")(*step.route_node);
        out << "Coop partner (port-only) co-op box " << id << ": MoveToNode(" << now.script_npc << ", "
            << jobs.graph.nodes[static_cast<std::size_t>(*step.route_node)].id_word << ") = " << result
            << " at frame " << now.frame << '\n';
    }
    if (step.waypoint) {
        const std::optional<bool> answer =
            boxes_slot(host.route_to_point, "route to point")(*step.waypoint);
        out << "Coop partner (port-only) co-op box " << id << ": route to (";
        coop_write_point(out, *step.waypoint);
        out << ") = ";
        coop_write_route_answer(out, answer);
        out << " at frame " << now.frame << '\n';
    }
    if (step.no_place) {
        out << "Coop partner (port-only) co-op box " << boxes_id(level, step.no_place->box)
            << ": no route into the box from " << trip.waypoints.size()
            << " points; the partner waits at the goal node (frame " << now.frame << ")\n";
    }
    if (step.entered) {
        HotboxTrigger trigger;
        boxes_send_link_trigger(host, level, *step.entered, trigger);
        out << "Coop partner (port-only) Triangle in co-op box " << boxes_id(level, *step.entered)
            << " at frame " << now.frame << ": trigger " << trigger.message << " to " << trigger.target
            << '\n';
    }
    // On leaving, the partner may still be registered as the first agent of an unfinished pair. A
    // second press then takes it out of that wait; if the pair is done or another agent is first,
    // no trigger is sent.
    if (step.left) {
        const std::optional<CoopInteractPair> pair =
            boxes_slot(host.interact_pair, "interact pair")(*step.left);
        if (pair && !pair->done && pair->first == now.partner_agent) {
            HotboxTrigger trigger;
            boxes_send_link_trigger(host, level, *step.left, trigger);
            out << "Coop partner (port-only) Triangle again in co-op box " << boxes_id(level, *step.left)
                << " (leaves the wait) at frame " << now.frame << '\n';
        }
        out << "Coop partner (port-only) co-op box " << boxes_id(level, *step.left)
            << " released at frame " << now.frame << '\n';
    }
}

// Asks for a route to a point of the errand's box and logs the answer. A non-null reason marks a
// point that was parked behind a MoveToNode; null means it was asked for at once.
void boxes_route_into(const CoopPartnerJobs& jobs, const CoopPartnerBoxHost& host,
                      const CoopBoxLevel& level, const CoopBoxFrame& now, const CoopBoxState& s,
                      const CoopPoint& point, const char* after) {
    CoopErrandDriver& e = s.errand;
    const std::optional<bool> answer = boxes_slot(host.route_to_point, "route to point")(point);
    jobs.out << "Coop partner (port-only) errand box " << boxes_id(level, e.runner.trip.box)
             << ": route to (";
    coop_write_point(jobs.out, point);
    jobs.out << ") = ";
    coop_write_route_answer(jobs.out, answer);
    jobs.out << " at frame " << now.frame;
    if (after != nullptr) jobs.out << " (after the MoveToNode's " << after << ")";
    jobs.out << '\n';
}

// Carries out the box part of a rule runner's answer: the node move, the route into the box, the
// fallback placement, and the press on arrival.
void boxes_rule_box_step(const CoopPartnerJobs& jobs, const CoopPartnerBoxHost& host,
                         const CoopBoxLevel& level, const CoopBoxFrame& now, const CoopBoxState& s,
                         const CoopBoxStep& box) {
    std::ostream& out = jobs.out;
    CoopErrandDriver& e = s.errand;
    const std::int32_t id = boxes_id(level, e.runner.trip.box);
    // Null when the runner's rule index is outside the table, so uses below test it first.
    const CoopCommandRule* rule =
        e.runner.rule < level.rules.size() ? &level.rules[e.runner.rule] : nullptr;
    // The old path event is cleared before the move, so that the next event read belongs to this
    // route. The node is remembered in move_node for that same reading, and any parked waypoint is
    // dropped because it belonged to the earlier approach.
    if (box.route_node) {
        coop_release_hold(jobs);
        boxes_slot(host.set_travel_speed, "travel speed")(3);
        boxes_slot(host.clear_path_event, "path event")();
        const std::int32_t result = boxes_slot(host.move_to_node, "MoveToNode")(*box.route_node);
        e.move_node = *box.route_node;
        e.destination_reached = false;
        e.route_start_frame = now.frame;
        e.deferred_pending = false;
        out << "Coop partner (port-only) errand box " << id << ": MoveToNode(" << now.script_npc << ", "
            << jobs.graph.nodes[static_cast<std::size_t>(*box.route_node)].id_word << " at (";
        coop_write_point(out, coop_node_point(jobs.graph, *box.route_node));
        out << ")) = " << result << " at Run at frame " << now.frame << '\n';
    }
    // A route to a point would replace the MoveToNode still being walked. The point is therefore
    // issued at once only if there is no node route (-2), the destination was reached, or the wait
    // has run out; otherwise it is parked. With a move at frame 1000 and a waypoint at 1010, the
    // point is parked and boxes_errands sends it on arrival, or at frame 1060.
    if (box.waypoint) {
        const bool no_route_node = e.runner.trip.route_node == -2;
        if (no_route_node || e.destination_reached ||
            now.frame - e.route_start_frame > kDeferredWaypointFrames) {
            e.move_node = -1;
            e.deferred_pending = false;
            if (no_route_node) coop_release_hold(jobs);
            boxes_route_into(jobs, host, level, now, s, *box.waypoint, nullptr);
        } else {
            e.deferred = *box.waypoint;
            e.deferred_pending = true;
            // Cleared although the node move is still running: from here on the errand no longer
            // treats a path event as that move's answer.
            e.move_node = -1;
        }
    }
    if (box.no_place) {
        out << "Coop partner (port-only) errand box " << id << ": no route into the box from "
            << e.runner.trip.waypoints.size() << " points; the partner waits at the goal node (frame "
            << now.frame << ")\n";
        // Standing the partner directly in the box is the last resort. It needs an active runner,
        // no node route at all (-2), a rule with stall_check 0 and a valid box index; in other
        // cases the partner stays where it waits.
        if (e.runner.trip.route_node == -2 && e.runner.active && rule != nullptr &&
            rule->stall_check == 0 && e.runner.trip.box < level.hotboxes.boxes.size()) {
            const std::optional<CoopPoint> place = coop_box_placement(
                level.hotboxes.boxes[e.runner.trip.box], now.partner, rule->margin,
                boxes_slot(host.segment_blocked, "segment test"));
            if (place) {
                const CoopRotationRows rows = coop_heading_rows(coop_heading_towards(now.partner, *place));
                // A false answer means the position was not written. Going on would leave the
                // follow state reset for a place the partner never reached, so the step throws.
                if (!boxes_slot(host.teleport, "teleport")(rows, *place)) {
                    throw std::runtime_error(
                        "--coop-partner: the partner's root is parented at the box placement "
                        "(001bc4b0 writes nothing)");
                }
                // Everything that describes the way to the old position is discarded after the
                // jump: path distance, follow state, follow point, queued moves and crumbs.
                // Anything kept would steer the partner from where it no longer stands.
                boxes_slot(host.reset_path_distance, "path distance reset")();
                s.follow = CoopFollowState{};
                s.follow_point.reset();
                s.point_route_pending = false;
                s.pending_move_node = -1;
                boxes_slot(host.clear_pending_crumbs, "crumb queue")(
                    "the partner was stood in a command box");
                out << "Coop partner (port-only) stood in errand box " << id << " at frame "
                    << now.frame << ": (";
                coop_write_point(out, *place);
                out << ") (no Nav node or navigation region reaches it)\n";
            } else {
                out << "Coop partner (port-only) errand box " << id << ": no clear place in it either\n";
            }
        }
    }
    // Once the box is entered or dropped, a parked waypoint has no purpose, and sending it later
    // would move the partner again.
    if (box.left || box.entered) e.deferred_pending = false;
    if (box.left) {
        out << "Coop partner (port-only) errand box " << boxes_id(level, *box.left) << " dropped at frame "
            << now.frame << " (the box is no longer eligible: the order is cancelled)\n";
    }
    // The press on arrival. A type 12 box sends the single trigger of its link action, while other
    // types send one trigger for each object link, possibly none. The index is looked up with
    // at(), so one out of range throws before anything is sent.
    if (box.entered) {
        const std::uint64_t index = *box.entered;
        const Hotbox& entered = level.hotboxes.boxes.at(index);
        if (entered.type == 12) {
            HotboxTrigger trigger;
            boxes_send_link_trigger(host, level, index, trigger);
            out << "Coop partner (port-only) Triangle in errand co-op box " << entered.id << " at frame "
                << now.frame << ": trigger " << trigger.message << " to " << trigger.target << " ("
                << (e.runner.last_kind == 1 ? "boost" : "climb") << "); partner (";
            coop_write_point(out, now.partner);
            out << ")\n";
        } else {
            std::uint64_t n = 0;
            for (const HotboxTrigger& trigger : level.hotboxes.object_triggers(index)) {
                boxes_slot(host.send_trigger, "trigger")(trigger);
                out << "Coop partner (port-only) Triangle in errand box " << entered.id << " at frame "
                    << now.frame << ": trigger " << trigger.message << " to " << trigger.target
                    << " (link " << n++ << ")\n";
            }
        }
        // Records the press frame and the action the partner had at that moment, then holds it in
        // place. The path event and follow state are cleared so that nothing left from the
        // approach moves it during the hold.
        e.assist = {now.frame, true};
        e.saved_action = now.action;
        boxes_hold_here(jobs, host);
        boxes_slot(host.clear_path_event, "path event")();
        s.follow = CoopFollowState{};
        s.follow_point.reset();
    }
}

// Acts on the whole answer of the rule runner: waits, stalls, prompts and notices first, the box
// movement last. Rule indices are resolved through rule_of, so an index outside the table gives
// empty names and texts rather than a bad access.
void boxes_rule_answer(const CoopPartnerJobs& jobs, const CoopPartnerBoxHost& host,
                       const CoopBoxLevel& level, const CoopBoxFrame& now, const CoopBoxState& s,
                       const CoopRuleStep& step, bool role_seeking) {
    std::ostream& out = jobs.out;
    CoopErrandDriver& e = s.errand;
    const auto rule_of = [&](std::uint64_t index) -> const CoopCommandRule* {
        return index < level.rules.size() ? &level.rules[index] : nullptr;
    };
    const auto name_of = [&](std::uint64_t index) {
        const CoopCommandRule* rule = rule_of(index);
        return rule != nullptr && rule->name ? *rule->name : std::string();
    };
    const std::int32_t id = boxes_id(level, e.runner.trip.box);
    if (step.waiting_for_carriers) {
        out << "Coop partner (port-only) command at frame " << now.frame
            << ": the partner waits in box " << id << " (" << name_of(*step.waiting_for_carriers)
            << ") until every carrier is in place\n";
    }
    if (step.waiting_for_cue) {
        const CoopCommandRule* rule = rule_of(*step.waiting_for_cue);
        out << "Coop partner (port-only) command at frame " << now.frame
            << ": the partner waits in box " << id << " (" << name_of(*step.waiting_for_cue)
            << ") for its cue: "
            << (rule != nullptr && rule->kind == 2 ? "another agent kneeling at the InteractGOBJ"
                : rule == nullptr || rule->other_switch_boxes.empty()
                    ? "another agent in the other switch's box"
                    : "the other switch's box closing")
            << "; partner (";
        coop_write_point(out, now.partner);
        out << ")\n";
    }
    // Forgets the node move, the parked point and the arrival flag together, along with any unread
    // path event, so that the route asked for next starts with none of the stalled one's results.
    if (step.stalled) {
        e.move_node = -1;
        e.deferred_pending = false;
        e.destination_reached = false;
        boxes_slot(host.clear_path_event, "path event")();
        out << "Coop partner (port-only) command at frame " << now.frame
            << ": stalled on the way to box " << id << " (" << name_of(*step.stalled)
            << "); the route is asked again; partner (";
        coop_write_point(out, now.partner);
        out << ")\n";
    }
    // The prompt slots are required only when a game screen exists; without one the change is just
    // logged. If show and hide are both set, show wins.
    if (step.prompt || step.hide_prompt) {
        const bool screen = host.game_screen && host.game_screen();
        out << "Coop partner (port-only) command prompt at frame " << now.frame << ": ";
        if (step.prompt) {
            const CoopCommandRule* rule = rule_of(*step.prompt);
            const std::string text = rule != nullptr && rule->prompt ? *rule->prompt : std::string();
            if (screen) boxes_slot(host.show_prompt, "prompt")(text);
            out << "shown '" << text << "'";
        } else {
            if (screen) boxes_slot(host.hide_prompt, "prompt")();
            out << "hidden";
        }
        if (!screen) out << " (no game screen: not drawn)";
        out << '\n';
    }
    if (step.started) {
        out << "Coop partner (port-only) command at frame " << now.frame << ": the partner goes to box "
            << id << " (" << name_of(*step.started) << "); partner (";
        coop_write_point(out, now.partner);
        out << "), player (";
        coop_write_point(out, now.player);
        out << ")";
        if (role_seeking) out << " (the level tasks role seeks it, 132pw5fix2)";
        out << '\n';
        const CoopCommandRule* rule = rule_of(*step.started);
        coop_partner_notice(jobs, rule != nullptr && rule->on_the_way ? rule->on_the_way->c_str() : nullptr);
        s.orders.level_task_idle_reported = 0;
    }
    // The flag makes the notice appear once instead of every frame. Starting a rule sets it back
    // to 0, so the notice can appear again when the tasks next run out.
    if (step.no_task_open && s.orders.level_task_idle_reported == 0) {
        s.orders.level_task_idle_reported = 1;
        out << "Coop partner (port-only) level tasks role at frame " << now.frame
            << ": no partner task is open in " << level.level_name << '\n';
        coop_partner_notice(jobs, "Partner: nothing to do here");
    }
    if (step.cancelled) {
        const CoopCommandRule* rule = rule_of(*step.cancelled);
        coop_partner_notice(jobs, rule != nullptr && rule->cancelled ? rule->cancelled->c_str() : nullptr);
    }
    // Name and closing text are copied into the record, so it does not depend on the rule index
    // the runner holds afterwards. A missing rule gives empty texts and no hold.
    if (step.done) {
        const CoopCommandRule* rule = rule_of(*step.done);
        e.done_rule = CoopDoneRule{name_of(*step.done),
                                   rule != nullptr && rule->done ? *rule->done : std::string(),
                                   rule != nullptr && rule->hold_when_done != 0};
    }
    // As with the co-op trip, a running errand cancels the movement queued for following. This
    // comes before the box step, which may issue a move of its own.
    if (e.runner.active) {
        s.point_route_pending = false;
        s.pending_move_node = -1;
    }
    boxes_rule_box_step(jobs, host, level, now, s, step.box);
}

// One frame of the rule errands: assign the path event, release a parked waypoint, then step the
// runner and the errand record. It goes on without a level job while a runner or a press is
// active, so work already begun can finish.
void boxes_errands(const CoopPartnerJobs& jobs, const CoopPartnerBoxHost& host,
                   const CoopBoxLevel& level, const CoopBoxFrame& now, const CoopBoxState& s,
                   const std::optional<std::uint8_t>& event) {
    CoopErrandDriver& e = s.errand;
    if (now.level_job == 0 && !e.runner.active && !e.assist.active) return;
    std::ostream& out = jobs.out;
    const std::int32_t id = boxes_id(level, e.runner.trip.box);
    // An issued waypoint has first claim on the event and passes it to the trip. Without one, the
    // event answers the node move: it is logged and move_node is cleared, so a later event is not
    // credited to it.
    if (e.runner.trip.waypoint_issued && event) {
        e.runner.trip.report_move(*event);
        out << "Coop partner (port-only) errand box " << id << ": path event " << int{*event}
            << boxes_event_word(*event, " (no route; next point)") << " at frame " << now.frame << '\n';
    } else if (e.move_node >= 0 && !e.runner.trip.waypoint_issued && event) {
        out << "Coop partner (port-only) errand MoveToNode route to node "
            << jobs.graph.nodes[static_cast<std::size_t>(e.move_node)].id_word << ": path event "
            << int{*event} << boxes_event_word(*event, " (no route)") << " at frame " << now.frame
            << '\n';
        e.move_node = -1;
    }
    // Latched rather than copied, so an arrival seen in one frame still counts in later ones. A
    // new MoveToNode or a stall resets it.
    if (boxes_slot(host.destination_reached, "destination test")()) e.destination_reached = true;
    // Sends the parked point before the runner is stepped, on arrival or after the wait, whichever
    // comes first.
    if (e.deferred_pending && e.runner.active &&
        (e.destination_reached || now.frame - e.route_start_frame > kDeferredWaypointFrames)) {
        e.deferred_pending = false;
        boxes_route_into(jobs, host, level, now, s, e.deferred,
                         e.destination_reached ? "destination reached" : "wait");
    }

    CoopErrandState errand{e.assist,        e.buddy,           e.saved_action, e.done_rule,
                           e.done_notice,   s.orders,          s.pending_move_node,
                           s.point_route_pending};
    // Sampled before the runner steps, because that step may change last_kind. Testing the live
    // value at both places could run the errand step twice in a frame, or not at all.
    const bool errand_first = e.runner.last_kind != 0;
    if (errand_first) coop_errand_step(jobs, errand);

    CoopRuleContext context;
    context.player = now.player;
    context.triangle_held = now.triangle_held;
    // The partner may take a new rule only with no co-op trip, no buddy climb and no press in
    // progress.
    context.free = !s.trip.active && !s.buddy.latch && !e.assist.active;
    context.task_number = static_cast<std::uint32_t>(now.level_job);
    context.tasks_partners = now.tasks_partners;
    context.variable = host.variable;
    context.carriers_in_place = boxes_slot(host.carriers_in_place, "carrier test")();
    context.kneel_test = host.kneel_test;
    context.agent_test = host.agent_test;
    context.trigger_flag_test = host.trigger_flag_test;
    context.frame = now.frame;
    context.role_seeking = s.orders.level_task_active != 0 && now.level_job != 0 &&
                           coop_is_following(s.orders);
    context.level_task = static_cast<std::uint32_t>(s.orders.level_task);
    // The list of served tasks is passed on only when no particular level task is ordered; with
    // one ordered, the list stays empty.
    if (s.orders.level_task == 0) context.served = now.served;
    const CoopRuleStep step = coop_rule_runner_step(
        e.runner, level.rules, context, level.hotboxes, jobs.graph, now.partner,
        jobs.height_tolerance, [&](const CoopPoint& p) { return coop_route_point_test(jobs, p); });
    boxes_rule_answer(jobs, host, level, now, s, step, context.role_seeking);
    if (!errand_first) coop_errand_step(jobs, errand);
}

// Presses again for the partner when the player already waits as the first agent of an armed,
// unfinished pair whose second place is empty (below 0). It applies while the trip is inside its
// box and no climb is latched.
void boxes_second_round(const CoopPartnerJobs& jobs, const CoopPartnerBoxHost& host,
                        const CoopBoxLevel& level, const CoopBoxFrame& now, const CoopBoxState& s) {
    CoopErrandDriver& e = s.errand;
    if (!s.trip.active || !s.trip.inside || s.buddy.latch) return;
    const std::optional<CoopInteractPair> pair =
        boxes_slot(host.interact_pair, "interact pair")(s.trip.box);
    const bool waiting = pair && !pair->done && pair->armed && pair->first == now.player_agent &&
                         pair->second < 0;
    // The end of the wait rearms the press, so a later wait in the same box is answered again.
    if (!waiting) {
        e.second_round = false;
        return;
    }
    // The flag limits the press to once per wait, since this runs every frame. The flag is still
    // unset while the partner is outside the box, so the press follows as soon as it stands
    // inside.
    if (e.second_round || s.trip.box >= level.hotboxes.boxes.size() ||
        !level.hotboxes.boxes[s.trip.box].contains(now.partner)) {
        return;
    }
    e.second_round = true;
    HotboxTrigger trigger;
    boxes_send_link_trigger(host, level, s.trip.box, trigger);
    jobs.out << "Coop partner (port-only) Triangle in co-op box " << boxes_id(level, s.trip.box)
             << " (second round: the player waits up top) at frame " << now.frame << ": trigger "
             << trigger.message << " to " << trigger.target << '\n';
}

}  // namespace

// Follows a climb through four stages: latch, hang, a possible refusal, and the end. While
// latched, the link code is replaced by 4, and the saved code must be put back on every way out.
void coop_buddy_climb_step(const CoopPartnerJobs& jobs, const CoopPartnerBoxHost& host,
                           const CoopBoxLevel& level, const CoopBoxFrame& now, CoopBoxState s) {
    std::ostream& out = jobs.out;
    CoopBuddyClimb& b = s.buddy;
    const auto& link_code = boxes_slot(host.link_code, "link code");
    const auto& set_link_code = boxes_slot(host.set_link_code, "link code");
    if ((now.status_word1 & kBuddyClimbBit) != 0 && !b.latch) {
        b.latch = true;
        b.saved_link_code = link_code();
        set_link_code(kClimbLinkCode);
        // The trip's box is copied at the latch because the trip may end while the climb is
        // running; the end of the climb falls back to this copy.
        b.box = s.trip.box;
        b.box_active = s.trip.active;
        boxes_slot(host.set_buddy_follower, "buddy follower")(true);
        ++b.round;
        out << "Coop partner (port-only) buddy climb (follower half, round " << b.round
            << ") at frame " << now.frame << ": climb link +114 = 4, code 6 kept for the hang\n";
    }
    if (!b.latch) return;
    const bool hanging = boxes_slot(host.hanging, "hanging flag")();
    if (hanging && now.action == kHangAction) {
        // The option applies to the first round alone, whereas a boost rule (last_kind 1) drops
        // the follower in any round.
        const bool by_option = level.first_hang_drop && b.round == 1;
        const bool by_boost = s.errand.runner.last_kind == 1;
        const bool drop = by_option || by_boost;
        // The saved code is restored before the hang is released, so that the event queued by the
        // release finds it for a drop. For a pull-up the code stays 4, and hang_frame starts the
        // wait that the refusal test measures.
        if (drop) set_link_code(b.saved_link_code);
        boxes_slot(host.release_hang, "hang release")();
        if (drop) {
            b.hang_valid = false;
        } else {
            b.hang_frame = now.frame;
            b.hang_valid = true;
        }
        b.refused = false;
        out << "Coop partner (port-only) buddy climb: hanging at frame " << now.frame << " (z "
            << now.partner[2] << "); code 6 released "
            << (by_boost    ? "with +114 restored (the drop 0x13; a buddy boost rule: the booster stays below)"
                : by_option ? "with +114 restored (the drop 0x13; --coop-first-hang-drop)"
                            : "(pull-up)")
            << '\n';
        return;
    }
    // Release has cleared the hanging flag, so a partner still in action 8 has not begun its
    // pull-up. Released at frame 200, it counts as refused from frame 290. The refused flag keeps
    // event 6 from being posted again on each following frame.
    if (!b.refused && b.hang_valid && !hanging && now.action == kHangAction &&
        now.frame - b.hang_frame >= kPullUpFrames) {
        b.refused = true;
        set_link_code(b.saved_link_code);
        boxes_slot(host.post_ai_event, "AI event")(6);
        out << "Coop partner (port-only) buddy climb: the hang refused the pull-up for " << kPullUpFrames
            << " frames at frame " << now.frame << " (z " << now.partner[2]
            << ", no climbable edge); +114 restored, code 6: the AI's drop 0x13\n";
    }
    if ((now.status_word1 & kBuddyDoneBits) != 0) return;
    b.latch = false;
    boxes_slot(host.set_buddy_follower, "buddy follower")(false);
    b.hang_valid = false;
    // Restored only if the code is still 4: a drop or a refusal has already put it back, and a
    // value set by someone else in the meantime is left alone.
    if (link_code() == kClimbLinkCode) set_link_code(b.saved_link_code);
    const bool up = std::fabs(now.player[2] - now.partner[2]) <= jobs.height_tolerance;
    out << "Coop partner (port-only) buddy climb done at frame " << now.frame << ": partner (";
    coop_write_point(out, now.partner);
    out << "), player (";
    coop_write_point(out, now.player);
    out << (up ? "), up with the player\n" : "), NOT up with the player\n");
    // A refused follower left below would keep an unfinishable trip active, so the trip is given
    // up and following starts afresh.
    if (!up && b.refused && s.trip.active) {
        const std::int32_t id = boxes_id(level, s.trip.box);
        coop_box_trip_give_up(s.trip);
        s.follow = CoopFollowState{};
        out << "Coop partner (port-only) co-op box " << id
            << " given up: the follower's pull-up was refused; the catch-up rule applies\n";
    }
    // Prefers the live trip's box and otherwise takes the copy from the latch. The copy is used
    // once: its flag is cleared here even if the partner did not get up.
    std::uint64_t box = s.trip.box;
    bool valid = s.trip.active;
    if (!valid) {
        box = b.box;
        valid = b.box_active;
        b.box_active = false;
    }
    if (!up || !valid) return;
    if (s.trip.active) coop_box_trip_give_up(s.trip);
    s.follow = CoopFollowState{};
    const std::int32_t id = boxes_id(level, box);
    const std::optional<std::int32_t> node =
        coop_nearest_nav_node(jobs.graph, now.partner, jobs.height_tolerance, 0.0f);
    // The node must be within the height tolerance and at most 30 units away horizontally. The
    // target is written into the fresh follow state so that it matches the move just issued; with
    // no such node the partner holds where it stands.
    if (node &&
        coop_horizontal_distance(coop_node_point(jobs.graph, *node), now.partner) <= kBoxNodeReach) {
        const std::int32_t result = boxes_slot(host.move_to_node, "MoveToNode")(*node);
        s.follow.target_node = *node;
        out << "Coop partner (port-only) co-op box " << id << " done: MoveToNode(" << now.script_npc
            << ", " << jobs.graph.nodes[static_cast<std::size_t>(*node)].id_word << ") = " << result
            << '\n';
    } else {
        boxes_hold_here(jobs, host);
        out << "Coop partner (port-only) co-op box " << id
            << " done: no Nav node at the partner's height; StopMovement(" << now.script_npc << ")\n";
    }
}

void coop_box_and_errand_step(const CoopPartnerJobs& jobs, const CoopPartnerBoxHost& host,
                              const CoopBoxLevel& level, const CoopBoxFrame& now, CoopBoxState s) {
    // One read of the path-event word serves the box trip and the errand,
    // and only when one of them has a route out: otherwise the event is
    // the follow driver's.
    const bool errands = now.level_job != 0 || s.errand.runner.active || s.errand.assist.active;
    // Evaluated before the trips run, so a route issued in this call is not matched with an event
    // already waiting; its own verdict is read in a later call.
    const bool wanted = s.trip.waypoint_issued ||
                        (errands && (s.errand.runner.trip.waypoint_issued || s.errand.move_node >= 0));
    std::optional<std::uint8_t> event;
    if (wanted) event = boxes_slot(host.take_path_event, "path event")();
    // The order matters: the errands read whether the co-op trip is active to decide if the
    // partner is free, and the second round relies on the trip's updated inside state.
    boxes_co_op_trip(jobs, host, level, now, s, event);
    boxes_errands(jobs, host, level, now, s, event);
    boxes_second_round(jobs, host, level, now, s);
}

}  // namespace tovik
