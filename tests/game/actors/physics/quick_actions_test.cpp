/*
 * Exercises the turn, roll, cancel and flashbang actions without a real model. Turn, roll and
 * cancel get hosts made of lambdas that send each motion lookup and install to a Motions object,
 * so a test can read back what was asked for, what was installed, in which order and mode, and
 * with which timing. Those lambdas hold references, so the Motions object must outlive its host.
 * The flashbang functions need no host and work directly on a flag word and a secondary state.
 */
#include "quick_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::quick_actions_test {

using test::error_of;

// Must stay nonzero: start_quick_turn reports an incomplete host for a self of 0, and 0 is also
// the target expected where a request carries no notice.
constexpr std::uint64_t kSelf = 0x5e1f;

struct Installed {
    std::string name;
    MotionInstallMode mode;
    MotionRequest request;
};

// Motions known by name; node numbers stand for their names.
struct Motions {
    // The position in this list fixes the node number, so changing the list between a find and its
    // install would attach the wrong name or none.
    std::vector<std::string> known;
    std::vector<Installed> installed;
    // Misses are logged too, so an empty list proves that an action gave up before it asked for
    // any motion.
    std::vector<std::string> lookups;

    // With known = {"retained", "RollBack"}, "RollBack" gets node 101. The name is logged before
    // the search, and a miss returns a default registration, which the actions take as not found.
    ActorMotionRegistration find(const std::string& name) {
        lookups.push_back(name);
        for (std::size_t i = 0; i < known.size(); ++i) {
            if (known[i] == name) return {i + 100, true, 0, false, 1};
        }
        return {};
    }
    // Undoes the numbering of find: node 101 reads known[1]. at() throws on a node that find never
    // gave out, so a wrong node fails the test instead of reading outside the list.
    void install(const MotionRequest& r, MotionInstallMode mode) {
        installed.push_back({known.at(r.node - 100), mode, r});
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Installed& i : installed) out.push_back(i.name);
        return out;
    }
};

// The retained motion has its own callback without a name, so a fixed name stands in for it here
// and shows up in the log like the others.
ActorQuickTurnHost turn_host(Motions& m) {
    return {[&m](std::string_view n) { return m.find(std::string(n)); },
            [&m] { return m.find("retained"); },
            [&m](const MotionRequest& r, MotionInstallMode mode) { m.install(r, mode); }};
}

// Priority 0 accounts for the lowest bit of the action mask; a started turn adds bit 3, hence the
// 0x9 expected below.
ActorAnimationReceiverState idle_actor() {
    ActorAnimationReceiverState r;
    r.set_action_priority(0, true);
    return r;
}

