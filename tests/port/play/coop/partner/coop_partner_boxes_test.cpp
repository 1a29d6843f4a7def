/*
 * Steps the partner's buddy climb, co-op box trip and switch errand frame by frame against a
 * scripted controller, and compares the log text and the recorded calls. BoxesRig holds the game
 * state and the host callbacks: a test edits the frame data or a fake answer, calls climb() or
 * boxes(), then reads the log with take(). State carries over from step to step, so the order of
 * edits and calls inside a test matters. ErrandRig extends the same rig with a node chain and a
 * command rule that sends the partner to a second box.
 */
#include "coop_partner_boxes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "coop_fixture.h"

namespace coop_partner_boxes_test {
namespace {

using tovik::CoopPoint;
using tovik::test::coop_box;
using tovik::test::coop_graph;
using tovik::test::CoopNodeSpec;

// The single link leads to node index 0, so the first node of a graph made from these links to
// itself. ErrandRig overwrites the links because its route needs a chain.
CoopNodeSpec boxes_node(float x, float y, float z, std::uint32_t id) {
    CoopNodeSpec spec;
    spec.x = x;
    spec.y = y;
    spec.z = z;
    spec.id = id;
    spec.links = {{0, 2}};
    return spec;
}

// A co-op box (type 12, linked) round the player at the origin, and a
// partner 6 away with a recording controller.
struct BoxesRig {
    // Log lines and MoveToNode use the ids (300, 306, 305), while follow.target_node and the links
    // use the index in this list (0, 1, 2).
    tovik::NpcNodeGraph graph = coop_graph({boxes_node(0, 0, 0, 300), boxes_node(6, 0, 0, 306),
                                            boxes_node(0, 0, 5, 305)});
    tovik::HotboxRegistry hotboxes;
    std::vector<tovik::CoopCommandRule> rules;
    tovik::CoopPartnerJobsHost jobs_host;
    tovik::CoopPartnerHold hold;
    tovik::CoopPartnerBoxHost host;
    tovik::CoopBuddyClimb buddy;
    tovik::CoopBoxTrip trip;
    tovik::CoopErrandDriver errand;
    tovik::CoopPartnerOrders orders;
    tovik::CoopFollowState follow;
    std::optional<CoopPoint> follow_point;
    // Starts as a pending move, as the flag below starts as a pending route, so that a test can
    // see a step cancel them: -1 and false are the cleared values.
    std::int32_t pending_move_node = 4;
    bool point_route_pending = true;
    tovik::CoopBoxFrame now;
    bool first_hang_drop = false;
    std::ostringstream out;
    std::vector<std::string> calls;
    // The link code the climb has to keep: it is replaced by 4 while the latch is on and put back
    // when the partner is to drop.
    std::int32_t link = 6;
    bool hanging = false;
    std::optional<tovik::CoopInteractPair> pair;

