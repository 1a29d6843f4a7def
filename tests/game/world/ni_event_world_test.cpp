/*
 * Builds small populations of event objects and lights in memory, constructs a world from them,
 * drives it, and compares the answers, matrices and error texts with expected ones. Most tests
 * follow one path: fill the population with children ahead of their parents, set the host
 * callbacks, construct the world, mark trees present, then step or update before reading
 * positions. Host callbacks capture test locals by reference, so changing a local such as the
 * camera position changes what the world sees at its next update. Refusals are part of the
 * contract: error texts are compared in full, so rewording a message breaks a test.
 */
#include "ni_event_world.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "error_text.h"
#include "ni_fixtures.h"
#include "ni_track_expected.h"

namespace tovik::ni_event_world_test {

using test::error_of;
using test::ni_deliver;
using test::ni_light;
using test::ni_object;
using test::with_children;

constexpr auto bits = test::float_bits;

constexpr auto expect_bits = test::expect_matrix_bits;

// An unknown id is handled in two ways: lookups and a few setters report it by their return value,
// while the calls in the table raise. A new accessor has to be put on one of the two sides.
TEST(NiEventWorld, EmptyPopulationGivesAnEmptyWorldWhoseLabelledQueriesRaise) {
    NiEventWorld world(Population{}, NiEventWorldHost{});
    EXPECT_TRUE(world.objects().empty());
    EXPECT_EQ(world.find(0x10002), -1);
    EXPECT_FALSE(world.contains(0x10002));
    EXPECT_FALSE(world.set_present(0x10002, true));
    EXPECT_FALSE(world.apply_remote_play_mode(0x10002, 0));
    EXPECT_FALSE(world.camera_object(0x10002));
    EXPECT_FALSE(world.camera_id(0x200000000ull));
    // The third argument of camera_action makes a missing object acceptable: with true the call
    // returns false here, with false the same id raises in the table below.
    EXPECT_FALSE(world.camera_action(0x10002, true, true));
    struct Case {
        std::function<void(NiEventWorld&)> query;
        const char* label;
    };
    // The label is the part of the message that tells the calls apart. For set_enabled and
    // camera_action it also depends on the flag passed, so both values of the flag have their own
    // row.
    const Case cases[] = {
        {[](NiEventWorld& w) { w.kind(0x10002); }, "kind"},
        {[](NiEventWorld& w) { w.present(0x10002); }, "present"},
        {[](NiEventWorld& w) { w.switched_on(0x10002); }, "switched_on"},
        {[](NiEventWorld& w) { w.collidable(0x10002); }, "+2c"},
        {[](NiEventWorld& w) { w.node_position(0x10002); }, "node_position"},
        {[](NiEventWorld& w) { w.node_reason(0x10002); }, "node_reason"},
        {[](NiEventWorld& w) { w.node_world(0x10002); }, "node_world"},
        {[](NiEventWorld& w) { w.particle_world(0x10002); }, "particle_world"},
        {[](NiEventWorld& w) { w.asset_world(0x10002); }, "0027a370"},
        {[](NiEventWorld& w) { w.model_draw(0x10002); }, "model_draw"},
        {[](NiEventWorld& w) { w.model_active(0x10002); }, "0023c180"},
        {[](NiEventWorld& w) { w.bounds_position(0x10002); }, "003cd260"},
        {[](NiEventWorld& w) { w.parent_id(0x10002); }, "+94"},
        {[](NiEventWorld& w) { w.rotation_value(0x10002, 0); }, "+144"},
        {[](NiEventWorld& w) { w.play(0x10002); }, "Play 00237960"},
        {[](NiEventWorld& w) { w.stop(0x10002); }, "Stop 00237930"},
        {[](NiEventWorld& w) { w.reset(0x10002); }, "00237900"},
        {[](NiEventWorld& w) { w.set_end_state(0x10002); }, "SetEndState 00237870"},
        {[](NiEventWorld& w) { w.set_enabled(0x10002, true); }, "Enable 002378d0"},
        {[](NiEventWorld& w) { w.set_enabled(0x10002, false); }, "Disable 002378a0"},
        {[](NiEventWorld& w) { w.set_rate(0x10002, 2.0f); }, "0023e3d0"},
        {[](NiEventWorld& w) { w.set_local_rotation_rows(0x10002, {}); },
         "the +f0 rows (00286eb0)"},
        {[](NiEventWorld& w) { w.camera_action(0x10002, false, false); },
         "ActivateCamera 00237780"},
        {[](NiEventWorld& w) { w.camera_action(0x10002, true, false); },
         "DeactivateCamera 00237650"},
    };
    // The id is printed as eight hex digits, so 0x10002 appears as 00010002. The std::string
    // conversion is needed because two character pointers cannot be joined with +.
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { c.query(world); }),
                  std::string("NI event object: ") + c.label + ": no NIE:/NIL: object 00010002");
}

