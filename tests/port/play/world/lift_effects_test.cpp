/*
 * Runs apply_lift_effects over hand-built LiftEvent lists and checks the result from two sides:
 * the trace lines the level collects and the calls that reach recording callbacks. LiftFixture
 * holds the level, the maps and the callbacks for one lift and hands them to the level's effects
 * context, mostly by pointer. A test fills the lift's event list, runs one pass, then compares
 * trace, calls, queues or error text. The last test uses no events and asks lift_door for the pose
 * and state of level objects instead.
 */
#include "lift_effects.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "error_text.h"
#include "world_hooks_level.h"

namespace lift_effects_test {

using namespace tovik::play;
using namespace tovik::play::world_hooks;
using tovik::LiftEvent;
using tovik::PathMatrix;
using tovik::test::error_of;
using Lines = std::vector<std::string>;

// Identity rotation with the translation in elements 12 to 14. The 9s fill the column where a
// regular matrix has 0, 0, 0, 1, so a recorded "w 01" proves that elements 3 and 15 were rewritten
// before the scene object was moved.
PathMatrix pose(float x, float y, float z) {
    return {1, 0, 0, 9, 0, 1, 0, 9, 0, 0, 1, 9, x, y, z, 9};
}

// What a to d mean depends on the kind. For kind 4, a = 1 marks an arrival; for kinds 6 and 7, a
// is an index into the lift's box list; for kind 13, a is the floor, b the trigger, c the agent
// and d the extra word. Object ids travel in the signed c, hence the casts at the call sites.
LiftEvent ev(std::uint8_t kind, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0,
             PathMatrix m = {}, std::int32_t d = 0) {
    return {kind, a, b, c, m, d};
}

struct LiftFixture {
    WorldHooksLevel level;
    // Grows over the whole life of the fixture; apply does not clear it, so a test that applies
    // twice sees the calls of both passes.
    Lines calls;
    std::map<std::uint32_t, std::uint64_t> geometry{{kLift, 4}};
    // Box 70 is taken by set_player_box, while 71 is refused there and found in other_boxes.
    // Together they cover both ways a recipient box can be resolved.
    std::map<std::uint32_t, std::vector<std::uint32_t>> recipient_boxes{{kLift, {70, 71}}};
    std::map<std::uint32_t, std::uint8_t> other_boxes{{71, 9}};
    // Holds 0x00090001 (589825) but not 0x00090002 (589826), which is why carrying the first link
    // works and carrying the second is an error.
    std::map<std::uint32_t, PathMatrix> carried{{0x00090001, {}}};
    WorldLanCore lan;
    std::uint8_t relay = 1;
    // The record's 0x02000007 is the agent of the "hand back to its owner" case, sent on route
    // 65537 (0x10001). Agent 0x05000001 matches no record, so its trigger goes to every client on
    // route 65535 (0xFFFF).
    std::vector<RemotePlayerRecord> remotes{{1, 0x02000007, false, 3, 0}};
    LiftFloorChooser chooser;
    Lines rows;
    std::int32_t row = 0;

