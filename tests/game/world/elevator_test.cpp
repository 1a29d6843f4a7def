/*
 * Drives one lift by hand through its public calls and checks the event list it leaves behind.
 * Requests enter through receive or go_to_floor, step advances time, and doors and riders are
 * looked up through callbacks the tests install, so a test acts as the doors by changing a map
 * between steps. Events pile up in one vector until the test clears it, which is why most checks
 * start from a clear. Leaving takes two steps before any distance is covered: the first turns the
 * lift busy and closes doors, the second starts the movement.
 */
#include "elevator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>

#include "error_text.h"
#include "path_fixtures.h"
#include "path_motion.h"

namespace elevator_test {

using tovik::ElevatorGOBJ;
using tovik::ElevatorWorld;
using tovik::LiftDoor;
using tovik::LiftEvent;
using tovik::LiftRider;
using tovik::PopulationObject;
using tovik::test::error_of;

// A kind-3 lift on a straight vertical path of floors 4 units apart.
PopulationObject lift_object(std::size_t floors = 3, float speed = 2.0f) {
    // Floor i sits at y = 4 * i, so three floors lie at 0, 4 and 8. At the default speed of 2 one
    // floor takes two seconds. The key 0x00020005 appears in error texts as decimal 131077.
    std::vector<tovik::PopulationVec3> points;
    for (std::size_t i = 0; i < floors; ++i) points.push_back({0, 4.0f * static_cast<float>(i), 0});
    PopulationObject object = tovik::test::pathed_object(points, 1, speed, 0.0f, {}, 0x00020005);
    object.kind = 3;
    object.label = "CargoLift";
    return object;
}

// Builds an expected event with a default matrix and d = 0, so it can equal an event of a
// matrix-carrying kind only after that matrix is stripped.
LiftEvent ev(std::uint8_t kind, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0) {
    return {kind, a, b, c, {}, 0};
}

// Events without their matrices, for comparing the sequence.
std::vector<LiftEvent> plain(const std::vector<LiftEvent>& events) {
    // Kinds 4, 11 and 15 are dropped whole because their matrices are checked separately, element
    // by element. The field d is kept, so a wrong value there still fails the comparison.
    std::vector<LiftEvent> out;
    for (const auto& e : events) {
        if (e.kind == 4 || e.kind == 11 || e.kind == 15) continue;
        out.push_back({e.kind, e.a, e.b, e.c, {}, e.d});
    }
    return out;
}

// Door states by key; every door is an animated two-state door.
struct Doors {
    // The view reads this map at each query, so changing an entry between two steps is how a test
    // opens (1) or closes (0) a door.
    std::map<std::uint32_t, std::int32_t> state;
    // The callback captures this, so the Doors object must stay in place for as long as the lift
    // may query it. A key that is not in the map makes at() throw, which fails the test instead of
    // inventing a door.
    void install(ElevatorGOBJ& lift) {
        lift.set_door_view([this](std::uint32_t key) {
            LiftDoor door;
            door.present = true;
            door.kind = 2;
            door.has_state = true;
            door.state = state.at(key);
            door.state_count = 2;
            door.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            return door;
        });
    }
};

// Each row breaks one thing in an otherwise valid object, so the message shows which check fired.
// The changed points and rotations are not the first ones, which proves that the checks go beyond
// index 0.
TEST(ElevatorGOBJ, ConstructionChecksThePopulationObject) {
    struct Case {
        const char* name;
        void (*change)(PopulationObject&);
        const char* error;
    };
    const Case cases[] = {
        {"kind", [](PopulationObject& o) { o.kind = 2; },
         "ElevatorGOBJ requires a kind-3 population object"},
        {"arrays", [](PopulationObject& o) { o.path_rotations.pop_back(); },
         "ElevatorGOBJ requires matching point and rotation arrays"},
        {"speed",
         [](PopulationObject& o) { o.path_speed = std::numeric_limits<float>::infinity(); },
         "Nonfinite lift speed"},
        {"point",
         [](PopulationObject& o) { o.path_points[1].y = std::numeric_limits<float>::quiet_NaN(); },
         "Nonfinite lift path point"},
        {"quaternion",
         [](PopulationObject& o) {
             o.path_rotations[2].w = std::numeric_limits<float>::quiet_NaN();
         },
         "Nonfinite lift path quaternion"},
        {"reference",
         [](PopulationObject& o) {
             // The first pair is acceptable and the second is not, so the message must name the
             // offending pair. A first number of 256 is refused, while 1 passes here and 2 is used
             // in another test.
             o.references_b = {{1, 2}, {256, 3}};
         },
         "ElevatorGOBJ 131077: reference (256, 3) is not a 0040c480 key"},
    };
    for (const auto& c : cases) {
        PopulationObject object = lift_object();
        c.change(object);
        EXPECT_EQ(error_of([&] { ElevatorGOBJ lift(object, 1); }), c.error) << c.name;
    }
}

// Covers what the constructor derives from the object and the state of a lift that has had no
// request yet: parked on floor 0 with direction 1.
TEST(ElevatorGOBJ, BuildsFloorsSoundsAndLengths) {
    PopulationObject object = lift_object();
    // The second distance is sqrt(3 * 3 + 4 * 4) = 5. The third entry belongs to the last floor,
    // which has no following point to measure to.
    object.path_points = {{0, 0, 0}, {0.01f, 0, 0}, {0.01f, 3, 4}};
    object.references_a = {{2, 9}};
    object.position = {5, 6, 7};
    ElevatorGOBJ lift(object, 2);
    // Points 0.01 apart count as one unit; the last length is 0.
    EXPECT_EQ(lift.lengths(), (std::vector<float>{1.0f, 5.0f, 0.0f}));
    // Floors are counted from 0 but their default names from 1, so index 2 is "Floor 3".
    EXPECT_EQ(lift.floor_name(2), "Floor 3");
    // A reference pair becomes a key with the first number in the upper 16 bits and the second in
    // the lower: {2, 9} gives 0x00020009.
    EXPECT_EQ(lift.linked_doors(), (std::vector<std::uint32_t>{0x00020009}));
    // Elements 12 to 14 of the matrix hold the translation. Before any movement it comes from the
    // object's own position, not from path point 0, whose x is 0.
    EXPECT_EQ(lift.matrix()[12], 5.0f);
    EXPECT_EQ(lift.name(), "CargoLift");
    EXPECT_EQ(lift.speed(), 2.0f);
    EXPECT_EQ(lift.current(), 0);
    EXPECT_EQ(lift.direction(), 1);
    EXPECT_TRUE(lift.parked());

    // These four numbers are the accepted sound descriptors, and they come back as the first value
    // of the kind-2 and kind-3 events in the tests below.
    const std::pair<std::int32_t, const char*> defaults[] = {{336, "O_PASSENG_BELL"},
                                                             {736, "O_PASSENG_MOVE"},
                                                             {1136, "O_PASSENG_START"},
                                                             {1536, "O_PASSENG_STOP"}};
    for (const auto& [descriptor, name] : defaults) {
        EXPECT_EQ(lift.sound(descriptor), name);
        lift.set_sound(descriptor, std::string("S") + std::to_string(descriptor));
        EXPECT_EQ(lift.sound(descriptor), "S" + std::to_string(descriptor));
    }
    EXPECT_EQ(error_of([&] { lift.set_sound(337, "x"); }), "Unknown lift sound descriptor");
    EXPECT_EQ(error_of([&] { (void)lift.sound(0); }), "Unknown lift sound descriptor");
    lift.set_floor_name(1, "Lobby");
    // Index 3 is one past the last floor. Naming it must neither throw nor add a floor, so the
    // count stays 3.
    lift.set_floor_name(3, "Roof");
    EXPECT_EQ(lift.floor_name(1), "Lobby");
    EXPECT_EQ(lift.floor_count(), 3u);
}

TEST(ElevatorGOBJ, RequestsForTheCurrentOrALockedFloor) {
    ElevatorGOBJ lift(lift_object(), 1);
    // The current floor: direction 0 and the doors open at once.
    lift.go_to_floor(0, false);
    EXPECT_EQ(lift.direction(), 0);
    EXPECT_EQ(plain(lift.events()), (std::vector<LiftEvent>{ev(3, 736), ev(2, 336)}));
    lift.events().clear();

    // A locked floor and a floor past the end are refused in the same way, with a kind-1 event
    // carrying 4 and the requested floor.
    lift.lock_floor(2, false);
    lift.go_to_floor(2, true);
    EXPECT_EQ(lift.events(), (std::vector<LiftEvent>{ev(1, 4, 2)}));
    lift.events().clear();
    lift.go_to_floor(3, true);
    EXPECT_EQ(lift.events(), (std::vector<LiftEvent>{ev(1, 4, 3)}));
    lift.events().clear();
    // For floor -1 the second argument decides whether an event is reported: none with false, kind
    // 8 with true. The target stays at 0 after each refusal.
    lift.go_to_floor(-1, false);
    EXPECT_TRUE(lift.events().empty());
    lift.go_to_floor(-1, true);
    EXPECT_EQ(lift.events(), (std::vector<LiftEvent>{ev(8, 0)}));
    EXPECT_EQ(lift.target(), 0);
}

TEST(ElevatorGOBJ, BusyRequestsStackLastInFirstOut) {
    ElevatorGOBJ lift(lift_object(8), 0);
    EXPECT_TRUE(lift.receive(1, 7, 1, 0, 0));
    EXPECT_EQ(lift.state(), 1);
    EXPECT_EQ(lift.target(), 7);
    // With 7 being served, 3 is stored, 7 is dropped, the second 3 is a duplicate, and 1, 2, 5 and
    // 6 fill the list. The final 4 would be a sixth entry and is dropped.
    for (std::int32_t floor : {3, 7, 3, 1, 2, 5, 6, 4}) lift.receive(4, floor, 1, 0, 0);
    // Never the floor being served, no duplicates, at most five.
    EXPECT_EQ(lift.requests(), (std::vector<std::int32_t>{3, 1, 2, 5, 6}));

    // Seven floors of 4 units at speed 2 take about 14 seconds, or 140 steps of 0.1. The limit of
    // 2000 makes a stuck lift fail the test instead of hanging it.
    for (int frame = 0; frame < 2000 && lift.target() == 7; ++frame) lift.step(0.1f);
    ASSERT_EQ(lift.current(), 7);
    EXPECT_EQ(lift.target(), 6);  // the most recent request is served first
    EXPECT_EQ(lift.requests(), (std::vector<std::int32_t>{3, 1, 2, 5}));
    std::vector<std::int32_t> served;
    // The loop ends as soon as the last request is taken off the list, not when the lift gets
    // there, so served holds targets in the order they were chosen.
    for (int frame = 0; frame < 5000 && !lift.requests().empty(); ++frame) {
        const std::int32_t before = lift.target();
        lift.step(0.1f);
        if (lift.target() != before) served.push_back(lift.target());
    }
    EXPECT_EQ(served, (std::vector<std::int32_t>{5, 2, 1, 3}));
}

// The lift's pose is the path mover's: the same floats, bit for bit, as the
// pathed object's motion over the same points at the same speed.
TEST(ElevatorGOBJ, MoverPoseMatchesPathMotionBitForBit) {
    const std::vector<tovik::PopulationVec3> points = {{0, 0, 0}, {0.3f, 7.1f, -2.2f}};
    // The second quaternion is a turn of 45 degrees about y, since sin(22.5 degrees) is about
    // 0.38268. It makes the basis comparison below cover interpolated rotations as well as
    // positions.
    const std::vector<tovik::PopulationVec4> rotations = {{0, 0, 0, 1},
                                                          {0, 0.38268343f, 0, 0.9238795f}};
    PopulationObject object = tovik::test::pathed_object(points, 1, 0.9f, 0.0f, rotations);
    // The motion has to be constructed while the object still holds its path speed of 0.9; the
    // kind and speed are changed afterwards for the lift.
    tovik::PathMotion motion(object);
    object.kind = 3;
    object.path_speed = 1.8f;  // the path motion doubles its file speed
    ElevatorGOBJ lift(object, 0);
    motion.set_stop_target(1);
    lift.receive(1, 1, 1, 0, 0);
    lift.step(0.0f);  // turns busy
    lift.step(0.0f);  // no doors: starts moving
    ASSERT_FALSE(lift.parked());
    int compared = 0;
    for (int frame = 0; frame < 400 && !lift.parked(); ++frame) {
        lift.events().clear();
        lift.step(1.0f / 30.0f);
        motion.step(1.0f / 30.0f);
        // The arrival frame is left out of the comparison, because the lift has parked by then;
        // its final pose is checked after the loop.
        if (lift.parked()) break;
        // Comparing the bits is stricter than comparing floats: it tells 0.0 from -0.0 and allows
        // no rounding difference.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(lift.progress()),
                  std::bit_cast<std::uint32_t>(motion.segment_parameter()));
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(lift.matrix()[12 + c]),
                      std::bit_cast<std::uint32_t>(motion.position()[c]));
        }
        for (std::size_t r = 0; r < 3; ++r) {
            for (std::size_t c = 0; c < 3; ++c) {
                // The lift's matrix has four values per row and the motion's basis three, hence
                // the different strides.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(lift.matrix()[r * 4 + c]),
                          std::bit_cast<std::uint32_t>(motion.basis()[r * 3 + c]));
            }
        }
        ++compared;
    }
    // The path is about 7.44 units long, so at 1.8 per second it lasts some 124 frames. The bound
    // keeps the test from passing when the lift parks early and hardly anything was compared.
    EXPECT_GT(compared, 100);
    EXPECT_EQ(lift.current(), 1);
    // The arrival pose must be exactly the path point, with no error left over from adding up
    // steps.
    EXPECT_EQ(lift.matrix()[13], 7.1f);
}

