/*
 * Steps the follow driver against a host made of lambdas and checks the exact log text, the host
 * calls in order and the state left behind. A rig owns all that the driver reads and writes; a
 * test sets the frame, the partner's place or a path event, calls step(), then reads the log with
 * take(). State carries over between steps, so the frame has to move on for timed decisions to
 * come due. Hosts and log speak of nodes in two ways: calls and state use the graph index, log
 * lines print the node's id.
 */
#include "coop_follow_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "coop_fixture.h"

namespace coop_follow_driver_test {
namespace {

using tovik::CoopPoint;
using tovik::test::coop_graph;
using tovik::test::CoopNodeSpec;

// Gives the node a single link of value 2, the walking kind, to the graph index `to`. A link runs
// one way here: node 2 of the rig links to node 1, but node 1 links back only to node 0.
CoopNodeSpec driver_node(float x, float y, std::uint32_t id, std::int32_t to) {
    CoopNodeSpec spec;
    spec.x = x;
    spec.y = y;
    spec.id = id;
    spec.links = {{to, 2}};
    return spec;
}

// The player at the origin with Nav nodes round it; the partner 20 away.
struct DriverRig {
    // Indexes 0 to 3 carry ids 700 to 703. Nodes 0 and 3 are both 3 from the player, but only node
    // 0 lies on the side of the partner at (20, 0), so the follow search settles on index 0.
    tovik::NpcNodeGraph graph = coop_graph({driver_node(3, 0, 700, 1), driver_node(20, 0, 701, 0),
                                            driver_node(40, 0, 702, 1), driver_node(-3, 0, 703, 0)});
    tovik::CoopPartnerJobsHost jobs_host;
    tovik::CoopPartnerHold hold;
    tovik::CoopFollowDriverHost host;
    tovik::CoopFollowSettings settings;
    tovik::CoopGoThereTuning go_there;
    tovik::CoopFollowState follow;
    tovik::CoopPartnerOrders orders;
    // Minus one means no route is awaited. A node route is tracked here by index and a point route
    // by the flag below, which is how a path event is matched to the request it answers.
    std::int32_t pending_move_node = -1;
    bool point_route_pending = false;
    std::int32_t crumb_node = -1;
    tovik::CoopBridgeRecord bridge;
    tovik::CoopRejoinState rejoin;
    tovik::CoopFollowFrame now;
    std::ostringstream out;
    std::vector<std::string> calls;
    std::optional<std::uint8_t> event;
    bool reached = false;
    bool waits = false;
    std::int32_t mode = 7;
    bool bridge_laid = false;
    tovik::CoopPlaceBridge place_bridge;

