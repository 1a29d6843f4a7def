/*
 * Checks how a player's command becomes a partner's orders: finding the place for a go-there,
 * picking a node, holding, regrouping, attacking and taking a role. The rig supplies a four-node
 * graph, a simple floor and wall for sight lines, and callbacks that record the movement and fire
 * calls. A command goes into a slot that is emptied whether it is accepted or refused, and the
 * outcome is read from the return value, the log line and the order state. A running attack is
 * watched by a separate check, which is called after the command has been taken.
 */
#include "coop_partner_orders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "coop_fixture.h"

namespace coop_partner_orders_test {
namespace {

using tovik::CoopPoint;
using tovik::PartnerCommand;
using tovik::test::coop_graph;
using tovik::test::CoopNodeSpec;

CoopNodeSpec orders_node(float x, float y, std::uint32_t id, std::vector<tovik::NpcNodeLink> links) {
    CoopNodeSpec spec;
    spec.x = x;
    spec.y = y;
    spec.id = id;
    spec.links = std::move(links);
    return spec;
}

// A wall across x = 10 from z 0 up, a floor at z 0 everywhere; the player
// at the origin, the partner at (-3, 0, 0) on node 0.
struct OrdersRig {
    // The links name nodes by index. From node 0 the way leads to 1, then 2, then 3, so all four
    // are reachable from the partner, although node 3 can be entered only from node 2.
    tovik::NpcNodeGraph graph = coop_graph({
        orders_node(-3, 0, 800, {{1, 2}}),
        orders_node(9, 0, 809, {{0, 2}, {2, 2}}),
        orders_node(9, 3, 812, {{1, 2}, {3, 2}}),
        orders_node(9, -3, 813, {{2, 2}}),
    });
    tovik::CoopPartnerJobsHost jobs_host;
    tovik::CoopPartnerHold hold;
    tovik::CoopPartnerOrderHost host;
    tovik::CoopFollowSettings follow;
    tovik::CoopPartnerOrders orders;
    tovik::CoopFollowState follow_state;
    std::optional<CoopPoint> follow_point;
    std::int32_t pending_move_node = -1;
    bool point_route_pending = true;
    // Both flags start set, so a test can tell an order that clears a pending rejoin from one that
    // leaves it alone.
    tovik::CoopRejoinState rejoin{true, true};
    std::ostringstream out;
    std::vector<std::string> calls;
    tovik::CoopOrderFrame now;
    // Two separate answers about the target: this one decides whether an attack is accepted, and
    // target_life below decides whether a running attack is over. Tests can change one without the
    // other.
    std::int32_t enemy_life = 0;
    std::optional<std::int32_t> target_life = 0;

