/*
 * These tests lay short chains of nodes, called bridges, that let a partner walk to the player
 * when its route graph has no way there. A small three-node level feeds the bridge builder with a
 * trail, a partner place, a destination and a route start, and the tests compare the resulting
 * chain, links, refusal text and node count. The later tests go through the request that wraps the
 * builder, where a record, a queue and a log carry over from one call to the next. Refusals are
 * checked as closely as successes, since a refused bridge has to leave the graph as it was.
 */
#include "coop_walk_bridge.h"

#include <gtest/gtest.h>

#include <sstream>

#include "coop_route_bridge.h"
#include "coop_test_level.h"
#include "error_text.h"

namespace coop_walk_bridge_test {
namespace {

using tovik::CoopCrumbChain;
using tovik::CoopPartnerTuning;
using tovik::NpcVec4;
using tovik::test::coop_point;
using tovik::test::CoopTestLevel;
using tovik::test::error_of;

// A route start node R at the origin with two linked neighbours.
struct BridgeLevel {
    // The level comes first because the constructor adds nodes to it and build() and places() read
    // its graph; r, r2 and r3 are indices into that graph.
    CoopTestLevel level;
    std::int32_t r = -1, r2 = -1, r3 = -1;
    std::uint32_t next_id = tovik::kCoopFirstBreadcrumbId;
    CoopPartnerTuning tuning;
    std::string reason;