// Each row spoils a population or a host in one way, and the constructor itself must raise; no
// query is made on the world afterwards.
TEST(NiEventWorld, ConstructionRefusesBadRecords) {
    struct Case {
        const char* name;
        std::function<void(Population&)> build;
        NiEventWorldHost host;
        std::string error;
    };
    NiEventWorldHost half_shared;
    // Sets one callback and leaves its pending-clear partner empty. The matching row adds no
    // records, so the host alone causes the refusal.
    half_shared.shared_queue = [](std::function<void()>) { return 0; };
    std::vector<Case> cases = {
        {"child before its parent",
         [](Population& p) {
             // with_children stores id 0x10002 as category 1, index 2. The parent stands first in
             // the list, so its child is not yet loaded when the reference is resolved; swapping
             // the two records would cure it.
             p.event_objects = {with_children(ni_object(0x10001, 0), {0x10002}),
                                ni_object(0x10002, 1)};
         },
         {},
         "NI event object: 0023ce4c: child 00010002 of 00010001 is not a loaded NIE:/NIL: object"},
        {"two lights",
         [](Population& p) {
             p.event_lights = {ni_light(0x20001), ni_light(0x20001)};
         },
         {},
         "NI event object: duplicate object id 00020001"},
        {"two event objects",
         [](Population& p) {
             p.event_objects = {ni_object(0x10001, 1), ni_object(0x10001, 2)};
         },
         {},
         "NI event object: duplicate object id 00010001"},
        {"a light and an event object",
         [](Population& p) {
             // Lights and event objects share one id space, so an id used once in each list is as
             // much a duplicate as one used twice in the same list.
             p.event_lights = {ni_light(0x10001)};
             p.event_objects = {ni_object(0x10001, 1)};
         },
         {},
         "NI event object: duplicate object id 00010001"},
        {"kind 7",
         [](Population& p) { p.event_objects = {ni_object(0x10001, 7)}; },
         {},
         "NI event object: 0023c610: kind 7 outside the jump table 004a6fc0"},
        {"child category 256",
         [](Population& p) {
             auto o = ni_object(0x10001, 0);
             // Category 256 with index 1 would name a child that is not loaded either, yet the
             // range message is expected: the reference is range-checked before the child is
             // looked up.
             o.references_b.push_back({256, 1});
             p.event_objects = {o};
         },
         {},
         "NI event object: a child reference outside 0040c480's category / index range"},
        {"event type 5",
         [](Population& p) {
             auto o = ni_object(0x10001, 0);
             o.events.push_back({5, {0.0f}});
             p.event_objects = {o};
         },
         {},
         "NI event object: 00238a50: event type 5 has no time"},
        {"blast with three values",
         [](Population& p) {
             auto o = ni_object(0x10001, 0);
             // Carries a time and two more values. The number of values is checked against the
             // event type at load, so a short record never reaches playback.
             o.events.push_back({1, {0.0f, 1.0f, 2.0f}});
             p.event_objects = {o};
         },
         {},
         "NI event object: an event with the wrong value count"},
        {"negative sound index",
         [](Population& p) {
             auto o = ni_object(0x10001, 0);
             // The index is stored as a float in the second value, after the time. It is rejected
             // while loading, before it could be used to pick a name.
             o.events.push_back({2, {0.0f, -1.5f, 0.0f}});
             p.nis_list.first_word = 1;
             p.event_objects = {o};
         },
         {},
         "NI event object: 002397f0: a negative sound index"},
        {"shared queue without pending-clear", [](Population&) {}, half_shared,
         "NI event object: NI shared queue requires pending-clear callback"},
    };
    // A fresh population per row keeps one row's bad records out of the next, and c.name
    // identifies the row when a comparison fails.
    for (const Case& c : cases) {
        Population p;
        c.build(p);
        EXPECT_EQ(error_of([&] { NiEventWorld world(p, c.host); }), c.error) << c.name;
    }
}