TEST(ElevatorGOBJ, ArrivalWithoutLinkedDoorsReportsRiderBoxesTwice) {
    ElevatorGOBJ lift(lift_object(2, 4.0f), 2);
    lift.receive(1, 1, 1, 0, 0);
    // The second constructor argument, 2, shows up as the indices 0 and 1 in the kind-7 events
    // here and in the kind-6 events on arrival.
    EXPECT_EQ(plain(lift.events()), (std::vector<LiftEvent>{ev(1, 1, 1), ev(7, 0), ev(7, 1)}));
    lift.events().clear();
    lift.step(0.0f);
    lift.step(0.0f);
    EXPECT_EQ(plain(lift.events()), (std::vector<LiftEvent>{ev(2, 1136), ev(2, 736)}));
    lift.events().clear();
    lift.step(1.0f);  // 4 units per second over 4 units: arrives
    // With no linked door to wait for, arrival runs to the idle state within one step. The kind-6
    // pair is reported twice in a row, and that repetition is part of the expected sequence.
    EXPECT_EQ(plain(lift.events()),
              (std::vector<LiftEvent>{ev(0, 2, 1), ev(0, 0, 1), ev(3, 736), ev(2, 336), ev(1, 0),
                                      ev(6, 0), ev(6, 1), ev(6, 0), ev(6, 1)}));
    EXPECT_EQ(lift.state(), 0);
    // The pose event sits between the two kind-0 events of the raw list, where plain hides it, so
    // its floor and height are checked here.
    ASSERT_EQ(lift.events()[1].kind, 4);
    EXPECT_EQ(lift.events()[1].a, 1);
    EXPECT_EQ(lift.events()[1].matrix[13], 4.0f);
}

