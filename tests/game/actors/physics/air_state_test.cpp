/*
 * Checks landing damage and the per-frame air state update of an actor: falling, landing,
 * launching, catching a ledge and reporting ended actions. A recording host logs the reactions and
 * keeps damage in a separate list. The damage test calls the calculation directly with a table of
 * fall heights, while the other tests call step repeatedly on one bundle of state, because air
 * time, fall height and action history carry over from frame to frame. Missing host closures are
 * checked by the error text they produce.
 */
#include "air_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::air_state_test {

using test::error_of;

struct Calls {
    std::vector<std::string> log;
    float floor = 0;
    // Damage is kept out of the text log, so a test that compares log alone does not notice it.
    std::vector<std::pair<std::int32_t, float>> damage;

    // The closures refer to this object, so it must stay in place while the host is in use.
    ActorAirStateHost host() {
        ActorAirStateHost h;
        h.launch = [this] { log.push_back("launch"); };
        h.catch_ledge = [this] { log.push_back("catch"); };
        h.fall = [this] { log.push_back("fall"); };
        h.land = [this] { log.push_back("land"); };
        // The floor is read at call time, so a test can change it after the host was built.
        h.floor_height = [this] { return floor; };
        h.apply_fall_damage = [this](std::int32_t type, float amount) {
            damage.push_back({type, amount});
        };
        h.action_ended = [this](std::int32_t a) { log.push_back("ended " + std::to_string(a)); };
        h.ladder_reaction = [this](std::int32_t c) {
            log.push_back("ladder " + std::to_string(c));
        };
        h.ladder_reaction_done = [this] { log.push_back("ladder done"); };
        h.leave_carry = [this] { log.push_back("leave carry"); };
        h.object_code = [this](std::uint64_t o, std::int32_t c) {
            log.push_back("object " + std::to_string(o) + " " + std::to_string(c));
        };
        h.dead_landing = [this] { log.push_back("dead landing"); };
        return h;
    }
};