    DriverRig() {
        now.frame = 100;
        now.script_npc = 7;
        now.partner = {20, 0, 0, 1};
        now.player_object = 4242;
        // These answers keep obstacles out of the way: no segment is blocked, no node is
        // crawl-only and every place is in the same region. A test that needs an obstacle has to
        // replace the lambda or the flag behind it.
        jobs_host.resume_movement = [this] { calls.push_back("ResumeMovement"); };
        jobs_host.waits_for_route_start = [this] { return waits; };
        jobs_host.current_route_node = [] { return 1; };
        jobs_host.pending_route_node = [] { return -1; };
        jobs_host.route_flags = [] { return 0u; };
        jobs_host.nearest_nav_node = [](const tovik::NpcVec4&) { return 1; };
        jobs_host.segment_blocked = [](const tovik::NpcVec4&, const tovik::NpcVec4&) { return false; };
        jobs_host.crawl_only_node = [](std::int32_t) { return false; };
        jobs_host.route_region = [](const tovik::NpcVec4&) { return 1; };
        jobs_host.stop_movement = [this] { calls.push_back("StopMovement"); };
        // The returned 1 is the result that shows up as "= 1" in the log lines.
        host.move_to_node = [this](std::int32_t n) {
            calls.push_back("MoveToNode " + std::to_string(n));
            return 1;
        };
        host.route_to_point = [this](const CoopPoint&) -> std::optional<bool> {
            calls.push_back("route to point");
            return true;
        };
        host.move_to_gobj = [this](std::int32_t o) {
            calls.push_back("MoveToGobj " + std::to_string(o));
            return 1;
        };
        host.set_travel_speed = [this](std::int32_t s) { calls.push_back("speed " + std::to_string(s)); };
        // Records the call but leaves `event` set. A test can therefore place an event before a
        // step in which a new follow decision is made, and the event is still there to be read
        // later in that step.
        host.clear_path_event = [this] { calls.push_back("clear path event"); };
        // Hands the event over once and empties it, so a test that wants the same event in a later
        // step must set it again.
        host.take_path_event = [this] {
            const auto e = event;
            event.reset();
            return e;
        };
        host.destination_reached = [this] { return reached; };
        host.ai_mode = [this] { return mode; };
        host.mode_request = [] { return 0; };
        host.mode_request_pending = [] { return false; };
        host.stop_movement = [this] { calls.push_back("StopMovement"); };
        // Stamps the shared bridge record with the current frame whether or not a bridge is laid.
        // The failed search counts too: the route event test expects no new search until 90 frames
        // after it.
        host.find_route_bridge = [this](const std::string& why) {
            calls.push_back("bridge: " + why);
            bridge.valid = true;
            bridge.frame = now.frame;
            return bridge_laid;
        };
        host.find_place_bridge = [this](const CoopPoint&) {
            calls.push_back("place bridge");
            return place_bridge;
        };
        host.crumb_no_route = [this](std::int32_t n) { calls.push_back("crumb no route " + std::to_string(n)); };
    }
    // The jobs object is built anew for each step from the current frame and partner position, so
    // changes to `now` take effect at the next call. The braces bind the rig's own fields in a
    // fixed order; the pending node and the crumb node are both plain integers, so a swap of the
    // two would still compile.
    tovik::CoopRouteFlags step() {
        const tovik::CoopPartnerJobs jobs{graph, jobs_host, hold, now.frame, now.partner, 3.0f, out};
        return tovik::coop_follow_driver_step(
            jobs, host, settings, go_there, now,
            {follow, orders, pending_move_node, point_route_pending, crumb_node, bridge, rejoin});
    }
    // Empties the log as it reads it, so each expectation covers only what was written since the
    // last call.
    std::string take() {
        const std::string text = out.str();
        out.str("");
        return text;
    }
};

TEST(CoopFollowDriver, AFollowNodeIsAMoveToNodeLine) {
    DriverRig rig;
    rig.step();
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) MoveToNode(7, 700 at (3, 0, 0)) = 1 at Run at frame 100: "
              "partner (20, 0, 0), player (0, 0, 0), 20 apart\n");
    EXPECT_EQ(rig.pending_move_node, 0);
    // The order matters: the old path event is cleared before the move is sent, so that it can't
    // be taken for the answer to the new route. Speed 3 is the run, picked because 20 apart is
    // beyond the walking range.
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"speed 3", "clear path event", "MoveToNode 0"}));
    // Nothing else is decided before the follow interval.
    rig.now.frame = 101;
    rig.step();
    EXPECT_EQ(rig.take(), "");
}

TEST(CoopFollowDriver, TheHoldReleaseIsLoggedOnceEachWay) {
    DriverRig rig;
    rig.hold.holding = true;
    rig.waits = true;
    // Steps at 100, 130, 160 and 190, so the release is put off four times in a row while the log
    // may say so only once.
    for (std::uint32_t f = 100; f < 200; f += 30) {
        rig.now.frame = f;
        // A blank follow state makes a decision due in each step; with the old one the target
        // would be unchanged and no move would be tried, so the hold would not be tested again.
        rig.follow = {};
        rig.step();
    }
    rig.waits = false;
    rig.now.frame = 220;
    rig.follow = {};
    rig.step();
    const std::string text = rig.take();
    std::size_t deferred = 0, released = 0;
    // Searching on from one past the last hit counts every occurrence, where a single find would
    // miss a repeated line.
    for (auto at = text.find("hold release deferred"); at != std::string::npos;
         at = text.find("hold release deferred", at + 1)) {
        ++deferred;
    }
    for (auto at = text.find("hold released"); at != std::string::npos;
         at = text.find("hold released", at + 1)) {
        ++released;
    }
    EXPECT_EQ(deferred, 1u);
    EXPECT_EQ(released, 1u);
    EXPECT_FALSE(rig.hold.holding);
}

