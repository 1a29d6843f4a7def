/*
 * Drives the partner's pickup step frame by frame against a scripted host and checks the log, the
 * host calls and the trip state. A scan lists the backpacks near the partner and may start a trip;
 * later steps send the partner there, by node or by a point beside the backpack, until the trip
 * ends with a logged reason. PickupRig keeps the state between steps, and a test moves time on by
 * setting now.frame before it steps. The log is compared word for word, so new wording there fails
 * these tests.
 */
#include "coop_partner_pickups.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "coop_fixture.h"
#include "weapon_records_fixture.h"

namespace coop_partner_pickups_test {
namespace {

using tovik::CoopPoint;
using tovik::PartnerBackpackRead;
using tovik::test::coop_graph;
using tovik::test::CoopNodeSpec;
namespace wf = tovik::weapon_field;

// A node's graph index is its place in the list, apart from the id given here: in the rig, id 506
// is index 1.
CoopNodeSpec pickup_node(float x, float y, std::uint32_t id) {
    CoopNodeSpec spec;
    spec.x = x;
    spec.y = y;
    spec.id = id;
    spec.links = {{0, 2}};
    return spec;
}

// The partner at the origin holding an empty pistol (item 1); a backpack
// with pistol rounds 6 away, and the player beside the partner.
struct PickupRig {
    tovik::test::WeaponRecords weapons{3};
    tovik::NpcNodeGraph graph = coop_graph({pickup_node(0, 0, 500), pickup_node(6, 1, 506)});
    tovik::CoopPartnerJobsHost jobs_host;
    tovik::CoopPartnerHold hold;
    tovik::CoopPickupHost host;
    // Three of these show up in the tests: a scan is due 120 frames after the last (240 + 120 =
    // 360), a trip is too late after 900 frames, and its backpack stays blocked for 600 frames
    // after it ends.
    tovik::PartnerTripLimits limits{120, 15.0f, 20.0f, 3.0f, 1.0f, 900, 600};
    tovik::CoopFollowSettings follow;
    tovik::PartnerPickupTrip trip;
    std::string last_scan;
    std::optional<CoopPoint> follow_point;
    tovik::CoopFollowState follow_state;
    // Starts true, with a node move pending below, so that the tests can see a trip's start drop
    // both. With neutral values those checks would pass even if the step did nothing.
    bool point_route_pending = true;
    std::int32_t pending_move_node = 3;
    tovik::CoopPickupFrame now;
    std::vector<PartnerBackpackRead> backpacks;
    tovik::WeaponInventory partner_inventory, player_inventory;
    std::ostringstream out;
    // Host calls in order over all steps; the log-reading take() below does not clear it.
    std::vector<std::string> calls;
    bool reached = false;
    std::optional<std::uint8_t> event;
    std::uint64_t count = 1;
    bool gone = false;

