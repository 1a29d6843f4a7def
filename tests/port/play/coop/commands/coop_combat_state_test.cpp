/*
 * Checks the two timed latches that say whether a partner is in combat and whether it may fire,
 * and the distance test for engaging. Each update takes a linger time, the frame's signals and the
 * frame time; a signal sets its latch and restarts that latch's clock, and quiet frames run the
 * clock up until the latch drops.
 */
#include "coop_combat_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "error_text.h"

namespace coop_combat_state_test {
namespace {

using tovik::CoopCombatSignals;
using tovik::CoopCombatState;
using tovik::test::error_of;

TEST(CoopCombatState, LatchesLingerTheirFixedTimeAfterTheLastSignal) {
    CoopCombatState state;
    // The signal frame's own 0.5 s is not counted. If it were, the clock would reach 10.0 on quiet
    // frame 19 and the loop below would fail.
    EXPECT_TRUE(state.update(10.0f, {1.0f, false, false, false}, 0.5f));
    EXPECT_TRUE(state.may_fire);
    // 0.5 s frames: the clock reaches 10.0 on the twentieth quiet frame.
    for (int frame = 1; frame < 20; ++frame) {
        EXPECT_TRUE(state.update(10.0f, {}, 0.5f)) << frame;
    }
    EXPECT_FALSE(state.update(10.0f, {}, 0.5f));
    EXPECT_FALSE(state.may_fire);

    CoopCombatState restarted;
    restarted.update(10.0f, {1.0f, false, false, false}, 0.0f);
    restarted.update(10.0f, {}, 9.9f);
    restarted.update(10.0f, {0, true, false, false}, 0.0f);  // the player's shot restarts in combat
    EXPECT_EQ(restarted.combat_clock, 0.0f);
    // The combat clock was restarted and stands at 9.9, below 10. The firing clock has run 9.9 +
    // 9.9 = 19.8, so that latch has dropped.
    EXPECT_TRUE(restarted.update(10.0f, {}, 9.9f));
    EXPECT_FALSE(restarted.may_fire);  // its own clock had no shot to restart it
}

TEST(CoopCombatState, EachLatchHasItsOwnSignals) {
    struct Case {
        CoopCombatSignals signals;
        bool in_combat;
        bool may_fire;
    };
    // The first signal is a number and counts only above zero: 0.1 sets both latches, -1 sets
    // neither.
    const Case cases[] = {
        {{0, true, false, false}, true, false},
        {{0, false, false, true}, false, true},
        {{0, false, true, false}, true, true},
        {{0.1f, false, false, false}, true, true},
        {{-1, false, false, false}, false, false},
    };
    for (const Case& c : cases) {
        CoopCombatState state;
        EXPECT_EQ(state.update(10.0f, c.signals, 0.0f), c.in_combat);
        EXPECT_EQ(state.may_fire, c.may_fire);
    }
}

TEST(CoopCombatState, RefusesANegativeFrameTimeAndKeepsTheState) {
    CoopCombatState state;
    state.update(10.0f, {1, false, false, false}, 0.0f);
    // NaN compares false with everything, so a plain "less than zero" test would let it through
    // and spoil the clocks.
    for (const float bad : {-0.01f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_EQ(error_of([&] { state.update(10.0f, {}, bad); }),
                  "Coop partner combat: negative frame time");
        EXPECT_TRUE(state.in_combat);
        EXPECT_EQ(state.combat_clock, 0.0f);
    }
}

TEST(CoopCombatState, EngageRangeHasHysteresis) {
    const tovik::CoopCombatSettings settings;
    CoopCombatState state;
    const std::array<float, 4> player{0, 0, 0, 1};
    const std::array<float, 4> at30{30, 0, 0, 1};
    EXPECT_FALSE(state.in_engage_range(settings, {1, 0, 0, 1}, player));  // not in combat
    state.in_combat = true;
    EXPECT_FALSE(state.in_engage_range(settings, at30, player));
    EXPECT_TRUE(state.in_engage_range(settings, {0, 0, 24, 1}, player));
    state.engaged = true;
    // The same distance of 30 gives no when not yet engaged and yes once engaged, which stops a
    // partner near the limit from flickering between the two. Past 40 even an engaged partner lets
    // go.
    EXPECT_TRUE(state.in_engage_range(settings, at30, player));
    EXPECT_FALSE(state.in_engage_range(settings, {40.01f, 0, 0, 1}, player));
}

}  // namespace
}  // namespace coop_combat_state_test