TEST(CoopFollowDriver, TheCrawlHoldNeedsTwoPartners) {
    for (const std::size_t partners : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(partners);
        DriverRig rig;
        // Crouch and crawl zone are the same in both runs, so the partner count alone decides
        // between holding and not holding.
        rig.now.partners = partners;
        rig.now.partner = {5, 0, 0, 1};
        rig.now.player_crouch = true;
        rig.now.player_crawl_zone = true;
        rig.step();
        const std::string text = rig.take();
        if (partners == 1) {
            EXPECT_EQ(text.find("holds at frame"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text,
                      "Coop partner (port-only) holds at frame 100: the player gets down at a crawl 5 "
                      "away; partner (5, 0, 0)\n");
            EXPECT_TRUE(rig.hold.holding);
            rig.step();  // already holding: no second line, no follow
            EXPECT_EQ(rig.take(), "");
        }
    }
}

TEST(CoopFollowDriver, RouteEventsAndTheRouteStartBridge) {
    DriverRig rig;
    // Index 2 is only a starting value: the first step is also due for a follow decision, which
    // puts index 0 in its place before the event is read. That is why the log names node 700 and
    // not 702.
    rig.pending_move_node = 2;
    rig.event = 3;
    auto flags = rig.step();
    // The follow decision ran first (node 0); the no-route event is of the
    // pending node that the decision replaced, so read the event line.
    EXPECT_NE(rig.take().find("MoveToNode route to node 700: path event 3 (no route: the partner stays "
                              "where it is) at frame 100"),
              std::string::npos);
    EXPECT_TRUE(flags.no_route);
    EXPECT_EQ(rig.calls.back(), "bridge: no route to the follow node");
    EXPECT_EQ(rig.pending_move_node, -1);
    // Not again within 90 frames.
    rig.calls.clear();
    // The first search was at frame 100, so 189 is 89 frames on and still too early, while 190 is
    // exactly 90 and searches again. Both the pending node and the event are set anew because the
    // step before used them up.
    rig.now.frame = 189;
    rig.pending_move_node = 2;
    rig.event = 3;
    rig.step();
    EXPECT_EQ(std::count(rig.calls.begin(), rig.calls.end(), "bridge: no route to the follow node"), 0);
    rig.now.frame = 190;
    rig.pending_move_node = 2;
    rig.event = 3;
    rig.bridge_laid = true;
    flags = rig.step();
    EXPECT_EQ(rig.calls.back(), "bridge: no route to the follow node");
    EXPECT_FALSE(flags.no_route);  // the bridge answered
}

TEST(CoopFollowDriver, AFailedCrumbGoalDropsTheCrumb) {
    DriverRig rig;
    rig.orders.move_order = 1;  // no follow decision in the way
    rig.pending_move_node = 2;
    rig.crumb_node = 2;
    rig.event = 3;
    rig.step();
    // The whole call list is compared, so this also proves that a failed crumb goal starts no
    // bridge search and sends no other move.
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"crumb no route 2"}));
    EXPECT_EQ(rig.crumb_node, -1);
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) MoveToNode route to node 702: path event 3 (no route: the "
              "partner stays where it is) at frame 100\n");
}

