/*
 * Checks the path from a tuning file through a navigation plan to the host that carries it out.
 * read_navigation_tuning() yields three distances, compute_navigation_plan() turns them and one
 * ActorNavigationInput into speed, turn rate and ladder codes, and run_actor_navigation() reads
 * the input from the host and delivers the result. Values must be finite and either normal or
 * zero; denormals, infinities and NaN are refused by message. The tables vary one input at a time
 * around walker(), so a failing row points at one rule.
 */
#include "actor_navigation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "error_text.h"
#include "navigation_tuning_golden.h"

namespace tovik::actor_navigation_test {

using test::error_of;

// A stream whose device fails half-way.
class FailingBuffer : public std::streambuf {
protected:
    // The first call hands out five characters and the second throws. An istream turns such an
    // exception into its bad state, which the reader has to tell apart from a file that is merely
    // short.
    int_type underflow() override {
        if (served_) throw std::runtime_error("device gone");
        served_ = true;
        setg(text_, text_, text_ + 5);
        return traits_type::to_int_type(text_[0]);
    }

private:
    char text_[6] = "TOVIK";
    bool served_ = false;
};


// The navigation's check passes exactly the values the classification calls
// normal or zero: every exponent with fractions at both ends, both signs.
TEST(NavigationArithmetic, TheCheckPassesNormalAndZeroValuesOnly) {
    for (std::uint32_t exponent = 0; exponent < 256; ++exponent) {
        // With exponent 0, fraction 0 is zero and the others are denormal; with exponent 255,
        // fraction 0 is an infinity and the others are NaN. In between, every value is normal.
        for (std::uint32_t fraction : {0u, 1u, 0x400000u, 0x7FFFFFu}) {
            for (std::uint32_t sign : {0u, 0x80000000u}) {
                // Built from raw bits, because arithmetic could round or flush the very values
                // under test.
                const float x = std::bit_cast<float>(sign | (exponent << 23) | fraction);
                const int kind = std::fpclassify(x);
                const bool passes = kind == FP_NORMAL || kind == FP_ZERO;
                EXPECT_EQ(test::error_of([&] { nav_check(x); }).empty(), passes)
                    << exponent << ' ' << fraction << ' ' << sign;
            }
        }
    }
}

TEST(ActorNavigation, TuningFileWrittenByTheBuilderReadsBack) {
    std::istringstream golden(kNavigationTuningGolden);
    const NavigationTuning tuning = read_navigation_tuning(golden);
    EXPECT_EQ(tuning.ladder_height_offset, 2.0f);
    EXPECT_EQ(tuning.ladder_stop_distance, 0.5f);
    EXPECT_EQ(tuning.speed_distance, 300.0f);

    // The three numbers stand in field order: ladder height offset, ladder stop distance, speed
    // distance. A stop distance of 0 is allowed, while a speed distance of 0 is refused in the
    // next test.
    std::istringstream plain("TOVIK_NAVIGATION_TUNING 1\n0.5 0 2\n");
    const NavigationTuning read = read_navigation_tuning(plain);
    EXPECT_EQ(read.ladder_height_offset, 0.5f);
    EXPECT_EQ(read.ladder_stop_distance, 0.0f);
    EXPECT_EQ(read.speed_distance, 2.0f);
}

TEST(ActorNavigation, MalformedTuningFiles) {
    // Has no final newline, so the padding below brings the text to an exact length.
    const std::string kShort = "TOVIK_NAVIGATION_TUNING 1\n0.5 0 2";
    // A word in place of a number counts as a bad header, while a number that can be read but lies
    // outside the float domain gets the domain message. Padding to 513 characters breaks the size
    // limit even though the excess is only blanks.
    const struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"TOVIK_NAVIGATION_TUNING 1\n0.5 0 0\n", "Invalid navigation distance tuning"},
        {"TOVIK_NAVIGATION_TUNING 1\n0.5 -1 2\n", "Invalid navigation distance tuning"},
        {"TOVIK_NAVIGATION_TUNING 1\n0.5 0 2\nmore\n", "Trailing navigation tuning data"},
        {kShort + std::string(513 - kShort.size(), ' '),
         "Navigation tuning exceeds bounded extent"},
        {"TOVIK_NAVIGATION_TUNING 2\n0.5 0 2\n", "Invalid navigation tuning header"},
        {"TOVIK_NAVIGATION 1\n0.5 0 2\n", "Invalid navigation tuning header"},
        {"TOVIK_NAVIGATION_TUNING 1\n0.5 0\n", "Invalid navigation tuning header"},
        {"TOVIK_NAVIGATION_TUNING 1\n0.5 zero 2\n", "Invalid navigation tuning header"},
        {"TOVIK_NAVIGATION_TUNING 1\n0.5 0 2x\n", "Invalid navigation tuning header"},
        {"", "Invalid navigation tuning header"},
        // A denormal, an infinity and a number beyond the float range.
        {"TOVIK_NAVIGATION_TUNING 1\n1e-40 0 2\n",
         "Actor navigation value outside finite normal-or-zero domain"},
        {"TOVIK_NAVIGATION_TUNING 1\n0.5 inf 2\n",
         "Actor navigation value outside finite normal-or-zero domain"},
        {"TOVIK_NAVIGATION_TUNING 1\n0.5 0 1e39\n",
         "Actor navigation value outside finite normal-or-zero domain"},
        // Checks run in field order: the bad distance before the bad speed.
        {"TOVIK_NAVIGATION_TUNING 1\n0.5 -1 nan\n", "Invalid navigation distance tuning"},
    };
    for (const Case& c : cases) {
        std::istringstream stream(c.text);
        EXPECT_EQ(error_of([&] { read_navigation_tuning(stream); }), c.message) << c.text;
    }
    // Exactly 512 characters still read.
    std::istringstream full(kShort + std::string(512 - kShort.size(), ' '));
    EXPECT_EQ(read_navigation_tuning(full).speed_distance, 2.0f);

    FailingBuffer buffer;
    std::istream failing(&buffer);
    EXPECT_EQ(error_of([&] { read_navigation_tuning(failing); }), "Navigation tuning read failed");
}