TEST(NiEventWorld, TreesSoundIndicesAndFlags) {
    Population p;
    // The five names form two groups: first_word_count = 2 gives A0 and A1 to category 1, which is
    // first_word, and the names from B0 on serve other categories.
    p.nis_list.names = {"A0", "A1", "B0", "B1", "B2"};
    p.nis_list.first_word = 1;
    p.nis_list.first_word_count = 2;
    p.event_lights = {ni_light(0x20001)};
    auto same_category = ni_object(0x10003, 0);
    // Category 1 matches first_word, so the index counts from the start of the table. The fraction
    // is dropped: 1.9 becomes 1 and selects A1.
    same_category.events.push_back({2, {5.0f, 1.9f, 7.0f}});
    auto other_category = ni_object(0x30004, 0);
    // Category 3 differs from first_word, so the index is moved past the first group: 2 + 1 = 3
    // selects B1.
    other_category.events.push_back({4, {5.0f, 1.0f, -2.0f}});
    other_category.events.push_back({2, {6.0f, 3.0f, 0.0f}});  // past the table: loads
    // Order matters: 0x10001 precedes both of its parents, and 0x10005 precedes 0x10006, which
    // lists it. The light can be named as a child too, being loaded from its own list.
    p.event_objects = {
        ni_object(0x10001, 4),
        same_category,
        other_category,
        with_children(ni_object(0x10005, 1), {0x10001, 0x20001}),
        with_children(ni_object(0x10006, 2), {0x10001, 0x10005}),
    };
    std::vector<std::pair<std::uint32_t, bool>> presence;
    NiEventWorldHost host;
    host.particle_presence = [&](std::uint32_t id, bool present) {
        presence.push_back({id, present});
    };
    NiEventWorld world(p, host);

    // The reference is kept for the whole test and read again after set_rate, so it has to show
    // the live objects and not a snapshot.
    const auto& objects = world.objects();
    // Five event objects and one light share the same list, and find gives an index into it for
    // either sort.
    ASSERT_EQ(objects.size(), 6u);
    EXPECT_EQ(objects[world.find(0x10003)].events[0].sound_name, "A1");
    EXPECT_EQ(objects[world.find(0x10003)].events[0].sound_param, 7);
    EXPECT_EQ(objects[world.find(0x30004)].events[0].sound_name, "B1");
    EXPECT_EQ(objects[world.find(0x30004)].events[0].sound_param, -2);
    // 2 + 3 = 5 is one past the last of the five names. The event still loads, but without a name,
    // so has_sound_name must be checked before the name is used.
    EXPECT_FALSE(objects[world.find(0x30004)].events[1].has_sound_name);

    // A child listed by two parents ends up with the later one.
    EXPECT_EQ(world.parent_id(0x10001), 0x10006u);
    EXPECT_EQ(world.parent_id(0x20001), 0x10005u);
    EXPECT_EQ(world.parent_id(0x10006), std::nullopt);

    // Presence is uniform over a whole tree, lights included.
    EXPECT_TRUE(world.set_present(0x20001, true));
    // The call named the light at the bottom of the tree, yet the change climbs to the root
    // 0x10006 and comes down again to its other members. 0x10003 belongs to no tree and stays
    // absent.
    EXPECT_TRUE(world.present(0x10006));
    EXPECT_TRUE(world.present(0x10001));
    EXPECT_TRUE(world.present(0x20001));
    EXPECT_FALSE(world.present(0x10003));
    // The callback fires once for the whole change, with 0x10006, which is both the root and the
    // one kind-2 object of this tree.
    EXPECT_EQ(presence, (std::vector<std::pair<std::uint32_t, bool>>{{0x10006, true}}));

    // Enable skips lights; rate reaches them.
    EXPECT_EQ(error_of([&] { world.set_enabled(0x20001, false); }),
              "NI event object: Enable / Disable(NIEventOBJ) on NIEventLight 00020001");
    // Disabling the root clears the collidable flag of the event objects below it. The light keeps
    // its flag, although naming a light directly is an error.
    world.set_enabled(0x10006, false);
    EXPECT_FALSE(world.collidable(0x10005));
    EXPECT_TRUE(world.collidable(0x20001));
    world.set_rate(0x10006, 2.5f);
    EXPECT_EQ(objects[world.find(0x20001)].rate, 2.5f);
    EXPECT_EQ(objects[world.find(0x10001)].rate, 2.5f);
    // An object outside the tree keeps the rate of 1 it was loaded with.
    EXPECT_EQ(objects[world.find(0x10003)].rate, 1.0f);

    // A light has two rotation tracks, so axis 2 is refused for it; an event object has three, so
    // axis 3 is the first refused there.
    EXPECT_EQ(error_of([&] { world.rotation_value(0x20001, 2); }),
              "NI event object: the rotation track 2 of NIEventLight 00020001 (+170 / +190 only)");
    EXPECT_EQ(error_of([&] { world.rotation_value(0x10001, 3); }),
              "NI event object: rotation axis 3");
    // Axis 1 reads rotation_track_b, whose first key holds time 0 and value 0.25 in the fixture.
    EXPECT_EQ(world.rotation_value(0x20001, 1), 0.25f);
    EXPECT_EQ(error_of([&] { world.set_local_rotation_rows(0x20001, {}); }),
              "NI event object: the tank writes the +f0 rows of NIEventLight 00020001 (the NIL "
              "vtable 004dbed0's +120 is not ported)");
}