    // The nodes are added before the room is reserved, so capacity is the knob a test turns to
    // bring the graph close to full.
    explicit BridgeLevel(std::uint64_t capacity = 4096) {
        r = level.add_node(0, 0, 0);
        r2 = level.add_node(-4, 0, 0);
        r3 = level.add_node(0, -5, 0);
        level.link(r, r2);
        level.link(r, r3);
        tuning.node_capacity = capacity;
        level.reserve(tuning);
    }
    // Passes the level's base count for both node counts and leaves its outcome in two places: the
    // returned chain, and reason for a refusal. next_id belongs to the fixture, so a second build
    // on the same level goes on from the first one's ids. A route_start of -1 means the partner
    // has no route start node.
    CoopCrumbChain build(const std::vector<NpcVec4>& trail, NpcVec4 partner, NpcVec4 destination,
                         std::int32_t route_start) {
        CoopCrumbChain chain;
        const auto host = level.host();
        tovik::coop_build_walk_bridge(chain, level.graph, level.base(), level.base(), trail,
                                      partner, destination, route_start, tuning, host, next_id, {},
                                      reason);
        return chain;
    }
    // Turns node indices back into positions, so a test can state the expected chain as places on
    // the map.
    std::vector<NpcVec4> places(const CoopCrumbChain& chain) const {
        std::vector<NpcVec4> out;
        for (const auto n : chain.nodes) out.push_back(level.graph.node_position(n));
        return out;
    }
};

TEST(CoopWalkBridge, AGoThereBridgeIsOneNodeJoinedAtItsStartOnly) {
    BridgeLevel l;
    // With an empty trail the destination itself becomes the only node, 5.0 from the partner's
    // route start.
    const CoopCrumbChain chain = l.build({}, coop_point(0, 1, 0), coop_point(5, 0, 0), l.r);
    ASSERT_TRUE(chain.installed);
    EXPECT_EQ(l.places(chain), (std::vector<NpcVec4>{coop_point(5, 0, 0)}));
    // The order follows the distance from the new node at (5, 0, 0): R is 5.0 away, r3 about 7.07
    // and r2 9.0. Three joins linked in both directions give the six links below.
    EXPECT_EQ(chain.joins, (std::vector<std::int32_t>{l.r, l.r3, l.r2}));
    EXPECT_FALSE(chain.end_joined);
    EXPECT_EQ(chain.links_added, 6u);
    EXPECT_EQ(chain.start_node, chain.goal_node);
}

TEST(CoopWalkBridge, TheBridgeStartsAtTheNewestPlaceThePartnerSees) {
    BridgeLevel l;
    // The wall stands at x = 5.5, so the partner at x = 0 sees the places at 2 and 4.5 but not the
    // one at 7. The later step from 4.5 to 7 crosses that wall and is kept all the same:
    // consecutive trail places need no clear line, only shortcuts do.
    l.level.walls.push_back({5.5f, -10, 5.5f, 10});
    const std::vector<NpcVec4> trail{coop_point(2, 0, 0), coop_point(4.5f, 0, 0),
                                     coop_point(7, 0, 0)};
    const CoopCrumbChain chain = l.build(trail, coop_point(0, 1, 0), coop_point(9.5f, 0, 0), -1);
    ASSERT_TRUE(chain.installed) << l.reason;
    EXPECT_EQ(l.places(chain), (std::vector<NpcVec4>{coop_point(4.5f, 0, 0), coop_point(7, 0, 0),
                                                     coop_point(9.5f, 0, 0)}));
}

TEST(CoopWalkBridge, ShortcutsToTheFarthestPlaceInSightAndStopsAtALongStep) {
    BridgeLevel l;
    // The wall hides B from A, not C.
    l.level.walls.push_back({1.4f, 0.5f, 1.6f, 1.5f});
    // Heights matter here: A is 1.0 above the partner and the others are 1.6 above it, which is
    // why the bridge starts at A although D is newer.
    const NpcVec4 a = coop_point(0, 0, 0.5f), b = coop_point(3, 2, 1.1f),
                  c = coop_point(6, 0, 1.1f), d = coop_point(9, 0, 1.1f);
    const CoopCrumbChain chain =
        l.build({a, b, c, d}, coop_point(0, 0, -0.5f), coop_point(16, 0, 1.1f), -1);
    ASSERT_TRUE(chain.installed) << l.reason;
    // A reaches C in one shortcut of about 6.0, but not D at about 9.0. The last step from D to
    // the destination is 7.0 long, so the chain ends at D and still counts as installed.
    EXPECT_EQ(l.places(chain), (std::vector<NpcVec4>{a, c, d}));
}

TEST(CoopWalkBridge, NeverMoreThanFortyPlaces) {
    BridgeLevel l;
    // Equal to the trail's spacing, so no shortcut can skip a place and the cap on the count is
    // what ends the chain.
    l.tuning.bridge_shortcut = 2.1f;
    std::vector<NpcVec4> trail;
    for (int k = 0; k < 60; ++k) trail.push_back(coop_point(2.1f * k, 0, 0));
    const CoopCrumbChain chain = l.build(trail, coop_point(0, 1, 0), coop_point(200, 0, 0), -1);
    ASSERT_TRUE(chain.installed) << l.reason;
    EXPECT_EQ(chain.nodes.size(), 40u);
    // The start is trail place 4: 8.4 along x and 1.0 aside is about 8.46 from the partner, within
    // 10.0, while place 5 at 10.5 is not. Forty places from there end at place 43, so the cap
    // drops the far end and keeps the end the partner can reach.
    EXPECT_NEAR(l.places(chain).front()[0], 8.4f, 1e-4f);
}

TEST(CoopWalkBridge, RefusalsLeaveTheGraphAlone) {
    struct Case {
        const char* what;
        std::vector<NpcVec4> trail;
        NpcVec4 partner;
        NpcVec4 destination;
        bool route_start;
        const char* reason;
    };
    // The cases fail at successive stages: the player 1.0 from the route start, no trail place to
    // start from, and a start that no graph node can join. In the last one the destination is 5.0
    // from the partner but 45.0 from R, beyond the joining distance of 20.0.
    const Case cases[] = {
        {"the player at the route start",
         {},
         coop_point(0, 1, 0),
         coop_point(1, 0, 0),
         true,
         "the player is at the partner's route start node"},
        {"no place near the partner",
         {coop_point(50, 0, 0)},
         coop_point(0, 1, 0),
         coop_point(60, 0, 0),
         true,
         "no place of the player's trail (1 places) within 10.000000 of the partner on a clear "
         "line"},
        {"nothing joins",
         {},
         coop_point(40, 1, 0),
         coop_point(45, 0, 0),
         false,
         "nothing joins the bridge's start (the partner's route start node none is not on a clear "
         "line within 20.000000)"},
    };
    for (const Case& c : cases) {
        // A new level for each case, so that an earlier case can't add nodes or leave its reason
        // behind.
        BridgeLevel l;
        const CoopCrumbChain chain =
            l.build(c.trail, c.partner, c.destination, c.route_start ? l.r : -1);
        EXPECT_FALSE(chain.installed) << c.what;
        EXPECT_EQ(l.reason, c.reason) << c.what;
        EXPECT_EQ(l.level.graph.node_count(), 3) << c.what;
    }
}

TEST(CoopWalkBridge, TwoHundredFiftySixFreeSlotsMustRemain) {
    // The bridge needs one node, so 257 and 256 sit on either side of the limit.
    BridgeLevel enough(257);
    EXPECT_TRUE(enough.build({}, coop_point(0, 1, 0), coop_point(5, 0, 0), enough.r).installed);
    BridgeLevel short_of(256);
    // Read back from the vector because reserve may allocate more than was asked for, and the
    // message quotes the real capacity.
    const std::size_t capacity = short_of.level.graph.nodes.capacity();
    EXPECT_FALSE(
        short_of.build({}, coop_point(0, 1, 0), coop_point(5, 0, 0), short_of.r).installed);
    EXPECT_EQ(short_of.reason,
              "the node graph has no room (3 of " + std::to_string(capacity) + " nodes)");
}

TEST(CoopWalkBridge, MisuseThrowsAndRefusalsAreLogged) {
    BridgeLevel l;
    CoopCrumbChain chain;
    tovik::CoopBreadcrumbHost host = l.level.host();
    host.region = nullptr;
    EXPECT_EQ(error_of([&] {
                  tovik::coop_build_walk_bridge(chain, l.level.graph, 0, 0, {}, coop_point(0, 0, 0),
                                                coop_point(5, 0, 0), -1, l.tuning, host, l.next_id,
                                                {}, l.reason);
              }),
              "Coop breadcrumbs: the host's clear line and region tests are not linked");
    // The full host is put back so that the call gets past the host check and reaches the check of
    // the node counts, where 3 before 2 is refused.
    host = l.level.host();
    EXPECT_EQ(error_of([&] {
                  tovik::coop_build_walk_bridge(chain, l.level.graph, 3, 2, {}, coop_point(0, 0, 0),
                                                coop_point(5, 0, 0), -1, l.tuning, host, l.next_id,
                                                {}, l.reason);
              }),
              "Coop breadcrumbs: the node counts are out of order");
    std::ostringstream out;
    tovik::coop_log_walk_bridge_refused(out, 77, "stuck behind a wall from the player",
                                        "the player is at the partner's route start node",
                                        coop_point(1.5f, 2, 3), coop_point(-4, 5.25f, 6));
    EXPECT_EQ(out.str(),
              "Coop breadcrumbs (port-only) walk bridge at frame 77 (stuck behind a wall from the "
              "player): not installed (the player is at the partner's route start node); partner "
              "(1.5, 2, 3), player (-4, 5.25, 6)\n");
}

// The route-start bridge request over BridgeLevel, with the partner's
// route start at R.
struct RouteBridge : BridgeLevel {
    tovik::CoopBridgeRecord record;
    tovik::CoopCrumbQueue queue;
    std::vector<NpcVec4> standing;
    int forgets = 0;
    std::ostringstream out;

