/*
 * Exercises the hang life cycle: catching a ledge, falling, pulling up, dropping and landing, plus
 * the guard on open views. Motions supplies a fake host that resolves motion names and records
 * installs, while the receiver, the physical view and the edge slots carry the state that the
 * calls read and change. Results are checked through the returned motion lists, the recorded fades
 * and the action and priority masks. Calls within a test share their state, so their order
 * matters.
 */
#include "hang_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::hang_actions_test {

using test::error_of;

constexpr std::uint64_t kActor = 0x31;

// Answers any name with node 4 and the retained lookup with node 8, so names have to be checked
// through the result's motion list and not through the installs. The callbacks hold a pointer to
// this object, so it must outlive the host, and they read retained when called, so flipping it
// affects later calls.
struct Motions {
    std::vector<std::pair<MotionRequest, MotionInstallMode>> installs;
    bool retained = true;
    ActorHangMotionHost host() {
        ActorHangMotionHost h;
        auto known = [](std::string_view) {
            ActorMotionRegistration r;
            r.node = 4;
            r.has_node = true;
            return r;
        };
        h.register_slider = known;
        h.register_blend = known;
        h.retained_motion = [this] {
            ActorMotionRegistration r;
            r.node = 8;
            r.has_node = retained;
            return r;
        };
        h.play_motion = [this](const MotionRequest& r, MotionInstallMode m) {
            installs.push_back({r, m});
        };
        return h;
    }
};

// Catching swaps actions: 5 was raised before, and only bit 7 is left afterwards. The view is
// changed in place: contacts are no longer kept, a radius limit is set, and priority bits 5 and 1
// are raised.
TEST(LedgeCatch, GrabAndHang) {
    Motions m;
    ActorAnimationReceiverState receiver;
    receiver.set_action_priority(5, true);
    receiver.motion_flags = 0x400;
    ActorHangPhysicalView view;
    view.present = 1;
    view.keep_contacts = 1;
    const LedgeCatchResult r = catch_ledge(receiver, view, kActor, m.host());
    EXPECT_EQ(r.started, 1);
    const HangMotionList expected{{"DATA_ID_JumpGrabLedge", 1}, {"sliderHang", 0}};
    EXPECT_EQ(r.motions, expected);
    EXPECT_EQ(m.installs[0].first.fade_in, 0.25f);
    EXPECT_EQ(r.sounds, std::vector<std::string>{"M_SHIMMY_ON"});
    EXPECT_EQ(receiver.action_mask, 1u << 7);
    EXPECT_EQ(view.keep_contacts, 0);
    EXPECT_EQ(view.body_radius_limit, 1.74f);
    EXPECT_EQ(view.motion_priority.mask, (1u << 5) | (1u << 1));
    // Already hanging: nothing starts.
    EXPECT_EQ(catch_ledge(receiver, view, kActor, m.host()).started, 0);
}

// Speed is measured along the horizontal part of forward, scaled to length 1. Forward (0, 2, 0.5)
// thus gives exactly the y speed; unscaled, a speed of 10 would count as 20 and pass the limit.
// The limit is exclusive: 10 sets nothing, 10.01 sets 0x2000.
TEST(HangFall, ForwardSpeedAndMotion) {
    struct Case {
        float speed;
        std::uint32_t bits;
        std::uint32_t after;
        const char* motion;
    };
    // With 0x1000 already set, speed 20 adds no 0x2000 and the jump motion is chosen. With both
    // bits set the motion is blendFall again.
    for (const Case& c :
         {Case{10, 0, 0, "blendFall"}, Case{10.01f, 0, 0x2000, "blendFall"},
          Case{20, 0x1000, 0x1000, "blendJumpUpInAir"}, Case{0, 0x3000, 0x3000, "blendFall"}}) {
        SCOPED_TRACE(c.speed);
        Motions m;
        ActorAnimationReceiverState receiver;
        receiver.motion_flags = c.bits;
        ActorHangFallInput in;
        in.present = 1;
        in.velocity = {0, c.speed, -3, 0};
        in.forward = {0, 2, 0.5f, 0};
        in.actor = kActor;
        const HangActionResult r = fall_from_hang(receiver, in, m.host());
        EXPECT_EQ(r.motions[0].first, c.motion);
        EXPECT_EQ(receiver.motion_flags, c.after);
    }
    // Top action 27 keeps the fall from starting but still raises action 29, so a refused call can
    // change the receiver.
    Motions m;
    ActorAnimationReceiverState dying;
    dying.top_action = 27;
    ActorHangFallInput in;
    EXPECT_EQ(fall_from_hang(dying, in, m.host()).started, 0);
    EXPECT_NE(dying.action_mask & (1u << 29), 0u);
    ActorAnimationReceiverState receiver;
    in.actor = kActor;
    // Straight up leaves no horizontal length to divide by, so the call throws instead of working
    // with a meaningless direction.
    in.forward = {0, 0, 1, 0};
    EXPECT_EQ(error_of([&] { fall_from_hang(receiver, in, m.host()); }),
              "Actor fall: vertical forward axis (zero horizontal length) is not native");
}