TEST(NiEventWorld, InactiveKindsAreRejectedAsModelsButTheirTracksWork) {
    Population p;
    auto mover = ni_object(0x10001, 4);
    mover.position_track = test::ni_move_track({0, 0, 0}, {10, 0, 0}, 1.0f);
    // The event time of 0.5 lies inside the single step of 0.75 below, so that one step has to
    // pass it.
    mover.events.push_back({3, {0.5f}});
    p.event_objects = {ni_object(0x10002, 0), with_children(mover, {0x10002})};
    NiEventWorld world(p, NiEventWorldHost{});
    world.set_present(0x10001, true);
    // Kinds 4 and 0 have neither a model nor an asset, so those queries raise, while asking for a
    // particle world merely gives an empty result.
    for (const std::uint32_t id : {0x10001u, 0x10002u}) {
        EXPECT_EQ(error_of([&] { world.model_draw(id); }),
                  "NI event object: model_draw: " + ni_format_id(id) +
                      " is not a kind-1 / kind-3 / kind-6 NIE (0023c180)");
        EXPECT_EQ(error_of([&] { world.asset_world(id); }),
                  "NI event object: 0027a370: " + ni_format_id(id) + " has no asset +140");
        EXPECT_EQ(world.particle_world(id), std::nullopt);
    }
    world.play(0x10001);
    // Delivery comes before the step so that the play request has taken effect by then. The second
    // delivery, after the step, brings out the notice of the event passed on the way.
    ni_deliver(world);
    world.step(0.75f);
    EXPECT_NE(world.node_position(0x10001)[0], 0.0f);
    // The child follows its parent's world.
    EXPECT_EQ(world.node_position(0x10002), world.node_position(0x10001));
    ni_deliver(world);
    EXPECT_EQ(world.take_notices(), (std::vector<NiNoticeResult>{{0x10001, 0, false}}));
}

