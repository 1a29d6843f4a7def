/*
 * Tests the team task that defends TORONTO1's power supply: its lookup and post assignment as
 * plain calls, its state machine on bare frame numbers, and a whole run on a small node graph. In
 * the run the task code posts commands into the slots, and the test plays the partners: take()
 * turns a command into orders and arrive() puts the partner somewhere, before the next frame()
 * lets the task look again. Log text and tickers pile up in PowerSupply, so a test empties the
 * stream before the part it wants to compare.
 */
#include "coop_team_tasks.h"

#include <gtest/gtest.h>

#include <sstream>

#include "coop_test_level.h"
#include "error_text.h"

namespace coop_team_tasks_test {
namespace {

using tovik::CoopPartnerOrders;
using tovik::CoopRunningTeamTask;
using tovik::CoopTeamTaskState;
using tovik::test::coop_point;
using tovik::test::CoopTestLevel;
using tovik::test::error_of;

using Posts = std::array<std::optional<std::size_t>, 3>;

// The level, the event name with its exact case and a count of at least two partners must all
// match, or there is no task.
TEST(CoopTeamTask, OnlyProtectPowerOnTorontoOneWithTwoOrThreePartners) {
    EXPECT_FALSE(tovik::coop_team_task_for("TORONTO1", 1, "ProtectPower").has_value());
    EXPECT_FALSE(tovik::coop_team_task_for("TORONTO2", 3, "ProtectPower").has_value());
    EXPECT_FALSE(tovik::coop_team_task_for("TORONTO1", 3, "protectpower").has_value());
    const auto task = tovik::coop_team_task_for("TORONTO1", 2, "ProtectPower");
    ASSERT_TRUE(task.has_value());
    EXPECT_EQ(task->name, "defend the power supply");
    EXPECT_EQ(task->objective, 5);
    EXPECT_EQ(task->position_frames, 450);
    EXPECT_EQ(task->clock_frames, 4500);
    // Three posts are listed even for two partners. ASSERT stops the test here, since index 2 is
    // read next.
    ASSERT_EQ(task->posts.size(), 3u);
    EXPECT_EQ(task->posts[2].node_id, 136727);
    EXPECT_EQ(task->posts[2].name, "south-east, under the saboteurs' walkway");
    EXPECT_EQ(task->description,
              "TORONTO1's scan defence: the partners hold the power supply 140518's east and west "
              "sides while objective 5 uploads");
}

// The result is indexed by partner and holds post indices. With roles {3, 1, 2} follow takes post
// 2 and cover post 1, and hold, which no post prefers, gets the remaining post 0.
TEST(CoopTeamTask, PostsGoByPreferredRoleThenInOrder) {
    const auto posts = tovik::coop_team_task_for("TORONTO1", 3, "ProtectPower")->posts;
    EXPECT_EQ(tovik::coop_assign_posts(posts, {0, 1, 3}), (Posts{0, 1, 2}));
    EXPECT_EQ(tovik::coop_assign_posts(posts, {0, 1}), (Posts{0, 1, std::nullopt}));
    EXPECT_EQ(tovik::coop_assign_posts(posts, {2, 2, 2}), (Posts{0, 1, 2}));
    EXPECT_EQ(tovik::coop_assign_posts(posts, {3, 1, 2}), (Posts{2, 1, 0}));
    // A fourth role finds no post and no place in the three-entry result.
    EXPECT_EQ(tovik::coop_assign_posts(posts, {0, 1, 3, 2}), (Posts{0, 1, 2}));
}

// The last two arguments say whether everyone is in position and whether the objective is decided.
// Events: 1 in position, 2 started without everyone, 3 objective decided, 4 clock run out, 0
// nothing new.
TEST(CoopTeamTask, TheStateMachine) {
    const auto task = *tovik::coop_team_task_for("TORONTO1", 2, "ProtectPower");
    CoopTeamTaskState s;
    // Before a start the state ignores even two true flags.
    EXPECT_EQ(tovik::coop_team_task_step(s, task, 5, true, true), 0);
    tovik::coop_team_task_start(s, 100);
    // Positioning may last 450 frames from frame 100, so 549 is the last quiet frame and 550
    // starts the clock regardless. The clock then runs 4500 frames, from 550 to 5050.
    EXPECT_EQ(tovik::coop_team_task_step(s, task, 549, false, false), 0);
    EXPECT_EQ(tovik::coop_team_task_step(s, task, 550, false, false), 2);
    EXPECT_EQ(s.clock_start_frame, 550);
    EXPECT_EQ(tovik::coop_team_task_step(s, task, 5049, true, false), 0);
    EXPECT_EQ(tovik::coop_team_task_step(s, task, 5050, true, false), 4);
    EXPECT_EQ(s.state, 3);
    EXPECT_EQ(s.end_frame, 5050);
    EXPECT_EQ(tovik::coop_team_task_step(s, task, 5051, true, true), 0);

    // A finished state can be started again; nothing else resets it here.
    tovik::coop_team_task_start(s, 10);
    EXPECT_EQ(tovik::coop_team_task_step(s, task, 11, true, false), 1);
    tovik::coop_team_task_start(s, 10);
    // A decided objective ends the task even while the partners are still taking their posts.
    EXPECT_EQ(tovik::coop_team_task_step(s, task, 12, false, true), 3);
    EXPECT_EQ(s.last_event, 3);

    auto no_clock = task;
    // Zero means no time limit, so frame 100000 still yields no event.
    no_clock.clock_frames = 0;
    tovik::coop_team_task_start(s, 0);
    tovik::coop_team_task_step(s, no_clock, 1, true, false);
    EXPECT_EQ(tovik::coop_team_task_step(s, no_clock, 100000, true, false), 0);

    EXPECT_STREQ(tovik::coop_team_task_event_name(2), "started without everyone in position");
    EXPECT_EQ(error_of([] { tovik::coop_team_task_event_name(5); }),
              "Coop team task: unknown event");
}

// TORONTO1's three post nodes with a neighbour each; the partners' orders
// are moved by hand as the partner step would.
struct PowerSupply {
    CoopTestLevel level;
    std::vector<CoopPartnerOrders> orders;
    // Each entry points into orders, so orders may not be resized after the constructor, and a
    // copied PowerSupply would still point at the old one's orders.
    std::vector<tovik::CoopTeamPartner> partners;
    std::optional<CoopRunningTeamTask> running;
    tovik::CoopCommandSlots slots;
    std::vector<std::string> tickers;
    std::ostringstream out;

