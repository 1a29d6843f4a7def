/*
 * Pins the numbers of an actor's physical response to the floor, mostly through tables of
 * hand-worked cases run in a loop, with the row's text printed when a check fails. The stages are
 * tested one by one (setup, position, hanging position, floor filter, floor force), and one test
 * drives the whole run. A stage takes its inputs from a view, a result and a host of callbacks; it
 * returns values and also writes into the view, so the tests check both. Most tests end by
 * removing or omitting a callback, or by feeding an unusable number, and compare the exact error
 * text.
 */
#include "physical_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::physical_response_test {

using test::error_of;

// The reference height is 1, so the height above the floor comes out as 1 minus contact: 0.8 gives
// 0.2 and 3.0 gives -2. Mass 1 lets the expected forces be read directly as accelerations.
ActorFloorResponseInput standing_on(float contact, float normal_z = 1.0f) {
    ActorFloorResponseInput in;
    in.floor_weight = 1.0f;
    in.floor_check = 1;
    in.dynamic = 1;
    in.reference_height = 1.0f;
    in.gravity_z = -32.18504f;
    in.mass = 1.0f;
    in.contact_height = contact;
    in.contact_normal_z = normal_z;
    in.has_contact = 1;
    return in;
}

// Height 0.2 is where the spring rests. The expected deviations are 0.4 times the shortfall from
// it: a height of -2 falls short by 2.2 and gives 0.88, a height of 0.1 falls short by 0.1 and
// gives 0.04. Upward force stops at five times gravity, 5 * 32.18504 = 160.9252.
TEST(FloorResponse, SpringBandAndFreedom) {
    struct Case {
        const char* what;
        ActorFloorResponseInput in;
        float force_z;
        std::uint8_t free, standing, band, spring;
        float height, deviation;
    };
    ActorFloorResponseInput damped = standing_on(0.8f);  // exactly 0.2 below
    damped.velocity_z = 1.0f;
    // Same height as the damped case but with a tilted normal, so a change in the result comes
    // from the slope: the contact is still seen and measured, yet it neither supports the actor
    // nor pushes it.
    ActorFloorResponseInput steep = standing_on(0.8f, 0.5f);
    ActorFloorResponseInput hanging = standing_on(0.0f);
    hanging.has_contact = 0;
    // Without a contact, the edge weight is what separates this case from the next one: both get
    // no force and do not stand, but here the actor must not count as free.
    hanging.edge_weight = 1.0f;
    ActorFloorResponseInput none = standing_on(0.0f);
    none.has_contact = 0;
    ActorFloorResponseInput deep = standing_on(3.0f);  // far above: the limit
    ActorFloorResponseInput carried = standing_on(0.9f);
    // Standing and being in the band do not depend on the floor weight or the dynamic flag; with
    // both at zero the spring alone drops out, and height and deviation are still reported.
    carried.floor_weight = 0.0f;
    carried.dynamic = 0;
    const std::vector<Case> cases = {
        {"0.2 below: only the damping", damped, -30.0f, 0, 1, 1, 1, 0.2f, 0.0f},
        {"normal z 0.5 is no floor", steep, 0.0f, 1, 0, 0, 0, 0.2f, 0.0f},
        {"hanging is never free", hanging, 0.0f, 0, 0, 0, 0, 7.0f, 0.0f},
        {"nothing below", none, 0.0f, 1, 0, 0, 0, 7.0f, 0.0f},
        {"the spring's limit", deep, 160.9252f, 0, 1, 1, 1, -2.0f, 0.88f},
        {"no floor weight, not dynamic", carried, 0.0f, 0, 1, 1, 0, 0.1f, 0.04f},
    };
    for (const Case& c : cases) {
        // The 7.0 is the height that must survive when there is no contact, as the two rows
        // without one expect. The 0.5 after it must not survive: those rows expect a deviation of
        // 0.
        const ActorFloorResponseResult r = floor_response({}, 0, 0, 0, 7.0f, 0.5f, c.in);
        EXPECT_FLOAT_EQ(r.force[2], c.force_z) << c.what;
        EXPECT_EQ(r.free, c.free) << c.what;
        EXPECT_EQ(r.standing, c.standing) << c.what;
        EXPECT_EQ(r.in_floor_band, c.band) << c.what;
        EXPECT_EQ(r.spring_applied, c.spring) << c.what;
        EXPECT_EQ(r.floor_seen, c.in.has_contact) << c.what;
        EXPECT_NEAR(r.height_above_floor, c.height, 1e-6f) << c.what;
        EXPECT_NEAR(r.deviation, c.deviation, 1e-6f) << c.what;
    }
    // 1e-40 is below the smallest normal float, about 1.18e-38. Such a subnormal height must be
    // refused with an error, while a plain 0 is accepted.
    ActorFloorResponseInput bad = standing_on(1e-40f);
    EXPECT_EQ(error_of([&] { floor_response({}, 0, 0, 0, 0, 0, bad); }),
              "Floor response requires finite normal-or-zero arithmetic");
}

