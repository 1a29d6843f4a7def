/*
 * Checks how one actor picks up, lays down, tosses and releases the body of another. Recorded
 * actors write their host calls to one shared log, and a carrier can pass its body action straight
 * to the body's own routine, so the log shows how the two halves interleave. Further tests cover
 * the conditions that refuse a pickup or drop, the order of steps when a carry ends, and the
 * choice of carry pose. Order matters throughout, so whole logs are compared.
 */
#include "body_carry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::body_carry_test {

using test::error_of;

// The two keys differ so that a callback's target shows which actor it belongs to.
constexpr std::uint64_t kCarrier = 0xca;
constexpr std::uint64_t kBody = 0xb0;

// One recorded actor: every host call is written down; motions named in
// `missing` are not found. Body actions go to the other actor at once.
struct Recorded {
    // Prefix for each log line: empty for the carrier and "body " for the body, which tells them
    // apart in the shared log.
    std::string who;
    // Not owned; the test's vector must outlive this actor.
    std::vector<std::string>* log;
    std::vector<std::string> missing;
    std::vector<MotionRequest> requests;
    RootParentTransform edge;
    bool claimed = false;
    // Optional. When it is empty, a body action is logged and goes no further.
    std::function<void(std::int32_t)> deliver;

    void note(const std::string& s) { log->push_back(who + s); }

    // The closures capture this, so the actor has to stay in place while its host is used.
    ActorBodyCarryHost host() {
        ActorBodyCarryHost h;
        h.link = [this] { note("link"); };
        h.body_activation = [this] { note("body activation"); };
        h.holster = [this] { note("holster"); };
        h.backpack_hide = [this] { note("backpack hide"); };
        h.edge_placement = [this](const RootParentTransform& t) {
            edge = t;
            note("edge placement");
        };
        h.floor_placement = [this] {
            note("floor placement");
            return RootParentTransform{{0, 0, 0, 1}, {1, 2, 3, 1}};
        };
        h.relation = [this] { note("relation"); };
        h.child_edges = [this] { note("child edges"); };
        h.body_action = [this](std::int32_t code) {
            // The note comes before the delivery, so the body's own calls follow this line in the
            // log.
            note("body action " + std::to_string(code));
            if (deliver) deliver(code);
        };
        h.body_moved_message = [this](bool moved) { note(moved ? "moved" : "not moved"); };
        h.motion_lookup = [this](std::string_view n) {
            // A missing motion is answered with a default registration, which the code under test
            // treats as not found.
            for (const std::string& m : missing)
                if (m == n) return ActorMotionRegistration{};
            // The hash of the name stands in for a real motion, so no motion data is needed.
            return ActorMotionRegistration{std::hash<std::string_view>{}(n), true, 0, false, -1};
        };
        h.retained_motion = [] { return ActorMotionRegistration{1, true, 0, false, -1}; };
        h.motion_install = [this](const MotionRequest& r, MotionInstallMode mode) {
            requests.push_back(r);
            note("install mode " + std::to_string(static_cast<int>(mode)));
        };
        h.carrier_claimed = [this] { return claimed; };
        return h;
    }
};

// A view that passes every pickup condition. Tests change single fields of it, so that a refusal
// can be traced to the field that was changed.
BodyPickupView pickable() {
    BodyPickupView v;
    v.request_value = 5;
    v.body_found = 1;
    v.body_present = 1;
    v.body_enabled = 1;
    v.body_action = 31;
    v.body_position = {4.0f, 5.0f, 6.0f, 1.0f};
    v.body_axis = {0.0f, -1.0f, 0.0f, 0.0f};
    return v;
}

