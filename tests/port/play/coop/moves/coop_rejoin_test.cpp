/*
 * Steps the catch-up and the test teleport for one partner against a recording host and compares
 * log lines, host calls and the records left behind. The rig owns all state: each step takes the
 * current inputs, reads and updates the catch-up, rejoin, teleport and bridge records, and calls
 * back into the host, whose teleport moves the partner for the next step. A partner that lags long
 * enough first gets a try at a route bridge, and is then moved near the player if both it and the
 * new place are out of view. A rejoin takes the same move without waiting for the lag.
 */
#include "coop_rejoin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "coop_fixture.h"
#include "error_text.h"

namespace coop_rejoin_test {
namespace {

using tovik::CoopPoint;
using tovik::test::coop_graph;
using tovik::test::coop_nav;
using tovik::test::CoopNodeSpec;
using tovik::test::error_of;

// Height comes last, after the id, because nearly all nodes here lie at height 0; the one raised
// node tests the height limit.
CoopNodeSpec rejoin_node(float x, float y, std::uint32_t id, float z = 0) {
    CoopNodeSpec spec = coop_nav(x, y, z, 0);
    spec.id = id;
    return spec;
}

// The player at the origin, a partner far away, and a recording host. Each
// frame of `run` steps the catch-up once at 0.5 s a frame, so the default
// catch-up is due 20 frames after the partner starts to lag.
struct RejoinRig {
    tovik::NpcNodeGraph graph;
    tovik::CoopPartnerMoveHost host;
    tovik::CoopPartnerHold hold;
    tovik::CoopFollowState follow;
    std::optional<CoopPoint> follow_point;
    // This flag, the node below and the target set in the constructor start out filled with stale
    // orders, so a test can see that a move really clears them.
    bool point_route_pending = true;
    std::int32_t pending_move_node = 5;
    std::ostringstream out;
    std::vector<std::string> calls;

    tovik::CoopCatchUpSettings settings;
    tovik::CoopPartnerTuning tuning;
    tovik::CoopCatchUpState catch_up;
    tovik::CoopRejoinState rejoin;
    tovik::CoopTestTeleport test_teleport;
    tovik::CoopBridgeRecord bridge;
    std::int32_t rejoins = 0;
    tovik::CoopCatchUpFrame now;

    // Host answers.
    std::optional<bool> clip_outside = true;
    // When false, the box test gives no answer and the step has to go by the last clip result and
    // the hidden test instead.
    bool has_view_test = false;
    std::function<bool(const CoopPoint&)> outside_view = [](const CoopPoint&) { return true; };
    bool hidden = false;
    bool bridge_found = false;
    bool walled = false;  // every level segment is blocked
    // When false, the teleport reports a refusal and leaves the partner where it was, which the
    // step must turn into an error.
    bool teleport_writes = true;
    std::int32_t route_start = 0;
    std::vector<std::uint32_t> bridge_frames;
    std::uint32_t frame = 0;