TEST(QuickTurn, TurnAndReturnMotions) {
    struct Case {
        std::uint32_t flags;
        bool turn_known;
        const char* motion;
        float return_fade;
    };
    // Either of the bits 0x08 and 0x10 selects the crouching turn, but the slow return of 0.4
    // needs 0x08 without 0x10. The last row repeats 0x08 with the turn motion missing; its return
    // fade is not compared, as nothing is queued then.
    const Case cases[] = {
        {0x00, true, "dataStandTurn180", 0.2f},
        {0x08, true, "dataCrouchTurn180", 0.4f},
        {0x10, true, "dataCrouchTurn180", 0.2f},
        {0x18, true, "dataCrouchTurn180", 0.2f},
        {0x08, false, "dataCrouchTurn180", 0.2f},
    };
    for (const Case& c : cases) {
        Motions m;
        m.known = {"retained"};
        if (c.turn_known) m.known.push_back(c.motion);
        // A started turn changes the action mask, so each row needs an actor of its own.
        ActorAnimationReceiverState actor = idle_actor();
        ActorQuickTurnResult result;
        start_quick_turn(result, actor, c.flags, kSelf, turn_host(m));
        // A missing turn motion does not stop the action: it still counts as started, and only
        // turn_found tells the difference.
        EXPECT_EQ(result.started, 1);
        EXPECT_EQ(result.motion, c.motion);
        EXPECT_EQ(result.turn_found, c.turn_known);
        EXPECT_EQ(actor.action_mask, 0x9u);  // action bit 3 raised
        if (c.turn_known) {
            ASSERT_EQ(m.names(), (std::vector<std::string>{c.motion, "retained"}));
            EXPECT_EQ(m.installed[0].mode, MotionInstallMode::crossfade);
            EXPECT_EQ(m.installed[0].request.fade_in, 0.2f);
            EXPECT_EQ(m.installed[0].request.notice_a_target, kSelf);
            EXPECT_EQ(m.installed[0].request.notice_a_route, 5);
            EXPECT_EQ(m.installed[1].mode, MotionInstallMode::queue);
            EXPECT_EQ(m.installed[1].request.fade_in, c.return_fade);
            // The rate is the reciprocal of the fade time: 0.4 gives 2.5 and 0.2 gives 5.
            EXPECT_EQ(m.installed[1].request.fade_out_rate, 1.0f / c.return_fade);
            EXPECT_EQ(m.installed[1].request.notice_a_target, 0u);
        } else {
            // The retained motion still comes, with the turn's timing.
            ASSERT_EQ(m.names(), std::vector<std::string>{"retained"});
            EXPECT_EQ(m.installed[0].mode, MotionInstallMode::crossfade);
            EXPECT_EQ(m.installed[0].request.fade_in, 0.2f);
            EXPECT_EQ(m.installed[0].request.notice_a_target, kSelf);
        }
    }

    // A busy actor does nothing; a missing retained motion is an error.
    Motions m;
    // Priority 7 on top of 0 makes the actor busy, which is checked before any lookup.
    ActorAnimationReceiverState busy = idle_actor();
    busy.set_action_priority(7, true);
    ActorQuickTurnResult result;
    start_quick_turn(result, busy, 0, kSelf, turn_host(m));
    EXPECT_EQ(result.started, 0);
    EXPECT_TRUE(m.lookups.empty());
    ActorAnimationReceiverState actor = idle_actor();
    EXPECT_EQ(error_of([&] { start_quick_turn(result, actor, 0, kSelf, turn_host(m)); }),
              "Actor retained motion +326c is unresolved");
    // Only the self differs from the call above. The host check comes first, so the missing
    // retained motion is not what gets reported.
    EXPECT_EQ(error_of([&] { start_quick_turn(result, actor, 0, 0, turn_host(m)); }),
              "Actor quick-turn host is incomplete");
}

// The host's lambdas capture this Roller by address, so it must neither move nor end while the
// host is in use. The channel is read when the lambda runs, so a later change to it still takes
// effect.
struct Roller {
    Motions m;
    float channel = 0.5f;
    ActorRollHost host() {
        // Each call refills the list, so a test that wants motions missing must cut it after
        // calling host().
        m.known = {"retained", "RunRollForw", "RunRollBackLeft", "RunRollBackRght",
                   "RunRollLeft", "RunRollRght", "RollBack"};
        // Code 0 asks for the retained motion; codes 1 to 6 are roll classes and index the name
        // table one lower, so class 6 reads kRollMotions[5].
        return {[this](std::uint32_t c) {
                    return m.find(c == 0 ? std::string("retained") : kRollMotions[c - 1]);
                },
                [this](const MotionRequest& r, MotionInstallMode mode) { m.install(r, mode); },
                [this] { return channel; }};
    }
};

