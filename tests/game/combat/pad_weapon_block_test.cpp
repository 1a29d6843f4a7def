/*
 * Feeds trigger frames to the pad's weapon block and checks which fire requests come out, for each
 * kind of fire mode it handles. Pad keeps the targeting state from one frame to the next, since
 * presses, charges and latches span several frames, and its lambdas read the fixture's members, so
 * a test can change the mode, the counts or the target between frames. Requests collect in sent
 * and the other host calls in calls. The last test covers a separate routine, the step through the
 * pickup menu.
 */
#include "pad_weapon_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"

namespace pad_weapon_block_test {

using namespace tovik;
using tovik::test::error_of;

constexpr std::uint64_t kGuard = 0x100004;
constexpr CombatPoint kLockPoint{3, 40, 1, 1};

// A weapon of a chosen fire mode; the host records what it is asked to do.
struct Pad {
    TargetingState state;
    PadWeaponHost host;
    std::int32_t mode = 0;
    std::int32_t first = 0, second = 0;
    bool repeat = false;
    bool usable = true;
    std::vector<ActorFireRequest> sent;
    std::vector<std::string> calls;

    explicit Pad(std::int32_t fire_mode) : mode(fire_mode) {
        host.fire_mode = [this] { return mode; };
        host.check_flag = 1;
        host.secondary_states = {2, 3};  // both hands may fire
        host.first_count = [this] { return first; };
        host.second_count = [this] { return second; };
        host.repeats = [this] { return repeat; };
        host.release_latch = [this] { calls.push_back("00143770"); };
        host.target_usable = [this](std::uint64_t, std::int32_t) { return usable; };
        host.lock_point = [](std::uint64_t) { return kLockPoint; };
        host.send = [this](const ActorFireRequest& r) { sent.push_back(r); };
        host.throw_preview = [this](const CombatPoint&, float charge) {
            calls.push_back("preview " + std::to_string(charge));
        };
        host.before_plain_fire = [this] { calls.push_back("00249530"); };
        host.controller_matrix = [] {
            return CombatMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}};
        };
        host.aim_distance = [] { return 10.0f; };
        host.actor_matrix = [] {
            return CombatMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 5, 0, 1}}};
        };
    }
    // One call is one frame. The default step of 0.125 s is exact in binary, so timers can be
    // compared with EXPECT_EQ. In the tests the first flag turns on free aim.
    bool frame(bool trigger, float dt = 0.125f, std::uint8_t first_flag = 0,
               std::uint8_t second_flag = 0) {
        return pad_weapon_block(state, {trigger ? 1.0f : 0.0f, first_flag, second_flag, dt},
                                host);
    }
};

TEST(PadWeaponBlock, APressWhileNotReadyIsRememberedForThreeQuarters) {
    Pad pad(0);
    pad.host.check_flag = 0;
    pad.frame(true);
    EXPECT_TRUE(pad.sent.empty());
    // The press sets 0.75 s and the same frame already takes off its 0.125. One more frame leaves
    // 0.5, so the shot still goes when the weapon is ready, and firing clears the timer.
    EXPECT_EQ(pad.state.retrigger_timer, 0.625f);
    EXPECT_EQ(pad.state.no_target_timer, 3.0f);
    pad.frame(false);  // released, still not ready
    pad.host.check_flag = 1;
    pad.frame(false);
    ASSERT_EQ(pad.sent.size(), 1u);
    EXPECT_EQ(pad.state.retrigger_timer, 0.0f);

    Pad late(0);
    late.host.check_flag = 0;
    late.frame(true);
    // The press frame leaves 0.625 and five more frames of 0.125 take it to 0, so nothing is
    // remembered when the weapon becomes ready.
    for (int k = 0; k < 5; ++k) late.frame(false);  // 0.75 s have passed
    late.host.check_flag = 1;
    late.frame(false);
    EXPECT_TRUE(late.sent.empty());

    Pad blocked(0);
    // A state of 25 is an error and not a plain refusal to fire.
    blocked.host.secondary_states = {2, 25};
    EXPECT_EQ(error_of([&] { blocked.frame(true); }),
              "Actor fire: secondary state outside the 0049f790 table");
}