TEST(CoopFollowDriver, PointRoutesAndMoveToGobj) {
    DriverRig rig;
    // The one node is 200 away, too far to serve, so the driver has to fall back on a point. The
    // first one tried lies 3.5 from the player toward the partner, which gives (3.5, 0, 0) in the
    // log.
    rig.graph = coop_graph({driver_node(200, 0, 710, 0)});  // no node near the player
    rig.now.partner = {10, 0, 0, 1};
    rig.settings.near_distance = 2.0f;
    rig.step();
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) route to (3.5, 0, 0) = 1 at frame 100: no Nav node near the "
              "player, 10 apart\n");
    EXPECT_TRUE(rig.point_route_pending);
    EXPECT_EQ(rig.pending_move_node, -1);
    // With the point flag set and no node pending, the event is reported as that of the point
    // route, and either outcome ends the wait.
    rig.event = 2;
    rig.now.frame = 101;
    rig.step();
    EXPECT_EQ(rig.take(), "Coop partner (port-only) route to a point: path event 2 (route found) at frame 101\n");
    EXPECT_FALSE(rig.point_route_pending);
    DriverRig gobj;
    gobj.graph = rig.graph;
    gobj.now.partner = {10, 0, 0, 1};
    gobj.settings.near_distance = 2.0f;
    // Same layout, but in mode 4 the driver goes for the player object itself instead of a point,
    // so no boost point may be left marked as valid.
    gobj.mode = 4;
    gobj.step();
    EXPECT_EQ(gobj.take(), "Coop partner (port-only) MoveToGobj(7, 4242) = 1 at frame 100: mode 4 -> 7 "
                           "(no Nav node near the player)\n");
    EXPECT_FALSE(gobj.follow.boost_valid);
}

TEST(CoopGoThereWalk, AnUnreachablePlaceWithoutABridgeEndsAtTheNode) {
    DriverRig rig;
    rig.orders.move_order = 2;
    rig.orders.goto_node = 1;  // (20, 0): where the partner stands
    tovik::coop_set_goto_place(rig.orders, {30, 0, 0, 1}, false, 0.0f, 90);
    // The partner already stands on node 1, so the first step only notes the arrival and moves to
    // phase 1. The route on to the place is asked for in a later step.
    rig.step();  // at the node: on to the place
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) go-there: at node 701 at frame 100, 10 from the place: on to "
              "it\n");
    EXPECT_EQ(rig.orders.goto_phase, 1);
    rig.now.frame = 160;  // one phase interval later: the point route
    rig.step();
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) go-there: route to the place (30, 0, 0) = 1 at frame 160\n");
    EXPECT_TRUE(rig.point_route_pending);
    rig.now.frame = 161;
    rig.event = 3;
    // The bridge result is left invalid with just a reason, and the driver quotes that reason in
    // its log line. With neither a point route nor a bridge, the walk counts as over at node 701
    // and the partner holds there.
    rig.place_bridge.reason = "no trail to the place";
    rig.step();
    const std::string text = rig.take();
    EXPECT_NE(text.find("Coop partner (port-only) go-there: no point route on to the place at frame 161 "
                        "and no node at it (no trail to the place)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("go-there: at node 701, the reachable node nearest the place at frame 161"),
              std::string::npos)
        << text;
    EXPECT_EQ(rig.orders.goto_over, 1);
    EXPECT_TRUE(rig.hold.holding);
    // Without breadcrumbs the search is not made.
    DriverRig off;
    off.now.breadcrumbs_on = false;
    off.orders.move_order = 2;
    off.orders.goto_node = 1;
    // Starts this rig already past the node, with 10 being the distance from node 1 at x 20 to the
    // place at x 30. The failed point route can then be handled in its first step.
    tovik::coop_set_goto_place(off.orders, {30, 0, 0, 1}, true, 10.0f, 100);
    off.point_route_pending = true;
    off.event = 3;
    off.step();
    EXPECT_NE(off.take().find("and no node at it (the walk bridges are off)"), std::string::npos);
}