    OrdersRig() {
        now.frame = 50;
        now.script_npc = 7;
        now.partner = {-3, 0, 0, 1};
        now.camera = {true, {0, -8, 3, 1}, {0, 1, 0, 0}};
        jobs_host.resume_movement = [this] { calls.push_back("ResumeMovement"); };
        jobs_host.waits_for_route_start = [] { return false; };
        jobs_host.current_route_node = [] { return 0; };
        jobs_host.pending_route_node = [] { return -1; };
        jobs_host.route_flags = [] { return 0u; };
        jobs_host.nearest_nav_node = [](const tovik::NpcVec4&) { return 0; };
        // The second argument is a displacement and not an end point, so a ray ends at from +
        // along. An empty result means that nothing was hit.
        host.line_of_sight = [](const CoopPoint& from, const CoopPoint& along) -> std::optional<CoopPoint> {
            // The floor at z 0.
            if (along[2] < 0 && from[2] >= 0 && from[2] + along[2] <= 0) {
                // Keeps the x and y of the start, which fits the straight-down probes that look
                // for the ground under a place.
                return CoopPoint{from[0], from[1], 0, 1};
            }
            // The wall at x = 10.
            if (along[0] > 0 && from[0] < 10 && from[0] + along[0] >= 10) {
                // The share of the ray travelled before x = 10. From (0, 0, 1) along (20, 0, 0) it
                // is 0.5, which gives the hit (10, 0, 1).
                const float t = (10 - from[0]) / along[0];
                return CoopPoint{10, from[1] + t * along[1], from[2] + t * along[2], 1};
            }
            return std::nullopt;
        };
        host.enemy_life_state = [this](std::uint64_t h) -> std::optional<std::int32_t> {
            // Only handle 0x50 is known as an enemy. Any other handle gets an empty answer.
            if (h == 0x50) return enemy_life;
            return std::nullopt;
        };
        host.actor_life_state = [this](std::uint64_t) { return target_life; };
        host.resume_ai_targeting = [this] { calls.push_back("ResumeAITargeting"); };
        host.set_target = [this](std::uint64_t h) { calls.push_back("SetTarget " + std::to_string(h)); };
        host.set_hold_fire = [this](bool on) { calls.push_back(on ? "hold fire" : "may fire"); };
        host.set_travel_speed = [this](std::int32_t s) { calls.push_back("speed " + std::to_string(s)); };
        host.clear_path_event = [this] { calls.push_back("clear path event"); };
        host.move_to_node = [this](std::int32_t n) {
            calls.push_back("MoveToNode " + std::to_string(n));
            return 1;
        };
        host.stop_movement = [this] { calls.push_back("StopMovement"); };
    }
    // Builds the job and state bundles anew from the rig's present values, so a test can move the
    // partner or the camera between orders. The slot must be empty afterwards even for a refusal,
    // or the same command would be taken again in the next frame.
    bool give(PartnerCommand command) {
        std::optional<PartnerCommand> slot = command;
        const tovik::CoopPartnerJobs jobs{graph, jobs_host, hold, now.frame, now.partner, 3.0f, out};
        const bool taken = tovik::coop_take_command(
            jobs, host, follow, slot, now,
            {orders, follow_state, follow_point, pending_move_node, point_route_pending, rejoin});
        EXPECT_FALSE(slot.has_value());
        return taken;
    }
    std::string take() {
        const std::string text = out.str();
        out.str("");
        return text;
    }
};

PartnerCommand order(std::uint8_t o, std::uint64_t addressee = 0) {
    PartnerCommand command;
    command.order = o;
    command.addressee = addressee;
    return command;
}

TEST(CoopGoTherePlace, TheAimLineAndTheLevel) {
    OrdersRig rig;
    // The aim view looking along +x at a wall 10 away: 0.5 in front of it,
    // on the floor below.
    rig.now.camera = {true, {0, 0, 1, 1}, {1, 0, 0, 0}};
    auto place = tovik::coop_go_there_aim_point(rig.host, rig.now.camera, rig.now.player, true);
    ASSERT_TRUE(place.has_value());
    EXPECT_TRUE(place->aim_hit);
    EXPECT_EQ(place->place, (CoopPoint{9.5f, 0, 0, 1}));
    // Outside the aim view: from the camera over the player along the
    // level, 1.0 short of the wall.
    rig.now.camera = {true, {-5, 0, 3, 1}, {0, 0, -1, 0}};
    place = tovik::coop_go_there_aim_point(rig.host, rig.now.camera, rig.now.player, false);
    ASSERT_TRUE(place.has_value());
    EXPECT_FALSE(place->aim_hit);
    EXPECT_EQ(place->place, (CoopPoint{9, 0, 0, 1}));
    // Nothing hit: 30 along.
    rig.now.camera = {true, {0, 5, 3, 1}, {0, 0, -1, 0}};
    place = tovik::coop_go_there_aim_point(rig.host, rig.now.camera, rig.now.player, false);
    ASSERT_TRUE(place.has_value());
    // The 30 are counted from the player at the origin. Counted from the camera at y 5 the place
    // would be at -25.
    EXPECT_NEAR(place->place[1], -30.0f, 1e-4f);
    // The camera straight above the player: no horizontal direction.
    rig.now.camera = {true, {0, 0, 8, 1}, {0, 0, -1, 0}};
    EXPECT_FALSE(tovik::coop_go_there_aim_point(rig.host, rig.now.camera, rig.now.player, false));
    // No camera record.
    rig.now.camera.valid = false;
    EXPECT_FALSE(tovik::coop_go_there_aim_point(rig.host, rig.now.camera, rig.now.player, true));
}

// A go-there succeeds only if a place is found and a node lies near its height. The two refusals
// fail one of these each and must leave the orders as they were.
TEST(CoopTakeCommand, GoThereFromTheCameraAndItsRefusals) {
    OrdersRig rig;
    rig.now.camera = {true, {0, 0, 1, 1}, {1, 0, 0, 0}};
    auto command = order(tovik::kCoopOrderGoThere);
    command.shoulder = 1;
    EXPECT_TRUE(rig.give(command));
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) go-there in the aim view at frame 50: the aim line meets the "
              "level at (9.5, 0, 0)\n"
              "Coop partner (port-only) order \"go there\" at frame 50: partner (-3, 0, 0), 3 from the "
              "player; there (9.5, 0, 0): MoveToNode(7, 809 at (9, 0, 0)) = 1 at Run, the reachable "
              "node nearest the place; orders: move go there, fire automatic\n");
    // Node 809 at (9, 0) is 0.5 from the place, while the nodes at y 3 and -3 are about 3.04 away.
    // The orders store its index 1, and the log shows its id.
    EXPECT_EQ(rig.orders.goto_node, 1);
    EXPECT_EQ(rig.pending_move_node, 1);
    EXPECT_EQ(rig.follow_state.target_node, 1);
    EXPECT_EQ(rig.calls.back(), "hold fire");  // automatic fire, stealth kept