// The floor spring's damping is the full 30 per second of the body's vertical
// speed over its support's, whatever the step: a floor 0.2 below the
// reference height leaves only the damping (up to the limit of five times
// gravity).
TEST(FloorResponse, TheDampingIsThirtyTimesTheSpeedOverTheSupport) {
    struct Case {
        float velocity;
        float support;
        float force;
    };
    // The relative speed decides the sign. Falling at -2 on a support falling at -3 is 1 upward,
    // so -30; standing still on a support rising at 0.5 is pushed up by 15. At -12.77 the product
    // would be 383.1, so the limit of 160.9252 holds.
    for (const Case& c : {Case{1.0f, 0.0f, -30.0f}, Case{1.0f, 0.25f, -22.5f}, Case{-2.0f, -3.0f, -30.0f},
                          Case{0.0f, 0.5f, 15.0f}, Case{-12.77f, 0.0f, 160.9252f}}) {
        ActorFloorResponseInput in = standing_on(0.8f);
        in.velocity_z = c.velocity;
        in.support_velocity_z = c.support;
        EXPECT_NEAR(floor_response({}, 0, 0, 0, 0.0f, 0.0f, in).force[2], c.force, 1e-3f)
            << c.velocity << " over " << c.support;
    }
}

// A response host whose floor root stands at the origin, upright.
ActorPhysicalResponseHost flat_host() {
    // Holds the callbacks that setup, the floor filter and the full run need. The position tests
    // add their own edge, node and floor-root callbacks on top, and a test that expects an error
    // clears one of these or leaves the extra ones out.
    ActorPhysicalResponseHost h;
    h.floor_root_bound = [] { return false; };
    h.root_weight = [](ActorRoot r) { return r == ActorRoot::Floor ? 1.0f : 0.0f; };
    h.floor_root_uprightness = [] { return 1.0f; };
    h.animation_position = [] { return Float4{0, 0, 3, 1}; };
    h.floor_root_height = [] { return 0.0f; };
    h.movement_schedule = [](const Float4&) { return ActorMovementScheduleResult{}; };
    h.body_query = [](const ActorBodyQueryInput&, bool) { return ActorBodyQueryResult{}; };
    h.deliver_body_query = [](const ActorBodyQueryResult&) {};
    h.after_water_probe = [] {};
    h.floor_root_rotation = [] { return Float4{0, 0, 0, 1}; };
    // Differs in x and y from animation_position above, so a test can tell which of the two was
    // read.
    h.animation_position_direct = [] { return Float4{1, 2, 3, 1}; };
    h.place_response = [](ActorResponsePlacementState&, const ActorResponsePlacementInput&) {};
    return h;
}