    // The callbacks capture this and now.database points into weapons, so a copied rig would still
    // read the first one's fields.
    PickupRig() {
        weapons.u8(1, wf::kClass, 3).u8(1, wf::kItemKind, 1).i32(1, wf::kDamageMid, 40);
        weapons.i32(1, wf::kClip, 15).i32(1, 96, 15).i32(1, wf::kClips, 3);
        weapons.text(1, wf::kDisplayKey, "pistol", 32).f32(1, wf::kRate, 1.0f);
        // After these loops only the partner's slot 0 gets an item; the player carries none.
        for (auto& slot : partner_inventory.slots) slot.weapon_id = -1;
        for (auto& slot : player_inventory.slots) slot.weapon_id = -1;
        partner_inventory.slots[0].weapon_id = 1;
        partner_inventory.active_slot = 0;
        PartnerBackpackRead read;
        read.index = 0;
        read.position = {6, 0, 0, 1};
        read.entries = {{1, 30, 1}};
        backpacks = {read};
        now.frame = 240;
        now.script_npc = 7;
        now.partner = {0, 0, 0, 1};
        now.player = {1, 0, 0, 1};
        now.pickups_on = true;
        now.database = &weapons.database;
        jobs_host.resume_movement = [] {};
        jobs_host.waits_for_route_start = [] { return false; };
        // Negative y lies in no region, which rules out the candidate points on that side of the
        // backpack in the point route test.
        jobs_host.route_region = [](const tovik::NpcVec4& p) { return p[1] < 0 ? -1 : 1; };
        host.partner_backpacks = [this] { return backpacks; };
        host.backpack_count = [this] { return count; };
        host.backpack_gone = [this](std::uint64_t) { return gone; };
        // The trip's log prints this in hex, as "dropped beef".
        host.backpack_word = [](std::uint64_t) { return 0xbeefu; };
        host.take = [this](std::uint64_t b, std::optional<std::int32_t>) {
            calls.push_back("take " + std::to_string(b));
            return 2;
        };
        host.partner_view = [this] {
            return tovik::PartnerAgentView{&partner_inventory, 0, 100, [](std::int32_t) { return 60; }};
        };
        host.player_view = [this] {
            return tovik::PartnerAgentView{&player_inventory, 0, 100, [](std::int32_t) { return 60; }};
        };
        host.set_travel_speed = [this](std::int32_t s) { calls.push_back("speed " + std::to_string(s)); };
        host.clear_path_event = [this] { calls.push_back("clear path event"); };
        // Reading the event clears it, so an event set once is delivered once.
        host.take_path_event = [this] {
            const auto e = event;
            event.reset();
            return e;
        };
        // No test here sets reached; arrival is shown by moving now.partner close to the backpack.
        host.destination_reached = [this] { return reached; };
        host.move_to_node = [this](std::int32_t n) {
            calls.push_back("MoveToNode " + std::to_string(n));
            return 1;
        };
        // The log prints the empty optional as "unset", and the trip stays active after it.
        host.route_to_point = [this](const CoopPoint&) -> std::optional<bool> {
            calls.push_back("route to point");
            return std::nullopt;
        };
        host.ai_mode = [] { return 7; };
        host.mode_request_pending = [] { return false; };
    }
    // The jobs object is built anew from the current frame and partner position, while the trip
    // state is passed in from the rig and lasts. Two calls without a new now.frame run in the same
    // frame.
    void step() {
        const tovik::CoopPartnerJobs jobs{graph, jobs_host, hold, now.frame, now.partner, 3.0f, out};
        tovik::coop_pickup_step(jobs, host, limits, follow, now,
                                {trip, last_scan, follow_point, follow_state, point_route_pending,
                                 pending_move_node});
    }
    // Empties the log as it reads, so each check sees just the text since the last take(); keep
    // the result in a string to check it twice.
    std::string take() {
        const std::string text = out.str();
        out.str("");
        return text;
    }
};

TEST(CoopPickups, AScanStartsATripAndTheSameScanSaysNothingAgain) {
    PickupRig rig;
    rig.step();
    const std::string text = rig.take();
    EXPECT_EQ(text.rfind("Coop partner (port-only) pickup scan at frame 240: [backpack 0 6 m: Cross, rounds for 1 pistol", 0),
              0u)
        << text;
    EXPECT_NE(text.find("Coop partner (port-only) pickup trip at frame 240 to backpack 0 (dropped beef) at "
                        "(6, 0, 0): the Cross on item 1 (rounds for 1 pistol"),
              std::string::npos)
        << text;
    EXPECT_TRUE(rig.trip.active);
    EXPECT_EQ(rig.pending_move_node, -1);
    EXPECT_FALSE(rig.point_route_pending);
    EXPECT_EQ(rig.trip.next_scan, 360u);
    // The trip's first step: MoveToNode to the node nearest the backpack.
    rig.now.frame = 241;
    rig.step();
    // The log names the node by its id 506, while the host is given its index 1; the "= 1" is what
    // move_to_node returned.
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) pickup trip: MoveToNode(7, 506 at (6, 1, 0)) = 1 at frame 241\n");
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"speed 2", "clear path event", "MoveToNode 1"}));
}

TEST(CoopPickups, ARescanOfTheSameBackpacksLogsNothing) {
    PickupRig rig;
    rig.backpacks[0].entries.clear();  // nothing to take: no trip
    rig.step();
    EXPECT_NE(rig.take(), "");
    EXPECT_FALSE(rig.trip.active);
    // Frames 360 and 480 each lie 120 after the scan before, so a scan is due both times; the
    // second logs again because the list has changed to empty.
    rig.now.frame = 360;
    rig.step();
    EXPECT_EQ(rig.take(), "");
    rig.backpacks.clear();
    rig.now.frame = 480;
    rig.step();
    EXPECT_EQ(rig.take(), "Coop partner (port-only) pickup scan at frame 480: no backpack near\n");
}

TEST(CoopPickups, ABackpackClaimedByAnotherPartnerIsListedButNotTaken) {
    PickupRig rig;
    rig.now.claimed = {0};
    rig.step();
    const std::string text = rig.take();
    EXPECT_NE(text.find("[backpack 0 6 m: Cross"), std::string::npos);
    EXPECT_EQ(text.find("pickup trip at frame"), std::string::npos);
    EXPECT_FALSE(rig.trip.active);
}

