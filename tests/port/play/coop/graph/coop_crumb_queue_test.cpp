/*
 * Checks how the partner's queue of crumbs fills and empties, and how it is followed frame by
 * frame. A push adds a crumb at the back; a step takes the front one, sends it through the host's
 * MoveToNode and then watches for arrival, a stall, a timeout or a return to the player. The
 * Follower fixture keeps the level, queue, current goal and log across steps, and its host
 * callbacks record their calls so that tests can compare the order.
 */
#include "coop_crumb_queue.h"

#include <gtest/gtest.h>

#include <sstream>

#include "coop_test_level.h"
#include "error_text.h"

namespace coop_crumb_queue_test {
namespace {

using tovik::CoopCrumb;
using tovik::CoopCrumbQueue;
using tovik::CoopLinkType;
using tovik::CoopPartnerTuning;
using tovik::NpcVec4;
using tovik::test::coop_point;
using tovik::test::CoopTestLevel;

// nodes must not be empty, because start and goal are read with front() and back().
CoopCrumb queue_crumb(CoopLinkType kind, std::vector<std::int32_t> nodes) {
    CoopCrumb c;
    c.kind = kind;
    c.nodes = nodes;
    c.start_node = nodes.front();
    c.goal_node = nodes.back();
    return c;
}

// What a push adds to remembered depends on the kind: a crawl adds its two ends, 4 and 7, a walk
// bridge adds nothing, and a climb adds its nodes except those already there, so 7 is not
// repeated.
TEST(CoopCrumbQueue, PushRemembersByKindAndKeepsEight) {
    const CoopPartnerTuning tuning;
    CoopCrumbQueue q;
    q.push(tuning, queue_crumb(CoopLinkType::crawl, {4, 5, 6, 7}));
    EXPECT_EQ(q.remembered, (std::vector<std::int32_t>{4, 7}));
    q.push(tuning, queue_crumb(CoopLinkType::walk_bridge, {8, 9}));
    EXPECT_EQ(q.remembered, (std::vector<std::int32_t>{4, 7}));
    q.push(tuning, queue_crumb(CoopLinkType::climb, {7, 10, 11}));
    EXPECT_EQ(q.remembered, (std::vector<std::int32_t>{4, 7, 10, 11}));
    // That makes nine pushes against a max_pending of 8, so the oldest crumb, the crawl, falls out
    // and counts as given up.
    for (int k = 0; k < 6; ++k) q.push(tuning, queue_crumb(CoopLinkType::drop, {20 + k, 30 + k}));
    EXPECT_EQ(q.crumbs.size(), 8u);
    EXPECT_EQ(q.given_up, 1);
    EXPECT_EQ(q.queued, 9);
    EXPECT_EQ(q.crumbs.front().kind, CoopLinkType::walk_bridge);

    // Node 35 is the goal of the last drop, {25, 35}. Retargeting appends 40 to its nodes and
    // makes it the goal; no crumb has goal 99, so the next call returns false.
    EXPECT_TRUE(q.retarget(35, 40));
    EXPECT_FALSE(q.retarget(99, 41));
    EXPECT_EQ(q.crumbs.back().goal_node, 40);
    EXPECT_EQ(q.crumbs.back().nodes, (std::vector<std::int32_t>{25, 35, 40}));
    EXPECT_EQ(q.remembered.back(), 41);  // remembered whatever happened
    EXPECT_EQ(q.pop_front()->kind, CoopLinkType::walk_bridge);
    // pop_front counts its crumb as given up too: one from the overflow, one from this pop.
    // clear() uses the separate cleared counter for the remaining 7.
    EXPECT_EQ(q.given_up, 2);
    EXPECT_EQ(q.clear(), 7u);
    EXPECT_EQ(q.cleared, 7);
    EXPECT_FALSE(q.pop_front().has_value());
}

// One partner following a queue over a level whose goal node sits at
// (20, 0, 0), with a host that records what the step asked.
struct Follower {
    CoopTestLevel level;
    CoopPartnerTuning tuning;
    CoopCrumbQueue queue;
    // -1 stands for no goal. A send sets it to the crumb's goal node, and an arrival, a give-up or
    // a clear puts it back.
    std::int32_t current_goal = -1;
    std::ostringstream out;
    std::vector<std::string> calls;
    tovik::CoopCrumbPartnerHost host;
    tovik::CoopBreadcrumbHost tests;
    std::int32_t start = -1, goal = -1;

