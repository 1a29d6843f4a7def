/*
 * Checks the rule tables that tell a partner what it can be ordered to do in each level, and the
 * lookups built on them. A level name selects a list of rules; a context of partner counts,
 * carried items, served jobs and a chosen level task decides which apply. The remaining helpers
 * match rules to boxes in the level's registry and work out the open tasks and the next task
 * number.
 */
#include "coop_command_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coop_fixture.h"
#include "error_text.h"

namespace coop_command_rules_test {
namespace {

using tovik::CoopCommandRule;
using tovik::CoopRuleContext;
using tovik::HotboxRegistry;
using tovik::test::coop_box;
using tovik::test::error_of;

TEST(CoopCommandRules, LevelTablesByExactName) {
    const std::vector<CoopCommandRule>& toronto = tovik::coop_command_rules_for_level("TORONTO1");
    ASSERT_EQ(toronto.size(), 1u);
    EXPECT_EQ(toronto[0].cue_boxes, std::vector<std::int32_t>{139949});
    EXPECT_EQ(*toronto[0].prompt, "Press TRIANGLE: send partner to the water main");
    EXPECT_EQ(*toronto[0].cancelled, "Partner: the water main order is cancelled");
    EXPECT_EQ(toronto[0].level_task, 3u);
    EXPECT_EQ(toronto[0].needs_partner_in_area, 0);
    // The area test takes a position with 1 as its fourth component; the second point lies just
    // outside this rule's area.
    EXPECT_TRUE(toronto[0].in_area({45.0f, 38.5f, 4.0f, 1}));
    EXPECT_FALSE(toronto[0].in_area({45.0f, 36.75f, 5.3f, 1}));
    EXPECT_EQ(tovik::coop_command_rules_for_level("BELARUS2").size(), 4u);
    EXPECT_EQ(tovik::coop_command_rules_for_level("BELARUS2")[3].cue_boxes,
              (std::vector<std::int32_t>{533185, 533187}));
    EXPECT_EQ(tovik::coop_command_rules_for_level("UKRAINE").size(), 6u);
    EXPECT_EQ(*tovik::coop_command_rules_for_level("UKRAINE")[5].name,
              "launch override switch A (1123562, once switch B's partner is in place)");
    // The match is exact: lower case is not folded, a longer name does not match by its prefix,
    // and an unknown or empty name gives an empty list and no error.
    for (const char* other : {"toronto1", "UKRAINE2", ""}) {
        EXPECT_TRUE(tovik::coop_command_rules_for_level(other).empty()) << other;
    }
}

TEST(CoopCommandRules, DefaultsAndWhomARuleServes) {
    const CoopCommandRule rule = tovik::coop_command_rule_defaults(2, 7, "on", std::nullopt, "n");
    // A default rule sets no limit on the area, so even a far-off point is inside it.
    EXPECT_TRUE(rule.in_area({99999, 0, -99999, 1}));
    EXPECT_EQ(rule.once, 1);
    EXPECT_EQ(rule.stall_check, 1);
    EXPECT_FALSE(rule.prompt);
    EXPECT_FALSE(rule.done);

    // UKRAINE with two task partners: nothing applies.
    CoopRuleContext context;
    context.task_number = 1;
    context.tasks_partners = 2;
    for (const CoopCommandRule& r : tovik::coop_command_rules_for_level("UKRAINE")) {
        EXPECT_FALSE(r.applies(context));
    }
    // The same context with a third task partner is enough to make the first rule apply.
    context.tasks_partners = 3;
    EXPECT_TRUE(tovik::coop_command_rules_for_level("UKRAINE")[0].applies(context));

    // BELARUS2: the take rules only to a partner without C-4, the plant
    // rules only to one that carries it.
    const auto& belarus = tovik::coop_command_rules_for_level("BELARUS2");
    std::int64_t carried = 0;
    // The query reads `carried` by reference, so changing the variable below flips the rules
    // without setting the callback again.
    context.variable = [&](std::string_view name) { return name == "C-4" ? carried : 0; };
    EXPECT_TRUE(belarus[0].applies(context));
    EXPECT_FALSE(belarus[2].applies(context));
    carried = 1;
    EXPECT_FALSE(belarus[0].applies(context));
    EXPECT_TRUE(belarus[2].applies(context));
    context.variable = {};
    EXPECT_TRUE(belarus[0].applies(context));   // no query: unset holds
    EXPECT_FALSE(belarus[2].applies(context));  // no query: set fails
    // A served pair keeps another partner from the same job; a chosen level
    // task must match.
    context.served = {{11, 1}};
    EXPECT_FALSE(belarus[0].applies(context));
    // Choosing task 11 outright lifts the block from the served pair, while choosing 3 rules out
    // this task 11 rule.
    context.level_task = 11;
    EXPECT_TRUE(belarus[0].applies(context));
    context.level_task = 3;
    EXPECT_FALSE(belarus[0].applies(context));
}

TEST(CoopCommandRules, BoxesAndLevelTasks) {
    HotboxRegistry hotboxes;
    hotboxes.boxes.push_back(coop_box(8, 533187, {0, 0, 0}, {1, 1, 1}));
    hotboxes.boxes.push_back(coop_box(18, 533185, {0, 0, 0}, {1, 1, 1}));
    hotboxes.boxes.push_back(coop_box(12, 1123038, {0, 0, 0}, {1, 1, 1}, true));
    // Box 0 is disarmed, so the search below passes over it although its id comes first in the
    // list, and returns 1. The results are positions in `boxes`, not ids.
    hotboxes.boxes[0].armed = 0;
    EXPECT_EQ(tovik::coop_carrier_box({533187, 533185}, hotboxes), 1u);
    // Box 2 was built with the extra `true` argument and is no match here, yet the rule lookup on
    // the next line finds it at position 2.
    EXPECT_EQ(tovik::coop_carrier_box({1123038, 5}, hotboxes), std::nullopt);
    EXPECT_EQ(tovik::coop_rule_box(tovik::coop_command_rules_for_level("UKRAINE")[0], hotboxes), 2u);
    EXPECT_EQ(tovik::coop_rule_cue_box(hotboxes, 533185), 1u);
    EXPECT_EQ(error_of([&] { tovik::coop_rule_cue_box(hotboxes, 42); }),
              "Coop command rule (port-only, 132uk6c): cue box 42 is not in the level's box world");
    const auto& belarus = tovik::coop_command_rules_for_level("BELARUS2");
    // Task 11 is listed once, by its number. An empty predicate, as in the next check, yields no
    // tasks and does not throw.
    EXPECT_EQ(tovik::coop_open_level_tasks(belarus, hotboxes, [](std::uint32_t) { return true; }),
              std::vector<std::uint32_t>{11});
    EXPECT_TRUE(tovik::coop_open_level_tasks(belarus, hotboxes, {}).empty());
    // With box 1 removed and box 0 disarmed, no usable box is left for task 11, so it is no longer
    // open.
    hotboxes.boxes[1].removed = 1;
    EXPECT_TRUE(
        tovik::coop_open_level_tasks(belarus, hotboxes, [](std::uint32_t) { return true; }).empty());
}

TEST(CoopCommandRules, NextTaskNumber) {
    // The higher number is listed first on purpose, so that a search by list order would give 2
    // where 1 is expected.
    std::vector<CoopCommandRule> rules(2);
    rules[0].task_number = 2;
    rules[0].level_task = 5;
    rules[1].task_number = 1;
    rules[1].level_task = 5;
    struct Case {
        std::uint32_t level_task;
        std::vector<std::int32_t> taken;
        std::int32_t next;
    };
    const Case cases[] = {
        {5, {1}, 2}, {5, {1, 2}, 1}, {5, {}, 1}, {0, {}, 0}, {6, {}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::coop_next_task_number(rules, c.level_task, c.taken), c.next);
    }
}

}  // namespace
}  // namespace coop_command_rules_test
