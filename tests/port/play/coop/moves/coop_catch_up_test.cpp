/*
 * These tests cover how a lagging partner is noticed and where it may be put back. A timer runs
 * while the partner is far from the player and makes no progress, a trail of the player's places
 * is sampled at intervals, and both graph nodes and trail places are offered as spots to catch up
 * at. All of it lives in one state object that the tests step call by call, with frame times and
 * frame numbers chosen so that each limit is hit exactly. The final test clears that state along
 * with the follow, box trip and combat states.
 */
#include "coop_catch_up.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "coop_box_trip.h"
#include "coop_combat_state.h"
#include "coop_fixture.h"
#include "coop_follow.h"
#include "error_text.h"

namespace coop_catch_up_test {
namespace {

using tovik::CoopCatchUpSettings;
using tovik::CoopCatchUpState;
using tovik::CoopPoint;
using tovik::test::coop_graph;
using tovik::test::coop_nav;
using tovik::test::error_of;

// At the origin, so a partner's coordinates can be read directly as its offset from the player.
const CoopPoint kPlayer{0, 0, 0, 1};

// Steps the test `calls` times with the partner at `at`; answers the last.
bool run_due(CoopCatchUpState& state, const CoopPoint& at, int calls, float frame_time = 0.5f) {
    const CoopCatchUpSettings settings;
    bool answer = false;
    for (int i = 0; i < calls; ++i) answer = state.due(settings, at, kPlayer, 3.0f, frame_time, false);
    return answer;
}

TEST(CoopCatchUpDue, JitterInPlaceForTheDueTimeTriggers) {
    CoopCatchUpState state;
    // The first call starts timing; twenty more of 0.5 s make 10.0 s.
    EXPECT_FALSE(run_due(state, {13, 0, 0, 1}, 20));
    EXPECT_TRUE(state.tracking);
    // The call that starts the timing adds no time, so 20 calls count 19 steps of 0.5 s.
    EXPECT_FLOAT_EQ(state.elapsed, 9.5f);
    EXPECT_TRUE(run_due(state, {13.5f, 0.5f, 0, 1}, 1));  // jitter within 2.0
    EXPECT_TRUE(run_due(state, {13, 0, 0, 1}, 1));        // stays due
}

TEST(CoopCatchUpDue, ProgressRestartsTheTimer) {
    // 2.5 nearer: the timer starts again from the new place.
    CoopCatchUpState walking;
    // Fifteen calls give 14 steps of 0.5 s, or 7.0 s, so there is real time on the timer for the
    // restart to clear.
    run_due(walking, {15.5f, 0, 0, 1}, 15);
    EXPECT_GT(walking.elapsed, 6.0f);
    EXPECT_FALSE(run_due(walking, {13, 0, 0, 1}, 1));
    // The call that restarts the timer doesn't count its own frame time either.
    EXPECT_FLOAT_EQ(walking.elapsed, 0.0f);
    EXPECT_FLOAT_EQ(walking.start_position[0], 13.0f);
    // Moving more than 2.0 sideways without getting nearer restarts it too.
    run_due(walking, {13, 0, 0, 1}, 10);
    // The new place is about 13.24 from the player, farther than before, so the restart comes from
    // the 2.5 moved and not from getting nearer.
    EXPECT_FALSE(run_due(walking, {13, 2.5f, 0, 1}, 1));
    EXPECT_FLOAT_EQ(walking.elapsed, 0.0f);
}

TEST(CoopCatchUpDue, NearOrSuppressedNeverLags) {
    struct Case {
        const char* name;
        CoopPoint partner;
        bool suppressed;
        bool lags;
    };
    // Both limits are inclusive: 12.0 across and 3.0 in height still count as near, and passing
    // either one is enough to lag.
    const Case cases[] = {
        {"exactly 12.0 away and 3.0 below", {12, 0, -3, 1}, false, false},
        {"12.0 away and 3.01 below", {12, 0, -3.01f, 1}, false, true},
        {"12.01 away", {12.01f, 0, 0, 1}, false, true},
        {"far but suppressed", {40, 0, 0, 1}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoopCatchUpState state;
        const CoopCatchUpSettings settings;
        bool answer = false;
        // Forty calls make 19.5 s, well past the 10.0 s due time, so a false answer means the
        // timer never ran rather than that it was still short.
        for (int i = 0; i < 40; ++i) {
            answer = state.due(settings, c.partner, kPlayer, 3.0f, 0.5f, c.suppressed);
        }
        EXPECT_EQ(answer, c.lags);
        EXPECT_EQ(state.tracking, c.lags);
    }
    // Suppression mid-lag stops the timing.
    CoopCatchUpState state;
    // By now 14.5 s have passed and the partner is already due; suppression overrides even that
    // and discards the time.
    run_due(state, {40, 0, 0, 1}, 30);
    EXPECT_FALSE(state.due({}, {40, 0, 0, 1}, kPlayer, 3.0f, 0.5f, true));
    EXPECT_FALSE(state.tracking);
    EXPECT_FLOAT_EQ(state.elapsed, 0.0f);
}

TEST(CoopCatchUpDue, NonPositiveFrameTimeIsRefused) {
    // NaN compares false with everything, so a plain "not above zero is an error" test catches it
    // where "zero or less" would let it through. The partner is far enough away to start the
    // timing, so tracking staying false shows that the check comes before any change of state.
    for (const float t : {0.0f, -0.1f, std::numeric_limits<float>::quiet_NaN()}) {
        CoopCatchUpState state;
        EXPECT_EQ(error_of([&] { state.due({}, {40, 0, 0, 1}, kPlayer, 3.0f, t, false); }),
                  "Coop partner catch-up: the frame time must be positive");
        EXPECT_FALSE(state.tracking);
    }
}

TEST(CoopCatchUpTrail, SamplesEveryIntervalAndSkipsStandingStill) {
    const CoopCatchUpSettings settings;
    CoopCatchUpState still;
    for (std::uint32_t f = 0; f < 100; ++f) still.record_trail(settings, {5, 5, 1, 1}, f, true);
    ASSERT_EQ(still.trail.size(), 1u);
    // The schedule moves on even when a sample is skipped as standing still: the samples at frames
    // 10 to 90 stored nothing, yet each pushed the next one back by 10.
    EXPECT_EQ(still.next_trail_frame, 100u);

    CoopCatchUpState walking;
    for (std::uint32_t f = 0; f < 100; ++f) {
        walking.record_trail(settings, {0.3f * static_cast<float>(f), 0, 0, 1}, f, true);
    }
    // Samples fall on frames 0, 10 and so on to 90, each 3.0 farther along x than the last.
    ASSERT_EQ(walking.trail.size(), 10u);
    EXPECT_FLOAT_EQ(walking.trail[1][0], 3.0f);  // frame 10

    // Not recordable: nothing, and the next sample frame does not move.
    CoopCatchUpState airborne;
    airborne.record_trail(settings, {0, 0, 0, 1}, 5, false);
    EXPECT_TRUE(airborne.trail.empty());
    EXPECT_EQ(airborne.next_trail_frame, 0u);

    // A rise of 0.5 is a new point even in place.
    still.record_trail(settings, {5, 5, 1.5f, 1}, 200, true);
    EXPECT_EQ(still.trail.size(), 2u);
}

TEST(CoopCatchUpTrail, ThePointPastTheLengthPushesOutTheOldest) {
    const CoopCatchUpSettings settings;
    CoopCatchUpState state;
    // One point more than the trail holds, each far enough from the last and late enough to be
    // stored. The point at x = 0 drops out and the last is 192 * 2.0 = 384.
    for (std::uint32_t i = 0; i < 193; ++i) {
        state.record_trail(settings, {2.0f * static_cast<float>(i), 0, 0, 1}, i * 10, true);
    }
    ASSERT_EQ(state.trail.size(), 192u);
    EXPECT_FLOAT_EQ(state.trail.front()[0], 2.0f);
    EXPECT_FLOAT_EQ(state.trail.back()[0], 384.0f);
}

TEST(CoopCatchUpPlaces, NodesByDistanceInGraphOrderThenTrailNewestFirst) {
    auto not_nav = coop_nav(5, 0, 0, 1);
    not_nav.flags = 0;
    auto no_links = coop_nav(5, 1, 0, 1);
    no_links.links.clear();
    const auto graph = coop_graph({
        coop_nav(0, 8, 0, 1),    // 0: 8.0
        coop_nav(6, 0, 0, 0),    // 1: 6.0
        coop_nav(-8, 0, 0, 0),   // 2: 8.0, after 0 on the tie
        coop_nav(3.9f, 0, 0, 0), // 3: inside the band's hole
        coop_nav(12.5f, 0, 0, 0),// 4: beyond it
        coop_nav(0, 5, 3.5f, 0), // 5: too high
        not_nav,                 // 6
        no_links,                // 7
        coop_nav(0, -7, 0, 0),   // 8: refused by the node test
    });
    CoopCatchUpState state;
    // The trail is stored oldest first. Its newest place is too high and the one at x = 20 is too
    // far, which leaves two.
    state.trail = {{5, 5, 0, 1}, {20, 0, 0, 1}, {0, 10, 1, 1}, {4, 0, 5, 1}};
    int tested = 0;
    const auto places = tovik::coop_catch_up_places(
        state, CoopCatchUpSettings{}, graph, kPlayer, 3.0f, [&](const CoopPoint& at) {
            ++tested;
            return at[1] != -7.0f;
        });
    // Nodes come before trail places whatever their distance. Within the trail age decides: (0,
    // 10, 1) is 10.0 away in plan but newer than (5, 5, 0) at about 7.07, so it goes first.
    const std::vector<CoopPoint> expected{
        {6, 0, 0, 1}, {0, 8, 0, 1}, {-8, 0, 0, 1}, {0, 10, 1, 1}, {5, 5, 0, 1}};
    EXPECT_EQ(places, expected);
    EXPECT_EQ(tested, 4);  // the nodes in the band only; never the trail

    // An empty test passes every node.
    EXPECT_EQ(tovik::coop_catch_up_places(state, {}, graph, kPlayer, 3.0f, {}).size(), 6u);
}

TEST(CoopCatchUpReset, KeepsOnlyTheCounts) {
    // Fields are first given values other than their reset ones, so that a field the reset misses
    // shows up as a failure.
    tovik::CoopFollowState follow;
    follow.target_node = 4;
    follow.next_decision_frame = 90;
    follow.boost_valid = true;
    follow.previous_valid = true;
    tovik::CoopBoxTrip trip;
    trip.active = true;
    trip.route_node = 3;
    trip.excluded = true;
    trip.excluded_box = 7;
    CoopCatchUpState catch_up;
    catch_up.tracking = true;
    catch_up.elapsed = 4;
    catch_up.best_distance = 20;
    catch_up.start_position = {1, 2, 3, 1};
    catch_up.trail = {{1, 1, 1, 1}};
    catch_up.next_trail_frame = 70;
    catch_up.count = 3;
    tovik::CoopCombatState combat;
    combat.in_combat = combat.engaged = combat.fighting = combat.fired_first = combat.may_fire = true;
    combat.combat_clock = combat.fire_clock = 2;
    combat.engagement_count = 5;

    tovik::coop_partner_reset_states(follow, trip, catch_up, combat);
    // No node is -1, since 0 is a valid index.
    EXPECT_EQ(follow.target_node, -1);
    EXPECT_EQ(follow.next_decision_frame, 0u);
    EXPECT_FALSE(follow.boost_valid || follow.previous_valid);
    EXPECT_FALSE(trip.active || trip.excluded);
    EXPECT_EQ(trip.route_node, -1);
    EXPECT_FALSE(catch_up.tracking);
    EXPECT_EQ(catch_up.elapsed, 0.0f);
    EXPECT_EQ(catch_up.best_distance, 0.0f);
    // The fourth component goes to 0 as well, unlike the 1 that the places in these tests carry.
    EXPECT_EQ(catch_up.start_position, (CoopPoint{0, 0, 0, 0}));
    EXPECT_TRUE(catch_up.trail.empty());
    EXPECT_EQ(catch_up.next_trail_frame, 0u);
    EXPECT_EQ(catch_up.count, 3);
    EXPECT_FALSE(combat.in_combat || combat.engaged || combat.fighting || combat.fired_first ||
                 combat.may_fire);
    EXPECT_EQ(combat.combat_clock + combat.fire_clock, 0.0f);
    EXPECT_EQ(combat.engagement_count, 5);
}

}  // namespace
}  // namespace coop_catch_up_test