TEST(PadWeaponBlock, AThrowChargesWhileHeldAndGoesOnRelease) {
    struct Case {
        int held_frames;  // frames after the press with the trigger down
        // The charge is that of the last held frame; the aim height counts
        // the release frame too.
        float charge;
        float height;
    };
    // Four held frames, 0.5 s, take the charge from 0.1 to 0.4. At that pace 16 frames would give
    // 1.3, yet 0.7 is expected, so a limit holds it there.
    const Case cases[] = {{16, 0.7f, 100.0f}, {4, 0.4f, 64.375f}};
    for (const Case& c : cases) {
        Pad pad(kFireModeThrow);
        pad.usable = false;
        // Runs once more than held_frames, because the first pass is the press itself.
        for (int k = 0; k <= c.held_frames; ++k) pad.frame(true);
        EXPECT_TRUE(pad.sent.empty());
        pad.frame(false);
        ASSERT_EQ(pad.sent.size(), 1u);
        EXPECT_FLOAT_EQ(pad.sent[0].charge, c.charge);
        EXPECT_EQ(pad.sent[0].aim_point, (CombatPoint{0, c.height, 0, 0}));
        EXPECT_EQ(pad.sent[0].target_id, -1);
        EXPECT_TRUE(pad.calls.empty());  // the preview is for free aim only
    }
    Pad aimed(kFireModeThrow);
    aimed.state.target = {kGuard, 9};
    // Thrown after a single frame, so the preview shows the starting charge of 0.1; std::to_string
    // prints it with six decimals.
    aimed.frame(true, 0.125f, 1);
    EXPECT_EQ(aimed.calls, (std::vector<std::string>{"preview 0.100000"}));
    aimed.frame(false, 0.125f, 1);
    // Free aim throws at no target.
    EXPECT_EQ(aimed.sent[0].target, 0u);
    EXPECT_EQ(aimed.sent[0].free_aim, 1);
    Pad locked(kFireModeThrow);
    locked.state.target = {kGuard, 9};
    locked.frame(true);
    locked.frame(false);
    // Without free aim the throw keeps its target and takes the aim point from the host's
    // lock_point.
    EXPECT_EQ(locked.sent[0],
              (ActorFireRequest{kGuard, 9, -1, 0, kLockPoint, 0.1f}));
}

TEST(PadWeaponBlock, ALatchedWeaponFiresOncePerPress) {
    Pad pad(kFireModeLatched);
    pad.frame(true);
    EXPECT_EQ(pad.sent.size(), 1u);
    EXPECT_EQ(pad.state.flags & kFireLatch, kFireLatch);
    EXPECT_EQ(pad.state.top_flag, 1);
    // The test plays the session's part here. With the latch in status the next two held frames
    // send nothing, and only a release followed by a new press fires again.
    pad.state.status = pad.state.flags;  // the session stores the flags back
    pad.frame(true);
    pad.frame(true);
    EXPECT_EQ(pad.sent.size(), 1u);
    pad.frame(false);
    EXPECT_EQ(pad.calls, (std::vector<std::string>{"00143770"}));
    EXPECT_EQ(pad.state.flags & kFireLatch, 0u);
    pad.state.status = pad.state.flags;
    pad.frame(true);
    EXPECT_EQ(pad.sent.size(), 2u);
}