// A landing is a change from free to not free. At 20 downward or faster the ease is 0 and the
// floor is taken at once, at 15 it lasts 0.1, and at 10 the stored ease is left alone, marked by
// -1. While the actor stays on the floor, a 0.3 step up eases over 0.3 and a step down over 0.5,
// but a 0.1 change starts no ease.
TEST(FloorFilter, EasesLandingsAndSteps) {
    struct Case {
        const char* what;
        float velocity_z;
        bool was_free, free_now;
        float contact_z;
        float ease;
    };
    const std::vector<Case> cases = {
        {"landing at -25", -25.0f, true, false, 0.0f, 0.0f},
        {"landing at -20", -20.0f, true, false, 0.0f, 0.0f},
        {"landing at -15", -15.0f, true, false, 0.0f, 0.1f},
        {"soft landing keeps the ease", -10.0f, true, false, 0.0f, -1.0f},
        {"a step up", 0.0f, false, false, 0.3f, 0.3f},
        {"a step down", 0.0f, false, false, -0.3f, 0.5f},
        {"level ground", 0.0f, false, false, 0.1f, -1.0f},
    };
    for (const Case& c : cases) {
        ActorResponseView view;
        view.velocity_copy = {0, 0, c.velocity_z, 0};
        ActorPhysicalResponseResult result;
        result.setup.was_free = c.was_free;
        result.setup.contact_a = {{0, 0, 0, 1}, {0, 0, 1, 0}};
        ActorResponsePosition position;
        // The reference point is at 0.2, so the local floor offset is the contact height minus
        // 0.2: a step up to 0.3 gives 0.1.
        position.reference_point = {0, 0, 0.2f, 1};
        position.body_point = {0, 0, 3.2f, 1};
        ActorFloorFilterContact contact{{0.5f, 0, c.contact_z, 1}, {0, 0, 1, 0}, true};
        // The 0.5 in x marks the new contact; the setup's contact_a has x 0, so the check on
        // contact_a below shows which one ended up in the view.
        const ActorFloorFilterResult r = floor_filter(view, result, position, {}, contact,
                                                      c.free_now, 1.0f / 30.0f, 30.0f, flat_host());
        EXPECT_FLOAT_EQ(r.ease_duration, c.ease) << c.what;
        EXPECT_FLOAT_EQ(r.local_offset[2], c.contact_z - 0.2f) << c.what;
        EXPECT_EQ(view.position_copy, position.body_point) << c.what;
        EXPECT_EQ(view.floor_filter.floor_rate, 15.0f) << c.what;
        EXPECT_EQ(view.floor_filter.last_contact_height, c.contact_z) << c.what;
        // The view is new for each row, so -1 finds no earlier ease to continue and the filtered
        // floor lands on its target, just as with 0. With a positive duration, one frame must not
        // get all the way there.
        if (c.ease == 0.0f || c.ease == -1.0f)  // no running ease: the floor is there at once
            EXPECT_FLOAT_EQ(view.floor_filter.floor, c.contact_z - 0.2f) << c.what;
        else
            EXPECT_NE(view.floor_filter.floor, c.contact_z - 0.2f) << c.what;
        EXPECT_EQ(view.contact_a.point[0], 0.5f) << c.what;
        EXPECT_EQ(view.contact_b.normal, (Float4{0, 0, 1, 0})) << c.what;
    }

    // Without a floor the filter eases back to 0.2 below the reference.
    ActorResponseView view;
    ActorResponsePosition position;
    position.reference_point = {0, 0, 5, 1};
    const ActorFloorFilterResult r =
        floor_filter(view, {}, position, {}, {}, true, 0.1f, 10.0f, flat_host());
    EXPECT_EQ(r.ease_duration, 0.2f);
    EXPECT_EQ(r.local_offset, (Float4{0, 0, -0.2f, 1}));
    // The floor point is the reference height plus the filtered offset, not the target offset of
    // -0.2, so it follows the ease.
    EXPECT_EQ(r.floor_point, (Float4{0, 0, 5 + view.floor_filter.floor, 1}));
    ActorPhysicalResponseHost no_rotation = flat_host();
    no_rotation.floor_root_rotation = nullptr;
    EXPECT_EQ(
        error_of([&] { floor_filter(view, {}, position, {}, {}, true, 0.1f, 10.0f, no_rotation); }),
        "Floor filter: floor-root orientation host required");
}

// The target is the animation height plus 0.5 minus the offset used: 3 + 0.5 - 2 = 1.5. It may not
// sink below the body radius over the floor root, here 1 above 0. An animation height of 0 gives
// 0.5, which is 0.5 short, so target and predicted point both rise by 0.5; a height of 0.5 reaches
// exactly 1 and is not lifted.
TEST(PhysicalResponse, SetupOffsetsAndLift) {
    struct Case {
        const char* what;
        bool bound, reset;
        float offset, radius_z;
        float offset_used, predicted_z, target_z;
    };
    // Level 1, radius 1: the probe target sits 0.5 above the animation point
    // unless the body would reach below the floor root.
    const std::vector<Case> cases = {
        {"bound root ignores the offset", true, false, 2.0f, 3.0f, 0.0f, 0.0f, 3.5f},
        {"the vertical offset", false, false, 2.0f, 3.0f, 2.0f, 0.0f, 1.5f},
        {"reset takes the new probe offset", false, true, 0.0f, 3.0f, 0.0f, 0.5f, 3.5f},
        {"a deficit lifts the target", false, true, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f},
        {"no deficit, no lift", false, true, 0.0f, 0.5f, 0.0f, 0.5f, 1.0f},
    };
    for (const Case& c : cases) {
        ActorResponseView view;
        view.reset_copy = c.reset;
        view.vertical_offset = c.offset;
        view.response_level = 1;
        view.body_radius_copy = 1.0f;
        ActorPhysicalResponseHost h = flat_host();
        h.floor_root_bound = [&] { return c.bound; };
        // The radius_z column is used as the height of the animation point; the body radius itself
        // stays 1 in each row.
        h.animation_position = [&] { return Float4{0, 0, c.radius_z, 1}; };
        ActorPhysicalResponseInput input;
        const ActorResponseSetup s = response_setup(view, input, 1.0f / 30.0f, input.tuning, h);
        EXPECT_EQ(s.offset_used, c.offset_used) << c.what;
        EXPECT_FLOAT_EQ(s.predicted_point[2], c.predicted_z) << c.what;
        EXPECT_FLOAT_EQ(s.probe_target[2], c.target_z) << c.what;
        EXPECT_EQ(s.body_query_runs, 1) << c.what;
        // After setup both heights hold their no-floor values, the second being the largest finite
        // float.
        EXPECT_EQ(view.support_height, kNoHeight) << c.what;
        EXPECT_EQ(view.height_above_floor, 3.4028235e38f) << c.what;
    }
    ActorResponseView view;
    ActorPhysicalResponseHost h = flat_host();
    h.movement_schedule = nullptr;
    EXPECT_EQ(error_of([&] { response_setup(view, {}, 0.1f, {}, h); }),
              "Response setup: complete live root/component host required");
}