// An enabled, active actor with the default position and orientation. The heading is the direction
// it should face, in radians, and is given apart from the goal.
ActorNavigationInput walker(std::uint32_t mode, float heading, const NavVector& goal) {
    ActorNavigationInput input;
    input.enabled = 1;
    input.active = 1;
    input.mode = mode;
    input.heading = heading;
    input.goal = goal;
    input.speed_limit = 1.0f;
    input.stance = 6;
    return input;
}

TEST(ActorNavigation, WalkingPlans) {
    // With a speed distance of 2, a goal 1.5 away gives 1.5 / 2 = 0.75 of the speed limit.
    const NavigationTuning tuning{0.5f, 0.0f, 2.0f};
    // One degree in radians.
    const float deg = 0.017453292f;
    const struct Case {
        const char* name;
        ActorNavigationInput input;
        std::uint8_t active, arrived;
        float speed;
        // The turn rate is twice the angle still to turn while walking and eight times in mode 28,
        // up to a limit of 4.1887903. At 90 degrees mode 28 would ask for 8 * 1.5708 = 12.57 and
        // is clamped. The speed drops with the angle too: half at 30 degrees, 0.001 at 70. Height
        // counts for arrival, so a goal 0.9 away is reached when it is 2.5 above but not when it
        // is 3 below.
        float turn_rate;
    } cases[] = {
        {"mode 3 is not planned", walker(3, 0, {0, 10, 0, 1}), 0, 0, 0.0f, 0.0f},
        {"goal 0.9 away", walker(0, 0, {0.9f, 0, 2.5f, 1}), 1, 1, 0.0f, 0.0f},
        {"goal 0.9 away but 3 below", walker(0, 0, {0.9f, 0, -3.0f, 1}), 1, 0, 0.0f, 0.0f},
        {"straight on, full speed", walker(0, 0, {0, 10, 0, 1}), 1, 0, 1.0f, 0.0f},
        {"near goal, slower", walker(2, 0, {0, 1.5f, 0, 1}), 1, 0, 0.75f, 0.0f},
        {"70 degrees off", walker(0, 70 * deg, {0, 10, 0, 1}), 1, 0, 0.001f, 2 * 70 * deg},
        {"30 degrees off", walker(0, 30 * deg, {0, 10, 0, 1}), 1, 0, 0.5f, 2 * 30 * deg},
        {"3 degrees standing", walker(0, 3 * deg, {0, 0.5f, 0, 1}), 1, 1, 0.0f, 0.0f},
        {"3 degrees standing in mode 28", walker(28, 3 * deg, {0, 0.5f, 0, 1}), 1, 1, 0.0f,
         8 * 3 * deg},
        // Standing at 45 degrees the turn eases by |a| / (pi / 2).
        {"45 degrees standing", walker(0, 45 * deg, {0, 0.5f, 0, 1}), 1, 1, 0.0f,
         2 * 45 * deg * (45 * deg * (1 / 1.5707964f))},
        {"turn clamped", walker(28, 90 * deg, {0, 0.5f, 0, 1}), 1, 1, 0.0f, 4.1887903f},
        // Facing its way to a trillionth of a radian, a walker turns no
        // more; a millionth still turns it.
        {"settled while walking", walker(0, 5e-13f, {0, 10, 0, 1}), 1, 0, 1.0f, 0.0f},
        {"settled in mode 28", walker(28, -5e-13f, {0, 0.5f, 0, 1}), 1, 1, 0.0f, 0.0f},
        {"a millionth off while walking", walker(0, 1e-6f, {0, 10, 0, 1}), 1, 0, 1.0f, 2e-6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ActorNavigationPlan plan = compute_navigation_plan(c.input, tuning);
        EXPECT_EQ(plan.active, c.active);
        EXPECT_EQ(plan.arrived, c.arrived);
        EXPECT_FLOAT_EQ(plan.speed, c.speed);
        // An absolute tolerance, because the settled rows expect a rate of 0, where a relative
        // comparison would allow no error at all.
        EXPECT_NEAR(plan.turn_rate, c.turn_rate, 1e-6f);
        EXPECT_EQ(plan.curve_time, 0.2f);
    }

    // Modes 7 and 8 walk straight at the goal in the actor's frame: a goal
    // on +x seen by an actor turned a quarter left lies straight behind it.
    ActorNavigationInput turned = walker(7, 0, {5, 0, 0, 1});
    turned.orientation = {0, 0, 0.70710677f, 0.70710677f};
    const ActorNavigationPlan straight = compute_navigation_plan(turned, tuning);
    // The direction keeps the length of 5 here, whereas the mode 21 plan below has a unit
    // direction.
    EXPECT_NEAR(straight.direction[0], 0.0f, 1e-6f);
    EXPECT_NEAR(straight.direction[1], -5.0f, 1e-5f);
    EXPECT_EQ(straight.speed, 1.0f);

    ActorNavigationInput faw = walker(21, 0, {0, -10, 0, 1});
    const ActorNavigationPlan backwards = compute_navigation_plan(faw, tuning);
    EXPECT_EQ(backwards.direction, (NavVector{0, -1, 0, 0}));
    EXPECT_EQ(backwards.turn_rate, 0.0f);  // it faces along the line, backwards

    ActorNavigationInput bad = walker(0, 0, {0, 1, 0, 1});
    // Positions are homogeneous, and a fourth component other than 1 is refused rather than
    // divided out.
    bad.position[3] = 0.5f;
    EXPECT_EQ(error_of([&] { compute_navigation_plan(bad, tuning); }),
              "Actor navigation requires affine world positions");
    bad = walker(0, 0, {0, 1, 0, 1});
    bad.further_flag = 1;
    bad.stance = 2;
    EXPECT_EQ(error_of([&] { compute_navigation_plan(bad, tuning); }),
              "Actor navigation equipment branch has no component");
    // 1e-39 is below the smallest normal float, so the goal itself fails the domain check.
    bad = walker(0, 0, {0, 1e-39f, 0, 1});
    EXPECT_EQ(error_of([&] { compute_navigation_plan(bad, tuning); }),
              "Actor navigation value outside finite normal-or-zero domain");
    bad = walker(0, 0, {0, 1, 0, 1});
    bad.speed_limit = -1.0f;
    EXPECT_EQ(error_of([&] { compute_navigation_plan(bad, tuning); }),
              "Invalid actor navigation speed tuning");
}

// A walker heading straight at a far goal, a little turned at first, whose
// orientation each frame takes the planned turn: the angle it has left shrinks
// by a factor each frame, and the walk goes on for a minute without any value
// of the plan leaving the checked domain.
TEST(ActorNavigation, AWalkStraightAtItsGoalSettlesWithoutUnderflow) {
    // The turn rate is twice the angle left, so each frame of 1/30 keeps 1 - 2/30, about 0.933 of
    // it. From 0.3 the angle passes a trillionth after some 380 frames, where the turn stops.
    // Without that stop it would become denormal after about 1250 frames, well inside the 1800 run
    // here, and the domain check would throw.
    const NavigationTuning tuning{0.5f, 0.0f, 2.0f};
    ActorNavigationInput input = walker(0, 0.0f, {0, 1000, 0, 1});
    float angle = 0.3f;
    const float dt = 1.0f / 30.0f;
    ActorNavigationPlan plan;
    for (int frame = 0; frame < 30 * 60; ++frame) {
        // A rotation by angle about z. The heading stays 0, so the planned turn has the opposite
        // sign and brings the angle back.
        input.orientation = {0.0f, 0.0f, std::sin(angle / 2), std::cos(angle / 2)};
        // Asserted and not merely expected, since the following frames build on this plan.
        ASSERT_NO_THROW(plan = compute_navigation_plan(input, tuning)) << "frame " << frame << " angle " << angle;
        angle += plan.turn_rate * dt;
    }
    EXPECT_LT(std::fabs(angle), 1e-11f);
    EXPECT_EQ(plan.turn_rate, 0.0f);
    EXPECT_FLOAT_EQ(plan.speed, 1.0f);
}

TEST(ActorNavigation, LadderPlans) {
    const NavigationTuning tuning{0.5f, 0.5f, 2.0f};
    ActorNavigationInput ladder = walker(16, 0, {0, 0, 10, 1});
    ladder.ladder_fallback = {0, 0, 4, 1};
    // Without anchor weights the fallback height counts, without the offset.
    ActorNavigationPlan plan = compute_navigation_plan(ladder, tuning);
    // The goal at height 10 lies above the fallback at 4, so the plan points straight up, with no
    // sideways part.
    EXPECT_EQ(plan.direction, (NavVector{0, 0, 1, 0}));
    EXPECT_EQ(plan.speed, 1.0f);
    EXPECT_EQ(plan.ladder_code, 32);
    EXPECT_EQ(plan.ladder_move, 1);
    EXPECT_EQ(plan.action_code, 32);
    EXPECT_EQ(plan.action_requested, 1);

    // Anchors at 2 and 4, weighted evenly: (2 + 4 * 0.5) - 2 * 0.5 - 0.5.
    ladder.ladder_weight_a = ladder.ladder_weight_b = 1.0f;
    ladder.ladder_anchor_a = {0, 0, 2, 1};
    ladder.ladder_anchor_b = {0, 0, 4, 1};
    // The anchors give 4 - 1 - 0.5 = 2.5, and a goal at 2 is 0.5 away. Being equal to the stop
    // distance already stops the climb.
    ladder.goal = {0, 0, 2.0f, 1};  // |f| equals the stop distance
    ladder.engaged = 1;
    // Stopping is not the same as arriving: the speed is 0 both times, but arrived is set only
    // with bit 13 in the state flags.
    for (const std::uint32_t flags : {0u, 1u << 13}) {
        ladder.state_flags = flags;
        plan = compute_navigation_plan(ladder, tuning);
        EXPECT_EQ(plan.speed, 0.0f);
        EXPECT_EQ(plan.arrived, flags != 0 ? 1 : 0);
        EXPECT_EQ(plan.ladder_code, 31);
        EXPECT_EQ(plan.action_requested, 0);
    }
    ladder.ladder_weight_b = -1.0f;
    EXPECT_EQ(error_of([&] { compute_navigation_plan(ladder, tuning); }),
              "Negative ladder anchor weight");
    // Put back to a valid weight, so that only the anchor is wrong in the next check.
    ladder.ladder_weight_b = 1.0f;
    ladder.ladder_anchor_b[3] = 0.0f;
    EXPECT_EQ(error_of([&] { compute_navigation_plan(ladder, tuning); }),
              "Actor navigation requires affine world positions");
    // Anchor b is still invalid here, so this message also shows that the stop distance is checked
    // before the anchors.
    EXPECT_EQ(error_of([&] {
                  compute_navigation_plan(ladder, NavigationTuning{0.5f, -1.0f, 2.0f});
              }),
              "Negative ladder stop distance");

    EXPECT_EQ(navigation_model_rate(1.0f, 2.0f), 3.5f);
    EXPECT_EQ(error_of([] {
                  nav_normalize3({0, 0, 0, 0});
              }),
              "Actor navigation cannot normalize a zero direction");
}

TEST(ActorNavigation, DriverHostContract) {
    const NavigationTuning tuning{0.5f, 0.0f, 2.0f};
    ActorNavigationInput input = walker(16, 0, {0, 0, 10, 1});
    // Holds the host calls in order; the plan has to come before the ladder start.
    std::vector<std::string> calls;
    ActorNavigationPlan delivered;
    float rate = 0.0f;
    ActorNavigationHost host;
    // Captures input by reference, so changes made to it further down reach the next run.
    host.read_input = [&] { return input; };
    host.deliver_plan = [&](const ActorNavigationPlan& plan) {
        delivered = plan;
        calls.push_back("plan");
    };

    // The plan asks for a ladder move, and the host has no callback yet to start one.
    EXPECT_EQ(error_of([&] { run_actor_navigation(host, tuning); }),
              "Ladder navigation delivery is unresolved");
    host.start_ladder_move = [&](std::uint8_t code) {
        calls.push_back("ladder " + std::to_string(code));
    };
    host.report_ladder_start = [&](bool value) { calls.push_back(value ? "start" : "no start"); };
    calls.clear();
    run_actor_navigation(host, tuning);
    EXPECT_EQ(calls, (std::vector<std::string>{"plan", "ladder 32", "start"}));
    // The delivered copy carries the codes but none of the request bytes.
    EXPECT_EQ(delivered.ladder_code, 32);
    EXPECT_EQ(delivered.action_code, 32);
    EXPECT_EQ(delivered.action_requested, 0);
    EXPECT_EQ(delivered.ladder_move, 0);

    // With bit 14 set the ladder move still starts, but its start is no longer reported.
    input.state_flags = 1u << 14;
    calls.clear();
    run_actor_navigation(host, tuning);
    EXPECT_EQ(calls, (std::vector<std::string>{"plan", "ladder 32"}));

    // Engaged and not holding its rate: the climbing model's rate follows.
    input.engaged = 1;
    // An engaged actor needs the model-rate callbacks, which are absent until the lines below.
    EXPECT_EQ(error_of([&] { run_actor_navigation(host, tuning); }),
              "Navigation model-rate host is unresolved");
    host.model_rate_a = [] { return 1.0f; };
    host.model_rate_b = [] { return 2.0f; };
    host.set_model_rate = [&](float value) { rate = value; };
    calls.clear();
    run_actor_navigation(host, tuning);
    // Being engaged already, the actor starts no further ladder move; only the plan and the rate
    // are delivered.
    EXPECT_EQ(calls, (std::vector<std::string>{"plan"}));
    // The same result as navigation_model_rate(1, 2), so rate a is the first argument and rate b
    // the second.
    EXPECT_EQ(rate, 3.5f);
    input.rate_hold = 1;
    // Reset so that a rate of 0 afterwards proves that set_model_rate was not called under
    // rate_hold.
    rate = 0.0f;
    run_actor_navigation(host, tuning);
    EXPECT_EQ(rate, 0.0f);

    input = walker(0, 0, {0, 5, 0, 1});
    // Delivering the goal needs a further host service, which this host does not have.
    input.deliver_goal = 1;
    EXPECT_EQ(error_of([&] { run_actor_navigation(host, tuning); }),
              "Navigation vector-curve host is unresolved");
    // The input still asks for the goal delivery that failed just before, so the different message
    // shows that the basic callbacks are checked first.
    host.deliver_plan = nullptr;
    EXPECT_EQ(error_of([&] { run_actor_navigation(host, tuning); }),
              "Actor navigation host is incomplete");
}

}  // namespace tovik::actor_navigation_test