TEST(FallDamage, ThresholdsOnLanding) {
    struct Case {
        const char* what;
        float fall;
        std::uint8_t knocked_out;
        bool carrying;
        bool airborne;
        std::uint8_t life_state;
        std::uint8_t valid;
        std::int32_t type;
        float amount;
    };
    // The ramp runs from 16 to 19.5 feet and scales the maximum of 120: at 17.75 feet it gives
    // (17.75 - 16) / 3.5 = 0.5, so 60. Above the ramp the amount comes from the current hit points
    // instead, 73.9 cut to 73. Being knocked out or carrying lowers the thresholds, so 14 feet
    // already gives 60. An airborne actor is hurt above 100 feet, with type 15, unless it is
    // dying.
    const std::vector<Case> cases = {
        {"16 feet", 16, 0, false, false, 0, 0, 0, 0},
        {"17.75 feet: half", 17.75f, 0, false, false, 0, 1, 12, 60},
        {"19.5 feet: all by the ramp", 19.5f, 0, false, false, 0, 1, 12, 120},
        {"above 19.5: the hit points", 19.6f, 0, false, false, 0, 1, 12, 73},
        {"knocked out, 12 feet", 12, 1, false, false, 0, 0, 0, 0},
        {"knocked out, 14 feet", 14, 1, false, false, 0, 1, 12, 60},
        {"knocked out above 16", 16.5f, 1, false, false, 0, 1, 12, 73},
        {"carrying, 14 feet", 14, 0, true, false, 0, 1, 12, 60},
        {"airborne at 100", 100, 0, false, true, 0, 0, 0, 0},
        {"airborne above 100", 100.5f, 0, false, true, 0, 1, 15, 73},
        {"airborne and dying", 150, 0, false, true, 2, 0, 0, 0},
        {"rising", -3, 0, false, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Calls calls;
        calls.floor = 2;
        ActorAnimationReceiverState receiver;
        // Carrying has no flag of its own here; it is expressed by raising action 21.
        if (c.carrying) receiver.set_action_priority(21, true);
        ActorJumpState jump;
        // The floor is at 2, so starting at 2 + fall makes the measured distance equal the table's
        // value, and a negative value puts the start below the floor.
        jump.fall_start_height = 2 + c.fall;
        ActorAirStatus status;
        // Current and maximum hit points differ on purpose, so the amount shows which of them was
        // used.
        status.hit_points = 73.9f;
        status.max_hit_points = 120;
        status.knocked_out = c.knocked_out;
        status.life_state = c.life_state;
        const ActorFallDamage d =
            compute_fall_damage(receiver, jump, c.airborne, status, calls.host());
        EXPECT_EQ(d.valid, c.valid);
        EXPECT_EQ(d.type, c.type);
        EXPECT_FLOAT_EQ(d.amount, c.amount);
        // The valid flag doubles as the expected number of damage calls: one when damage applies,
        // none otherwise.
        EXPECT_EQ(calls.damage.size(), c.valid);
        // The stored distance is compared only for a landing from above; airborne and rising cases
        // leave it unchecked.
        if (!c.airborne && c.fall > 0) {
            EXPECT_FLOAT_EQ(jump.fall_distance, c.fall);
        }
    }
    Calls calls;
    ActorAirStateHost host = calls.host();
    // The 30 foot fall onto floor 0 does cause damage, so the calculation needs the closure that
    // was removed.
    host.apply_fall_damage = nullptr;
    ActorAnimationReceiverState receiver;
    ActorJumpState jump;
    jump.fall_start_height = 30;
    ActorAirStatus status;
    status.hit_points = 10;
    EXPECT_EQ(error_of([&] { compute_fall_damage(receiver, jump, false, status, host); }),
              "Actor fall damage: actor virtual +100 (type 12) is not hosted");
}

// All the state one update reads and writes. It lives here so that consecutive steps see what the
// earlier ones left.
struct Actor {
    ActorAnimationReceiverState receiver;
    ActorActionHistory history;
    ActorJumpState jump;
    ActorHangPhysicalView view;
    ActorEdgePresetState edges;
    ActorAirStatus status;

    // Starts as a controlled actor at full health with a view present and no action on top; each
    // test changes what it needs.
    Actor() {
        view.present = 1;
        view.body_query_enabled = 1;
        view.dynamic = 1;
        // One step lasts 0.1, a value the ledge speed prediction below depends on.
        status.elapsed = 0.1f;
        status.controlled = 1;
        status.hit_points = 100;
        status.max_hit_points = 100;
        receiver.top_action = 0;
    }
    ActorAirStateResult step(const ActorAirStateHost& host) {
        return update_air_state(receiver, history, jump, view, edges, status, host);
    }
};

TEST(AirState, FallFromALedgeAndLand) {
    Actor a;
    Calls calls;
    const ActorAirStateHost host = calls.host();
    calls.floor = 25;
    a.view.free = 1;
    a.view.height_above_floor = 3;
    a.view.velocity = {0, 0, -2, 0};
    // These are bits 10 to 13, and the fall must clear them all.
    a.receiver.motion_flags = 0x3c00;
    a.step(host);  // first airborne frame: the fall is measured from here
    // The start height is what the floor_height closure returns, 25, and not a sum with the view's
    // height of 3.
    EXPECT_EQ(a.jump.fall_start_height, 25.0f);
    EXPECT_TRUE(calls.log.empty());  // air time was still 0
    a.step(host);
    EXPECT_EQ(calls.log, std::vector<std::string>{"fall"});
    EXPECT_EQ(a.receiver.motion_flags, 0u);
    // The second airborne frame keeps the first start height; overwriting it would shorten the
    // measured fall.
    EXPECT_EQ(a.jump.fall_start_height, 25.0f);
    // Landing on a floor 20 feet lower: the whole hit points.
    a.view.free = 0;
    calls.floor = 5;
    const ActorAirStateResult landed = a.step(host);
    // The fall is 25 - 5 = 20 feet, past the 19.5 foot end of the ramp, so the current hit points
    // decide the amount.
    EXPECT_EQ(landed.fall_damage.valid, 1);
    EXPECT_EQ(landed.fall_damage.amount, 100.0f);
    // Landing puts the start height back to the lowest finite float and the air time to 0, so
    // nothing of this fall carries into the next.
    EXPECT_EQ(a.jump.fall_start_height, -3.4028235e38f);
    EXPECT_EQ(a.jump.air_time, 0.0f);
}

TEST(AirState, EndedActionsAndTheHistory) {
    Actor a;
    Calls calls;
    const ActorAirStateHost host = calls.host();
    a.view.present = 0;
    // Raised and lowered within the frame: only the changed word shows it.
    a.receiver.action_seen = (1u << 6) | (1u << 16);
    a.receiver.motion_flags = 0x4300;
    a.receiver.set_action_priority(4, true);
    // Action 4 stays raised but loses its changed bit, so the history must not list it as changed,
    // though it still appears in the mask checked at the end.
    a.receiver.action_seen &= ~(1u << 4);
    a.receiver.set_action_priority(17, true);
    a.receiver.held_object = 44;
    a.step(host);
    // Object 44 is absent from this log because action 17 is still raised.
    EXPECT_EQ(calls.log, (std::vector<std::string>{"ladder 12", "ladder done", "ended 7"}));
    // The step consumes the changed word after copying it into the history, so the next frame
    // starts from nothing seen.
    EXPECT_EQ(a.receiver.action_seen, 0u);
    EXPECT_EQ(a.history.changed, (1u << 6) | (1u << 16) | (1u << 17));
    // No view: no launch though bit 14 is set.
    EXPECT_EQ(a.receiver.motion_flags, 0x4000u);

    calls.log.clear();
    // Lowering action 17 while an object is held is what makes the step send the object its code
    // and forget it.
    a.receiver.set_action_priority(17, false);
    a.status.life_state = 3;
    const ActorAirStateResult r = a.step(host);
    EXPECT_EQ(calls.log, std::vector<std::string>{"object 44 13"});
    EXPECT_EQ(r.object_code, 13);
    EXPECT_EQ(a.receiver.held_object, 0u);
    // This is the mask of the step before, so it still holds 17 although that action has just been
    // lowered.
    EXPECT_EQ(a.history.previous_mask, (1u << 4) | (1u << 17));
}

TEST(AirState, LaunchCatchAndLandingHosts) {
    {
        Actor a;
        Calls calls;
        a.receiver.set_action_priority(4, true);
        a.receiver.top_action = 4;
        // Bit 14 asks for the launch. The previous test had the same bit set but no view, and
        // nothing was launched.
        a.receiver.motion_flags = 0x4000;
        EXPECT_EQ(a.step(calls.host()).launched, 1);
        EXPECT_EQ(calls.log, std::vector<std::string>{"launch"});
    }
    {
        // Action 5 of a grab jump: the ledge is caught once the predicted
        // vertical speed falls to the arc's.
        Actor a;
        Calls calls;
        a.receiver.set_action_priority(5, true);
        a.receiver.top_action = 5;
        a.receiver.motion_flags = 0x400;
        a.view.velocity = {0, 0, 1, 0};
        a.view.inverse_mass = 1;
        a.view.force = {0, 0, -32, 0};
        // The prediction is velocity + force * inverse mass * elapsed, so this force takes off 32
        // * 0.1 = 3.2. Starting at 1 gives -2.2, still above the arc's -3; starting at 0 gives
        // -3.2, which is below it.
        a.jump.arc = {0, 0, -3, 0};
        EXPECT_EQ(a.step(calls.host()).ledge_caught, 0);  // 1 - 3.2 = -2.2
        a.view.velocity[2] = 0;
        EXPECT_EQ(a.step(calls.host()).ledge_caught, 1);  // -3.2
    }
    {
        Actor a;
        Calls calls;
        ActorAirStateHost host = calls.host();
        // Action 10 while standing leads to the landing closure, so its absence surfaces here.
        host.land = nullptr;
        a.receiver.set_action_priority(10, true);
        a.receiver.top_action = 10;
        a.view.standing = 1;
        EXPECT_EQ(error_of([&] { a.step(host); }), "Actor landing 001a0b30 is not native");
        host = calls.host();
        host.fall = nullptr;
        // Action 10 is lowered first so that action 5 is the raised action when the fall is
        // tested.
        a.receiver.set_action_priority(10, false);
        a.receiver.set_action_priority(5, true);
        a.receiver.top_action = 5;
        a.receiver.motion_flags = 0x800;
        a.view.standing = 0;
        EXPECT_EQ(error_of([&] { a.step(host); }), "Actor fall 001a1590 is not native");
    }
    {
        Actor a;
        Calls calls;
        a.receiver.set_action_priority(10, true);
        a.receiver.top_action = 10;
        const ActorAirStateResult r = a.step(calls.host());
        // Without standing, action 10 enables edge slot 5, and the result reports the request.
        EXPECT_EQ(r.slot5_requested, 1);
        EXPECT_EQ(a.edges.slots[5].enabled, 1);
        // A host with nothing set is refused with a general message, unlike one that lacks a
        // single reaction.
        ActorAirStateHost none;
        EXPECT_EQ(error_of([&] { a.step(none); }), "Actor air state: complete host required");
    }
}

}  // namespace tovik::air_state_test