    // Straight above the player: "no game camera" though the record is valid.
    OrdersRig above;
    above.now.camera = {true, {0, 0, 8, 1}, {0, 0, -1, 0}};
    EXPECT_FALSE(above.give(order(tovik::kCoopOrderGoThere)));
    EXPECT_EQ(above.take(), "Coop partner (port-only) order \"go there\" refused at frame 50: no game camera\n");
    // A place without a Nav node near its height.
    OrdersRig empty;
    // Lifting every node to z 20 leaves the place itself valid at z 0, so the refusal comes from
    // the node search and not from the camera.
    for (auto& node : empty.graph.nodes) node.position[2] = 20;
    empty.now.camera = {true, {-5, 0, 3, 1}, {1, 0, 0, 0}};
    command.shoulder = 0;
    EXPECT_FALSE(empty.give(command));
    EXPECT_EQ(empty.take(),
              "Coop partner (port-only) order \"go there\" refused at frame 50: no Nav node near the "
              "place\n");
    EXPECT_EQ(empty.orders.move_order, 0);
}

// The addressee number alone spreads the partners, since each pass uses a new rig and no partner
// sees another's choice. Number 0 gets the nearest node; numbers 1 and 2 get nodes 2 and 3, which
// are equally far away, in index order.
TEST(CoopTakeCommand, PartnersSentTogetherTakeTheirOwnNodes) {
    const std::int32_t expected[] = {1, 2, 3};
    for (std::uint64_t k = 0; k < 3; ++k) {
        OrdersRig rig;
        rig.now.camera = {true, {0, 0, 1, 1}, {1, 0, 0, 0}};
        auto command = order(tovik::kCoopOrderGoThere, k);
        command.shoulder = 1;
        EXPECT_TRUE(rig.give(command));
        EXPECT_EQ(rig.orders.goto_node, expected[k]);
    }
    // With only one candidate all three get it.
    for (std::uint64_t k = 0; k < 3; ++k) {
        OrdersRig rig;
        // Cuts the graph down to nodes 0 and 1. With node 0 then lifted out of the height range,
        // only node 1 is left, and a partner number beyond the candidates must still get a node
        // instead of a refusal.
        rig.graph.nodes.resize(2);
        rig.graph.nodes[0].position[2] = 10;  // the partner's node: not at the place's height
        rig.now.camera = {true, {0, 0, 1, 1}, {1, 0, 0, 0}};
        auto command = order(tovik::kCoopOrderGoThere, k);
        command.shoulder = 1;
        EXPECT_TRUE(rig.give(command));
        EXPECT_EQ(rig.orders.goto_node, 1);
    }
}

TEST(CoopTakeCommand, AGivenNodeAtThePartnerGoesOnToThePlace) {
    OrdersRig rig;
    auto command = order(tovik::kCoopOrderGoThere);
    // A given node replaces the camera search. Node 0 is also where the route starts, so there is
    // no walk to it: no MoveToNode call appears and the order begins in phase 1.
    command.node = 0;  // the partner's own node
    EXPECT_TRUE(rig.give(command));
    EXPECT_NE(rig.take().find("; there (-3, 0, 0): at its node 800 already (the route start), on to "
                              "the place; orders: move go there"),
              std::string::npos);
    EXPECT_EQ(rig.orders.goto_phase, 1);
    // The start is set 60 frames back. 50 - 60 wraps around in unsigned arithmetic, but the
    // elapsed count, current frame minus start, still comes out as 60.
    EXPECT_EQ(rig.orders.phase_start_frame, 50u - 60u);
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"speed 3", "clear path event", "hold fire"}));
}