TEST(Roll, ClassFromChannelAndRunning) {
    struct Case {
        float d;
        float accumulation;
        std::uint32_t flags;
        std::uint32_t roll_class;
    };
    // With an accumulation of 1 and no flags the channel picks among classes 1 to 5. An
    // accumulation of 0.5 or 0, or flag 0x8, gives class 6 whatever the channel: 0.9 yields 3 in
    // the sixth row but 6 in the next two.
    const Case cases[] = {
        {0.0f, 1.0f, 0, 2},    {0.125f, 1.0f, 0, 4}, {0.3f, 1.0f, 0, 1},
        {0.7f, 1.0f, 0, 5},    {0.875f, 1.0f, 0, 3}, {0.9f, 1.0f, 0, 3},
        {0.9f, 0.5f, 0, 6},    {0.9f, 2.0f, 0x8, 6}, {0.1f, 0.0f, 0, 6},
    };
    for (const Case& c : cases) {
        Roller r;
        r.channel = c.d;
        const ActorRollHost host = r.host();
        ActorRollInput in;
        in.accumulation = c.accumulation;
        in.action_flags = c.flags;
        in.self = kSelf;
        MotionTimingOverride override_timing;
        ActorRollResult result;
        start_roll(result, in, override_timing, host);
        EXPECT_EQ(result.roll_class, c.roll_class) << c.d;
        ASSERT_EQ(r.m.names(), (std::vector<std::string>{kRollMotions[c.roll_class - 1],
                                                         "retained"}));
        EXPECT_EQ(result.roll_installed, 1);
        EXPECT_EQ(result.retained_installed, 1);
        // The override is empty again once the motions are installed, so it cannot leak into a
        // later one.
        EXPECT_FALSE(override_timing.has_value());
        const MotionRequest& roll = r.m.installed[0].request;
        EXPECT_EQ(r.m.installed[0].mode, MotionInstallMode::crossfade);
        EXPECT_EQ(roll.fade_in, 0.5f);
        EXPECT_TRUE(roll.callbacks_armed);
        // Here -1 marks the slots without an event, 2 and 4. Both must hold the same value and
        // have target 0, while the others send their number to the actor itself.
        const std::int32_t events[7] = {1, 2, -1, 5, -1, 6, 7};
        for (int s = 0; s < 7; ++s) {
            EXPECT_EQ(roll.callbacks[s].value, events[s] == -1 ? roll.callbacks[2].value
                                                               : events[s]);
            EXPECT_EQ(roll.callbacks[s].target, events[s] == -1 ? 0u : kSelf);
        }
        // Only the first hook depends on the class, coming later for class 6; the second is at
        // 0.55 for all.
        const float w = c.roll_class == 6 ? 0.425f : 0.325f;
        ASSERT_EQ(roll.phase_hooks.size(), 2u);
        EXPECT_EQ(roll.phase_hooks[0].from, w);
        EXPECT_EQ(roll.phase_hooks[0].value, 3);
        EXPECT_EQ(roll.phase_hooks[1].from, 0.55f);
        EXPECT_EQ(roll.phase_hooks[1].value, 4);
        EXPECT_EQ(roll.phase_hooks[1].target, kSelf);
        EXPECT_EQ(r.m.installed[1].mode, MotionInstallMode::queue);
        // The events belong to the roll alone; the queued return must not fire them again.
        EXPECT_FALSE(r.m.installed[1].request.callbacks_armed);
        EXPECT_TRUE(r.m.installed[1].request.phase_hooks.empty());
    }
}

TEST(Roll, APadFrameAsksForARollOnlyWithoutHoldOrBlockingFlags) {
    struct Case {
        std::uint8_t enabled;
        std::uint32_t flags;
        float value;
        bool expected;
    };
    // NaN counts as a request, as it does in a comparison with != 0 but would not with > 0. Flags
    // 0x2, 0x40 and 0x100 each block alone, while 0x81 shows that other bits do not.
    for (const Case& c : {Case{1, 0, 1.0f, true}, Case{1, 0, std::nanf(""), true},
                          Case{1, 0, 0.0f, false}, Case{0, 0, 1.0f, false},
                          Case{1, 0x2, 1.0f, false}, Case{1, 0x40, 1.0f, false},
                          Case{1, 0x100, 1.0f, false}, Case{1, 0x81, 1.0f, true}}) {
        EXPECT_EQ(roll_requested(c.enabled, c.flags, c.value), c.expected)
            << int(c.enabled) << " " << c.flags << " " << c.value;
    }
}

TEST(Roll, RefusalsAndMissingMotions) {
    struct Case {
        ActorRollInput in;
    };
    ActorRollInput busy;
    busy.action = 3;
    ActorRollInput word;
    word.word_b = 1;
    ActorRollInput latched;
    latched.action_flags = 0x10;
    latched.latch_gate = latched.latch_flag = 1;
    // Each input is refused for a different reason: an action in progress, a set word, or flag
    // 0x10 together with both latch fields. The empty lookup log shows that refusal comes first.
    for (const ActorRollInput& in : {busy, word, latched}) {
        Roller r;
        MotionTimingOverride o;
        ActorRollResult result;
        start_roll(result, in, o, r.host());
        EXPECT_EQ(result.refused, 1);
        EXPECT_TRUE(r.m.lookups.empty());
    }
    // A roll motion the model lacks leaves the override set.
    Roller r;
    ActorRollHost host = r.host();
    r.m.known = {"retained"};
    MotionTimingOverride o;
    ActorRollResult result;
    // The roll is missing but the retained motion is found, and installing that one clears the
    // override.
    start_roll(result, {}, o, host);
    EXPECT_EQ(result.roll_installed, 0);
    EXPECT_EQ(result.retained_installed, 1);
    EXPECT_FALSE(o.has_value());
    // With nothing left to install, nothing clears the override, and its duration of 0.5 remains
    // for the caller to see.
    r.m.known.clear();
    start_roll(result, {}, o, host);
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->duration, 0.5f);

    ActorRollInput bad;
    bad.accumulation = INFINITY;
    EXPECT_EQ(error_of([&] { start_roll(result, bad, o, host); }),
              "Actor roll action: nonfinite accumulation +309c");
    r.channel = std::nanf("");
    EXPECT_EQ(error_of([&] { start_roll(result, {}, o, host); }),
              "Actor roll action: nonfinite model channel 15");
    // The channel is still NaN here, yet the missing callback is what gets reported.
    host.model_channel_15 = nullptr;
    EXPECT_EQ(error_of([&] { start_roll(result, {}, o, host); }),
              "Actor roll action host incomplete");
}

