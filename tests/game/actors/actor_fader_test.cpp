/*
 * Checks the fade that turns elapsed time into an alpha of 0 to 255, and the two respawn clocks
 * that wait for it. ActorFader counts elapsed down for a fade in and up for a fade out; a duration
 * of 0 marks it as finished. ActorRespawnTimer::advance() and ActorRespawnPoll::poll() read that
 * duration and re-arm themselves while a fade still runs, so the tests often set it by hand.
 */
#include "actor_fader.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::actor_fader_test {

using test::error_of;

TEST(ActorFader, StartStepAndAlpha) {
    ActorFader never;
    EXPECT_EQ(never.alpha(), 0);  // rate 0

    ActorFader fader;
    fader.start(ActorFader::kFadeIn, 2.0f);
    EXPECT_EQ(fader.alpha(), 255);
    std::vector<float> elapsed, expected;
    float e = 2.0f;
    for (int i = 0; i < 3; ++i) {
        fader.step(0.1f);  // clamped to 0.05
        elapsed.push_back(fader.elapsed);
        // Repeats the same float subtraction as the fader, so the lists can be compared exactly
        // and not within a tolerance.
        e -= 0.05f;
        expected.push_back(e);
    }
    EXPECT_EQ(elapsed, expected);
    EXPECT_EQ(fader.alpha(), 235);  // 1.85 / 2 of 255, truncated
    // A negative step neither rewinds the fade nor throws.
    fader.step(-1.0f);
    EXPECT_EQ(fader.elapsed, e);
    // A duration of zero or less leaves the running fade untouched, which also keeps alpha() from
    // dividing by it.
    for (const float bad : {0.0f, -1.0f}) {
        ActorFader copy = fader;
        copy.start(ActorFader::kFadeOut, bad);
        EXPECT_EQ(copy.elapsed, fader.elapsed);
        EXPECT_EQ(copy.rate, fader.rate);
        EXPECT_EQ(copy.duration, fader.duration);
    }
    // The bound of 100 ends the loop should the fade never finish; 1.85 at 0.05 a step needs fewer
    // than 40.
    for (int i = 0; i < 100 && fader.duration != 0.0f; ++i) fader.step(0.05f);
    EXPECT_EQ(fader.duration, 0.0f);
    EXPECT_EQ(fader.alpha(), 0);  // after a fade in

    fader.start(ActorFader::kFadeOut, 0.1f);
    EXPECT_EQ(fader.alpha(), 0);
    fader.step(0.05f);
    // 0.05 / 0.1 of 255 is 127.5, truncated.
    EXPECT_EQ(fader.alpha(), 127);
    fader.step(0.05f);  // exactly the duration: one more step
    EXPECT_EQ(fader.duration, 0.1f);
    EXPECT_EQ(fader.alpha(), 255);
    fader.step(0.05f);
    EXPECT_EQ(fader.duration, 0.0f);
    // With the duration at 0, alpha follows the rate: 255 after a positive one, 0 after a negative
    // one or none.
    EXPECT_EQ(fader.alpha(), 255);  // after a fade out

    // Another kind keeps where the fade stands and how it moves.
    fader.elapsed = 0.25f;
    fader.start(7, 0.5f);
    EXPECT_EQ(fader.elapsed, 0.25f);
    EXPECT_EQ(fader.rate, 1.0f);
    EXPECT_EQ(fader.alpha(), 127);
    // A held fader shows 0 and stands still, but keeps its elapsed time.
    fader.held = 1;
    EXPECT_EQ(fader.alpha(), 0);
    fader.step(0.05f);
    EXPECT_EQ(fader.elapsed, 0.25f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(error_of([&] { fader.step(nan); }), "Actor fader: nonfinite value");
    EXPECT_EQ(error_of([&] { fader.start(1, std::numeric_limits<float>::infinity()); }),
              "Actor fader: nonfinite value");
    // The fader is still held here, so the check for finite values runs before the shortcut that
    // returns 0.
    fader.duration = nan;
    EXPECT_EQ(error_of([&] { fader.alpha(); }), "Actor fader: nonfinite value");
}

TEST(ActorRespawnTimer, StagesAfterARevive) {
    ActorRespawnTimer timer;
    ActorFader fader;
    std::uint8_t invulnerable = 0, shown = 1;
    EXPECT_EQ(error_of([&] { timer.start(-1.0f, 0); }), "Actor respawn timer: negative delay");
    EXPECT_EQ(error_of([&] { timer.tick(-1.0f); }),
              "Actor respawn timer: negative script-clock delta");
    EXPECT_FALSE(timer.tick(16.0f));  // not armed

    timer.start(1000.0f, 0);
    EXPECT_FALSE(timer.tick(600.0f));
    // 1000 - 600 - 400 is exactly 0, which already counts as run out. The timer fires once and
    // disarms itself.
    EXPECT_TRUE(timer.tick(400.0f));
    EXPECT_EQ(timer.armed, 0);
    EXPECT_EQ(timer.remaining, 0.0f);

    struct Case {
        const char* name;
        std::uint8_t stage;
        bool fired, fade_allowed;
        float fade_duration;
        std::uint32_t flags;
        std::uint8_t invulnerable, shown, armed, next_stage;
        float remaining;
    };
    // The 9 is a marker: where it survives, advance() did not write invulnerable. Stage 0 waits in
    // steps of 1000 until a fade is allowed, then starts it, hides the shown flag and arms 3000
    // for stage 1. Stage 1 waits until the fade is over before it lifts the protection.
    const std::vector<Case> cases = {
        {"not fired", 0, false, true, 0, 0, 9, 1, 0, 0, 0},
        {"no fade yet", 0, true, false, 0, 0, 1, 1, 1, 0, 1000},
        {"fade in", 0, true, true, 0, 0x00010101u, 1, 0, 1, 1, 3000},
        {"fade still runs", 1, true, true, 0.5f, 0, 9, 1, 1, 1, 1000},
        {"protection over", 1, true, true, 0, 0x01000000u, 0, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        ActorRespawnTimer t;
        t.stage = c.stage;
        ActorFader f;
        f.duration = c.fade_duration;
        std::uint8_t inv = 9, sh = 1;
        EXPECT_EQ(t.advance(c.fired, c.fade_allowed, f, inv, sh), c.flags) << c.name;
        EXPECT_EQ(inv, c.invulnerable) << c.name;
        EXPECT_EQ(sh, c.shown) << c.name;
        EXPECT_EQ(t.armed, c.armed) << c.name;
        EXPECT_EQ(t.stage, c.next_stage) << c.name;
        EXPECT_EQ(t.remaining, c.remaining) << c.name;
        // The row that starts a fade in must leave the fader at its beginning: full elapsed time,
        // counting down.
        if (c.flags == 0x00010101u) {
            EXPECT_EQ(f.elapsed, 1.0f);
            EXPECT_EQ(f.duration, 1.0f);
            EXPECT_EQ(f.rate, -1.0f);
        }
    }
    timer.stage = 2;
    EXPECT_EQ(error_of([&] { timer.advance(true, true, fader, invulnerable, shown); }),
              "Actor respawn timer: stage 2 does not exist");
}

TEST(ActorRespawnPoll, WaitsForTheFade) {
    ActorRespawnPoll poll;
    ActorFader fader;
    EXPECT_FALSE(poll.poll(100.0f, fader));  // not armed
    // A negative delta is refused even while the poll is not armed.
    EXPECT_EQ(error_of([&] { poll.poll(-1.0f, fader); }),
              "Actor respawn poll: negative script-clock delta");
    poll.arm();
    EXPECT_FALSE(poll.poll(10.0f, fader));
    fader.start(ActorFader::kFadeIn, 1.0f);
    EXPECT_FALSE(poll.poll(10.0f, fader));  // ran out while a fade runs: re-armed
    EXPECT_EQ(poll.remaining, 15.0f);
    EXPECT_EQ(poll.armed, 1);
    fader.duration = 0.0f;
    // The wait was reset to 15, so 14 leaves 1 and the next call uses it up.
    EXPECT_FALSE(poll.poll(14.0f, fader));
    EXPECT_TRUE(poll.poll(1.0f, fader));
    EXPECT_EQ(poll.armed, 0);
    EXPECT_FALSE(poll.poll(100.0f, fader));
}

}  // namespace tovik::actor_fader_test