TEST(NiEventWorld, WorldsComposeDownTheTreeAsTheFloat32Model) {
    // The first three rows are a pure rotation of unit, mutually perpendicular rows with unequal
    // terms, so a swapped row or column would show. Row 3 repeats the position of 0x10001, and
    // only the first three rows are handed to the world.
    const ZhMatrix b{{{0.36f, 0.48f, -0.8f, 0.0f},
                      {-0.8f, 0.6f, 0.0f, 0.0f},
                      {0.48f, 0.64f, 0.6f, 0.0f},
                      {-1.5f, 0.1f, 2.2f, 1.0f}}};
    Population p;
    p.event_lights = {ni_light(0x20001, {1, 2, 3})};
    // Two billboards share one local position: 0x10003 hangs under the rotated parent, 0x10005 is
    // a root with a child of its own. This separates the effect of a parent on a billboard from
    // that of a billboard on a child.
    p.event_objects = {
        ni_object(0x10002, 1, {3.5f, -2.25f, 7.0f}),
        ni_object(0x10003, 3, {0.25f, 2.5f, -1.125f}),
        ni_object(0x10004, 1),
        with_children(ni_object(0x10005, 3, {0.25f, 2.5f, -1.125f}), {0x10004}),
        with_children(ni_object(0x10001, 0, {-1.5f, 0.1f, 2.2f}), {0x10002, 0x10003, 0x20001}),
    };
    std::optional<ZhVector> camera = ZhVector{3.3f, -1.7f, 8.1f, 1.0f};
    LevelLights lights;
    NiEventWorldHost host;
    host.light_manager = &lights;
    // Captures the optional by reference, so the later camera.reset() takes the camera away from a
    // world that already exists.
    host.camera_position = [&] { return camera; };
    NiEventWorld world(p, host);
    world.set_local_rotation_rows(0x10001, {b[0], b[1], b[2]});
    // Read without a step in between: writing the parent's rows must already have recomputed the
    // worlds of its children.
    expect_bits(*world.node_world(0x10002), ni_track_expected::kChildWorld, "child");

    // An absent billboard has no world; present, it faces the camera.
    EXPECT_EQ(world.node_reason(0x10003),
              "0023de10 leaves an absent kind-3 object's world uninitialised");
    world.set_present(0x10001, true);
    world.set_present(0x10005, true);
    // A step of zero seconds moves no track but recomputes the worlds, which the billboards need
    // now that they are present.
    world.step(0.0f);
    expect_bits(*world.node_world(0x10003), ni_track_expected::kBillboardUnderParent, "billboard");
    expect_bits(*world.node_world(0x10005), ni_track_expected::kBillboard, "root billboard");
    // Under a billboard nothing has a world.
    EXPECT_EQ(world.node_world(0x10004), std::nullopt);
    // node_world reports a missing world as an empty result, whereas node_position raises and
    // gives the reason. Callers that can meet such a child need the first.
    EXPECT_EQ(error_of([&] { world.node_position(0x10004); }),
              "NI event object: the position of 00010004: 0023ded4: the world under a kind-3 "
              "parent (001830d0) is not native");

    // A light's world has row 3 only.
    EXPECT_EQ(world.node_world(0x20001), std::nullopt);
    const ZhVector light = world.node_position(0x20001);
    // The light's local point (1, 2, 3) goes through the parent's full world, so the rows written
    // above turn it as well as shift it.
    EXPECT_EQ(light, ni_transform_point({1, 2, 3, 1}, world.node_world(0x10001).value()));

    // Without a camera object the billboard keeps no world; the draw record
    // says so only for an absent one.
    camera.reset();
    // Worlds are kept between updates, so the missing camera shows only after this step.
    world.step(0.0f);
    EXPECT_EQ(world.node_reason(0x10005),
              "0023e180 writes no world without a camera object (00159570)");
    EXPECT_EQ(error_of([&] { world.model_draw(0x10005); }),
              "NI event object: the model world of 00010005: 0023e180 writes no world without a "
              "camera object (00159570)");
    world.set_present(0x10005, false);
    world.update_world(world.find(0x10005));
    world.set_present(0x10005, true);
    // asset_world is empty for a model whose load-time local matrix is the
    // identity, whatever its world.
    EXPECT_EQ(world.asset_world(0x10004), std::nullopt);
    // 0x10004 loads at the origin with zero angles, which makes its local matrix the identity;
    // 0x10002 loads at (3.5, -2.25, 7), which does not.
    EXPECT_TRUE(world.asset_world(0x10002).has_value());
}

