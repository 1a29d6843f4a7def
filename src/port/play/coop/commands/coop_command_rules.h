#pragma once
// Scripted partner jobs bound to hotboxes (turning a water main, taking
// C-4 from a cache, a buddy climb at a switch): where a job is offered,
// which box the partner acts in, whom it serves, its conditions, the cue it
// waits for and the texts the player sees. Three levels carry tables; the
// rule runner (coop_rule_runner.h) plays them.
//
// Error text (std::runtime_error):
//   "Coop command rule (port-only, 132uk6c): cue box <id> is not in the
//   level's box world"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik {

class HotboxRegistry;

// What the partner logic tells the rules about this frame and this partner.
struct CoopRuleContext {
    std::array<float, 4> player{0, 0, 0, 1};
    bool triangle_held = false;
    bool free = false;  // no box trip, buddy climb or pending assist
    std::uint32_t task_number = 0;
    std::uint32_t tasks_partners = 0;  // partners with the level-tasks role
    std::function<std::int64_t(std::string_view name)> variable;
    bool carriers_in_place = false;
    std::function<bool(std::uint64_t box)> kneel_test;
    std::function<bool(std::uint64_t box)> agent_test;
    std::function<bool(std::uint32_t flag)> trigger_flag_test;
    std::uint32_t frame = 0;
    bool role_seeking = false;
    std::uint32_t level_task = 0;  // objective number, 0 none
    // {level task, task number} already served by other partners.
    std::vector<std::pair<std::uint32_t, std::int32_t>> served;
};

struct CoopCommandRule {
    std::array<float, 4> area_centre{0, 0, 0, 1};
    float area_radius = 0;
    float area_height = 0;
    std::vector<std::int32_t> cue_boxes;
    std::int32_t task_number = 0;
    std::optional<std::string> prompt;
    std::optional<std::string> on_the_way;
    std::optional<std::string> done;
    std::optional<std::string> cancelled;
    std::optional<std::string> name;
    std::uint8_t needs_partner_in_area = 0;
    std::optional<std::string> variable_set;
    std::optional<std::string> variable_unset;
    std::uint8_t wait_for_carriers = 0;
    float margin = 0.3f;
    std::vector<std::int32_t> carrier_boxes;
    std::uint8_t kind = 0;  // 0 plain, 1 boost at a co-op box, 2 climb at one
    std::uint8_t once = 0;
    std::uint64_t prerequisite = 0;
    std::uint8_t has_prerequisite = 0;
    std::uint32_t trigger_flag = 0;
    std::vector<std::int32_t> other_switch_boxes;
    std::vector<std::int32_t> agent_boxes;
    std::uint8_t hold_when_done = 0;
    std::uint8_t direct_approach = 0;
    std::uint8_t stall_check = 0;
    std::uint32_t minimum_tasks_partners = 0;
    std::uint32_t level_task = 0;

    bool in_area(const std::array<float, 4>& position) const;
    bool applies(const CoopRuleContext& context) const;
};

CoopCommandRule coop_command_rule_defaults(std::int32_t task_number, std::int32_t cue_box,
                                           std::optional<std::string> on_the_way,
                                           std::optional<std::string> done,
                                           std::optional<std::string> name);

// The TORONTO1, BELARUS2 and UKRAINE tables by exact name; empty otherwise.
const std::vector<CoopCommandRule>& coop_command_rules_for_level(std::string_view level);

std::uint64_t coop_rule_cue_box(const HotboxRegistry& hotboxes, std::int32_t id);
// The first id naming a live, usable box of type 8 or 18.
std::optional<std::uint64_t> coop_carrier_box(const std::vector<std::int32_t>& ids,
                                              const HotboxRegistry& hotboxes);
// Kind 0: the carrier box among the cue boxes; else the first cue box of
// type 12 that is usable and has linked boxes.
std::optional<std::uint64_t> coop_rule_box(const CoopCommandRule& rule,
                                           const HotboxRegistry& hotboxes);

// The level tasks (objective numbers) the command menu lists: open by
// `objective_open` and with a rule that has a box.
std::vector<std::uint32_t> coop_open_level_tasks(
    const std::vector<CoopCommandRule>& rules, const HotboxRegistry& hotboxes,
    const std::function<bool(std::uint32_t objective)>& objective_open);

// The smallest task number of the level task's rules not yet taken; the
// smallest when all are taken; 0 for level task 0 or without rules.
std::int32_t coop_next_task_number(const std::vector<CoopCommandRule>& rules,
                                   std::uint32_t level_task,
                                   const std::vector<std::int32_t>& taken);

}  // namespace tovik