    BoxesRig() {
        // The box spans x -2 to 2, y -2 to 2 and z -1 to 3, so the player at the origin is inside
        // and the partner at x 6 starts outside.
        auto box = coop_box(12, 77, {-2, -2, -1}, {2, 2, 3}, true);
        box.links = {5150};
        hotboxes.boxes.push_back(box);
        now.frame = 10;
        now.script_npc = 7;
        now.partner = {6, 0, 0, 1};
        // An index into hotboxes.boxes, not the box id 77.
        now.player_boxes = {0};
        // The callbacks capture the address of this rig. A copied or moved rig would still record
        // into the old one, so tests build a rig in place and keep it there.
        jobs_host.resume_movement = [this] { calls.push_back("ResumeMovement"); };
        jobs_host.waits_for_route_start = [] { return false; };
        jobs_host.route_region = [](const tovik::NpcVec4&) { return 1; };
        jobs_host.post_ticker = [this](const std::string& t) { calls.push_back("ticker " + t); };
        host.link_code = [this] { return link; };
        host.set_link_code = [this](std::int32_t c) {
            link = c;
            calls.push_back("+114 = " + std::to_string(c));
        };
        host.set_buddy_follower = [this](bool on) { calls.push_back(on ? "buddy on" : "buddy off"); };
        host.hanging = [this] { return hanging; };
        host.release_hang = [this] {
            hanging = false;
            calls.push_back("release hang");
        };
        host.post_ai_event = [this](std::int32_t e) { calls.push_back("AI event " + std::to_string(e)); };
        host.move_to_node = [this](std::int32_t n) {
            calls.push_back("MoveToNode " + std::to_string(n));
            return 1;
        };
        host.route_to_point = [this](const CoopPoint&) -> std::optional<bool> {
            calls.push_back("route to point");
            return true;
        };
        host.stop_movement = [this] { calls.push_back("StopMovement"); };
        host.set_travel_speed = [](std::int32_t) {};
        host.clear_path_event = [] {};
        host.take_path_event = [] { return std::optional<std::uint8_t>(); };
        // With no path event above and no arrival here, the controller never reports the end of a
        // walk. Progress in these tests comes from the partner positions and frame numbers that
        // they set.
        host.destination_reached = [] { return false; };
        host.reset_path_distance = [] {};
        host.send_trigger = [this](const tovik::HotboxTrigger& t) {
            calls.push_back("trigger " + std::to_string(t.message) + " to " + std::to_string(t.target));
        };
        // Reads the rig's pair at the time of the call, so a test can begin or end the wait
        // between two steps without installing a new callback.
        host.interact_pair = [this](std::uint64_t) { return pair; };
        host.carriers_in_place = [] { return true; };
    }
    tovik::CoopPartnerJobs jobs() {
        // Built anew for each step from the current frame and partner position, so edits to the
        // frame data take effect at the next climb() or boxes().
        return {graph, jobs_host, hold, now.frame, now.partner, 3.0f, out};
    }
    tovik::CoopBoxLevel level() { return {hotboxes, rules, "TESTLEVEL", first_hang_drop}; }
    tovik::CoopBoxState state() {
        // The bundle is a temporary, yet what a step changes in it is visible in the rig's members
        // afterwards; the tests rely on that to check the trip, the errand and the cancelled move.
        return {buddy, trip, errand, orders, follow, follow_point, pending_move_node,
                point_route_pending};
    }
    void climb() { tovik::coop_buddy_climb_step(jobs(), host, level(), now, state()); }
    void boxes() { tovik::coop_box_and_errand_step(jobs(), host, level(), now, state()); }
    // Empties the log as it returns it, so a comparison sees just the text written since the
    // previous take(), and an empty result means the steps in between said nothing.
    std::string take() {
        const std::string text = out.str();
        out.str("");
        return text;
    }
};

TEST(CoopBuddyClimb, LatchHangAndPullUpRefusedAtNinetyFrames) {
    BoxesRig rig;
    // This status bit starts the latch. The link code drops from 6 to 4, and the 6 is remembered
    // for the hang.
    rig.now.status_word1 = 0x80000;
    rig.climb();
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) buddy climb (follower half, round 1) at frame 10: climb link "
              "+114 = 4, code 6 kept for the hang\n");
    EXPECT_EQ(rig.link, 4);
    rig.hanging = true;
    rig.now.action = 8;
    // The refusal period counts from this hang at frame 20, not from the latch at frame 10.
    rig.now.frame = 20;
    rig.climb();
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) buddy climb: hanging at frame 20 (z 0); code 6 released "
              "(pull-up)\n");
    EXPECT_TRUE(rig.buddy.hang_valid);
    // Both sides of the limit are checked: at frame 109, 89 frames after the hang, the step is
    // silent; at frame 110, the 90th, the pull-up counts as refused and the old link code comes
    // back.
    rig.now.frame = 20 + 89;
    rig.climb();
    EXPECT_EQ(rig.take(), "");
    rig.now.frame = 20 + 90;
    rig.climb();
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) buddy climb: the hang refused the pull-up for 90 frames at "
              "frame 110 (z 0, no climbable edge); +114 restored, code 6: the AI's drop 0x13\n");
    EXPECT_EQ(rig.link, 6);
    EXPECT_EQ(rig.calls.back(), "AI event 6");
    rig.now.frame = 111;
    rig.climb();
    EXPECT_EQ(rig.take(), "");  // refused once
}

TEST(CoopBuddyClimb, TheFirstHangDropOptionKeepsOnlyTheFirstRoundsDrop) {
    BoxesRig rig;
    // The option affects the first hang alone. Round 1 restores the link code and lets the partner
    // drop, so no hang is kept; round 2 takes the usual pull-up.
    rig.first_hang_drop = true;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        rig.now.status_word1 = 0x80000;
        rig.climb();
        rig.hanging = true;
        rig.now.action = 8;
        rig.climb();
        const std::string text = rig.take();
        if (round == 1) {
            EXPECT_NE(text.find("code 6 released with +114 restored (the drop 0x13; --coop-first-hang-drop)"),
                      std::string::npos)
                << text;
            EXPECT_FALSE(rig.buddy.hang_valid);
        } else {
            EXPECT_NE(text.find("code 6 released (pull-up)"), std::string::npos) << text;
        }
        // Clearing the status bit and the action ends the climb, so the latch goes off. The buddy
        // state itself is kept between rounds, which is how the second pass is known to be the
        // second.
        rig.now.status_word1 = 0;
        rig.now.action = 0;
        rig.climb();  // done
        EXPECT_FALSE(rig.buddy.latch);
        rig.take();
    }
}