TEST(PhysicalResponse, WithoutABodyQueryTheActorRestsAtItsAnimation) {
    ActorResponseView view;
    // In mode 12 the run skips the body query. The actor is then put at the direct animation
    // position, and its leftover velocity of 5 must be cleared so that it does not carry on
    // moving.
    view.mode_copy = 12;
    view.dynamic = 1;
    view.velocity_copy = {5, 5, 5, 0};
    view.free = 1;
    const ActorPhysicalResponseResult r = run_actor_physical_response(view, {}, flat_host());
    EXPECT_EQ(r.setup.body_query_runs, 0);
    EXPECT_FALSE(r.body.has_value());
    EXPECT_EQ(view.position_copy, (Float4{1, 2, 3, 1}));
    EXPECT_EQ(view.previous_position_copy, (Float4{1, 2, 3, 1}));
    EXPECT_EQ(view.velocity_copy, (Float4{}));
    EXPECT_EQ(view.standing, 1);
    EXPECT_EQ(view.landing, 1);  // it stopped being free
    EXPECT_EQ(view.ground_normal, (Float4{0, 0, 1, 0}));

    // Not dynamic: the finishing step stops the body.
    ActorResponseView still;
    // The other way to go without a body query, by the flag instead of the mode.
    still.body_query_enabled = 0;
    still.dynamic = 0;
    // The normal (0, 0.6, 0.8) already has length 1, so it should come back unchanged as the
    // ground normal. It is tilted to tell it from the straight-up normal expected in the first
    // run.
    still.contact_a = {{0, 0, 0, 1}, {0, 0.6f, 0.8f, 0}};
    still.keep_contacts = 1;
    still.contact_b = still.contact_a;
    run_actor_physical_response(still, {}, flat_host());
    EXPECT_EQ(still.force_copy, (Float4{}));
    EXPECT_EQ(still.previous_position_copy, still.position_copy);
    EXPECT_NEAR(still.ground_normal[1], 0.6f, 1e-6f);
    EXPECT_NEAR(still.ground_normal[2], 0.8f, 1e-6f);

    ActorPhysicalResponseHost partial = flat_host();
    partial.place_response = nullptr;
    EXPECT_EQ(error_of([&] { run_actor_physical_response(view, {}, partial); }),
              "Physical response: complete driver host required");
}