TEST(CoopPickups, BusyScansSayWhy) {
    PickupRig rig;
    // Two reasons hold at once, and the log names just the first.
    rig.now.busy.engaged = true;
    rig.now.busy.ladder = true;
    rig.step();
    EXPECT_EQ(rig.take(), "Coop partner (port-only) pickup scan at frame 240: busy (engaged)\n");
    EXPECT_FALSE(rig.trip.active);
}

// Each case starts a trip at frame 240, changes the rig and steps once more. The checks after the
// step are the same for success and failure.
TEST(CoopPickups, HowTripsEnd) {
    struct Case {
        const char* name;
        std::function<void(PickupRig&)> change;
        std::string reason;
    };
    const Case cases[] = {
        {"an order to hold", [](PickupRig& r) { r.now.busy.other = true; },
         "dropped (combat, a co-op box, a command, a ladder, a climb or a breadcrumb)"},
        {"the backpack gone", [](PickupRig& r) { r.gone = true; }, "the backpack is gone"},
        {"past the backpack list", [](PickupRig& r) { r.count = 0; }, "the backpack is gone"},
        {"too late", [](PickupRig& r) { r.now.frame = 240 + 900; }, "not reached in time"},
        {"arrived and took it",
         [](PickupRig& r) { r.now.partner = {6, 0.5f, 0, 1}; },
         "took (walk-over 00254da0, then the Cross 00251920 on item 1): rounds for 1 pistol"},
        {"arrived at a backpack no longer listed",
         [](PickupRig& r) {
             // The list is empty, but gone is false and the count still 1, so the trip ends by
             // arrival and not because the backpack is gone.
             r.now.partner = {6, 0.5f, 0, 1};
             r.backpacks.clear();
         },
         "arrived, nothing to take any more (not listed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PickupRig rig;
        rig.step();
        ASSERT_TRUE(rig.trip.active);
        // Drops the text of the trip's start, so that the ending comes first in the next take().
        rig.take();
        c.change(rig);
        // The late case keeps its own frame: 240 + 900 = 1140 is exactly 900 frames on and already
        // too late. The others step at 250.
        if (rig.now.frame == 240) rig.now.frame = 250;
        rig.step();
        const std::string text = rig.take();
        const std::string head = "Coop partner (port-only) pickup trip to backpack 0 ended at frame " +
                                 std::to_string(rig.now.frame) + ": " + c.reason;
        EXPECT_EQ(text.rfind(head, 0), 0u) << text;
        EXPECT_FALSE(rig.trip.active);
        EXPECT_FALSE(rig.point_route_pending);
        EXPECT_EQ(rig.pending_move_node, -1);
        ASSERT_FALSE(rig.trip.blocked.empty());
        // A successful trip blocks its backpack too. The block runs to 850 for the cases at frame
        // 250 and to 1740 for the late one.
        EXPECT_EQ(rig.trip.blocked.back().until, rig.now.frame + 600);
    }
}

TEST(CoopPickups, WithoutANodeThePointRouteStartsTheNextFrame) {
    PickupRig rig;
    rig.graph = coop_graph({pickup_node(40, 0, 540)});
    rig.graph.nodes[0].position[2] = 10;  // no Nav node at the backpack's height
    rig.step();
    rig.now.frame = 241;
    rig.step();  // no node near the backpack
    EXPECT_EQ(rig.take().find("MoveToNode"), std::string::npos);
    rig.now.frame = 242;
    rig.step();
    // On a ring of radius 0.7 round (6, 0), 135 degrees gives x = 6 - 0.495 = 5.505 and y = 0.495.
    const std::string text = rig.take();
    // The points beside the backpack with y < 0 lie outside every region:
    // the nearest kept one is on the first ring at 135 degrees.
    EXPECT_NE(text.find("Coop partner (port-only) pickup trip: route to (5.50503, 0.494975, 0) beside the "
                        "backpack (point 1 of 20)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(") = unset at frame 242\n"), std::string::npos);
    EXPECT_EQ(rig.trip.state, 2);
    // Every point refused: the trip ends.
    for (std::uint32_t f = 243; rig.trip.active && f < 400; ++f) {
        rig.now.frame = f;
        // Set again before each step because the step's read clears it.
        rig.event = 3;
        rig.step();
    }
    // Point 1 was tried at frame 242 and one point is refused per frame from 243 on, so the 20th
    // refusal falls at 262.
    EXPECT_NE(rig.take().find("ended at frame 262: no route beside the backpack (20 points, path event 3)"),
              std::string::npos);
}

}  // namespace
}  // namespace coop_partner_pickups_test