TEST(CoopBuddyClimb, DoneUpWithThePlayerGoesToANodeOrHolds) {
    BoxesRig rig;
    rig.trip.active = true;
    rig.trip.box = 0;
    rig.now.status_word1 = 0x80000;
    rig.climb();
    rig.take();
    rig.now.status_word1 = 0;
    // Level with the player in z, so the climb counts as a success. The partner then goes to node
    // 300, which is index 0, the node at the player's position.
    rig.now.partner = {1, 0, 0, 1};
    rig.calls.clear();
    rig.climb();
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) buddy climb done at frame 10: partner (1, 0, 0), player (0, 0, "
              "0), up with the player\n"
              "Coop partner (port-only) co-op box 77 done: MoveToNode(7, 300) = 1\n");
    EXPECT_EQ(rig.follow.target_node, 0);
    // Not up with the player after a refused pull-up: the trip is given up.
    BoxesRig low;
    low.trip.active = true;
    low.trip.inside = true;
    // Puts the climb straight into its state after a refused pull-up instead of stepping through
    // the 90 frames. The partner is then placed 5 below the player, so the climb ends as a
    // failure.
    low.buddy = {true, 6, 1, 0, false, true, 0, true};
    low.now.partner = {1, 0, -5, 1};
    low.climb();
    const std::string text = low.take();
    EXPECT_NE(text.find("NOT up with the player\nCoop partner (port-only) co-op box 77 given up: the "
                        "follower's pull-up was refused; the catch-up rule applies\n"),
              std::string::npos)
        << text;
}

TEST(CoopBoxTrip, OnlyTheBoxDriverStartsATrip) {
    BoxesRig other;
    // The player already stands in the box here, so the missing driver role is what prevents the
    // trip.
    other.boxes();
    EXPECT_FALSE(other.trip.active);
    EXPECT_EQ(other.take(), "");
    BoxesRig driver;
    driver.now.box_driver = true;
    driver.boxes();
    EXPECT_TRUE(driver.trip.active);
    const std::string text = driver.take();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the engagement line must come first, and further lines may follow it.
    EXPECT_EQ(text.rfind("Coop partner (port-only) co-op box 77 engaged at frame 10: player (0, 0, 0), "
                         "partner (6, 0, 0)\n",
                         0),
              0u)
        << text;
    // Engaging the box cancels the earlier move and point route, which would otherwise compete
    // with the trip.
    EXPECT_FALSE(driver.point_route_pending);
    EXPECT_EQ(driver.pending_move_node, -1);
    // Once active it runs for any partner.
    driver.now.box_driver = false;
    // The trip is carried on with the driver role gone. At x 0.5 the partner is inside the box, so
    // Triangle is pressed and the trigger goes to the box's link, 5150.
    driver.now.trip_was_active = true;
    driver.now.partner = {0.5f, 0, 0, 1};  // inside the box
    driver.now.frame = 11;
    driver.boxes();
    EXPECT_NE(driver.take().find("Coop partner (port-only) Triangle in co-op box 77 at frame 11: trigger 7 to 5150\n"),
              std::string::npos);
}

TEST(CoopBoxTrip, TheSecondRoundIsPressedOncePerWait) {
    BoxesRig rig;
    rig.trip.active = true;
    rig.trip.inside = true;
    rig.trip.box = 0;
    rig.now.partner = {0.5f, 0, 0, 1};
    // A second value of -1 stands for the player waiting up top. Ten steps with the wait unchanged
    // must give one press, at frame 10.
    rig.pair = tovik::CoopInteractPair{false, 0, -1, true};
    for (std::uint32_t f = 10; f < 20; ++f) {
        rig.now.frame = f;
        rig.now.trip_was_active = true;
        rig.boxes();
    }
    std::string text = rig.take();
    EXPECT_EQ(text,
              "Coop partner (port-only) Triangle in co-op box 77 (second round: the player waits up "
              "top) at frame 10: trigger 7 to 5150\n");
    rig.pair->second = 2;  // the wait ends: the latch clears
    rig.boxes();
    EXPECT_FALSE(rig.errand.second_round);
    // A fresh wait after the latch has cleared allows one more press. Without the step in between,
    // the latch would still be set from the first wait.
    rig.pair->second = -1;
    rig.now.frame = 30;
    rig.boxes();
    EXPECT_NE(rig.take().find("second round: the player waits up top) at frame 30"), std::string::npos);
}

}  // namespace
}  // namespace coop_partner_boxes_test