TEST(CoopGoThereWalk, AWalkBridgeCarriesItOn) {
    DriverRig rig;
    rig.orders.move_order = 2;
    rig.orders.goto_node = 1;
    tovik::coop_set_goto_place(rig.orders, {30, 0, 0, 1}, true, 10.0f, 100);
    rig.point_route_pending = true;
    rig.event = 3;
    // The fields are: laid, new node index 3, 4 links, the ids it joins, and no reason. The log
    // turns index 3 into id 703, while 700 and 701 are printed as given.
    rig.place_bridge = {true, 3, 4, {700, 701}, ""};
    rig.step();
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) route to a point: path event 3 (no route) at frame 100\n"
              "Coop partner (port-only) go-there: the point route finds no way on to the place at frame "
              "100: a port-only node 703 at it (4 walking links, joins 700 701), MoveToNode = 1\n");
    EXPECT_EQ(rig.orders.goto_node, 3);
    EXPECT_EQ(rig.orders.goto_by_bridge, 1);
    // Back to phase 0, since the partner is once more walking to a node; only the goal node has
    // changed, from 1 to 3.
    EXPECT_EQ(rig.orders.goto_phase, 0);
    EXPECT_EQ(rig.pending_move_node, 3);
}

TEST(CoopRegroupWalk, GivenUpMakesTheRejoinDue) {
    DriverRig rig;
    rig.orders.regroup_pending = 1;
    tovik::coop_start_walkback(rig.orders, 40.0f, 100);
    rig.now.partner = {40, 0, 0, 1};
    rig.now.order_or_fight_hold = true;  // keep the follow driver out
    // The partner never moves from 40 away, so no step counts as progress. The walk began at frame
    // 100 and is given up at 400, hence the inclusive bound: ending at 399 would stop one step
    // short.
    for (std::uint32_t f = 100; f <= 400 && rig.orders.walkback_active != 0; ++f) {
        rig.now.frame = f;
        rig.step();
    }
    EXPECT_TRUE(rig.rejoin.due);
    EXPECT_NE(rig.take().find("Coop partner (port-only) regroup walk given up at frame 400 after 300 "
                              "frames, 40 from the player (no progress): the 132ob10 rejoin at the next "
                              "out-of-view catch-up point (the last resort)\n"),
              std::string::npos);
    // Arrival ends it without a rejoin.
    DriverRig back;
    back.orders.regroup_pending = 1;
    tovik::coop_start_walkback(back.orders, 40.0f, 100);
    back.now.partner = {4, 0, 0, 1};
    back.now.order_or_fight_hold = true;
    // Arrival is noted by this call and not by step(), and it writes the first of the two lines
    // below. The step then sees the finished regroup and closes the walk: 150 less 100 gives the
    // 50 frames.
    tovik::coop_regroup_arrival(back.orders, back.settings, {}, back.now.partner, back.now.player, 150,
                                back.out);
    back.now.frame = 150;
    back.step();
    EXPECT_EQ(back.take(),
              "Coop partner (port-only) regrouped at frame 150: 4 from the player\n"
              "Coop partner (port-only) regroup walk done at frame 150: walked from 40 to 4 from the "
              "player in 50 frames (no rejoin teleport)\n");
    EXPECT_FALSE(back.rejoin.due);
}