TEST(NiEventWorld, AbsentBillboardDrawsNothingButKeepsItsLastAssetWorld) {
    Population p;
    p.event_objects = {ni_object(0x10001, 3, {1, 2, 3})};
    NiEventWorldHost host;
    host.camera_position = [] { return ZhVector{5, 5, 5, 1}; };
    NiEventWorld world(p, host);
    world.set_present(0x10001, true);
    world.step(0.0f);
    // Taken as a copy, because the update made while the object is absent removes the world it
    // came from.
    const ZhMatrix facing = *world.node_world(0x10001);
    world.set_present(0x10001, false);
    world.update_world(world.find(0x10001));
    world.set_present(0x10001, true);  // present again, world not yet recomputed
    const std::optional<NiModelDraw> draw = world.model_draw(0x10001);
    ASSERT_TRUE(draw);
    // A draw record does come back, so a caller must look at world_absent and not merely at
    // whether the record exists.
    EXPECT_TRUE(draw->world_absent);
    EXPECT_EQ(world.asset_world(0x10001), facing);
}

// Rows the tank writes stand until the object's next rebuilt frame, which
// takes its angles' rows again even when the angles did not turn.
TEST(NiEventWorld, WrittenRotationRowsGiveWayToTheAnglesOnTheNextMove) {
    Population p;
    auto moving = ni_object(0x10001, 1);
    moving.position_track = test::ni_move_track({0, 0, 0}, {6, 0, 0}, 3.0f);
    // No call to play follows in this test; with byte_a set, the delivery below is all that comes
    // before the steps.
    moving.byte_a = 1;
    p.event_objects = {moving};
    NiEventWorld world(p, NiEventWorldHost{});
    world.take_pending();
    world.deliver_all();
    // The fixture holds the three angles at 0, so these rows are what every rebuilt frame should
    // bring back.
    const ZhMatrix angles = *world.node_world(0x10001);
    // A quarter turn about z: the x row becomes (0, 1, 0) and the y row (-1, 0, 0), which cannot
    // be mistaken for the rows of zero angles.
    const std::array<ZhVector, 3> tank = {ZhVector{0, 1, 0, 0}, ZhVector{-1, 0, 0, 0},
                                          ZhVector{0, 0, 1, 0}};
    struct Case {
        float frame;
        bool tank_rows;
    };
    // The steps add up to 0.5 + 0.5 + 0.25 = 1.25 seconds of a 3 second move, so the object is
    // still moving at the last one. Two writes in a row check that the rows survive when no frame
    // comes between.
    for (const Case& c : {Case{0.5f, false}, Case{0.0f, true}, Case{0.5f, false}, Case{0.0f, true},
                          Case{0.0f, true}, Case{0.25f, false}}) {
        if (c.tank_rows)
            world.set_local_rotation_rows(0x10001, tank);
        else
            world.step(c.frame);
        const ZhMatrix m = *world.node_world(0x10001);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(m[row], c.tank_rows ? tank[row] : angles[row]) << c.frame << " row " << row;
        // Row 3 comes from the position track in both cases: writing rotation rows must leave the
        // translation alone.
        EXPECT_EQ(m[3], world.objects()[0].position_track.value);
    }
}