TEST(CoopTakeCommand, HoldRegroupAttackAndTheirLines) {
    OrdersRig rig;
    EXPECT_TRUE(rig.give(order(tovik::kCoopOrderHold)));
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) order \"hold\" at frame 50: partner (-3, 0, 0), 3 from the "
              "player; StopMovement: it holds here; orders: move hold, fire automatic\n");
    EXPECT_TRUE(rig.hold.holding);
    EXPECT_FALSE(rig.point_route_pending);

    // Regroup from 30 or less: no walk back.
    rig.now.partner = {30, 0, 0, 1};
    EXPECT_TRUE(rig.give(order(tovik::kCoopOrderRegroup)));
    EXPECT_EQ(rig.orders.walkback_active, 0);
    EXPECT_EQ(rig.take().find("walks back"), std::string::npos);
    EXPECT_TRUE(rig.rejoin.due);  // untouched
    rig.now.partner = {31, 0, 0, 1};
    EXPECT_TRUE(rig.give(order(tovik::kCoopOrderRegroup)));
    EXPECT_EQ(rig.orders.walkback_active, 1);
    EXPECT_FALSE(rig.rejoin.due || rig.rejoin.logged);
    EXPECT_NE(rig.take().find("31 from the player; over 30 away: it walks back by the Nav graph (the "
                              "follow driver's MoveToNode at Run; the 132ob10 rejoin only if no route); "
                              "orders: move follow"),
              std::string::npos);

    // Attack: a live enemy; then the target dies and the order ends.
    auto attack = order(tovik::kCoopOrderAttack);
    attack.target = 0x50;
    EXPECT_TRUE(rig.give(attack));
    EXPECT_NE(rig.take().find("; SetTarget 0x50; orders"), std::string::npos);
    tovik::coop_attack_order_check(rig.host, rig.orders, 51, rig.out);
    EXPECT_EQ(rig.take(), "");
    // Only the running check sees this value. The enemy answer stays at 0, so the same attack
    // command is accepted once more further down.
    rig.target_life = 3;
    tovik::coop_attack_order_check(rig.host, rig.orders, 52, rig.out);
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) attack order done at frame 52: target 0x50 is down "
              "(ResumeAITargeting)\n");
    EXPECT_EQ(rig.orders.attack_target, 0u);

    // A follow ends a running attack.
    rig.give(attack);
    rig.take();
    // Follow has to end the running attack itself: the target is given up and the AI chooses its
    // own targets again, all noted in the order's line.
    EXPECT_TRUE(rig.give(order(tovik::kCoopOrderFollow)));
    EXPECT_NE(rig.take().find("; attack 0x50 ended (ResumeAITargeting); orders: move follow"),
              std::string::npos);

    // A dead pick, and no pick.
    rig.enemy_life = 2;
    EXPECT_FALSE(rig.give(attack));
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) order \"attack my target\" refused at frame 50: the R1 pick "
              "is not a live enemy\n");
    EXPECT_FALSE(rig.give(order(tovik::kCoopOrderAttack)));
    EXPECT_NE(rig.take().find("refused at frame 50: no R1 pick"), std::string::npos);
}

// A held partner whose release waits for a route start: the order's line
// stays whole and the deferral follows it as a line of its own.
TEST(CoopTakeCommand, ADeferredHoldReleaseFollowsTheOrdersLine) {
    OrdersRig rig;
    rig.jobs_host.waits_for_route_start = [] { return true; };
    for (const std::uint8_t o : {tovik::kCoopOrderFollow, tovik::kCoopOrderRegroup}) {
        // Set again for each order, so the second one starts from a plain hold and not from the
        // deferral the first one left behind.
        rig.hold = {true, false, false};
        EXPECT_TRUE(rig.give(order(o)));
        // The order is accepted and the move becomes follow, but the partner stays held until the
        // route start is over. At 3 from the player the regroup adds no walk back, so both orders
        // print the same ending.
        EXPECT_TRUE(rig.hold.holding);
        EXPECT_EQ(rig.take(), std::string("Coop partner (port-only) order \"") + tovik::coop_order_word(o) +
                                  "\" at frame 50: partner (-3, 0, 0), 3 from the player; orders: "
                                  "move follow, fire automatic\n"
                                  "Coop partner (port-only) hold release deferred at frame 50: "
                                  "ResumeMovement (0014d470) waits for a route start (path +60 bit 3)\n");
    }
}

// A command that brings a new role is logged as a role and not as an order, and the tasks role
// stores its task number. The follow role is set first so that the change is a real one.
TEST(CoopTakeCommand, RolesAndTeamPosts) {
    OrdersRig rig;
    auto command = order(tovik::kCoopOrderFollow);
    command.role = tovik::kCoopRoleTasks;
    command.task = 4;
    rig.orders.role = tovik::kCoopRoleFollow;
    EXPECT_TRUE(rig.give(command));
    const std::string text = rig.take();
    EXPECT_EQ(text.rfind("Coop partner (port-only) role \"", 0), 0u) << text;
    EXPECT_EQ(rig.orders.level_task_active, 1);
    EXPECT_EQ(rig.orders.level_task, 4);
    auto post = order(tovik::kCoopOrderGoThere);
    post.node = 1;
    // Marks the go-there as a guard post. Fire then becomes weapons free, where an ordinary
    // go-there leaves it automatic.
    post.team_post = 1;
    EXPECT_TRUE(rig.give(post));
    EXPECT_NE(rig.take().find("; a team task post: it guards it, weapons free; orders: move go there, "
                              "fire weapons free\n"),
              std::string::npos);
    EXPECT_EQ(rig.orders.guards_post, 1);
    // A plain movement order ends the level task.
    EXPECT_TRUE(rig.give(order(tovik::kCoopOrderHold)));
    EXPECT_EQ(rig.orders.level_task_active, 0);
    EXPECT_EQ(rig.orders.level_task, 0);
}

}  // namespace
}  // namespace coop_partner_orders_test