    RejoinRig()
        : graph(coop_graph({rejoin_node(60, 0, 900), rejoin_node(0, 6, 906), rejoin_node(9, 0, 909),
                            rejoin_node(0, -40, 940)})) {
        // At 0.5 s a frame, tracking starts on frame 0 and 10 s have passed on frame 20. A test
        // therefore needs 21 frames to see the catch-up happen.
        now.frame_time = 0.5f;
        now.partner = {50, 0, 0, 1};
        now.camera_valid = true;
        now.camera = {0, -10, 5, 1};
        now.player_settled = true;
        // Indices from 0 to 3 belong to the level; a route start of 4 or more counts as a co-op
        // node.
        now.level_nodes = 4;
        follow.target_node = 3;
        follow_point = CoopPoint{1, 1, 1, 1};
        // The heading is read from the first row, the partner's right-hand axis: 0 faces +y, 90
        // faces -x and 180 faces -y. Rounding to whole degrees keeps the text free of float noise.
        host.teleport = [this](const tovik::CoopRotationRows& rows, const CoopPoint& at) {
            std::ostringstream call;
            call << "teleport (" << at[0] << ", " << at[1] << ", " << at[2] << ") heading "
                 << std::lround(std::atan2(rows[0][1], rows[0][0]) * 180.0 / std::numbers::pi);
            calls.push_back(call.str());
            // Moving the partner here closes the loop: the next step sees it at the new place and
            // finds no more lag.
            if (teleport_writes) now.partner = at;
            return teleport_writes;
        };
        host.stop_movement = [this] { calls.push_back("StopMovement"); };
        host.reset_path_distance = [this] { calls.push_back("reset path distance"); };
        host.route_to_node = [this](std::int32_t n) { calls.push_back("route to " + std::to_string(n)); };
        host.teleport_to_node = [this](std::int32_t n) {
            calls.push_back("TeleportToNode " + std::to_string(n));
        };
        host.clear_path_event = [this] { calls.push_back("clear path event"); };
        host.has_actor_and_controller = [] { return true; };
        host.clear_pending_crumbs = [this](const std::string& why) { calls.push_back("crumbs: " + why); };
        host.segment_blocked = [this](const CoopPoint& a, const CoopPoint& b) {
            // Floors everywhere; walls only when walled.
            return (a[0] == b[0] && a[1] == b[1]) || walled;
        };
        host.place_hidden_from = [this](const CoopPoint&, const CoopPoint&) { return hidden; };
        host.region_at = [](const CoopPoint&) { return 2; };
        host.last_clip_outside = [this] { return clip_outside; };
        host.box_outside_view = [this](const CoopPoint& low, const CoopPoint&) -> std::optional<bool> {
            if (!has_view_test) return std::nullopt;
            // The box starts 0.5 below its centre in x and y, so adding 0.5 gives back the tested
            // place. A case can then compare it with a known point, such as x equal to 50 for the
            // partner.
            return outside_view({low[0] + 0.5f, low[1] + 0.5f, low[2], 1});
        };
        host.find_route_bridge = [this](const std::string& reason) {
            bridge_frames.push_back(frame);
            calls.push_back("bridge: " + reason);
            // Writes the attempt into the record that the step is also given, so later steps can
            // tell when the last bridge was tried.
            bridge.frame = frame;
            bridge.valid = true;
            return bridge_found;
        };
        host.route_start = [this] { return route_start; };
    }