TEST(ElevatorGOBJ, LinkedDoorsCloseBeforeLeavingAndOpenOnArrival) {
    PopulationObject object = lift_object(2, 4.0f);
    object.references_a = {{1, 1}};
    // The list holds two doors for each floor: entries 0 and 1 belong to floor 0, entries 2 and 3
    // to floor 1. The numbers are decimal, so 10 becomes key 0x1000a and 20 becomes 0x10014.
    object.references_b = {{1, 10}, {1, 11}, {1, 20}, {1, 21}};
    ElevatorGOBJ lift(object, 0);
    Doors doors;
    doors.state = {{0x10001, 1}, {0x1000a, 1}, {0x1000b, 1}, {0x10014, 0}, {0x10015, 0}};
    doors.install(lift);
    EXPECT_EQ(lift.state_code(), 0);  // linked doors all open
    lift.receive(1, 1, 1, 0, 0);
    EXPECT_EQ(lift.state_code(), 1);
    lift.events().clear();
    lift.step(0.0f);
    // In a kind-10 event a is 0 for a linked door and 1 for a floor door, b is the index in its
    // list and c is the key. The lift does not move yet, since the doors still report open.
    EXPECT_EQ(plain(lift.events()),
              (std::vector<LiftEvent>{ev(3, 736), ev(10, 0, 0, 0x10001), ev(1, 3),
                                      ev(10, 1, 0, 0x1000a), ev(10, 1, 1, 0x1000b)}));
    // The lift asks for doors to move but does not change their state itself. Closing them here
    // lets the next step depart.
    for (auto& [key, state] : doors.state) state = 0;
    lift.events().clear();
    lift.step(0.0f);
    EXPECT_EQ(plain(lift.events()), (std::vector<LiftEvent>{ev(2, 1136), ev(2, 736)}));
    lift.events().clear();
    lift.step(1.0f);
    // Arrival addresses the linked door again, but now floor 1's doors, entries 2 and 3, rather
    // than those of the floor it left.
    EXPECT_EQ(plain(lift.events()),
              (std::vector<LiftEvent>{ev(0, 2, 1), ev(0, 0, 1), ev(1, 0), ev(3, 736),
                                      ev(10, 0, 0, 0x10001), ev(1, 2), ev(2, 336),
                                      ev(10, 1, 2, 0x10014), ev(10, 1, 3, 0x10015)}));
    // The linked door rides with the car: its pose moves by the lift's.
    const auto moved = std::find_if(lift.events().begin(), lift.events().end(),
                                    [](const LiftEvent& e) { return e.kind == 11; });
    ASSERT_NE(moved, lift.events().end());
    // The door view hands out an identity matrix, so the moved door's height equals the lift's
    // rise of 4.
    EXPECT_EQ(moved->matrix[13], 4.0f);
    EXPECT_EQ(lift.state(), 1);
    lift.step(0.0f);  // the doors are still closed: nothing changes
    EXPECT_EQ(lift.state(), 1);
    // The linked door alone ends the busy state; both doors of floor 1 are still closed at this
    // point.
    doors.state[0x10001] = 1;
    lift.step(0.0f);  // the car's doors stand open: idle again
    EXPECT_EQ(lift.state(), 0);
    EXPECT_EQ(lift.state_code(), 0);
    doors.state[0x10001] = 0;
    doors.state[0x10014] = 1;
    EXPECT_EQ(lift.state_code(), 2);  // linked closed, floor doors half open
    // Code 0 needs either the linked doors or both doors of the current floor open. Here the
    // linked door is closed and the floor doors satisfy it. No step is needed, because the code is
    // worked out from the door view at each call.
    doors.state[0x10015] = 1;
    EXPECT_EQ(lift.state_code(), 0);
}