TEST(CancelAndFlashbang, CancelReturnsToTheRetainedMotion) {
    Motions m;
    m.known = {"retained"};
    const ActorCancelHost host{[&m] { return m.find("retained"); },
                               [&m](const MotionRequest& r, MotionInstallMode mode) {
                                   m.install(r, mode);
                               }};
    MotionTimingOverride o = make_motion_timing(0.9f);
    // A nonzero first argument stops the cancel before it installs anything; 0 lets it go on.
    EXPECT_EQ(cancel_action(3, o, host), (ActorCancelResult{1, 0}));
    EXPECT_EQ(o->duration, 0.9f);  // untouched for a dead actor
    EXPECT_TRUE(m.installed.empty());
    EXPECT_EQ(cancel_action(0, o, host), (ActorCancelResult{0, 1}));
    EXPECT_FALSE(o.has_value());
    ASSERT_EQ(m.installed.size(), 1u);
    EXPECT_EQ(m.installed[0].mode, MotionInstallMode::crossfade);
    EXPECT_EQ(m.installed[0].request.fade_in, 0.5f);
    // As with the roll, a failed lookup leaves the override set, although the result shows neither
    // a refusal nor an install.
    m.known = {};
    EXPECT_EQ(cancel_action(0, o, host), (ActorCancelResult{0, 0}));
    EXPECT_TRUE(o.has_value());
    EXPECT_EQ(error_of([&] { cancel_action(0, o, ActorCancelHost{}); }),
              "Actor cancel action 001ad1d0 host is incomplete");
}

TEST(CancelAndFlashbang, HideRegistersOnceAndUnhideRestoresTheCode) {
    ActorSecondaryState fire;
    fire.request = 4;
    fire.request2 = 9;
    std::uint32_t flags = 0;
    // A code of 5 or a null state must change nothing, not even the flag word, while codes 3 and 0
    // below are accepted.
    EXPECT_EQ(flashbang_hide(flags, 5, &fire), (ActorFlashbangResult{}));
    EXPECT_EQ(flashbang_hide(flags, 0, nullptr), (ActorFlashbangResult{}));
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(flashbang_hide(flags, 3, &fire), (ActorFlashbangResult{1, 1}));
    EXPECT_EQ(fire.request, kSecondaryOneShotA);
    EXPECT_EQ(std::string(fire.one_shots[0].clip_name.data()), "flashbanghide");
    EXPECT_EQ(flags, 0x100u);
    // Clearing the flag by hand lets the second hide run. It sets the flag again but registers
    // nothing, because the state already holds the one-shot.
    flags = 0;
    EXPECT_EQ(flashbang_hide(flags, 0, &fire), (ActorFlashbangResult{1, 0}));
    EXPECT_EQ(flags, 0x100u);
    // The restored code is request2, so 9 comes back and not the 4 that request held at first.
    // Clearing the flag makes the second call return false.
    EXPECT_TRUE(flashbang_unhide(flags, &fire));
    EXPECT_EQ(fire.request, 9);
    EXPECT_EQ(flags, 0u);
    EXPECT_FALSE(flashbang_unhide(flags, &fire));

    // The literal has 7 characters with a NUL at index 3. A plain copy of all 7 would put 'd' at
    // index 4, so the 0 there proves that copying stops at the NUL.
    const SecondaryClipName key = secondary_motion_key("abc\0def", 7);
    EXPECT_EQ(std::string(key.data()), "abc");
    EXPECT_EQ(key[4], 0);
    // A name of 60 characters is cut to 47 and still ends in a NUL.
    const std::string long_name(60, 'x');
    EXPECT_EQ(std::string(secondary_motion_key(long_name.c_str(), 60).data()),
              std::string(47, 'x'));
}

}  // namespace tovik::quick_actions_test