// The blocked fraction of a standing actor's move: how much of the floor
// root's wanted motion u the body's motion P failed to make. A wanted motion
// with no length (a per-frame-step clip's frame whose step is only in w, or
// one whose squares flush to zero) once ended the level on its zero length;
// the console's division makes it count as not blocked, or fully blocked
// when the body moved against it.
TEST(PhysicalResponse, TheBlockedFractionOfAWantedMotionWithOrWithoutALength) {
    struct Case {
        const char* what;
        Float4 wanted;
        Float4 made;
        bool hit;
        float blocked;
        std::uint8_t motion_blocked;
        const char* error;
    };
    const float nan = std::nanf("");
    const std::vector<Case> cases = {
        {"a quarter of the way made", {1, 0, 0, 0}, {0.25f, 0, 0, 0}, true, 0.75f, 1, ""},
        {"the whole way made, no hit", {0, 2, 0, 0}, {0, 2, 0, 0}, false, 0.0f, 0, ""},
        {"no wanted motion", {0, 0, 0, 0}, {0.25f, 0, 0, 0}, true, 0.0f, 0, ""},
        {"a step only in w", {0, 0, 0, 1.0016f}, {0, 0, 2.4e-7f, 0}, true, 0.0f, 1, ""},
        {"squares below the smallest float", {1e-30f, 0, 0, 0}, {0.1f, 0, 0, 0}, true, 0.0f, 1, ""},
        {"subnormal squares, moved along", {1e-20f, 0, 0, 0}, {0.1f, 0, 0, 0}, false, 0.0f, 0, ""},
        {"subnormal squares, moved against",
         {0, -1e-20f, 0, 0},
         {0, 0.1f, 0, 0},
         true,
         1.0f,
         1,
         ""},
        {"a NaN wanted motion",
         {nan, 0, 0, 0},
         {0.1f, 0, 0, 0},
         true,
         0.0f,
         0,
         "Response setup: unsupported nonfinite/subnormal arithmetic"},
    };
    for (const Case& c : cases) {
        ActorResponseView view;
        ActorPhysicalResponseResult result;
        result.setup.body_query_runs = 1;
        result.setup.floor_check = 1;
        // The schedule's moved flag is kept opposite to the hit, so that setup and body result
        // tell the same story.
        result.setup.schedule.moved = !c.hit;
        ActorPhysicalResponseHost h = flat_host();
        h.floor_root_frame = [] { return RootParentTransform{}; };
        h.floor_root_position = [] { return Float4{0, 0, 0, 1}; };
        h.body_anchor = [] { return Float4{0, 0, 0, 1}; };
        h.floor_root_motion = [&] { return c.wanted; };
        h.stored_offset = [] { return Float4{}; };
        h.store_point = [](const Float4&) {};
        const std::string error =
            error_of([&] { response_position(view, result, {}, c.made, c.hit, h); });
        // The view is checked after an error too: the NaN row expects both blocked values to be 0.
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(view.blocked_fraction, c.blocked) << c.what;
        EXPECT_EQ(view.motion_blocked, c.motion_blocked) << c.what;
    }
}

// The reference takes x and y from node 0. Its z is the hand height if that is at least 1.25 above
// the previous support, and otherwise the support height itself: 3.25 - 2 is exactly 1.25 and
// stays, 3.2 falls back to 2.
TEST(PhysicalResponse, HangingHandsAndSupport) {
    struct Case {
        const char* what;
        float hand_z;
        float reference_z;
    };
    // The previous support height is 2: hands 1.25 or more above it stay.
    for (const Case& c :
         std::vector<Case>{{"hands 1.25 above", 3.25f, 3.25f}, {"hands 1.2 above", 3.2f, 2.0f}}) {
        ActorResponseView view;
        view.mode_copy = 9;
        ActorPhysicalResponseResult result;
        result.setup.previous_support_height = 2.0f;
        result.setup.hanging = 1;
        ActorPhysicalResponseHost h = flat_host();
        h.blend_root_weight = [](ActorRoot) { return 0.0f; };
        h.node_position = [&](int node) {
            // Node 12 carries the height under test. The other nodes report 9, which would show up
            // in the reference if one of them decided its height.
            return node == 0 ? Float4{1, 1, 1, 1} : Float4{0, 0, node == 12 ? c.hand_z : 9.0f, 1};
        };
        int moves = 0;
        h.edge_root_frame = h.edge_root_frame_again = [] { return RootParentTransform{}; };
        h.edge_root_bound = [] { return false; };
        h.edge_root_position = [] { return Float4{0, 0, 0, 1}; };
        // Counts calls instead of storing the position, because a move by zero could not be seen
        // in the position.
        h.set_edge_root_position = [&](const Float4&) { ++moves; };
        const ActorHangingCandidates r =
            response_position_hanging(view, result, {}, {0, 0, 0, 0}, true, h);
        EXPECT_EQ(r.reference, (Float4{1, 1, c.reference_z, 1})) << c.what;
        EXPECT_EQ(r.probe[2], 0.0f) << c.what;  // the probe target's height
        EXPECT_EQ(moves, 1) << c.what;          // mode 9: a hit moves the edge root by zero
    }
    ActorResponseView view;
    // The flat host has no edge or node callbacks, and the stage must report that by an error
    // instead of calling an empty function.
    EXPECT_EQ(error_of([&] { response_position_hanging(view, {}, {}, {}, false, flat_host()); }),
              "Response position: complete edge/ladder host required");
}

}  // namespace tovik::physical_response_test