TEST(ElevatorGOBJ, LockChangesAreAnnouncedOnlyFromScriptsInANetworkGame) {
    ElevatorGOBJ lift(lift_object(), 0);
    lift.lock_floor(1, false);
    EXPECT_TRUE(lift.events().empty());
    EXPECT_TRUE(lift.locked(1));
    lift.set_network(true, true);
    // With the second argument true, a lock change in a network game stays silent, so the list is
    // still empty after both calls.
    lift.lock_floor(2, true);
    lift.unlock_floor(1, true);
    EXPECT_TRUE(lift.events().empty());
    // This unlock is the one change that gets announced, as kind 12 with floor 2 and 0. Floor 9
    // does not exist and adds no event.
    lift.unlock_floor(2, false);
    lift.lock_floor(9, false);
    EXPECT_EQ(lift.events(), (std::vector<LiftEvent>{ev(12, 2, 0)}));
    EXPECT_TRUE(lift.receive(5, 0, 0, 0, 0));
    EXPECT_TRUE(lift.locked(0));
    lift.events().clear();
    // A relayed call goes back out with its trigger value.
    lift.receive(4, 1, 2, 77, 9);
    ASSERT_FALSE(lift.events().empty());
    // The relayed event carries the floor 1, the message 4, the value 77 and, in d, the last
    // argument 9. It has to come last, after whatever the request itself reported.
    EXPECT_EQ(lift.events().back(), (LiftEvent{13, 1, 4, 77, {}, 9}));
    lift.events().clear();
    lift.receive(10, 0, 2, 55, 0);
    // Message 3 returns false, unlike messages 1 and 5 elsewhere in these tests.
    EXPECT_FALSE(lift.receive(3, 0, 0, 0, 0));
    EXPECT_EQ(lift.events(), (std::vector<LiftEvent>{ev(14, 55, 0, 55), ev(5)}));
}