    // The callbacks capture this and the context stores addresses of members, so a fixture must
    // stay where it was built: a copy would still point into the first one.
    LiftFixture() {
        LiftEffectsContext& fx = level.lift_fx;
        fx.geometry = &geometry;
        fx.move_geometry = [this](std::uint64_t g, const PathMatrix& m) {
            calls.push_back("geometry " + std::to_string(g) + " y " + std::to_string(int(m[13])));
        };
        // Prints only elements 3 and 15, the two that tell whether the pose's 9s were replaced.
        fx.move_scene_object = [this](std::uint32_t id, const PathMatrix& m) {
            calls.push_back("scene " + std::to_string(id) + " w " + std::to_string(int(m[3])) +
                            std::to_string(int(m[15])));
            return true;
        };
        fx.recipient_boxes = &recipient_boxes;
        // Returning false means "not a player box" and leaves no call behind, so box 71 shows up
        // in the trace but not in the calls.
        fx.set_player_box = [this](std::uint32_t box, std::int32_t value) {
            if (box != 70) return false;
            calls.push_back("player box 70 = " + std::to_string(value));
            return true;
        };
        fx.other_boxes = &other_boxes;
        fx.lift_sound = [this](const std::string& name, std::uint32_t owner, bool play) {
            calls.push_back((play ? "play " : "stop ") + name + " on " + std::to_string(owner));
        };
        fx.carried = &carried;
        fx.remote_players = &remotes;
        // The LAN core and the chooser are only prepared here. A test must point lift_fx at them
        // itself; left unattached, the lift runs as in a solo game or without a chooser.
        lan.byte = [this](std::uint32_t address) -> std::uint8_t {
            return address == WorldLanCore::kRelayByte ? relay : 1;
        };
        lan.local_player_key = [] { return 0x01000001u; };
        // The word is unsigned on the wire side and is cast back to signed for the log, so a
        // handed-back trigger reads as -1 rather than 4294967295.
        lan.send_gobj_trigger_event = [this](std::uint32_t object, std::int16_t trigger,
                                             std::uint32_t word, std::uint32_t extra,
                                             std::uint32_t key, std::uint32_t route) {
            calls.push_back("send trigger " + std::to_string(object) + " " + std::to_string(trigger) +
                            " " + std::to_string(static_cast<std::int32_t>(word)) + " " +
                            std::to_string(extra) + " key " + std::to_string(key) + " route " +
                            std::to_string(route));
        };
        lan.send_lock_elevator = [this](std::uint32_t lift, std::int32_t floor, bool locked) {
            calls.push_back("lock " + std::to_string(lift) + " " + std::to_string(floor) + " " +
                            std::to_string(locked));
        };
        chooser.set_lift = [this](std::uint32_t lift) { calls.push_back("chooser lift " + std::to_string(lift)); };
        // Accepts a row only if it lies strictly between 0 and the number of rows held at that
        // moment. With no rows yet, select(2) changes nothing.
        chooser.select = [this](std::int32_t r) {
            if (r > 0 && r < static_cast<std::int32_t>(rows.size())) row = r;
        };
        chooser.set_title = [this](const std::optional<std::string>& t) {
            calls.push_back("title " + t.value_or("(none)"));
        };
        chooser.add_item = [this](const std::string& item) { rows.push_back(item); };
        // Showing adds the closing "Cancel" row, so it has to come after the floor items for the
        // listed order to hold.
        chooser.show = [this] { rows.push_back("Cancel"); };
        chooser.row = [this] { return row; };
        chooser.shown = [] { return true; };
        chooser.rows = [this] { return rows; };
        // The angle brackets make it visible that a text went through the lookup and is not the
        // bare key.
        chooser.localised = [](const std::string& key) -> std::optional<std::string> {
            return "<" + key + ">";
        };
    }