// Slot 6 is asked before 5, and 5 before 3; the first published one decides alone, by flag 0x10.
// Slot 3 lacks the flag but isn't reached while 5 is published. Once 6 is published without it,
// the pull-up is refused even though 5 would allow it. Top action 7 is the one a ledge catch
// raises.
TEST(PullUpAndDrop, RefusedWithoutAPublishedSlot) {
    Motions m;
    ActorAnimationReceiverState receiver;
    receiver.top_action = 7;
    ActorHangPhysicalView view;
    view.present = 1;
    ActorEdgePresetState edges;
    ActorStatusView npc{0, 1, 0, kActor};
    EXPECT_EQ(pull_up_from_ledge(receiver, view, edges, npc, m.host()).refused, 1);
    edges.slots[5].published = 1;
    edges.slots[5].flags = 0x10;
    edges.slots[3].published = 1;  // slot 5 comes first
    const HangActionResult r = pull_up_from_ledge(receiver, view, edges, npc, m.host());
    EXPECT_EQ(r.refused, 0);
    const HangMotionList expected{{"pulling_up_from_ledge", 1}, {"", 0}};
    EXPECT_EQ(r.motions, expected);
    EXPECT_EQ(view.motion_priority.mask, (1u << 5) | (1u << 3));
    edges.slots[6].published = 1;  // slot 6 without the bit now decides
    EXPECT_EQ(pull_up_from_ledge(receiver, view, edges, npc, m.host()).refused, 1);

    // Dropping clears the flag bits 0x3c00 and leaves the rest, so 0x3c01 becomes 1. A first
    // status value of 2 refuses the drop without calling back, which keeps the count at 1.
    int drops = 0;
    ActorAnimationReceiverState hanging;
    hanging.set_action_priority(8, true);
    hanging.motion_flags = 0x3c01;
    EXPECT_TRUE(drop_from_hang(hanging, npc, [&] { ++drops; }));
    EXPECT_EQ(hanging.motion_flags, 1u);
    EXPECT_FALSE(drop_from_hang(hanging, {2, 1, 0, kActor}, [&] { ++drops; }));
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(error_of([&] { drop_from_hang(hanging, npc, nullptr); }),
              "Actor fall 001a1590 (drop from a hang) is not native");
}

TEST(Landing, BlendOrResume) {
    Motions m;
    ActorAnimationReceiverState receiver;
    ActorLandingInput in;
    // air_time keeps its default here, which selects the short-fall landing with fades of 0.35.
    // With 0.5 s in the air, blendLand is chosen and the second install fades over 0.5.
    in.blend_landing = 1;
    in.actor = kActor;
    const LandingResult short_fall = land_after_air(receiver, in, m.host());
    EXPECT_EQ(short_fall.motions[0].first, "blendLandFromShortFallFromHang");
    EXPECT_EQ(m.installs[0].first.fade_in, 0.35f);
    EXPECT_EQ(m.installs[1].first.fade_in, 0.35f);
    EXPECT_EQ(short_fall.landing_effects, 1);
    in.air_time = 0.5f;
    // Emptied so that the indexes below count from this landing alone.
    m.installs.clear();
    EXPECT_EQ(land_after_air(receiver, in, m.host()).motions[0].first, "blendLand");
    EXPECT_EQ(m.installs[1].first.fade_in, 0.5f);

    // Without blend_landing a motion is resumed instead of blended, and that needs the model's
    // default duration. A missing one is an error and isn't replaced by 0.
    ActorLandingInput plain;
    plain.actor = kActor;
    EXPECT_EQ(error_of([&] { land_after_air(receiver, plain, m.host()); }),
              "Actor landing 001a0b30(actor, 0) needs the model's default duration (0018a410)");
    plain.has_default_duration = 1;
    plain.default_duration = 0.3f;
    m.installs.clear();
    const LandingResult resumed = land_after_air(receiver, plain, m.host());
    EXPECT_EQ(resumed.resumed, 1);
    EXPECT_EQ(m.installs[0].second, MotionInstallMode::replace);
    // A blended landing needs the retained motion as well, so losing it makes the call throw. A
    // life_state of 3 then keeps the landing from starting, without an error.
    m.retained = false;
    EXPECT_EQ(error_of([&] { land_after_air(receiver, in, m.host()); }),
              "Actor landing: retained motion (+326c) is unresolved");
    plain.life_state = 3;
    EXPECT_EQ(land_after_air(receiver, plain, m.host()).started, 0);
}

// The scope sets the flag on construction and clears it on destruction. A second scope throws from
// its constructor, so its destructor never runs and the flag stays with the first one. The last
// scope shows that the flag can be taken again after closing.
TEST(HangView, OneViewAtATime) {
    bool open = false;
    {
        ActorHangViewScope first(open);
        EXPECT_TRUE(open);
        EXPECT_EQ(error_of([&] { ActorHangViewScope second(open); }),
                  "Solo actor: nested jump/hang physical views");
        EXPECT_TRUE(open);
    }
    EXPECT_FALSE(open);
    ActorHangViewScope again(open);
}

}  // namespace tovik::hang_actions_test
