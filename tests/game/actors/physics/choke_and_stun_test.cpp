/*
 * Drives the choke twitch and the stunned action through recording hosts, and checks the timers,
 * the current action and the order of the motion calls. A Recorder supplies queued random draws
 * and motion lookups that can be made to fail, and logs the installs as text. The choke adds
 * elapsed time to a timer and flips between tased and not tased once the timer passes a period,
 * drawing a new period at the flip. Starting sets an action bit and installs tased_loop; ending
 * clears the bit and brings back the retained motion. The last test also covers two small
 * predicates.
 */
#include "choke_and_stun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::choke_and_stun_test {

using test::error_of;

// The hosts it hands out capture this, so a Recorder must outlive them and must not be copied or
// moved while they are in use.
struct Recorder {
    std::vector<std::uint32_t> draws;
    bool loop_known = true;
    bool retained_known = true;
    std::vector<std::string> calls;

    // A default registration stands for a motion that did not resolve. Node 1 is the loop and node
    // 2 the retained motion, and install tells them apart by that number.
    ActorMotionRegistration find(bool known, std::uint64_t node) {
        return known ? ActorMotionRegistration{node, true, 0, false, -1}
                     : ActorMotionRegistration{};
    }
    void install(const MotionRequest& r, MotionInstallMode mode) {
        calls.push_back(std::string(r.node == 1 ? "tased_loop" : "retained") + " mode " +
                        std::to_string(static_cast<int>(mode)) + " fade " +
                        std::to_string(r.fade_in) + "/" + std::to_string(r.fade_out_rate));
    }
    ActorChokeHost choke() {
        return {[this] {
                    // A flip takes one draw from the front, so a test must queue one beforehand:
                    // front on an empty vector is undefined.
                    const std::uint32_t r = draws.front();
                    draws.erase(draws.begin());
                    return r;
                },
                [this](std::string_view n) {
                    // The named lookup is logged but the retained one is not, which is why an
                    // ending shows up as a single install line.
                    calls.push_back("lookup " + std::string(n));
                    return find(loop_known, 1);
                },
                [this] { return find(retained_known, 2); },
                [this](const MotionRequest& r, MotionInstallMode m) { install(r, m); }};
    }
    ActorStunnedActionHost stun() {
        // The copied functions hold the Recorder's address and not that of the local host, so they
        // stay valid after the return.
        const ActorChokeHost c = choke();
        return {c.motion_lookup, c.retained_motion, c.install_motion};
    }
};

ActorAnimationReceiverState idle_actor() {
    ActorAnimationReceiverState r;
    r.set_action_priority(0, true);
    return r;
}

TEST(Choke, PeriodDrawnFromTheRandomNumbers) {
    struct Case {
        std::uint32_t draw;
        float period;
    };
    // The period is 1.5 + 1.5 * draw / 2^31, with the draw first rounded to float. 2147483647
    // rounds up to 2^31 and gives exactly 3.0, and 16777217 rounds down to 16777216; 1073741824 is
    // half the range and gives 2.25.
    const Case cases[] = {{0, 1.5f},
                          {2147483647u, 3.0f},
                          {1073741824u, 2.25f},
                          {16777217u, 1.5f + 1.5f * (16777216.0f / 2147483648.0f)}};
    for (const Case& c : cases) {
        Recorder r;
        r.draws = {c.draw};
        ActorAnimationReceiverState actor = idle_actor();
        actor.set_action_priority(5, true);  // busy: flips without installing
        // The fields are tick, tased, timer and period. With a period of 0, the first ticked step
        // of 0.1 already passes it.
        ActorChokeState s{1, 0, 0.0f, 0.0f};
        ActorChokeResult result;
        update_choke(result, actor, s, 0.1f, r.choke());
        EXPECT_EQ(s.period, c.period) << c.draw;
        EXPECT_EQ(s.tased, 1);
        EXPECT_EQ(s.timer, 0.0f);
        EXPECT_EQ(result.flipped, 1);
        EXPECT_EQ(result.tased_started, 0);
        EXPECT_TRUE(r.calls.empty());
    }
}