TEST(PadWeaponBlock, PlainModesFireOnThePressOrRepeat) {
    struct Case {
        std::int32_t mode;
        bool repeat;
        std::int32_t first, second;
        std::size_t sent_after_three_held;
    };
    // Three held frames give three requests only when the weapon repeats, one of the counts is not
    // 0 and the mode allows it. Modes 3 and 0x10A fire once even with repeat and a count set, and
    // mode 0 with both counts at 0 does too.
    const Case cases[] = {
        {0, false, 1, 0, 1}, {0, true, 1, 0, 3}, {0, true, 0, 0, 1},
        {2, true, 0, 1, 3},  {3, true, 1, 0, 1}, {0x10A, true, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Pad pad(c.mode);
        pad.repeat = c.repeat;
        pad.first = c.first;
        pad.second = c.second;
        for (int k = 0; k < 3; ++k) pad.frame(true);
        EXPECT_EQ(pad.sent.size(), c.sent_after_three_held) << c.mode;
        // A second count asks for 00249530 before each plain request.
        EXPECT_EQ(pad.calls.size(), c.second != 0 ? c.sent_after_three_held : 0u) << c.mode;
    }
    Pad targeted(0);
    // A plain request takes the subtarget and the aim point from the state, not from lock_point as
    // the locked throw does.
    targeted.state.target = {kGuard, 9};
    targeted.state.subtarget = 2;
    targeted.state.aim_point = {1, 2, 3, 4};
    targeted.frame(true);
    EXPECT_EQ(targeted.sent[0], (ActorFireRequest{kGuard, 9, 2, 0, {1, 2, 3, 4}, 0.0f}));
    targeted.usable = false;
    // The trigger has to come up first, since without repeat only a new press fires.
    targeted.frame(false);
    targeted.frame(true);
    EXPECT_EQ(targeted.sent[1].target, 0u);
    EXPECT_EQ(targeted.sent[1].target_id, -1);
}

TEST(PadWeaponBlock, TheAimedThrowAimsAheadOfTheControllerOrTheActor) {
    Pad free(kFireModeAimedThrow);
    free.state.target = {kGuard, 9};
    EXPECT_TRUE(free.frame(true, 0.125f, 1, 1));
    // With the second flag set the point lies ahead of the controller: from its position (1, 2,
    // 3), 10 units along y give (1, 12, 3).
    EXPECT_EQ(free.sent[0].aim_point, (CombatPoint{1, 12, 3, 1}));
    EXPECT_EQ(free.sent[0].target, 0u);
    Pad lost(kFireModeAimedThrow);
    EXPECT_FALSE(lost.frame(true, 0.125f, 1, 0));
    // With the second flag clear the actor's matrix is used: (5, 5, 0) becomes 200 further along y
    // and 4 higher. The call also returns false here.
    EXPECT_EQ(lost.sent[0].aim_point, (CombatPoint{5, 205, 4, 1}));
    Pad missing(kFireModeAimedThrow);
    missing.host.actor_matrix = nullptr;
    EXPECT_EQ(error_of([&] { missing.frame(true); }), "Pad weapon block: host actor +f4 required");
}

TEST(PickupMenuStep, AChangedValueIsStoredWithASelectSound) {
    PickupCycleMenu menu;
    menu.backpack = 77;
    menu.cursor = 2;
    menu.entries[2].value = 4;
    std::vector<std::string> sent;
    PickupCycleHost host;
    // Stops at 5, so the first step goes from 4 to 5 and the second gets the same value back. An
    // unchanged value is neither stored nor announced.
    host.backpack_value_step = [](std::int32_t backpack, std::int32_t value, std::int32_t dir) {
        EXPECT_EQ(backpack, 77);
        return dir == 1 ? std::min(value + 1, 5) : value - 1;
    };
    host.send_message = [&](std::string_view text, std::uint32_t receiver, std::int32_t count) {
        sent.push_back(std::string(text) + " " + std::to_string(receiver) + " " +
                       std::to_string(count));
    };
    pickup_menu_step(menu, host, 1);
    EXPECT_EQ(menu.entries[2].value, 5);
    EXPECT_EQ(sent, (std::vector<std::string>{"GS_SELECT 5241680 1"}));
    pickup_menu_step(menu, host, 1);  // past the end: nothing
    EXPECT_EQ(menu.entries[2].value, 5);
    EXPECT_EQ(sent.size(), 1u);
    // These are the nearest values outside the valid cursors 0 to 4. A direction of 0 still fails,
    // so the check does not depend on there being a step to take.
    for (std::int32_t cursor : {-1, 5}) {
        menu.cursor = cursor;
        EXPECT_EQ(error_of([&] { pickup_menu_step(menu, host, 0); }),
                  "pickup menu: the cursor +94 is outside the five entries");
    }
}

}  // namespace pad_weapon_block_test