    // Bundles the rig's own records for one call at the current frame. The callee changes them in
    // place, and the tests read the results from the rig.
    tovik::CoopPartnerMoves moves() {
        return {graph, host, {hold, follow, follow_point, point_route_pending, pending_move_node},
                frame, 3.0f, out};
    }
    void step() {
        tovik::coop_catch_up_step(moves(), settings, tuning, now,
                                  {catch_up, rejoin, test_teleport, bridge, rejoins});
    }
    void run(std::uint32_t frames) {
        // The frame goes up after each step, so run(20) covers frames 0 to 19 and a following
        // step() is frame 20.
        for (std::uint32_t i = 0; i < frames; ++i, ++frame) step();
    }
    // Counts how often a text occurs anywhere in the log, so part of a line is enough to match.
    int lines_with(const std::string& text) const {
        int n = 0;
        const std::string all = out.str();
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
};

// The catch-up cases on the scripted clock: what happens over a run of
// frames for a partner far behind the player.
TEST(CoopCatchUpStep, CasesOnTheScriptedClock) {
    struct Case {
        const char* name;
        std::function<void(RejoinRig&)> set_up;
        std::uint32_t frames;
        int teleports;
        // An empty list is a check too: such a case must leave the log completely empty.
        std::vector<std::string> lines;  // each logged exactly once
    };
    const Case cases[] = {
        {"in plain view nothing happens",
         [](RejoinRig& r) { r.clip_outside = std::nullopt; },
         200, 0, {}},
        {"inside the view test nothing happens either",
         [](RejoinRig& r) {
             // The clip result still says outside here, so this case shows that an answer from the
             // view test wins over it.
             r.has_view_test = true;
             r.outside_view = [](const CoopPoint&) { return false; };
         },
         200, 0, {}},
        {"out of view it is caught up at the nearest band node",
         [](RejoinRig&) {},
         21, 1,
         {"Coop partner (port-only) catch-up 1 at frame 20: stuck 10 s outside the view at (50, 0, "
          "0); placed at (0, 6, 0), 6 from the player, out of view (001bc4b0 mode 2), held there, "
          "path follower on node 906\n"}},
        {"hidden from the camera counts as out of view",
         [](RejoinRig& r) {
             // The clip result says the partner is on screen, but a wall hides it from the camera.
             // That is enough to move it, and the line gives the different reason.
             r.clip_outside = false;
             r.hidden = true;
         },
         21, 1, {"catch-up 1 at frame 20: stuck 10 s behind walls from the camera at (50, 0, 0)"}},
        {"no camera: waits without a line",
         [](RejoinRig& r) { r.now.camera_valid = false; },
         100, 0, {}},
        {"a given-up regroup rejoins at once, before any lag is due",
         [](RejoinRig& r) {
             // A due rejoin acts on frame 0 instead of frame 20. The pending regroup order only
             // changes the reason in the line; the respawn case below has the same flag without
             // the order.
             r.rejoin.due = true;
             r.now.regroup_pending = true;
         },
         1, 1,
         {"Coop partner (port-only) rejoin on its regroup order at frame 0: ordered to regroup far "
          "from the player outside the view at (50, 0, 0); placed at (0, 6, 0)"}},
        {"a respawn far away rejoins after its respawn",
         [](RejoinRig& r) { r.rejoin.due = true; },
         1, 1, {"rejoin after its respawn at frame 0: respawned far from the player outside the view"}},
        {"a busy partner does not rejoin",
         [](RejoinRig& r) {
             r.rejoin.due = true;
             // The 100 frames go well past frame 20, so being busy holds back the ordinary
             // catch-up as well as the rejoin.
             r.now.busy = true;
         },
         100, 0, {}},
        {"no out-of-view place: the rejoin line once",
         [](RejoinRig& r) {
             r.rejoin.due = true;
             r.has_view_test = true;
             // Only the partner's own spot at x = 50 is out of view, so it may leave but every
             // place near the player would be seen. The rejoin stays due and must not repeat its
             // line on each of the 50 frames.
             r.outside_view = [](const CoopPoint& at) { return at[0] == 50.0f; };
         },
         50, 0,
         {"Coop partner (port-only) rejoin due at frame 0 (outside the view): no reachable point "
          "near the player out of view yet\n"}},
        {"no out-of-view place: the catch-up line once per period",
         [](RejoinRig& r) {
             r.has_view_test = true;
             // The same view without a rejoin: the lag is due at frame 20 and stays due to frame
             // 299, yet the line comes once.
             r.outside_view = [](const CoopPoint& at) { return at[0] == 50.0f; };
         },
         300, 0,
         {"Coop partner (port-only) catch-up due at frame 20 (outside the view): no reachable point "
          "near the player out of view yet\n"}},
        {"a place beside another partner is passed over",
         [](RejoinRig& r) { r.now.others = {{0, 7, 0, 1}}; },
         21, 1, {"placed at (9, 0, 0), 9 from the player"}},
        {"a region group the player is not in leaves only the trail",
         [](RejoinRig& r) {
             // Region -1 rules out the Nav nodes near the player, and the one point on the
             // player's trail is left as a place.
             r.host.region_at = [](const CoopPoint&) { return -1; };
             r.catch_up.trail = {{5, 5, 0, 1}};
         },
         21, 1, {"placed at (5, 5, 0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RejoinRig rig;
        // The case adjusts a fresh rig before the first frame, so no state carries over from one
        // case to the next.
        c.set_up(rig);
        rig.run(c.frames);
        int teleports = 0;
        // The lower-case prefix with its bracket counts only free teleports, not the recorded
        // TeleportToNode calls.
        for (const auto& call : rig.calls) teleports += call.rfind("teleport (", 0) == 0 ? 1 : 0;
        EXPECT_EQ(teleports, c.teleports);
        for (const auto& line : c.lines) EXPECT_EQ(rig.lines_with(line), 1) << rig.out.str();
        if (c.lines.empty()) {
            EXPECT_EQ(rig.out.str(), "");
        }
    }
}

TEST(CoopCatchUpStep, TheTeleportFacesThePlayerAndLeavesItHolding) {
    RejoinRig rig;
    rig.run(21);
    // The order matters: the bridge is tried before the move, and the old movement is stopped
    // before the path follower gets its new node. "route to 1" is the index of node 906. Heading
    // 180 looks from (0, 6) back to the origin.
    const std::vector<std::string> expected{
        "bridge: the catch-up is due",
        "teleport (0, 6, 0) heading 180",
        "StopMovement",
        "route to 1",
        "clear path event",
        "crumbs: the catch-up moved the partner",
    };
    EXPECT_EQ(rig.calls, expected);
    EXPECT_TRUE(rig.hold.holding);
    EXPECT_FALSE(rig.hold.companion);
    // The stale orders from the rig's constructor are gone; had they stayed, they could send the
    // partner off again right after it was placed.
    EXPECT_EQ(rig.follow.target_node, -1);
    EXPECT_FALSE(rig.follow_point.has_value());
    EXPECT_FALSE(rig.point_route_pending);
    EXPECT_EQ(rig.pending_move_node, -1);
    EXPECT_EQ(rig.catch_up.count, 1);
    EXPECT_FALSE(rig.catch_up.tracking);
    // Now beside the player: nothing more.
    rig.run(100);
    EXPECT_EQ(rig.catch_up.count, 1);
}

TEST(CoopCatchUpStep, ARejoinCountsAndClearsItsRecords) {
    RejoinRig rig;
    // Both flags start set, due and already logged, next to a half-run lag of 4 s. The rejoin has
    // to clear all of it, or the old lag would go on counting after the move.
    rig.rejoin = {true, true};
    rig.catch_up.tracking = true;
    rig.catch_up.elapsed = 4;
    rig.run(1);
    EXPECT_FALSE(rig.rejoin.due || rig.rejoin.logged);
    EXPECT_EQ(rig.rejoins, 1);
    // Rejoins have their own counter, so the number of catch-ups stays at 0.
    EXPECT_EQ(rig.catch_up.count, 0);
    EXPECT_FALSE(rig.catch_up.tracking);
    // A rejoin never asks for a bridge first.
    EXPECT_TRUE(rig.bridge_frames.empty());
}

TEST(CoopCatchUpStep, NoNavNodeWithinThirtyResetsThePathDistance) {
    RejoinRig rig;
    // The only node is 200 away, so the place has to come from the trail and there is no node near
    // it for the path follower.
    rig.graph = coop_graph({rejoin_node(200, 0, 900)});
    rig.catch_up.trail = {{0, -8, 0, 1}};
    rig.run(21);
    // Index 3 follows the bridge, the teleport and StopMovement: where a route would normally be
    // set, the path distance is reset. The log line accordingly ends without a path follower node.
    EXPECT_EQ(rig.calls.at(3), "reset path distance");
    EXPECT_EQ(rig.lines_with("placed at (0, -8, 0), 8 from the player, out of view (001bc4b0 mode 2), "
                             "held there\n"),
              1);
}

TEST(CoopCatchUpStep, ARefusedTeleportIsAnError) {
    RejoinRig rig;
    rig.teleport_writes = false;
    // Frames 0 to 19 pass quietly; the step inside the check is frame 20, the first one that tries
    // to teleport.
    rig.run(20);
    EXPECT_EQ(error_of([&] { rig.step(); }),
              "--coop-partner: the partner's root is parented at the catch-up (001bc4b0 writes "
              "nothing)");
}

TEST(CoopCatchUpStep, TheDueBridgeWaitsSixHundredFrames) {
    RejoinRig rig;
    rig.clip_outside = std::nullopt;  // in plain view: never teleported
    rig.run(1300);
    // First tried when the lag falls due at frame 20, then again after 600 frames each time while
    // the lag lasts.
    EXPECT_EQ(rig.bridge_frames, (std::vector<std::uint32_t>{20, 620, 1220}));
    // A bridge laid ends the lag without a teleport.
    RejoinRig laid;
    // This partner is out of view and would be teleported on frame 20, so a count of 0 shows that
    // the bridge took the place of the move.
    laid.bridge_found = true;
    laid.run(21);
    EXPECT_EQ(laid.bridge_frames, (std::vector<std::uint32_t>{20}));
    EXPECT_FALSE(laid.catch_up.tracking);
    EXPECT_EQ(laid.catch_up.count, 0);
    // None while a crumb is pending.
    RejoinRig crumbs;
    crumbs.now.crumb_pending = true;
    crumbs.clip_outside = std::nullopt;
    crumbs.run(100);
    EXPECT_TRUE(crumbs.bridge_frames.empty());
}

TEST(CoopCatchUpStep, TheStuckBehindAWallBridgeWaitsThreeHundredFrames) {
    struct Case {
        const char* name;
        std::function<void(RejoinRig&)> set_up;
        std::vector<std::uint32_t> tries;
    };
    const Case cases[] = {
        // Tracking from frame 0, 3.0 s (6 frames) elapsed by frame 6, but
        // the last engagement must be 180 frames back.
        {"behind a wall", [](RejoinRig&) {}, {180, 480, 780}},
        {"engaged recently", [](RejoinRig& r) { r.bridge.last_engaged_frame = 400; }, {580, 880}},
        {"no wall", [](RejoinRig& r) { r.walled = false; }, {}},
        {"busy", [](RejoinRig& r) { r.now.busy = true; }, {}},
        {"engaged", [](RejoinRig& r) { r.now.engaged = true; }, {}},
        {"a crumb pending", [](RejoinRig& r) { r.now.crumb_pending = true; }, {}},
        {"on a co-op node", [](RejoinRig& r) { r.route_start = 4; }, {}},
        {"on no node", [](RejoinRig& r) { r.route_start = -1; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RejoinRig rig;
        // At 0.5 s a frame this would take 20000 frames, so the bridges seen in the 1000 frames
        // can't come from the due catch-up.
        rig.settings.due_time = 10000.0f;  // never due
        // Set before the case's own set-up, so that the "no wall" case can take the walls away
        // again.
        rig.walled = true;
        rig.clip_outside = std::nullopt;
        c.set_up(rig);
        rig.run(1000);
        EXPECT_EQ(rig.bridge_frames, c.tries);
        if (!c.tries.empty()) {
            // The reason text tells this bridge apart from the one for a due catch-up.
            EXPECT_EQ(rig.calls.front(), "bridge: stuck behind a wall from the player");
        }
    }
}

TEST(CoopCatchUpStep, TheTrailIsRecordedOnlyWhileThePlayerIsSettled) {
    RejoinRig rig;
    // Keeps the partner in view, so no teleport at frame 20 interferes with the trail.
    rig.clip_outside = std::nullopt;
    rig.now.player_settled = false;
    rig.run(30);
    EXPECT_TRUE(rig.catch_up.trail.empty());
    rig.now.player_settled = true;
    rig.run(1);
    EXPECT_EQ(rig.catch_up.trail.size(), 1u);
}

TEST(CoopCatchUpStep, ThePlayerIsSettledOnlyStandingNormally) {
    struct Case {
        bool airborne, airborne_second;
        std::uint32_t word1;
        bool crawl_zone, crouch, settled;
    };
    // The first row is the plain standing player. Each other row changes one input: 0x2 and
    // 0x80000 in the word unsettle the player, while 0x40000 does not.
    const Case cases[] = {
        {false, false, 0, false, false, true},        {true, false, 0, false, false, false},
        {false, true, 0, false, false, false},        {false, false, 0x2, false, false, false},
        {false, false, 0x80000, false, false, false}, {false, false, 0x40000, false, false, true},
        {false, false, 0, true, false, false},        {false, false, 0, false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::coop_player_settled(c.airborne, c.airborne_second, c.word1, c.crawl_zone, c.crouch),
                  c.settled)
            << std::hex << c.word1;
    }
}

// ---- Standing beside the player and the test teleport ----

TEST(CoopStandBeside, OnlyAPlaceInADirectionStandsThePartner) {
    RejoinRig rig;
    // The only node is 100 away, so no node place competes and the search has to go by direction.
    rig.graph = coop_graph({rejoin_node(100, 0, 900)});
    tovik::CoopRootTransform player;  // facing +y: first direction +x
    const auto place = tovik::coop_stand_partner_beside(rig.moves(), player);
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(*place, (CoopPoint{3.5f, 0, 0, 1}));
    // Heading 90 faces -x, from (3.5, 0) back to the player. With no node near, the path distance
    // is reset instead of a route being set.
    const std::vector<std::string> expected{
        "teleport (3.5, 0, 0) heading 90", "StopMovement", "reset path distance",
        "crumbs: the partner was stood beside the player"};
    EXPECT_EQ(rig.calls, expected);
    EXPECT_TRUE(rig.hold.holding);
    EXPECT_EQ(rig.pending_move_node, -1);

    // A node within 3.0 to 6.0 is a node place: nothing.
    RejoinRig at_node;
    // A node 4 away is found before any direction. The function reports only places in a
    // direction, so it returns nothing and makes no host call.
    at_node.graph = coop_graph({rejoin_node(4, 0, 904)});
    EXPECT_FALSE(tovik::coop_stand_partner_beside(at_node.moves(), player).has_value());
    EXPECT_TRUE(at_node.calls.empty());
    // Walls on every side: only the player's own spot, nothing.
    RejoinRig walled;
    walled.walled = true;
    EXPECT_FALSE(tovik::coop_stand_partner_beside(walled.moves(), player).has_value());
    // Refused teleport.
    RejoinRig parented;
    parented.graph = at_node.graph;
    // Without nodes the search goes on to a direction and reaches the teleport, which is then
    // refused.
    parented.graph.nodes.clear();
    parented.teleport_writes = false;
    EXPECT_EQ(error_of([&] { tovik::coop_stand_partner_beside(parented.moves(), player); }),
              "--coop-partner: the partner's root is parented at the test teleport (001bc4b0 "
              "writes nothing)");
}

TEST(CoopTestTeleport, EveryPartnerTakesItsOwnSpreadNode) {
    const auto graph = coop_graph({rejoin_node(2, 0, 902), rejoin_node(3, 0, 903),
                                   rejoin_node(0, 5, 905), rejoin_node(-6, 0, 916)});
    // Indices by partner: node 1 is only 1 from node 0, so the second partner skips it for node 2,
    // about 5.4 away from node 0, and the third gets node 3.
    const std::uint32_t expected_node[] = {0, 2, 3};
    for (std::size_t partner = 0; partner < 3; ++partner) {
        SCOPED_TRACE(partner);
        RejoinRig rig;
        rig.graph = graph;
        rig.frame = 77;
        // Left over from an earlier teleport; following the new one has to end the old wait.
        rig.test_teleport.pending = true;
        tovik::coop_partner_follow_test_teleport(rig.moves(), rig.test_teleport, partner,
                                                 std::nullopt, {});
        EXPECT_FALSE(rig.test_teleport.pending);
        ASSERT_FALSE(rig.calls.empty());
        EXPECT_EQ(rig.calls.front(), "TeleportToNode " + std::to_string(expected_node[partner]));
        EXPECT_EQ(rig.calls.back(), "crumbs: the partner went along with a test teleport");
        EXPECT_TRUE(rig.hold.holding);
        EXPECT_EQ(rig.follow.target_node, -1);
        EXPECT_FALSE(rig.follow_point || rig.point_route_pending);
        EXPECT_EQ(rig.pending_move_node, -1);
    }
    // Checks the log text, which names the node by its id 902 where the host call has index 0.
    RejoinRig first;
    first.graph = graph;
    tovik::coop_partner_follow_test_teleport(first.moves(), first.test_teleport, 0, std::nullopt, {});
    EXPECT_EQ(first.out.str(),
              "Coop partner (port-only) goes along with the test teleport: node 902 (2, 0, 0), held "
              "there\n");
}

TEST(CoopTestTeleport, FarNodesTryAPlaceBesideThePlayer) {
    struct Case {
        const char* name;
        float node_x;
        bool walled;
        std::string line;
        bool pending;
    };
    const Case cases[] = {
        {"exactly 30 stays on the node", 30.0f, false,
         "Coop partner (port-only) goes along with the test teleport: node 930 (30, 0, 0), held "
         "there\n",
         false},
        {"beyond 30 stands beside the player", 30.5f, false,
         "Coop partner (port-only) goes along with the test teleport beside the player at frame 40: "
         "(3.5, 0, 0), held there (the nearest Nav node at the player's height, 930, is 30.5 off)\n",
         false},
        {"beyond 30 with no clear place waits", 30.5f, true,
         "Coop partner (port-only) stays at the test teleport at frame 40: the nearest Nav node at "
         "the player's height (930) is 30.5 off (over 30) and no clear place beside the player yet "
         "(retried for 90 frames)\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RejoinRig rig;
        rig.graph = coop_graph({rejoin_node(c.node_x, 0, 930)});
        rig.walled = c.walled;
        rig.frame = 40;
        tovik::coop_partner_follow_test_teleport(rig.moves(), rig.test_teleport, 0, std::nullopt, {});
        EXPECT_EQ(rig.out.str(), c.line);
        EXPECT_EQ(rig.test_teleport.pending, c.pending);
        if (c.pending) {
            // Frame 40 plus the 90 frames for retries. The node's id and distance are kept with
            // it, since the later lines quote them.
            EXPECT_EQ(rig.test_teleport.deadline, 130u);
            EXPECT_EQ(rig.test_teleport.node_id, 930);
            EXPECT_FLOAT_EQ(rig.test_teleport.distance, 30.5f);
        }
    }
}

TEST(CoopTestTeleport, ThePumpRetriesUntilTheDeadline) {
    RejoinRig rig;
    rig.graph = coop_graph({rejoin_node(40, 0, 940)});
    rig.clip_outside = std::nullopt;
    // Close to the player, so no lag builds up and the log lines can only come from the test
    // teleport.
    rig.now.partner = {1, 0, 0, 1};
    rig.walled = true;
    rig.frame = 10;
    tovik::coop_partner_follow_test_teleport(rig.moves(), rig.test_teleport, 0, std::nullopt, {});
    ASSERT_TRUE(rig.test_teleport.pending);
    rig.run(50);  // frames 10..59: still walled
    EXPECT_TRUE(rig.test_teleport.pending);
    rig.walled = false;
    // The wait from frame 10 lasts until frame 100, so the first step without walls, at frame 60,
    // still succeeds.
    rig.run(1);
    EXPECT_FALSE(rig.test_teleport.pending);
    EXPECT_EQ(rig.lines_with("Coop partner (port-only) goes along with the test teleport beside the "
                             "player at frame 60 (the player landed): (3.5, 0, 0), held there (the "
                             "nearest Nav node at the player's height, 940, is 40 off)\n"),
              1);

    RejoinRig late;
    late.graph = rig.graph;
    late.clip_outside = std::nullopt;
    late.now.partner = {1, 0, 0, 1};
    late.walled = true;
    tovik::coop_partner_follow_test_teleport(late.moves(), late.test_teleport, 0, std::nullopt, {});
    // The 92 steps are frames 0 to 91. Frame 90 is still inside the wait, so the partner gives up
    // one frame later.
    late.run(92);  // the deadline is frame 90; frame 91 gives up
    EXPECT_FALSE(late.test_teleport.pending);
    EXPECT_EQ(late.lines_with("Coop partner (port-only) stays at the test teleport: still no clear "
                              "place beside the player at frame 91 (the nearest Nav node at the "
                              "player's height, 940, is 40 off)\n"),
              1);
}

TEST(CoopTestTeleport, PostsAndMissingPartsStay) {
    tovik::CoopRunningTeamTask running;
    running.task.name = "Hold the gate";
    // The posts are listed by partner: the middle entry gives partner 1 post 0, and the others
    // have none. The task needs one post for that index to refer to.
    running.post = {std::nullopt, std::size_t{0}, std::nullopt};
    running.task.posts.resize(1);
    running.state.state = static_cast<std::uint8_t>(tovik::CoopTeamState::on_clock);
    const std::optional<tovik::CoopRunningTeamTask> task = running;

    RejoinRig guard;
    guard.frame = 12;
    guard.test_teleport.pending = true;
    tovik::coop_partner_follow_test_teleport(guard.moves(), guard.test_teleport, 1, task, {});
    EXPECT_EQ(guard.out.str(),
              "Coop partner (port-only) stays at its team task post at the test teleport at frame 12 "
              "(\"Hold the gate\")\n");
    // Staying at the post settles the matter: the earlier wait is dropped and nothing is retried
    // later.
    EXPECT_FALSE(guard.test_teleport.pending);
    EXPECT_TRUE(guard.calls.empty());

    RejoinRig missing;
    // With no actor or controller there is nothing to move, so the call ends without a line or a
    // host call.
    missing.host.has_actor_and_controller = [] { return false; };
    tovik::coop_partner_follow_test_teleport(missing.moves(), missing.test_teleport, 0, std::nullopt, {});
    EXPECT_EQ(missing.out.str(), "");
    EXPECT_TRUE(missing.calls.empty());

    RejoinRig high;
    // The node is only 2 away on the ground but 5 higher than the player, more than the 3 allowed,
    // so it doesn't count as a node at the player's height.
    high.graph = coop_graph({rejoin_node(2, 0, 902, 5.0f)});
    high.frame = 3;
    tovik::coop_partner_follow_test_teleport(high.moves(), high.test_teleport, 0, std::nullopt, {});
    EXPECT_EQ(high.out.str(),
              "Coop partner (port-only) stays at the test teleport at frame 3: no Nav node within 3 "
              "of the player's new height\n");
}

TEST(CoopPartnerMoves, AnEmptyHostSlotIsNamed) {
    RejoinRig rig;
    // The very first step already fails, long before any catch-up is due, and the message names
    // the empty slot.
    rig.host.last_clip_outside = nullptr;
    EXPECT_EQ(error_of([&] { rig.step(); }),
              "Coop partner moves: the host's last clip result is not linked");
}

}  // namespace
}  // namespace coop_rejoin_test
