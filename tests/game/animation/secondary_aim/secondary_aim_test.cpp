/*
 * Runs solve_secondary_aim on small hand-made poses and checks the result, the carried-over
 * SecondaryAimState and the SecondaryAimTarget against worked values. The helpers build a 15-node
 * skeleton, an input for a chosen state_b and a target point at a given angle. A test then makes a
 * fresh state, changes the few fields it is about, and solves once or several times, since
 * smoothing, timers and pending kicks live in the state between calls. Recoil tests call
 * set_recoil_kick before the solve and count random draws through a shared counter.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "aim_arithmetic.h"
#include "error_text.h"
#include "secondary_aim.h"

namespace tovik::secondary_aim_test {
namespace {

using test::error_of;

// Identity matrices stacked along z: element 14 is the z translation, so node 14 sits at about
// 1.4. point_at uses that same height, which leaves a pure turn about z between node and target.
std::vector<Matrix16> skeleton(std::size_t count) {
    std::vector<Matrix16> nodes(count, kIdentityMatrix16);
    for (std::size_t i = 0; i < count; ++i) nodes[i][14] = 0.1f * static_cast<float>(i);
    return nodes;
}

// A fixed sequence of draws that counts how often it was called.
struct CountingRandom {
    // A pointer, so that copies of the functor share one count. The count is also the position in
    // the draw sequence, which starts again after five draws.
    int* calls;
    std::int32_t operator()() const {
        static constexpr std::int32_t draws[] = {123456789, -987654321, 55555555, -1, 7};
        return draws[(*calls)++ % 5];
    }
};

// Leaves the random source unset, so a solve with a kick pending fails unless the test supplies
// one.
SecondaryAimInput aiming_input(const std::vector<Matrix16>& nodes, std::uint8_t state_b) {
    SecondaryAimInput input;
    input.state_a = 0;
    input.state_b = state_b;
    input.dt = 1.0f / 30.0f;
    input.nodes = nodes;
    input.aim_origin = {0, 0, 1.5f, 1};
    return input;
}

// A point 100 units away, `degrees` about z from the actor's forward (+y).
Float4 point_at(float degrees) {
    // Positive angles turn from +y towards -x: 90 degrees gives about (-100, 0, 1.4).
    const double a = degrees * std::numbers::pi / 180.0;
    return {static_cast<float>(-100.0 * std::sin(a)), static_cast<float>(100.0 * std::cos(a)), 1.4f,
            1.0f};
}

// Takes |w| because q and -q are the same rotation, so the answer lies in 0 to 180 and carries no
// side. A turn of 200 degrees reads as 160; tests that care about the side use the heading
// instead.
float angle_degrees(const Float4& q) {
    return static_cast<float>(2.0 * std::acos(std::fabs(double(q[3]))) * 180.0 / std::numbers::pi);
}

// Stricter than == for floats: 0.0 and -0.0 differ here, while a NaN matches itself if its bits
// are the same. It suits only trivially copyable types without padding, whose bytes would be
// arbitrary.
template <typename T>
bool same_bytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Compares selected fields bit for bit, then the states with their own operator==, so a change of
// zero sign or NaN bits in the listed fields is noticed too.
bool same_state(const SecondaryAimState& a, const SecondaryAimState& b) {
    return same_bytes(a.smoothed_rotation, b.smoothed_rotation) &&
           same_bytes(a.previous_relative, b.previous_relative) &&
           same_bytes(a.aim_curve.current, b.aim_curve.current) &&
           same_bytes(a.aim_curve.velocity, b.aim_curve.velocity) &&
           same_bytes(a.kick_curve.current, b.kick_curve.current) &&
           same_bytes(a.layers[0].position_curve.value, b.layers[0].position_curve.value) &&
           same_bytes(a.back_timer, b.back_timer) && same_bytes(a.follower_slow, b.follower_slow) &&
           same_bytes(a.kick_strength, b.kick_strength) && a.settled == b.settled &&
           a.settled_before == b.settled_before && a == b;
}

TEST(SecondaryAim, RefusesBadInputWithItsMessages) {
    const auto nodes = skeleton(15);
    const auto short_nodes = skeleton(14);
    struct Case {
        SecondaryAimInput input;
        std::int8_t layer_node;
        const char* message;
    };
    SecondaryAimInput zero_dt = aiming_input(nodes, 2);
    zero_dt.dt = 0.0f;
    SecondaryAimInput state_a = aiming_input(nodes, 2);
    state_a.state_a = 25;
    // Each row spoils one thing and leaves the rest usable, so the message can only come from that
    // check. With 15 nodes the valid layer indices are 0 to 14; -2 and 15 lie just beyond what is
    // accepted, since -1 serves as the harmless value in the other rows.
    const Case cases[] = {
        {zero_dt, -1, "Secondary aim: dt must be positive"},
        {aiming_input(short_nodes, 2), -1,
         "Secondary aim: the aim solve reads node 0xe: fewer than 15 nodes"},
        {state_a, -1, "Secondary aim: secondary state outside the 0049f790 table"},
        {aiming_input(nodes, 25), -1, "Secondary aim: secondary state outside the 0049f790 table"},
        {aiming_input(nodes, 2), -2, "Secondary aim: layer node outside the node collection"},
        {aiming_input(nodes, 2), 15, "Secondary aim: layer node outside the node collection"},
    };
    for (const Case& c : cases) {
        // A fresh state for each case keeps one row from affecting the next.
        SecondaryAimState state = make_secondary_animation_state();
        state.layers[1].node = c.layer_node;
        SecondaryAimTarget target;
        EXPECT_EQ(error_of([&] { solve_secondary_aim(state, target, c.input); }), c.message);
    }
}

TEST(SecondaryAim, AFailingSolveLeavesStateAndTargetAsTheyWere) {
    const auto nodes = skeleton(15);
    SecondaryAimState state = make_secondary_animation_state();
    SecondaryAimTarget target;
    target.point = point_at(120.0f);
    target.carried = {1, 2, 3};
    int calls = 0;
    SecondaryAimInput input = aiming_input(nodes, 2);
    input.random = CountingRandom{&calls};
    set_recoil_kick(state, 3.0f, 12.0f);
    // The first solve uses up the kick and the rest move the smoothing on, so the state compared
    // later is well away from its starting values. The assertion after the loop guards this:
    // restoring a default state would otherwise pass unnoticed.
    for (int i = 0; i < 4; ++i) solve_secondary_aim(state, target, input);
    ASSERT_GT(state.back_timer + std::fabs(state.smoothed_rotation[2]), 0.0f);
    // Inactive states would rewrite the target; the missing random source
    // fails only once the kick curve runs, after everything else changed.
    set_recoil_kick(state, 2.0f, 10.0f);
    const SecondaryAimState state_before = state;
    const SecondaryAimTarget target_before = target;
    SecondaryAimInput failing = aiming_input(nodes, 0);
    EXPECT_EQ(error_of([&] { solve_secondary_aim(state, target, failing); }),
              "Secondary aim: the recoil kick needs the game RNG (00127dd0)");
    EXPECT_TRUE(same_state(state, state_before));
    EXPECT_TRUE(same_bytes(target.point, target_before.point));
    EXPECT_EQ(target.valid, target_before.valid);
    EXPECT_EQ(target.carried, target_before.carried);
}

TEST(SecondaryAim, WithoutAPendingKickTheRandomSourceIsNeverCalled) {
    const auto nodes = skeleton(15);
    SecondaryAimState state = make_secondary_animation_state();
    SecondaryAimTarget target;
    target.point = point_at(10.0f);
    SecondaryAimInput input = aiming_input(nodes, 2);
    // Two halves of one rule: a missing random source is no error while no kick is pending, and a
    // source that is present is not drawn from.
    EXPECT_EQ(error_of([&] { solve_secondary_aim(state, target, input); }), "");
    int calls = 0;
    input.random = CountingRandom{&calls};
    solve_secondary_aim(state, target, input);
    EXPECT_EQ(calls, 0);
}

TEST(SecondaryAim, KickSetterBlends) {
    struct Case {
        float amount, blend, result;
    };
    // The setter returns the blend before its upper limit but stores it cut to 1: amount 40
    // returns 1.26194 and leaves kick_blend at 1. Small and negative amounts give 0 in both
    // places.
    for (const Case c : {Case{4.0f, 0.0f, 0.0f}, Case{20.0f, 0.90139f, 0.90139f},
                         Case{40.0f, 1.0f, 1.26194f}, Case{-3.0f, 0.0f, 0.0f}}) {
        SecondaryAimState state = make_secondary_animation_state();
        // Starts from a value no case expects, so a setter that skipped the write for a zero blend
        // would be caught. The strength is stored whatever the blend.
        state.kick_blend = 0.5f;
        EXPECT_NEAR(set_recoil_kick(state, 2.5f, c.amount), c.result, 1e-5f) << c.amount;
        EXPECT_NEAR(state.kick_blend, c.blend, 1e-5f) << c.amount;
        EXPECT_EQ(state.kick_strength, 2.5f);
    }
}

TEST(SecondaryAim, ADtOfAFrameAndAHalfRunsThreeKickStepsAndKicksOnlyInTheFirst) {
    const auto nodes = skeleton(15);
    SecondaryAimState state = make_secondary_animation_state();
    set_recoil_kick(state, 4.0f, 20.0f);
    SecondaryAimTarget target;
    target.point = point_at(30.0f);
    int calls = 0;
    SecondaryAimInput input = aiming_input(nodes, 2);
    input.dt = 0.05f;
    input.random = CountingRandom{&calls};

    // The kick curve by hand: one kicked step of 1/60 s, then two springing
    // back (the last one the rest of the 0.05 s).
    SecondaryAimState by_hand = state;
    // The comparison at the end is exact and covers the whole curve, so the damping has to be set
    // here and each operation must follow the solver's order, through the same aim_ helpers.
    CameraCurve kick = by_hand.kick_curve;
    kick.damping = 5.0f;
    int hand_calls = 0;
    // The last step is what remains after two subtractions, not a third literal, so that its
    // rounding matches the solver's.
    const float steps[] = {0.016666668f, 0.016666668f,
                           aim_sub(aim_sub(0.05f, 0.016666668f), 0.016666668f)};
    for (int i = 0; i < 3; ++i) {
        Float4 k = kick.current;
        // The first call spends the pending kick in by_hand, so later calls return false. The
        // functor is rebuilt on each pass, but hand_calls carries the draw position on.
        const bool kicked = apply_recoil_kick(by_hand, k, CountingRandom{&hand_calls});
        EXPECT_EQ(kicked, i == 0);
        // For a blend of 0.90139, the value amount 20 gives, the kicked duration is 0.02 + 0.0442,
        // about 0.0642, and the return duration 0.05 + 0.15 * 0.0986, about 0.0648.
        kick.restart(kicked ? aim_add(0.02f, aim_mul(by_hand.kick_blend, 0.049f))
                            : aim_add(0.05f, aim_mul(0.15f, aim_sub(1.0f, by_hand.kick_blend))));
        // Negating x, y and z gives the inverse rotation, so an unkicked step heads for the
        // opposite side of where the curve stands.
        kick.target = kicked ? k : Float4{-k[0], -k[1], -k[2], k[3]};
        kick.step(steps[i], aim_divide(1.0f, steps[i]));
    }

    const SecondaryAimResult result = solve_secondary_aim(state, target, input);
    // Three draws for the whole solve, not three per step: only the kicked step draws.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(state.kick_strength, 0.0f);
    EXPECT_EQ(state.kick_curve, kick);
    EXPECT_NE(state.kick_curve.current, kAimIdentity);
    // The body carries the kick curve's rotation.
    EXPECT_NE(result.body, result.aim);
}

TEST(SecondaryAim, StateLimitsTheAimAngle) {
    const auto nodes = skeleton(15);
    struct Case {
        std::uint8_t state_b;
        float degrees;
        float limited;
        bool clamped;
    };
    // The limit depends on state_b: 135 degrees for 10, 178 for 2 and 130 for 23. An angle below
    // it passes through unchanged and unclamped, as 150 does in state 2.
    const Case cases[] = {
        {10, 150.0f, 135.0f, true}, {2, 150.0f, 150.0f, false},  {2, 179.0f, 178.0f, true},
        {23, 150.0f, 130.0f, true}, {10, 120.0f, 120.0f, false},
    };
    for (const Case& c : cases) {
        SecondaryAimState state = make_secondary_animation_state();
        SecondaryAimTarget target;
        target.point = point_at(c.degrees);
        // One solve on a fresh state already gives the full limited angle, so no smoothing has to
        // be waited out.
        const SecondaryAimResult r =
            solve_secondary_aim(state, target, aiming_input(nodes, c.state_b));
        EXPECT_EQ(r.clamped, c.clamped) << int(c.state_b) << " " << c.degrees;
        EXPECT_NEAR(angle_degrees(r.aim), c.limited, 0.05f) << int(c.state_b) << " " << c.degrees;
        EXPECT_NEAR(std::fabs(r.heading) * 180.0f / std::numbers::pi_v<float>, c.limited, 0.05f);
        EXPECT_EQ(target.valid, 0);
    }
}

TEST(SecondaryAim, InactiveStatesAimAtAPoint2000UnitsAlongTheAim) {
    const auto nodes = skeleton(15);
    SecondaryAimState state = make_secondary_animation_state();
    SecondaryAimTarget target;
    // A start value far from the expected point, so that it shows whether the solve rewrote it.
    target.point = {5, 5, 5, 1};
    SecondaryAimInput input = aiming_input(nodes, 14);
    input.state_a = 0;
    // A quarter turn about z: the aim's y axis points along -x.
    input.aim_rotation = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};
    input.aim_origin = {1, 2, 3, 1};
    solve_secondary_aim(state, target, input);
    EXPECT_EQ(target.valid, 1);
    // Origin x 1 minus 2000 gives -1999; y and z stay at the origin's 2 and 3.
    EXPECT_NEAR(target.point[0], -1999.0f, 1e-3f);
    EXPECT_NEAR(target.point[1], 2.0f, 1e-3f);
    EXPECT_EQ(target.point[2], 3.0f);
    EXPECT_EQ(state.aim_curve.remaining, 0.0f);
    EXPECT_EQ(state.aim_curve.segment.duration, 0.0f);
    EXPECT_EQ(state.kick_curve.target, kAimIdentity);
    EXPECT_EQ(state.kick_curve.segment.duration, 0.15f);
}

TEST(SecondaryAim, LayersFollowTheirNodes) {
    auto nodes = skeleton(15);
    nodes[3][12] = 1;
    nodes[3][13] = 2;
    nodes[3][14] = 3;
    SecondaryAimState state = make_secondary_animation_state();
    state.layers[0].node = 3;
    state.layers[0].position_offset = {0, 0, 1, 1};
    state.layers[1].rotation_offset = {0, 0, 1, 0};
    SecondaryAimTarget target;
    target.point = point_at(0.0f);
    solve_secondary_aim(state, target, aiming_input(nodes, 2));
    // Node translation (1, 2, 3) plus the offset (0, 0, 1) gives (1, 2, 4). Exact comparison holds
    // because these small whole numbers add without rounding.
    EXPECT_EQ(state.layers[0].position_curve.value, (Float4{1, 2, 4, 1}));
    EXPECT_EQ(state.layers[0].rotation_curve.current, kAimIdentity);
    EXPECT_EQ(state.layers[1].rotation_curve.current, (Float4{0, 0, 1, 0}));
    EXPECT_TRUE(state.settled);
    EXPECT_FALSE(state.settled_before);
    // The followers stay at the goal.
    EXPECT_EQ(state.follower_slow, 1.0f);
    EXPECT_EQ(state.follower_fast, 1.0f);
}

TEST(SecondaryAim, RearAimKeepsItsDirectionForAQuarterSecondThenFlips) {
    const auto nodes = skeleton(15);
    SecondaryAimState state = make_secondary_animation_state();
    // Smoothed at 170 degrees; the target at 200 degrees lies past the rear
    // on the same side (T.w about -0.17).
    const float half = 85.0f * std::numbers::pi_v<float> / 180.0f;
    // A quaternion holds half the angle, hence 85 degrees for a turn of 170.
    state.smoothed_rotation = {0, 0, std::sin(half), std::cos(half)};
    SecondaryAimTarget target;
    target.point = point_at(200.0f);
    SecondaryAimInput input = aiming_input(nodes, 2);
    input.dt = 0.1f;
    struct Step {
        float timer;
        bool clamped;
    };
    // The third solve ends with the timer at 0.3, already past a quarter second, and is still
    // held. The flip comes in the next solve, the first to begin with the timer past that mark.
    const Step expected[] = {{0.1f, true}, {0.2f, true}, {0.3f, true}, {0.4f, false}};
    float first_heading = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const SecondaryAimResult r = solve_secondary_aim(state, target, input);
        EXPECT_NEAR(state.back_timer, expected[i].timer, 1e-6f) << i;
        EXPECT_EQ(r.clamped, expected[i].clamped) << i;
        if (i == 0) first_heading = r.heading;
        // Held at the 178-degree limit on its side, then flipped to the
        // short way round.
        const float degrees = r.heading * 180.0f / std::numbers::pi_v<float>;
        EXPECT_NEAR(std::fabs(degrees), i < 3 ? 178.0f : 160.0f, 0.05f) << i;
        if (i == 3) {
            // 200 degrees one way is 160 the other, so the heading must change sign as well as
            // size. At 160 it is inside the 178-degree limit and no longer clamped.
            EXPECT_LT(r.heading * first_heading, 0.0f);
        }
    }
    // Back in front, the timer starts over.
    target.point = point_at(20.0f);
    solve_secondary_aim(state, target, input);
    EXPECT_EQ(state.back_timer, 0.0f);
}

}  // namespace
}  // namespace tovik::secondary_aim_test