    // Each call builds its request anew, but record, queue and next_id are the fixture's own, so a
    // second ask sees what the first one left. The partner stays at (0, 1, 0); only the frame, the
    // player and the switch vary.
    bool ask(std::uint32_t frame, NpcVec4 player, bool on = true) {
        const auto host = level.host();
        const tovik::CoopBreadcrumbGraph g{level.graph, level.base(), level.base(), tuning, host};
        const tovik::CoopRouteBridgeRequest request{on,
                                                    frame,
                                                    coop_point(0, 1, 0),
                                                    player,
                                                    standing,
                                                    record,
                                                    queue,
                                                    next_id,
                                                    [this] { return r; },
                                                    [this] { ++forgets; }};
        return tovik::find_partner_route_bridge(request, g, "stuck behind a wall from the player",
                                                out);
    }
};

TEST(CoopRouteBridge, ALaidBridgeIsQueuedAndLogged) {
    RouteBridge b;
    // Switched off, the request answers false and doesn't touch the record, so the ask at frame
    // 100 still counts as the first.
    EXPECT_FALSE(b.ask(90, coop_point(5, 0, 0), false));
    EXPECT_FALSE(b.record.valid);
    EXPECT_TRUE(b.ask(100, coop_point(5, 0, 0)));
    // The log names graph nodes by id where the chain holds indices: 1000, 1002 and 1001 are R, r3
    // and r2, nearest first.
    EXPECT_EQ(
        b.out.str(),
        "Coop breadcrumbs (port-only) walk bridge 1 at frame 100 (stuck behind a wall from "
        "the player): 1 nodes (2147549185 ...), 6 links (type 2), joins 1000 1002 1001, route "
        "start 1000, goal 2147549185 at (5, 0, 0); partner (0, 1, 0), player (5, 0, 0)\n");
    EXPECT_EQ(b.record.count, 1);
    EXPECT_EQ(b.record.node, -1);
    EXPECT_TRUE(b.record.has_end_place);
    EXPECT_EQ(b.forgets, 1);
    ASSERT_EQ(b.queue.crumbs.size(), 1u);
    EXPECT_EQ(b.queue.crumbs[0].kind, tovik::CoopLinkType::walk_bridge);
    EXPECT_EQ(b.queue.crumbs[0].queued_frame, 100u);
    EXPECT_TRUE(b.queue.remembered.empty());

    // Emptied so that the next comparison sees the second message alone.
    b.out.str("");
    // The player is now about 1.58 from the old goal in plan and 0.9 higher, which still counts as
    // the place the last bridge led to. The refusal is recorded too: count goes to 2 and frame to
    // 130.
    EXPECT_FALSE(b.ask(130, coop_point(6.5f, 0.5f, 0.9f)));
    EXPECT_EQ(b.out.str(),
              "Coop breadcrumbs (port-only) walk bridge at frame 130 (stuck behind a wall from the "
              "player): not installed (the last bridge led here already); partner (0, 1, 0), "
              "player (6.5, 0.5, 0.9)\n");
    EXPECT_EQ(b.record.count, 2);
    EXPECT_EQ(b.record.frame, 130u);
}

TEST(CoopRouteBridge, ARouteStartKnownToLeadNowhereIsNotBridgedTwice) {
    RouteBridge b;
    // Marks R as a start from which an earlier bridge found no route, without having to play that
    // failure through.
    b.record.node = b.r;
    const int nodes = b.level.graph.node_count();
    for (std::uint32_t frame : {10u, 20u}) {
        b.out.str("");
        EXPECT_FALSE(b.ask(frame, coop_point(5, 0, 0)));
        EXPECT_EQ(b.out.str(),
                  "Coop breadcrumbs (port-only) walk bridge at frame " + std::to_string(frame) +
                      " (stuck behind a wall from the player): not installed (a bridge from this "
                      "route start node found no route); partner (0, 1, 0), player (5, 0, 0)\n");
        EXPECT_EQ(b.record.frame, frame);
    }
    EXPECT_EQ(b.record.count, 2);
    EXPECT_EQ(b.level.graph.node_count(), nodes);
    // No sight test was run, so the refusal comes from the record alone, before any building
    // starts.
    EXPECT_EQ(b.level.clear_line_calls, 0);
}

}  // namespace
}  // namespace coop_walk_bridge_test