// The movement keeps two actors 2.8 apart, so a walk that ends nearer the
// player than that walks on into the player and shoves it ahead: the
// partner stops once it is against the player (or against a partner that
// is) and holds there, and walks on to any goal clear of the player.
TEST(CoopFollowDriver, AWalkEndingByThePlayerStopsAgainstThePlayer) {
    // An empty goal means that no walk is under way. The setup is a plain function pointer, so its
    // lambdas can't capture and must work through the rig they are given.
    struct Case {
        const char* name;
        CoopPoint partner;
        std::optional<CoopPoint> goal;
        bool stops;
        void (*setup)(DriverRig& rig);
    };
    const auto none = [](DriverRig&) {};
    // At 2.85 the partner counts as against the player, at 3.5 it does not. In the last two cases
    // it is 2.8 from another partner: at (5.6, 0) that one is 2.8 from the player, so the stop
    // passes down the line, but the one at (3, 1.2) is about 3.23 from the player and touches
    // nobody there.
    const Case cases[] = {
        {"against the player, the walk ending at it", {2.85f, 0, 0, 1}, CoopPoint{0.5f, 0, 0, 1}, true,
         none},
        {"a hold whose release waits for the route start walks", {2.85f, 0, 0, 1},
         CoopPoint{0.5f, 0, 0, 1}, true,
         [](DriverRig& rig) {
             // Holding with the deferral logged means that the partner is still walking until its
             // route starts, so it must be stopped. Holding alone, as in the "held" case, means it
             // already stands.
             rig.hold.holding = true;
             rig.hold.deferral_logged = true;
         }},
        {"not yet against it", {3.5f, 0, 0, 1}, CoopPoint{0.5f, 0, 0, 1}, false, none},
        {"a goal clear of the player", {2.85f, 0, 0, 1}, CoopPoint{0, 3.0f, 0, 1}, false, none},
        {"a goal far below the player", {2.85f, 0, 0, 1}, CoopPoint{0.5f, 0, -5.0f, 1},
         false, none},
        {"no walk", {2.85f, 0, 0, 1}, std::nullopt, false, none},
        {"held", {2.85f, 0, 0, 1}, CoopPoint{0.5f, 0, 0, 1}, false,
         [](DriverRig& rig) { rig.hold.holding = true; }},
        {"waiting for its route", {2.85f, 0, 0, 1}, CoopPoint{0.5f, 0, 0, 1}, false,
         [](DriverRig& rig) { rig.pending_move_node = 3; }},
        {"still on its way into its box", {2.85f, 0, 0, 1}, CoopPoint{0.5f, 0, 0, 1}, false,
         [](DriverRig& rig) { rig.now.box_entering = true; }},
        {"climbing", {2.85f, 0, 0, 1}, CoopPoint{0.5f, 0, 0, 1}, false,
         [](DriverRig& rig) { rig.now.climbing = true; }},
        {"behind a partner against the player", {5.6f, 0, 0, 1}, CoopPoint{0.5f, 0, 0, 1}, true,
         [](DriverRig& rig) { rig.settings.others = {{2.8f, 0, 0, 1}}; }},
        {"behind a partner away from the player", {3.0f, 4.0f, 0, 1}, CoopPoint{0.5f, 0, 0, 1}, false,
         [](DriverRig& rig) { rig.settings.others = {{3.0f, 1.2f, 0, 1}}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverRig rig;
        rig.now.partner = c.partner;
        rig.host.walk_goal = [&c] { return c.goal; };
        c.setup(rig);
        const bool deferred = rig.hold.deferral_logged;
        // A target left over from an earlier decision. The stop must reset it to -1, because a
        // node equal to the current target is not sent again and the partner would not set off for
        // it later.
        rig.follow.target_node = 0;
        rig.step();
        const std::string text = rig.take();
        // Both hosts record the same word for a stop, so this accepts a stop through either of
        // them.
        const bool stopped = std::find(rig.calls.begin(), rig.calls.end(), "StopMovement") != rig.calls.end();
        EXPECT_EQ(stopped, c.stops) << text;
        if (!c.stops) {
            EXPECT_EQ(text.find("stops short"), std::string::npos) << text;
            continue;
        }
        EXPECT_TRUE(rig.hold.holding);
        EXPECT_FALSE(rig.hold.deferral_logged) << deferred;
        EXPECT_EQ(rig.follow.target_node, -1);
        std::ostringstream line;
        line << "Coop partner (port-only) stops short of the player at frame 100: its walk ends at (0.5, 0, 0), "
                "0.5 from the player; partner ("
             << c.partner[0] << ", " << c.partner[1] << ", 0), " << c.partner[0] << " from the player"
             << (rig.settings.others.empty() ? "" : ", behind another partner") << "\n";
        EXPECT_EQ(text, line.str());
        // Held, it stops once.
        rig.calls.clear();
        rig.now.frame = 101;
        rig.step();
        EXPECT_EQ(rig.take(), "");
        EXPECT_TRUE(rig.calls.empty());
    }
}

}  // namespace
}  // namespace coop_follow_driver_test