TEST(Choke, TwitchesBetweenTasedLoopAndTheRetainedMotion) {
    Recorder r;
    // Zero draws make each new period 1.5.
    r.draws = {0, 0, 0};
    ActorAnimationReceiverState actor = idle_actor();
    ActorChokeState s{0, 0, 0.0f, 1.0f};
    ActorChokeResult result;
    // Without a tick the timer stands still.
    update_choke(result, actor, s, 5.0f, r.choke());
    EXPECT_EQ(s.timer, 0.0f);
    // Ticks move it; exactly equal to the period does not flip.
    s.tick = 1;
    update_choke(result, actor, s, 0.5f, r.choke());
    EXPECT_EQ(s.tick, 0);
    s.tick = 1;
    update_choke(result, actor, s, 0.5f, r.choke());
    // 0.5 + 0.5 is exact in float, so this really tests equality with the period; the next 0.25
    // takes the timer to 1.25 and flips it.
    EXPECT_EQ(s.timer, 1.0f);
    EXPECT_EQ(result.flipped, 0);
    s.tick = 1;
    update_choke(result, actor, s, 0.25f, r.choke());
    EXPECT_EQ(result.flipped, 1);
    EXPECT_EQ(result.tased_started, 1);
    EXPECT_EQ(result.motion, "tased_loop");
    EXPECT_EQ(actor.top_action, 25);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"lookup tased_loop",
                                                 "tased_loop mode 1 fade 0.500000/2.000000"}));
    r.calls.clear();
    // While tased the timer runs without ticks.
    update_choke(result, actor, s, 1.0f, r.choke());
    EXPECT_EQ(result.flipped, 0);
    // The flip reset the timer, so it goes 1.0 and then 1.6, past the drawn period of 1.5.
    update_choke(result, actor, s, 0.6f, r.choke());
    EXPECT_EQ(result.tased_ended, 1);
    EXPECT_EQ(result.motion, "");
    EXPECT_EQ(actor.top_action, 0);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"retained mode 0 fade 0.500000/2.000000"}));
}

TEST(Choke, Refusals) {
    struct Case {
        const char* name;
        ActorChokeState state;
        float elapsed;
        std::uint32_t draw;
        bool loop_known;
        bool strip_random;
        const char* error;
    };
    const Case cases[] = {
        {"elapsed", {1, 0, 0, 1}, NAN, 0, true, false, "Actor choke: nonfinite arithmetic"},
        {"timer", {1, 0, INFINITY, 1}, 0.1f, 0, true, false, "Actor choke: nonfinite arithmetic"},
        {"rng", {1, 0, 2, 1}, 0.1f, 0, true, true, "Actor choke: RNG host required"},
        {"draw", {1, 0, 2, 1}, 0.1f, 2147483648u, true, false,
         "Actor choke: RNG value outside 0..2^31-1"},
        {"loop", {1, 0, 2, 1}, 0.1f, 0, false, false,
         "Actor choke: required motion did not resolve"},
    };
    // Where the state is {1, 0, 2, 1}, the timer is already past its period, so the update reaches
    // the flip and the hosts it needs.
    for (const Case& c : cases) {
        Recorder r;
        r.draws = {c.draw};
        r.loop_known = c.loop_known;
        ActorChokeHost host = r.choke();
        if (c.strip_random) host.random = nullptr;
        ActorAnimationReceiverState actor = idle_actor();
        ActorChokeState s = c.state;
        ActorChokeResult result;
        EXPECT_EQ(error_of([&] { update_choke(result, actor, s, c.elapsed, host); }), c.error)
            << c.name;
    }
    Recorder r;
    r.draws = {0};
    ActorChokeHost host = r.choke();
    host.install_motion = nullptr;
    ActorAnimationReceiverState actor = idle_actor();
    ActorChokeState s{1, 0, 2, 1};
    ActorChokeResult result;
    // The install host is looked for after the flip, so a caller that catches this error is left
    // with a changed state.
    EXPECT_EQ(error_of([&] { update_choke(result, actor, s, 0.1f, host); }),
              "Actor choke: tased_loop motion hosts required");
    EXPECT_EQ(s.tased, 1);  // the flip stays
    // Making action 25 current by hand sends the next flip down the ending path; being tased, the
    // timer needs no tick.
    actor.set_action_priority(25, true);
    r.draws = {0};
    s.timer = 5.0f;
    EXPECT_EQ(error_of([&] { update_choke(result, actor, s, 0.1f, host); }),
              "Actor choke: retained motion hosts required");
}