TEST(BodyCarry, PickupLayDownAndTossOnTwoActors) {
    std::vector<std::string> log;
    Recorded carrier{"", &log, {}, {}, {}, true, {}};
    Recorded body{"body ", &log, {}, {}, {}, false, {}};
    ActorBodyCarryResult body_result;
    // The body's half runs inside the carrier's call and writes to body_result, which is captured
    // by reference and must outlive the carrier's use of this closure.
    carrier.deliver = [&](std::int32_t code) {
        run_body_action(body_result, static_cast<std::uint8_t>(code), 0, kBody, body.host());
    };
    BodyPickupView v = pickable();
    v.body_backpack = 1;
    ActorBodyCarryResult result;
    pick_up_body(result, 0, kCarrier, v, carrier.host());
    EXPECT_EQ(result.acted, 1);
    // The body's two installs stand between the carrier's "body action 46" and the carrier's own
    // installs because delivery is immediate. The line "moved" has no prefix, so it is the
    // carrier's. Both actors install a first motion with mode 1 and a following one with mode 0.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "link", "holster", "backpack hide", "edge placement", "relation",
                       "child edges", "body action 46", "body install mode 1",
                       "body install mode 0", "moved", "install mode 1", "install mode 0"}));
    EXPECT_EQ(result.motions,
              (std::vector<std::string>{"pickupbody_pt1", "switchCarryBody_Carrier"}));
    EXPECT_EQ(body_result.motions,
              (std::vector<std::string>{"pickupbody_pt2", "switchCarryBody_Body"}));
    // The body faces along (0, -1): heading 0, so e = -pi/4.
    EXPECT_NEAR(carrier.edge.rotation[2], std::sin(-0.78539819f), 1e-6f);
    // Sine in z and cosine in w form a quaternion about the z axis that turns by twice e, here
    // -pi/2, a quarter turn.
    EXPECT_NEAR(carrier.edge.rotation[3], std::cos(-0.78539819f), 1e-6f);
    EXPECT_EQ(carrier.edge.position, v.body_position);
    const MotionRequest& pt1 = carrier.requests[0];
    // -1 marks a slot this test does not check; it is not an expected value.
    const std::int32_t pt1_slots[7] = {113, 114, -1, 116, -1, 117, 118};
    for (int s = 0; s < 7; ++s) {
        if (pt1_slots[s] != -1) {
            EXPECT_EQ(pt1.callbacks[s].value, pt1_slots[s]);
            EXPECT_EQ(pt1.callbacks[s].target, kCarrier);
        }
    }
    ASSERT_EQ(pt1.phase_hooks.size(), 1u);
    // 115, the number absent between 114 and 116 in the slots, is attached to a phase of the
    // motion at 0.12 instead.
    EXPECT_EQ(pt1.phase_hooks[0].from, 0.12f);
    EXPECT_EQ(pt1.phase_hooks[0].value, 115);
    // Index 1 is the second install, the switch motion, whose callbacks differ from those of the
    // pickup motion.
    EXPECT_EQ(body.requests[1].callbacks[3].value, 137);  // the body's switch slots
    EXPECT_EQ(body.requests[1].callbacks[5].value, 136);

    struct Case {
        std::int32_t code;
        float edge_value;
        std::vector<std::string> calls;
        std::vector<std::string> carrier_motions;
        std::vector<std::string> body_motions;
    };
    // Code 44 lays the body down and first places it on the floor; code 45 tosses it, so neither
    // the floor nor the edge placement appears. They reach the body as actions 47 and 48.
    const Case cases[] = {
        {44, 0.0f,
         {"floor placement", "edge placement", "child edges", "body action 47",
          "body install mode 1", "body install mode 0", "install mode 1", "install mode 0"},
         {"animLayDownBody_Carrier", ""},
         {"animLayDownBody_Body", "animBodyFinalPoseAfterLaidDown"}},
        {45, 1.0f,
         {"child edges", "body action 48", "body install mode 1", "body install mode 0",
          "install mode 1", "install mode 0"},
         {"animTossBody_Carrier", ""},
         {"animTossBody_Body", "animBodyFinalPoseAfterTossed"}},
    };
    for (const Case& c : cases) {
        log.clear();
        // Requests are cleared for each case so that index 0 is the drop motion and index 1 the
        // one after it.
        carrier.requests.clear();
        body.requests.clear();
        // The delivery closure writes into this same object, so it is reset to compare the motions
        // of this drop alone.
        body_result = {};
        BodyDropView drop;
        drop.code = c.code;
        // The recorder does not track the link made by the pickup, so the view has to state it.
        drop.carrier_linked = 1;
        drop.edge_value = c.edge_value;
        ActorBodyCarryResult dropped;
        MotionTimingOverride transition;
        drop_body(dropped, transition, 0, kCarrier, drop, carrier.host());
        EXPECT_EQ(log, c.calls) << c.code;
        EXPECT_EQ(dropped.motions, c.carrier_motions) << c.code;
        EXPECT_EQ(body_result.motions, c.body_motions) << c.code;
        // The carrier's return and the body's final pose: (0.5, 0).
        EXPECT_EQ(carrier.requests[1].fade_out, 0.0f);
        // A fade of 0 has no finite reciprocal; the rate is the largest finite float instead of
        // infinity.
        EXPECT_EQ(carrier.requests[1].fade_out_rate, 3.4028235e38f);
        EXPECT_EQ(body.requests[1].fade_out, 0.0f);
        // Nothing follows the final pose, and its callbacks stay unarmed.
        EXPECT_FALSE(body.requests[1].callbacks_armed);
        EXPECT_EQ(body.requests[0].callbacks[0].value, 139);
    }
}