    Follower() {
        // The nodes get indices 0 and 1 and ids 500 and 501. Host calls name a node by index, as
        // in "move 1", while log lines show the id.
        start = level.add_node(0, 0, 0, 500);
        goal = level.add_node(20, 0, 0, 501);
        level.link(start, goal);
        tests = level.host();
        // The callbacks capture this, so a copied or moved Follower would go on recording into the
        // first object.
        host.release_hold = [this] { calls.push_back("release"); };
        host.set_travel_speed = [this](float d) {
            calls.push_back("speed " + std::to_string(int(d)));
        };
        host.move_to_node = [this](std::int32_t n) {
            calls.push_back("move " + std::to_string(n));
            return 1;
        };
        host.set_route_goal = [this](std::int32_t n) {
            calls.push_back("goal " + std::to_string(n));
        };
        host.reset_follow = [this] { calls.push_back("reset follow"); };
        host.reseat_route_start = [this](const std::string& why) {
            calls.push_back("reseat " + why);
        };
        host.route_start = [] { return 0; };
    }
    // Runs one follow-up with the player fixed at (30, 0, 0). In these tests it returns true while
    // a crumb is sent or kept, and false once an arrival or a clear has emptied the queue.
    bool step(std::uint32_t frame, NpcVec4 partner, bool with_player = false, bool blocked = false,
              bool busy = false) {
        const tovik::CoopBreadcrumbGraph g{level.graph, 0, 0, tuning, tests};
        tovik::CoopCrumbFollowFrame now;
        now.frame = frame;
        now.partner = partner;
        now.player = coop_point(30, 0, 0);
        now.with_player = with_player;
        now.blocked = blocked;
        now.busy = busy;
        now.first_partner = true;
        now.script_npc = 7;
        return tovik::coop_follow_breadcrumbs({&queue, &current_goal}, g, now, host, out);
    }
};

TEST(CoopCrumbFollowUp, AStalledPartnerIsSentAgainTwiceThenGivesUp) {
    Follower f;
    f.queue.push(f.tuning, queue_crumb(CoopLinkType::climb, {f.start, f.goal}));
    EXPECT_TRUE(f.step(100, coop_point(0, 0, 0)));
    EXPECT_EQ(f.out.str(),
              "Coop breadcrumbs (port-only) MoveToNode(7, 501 at (20, 0, 0)) = 1 at frame 100: the "
              "climb crumb; partner (0, 0, 0)\n");
    // The order matters: the hold is released and the speed set before the move. The speed
    // callback gets 30, which is the distance to the player, not the 20 to the goal.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"release", "speed 30", "move 1", "goal 1"}));
    EXPECT_EQ(f.current_goal, f.goal);
    f.out.str("");
    // 0.4 is below progress_distance, 0.5, so the partner counts as standing still. Frames 101 to
    // 249 stay silent, and 100 + 150 = 250 brings the first resend.
    for (std::uint32_t frame = 101; frame < 250; ++frame) f.step(frame, coop_point(0.4f, 0, 0));
    EXPECT_EQ(f.out.str(), "");
    f.step(250, coop_point(0.4f, 0, 0));
    EXPECT_EQ(f.out.str(),
              "Coop breadcrumbs (port-only) MoveToNode(7, 501 at (20, 0, 0)) = 1 at frame 250: the "
              "climb crumb (sent again: stalled); partner (0.4, 0, 0)\n");
    f.out.str("");
    for (std::uint32_t frame = 251; frame <= 400; ++frame) f.step(frame, coop_point(0.4f, 0, 0));
    EXPECT_EQ(f.queue.crumbs.front().resends, 2u);
    f.out.str("");
    f.calls.clear();
    // The second resend came at 400 and used up max_resends, so the stall at 400 + 150 = 550 ends
    // the crumb without another move.
    for (std::uint32_t frame = 401; frame <= 550; ++frame) f.step(frame, coop_point(0.4f, 0, 0));
    EXPECT_EQ(f.out.str(),
              "Coop breadcrumbs (port-only): the climb crumb (goal 501) given up at frame 550 (2 "
              "resends): 0 typed links disabled; partner (0.4, 0, 0)\n");
    EXPECT_EQ(f.calls, (std::vector<std::string>{"reset follow", "reseat the crumb was given up"}));
    EXPECT_EQ(f.current_goal, -1);
    EXPECT_TRUE(f.queue.crumbs.empty());
    EXPECT_EQ(f.queue.given_up, 1);
}

TEST(CoopCrumbFollowUp, AMovingPartnerTimesOutAfterTwelveHundredFollowUps) {
    Follower f;
    f.level.one_way(f.start, f.goal, tovik::kCoopClimbLink);
    f.queue.push(f.tuning, queue_crumb(CoopLinkType::climb, {f.start, f.goal}));
    f.step(1, coop_point(0, 0, 0));
    float x = 0;
    // Blocked frames do not count.
    for (std::uint32_t frame = 2; frame <= 50; ++frame)
        f.step(frame, coop_point(x, 5, 0), false, true);
    for (std::uint32_t frame = 51; frame <= 1250; ++frame) {
        // Each 0.6 move exceeds the 0.5 progress limit, so no stall builds up, and x returns to 0
        // after passing 8, which keeps the partner away from the goal at x = 20. The 1200
        // unblocked frames from 51 to 1250 count toward the timeout alone.
        x = x > 8 ? 0 : x + 0.6f;
        f.step(frame, coop_point(x, 5, 0));
    }
    EXPECT_EQ(f.queue.crumbs.size(), 1u);
    EXPECT_EQ(f.queue.crumbs.front().frames_since_sent, 1200u);
    f.out.str("");
    // A count of exactly 1200 is still allowed: the crumb outlives frame 1251 and is given up at
    // 1252.
    f.step(1251, coop_point(1, 5, 0));
    f.step(1252, coop_point(2, 5, 0));
    EXPECT_TRUE(f.queue.crumbs.empty());
    EXPECT_EQ(f.out.str(),
              "Coop breadcrumbs (port-only): the climb crumb (goal 501) given up at frame 1252 (0 "
              "resends): 1 typed links disabled; partner (2, 5, 0)\n");
}

TEST(CoopCrumbFollowUp, ABusyPartnerAtTheGoalArrivesOnlyAfterwards) {
    Follower f;
    f.queue.push(f.tuning, queue_crumb(CoopLinkType::ladder, {f.start, f.goal}));
    f.step(10, coop_point(0, 0, 0));
    f.out.str("");
    // The partner is already within the arrival limits: sqrt(2), about 1.41, of 1.5 across and 0.9
    // of 1.0 in height. While it is blocked and busy the crumb stays, and the same position counts
    // one frame later.
    EXPECT_TRUE(f.step(20, coop_point(19, 1, 0.9f), false, true, true));
    EXPECT_EQ(f.queue.crumbs.size(), 1u);
    EXPECT_FALSE(f.step(21, coop_point(19, 1, 0.9f)));
    EXPECT_EQ(f.out.str(),
              "Coop breadcrumbs (port-only): the partner followed the ladder at frame 21 (crumb "
              "goal 501, 11 frames after its MoveToNode): partner (19, 1, 0.9)\n");
    EXPECT_EQ(f.current_goal, -1);
    EXPECT_EQ(f.queue.arrived, 1);
}

TEST(CoopCrumbFollowUp, BackWithThePlayerClearsEverythingInOneLine) {
    Follower f;
    for (int k = 0; k < 3; ++k)
        f.queue.push(f.tuning, queue_crumb(CoopLinkType::drop, {f.start, f.goal}));
    f.step(5, coop_point(0, 0, 0));
    f.out.str("");
    // Blocked, the partner keeps its crumbs even beside the player.
    EXPECT_TRUE(f.step(6, coop_point(0, 0, 0), true, true));
    EXPECT_FALSE(f.step(7, coop_point(0, 0, 0), true));
    EXPECT_EQ(f.out.str(),
              "Coop breadcrumbs (port-only): 3 pending cleared at frame 7 (the partner is with the "
              "player)\n");
    EXPECT_EQ(f.current_goal, -1);
    EXPECT_EQ(f.queue.cleared, 3);

    f.queue.push(f.tuning, queue_crumb(CoopLinkType::drop, {f.start, f.goal}));
    f.current_goal = f.goal;
    f.out.str("");
    tovik::coop_clear_pending_crumbs(f.queue, f.current_goal, "the partner respawned", f.out);
    // The queue is empty by now, and clearing an empty queue prints nothing.
    tovik::coop_clear_pending_crumbs(f.queue, f.current_goal, "the partner respawned", f.out);
    EXPECT_EQ(f.out.str(),
              "Coop breadcrumbs (port-only): 1 pending cleared (the partner respawned)\n");
    EXPECT_EQ(f.current_goal, -1);
}

TEST(CoopCrumbFollowUp, NoRouteDropsTheFrontCrumbOnlyForItsGoal) {
    Follower f;
    std::int32_t dead_end = -1;
    f.queue.push(f.tuning, queue_crumb(CoopLinkType::walk_bridge, {f.start, f.goal}));
    f.queue.push(f.tuning, queue_crumb(CoopLinkType::climb, {f.start, f.goal}));
    f.step(5, coop_point(0, 0, 0));
    f.calls.clear();
    // A report for a node other than the current goal is not about the front crumb, so it returns
    // false and drops nothing.
    EXPECT_FALSE(tovik::coop_crumb_no_route({&f.queue, &f.current_goal}, f.start, 6, dead_end,
                                            f.host, f.out));
    EXPECT_TRUE(tovik::coop_crumb_no_route({&f.queue, &f.current_goal}, f.goal, 6, dead_end, f.host,
                                           f.out));
    EXPECT_EQ(dead_end, 0);
    EXPECT_EQ(f.current_goal, -1);
    // Dropping a walk bridge leaves the route start alone. The climb below is reseated first and
    // its follow state reset afterwards.
    EXPECT_EQ(f.calls, (std::vector<std::string>{"reset follow"}));
    f.step(7, coop_point(0, 0, 0));
    f.calls.clear();
    EXPECT_TRUE(tovik::coop_crumb_no_route({&f.queue, &f.current_goal}, f.goal, 8, dead_end, f.host,
                                           f.out));
    EXPECT_EQ(f.calls, (std::vector<std::string>{"reseat no route to the crumb", "reset follow"}));
    EXPECT_NE(f.out.str().find("Coop breadcrumbs (port-only): no route to the walk bridge crumb at "
                               "frame 6: dropped\n"),
              std::string::npos);
    EXPECT_NE(
        f.out.str().find(
            "Coop breadcrumbs (port-only): no route to the climb crumb at frame 8: dropped\n"),
        std::string::npos);
}

TEST(CoopCrumbFollowUp, AMissingQueueOrABadGoalIsRefused) {
    Follower f;
    const tovik::CoopBreadcrumbGraph g{f.level.graph, 0, 0, f.tuning, f.tests};
    tovik::CoopCrumbFollowFrame now;
    EXPECT_EQ(tovik::test::error_of([&] {
                  tovik::coop_follow_breadcrumbs({nullptr, &f.current_goal}, g, now, f.host, f.out);
              }),
              "Coop breadcrumbs: the partner's crumb queue is missing");
    tovik::CoopBreadcrumbRecorder recorder;
    EXPECT_EQ(tovik::test::error_of([&] {
                  tovik::coop_record_breadcrumbs(recorder, g, tovik::CoopPlayerSample{}, {}, f.out);
              }),
              "Coop breadcrumbs: the partner's crumb queue is missing");
    // push takes the goal index unchecked. Node 9 is not in the two-node level, and the error
    // comes when the step looks the goal up.
    f.queue.push(f.tuning, queue_crumb(CoopLinkType::climb, {f.start, 9}));
    EXPECT_EQ(tovik::test::error_of([&] { f.step(1, coop_point(0, 0, 0)); }),
              "NPC path: node index 9 out of range");
}

}  // namespace
}  // namespace coop_crumb_queue_test