TEST(ElevatorGOBJ, RidersAreCarriedUntilTheirViewLetsGo) {
    ElevatorGOBJ lift(lift_object(2, 4.0f), 0);
    // A rider cannot be added before a view is installed, and the failed attempt leaves nothing
    // behind: the same key is accepted below.
    EXPECT_EQ(error_of([&] { lift.add_rider({9, 1}); }), "ElevatorGOBJ: no rider view for rider 9");
    std::map<std::uint32_t, bool> riding{{9, true}, {10, true}};
    lift.set_rider_view([&](const LiftRider& r) { return riding.at(r.key); });
    lift.add_rider({9, 1});
    // Riders are identified by key, so this second entry for 9 is ignored and the first one stays.
    lift.add_rider({9, 2});
    lift.add_rider({10, 3});
    EXPECT_EQ(lift.riders(), (std::vector<LiftRider>{{9, 1}, {10, 3}}));
    lift.receive(1, 1, 1, 0, 0);
    lift.step(0.0f);
    lift.step(0.0f);
    // The lift learns of this during the next step, which drops rider 10 from the list and reports
    // no carry event for it.
    riding[10] = false;
    lift.events().clear();
    lift.step(0.5f);
    std::vector<LiftEvent> carried;
    for (const auto& e : lift.events()) {
        if (e.kind == 15) carried.push_back(e);
    }
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_EQ(carried[0].a, 1);
    EXPECT_EQ(carried[0].c, 9);
    EXPECT_EQ(carried[0].b, 0);
    // Half a second at 4 units per second gives a change of 2.
    EXPECT_EQ(carried[0].matrix[13], 2.0f);  // moving: the pose change, rows 0..2 zero
    EXPECT_EQ(carried[0].matrix[0], 0.0f);
    EXPECT_EQ(lift.riders(), (std::vector<LiftRider>{{9, 1}}));
    EXPECT_EQ(error_of([&] { lift.step(std::numeric_limits<float>::quiet_NaN()); }),
              "Nonfinite lift timestep");
}

// A missing key gives null from find_lift but an exception from lift. The messages print keys in
// decimal, so 0x20005 reads 131077.
TEST(ElevatorWorld, ListsLiftsByKey) {
    ElevatorWorld world;
    ElevatorGOBJ& lift = world.add(0x20005, std::make_unique<ElevatorGOBJ>(lift_object(), 0));
    EXPECT_EQ(&world.lift(0x20005), &lift);
    EXPECT_EQ(world.find_lift(7), nullptr);
    EXPECT_EQ(error_of([&] { world.lift(7); }), "ElevatorWorld: 7 is not a hosted lift");
    EXPECT_EQ(
        error_of([&] { world.add(0x20005, std::make_unique<ElevatorGOBJ>(lift_object(), 0)); }),
        "ElevatorWorld: lift 131077 registered twice");
}

}  // namespace elevator_test
