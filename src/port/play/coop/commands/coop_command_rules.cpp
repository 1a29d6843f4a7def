/*
 * Builds the partner job tables of three levels and picks rules, boxes and level tasks out of
 * them. coop_command_rules_for_level hands out a table, applies and in_area narrow it for one
 * partner, and coop_rule_box finds the box to act in. The rules themselves are plain data; the
 * changing state comes in through CoopRuleContext, the hotbox registry and callbacks. Row order
 * carries meaning, because the builders patch rows by index.
 */
#include "coop_command_rules.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "hotbox_registry.h"

namespace tovik {

namespace {

std::vector<CoopCommandRule> toronto1_rules() {
    CoopCommandRule rule;
    rule.area_centre = {45.0f, 36.75f, 3.2f, 1.0f};
    rule.area_radius = 3.0f;
    rule.area_height = 2.0f;
    rule.cue_boxes = {139949};
    rule.task_number = 1;
    rule.prompt = "Press TRIANGLE: send partner to the water main";
    rule.on_the_way = "Partner: on the way to the water main";
    rule.done = "Partner: the water main is turned";
    rule.cancelled = "Partner: the water main order is cancelled";
    rule.name = "the water main (TURN_WATERMAIN) for the laptop";
    rule.margin = 0.3f;
    rule.level_task = 3;
    return {rule};
}

std::vector<CoopCommandRule> belarus2_rules() {
    const auto rule = [](std::int32_t task, std::array<float, 3> centre, float radius, float height,
                         std::vector<std::int32_t> cue, const char* on_the_way, const char* done,
                         const char* name) {
        CoopCommandRule r;
        r.area_centre = {centre[0], centre[1], centre[2], 1.0f};
        r.area_radius = radius;
        r.area_height = height;
        r.cue_boxes = std::move(cue);
        r.task_number = task;
        r.on_the_way = on_the_way;
        r.done = done;
        r.name = name;
        r.needs_partner_in_area = 1;
        r.margin = 1.0f;
        r.level_task = 11;
        return r;
    };
    const std::array<float, 3> cache{-650.6f, -601.3f, 0.0f};
    const std::array<float, 3> bridge{0.7f, 23.8f, 3.0f};
    // The two plant rules list the same boxes in opposite order. coop_carrier_box takes the first
    // usable id, so with both usable, task number 1 gets 533187 and task number 2 gets 533185.
    std::vector<CoopCommandRule> rules{
        rule(1, cache, 30.0f, 8.0f, {533164}, "Partner: taking C-4", "Partner: C-4 taken",
             "the C-4 cache (02_C4Taken)"),
        rule(2, cache, 30.0f, 8.0f, {533164}, "Partner 2: taking C-4", "Partner 2: C-4 taken",
             "the C-4 cache (02_C4Taken)"),
        rule(1, bridge, 60.0f, 12.0f, {533187, 533185}, "Partner: to the bridge charge",
             "Partner: C-4 planted", "a bridge plant spot (02_C4Plant)"),
        rule(2, bridge, 60.0f, 12.0f, {533185, 533187}, "Partner 2: to the bridge charge",
             "Partner 2: C-4 planted", "a bridge plant spot (02_C4Plant)"),
    };
    // Rows 0 and 1 take, rows 2 and 3 plant; a row inserted above would shift these settings onto
    // the wrong rules. The two variable conditions are opposites, so applies passes the take row
    // of a task number below 1 and its plant row from 1 on.
    for (int take = 0; take < 2; ++take) {
        rules[take].variable_unset = "C-4";
        rules[take].carrier_boxes = {533187, 533185};
    }
    for (int plant = 2; plant < 4; ++plant) {
        rules[plant].variable_set = "C-4";
        rules[plant].wait_for_carriers = 1;
    }
    return rules;
}

std::vector<CoopCommandRule> ukraine_rules() {
    std::vector<CoopCommandRule> rules{
        coop_command_rule_defaults(1, 1123038, "Partner: climbing to switch B", std::nullopt,
                                   "buddy box B (climb, 1123564)"),
        coop_command_rule_defaults(1, 1123036, "Partner: at switch B", "Partner: switch B pressed",
                                   "launch override switch B (1123563, on switch A's cue)"),
        coop_command_rule_defaults(2, 1123038, "Partner 2: boosting at B", std::nullopt,
                                   "buddy box B (boost, 1123564)"),
        coop_command_rule_defaults(2, 1123037, "Partner 2: to buddy box A", std::nullopt,
                                   "buddy box A (boost, 1123565)"),
        coop_command_rule_defaults(3, 1123037, "Partner 3: to buddy box A", std::nullopt,
                                   "buddy box A (climb, 1123565)"),
        coop_command_rule_defaults(
            3, 1123035, "Partner 3: at switch A", "Partner 3: switch A pressed",
            "launch override switch A (1123562, once switch B's partner is in place)"),
    };
    // Settings go by row number, and each prerequisite is the row just before it with the same
    // task number: 1 names 0, 3 names 2, 5 names 4. Keep them in step when rows move.
    // has_prerequisite exists because row 0 is itself a valid prerequisite.
    rules[0].kind = 2;
    rules[0].trigger_flag = 5;
    rules[1].prerequisite = 0;
    rules[1].has_prerequisite = 1;
    rules[1].other_switch_boxes = {1123035};
    rules[1].hold_when_done = 1;
    rules[1].direct_approach = 1;
    rules[2].kind = 1;
    rules[2].trigger_flag = 5;
    rules[3].kind = 1;
    rules[3].prerequisite = 2;
    rules[3].has_prerequisite = 1;
    rules[3].hold_when_done = 1;
    rules[4].kind = 2;
    rules[4].trigger_flag = 5;
    rules[5].prerequisite = 4;
    rules[5].has_prerequisite = 1;
    rules[5].agent_boxes = {1123036};
    rules[5].hold_when_done = 1;
    rules[5].direct_approach = 1;
    return rules;
}

bool carrier_type(std::int32_t type) { return type == 8 || type == 18; }

}  // namespace

// Tests an upright cylinder, limits included; the fourth component is ignored. The height counts
// both up and down: TORONTO1's centre z of 3.2 with height 2.0 accepts z from about 1.2 to 5.2.
bool CoopCommandRule::in_area(const std::array<float, 4>& position) const {
    const float dx = position[0] - area_centre[0];
    const float dy = position[1] - area_centre[1];
    return std::sqrt(dx * dx + dy * dy) <= area_radius &&
           std::fabs(position[2] - area_centre[2]) <= area_height;
}

// Checks assignment, partner count and variables. Area, prerequisite, trigger flag and carriers
// are not tested here, so true alone does not mean the job can start.
bool CoopCommandRule::applies(const CoopRuleContext& context) const {
    if (task_number != static_cast<std::int32_t>(context.task_number)) return false;
    // A partner with a level task gets that task's rules alone, even if another partner serves the
    // same pair. Without one, served pairs are refused: {11, 1} in the list rules out both the
    // take and the plant row of task number 1 in BELARUS2.
    if (context.level_task != 0) {
        if (level_task != context.level_task) return false;
    } else if (level_task != 0) {
        const std::pair<std::uint32_t, std::int32_t> pair{level_task, task_number};
        if (std::find(context.served.begin(), context.served.end(), pair) != context.served.end()) {
            return false;
        }
    }
    if (minimum_tasks_partners > 0 && context.tasks_partners < minimum_tasks_partners) return false;
    // A missing variable callback counts as not set: a rule with variable_set fails, one with
    // variable_unset passes.
    if (variable_set && !(context.variable && context.variable(*variable_set) >= 1)) return false;
    if (variable_unset && context.variable && context.variable(*variable_unset) >= 1) return false;
    return true;
}

// Shared base of the UKRAINE rows. The huge area makes in_area pass anywhere near the origin,
// leaving the place to the cue box. The minimum of 3 makes applies refuse these rules with fewer
// than three tasks partners.
CoopCommandRule coop_command_rule_defaults(std::int32_t task_number, std::int32_t cue_box,
                                           std::optional<std::string> on_the_way,
                                           std::optional<std::string> done,
                                           std::optional<std::string> name) {
    CoopCommandRule rule;
    rule.area_centre = {0.0f, 0.0f, 0.0f, 1.0f};
    rule.area_radius = 100000.0f;
    rule.area_height = 100000.0f;
    rule.cue_boxes = {cue_box};
    rule.task_number = task_number;
    rule.on_the_way = std::move(on_the_way);
    rule.done = std::move(done);
    rule.name = std::move(name);
    rule.needs_partner_in_area = 1;
    rule.margin = 0.3f;
    rule.once = 1;
    rule.stall_check = 1;
    rule.minimum_tasks_partners = 3;
    rule.level_task = 1;
    return rule;
}

// The first call builds all the tables, whatever the level. They last until the program ends, so a
// caller may keep the reference. An unknown name gives an empty table that can be looped over as
// usual.
const std::vector<CoopCommandRule>& coop_command_rules_for_level(std::string_view level) {
    static const std::vector<CoopCommandRule> toronto1 = toronto1_rules();
    static const std::vector<CoopCommandRule> belarus2 = belarus2_rules();
    static const std::vector<CoopCommandRule> ukraine = ukraine_rules();
    static const std::vector<CoopCommandRule> none;
    if (level == "TORONTO1") return toronto1;
    if (level == "BELARUS2") return belarus2;
    if (level == "UKRAINE") return ukraine;
    return none;
}

// The strict lookup: an id the level lacks throws, where coop_carrier_box and coop_rule_box skip
// it. Whether the box is usable is not checked.
std::uint64_t coop_rule_cue_box(const HotboxRegistry& hotboxes, std::int32_t id) {
    const std::optional<std::uint64_t> box = hotboxes.find_box(id);
    if (!box) {
        throw std::runtime_error("Coop command rule (port-only, 132uk6c): cue box " +
                                 std::to_string(id) + " is not in the level's box world");
    }
    return *box;
}

// List order is priority: a missing, unusable or wrong-type box is passed over, so later ids serve
// as fallbacks.
std::optional<std::uint64_t> coop_carrier_box(const std::vector<std::int32_t>& ids,
                                              const HotboxRegistry& hotboxes) {
    for (const std::int32_t id : ids) {
        const std::optional<std::uint64_t> box = hotboxes.find_box(id);
        if (!box) continue;
        const Hotbox& found = hotboxes.boxes.at(*box);
        if (found.usable() && carrier_type(found.type)) return box;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> coop_rule_box(const CoopCommandRule& rule,
                                           const HotboxRegistry& hotboxes) {
    if (rule.kind == 0) return coop_carrier_box(rule.cue_boxes, hotboxes);
    for (const std::int32_t id : rule.cue_boxes) {
        const std::optional<std::uint64_t> box = hotboxes.find_box(id);
        if (!box) continue;
        const Hotbox& found = hotboxes.boxes.at(*box);
        if (found.usable() && found.type == 12 && !found.linked_boxes.empty()) return box;
    }
    return std::nullopt;
}

std::vector<std::uint32_t> coop_open_level_tasks(
    const std::vector<CoopCommandRule>& rules, const HotboxRegistry& hotboxes,
    const std::function<bool(std::uint32_t objective)>& objective_open) {
    std::vector<std::uint32_t> open;
    // Tasks come out in the order of their first rule, each once: UKRAINE's six rows share level
    // task 1 and give at most one entry. A rejected task is not remembered, so objective_open is
    // asked again for its next rule.
    for (const CoopCommandRule& rule : rules) {
        if (rule.level_task == 0 ||
            std::find(open.begin(), open.end(), rule.level_task) != open.end())
            continue;
        if (!objective_open || !objective_open(rule.level_task)) continue;
        const bool boxed = std::any_of(rules.begin(), rules.end(), [&](const CoopCommandRule& other) {
            return other.level_task == rule.level_task && coop_rule_box(other, hotboxes);
        });
        if (boxed) open.push_back(rule.level_task);
    }
    return open;
}

// Rules may repeat a number: level task 11 in BELARUS2 collects 1, 2, 1, 2 and sorts it to 1, 1,
// 2, 2. With 1 taken the answer is 2; with both taken it is 1 again, so partners can share a
// number.
std::int32_t coop_next_task_number(const std::vector<CoopCommandRule>& rules,
                                   std::uint32_t level_task,
                                   const std::vector<std::int32_t>& taken) {
    if (level_task == 0) return 0;
    std::vector<std::int32_t> numbers;
    for (const CoopCommandRule& rule : rules) {
        if (rule.level_task == level_task) numbers.push_back(rule.task_number);
    }
    if (numbers.empty()) return 0;
    std::sort(numbers.begin(), numbers.end());
    for (const std::int32_t number : numbers) {
        if (std::find(taken.begin(), taken.end(), number) == taken.end()) return number;
    }
    return numbers.front();
}

}  // namespace tovik