    explicit PowerSupply(std::vector<std::uint8_t> roles) : orders(roles.size()) {
        // Graph indices follow the order of these calls: 136726 becomes node 1, 136733 node 2 and
        // 136727 node 3. The tests rely on them.
        level.add_node(-590, 0, 0, 1);
        level.add_node(-603.75f, -5.07f, 2, 136726);
        level.add_node(-627.14f, -5.06f, 2, 136733);
        level.add_node(-603.79f, -13.15f, 2, 136727);
        for (std::size_t i = 0; i < roles.size(); ++i) {
            orders[i].role = roles[i];
            partners.push_back({&orders[i], coop_point(-590, 0, 2)});
        }
    }
    bool start(std::int32_t frame, const std::string& event = "ProtectPower") {
        return tovik::coop_start_team_task(running, "TORONTO1", event, level.graph, partners, frame,
                                           slots, ticker(), out);
    }
    void frame(std::int32_t f, std::vector<std::int32_t> decided = {}) {
        tovik::coop_team_task_frame(running, level.graph, partners, f, decided, slots, ticker(),
                                    out);
    }
    // The partner step takes the command and, later, reaches the node.
    void take(std::size_t i) {
        // A failed ASSERT leaves take() only; the calling test goes on.
        ASSERT_TRUE(slots[i].has_value());
        tovik::coop_apply_order(orders[i], slots[i]->order, 0, slots[i]->node);
        // Written after the order is applied, because an order can reset guards_post, as regroup
        // does.
        orders[i].guards_post = slots[i]->team_post;
        slots[i].reset();
    }
    void arrive(std::size_t i, tovik::NpcVec4 at) {
        orders[i].goto_over = 1;
        partners[i].position = at;
    }
    std::function<void(const std::string&)> ticker() {
        // The lambda holds this, so the PowerSupply has to stay where it is while the callback is
        // in use.
        return [this](const std::string& t) { tickers.push_back(t); };
    }
};

TEST(CoopTeamTask, DefendingThePowerSupply) {
    PowerSupply p({0, 1, 3});
    // A foreign event must leave running empty, or the real start below would be refused.
    EXPECT_FALSE(p.start(1000, "SomethingElse"));
    ASSERT_TRUE(p.start(1000));
    EXPECT_EQ(
        p.out.str(),
        "Coop team task (port-only, 132pw5) \"defend the power supply\" starts at frame 1000 "
        "(\"ProtectPower\"): partner 1 (tasks) east of the power supply node 136726, partner "
        "2 (cover) west of the power supply node 136733, partner 3 (follow) south-east, under "
        "the saboteurs' walkway node 136727; in position within 450 frames, then 4500 frames "
        "or objective 5\n");
    EXPECT_EQ(p.tickers, (std::vector<std::string>{"Team: defend the power supply"}));
    ASSERT_TRUE(p.slots[1].has_value());
    EXPECT_EQ(p.slots[1]->order, 2);
    EXPECT_EQ(p.slots[1]->node, 2);
    EXPECT_EQ(p.slots[1]->team_post, 1);
    EXPECT_TRUE(tovik::coop_holds_team_post(p.running, 2));
    for (std::size_t i = 0; i < 3; ++i) p.take(i);
    p.out.str("");

    p.frame(1001);
    EXPECT_EQ(p.out.str(), "");
    // Partner 1 stops within a unit of its node and counts as at its post. Partner 2 stops 4 units
    // east of its own (-623.14 against -627.14), which is reported as holding short but still
    // counts as in position.
    p.arrive(0, coop_point(-603, -5, 2));
    p.arrive(1, coop_point(-623.14f, -5.06f, 2));
    p.frame(1100);
    // Partner 3 is sent elsewhere by the player and no longer counts.
    p.running->left[2] = true;
    p.frame(1101);
    EXPECT_EQ(p.out.str(),
              "Coop team task (port-only, 132pw5) at frame 1100: partner 1 is at its post (east of "
              "the power supply)\n"
              "Coop team task (port-only, 132pw5) at frame 1100: partner 2 holds 4 short of its "
              "post (west of the power supply; no route there) at (-623.14, -5.06, 2)\n"
              "Coop team task (port-only, 132pw5) \"defend the power supply\" at frame 1101: in "
              "position after 101 frames; its clock runs 4500 frames\n");
    EXPECT_EQ(p.tickers.back(), "Team in position");
    EXPECT_FALSE(tovik::coop_holds_team_post(p.running, 2));

    // A partner pulled off its post by a role is sent back.
    tovik::coop_apply_order(p.orders[0], tovik::kCoopOrderFollow, 0, -1);
    p.out.str("");
    // The follow order took partner 1 off its post, and this frame answers with a fresh command in
    // slot 0, which take() then needs.
    p.frame(1200);
    EXPECT_EQ(
        p.out.str(),
        "Coop team task (port-only, 132pw5) at frame 1200: partner 1 goes back to its post\n");
    p.take(0);
    p.arrive(0, coop_point(-603, -5, 2));

    p.out.str("");
    // The list holds the decided objectives, and 5 is the task's. The clock started at frame 1101,
    // so 2000 gives 899 frames.
    p.frame(2000, {4, 5});
    EXPECT_EQ(p.out.str(),
              "Coop team task (port-only, 132pw5) \"defend the power supply\" at frame 2000: its "
              "objective decided after 899 frames on the clock; the posted partners regroup\n");
    EXPECT_EQ(p.tickers.back(), "Team task done");
    ASSERT_TRUE(p.slots[0].has_value());
    // Order 3 is regroup. Each posted partner gets its own role back with it, while partner 3, who
    // left the task, gets no command.
    EXPECT_EQ(p.slots[0]->order, 3);
    EXPECT_EQ(p.slots[1]->order, 3);
    EXPECT_EQ(p.slots[1]->addressee, 1u);
    EXPECT_EQ(p.slots[1]->role, std::optional<std::uint8_t>(1));
    EXPECT_FALSE(p.slots[2].has_value());
    // An over task lets a new one start.
    EXPECT_TRUE(p.start(3000));
}

TEST(CoopTeamTask, TwoPartnersAndAMissingPostNode) {
    PowerSupply p({0, 1});
    ASSERT_TRUE(p.start(10));
    EXPECT_EQ(p.running->post, (Posts{0, 1, std::nullopt}));
    p.take(0);
    p.take(1);
    // Positioning that never completes starts the clock after exactly 450 frames.
    p.out.str("");
    // Start 10 plus 450 frames is 460, so 459 must stay silent.
    p.frame(459);
    EXPECT_EQ(p.out.str(), "");
    p.frame(460);
    EXPECT_EQ(
        p.out.str(),
        "Coop team task (port-only, 132pw5) \"defend the power supply\" at frame 460: "
        "started without everyone in position after 450 frames; its clock runs 4500 frames\n");

    PowerSupply moved({0, 1});
    // Node 136733 moves by just 0.14, from -5.06 to -5.2. Its id still matches, but the start has
    // to fail on the place.
    moved.level.graph.nodes[2].position[1] = -5.2f;
    EXPECT_EQ(error_of([&] { moved.start(10); }),
              "Coop team task \"defend the power supply\": post node 136733 is not in the level's "
              "Nav graph at its place");
}

}  // namespace
}  // namespace coop_team_tasks_test