// An absent billboard's asset world is the last full one, however many
// frames without one came between.
TEST(NiEventWorld, AbsentBillboardKeepsTheLatestFullWorldThroughFramesWithout) {
    Population p;
    p.event_objects = {ni_object(0x10001, 3, {1, 2, 3})};
    ZhVector camera{5, 5, 5, 1};
    NiEventWorldHost host;
    host.camera_position = [&] { return camera; };
    NiEventWorld world(p, host);
    const std::int32_t slot = world.find(0x10001);
    std::optional<ZhMatrix> last;
    // Each present frame faces a camera further along; each absent one leaves
    // no world.
    for (const bool present : {true, false, false, true, true, false, false, false, true, false}) {
        world.set_present(0x10001, present);
        world.update_world(static_cast<std::size_t>(slot));
        if (present) {
            last = *world.node_world(0x10001);
            // Moving the camera gives the next present frame a different matrix, so an older world
            // kept by mistake would not compare equal.
            camera[0] += 1.0f;
            continue;
        }
        EXPECT_EQ(world.node_world(0x10001), std::nullopt);
        EXPECT_EQ(world.asset_world(0x10001), last);
    }
}

// The three tracks last 3, 1 and 2 seconds, so each node must go to its own last key and not to
// one common time. No play, step or delivery is needed first.
TEST(NiEventWorld, EndStateJumpsTreesToTheirLastKeys) {
    Population p;
    auto light = ni_light(0x20001);
    light.position_track = test::ni_move_track({0, 0, 0}, {0, 6, 0}, 3.0f);
    auto child = ni_object(0x10002, 1);
    child.position_track = test::ni_move_track({0, 0, 0}, {0, 0, 2}, 1.0f);
    auto parent = with_children(ni_object(0x10001, 0), {0x10002, 0x20001});
    parent.position_track = test::ni_move_track({0, 0, 0}, {5, 0, 0}, 2.0f);
    auto bare = ni_object(0x10003, 1);
    // A track with no keys has no last one: the index becomes 0 - 1 = -1, and the call raises
    // instead of reading it. The light below does the same with its second track.
    bare.rotation_tracks[1] = PopulationTrack{4, 0.0f, {}};
    auto dark = ni_light(0x20002);
    dark.rotation_track_b = PopulationTrack{4, 0.0f, {}};
    p.event_lights = {light, dark};
    p.event_objects = {child, parent, bare};
    LevelLights lights;
    NiEventWorldHost host;
    host.light_manager = &lights;
    NiEventWorld world(p, host);
    world.set_end_state(0x10001);
    EXPECT_EQ(world.node_position(0x10001), (ZhVector{5, 0, 0, 1}));
    // The child's own end (0, 0, 2) is added to the parent's end (5, 0, 0); the light likewise
    // ends at (5, 6, 0).
    EXPECT_EQ(world.node_position(0x10002), (ZhVector{5, 0, 2, 1}));
    EXPECT_EQ(world.node_position(0x20001), (ZhVector{5, 6, 0, 1}));
    // Jumping to the end does not stop the tree: its members count as playing afterwards.
    EXPECT_TRUE(world.objects()[world.find(0x10002)].playing);
    EXPECT_TRUE(world.objects()[world.find(0x20001)].playing);
    EXPECT_EQ(error_of([&] { world.set_end_state(0x10003); }),
              "NI event object: 0023b4c0 reads rotation key -1");
    EXPECT_EQ(error_of([&] { world.set_end_state(0x20002); }),
              "NI event object: 00237a20 reads rotation key -1 of NIEventLight 00020002");
}