namespace coop_partner_boxes_test {
namespace {

// A plain rule at a switch box (type 8, id 88) 10 away: the partner with
// level job 1 goes there by itself.
struct ErrandRig : BoxesRig {
    ErrandRig() {
        // The box begins at x 9, just beyond the last graph node at x 8, so the partner needs a
        // walk to that node and then a separate route to a point. Its index is 1, after the box
        // the base rig added.
        auto box = coop_box(8, 88, {9, -1, -1}, {11, 1, 3});
        box.links = {4400, 4401};
        hotboxes.boxes.push_back(box);
        graph = coop_graph({boxes_node(0, 0, 0, 300), boxes_node(6, 0, 0, 306), boxes_node(8, 0, 0, 308)});
        // Joins the nodes into a chain, 0 to 1 to 2 and back, so the partner at node 1 can reach
        // node 2, the one nearest the switch box.
        graph.nodes[0].links = {{1, 2}};
        graph.nodes[1].links = {{0, 2}, {2, 2}};
        graph.nodes[2].links = {{1, 2}};
        rules = {tovik::coop_command_rule_defaults(1, 88, "Partner: on the way", "Partner: done",
                                                   "the switch")};
        // With the player in no co-op box, the base rig's box 77 starts no trip that would get in
        // the way of the errand.
        now.player_boxes = {};
        now.level_job = 1;
        now.tasks_partners = 3;
        // These answers describe a partner at rest at node 1, with no route pending, nothing
        // blocked and no climb going on, so that no other condition holds the errand back.
        jobs_host.current_route_node = [] { return 1; };
        jobs_host.pending_route_node = [] { return -1; };
        jobs_host.route_flags = [] { return 0u; };
        jobs_host.nearest_nav_node = [](const tovik::NpcVec4&) { return 1; };
        jobs_host.segment_blocked = [](const tovik::NpcVec4&, const tovik::NpcVec4&) { return false; };
        jobs_host.crawl_only_node = [](std::int32_t) { return false; };
        jobs_host.buddy_latch = [] { return false; };
        jobs_host.box_pair_busy = [](std::int32_t) { return false; };
        jobs_host.status_word = [] { return 0u; };
        jobs_host.action_word = [] { return 0u; };
    }
};

TEST(CoopErrands, TheRuleStartsAndItsDeferredWaypointWaitsAtMostSixtyFrames) {
    ErrandRig rig;
    rig.boxes();
    const std::string start = rig.take();
    EXPECT_NE(start.find("Coop partner (port-only) command at frame 10: the partner goes to box 88 (the "
                         "switch); partner (6, 0, 0), player (0, 0, 0)\n"),
              std::string::npos)
        << start;
    EXPECT_NE(start.find("HUD notice at frame 10 (00242b00 ticker, port-only partner command): Partner: on "
                         "the way\n"),
              std::string::npos)
        << start;
    EXPECT_NE(start.find("Coop partner (port-only) errand box 88: MoveToNode(7, 308 at (8, 0, 0)) = 1 at "
                         "Run at frame 10\n"),
              std::string::npos);
    // Stops the test here if the errand did not start; the loop below would otherwise run to its
    // end for nothing.
    ASSERT_TRUE(rig.errand.runner.active);
    // At the route node by frame 30, without the controller's arrival
    // message: the waypoint waits for the MoveToNode until frame 70.
    std::string all;
    std::uint32_t routed = 0;
    // Ends at the first point route. If none comes by frame 199, routed stays 0 and the comparison
    // below fails, printing the collected log.
    for (std::uint32_t f = 11; f < 200 && routed == 0; ++f) {
        rig.now.frame = f;
        if (f == 30) rig.now.partner = {8, 0, 0, 1};
        rig.boxes();
        const std::string text = rig.take();
        all += text;
        if (text.find("errand box 88: route to (") != std::string::npos) routed = f;
    }
    // The move began at frame 10 and the wait is at most 60 frames, so the route is due at 70.
    // Standing at the node from frame 30 does not shorten it, because the controller never reports
    // the arrival.
    EXPECT_EQ(routed, 70u) << all;
    EXPECT_NE(all.find(") = 1 at frame 70 (after the MoveToNode's wait)\n"), std::string::npos) << all;
    EXPECT_FALSE(rig.point_route_pending);
    EXPECT_EQ(rig.pending_move_node, -1);
}

}  // namespace
}  // namespace coop_partner_boxes_test