TEST(BodyCarry, PickupAndDropConditions) {
    std::vector<std::string> log;
    // No delivery closure is set, so this test sees the carrier's half alone.
    Recorded carrier{"", &log, {}, {}, {}, false, {}};
    struct Case {
        const char* name;
        std::uint32_t flags;
        BodyPickupView view;
        bool acts;
    };
    BodyPickupView wrong_value = pickable();
    wrong_value.request_value = 4;
    // This view and the next are both controlled and differ in the body's action: 0 is refused and
    // 31 is accepted.
    BodyPickupView controlled_idle_body = pickable();
    controlled_idle_body.carrier_controlled = 1;
    controlled_idle_body.body_action = 0;
    BodyPickupView controlled = pickable();
    controlled.carrier_controlled = 1;
    BodyPickupView dying = pickable();
    dying.carrier_life_state = 2;
    BodyPickupView linked = pickable();
    linked.carrier_linked = 1;
    const Case cases[] = {
        {"value 4", 0, wrong_value, false},  {"body not in action 31", 0, controlled_idle_body, false},
        {"controlled", 0, controlled, true}, {"dying", 0, dying, false},
        {"linked", 0, linked, false},        {"flag bit 1", 0x2, pickable(), false},
    };
    for (const Case& c : cases) {
        log.clear();
        ActorBodyCarryResult r;
        pick_up_body(r, c.flags, kCarrier, c.view, carrier.host());
        EXPECT_EQ(r.acted, c.acts) << c.name;
        // A refused pickup must not call the host at all, because a half-done one would leave a
        // link or a placement behind.
        EXPECT_EQ(log.empty(), !c.acts) << c.name;
    }
    // A motion the lookup misses is skipped and not listed.
    carrier.missing = {"pickupbody_pt1"};
    ActorBodyCarryResult r;
    pick_up_body(r, 0, kCarrier, pickable(), carrier.host());
    EXPECT_EQ(r.motions, std::vector<std::string>{"switchCarryBody_Carrier"});

    // A controlled carrier without bit 3 returns to its retained motion.
    log.clear();
    BodyDropView drop;
    // The carrier is controlled and linked, but the flags passed below are 0, so bit 3 is clear
    // and no body action is sent.
    drop.carrier_controlled = 1;
    drop.carrier_linked = 1;
    drop.body_alternate_flags = 0x40;
    MotionTimingOverride transition;
    ActorBodyCarryResult restored;
    drop_body(restored, transition, 0, kCarrier, drop, carrier.host());
    EXPECT_EQ(restored.acted, 1);
    EXPECT_EQ(restored.motions, std::vector<std::string>{""});
    // One install is the whole effect: the edge, the floor and the body are left alone.
    EXPECT_EQ(log, std::vector<std::string>{"install mode 1"});
    EXPECT_FALSE(transition.has_value());
    log.clear();
    ActorBodyCarryResult busy;
    // Even with bit 3 set, a busy carrier does nothing and makes no host call.
    drop.carrier_busy = 1;
    drop_body(busy, transition, 0x8, kCarrier, drop, carrier.host());
    EXPECT_EQ(busy.acted, 0);
    EXPECT_TRUE(log.empty());

    // 46 is 0x2e, a body action, while the drop accepts 44 and 45.
    drop.code = 46;
    EXPECT_EQ(error_of([&] { drop_body(busy, transition, 0, kCarrier, drop, carrier.host()); }),
              "Actor body carry: the drop takes 0x2c or 0x2d");
    // 49 is 0x31, one past the last body action.
    EXPECT_EQ(error_of([&] { run_body_action(busy, 49, 0, kBody, carrier.host()); }),
              "Actor body carry: the body actions are 0x2e, 0x2f and 0x30");
    ActorBodyCarryHost no_link = carrier.host();
    // The copy loses its link closure while the carrier's other hosts stay complete.
    no_link.link = nullptr;
    EXPECT_EQ(error_of([&] { pick_up_body(busy, 0, kCarrier, pickable(), no_link); }),
              "Actor body carry: the link is not hosted");
    BodyPickupView inactive = pickable();
    inactive.body_enabled = 0;
    EXPECT_EQ(error_of([&] { pick_up_body(busy, 0, kCarrier, inactive, carrier.host()); }),
              "001abd30: an inactive body without +14 (its virtual +20) is not native");
    BodyPickupView nan_axis = pickable();
    // The body's axis gives the heading, so a NaN there would spread into the placement; it is
    // refused instead.
    nan_axis.body_axis[0] = NAN;
    EXPECT_EQ(error_of([&] { pick_up_body(busy, 0, kCarrier, nan_axis, carrier.host()); }),
              "Actor body carry: nonfinite arithmetic");
    // Body action flags: bit 5 blocks the pickup half, bit 7 the drop half.
    ActorBodyCarryResult blocked;
    run_body_action(blocked, 46, 0x20, kBody, carrier.host());
    run_body_action(blocked, 47, 0x80, kBody, carrier.host());
    EXPECT_EQ(blocked.acted, 0);
}