TEST(NiEventWorld, CamerasBoundsAndModelQueries) {
    Population p;
    p.event_objects = {ni_object(0x10001, 5, {0, 0, 10}), ni_object(0x10002, 1, {1, 2, 3}),
                       ni_object(0x10003, 6, {1, 2, 3}), ni_object(0x10004, 0, {7, 8, 9})};
    std::vector<std::pair<std::uint32_t, bool>> stack, notices;
    NiEventWorldHost host;
    // This world is built while the host's callbacks are still empty; the second one is built
    // after they are set. Missing callbacks are reported when a query needs them, not at
    // construction.
    NiEventWorld bare(p, host);
    EXPECT_EQ(error_of([&] { bare.camera_action(0x10001, false, false); }),
              "NI event object: NI event camera action without the game camera stack");
    bare.set_present(0x10002, true);
    EXPECT_EQ(
        error_of([&] { bare.bounds_position(0x10002); }),
        "NI event object: the position of 00010002: the asset bounds 0023a250 are not hosted");
    // Kind 0 needs no model bounds, so its plain position is returned even without the callback.
    EXPECT_EQ(bare.bounds_position(0x10004), (ZhVector{7, 8, 9, 1}));

    host.camera_stack = [&](std::uint32_t id, bool off) { stack.push_back({id, off}); };
    host.camera_notice = [&](std::uint32_t id, bool off) { notices.push_back({id, off}); };
    host.model_bounds = [](std::uint32_t) -> std::optional<WxmBounds> {
        return WxmBounds{{-1, -1, -1, 1}, {3, 1, 1, 1}, true};
    };
    host.beam_bounds = [](std::uint32_t) { return WxmBounds{}; };
    NiEventWorld world(p, host);
    EXPECT_TRUE(world.camera_action(0x10001, true, false));
    // The object exists but is no camera, and the next id does not exist. With the third argument
    // true both return false, and neither may reach the callbacks, as the single recorded entry
    // confirms.
    EXPECT_FALSE(world.camera_action(0x10002, false, true));
    EXPECT_FALSE(world.camera_action(0x99999, false, true));
    EXPECT_EQ(stack, (std::vector<std::pair<std::uint32_t, bool>>{{0x10001, true}}));
    EXPECT_EQ(notices, stack);

    const std::optional<std::uint64_t> handle = world.camera_object(0x10001);
    ASSERT_TRUE(handle);
    EXPECT_EQ(*handle, 0x200000000ull);
    EXPECT_EQ(world.camera_id(*handle), 0x10001u);
    // A handle that matches no camera resolves to nothing, whether it lies next to a valid one or
    // well beyond the four objects.
    EXPECT_EQ(world.camera_id(*handle + 1), std::nullopt);
    EXPECT_EQ(world.camera_id(*handle + 9), std::nullopt);
    EXPECT_EQ(world.camera_object(0x10002), std::nullopt);
    const ZhMatrix camera = *world.camera_matrix(0x10001);
    // At zero angles the object's own third row is (0, 0, 1). The camera matrix holds it negated,
    // while the position in row 3 is unchanged.
    EXPECT_EQ(camera[2], (ZhVector{-0.0f, -0.0f, -1.0f, 0.0f}));
    EXPECT_EQ(camera[3], (ZhVector{0, 0, 10, 1}));

    // Absent, the model's bounds are not used.
    EXPECT_EQ(world.bounds_position(0x10002), (ZhVector{1, 2, 3, 1}));
    world.set_present(0x10002, true);
    // The centre of the bounds is ((-1 + 3) / 2, 0, 0) = (1, 0, 0), and the object's position (1,
    // 2, 3) moves it to (2, 2, 3).
    EXPECT_EQ(world.bounds_position(0x10002), (ZhVector{2, 2, 3, 1}));
    EXPECT_TRUE(world.model_active(0x10002));
    EXPECT_EQ(error_of([&] { world.model_active(0x10004); }),
              "NI event object: 0023c180: 00010004 is not a kind-1 / kind-3 / kind-6 NIE");
    const std::optional<NiModelDraw> draw = world.model_draw(0x10002);
    ASSERT_TRUE(draw);
    EXPECT_TRUE(draw->has_asset_matrix);
    // The draw record carries the object's own position and not the centre of its bounds.
    EXPECT_EQ(draw->world[3], (ZhVector{1, 2, 3, 1}));
    world.set_present(0x10003, true);
    EXPECT_EQ(world.bounds_position(0x10003), (ZhVector{1, 2, 3, 1}));  // bounds not valid
}

}  // namespace tovik::ni_event_world_test
