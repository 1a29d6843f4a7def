/*
 * Steps the runner that offers, starts, follows and ends a partner's command rules, and checks
 * what each frame reports. A rule starts on a Triangle press, on the partner standing in its area
 * or by role seeking; the partner is then led to the rule's box, and the rule ends as done or
 * cancelled. The runner carries the active rule, cooldown and finished rules from frame to frame,
 * while the context gives the frame's inputs. The WaterMain and Switches levels each own a runner,
 * so the order of the steps within a test matters.
 */
#include "coop_rule_runner.h"

#include <gtest/gtest.h>

#include <vector>

#include "coop_fixture.h"
#include "error_text.h"

namespace coop_rule_runner_test {
namespace {

using tovik::CoopCommandRule;
using tovik::CoopPoint;
using tovik::CoopRuleContext;
using tovik::CoopRuleRunner;
using tovik::CoopRuleStep;
using tovik::HotboxRegistry;
using tovik::NpcNodeGraph;
using tovik::test::coop_box;
using tovik::test::coop_graph;
using tovik::test::coop_nav;
using tovik::test::error_of;

// Refuses no point, so the boxes and nodes alone decide where the partner is sent.
const tovik::CoopPointTest kAnyPoint = [](const CoopPoint&) { return true; };

// The water main's box a few steps from the area where it is offered, a
// Nav node beside the box and one far away.
struct WaterMain {
    HotboxRegistry hotboxes;
    NpcNodeGraph graph = coop_graph({coop_nav(52, 36.75f, 3.2f, 1), coop_nav(80, 0, 3.2f, 0)});
    const std::vector<CoopCommandRule>& rules = tovik::coop_command_rules_for_level("TORONTO1");
    CoopRuleRunner runner;
    CoopRuleContext context;
    WaterMain() {
        hotboxes.boxes.push_back(coop_box(8, 139949, {54, 35, 3.2f}, {56, 38, 5}));
        context.player = {45, 36.75f, 3.2f, 1};
        context.free = true;
        context.task_number = 1;
    }
    // Moves the frame number on before stepping, so each call is a new frame. The Triangle state
    // is given as held or not; the runner itself must tell a fresh press from one held on.
    CoopRuleStep step(const CoopPoint& partner, bool triangle) {
        context.triangle_held = triangle;
        ++context.frame;
        return tovik::coop_rule_runner_step(runner, rules, context, hotboxes, graph, partner, 3.0f,
                                            kAnyPoint);
    }
};

TEST(CoopRuleRunner, PromptedThenStartedOnAFreshTriangleAndDoneInsideTheBox) {
    WaterMain level;
    const CoopPoint waiting{40, 36.75f, 3.2f, 1};
    CoopRuleStep step = level.step(waiting, false);
    // The 0 is the index of the offered rule, not "none". These results are optionals, and
    // EXPECT_FALSE on one means that it is empty.
    EXPECT_EQ(step.prompt, 0u);
    EXPECT_FALSE(step.started);
    EXPECT_FALSE(level.step(waiting, false).prompt);  // shown once
    step = level.step(waiting, true);
    EXPECT_EQ(step.started, 0u);
    EXPECT_TRUE(step.hide_prompt);
    EXPECT_EQ(step.box.route_node, 0);
    // Holding Triangle on: no second start.
    step = level.step(waiting, true);
    EXPECT_FALSE(step.started);
    EXPECT_FALSE(step.box.waypoint);
    step = level.step({52.2f, 36.75f, 3.2f, 1}, true);
    ASSERT_TRUE(step.box.waypoint);
    // The waypoint lies 0.3 inside the box's near face: 54 + 0.3 = 54.3. It is given once the
    // partner is close to node 0 at x = 52.
    EXPECT_FLOAT_EQ((*step.box.waypoint)[0], 54.3f);
    level.runner.trip.report_move(2);
    step = level.step({54.5f, 36.75f, 3.5f, 1}, false);
    EXPECT_EQ(step.done, 0u);
    EXPECT_EQ(step.box.entered, 0u);
    EXPECT_FALSE(level.runner.active);
    EXPECT_EQ(level.runner.done_rules, std::vector<std::uint64_t>{0});
    EXPECT_EQ(level.runner.cooldown, 90);
    EXPECT_FALSE(level.runner.held_box);
    // Not a once rule: offered again.
    EXPECT_EQ(level.step(waiting, false).prompt, 0u);
}

TEST(CoopRuleRunner, CancelledWhenTheBoxStopsBeingUsable) {
    WaterMain level;
    // Triangle is down in the very first frame, and that counts as a fresh press: no earlier
    // prompt frame is needed.
    level.step({40, 36.75f, 3.2f, 1}, true);
    ASSERT_TRUE(level.runner.active);
    level.hotboxes.boxes[0].enabled = 0;
    const CoopRuleStep step = level.step({40, 36.75f, 3.2f, 1}, false);
    EXPECT_EQ(step.cancelled, 0u);
    EXPECT_EQ(step.box.left, 0u);
    EXPECT_FALSE(level.runner.active);
    // Away from the area nothing is offered, and the prompt is not hidden twice.
    level.context.player = {0, 0, 0, 1};
    EXPECT_FALSE(level.step({40, 36.75f, 3.2f, 1}, false).hide_prompt);
}

TEST(CoopRuleRunner, StalledAfterThreeHundredFramesWithoutProgress) {
    WaterMain level;
    // A copy, because the level's rules are const and this test has to turn the stall check on.
    std::vector<CoopCommandRule> rules = level.rules;
    rules[0].stall_check = 1;
    const CoopPoint stuck{40, 36.75f, 3.2f, 1};
    level.context.triangle_held = true;
    level.context.frame = 10;
    tovik::coop_rule_runner_step(level.runner, rules, level.context, level.hotboxes, level.graph, stuck,
                                 3.0f, kAnyPoint);
    std::vector<std::uint32_t> stalled;
    for (std::uint32_t frame = 11; frame <= 620; ++frame) {
        level.context.frame = frame;
        const CoopRuleStep step = tovik::coop_rule_runner_step(level.runner, rules, level.context,
                                                               level.hotboxes, level.graph, stuck,
                                                               3.0f, kAnyPoint);
        if (step.stalled) stalled.push_back(frame);
    }
    // The rule starts at frame 10, so the first stall is at 10 + 300 = 310. The count then begins
    // again from there, giving 310 + 300 = 610.
    EXPECT_EQ(stalled, (std::vector<std::uint32_t>{310, 610}));
    // One that keeps moving is never stalled.
    CoopRuleRunner moving;
    // The new runner has seen no press yet, so Triangle still held from above is fresh to it.
    level.context.frame = 10;
    tovik::coop_rule_runner_step(moving, rules, level.context, level.hotboxes, level.graph, stuck, 3.0f,
                                 kAnyPoint);
    for (std::uint32_t frame = 11; frame <= 620; ++frame) {
        level.context.frame = frame;
        // Swings between x = 40 on even frames and 38.5 on odd ones. That counts as moving even
        // though the partner never gets nearer to the box at x = 54.
        const CoopPoint at{40 - 1.5f * static_cast<float>(frame % 2), 36.75f, 3.2f, 1};
        EXPECT_FALSE(tovik::coop_rule_runner_step(moving, rules, level.context, level.hotboxes,
                                                  level.graph, at, 3.0f, kAnyPoint)
                         .stalled);
    }
}

// Two switches: the partner at switch B waits until switch A's box stops
// being usable; the climb at the buddy box needs a kneeling agent.
struct Switches {
    HotboxRegistry hotboxes;
    NpcNodeGraph graph;
    std::vector<CoopCommandRule> rules;
    CoopRuleRunner runner;
    CoopRuleContext context;
    // The graph stays empty, so no node can lead the partner; the tests put it straight into the
    // boxes. Rules name a box by its identifier, while the runner's results give its index in this
    // list: 1123038 is box 2.
    Switches() {
        hotboxes.boxes.push_back(coop_box(8, 1123036, {0, 0, 0}, {2, 2, 2}));
        hotboxes.boxes.push_back(coop_box(8, 1123035, {10, 0, 0}, {12, 2, 2}));
        hotboxes.boxes.push_back(coop_box(12, 1123038, {20, 0, 0}, {22, 2, 2}, true));
        rules.push_back(tovik::coop_command_rule_defaults(1, 1123036, "Partner: at switch B",
                                                          "Partner: switch B pressed", "switch B"));
        rules[0].other_switch_boxes = {1123035};
        rules[0].minimum_tasks_partners = 0;
        rules.push_back(tovik::coop_command_rule_defaults(1, 1123038, "Partner: climbing", std::nullopt,
                                                          "buddy box B"));
        rules[1].kind = 2;
        rules[1].trigger_flag = 5;
        rules[1].minimum_tasks_partners = 0;
        context.free = true;
        context.task_number = 1;
    }
    CoopRuleStep step(const CoopPoint& partner) {
        ++context.frame;
        return tovik::coop_rule_runner_step(runner, rules, context, hotboxes, graph, partner, 3.0f,
                                            kAnyPoint);
    }
};

TEST(CoopRuleRunner, WaitsForItsCueOnceThenCompletes) {
    Switches level;
    const CoopPoint at_b{1, 1, 0.5f, 1};
    // Needs the partner in the area: started with no press, and already inside.
    const CoopRuleStep first = level.step(at_b);
    EXPECT_EQ(first.started, 0u);
    EXPECT_EQ(first.waiting_for_cue, 0u);
    // Only the report stops here; the rule stays active and ends when the cue comes.
    EXPECT_FALSE(level.step(at_b).waiting_for_cue);  // reported once
    // Box 1 is switch A, the cue box named in rule 0.
    level.hotboxes.boxes[1].enabled = 0;
    const CoopRuleStep step = level.step(at_b);
    EXPECT_EQ(step.done, 0u);
    EXPECT_EQ(level.runner.done_rules, std::vector<std::uint64_t>{0});
    // A once rule is never offered again; the climb waits for its flag.
    EXPECT_FALSE(level.step(at_b).started);
    // Without this callback the climb could not start, as the step before shows. The flag is noted
    // in seen_flags when the rule starts.
    level.context.trigger_flag_test = [](std::uint32_t flag) { return flag == 5; };
    EXPECT_EQ(level.step({21, 1, 0.5f, 1}).started, 1u);
    EXPECT_EQ(level.runner.seen_flags, std::vector<std::uint32_t>{5});
    // No kneel test: the climb never completes.
    for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(level.step({21, 1, 0.5f, 1}).done);
    // The test is asked with the box's index, 2, and not with its identifier.
    level.context.kneel_test = [](std::uint64_t box) { return box == 2; };
    const CoopRuleStep climbed = level.step({21, 1, 0.5f, 1});
    EXPECT_EQ(climbed.done, 1u);
    // The climb leaves its box held after it is done, unlike the water main rule, which leaves
    // held_box empty.
    EXPECT_EQ(level.runner.held_box, 2u);
    EXPECT_EQ(level.runner.last_kind, 2);
}

TEST(CoopRuleRunner, RoleSeekingWaitsOutTheCooldownAndAMissingCueBoxIsAnError) {
    Switches level;
    // Lets the rule start while the partner is far from its box, so that the cooldown is all that
    // delays it. The climb stays out because no flag test is set.
    level.rules[0].needs_partner_in_area = 0;
    level.context.role_seeking = true;
    level.runner.cooldown = 2;
    const CoopPoint away{50, 50, 0, 1};
    // The cooldown of 2 uses up two frames, this one and the next, and the rule starts in the
    // third without any press.
    EXPECT_FALSE(level.step(away).started);
    EXPECT_FALSE(level.step(away).started);
    EXPECT_EQ(level.runner.cooldown, 0);
    CoopRuleStep step = level.step(away);
    EXPECT_EQ(step.started, 0u);
    EXPECT_FALSE(step.no_task_open);
    // Drops the rule that is still active, so that the next step starts it afresh and meets the
    // bad cue box.
    level.runner = {};
    level.rules[0].other_switch_boxes = {999};
    // The cue is checked in the frame the partner starts inside the box.
    EXPECT_EQ(error_of([&] { level.step({1, 1, 0.5f, 1}); }),
              "Coop command rule (port-only, 132uk6c): cue box 999 is not in the level's box world");
    // With no rule left to take, role seeking reports no task open.
    Switches idle;
    idle.rules.clear();
    idle.context.role_seeking = true;
    EXPECT_TRUE(idle.step(away).no_task_open);
}

}  // namespace
}  // namespace coop_rule_runner_test