TEST(BodyCarry, LeaveReleaseAndCarryPose) {
    std::vector<std::string> log;
    // Builds a closure that logs one name. The name is copied because the parameter is gone once
    // step returns, while the log is shared by reference.
    const auto step = [&](const char* name) { return [&log, name] { log.push_back(name); }; };
    // The four steps run in the order given, with the unlink last, after the steps that still
    // concern the carried body.
    leave_carry_steps({step("floor"), step("edge"), step("inventory"), step("unlink")});
    EXPECT_EQ(log, (std::vector<std::string>{"floor", "edge", "inventory", "unlink"}));
    EXPECT_EQ(error_of([&] {
                  leave_carry_steps({step("floor"), nullptr, step("inventory"), step("unlink")});
              }),
              "Actor body carry: the edge children is not hosted");

    // Landing requests are collected across all the cases below, and the first one is examined
    // after the loop.
    std::vector<MotionRequest> landings;
    ActorBodyReleaseHost release;
    release.relation_roots = step("roots");
    release.relation_clear = step("clear");
    release.body_moved_message = [&](bool moved) { log.push_back(moved ? "moved" : "not moved"); };
    release.weapon_pickup_message = step("weapon pickup");
    release.landing_pose = [] { return std::string("deathLanding"); };
    release.body_motion_lookup = [](std::string_view) {
        return ActorMotionRegistration{9, true, 0, false, -1};
    };
    release.body_motion_install = [&](const MotionRequest& r, MotionInstallMode) {
        landings.push_back(r);
        log.push_back("landing");
    };
    release.unlink = step("unlink");
    struct Case {
        ActorBodyReleaseView view;
        std::vector<std::string> calls;
    };
    // With the first field 0, the release stops after the two relation steps. With it set, the
    // weapon message and the final unlink follow. The second field adds the "not moved" message.
    // 0x10 in the last field suppresses the landing pose, unless the field before it holds 0x10
    // too.
    const Case cases[] = {
        {{0, 1, 1, 0, 0}, {"roots", "clear"}},
        {{1, 1, 1, 0, 0}, {"roots", "clear", "not moved", "weapon pickup", "landing", "unlink"}},
        {{1, 0, 1, 0, 0x10}, {"roots", "clear", "weapon pickup", "unlink"}},
        {{1, 0, 1, 0x10, 0x10}, {"roots", "clear", "weapon pickup", "landing", "unlink"}},
    };
    for (const Case& c : cases) {
        log.clear();
        release_carried_body(c.view, release);
        EXPECT_EQ(log, c.calls);
    }
    // Stops the test here if no landing was recorded, since reading element 0 of an empty vector
    // is undefined.
    ASSERT_FALSE(landings.empty());
    EXPECT_EQ(landings[0].fade_in_rate, 2.0f);
    release.landing_pose = nullptr;
    // The last two fields are 0, so a landing pose is wanted and the missing closure is noticed.
    EXPECT_EQ(error_of([&] { release_carried_body({1, 0, 1, 0, 0}, release); }),
              "Actor body carry: the body's landing pose 0019e9a0 is not hosted");

    struct PoseCase {
        CarryPoseInput in;
        CarryPose out;
    };
    // Without flag 0x8 the pose stays at its defaults, and with the second input 0 only the first
    // output is set. When the third input is 1, the sign of the fourth selects 1 or 2 in the third
    // output. When it is 0, the last input shifts the blend away from 0.5 in the opposite
    // direction: 1.0 gives 0.5 - 0.22207667, and 2.5 and -2.5 end at the limits 0 and 1. Adding
    // flag 0x2 holds the blend at 0.5 despite an input of 2.5.
    const PoseCase poses[] = {
        {{0x0, 1, 1.0f, 1.0f, 0.0f}, {}},
        {{0x8, 0, 1.0f, 1.0f, 0.0f}, {1, 0, 0, 0.0f, 0}},
        {{0x8, 1, 1.0f, 1.0f, 0.0f}, {1, 1, 1, 0.5f, 0}},
        {{0x8, 1, 1.0f, -1.0f, 0.0f}, {1, 1, 2, 0.5f, 0}},
        {{0x8, 1, 1.0f, 0.0f, 0.0f}, {1, 1, 0, 0.5f, 1}},
        {{0x8, 1, 0.0f, 1.0f, 1.0f}, {1, 1, 0, 0.5f - 0.22207667f, 1}},
        {{0x8, 1, 0.0f, 1.0f, -2.5f}, {1, 1, 0, 1.0f, 1}},
        {{0x8, 1, 0.0f, 1.0f, 2.5f}, {1, 1, 0, 0.0f, 1}},
        {{0xa, 1, 0.0f, 1.0f, 2.5f}, {1, 1, 0, 0.5f, 1}},
    };
    for (const PoseCase& p : poses) EXPECT_EQ(choose_carry_pose(p.in), p.out);
    // An infinite input is refused with the same message as the NaN axis in the pickup.
    EXPECT_EQ(error_of([] { choose_carry_pose({0x8, 1, INFINITY, 0, 0}); }),
              "Actor body carry: nonfinite arithmetic");
}

}  // namespace tovik::body_carry_test