    // Replaces any events still in the list, runs one pass, and checks that the pass emptied the
    // list before handing back the trace.
    Lines apply(std::vector<LiftEvent> events, bool forward_handled = false) {
        level.lift->events() = std::move(events);
        apply_lift_effects(level.lift_fx, kLift, *level.lift, forward_handled);
        EXPECT_TRUE(level.lift->events().empty());
        return level.take_trace();
    }
};

TEST(LiftEffects, EachKindAppliesAndTraces) {
    // Trace and calls are compared separately because an event may produce just one of them: a
    // pose at frame 7 moves the objects silently, and a door trigger is traced without reaching a
    // recording callback.
    struct Case {
        const char* name;
        std::uint32_t frame;
        bool lan;
        std::vector<LiftEvent> events;
        Lines trace;
        Lines calls;
    };
    const std::string lift = "Lift 131077";
    // Sound events carry a decimal number that the trace prints in hex: 1136 is +470 and 736 is
    // +2e0. A moving pose is traced at frame 60 but not at frame 7, while an arrival is traced at
    // frame 7 too. The arrival's y of 2.5 reads as 2 in the calls because the log truncates it to
    // an int.
    const Case cases[] = {
        {"empty list", 7, false, {}, {}, {}},
        {"sounds", 7, false, {ev(2, 1136), ev(3, 736)},
         {lift + ": play 0020f990 +470 'O_PASSENG_START' -> 004ffb50 at frame 7",
          lift + ": stop 0020eba0 +2e0 'O_PASSENG_MOVE' -> 004ffb50 at frame 7"},
         {"play O_PASSENG_START on 131077", "stop O_PASSENG_MOVE on 131077"}},
        {"pose between traces", 7, false, {ev(4, 0, 0, 0, pose(1, 2, 3))}, {},
         {"geometry 4 y 2", "scene 131077 w 01"}},
        {"pose on a frame of 30", 60, false, {ev(4, 0, 0, 0, pose(1, 2, 3))},
         {lift + " pose (vt+94) at (1, 2, 3) at frame 60"}, {"geometry 4 y 2", "scene 131077 w 01"}},
        {"arrival", 7, false, {ev(4, 1, 0, 0, pose(1, 2.5f, 3))},
         {lift + " endpoint (vt+ac) at (1, 2.5, 3) at frame 7"}, {"geometry 4 y 2", "scene 131077 w 01"}},
        {"boxes", 7, false, {ev(6, 0), ev(7, 1)},
         {lift + ": recipient box 70 vt+64 (0016fd00, +2c = 1) at frame 7",
          lift + ": recipient box 71 vt+68 (0016fbe0, +2c = 0) at frame 7"},
         {"player box 70 = 1"}},
        {"trigger posted without a source", 7, true, {ev(9, 2, 0)},
         {lift + ": 00214aa0 posts GOBJTriggerEventMsg 1 (floor 2) at frame 7",
          "LAN (133lt4): lift 131077: 00214aa0's trigger (floor 2) sent to every client (byte +20 5)"},
         {"send trigger 131077 1 2 0 key 0 route 131071"}},
        {"door trigger", 7, false, {ev(10, 1, 3, static_cast<std::int32_t>(kDoor)), ev(10, 0, 4, static_cast<std::int32_t>(kDoor))},
         {lift + ": 00214310 triggers door extra 131078 (#3) at frame 7",
          lift + ": 00214470 triggers link 131078 (#4) at frame 7"},
         {}},
        {"carried door", 7, false, {ev(11, 0, 1, 0x00090001, pose(4, 5, 6))},
         {lift + ": 00218200 carries link 589825 (004d9360) to (4, 5, 6) at frame 7"},
         {"scene 589825 w 01"}},
        {"network lock", 7, true, {ev(12, 1, 1)},
         {"LAN (133lt4): lift 131077 floor 1 locked (002155f0 / 00215530): cNetLockElevatorMsg sent "
          "to every client at frame 7"},
         {"lock 131077 1 1"}},
        {"network re-send by the local player", 7, true, {ev(13, 2, 4, static_cast<std::int32_t>(kLocalPlayer), {}, 9)},
         {"LAN (133lt4): lift 131077 re-sends trigger 4 (floor 2, agent 0x1000001) to every client "
          "(00214640, byte +20 4) at frame 7"},
         {"send trigger 131077 4 2 9 key 16777217 route 131071"}},
        {"hand back to its owner", 7, true, {ev(14, 0, 0, 0x02000007)},
         {"LAN (133lt4): lift 131077: 00214920 sends agent 0x2000007's trigger (+24 1, +28 -1) to "
          "its owner at frame 7"},
         {"send trigger 131077 1 -1 0 key 33554439 route 65537"}},
        {"hand back to everyone", 7, true, {ev(14, 0, 0, 0x05000001)},
         {"LAN (133lt4): lift 131077: 00214920 sends agent 0x5000001's trigger (+24 1, +28 -1) to "
          "every client at frame 7"},
         {"send trigger 131077 1 -1 0 key 83886081 route 65535"}},
        {"hand back solo", 7, false, {ev(14, 0, 0, 44)},
         {lift + ": 00214920 hands agent 44's trigger to 003fb020 (solo: nothing) at frame 7"}, {}},
        {"kinds above 15", 7, false, {ev(16), ev(200)}, {}, {}},
    };
    for (const Case& c : cases) {
        // A fresh fixture per case keeps calls, queues and box values of one case out of the next.
        LiftFixture f;
        f.level.frame = c.frame;
        if (c.lan) f.level.lift_fx.lan = &f.lan;
        EXPECT_EQ(f.apply(c.events), c.trace) << c.name;
        EXPECT_EQ(f.calls, c.calls) << c.name;
    }
}

TEST(LiftEffects, NoticesTriggersAndTheFloorChooserGoToTheirQueues) {
    LiftFixture f;
    f.level.lift_fx.chooser = &f.chooser;
    f.level.lift_fx.gui_overlay = true;
    f.level.lift->set_floor_name(1, "Office");
    // The chooser is asked for row 2 before its items are added: the row list is still empty, the
    // request is ignored, and the trace reports row 0. Office is the name set above for floor 1.
    EXPECT_EQ(f.apply({ev(0, 1, -1), ev(1, 4, 2), ev(9, 1, 1), ev(8, 2)}),
              (Lines{"Lift 131077: 00214aa0 posts GOBJTriggerEventMsg 1 (floor 1) at frame 1",
                     "Lift 131077: floor chooser 00214bd0 at frame 1 (row 0, shown 1): Dock | "
                     "Office | Roof | Cancel"}));
    // A notice keeps the lift, the event's kind, then a and b, in the order the events came.
    EXPECT_EQ(f.level.queues.lift_notices,
              (std::vector<LiftNotice>{{kLift, 0, 1, -1}, {kLift, 1, 4, 2}}));
    // Without a LAN, the kind 9 event ends in this queue; with b = 1 the local player is entered
    // as its agent.
    EXPECT_EQ(f.level.queues.lift_triggers,
              (std::vector<LiftTrigger>{{kLift, 1, 1, 0, kLocalPlayer, 0}}));
    EXPECT_EQ(f.calls, (Lines{"chooser lift 131077", "title <ElevChooseFloor>"}));
    // Door triggers reach the path world's queue.
    f.apply({ev(10, 0, 0, static_cast<std::int32_t>(kDoor))});
    EXPECT_EQ(f.level.path_world.queued(), 1u);
    // The chooser selects among the rows it already holds (a row of the
    // previous showing); row 0 and rows past them are ignored.
    f.apply({ev(8, 2)});
    // Now the four rows of the first showing are there, and 2 lies between 0 and 4, so the
    // selection takes.
    EXPECT_EQ(f.row, 2);
}

TEST(LiftEffects, FailuresStopThePassAndLoseTheRest) {
    struct Case {
        const char* name;
        bool lan;
        bool chooser;
        std::vector<LiftEvent> events;
        std::string error;
    };
    // In the first case the kind 9 event after the failing one must not be applied, which the
    // empty trigger queue confirms. In the second, index 0 is valid and index 5 is past the two
    // boxes, so the pass fails midway.
    const Case cases[] = {
        {"forward not handled", false, false, {ev(5), ev(9)},
         "Lift 131077: 00214640 forwards a message to the PathedGOBJ receiver 00219070 (not hosted)"},
        {"box not hosted", false, false, {ev(6, 0), ev(6, 5)}, "vector::_M_range_check: __n (which is 5) >= this->size() (which is 2)"},
        {"floor chooser without the overlay", false, true, {ev(8, 1)},
         "Lift 131077: the floor chooser 00214bd0 (HUD +6a4 \"choosemenu\") needs --gui-overlay "
         "with the HUD"},
        {"door trigger to a lift", false, false, {ev(10, 0, 0, static_cast<std::int32_t>(kLift))},
         "Lift 131077: door trigger to 131077, not a PathedGOBJ"},
        {"carried non-pathed link", false, false, {ev(11, 0, 0, 0x00090002)},
         "Lift 131077: 00218200 carries its link 589826, not a PathedGOBJ (its vt+94 / 004d9360 "
         "handling is not hosted)"},
        {"lock solo", false, false, {ev(12, 1, 1)},
         "Lift 131077: a network floor lock (002155f0) outside a LAN game"},
        {"re-send solo", false, false, {ev(13, 1, 1)},
         "Lift 131077: a network re-send (00214640) outside a LAN game"},
        {"rider without backpacks", false, false, {ev(15, 0, 1, 5)},
         "Lift 131077: 00218200 carries a rider without the hosted backpacks"},
    };
    for (const Case& c : cases) {
        LiftFixture f;
        if (c.lan) f.level.lift_fx.lan = &f.lan;
        if (c.chooser) f.level.lift_fx.chooser = &f.chooser;  // but no --gui-overlay
        f.level.lift->events() = c.events;
        EXPECT_EQ(error_of([&] { apply_lift_effects(f.level.lift_fx, kLift, *f.level.lift, false); }),
                  c.error)
            << c.name;
        // The list is empty even after a throw, so the remaining events are dropped and will not
        // run again in the next pass.
        EXPECT_TRUE(f.level.lift->events().empty()) << c.name;
        EXPECT_TRUE(f.level.queues.lift_triggers.empty()) << c.name;
    }
    // An unknown box of the other-box map, and a lift without a box list.
    LiftFixture f;
    // Box 72 is refused by set_player_box and absent from other_boxes, so neither way of resolving
    // it succeeds.
    f.recipient_boxes[kLift] = {72};
    f.level.lift->events() = {ev(7, 0)};
    EXPECT_EQ(error_of([&] { apply_lift_effects(f.level.lift_fx, kLift, *f.level.lift, false); }),
              "Lift 131077: recipient box 72 is not hosted");
    f.recipient_boxes.clear();
    f.level.lift->events() = {ev(7, 0)};
    EXPECT_EQ(error_of([&] { apply_lift_effects(f.level.lift_fx, kLift, *f.level.lift, false); }),
              "invalid map<K, T> key");
    // With the forward handled, kind 5 is skipped.
    f.level.lift->events() = {ev(5)};
    EXPECT_NO_THROW(apply_lift_effects(f.level.lift_fx, kLift, *f.level.lift, true));
}

TEST(LiftEffects, RidersAreCarriedThroughTheCombatSession) {
    LiftFixture f;
    Lines moves;
    f.level.combat.move_rider = [&](std::uint64_t rider, bool arrived, const PathMatrix& m) {
        moves.push_back(std::to_string(rider) + (arrived ? " arrived" : " moving") + " y " +
                        std::to_string(int(m[13])));
    };
    f.level.lift_fx.combat = &f.level.combat;
    f.level.frame = 31;
    // Here b is the arrival flag and c the rider: 0x22 is 34 and 0x23 is 35 in the moves. Both
    // riders are moved, but at frame 31 only the arrived one is traced.
    EXPECT_EQ(f.apply({ev(15, 1, 0, 0x22, pose(0, 1, 0)), ev(15, 1, 1, 0x23, pose(0, -2, 0))}),
              (Lines{"Lift 131077: 00218200 carries rider 0x23 (004d9360 mode 3 -> 00254600) by (0, "
                     "-2, 0) at frame 31"}));
    EXPECT_EQ(moves, (Lines{"34 moving y 1", "35 arrived y -2"}));
}

TEST(LiftEffects, DoorViewOfPopulationPathedAndCarriedObjects) {
    LiftFixture f;
    // The panel: its population pose.
    const tovik::LiftDoor panel = lift_door(f.level.lift_fx, kInteract);
    EXPECT_TRUE(panel.present);
    EXPECT_EQ(panel.kind, 5);
    EXPECT_EQ(panel.state_count, 0);
    // Unlike the poses built by pose, the population pose comes back with a regular 0, 0, 0, 1
    // column.
    EXPECT_EQ(panel.matrix, (PathMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
    // The pathed door: its receiver's current state, not its population pose.
    f.level.path_world.set_stop_target(kDoor, 1);
    f.level.path_world.step(kDoor, 0.5f);
    const tovik::PathMotion& motion = f.level.path_world.receiver(kDoor);
    const tovik::LiftDoor door = lift_door(f.level.lift_fx, kDoor);
    EXPECT_EQ(door.kind, 2);
    EXPECT_EQ(door.state, motion.current_waypoint());
    EXPECT_EQ(door.state_count, 2);
    EXPECT_EQ(door.matrix[12], 5.0f);
    EXPECT_EQ(door.matrix[14], motion.position()[2]);
    EXPECT_GT(door.matrix[14], 0.0f) << "moved off its population pose";
    // A carried object: the carried matrix wins.
    f.carried[kInteract] = pose(7, 8, 9);
    // The whole matrix is compared, 9s included: lift_door returns a carried pose as stored,
    // without rewriting its fourth column.
    EXPECT_EQ(lift_door(f.level.lift_fx, kInteract).matrix, pose(7, 8, 9));
    EXPECT_EQ(error_of([&] { lift_door(f.level.lift_fx, 0x00999999); }),
              "Lift door 10066329: 0040c480 resolves it to no level object (a null +7c / +f0 entry)");
}

}  // namespace lift_effects_test
