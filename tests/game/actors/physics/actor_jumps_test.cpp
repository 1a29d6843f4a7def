/*
 * Drives start_jump and launch_jump and compares the states they write with worked values. Motions
 * plays the animation host: it answers lookups by name and records installs in call order, so a
 * test can see what was started and that a refused jump installed nothing. Starting a jump fills
 * ActorJumpState with a kind and a position; launching reads both, though the launch test sets
 * them by hand, and writes the target, the arc and the physical view. A refusal is either a false
 * result or an error whose text is compared.
 */
#include "actor_jumps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "projectile_flight.h"

namespace tovik::actor_jumps_test {

using test::error_of;

constexpr std::uint64_t kActor = 0x77;

struct Motions {
    std::vector<std::pair<MotionRequest, MotionInstallMode>> installs;
    // Names listed here come back as a default registration, which start_jump must treat as a
    // motion the set does not have.
    std::vector<std::string> unknown;
    // The lambdas keep a pointer to this object, so it must outlive the returned host. They read
    // unknown when called, not when the host is made.
    ActorHangMotionHost host() {
        ActorHangMotionHost h;
        auto lookup = [this](std::string_view name) {
            ActorMotionRegistration r;
            if (std::find(unknown.begin(), unknown.end(), name) != unknown.end()) return r;
            // The name's length serves as node: repeatable, but equal for names of equal length
            // ("jump_idle_in_air" gives 16). Tests therefore identify motions by the returned
            // list, not by node.
            r.node = name.size();
            r.has_node = true;
            return r;
        };
        h.register_slider = lookup;
        h.register_blend = lookup;
        h.play_motion = [this](const MotionRequest& r, MotionInstallMode m) {
            installs.push_back({r, m});
        };
        return h;
    }
};

ActorJumpRequest grab(float height) {
    ActorJumpRequest r;
    r.jump_action = 20;
    r.request_code = 14;
    r.actor_height = 2;
    // The ledge height is the difference from actor_height: height 10 gives 12 - 2 = 10, exact in
    // float, so the boundary case below really sits on the boundary.
    r.grab_height = 2 + height;
    r.grab_position = {1, 2, 3, 1};
    r.actor = kActor;
    return r;
}

TEST(JumpToGrab, MotionByLedgeHeight) {
    struct Case {
        float height;
        const char* motion;
    };
    // The lower bound of a height band is inclusive: exactly 10 takes the 10 to 12 motion, 9.99
    // still the 8 to 10 one.
    for (const Case& c : {Case{10, "jump_straight_up_for_grab_10_to_12_feet_longer"},
                          Case{9.99f, "jump_straight_up_for_grab_8_to_10_feet_longer"}}) {
        Motions m;
        ActorAnimationReceiverState receiver;
        // Sets the four bits 0x400 to 0x2000 and one unrelated bit. The expected 0x401 shows that
        // only 0x400 of the four remains and that bit 0 survives.
        receiver.motion_flags = 0x3c00 | 0x1;
        ActorJumpState jump;
        const auto [started, list] = start_jump(receiver, jump, grab(c.height), m.host());
        EXPECT_TRUE(started);
        const HangMotionList expected{{c.motion, 1}, {"jump_idle_in_air", 0}};
        EXPECT_EQ(list, expected);
        EXPECT_EQ(jump.kind, 2);
        EXPECT_EQ(jump.position, (std::array<float, 4>{1, 2, 3, 1}));
        EXPECT_EQ(receiver.motion_flags, 0x401u);
        EXPECT_NE(receiver.action_mask & (1u << 4), 0u);
        // Fatal on purpose, as the lines below index both installs.
        ASSERT_EQ(m.installs.size(), 2u);
        const MotionRequest& first = m.installs[0].first;
        EXPECT_EQ(first.fade_in, 0.2f);
        EXPECT_EQ(first.callbacks[0].value, 9);
        EXPECT_EQ(first.callbacks[2].value, -1);
        EXPECT_EQ(first.callbacks[6].value, 15);
        ASSERT_EQ(first.phase_hooks.size(), 2u);
        EXPECT_EQ(first.phase_hooks[1].to, 0.7f);
        EXPECT_EQ(first.phase_hooks[1].value, 12);
        // Index 1 is the idle motion; it has to be queued so that it does not displace the jump
        // motion installed just before it.
        EXPECT_EQ(m.installs[1].second, MotionInstallMode::queue);
        EXPECT_EQ(m.installs[1].first.callbacks[3].value, 17);
    }
    // Not started while dying or already in the air, nor for another code.
    Motions m;
    ActorAnimationReceiverState busy;
    busy.top_action = 5;
    ActorJumpState jump;
    EXPECT_FALSE(start_jump(busy, jump, grab(10), m.host()).first);
    ActorAnimationReceiverState receiver;
    ActorJumpRequest dying = grab(10);
    dying.life_state = 2;
    EXPECT_FALSE(start_jump(receiver, jump, dying, m.host()).first);
    ActorJumpRequest other = grab(10);
    other.request_code = 4;
    EXPECT_FALSE(start_jump(receiver, jump, other, m.host()).first);
    // All three refusals share m, so this one check covers them together.
    EXPECT_TRUE(m.installs.empty());
    // A zero actor raises an error, unlike the refusals above, which merely return false.
    ActorJumpRequest nobody = grab(10);
    nobody.actor = 0;
    EXPECT_EQ(error_of([&] { start_jump(receiver, jump, nobody, m.host()); }),
              "Actor jump to grab: receiver required");
}

TEST(RunningJump, TakeOffPoseAndMotions) {
    Motions m;
    ActorAnimationReceiverState receiver;
    ActorJumpState jump;
    ActorJumpRequest r;
    r.jump_action = 21;
    r.request_code = 4;
    // The fourth component is a heading, not a homogeneous 1. Action 21 hands it on unchanged in
    // position[3].
    r.take_off = {4, 5, 6, 1.0f};
    r.right_side = 1;
    r.actor = kActor;
    const auto [started, list] = start_jump(receiver, jump, r, m.host());
    EXPECT_TRUE(started);
    EXPECT_EQ(jump.kind, 1);
    EXPECT_EQ(jump.position, (std::array<float, 4>{4, 5, 6, 1.0f}));  // the heading stays as w
    EXPECT_EQ(receiver.motion_flags, 0x800u);
    const HangMotionList expected{{"blendRunningJumpTakeOff_Right", 1},
                                  {"blendRunningJumpInAir_Right", 0}};
    EXPECT_EQ(list, expected);
    EXPECT_EQ(m.installs[0].first.phase_hooks[0].from, 0.8f);

    ActorJumpState side;
    r.jump_action = 22;
    // With action 22 the heading becomes a rotation about z instead: a half turn gives sin(pi/2) =
    // 1 in z and cos(pi/2) = 0 in w, and position[3] is set to 1.
    r.take_off = {4, 5, 6, 3.14159274f};
    r.right_side = 0;
    ActorAnimationReceiverState second;
    start_jump(second, side, r, m.host());
    EXPECT_EQ(side.kind, 2);
    EXPECT_NEAR(side.rotation[2], 1.0f, 1e-6f);
    EXPECT_NEAR(side.rotation[3], 0.0f, 1e-6f);
    EXPECT_EQ(side.position[3], 1.0f);
    EXPECT_EQ(second.motion_flags, 0x1000u);

    // A motion set without either motion leaves the jump unstarted and the
    // actor as it was.
    for (const char* missing : {"blendRunningJumpInAir_Left", "blendRunningJumpTakeOff_Left"}) {
        SCOPED_TRACE(missing);
        // Replaces the previous name, so exactly one motion is missing in each pass. With the
        // in-air motion missing the take-off is still found, so both lookups must succeed before
        // anything is installed or written.
        m.unknown = {missing};
        // m already holds the installs of the two jumps above, hence a comparison of counts rather
        // than a check for empty.
        const std::size_t installs = m.installs.size();
        ActorAnimationReceiverState third;
        ActorJumpState untouched;
        const auto [began, motions] = start_jump(third, untouched, r, m.host());
        EXPECT_FALSE(began);
        EXPECT_TRUE(motions.empty());
        EXPECT_EQ(untouched.kind, 0);
        EXPECT_EQ(third.motion_flags, 0u);
        EXPECT_EQ(m.installs.size(), installs);
    }
}

TEST(JumpLaunch, GrabArcFactorAndRadius) {
    ActorJumpLaunchInput in;
    in.start = {0, 0, 0, 1};
    in.root_position = {0, 0, 0, 1};
    in.has_motion_pose = 1;
    in.motion_pose_translation = {0, -1.5f, 0, 1};
    for (std::uint32_t bits : {0u, 0x400u}) {
        ActorJumpState jump;
        jump.kind = 2;
        jump.position = {0, 3, 4, 1};  // 4 feet above the start: a = 0.32
        ActorHangPhysicalView view;
        view.present = 1;
        view.carrier_moving = 1;
        view.carrier_velocity = {1, 0, 0, 0};
        // Bit 0x400 changes two things: the arc factor goes from 0.5 to 0.32, and the moving
        // carrier's velocity is added to the launch.
        in.motion_bits = bits;
        launch_jump(jump, view, in);
        // The target: (0, -1.5 - 0.45, 0) placed at the jump position.
        const std::array<float, 4> target{0, 3 - 1.95f, 4, 1};
        EXPECT_EQ(jump.target, target);
        // Uses the same solver as the code under test, so what is checked is the arguments passed
        // to it and the carried velocity, not the ballistics.
        const BallisticLaunch expected =
            launch_projectile(in.start, target, kJumpGravity, bits != 0 ? 0.32f : 0.5f, 0.7853982f);
        const float carried = bits != 0 ? 1.0f : 0.0f;
        EXPECT_FLOAT_EQ(view.launch_velocity[0], expected.launch[0] + carried);
        EXPECT_FLOAT_EQ(view.launch_velocity[1], expected.launch[1]);
        EXPECT_FLOAT_EQ(view.launch_velocity[2], expected.launch[2]);
        EXPECT_FLOAT_EQ(jump.arc[2], expected.arrival[2]);
        EXPECT_EQ(view.body_radius_limit, 0.75f);
        EXPECT_EQ(view.keep_contacts, 1);
    }
    // Kind 1 leaves the radius alone; no view changes nothing, even kind 0.
    ActorJumpState running;
    running.kind = 1;
    running.position = {0, 10, 0, 0};
    ActorHangPhysicalView view;
    view.present = 1;
    view.body_radius_limit = 1.74f;
    launch_jump(running, view, in);
    EXPECT_EQ(view.body_radius_limit, 1.74f);
    // For kind 1 only the pose offset applies: 10 - 1.5 = 8.5, without the further 0.45 taken off
    // for kind 2.
    EXPECT_EQ(running.target[1], 8.5f);
    ActorJumpState none;
    ActorHangPhysicalView absent;
    // The missing view is noticed before the kind is looked at, so kind 0 passes here and fails
    // only with the present view below.
    launch_jump(none, absent, in);
    EXPECT_EQ(absent.keep_contacts, 0);
    EXPECT_EQ(error_of([&] { launch_jump(none, view, in); }),
              "Actor jump launch without a jump kind (+3490 1 or 2) is not native");
}

}  // namespace tovik::actor_jumps_test