TEST(Stun, StartAndEnd) {
    Recorder r;
    ActorAnimationReceiverState actor = idle_actor();
    // The third argument is 1 to start and 0 to end. The result holds handled, started and ended,
    // in that order.
    EXPECT_EQ(run_stunned_action(actor, 0, 1, r.stun()), (ActorStunnedActionResult{1, 1, 0}));
    EXPECT_EQ(actor.top_action, 26);
    EXPECT_EQ(run_stunned_action(actor, 0, 0, r.stun()), (ActorStunnedActionResult{1, 0, 1}));
    EXPECT_EQ(actor.top_action, 0);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"lookup tased_loop",
                                                 "tased_loop mode 1 fade 0.100000/10.000000",
                                                 "retained mode 0 fade 0.500000/2.000000"}));
    // Ending when action 26 is not current does nothing.
    EXPECT_EQ(run_stunned_action(actor, 0, 0, r.stun()), (ActorStunnedActionResult{}));
    // Blocking flag bits answer nothing and leave the mask.
    for (std::uint32_t flags : {1u << 31, 1u << 27}) {
        const std::uint32_t mask = actor.action_mask;
        EXPECT_EQ(run_stunned_action(actor, flags, 1, r.stun()), (ActorStunnedActionResult{}));
        EXPECT_EQ(actor.action_mask, mask);
    }
    // No tased_loop: handled only, the bit stays.
    r.loop_known = false;
    // The action stays current even though no motion was installed, and the ending below depends
    // on that.
    EXPECT_EQ(run_stunned_action(actor, 0, 1, r.stun()), (ActorStunnedActionResult{1, 0, 0}));
    EXPECT_EQ(actor.top_action, 26);
    r.retained_known = false;
    // The action bit is cleared before the retained motion is resolved, so the actor is back at
    // action 0 although the call raised.
    EXPECT_EQ(error_of([&] { run_stunned_action(actor, 0, 0, r.stun()); }),
              "Actor stunned action 001a9bc8: retained motion +326c is unresolved");
    EXPECT_EQ(actor.top_action, 0);
    EXPECT_EQ(error_of([&] { run_stunned_action(actor, 0, 1, ActorStunnedActionHost{}); }),
              "Actor stunned action 001a9bc8 host is incomplete");

    std::vector<std::uint32_t> to_controller;
    // The scan runs well past the last accepted type, so a type added to the set by mistake would
    // show up in the list.
    for (std::uint32_t t = 0; t < 40; ++t)
        if (hotbox_type_goes_to_controller(t)) to_controller.push_back(t);
    EXPECT_EQ(to_controller, (std::vector<std::uint32_t>{8, 9, 12, 13, 14, 15, 16, 18}));
    EXPECT_FALSE(hotbox_type_goes_to_controller(0xffffffffu));
    // Bit 0x80 opens the gate before the value matters, even for NaN, while 0x40 keeps it shut at
    // 1.0. With neither bit a value of 0 shuts it, and so does a first argument of 0.
    EXPECT_TRUE(logic_gate_open(1, 0x80, NAN));
    EXPECT_FALSE(logic_gate_open(1, 0x40, 1.0f));
    EXPECT_FALSE(logic_gate_open(1, 0, 0.0f));
    EXPECT_FALSE(logic_gate_open(0, 0, 1.0f));
}

}  // namespace tovik::choke_and_stun_test
