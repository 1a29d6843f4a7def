/*
 * Moves one partner through the command rules, one frame per call, with all that lasts between
 * frames kept in the runner. A call records the button and the level flags, lets an idle runner
 * choose a rule, then advances the active one and returns the frame's events. A rule runs until
 * its box is reached and its waits are met, or until that box stops being usable. Finished rules
 * and seen flags only accumulate here, and they decide which rules open next.
 */
#include "coop_rule_runner.h"

#include <algorithm>

#include "hotbox_registry.h"

namespace tovik {

namespace {

template <class T>
bool rule_list_has(const std::vector<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

void start_rule(CoopRuleRunner& runner, std::uint64_t index, std::uint64_t box,
                const CoopPoint& partner, std::uint32_t frame) {
    runner.rule = index;
    runner.active = true;
    runner.trip.reset();
    // The box is written after the reset, so the fresh trip has its target. The position and frame
    // below are the baseline of the stall check.
    runner.trip.box = box;
    runner.start_position = partner;
    runner.start_frame = frame;
    runner.reported = false;
}

void end_rule(CoopRuleRunner& runner) {
    runner.active = false;
    runner.trip.reset();
    runner.reported = false;
}

// Every listed id must name a box of the level; `wanted` tests the box.
bool any_cue_box(const std::vector<std::int32_t>& ids, const HotboxRegistry& hotboxes,
                 const std::function<bool(std::uint64_t box)>& wanted) {
    bool any = false;
    // The loop goes on after a match because looking up the remaining ids is what checks them;
    // `wanted` is not asked again.
    for (const std::int32_t id : ids) {
        const std::uint64_t box = coop_rule_cue_box(hotboxes, id);
        if (!any && wanted(box)) any = true;
    }
    return any;
}

// All conditions of a rule must hold together, but one matching box per list is enough: with other
// switch boxes 4 and 7, box 7 being unusable satisfies that list even while 4 is usable.
bool cue_met(const CoopCommandRule& rule, const CoopRuleContext& context,
             const HotboxRegistry& hotboxes, std::uint64_t box) {
    if (rule.kind == 2 && !(context.kneel_test && context.kneel_test(box))) return false;
    if (!rule.other_switch_boxes.empty() &&
        !any_cue_box(rule.other_switch_boxes, hotboxes,
                     [&](std::uint64_t other) { return !hotboxes.boxes.at(other).usable(); })) {
        return false;
    }
    if (!rule.agent_boxes.empty()) {
        if (!context.agent_test) {
            // The ids are still checked against the level's box world.
            any_cue_box(rule.agent_boxes, hotboxes, [](std::uint64_t) { return false; });
            return false;
        }
        if (!any_cue_box(rule.agent_boxes, hotboxes, context.agent_test)) return false;
    }
    return true;
}

}  // namespace

// `at` throws for an index outside `rules`. A trigger flag of 0 asks for no flag, and a rule
// without `once` stays available after it is done.
bool CoopRuleRunner::available(const std::vector<CoopCommandRule>& rules,
                               std::uint64_t index) const {
    const CoopCommandRule& asked = rules.at(index);
    if (asked.once && rule_list_has(done_rules, index)) return false;
    if (asked.has_prerequisite && !rule_list_has(done_rules, asked.prerequisite)) return false;
    if (asked.trigger_flag != 0 && !rule_list_has(seen_flags, asked.trigger_flag)) return false;
    return true;
}

CoopRuleStep coop_rule_runner_step(CoopRuleRunner& runner, const std::vector<CoopCommandRule>& rules,
                                   const CoopRuleContext& context, const HotboxRegistry& hotboxes,
                                   const NpcNodeGraph& graph, const CoopPoint& partner,
                                   float height, const CoopPointTest& point_test) {
    CoopRuleStep step;
    // Stored on every call, also while a rule runs, so a button still held when one rule ends does
    // not start the next.
    const bool fresh_press = context.triangle_held && !runner.previous_triangle;
    runner.previous_triangle = context.triangle_held;

    for (const CoopCommandRule& rule : rules) {
        // A flag counts from the first frame its test passes, even if it drops later. Recording it
        // before the searches lets it open a rule in the same frame.
        if (rule.trigger_flag != 0 && !rule_list_has(runner.seen_flags, rule.trigger_flag) &&
            context.trigger_flag_test && context.trigger_flag_test(rule.trigger_flag)) {
            runner.seen_flags.push_back(rule.trigger_flag);
        }
    }
    const auto carriers_ok = [&](const CoopCommandRule& rule) {
        return rule.carrier_boxes.empty() || coop_carrier_box(rule.carrier_boxes, hotboxes);
    };

    std::optional<std::pair<std::uint64_t, std::uint64_t>> to_start;  // rule, box
    std::optional<std::uint64_t> candidate;
    if (!runner.active && context.free) {
        for (std::uint64_t i = 0; i < rules.size(); ++i) {
            const CoopCommandRule& rule = rules[i];
            if (!rule.applies(context) || !runner.available(rules, i) ||
                !rule.in_area(context.player))
                continue;
            const std::optional<std::uint64_t> box = coop_rule_box(rule, hotboxes);
            if (!box || !carriers_ok(rule)) continue;
            // A rule missing its partner is passed over, but the first rule to pass all tests ends
            // the search, even when it only becomes a prompt.
            if (rule.needs_partner_in_area && !rule.in_area(partner)) continue;
            if (rule.needs_partner_in_area || fresh_press) {
                to_start.emplace(i, *box);
            } else {
                candidate = i;
            }
            break;
        }
    }
    if (!runner.active && context.role_seeking) {
        // The pause runs down only while the runner is idle and the role is seeking: 90 such calls
        // bring it to 0, and the next one searches.
        if (runner.cooldown > 0) {
            --runner.cooldown;
        } else {
            if (context.free) {
                for (std::uint64_t i = 0; i < rules.size() && !runner.active; ++i) {
                    const CoopCommandRule& rule = rules[i];
                    if (!rule.applies(context) || !runner.available(rules, i) || !carriers_ok(rule))
                        continue;
                    const std::optional<std::uint64_t> box = coop_rule_box(rule, hotboxes);
                    if (!box) continue;
                    start_rule(runner, i, *box, partner, context.frame);
                    step.started = i;
                }
            }
            step.no_task_open = !runner.active;
        }
    }
    // Applied after the role's search, so if both chose a rule this frame, this one replaces the
    // role's.
    if (to_start) {
        start_rule(runner, to_start->first, to_start->second, partner, context.frame);
        step.started = to_start->first;
    }

    if (!candidate) {
        if (runner.prompted) {
            step.hide_prompt = true;
            runner.prompted.reset();
        }
    } else if (runner.prompted != candidate) {
        step.prompt = candidate;
        runner.prompted = candidate;
    }
    if (!runner.active) return step;

    const CoopCommandRule& rule = rules.at(runner.rule);
    const std::uint64_t box_index = runner.trip.box;
    const Hotbox& box = hotboxes.boxes.at(box_index);
    // Cancelling adds nothing to the done list and sets no pause, so even a `once` rule can be
    // started again.
    if (!box.usable()) {
        step.cancelled = runner.rule;
        step.box.left = box_index;
        end_rule(runner);
        return step;
    }
    if (!box.contains(partner)) {
        if (rule.stall_check) {
            // Moving more than 1.0 from the baseline restarts the count. With a baseline at frame
            // 1000 and no such move, frame 1300 reports a stall and resets the trip to the same
            // box, while the rule stays active.
            if (coop_horizontal_distance(partner, runner.start_position) > 1.0f) {
                runner.start_position = partner;
                runner.start_frame = context.frame;
            } else if (context.frame - runner.start_frame >= kCoopRuleStallFrames) {
                runner.trip.reset();
                runner.trip.box = box_index;
                runner.start_position = partner;
                runner.start_frame = context.frame;
                step.stalled = runner.rule;
            }
        }
        runner.trip.approach(box, graph, partner, box.bounds_min[2], height, point_test, step.box,
                             rule.margin, rule.direct_approach ? -1.0f : 30.0f);
        return step;
    }
    if (rule.wait_for_carriers && !context.carriers_in_place) {
        // Both waits share `reported`, which is cleared only when a rule starts or ends, so one
        // run announces only its first wait.
        if (!runner.reported) step.waiting_for_carriers = runner.rule;
        runner.reported = true;
        return step;
    }
    if (!cue_met(rule, context, hotboxes, box_index)) {
        if (!runner.reported) step.waiting_for_cue = runner.rule;
        runner.reported = true;
        return step;
    }
    step.done = runner.rule;
    step.box.entered = box_index;
    if (!rule_list_has(runner.done_rules, runner.rule)) runner.done_rules.push_back(runner.rule);
    runner.last_kind = rule.kind;
    // Kinds 1 and 2 record the box as held; finishing any other kind clears an earlier one.
    runner.held_box = rule.kind == 1 || rule.kind == 2 ? std::optional(box_index) : std::nullopt;
    runner.cooldown = kCoopRuleCooldown;
    end_rule(runner);
    return step;
}

}  // namespace tovik
