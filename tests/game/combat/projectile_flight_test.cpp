/*
 * Checks the launch solver, the thrown-weapon limits built on top of it, and the step integrator
 * that carries a projectile on from its launch. Expected values are worked out independently, from
 * energy, a double-precision parabola or the same float formula, and not copied from a run.
 * Refusals are compared by their full message through test::error_of, where an empty text means
 * the call was accepted. The tests share no state, but within the integration tests each step
 * feeds on the state the step before returned.
 */
#include "projectile_flight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "error_text.h"

namespace projectile_flight_test {

using namespace tovik;

// Covers both bad arguments and bad intermediate results, so a row expecting it may have inputs
// that are fine by themselves.
constexpr const char* kLaunchDomain = "Projectile launch outside finite normal-or-zero domain";
constexpr const char* kStepDomain = "Projectile integration outside finite normal-or-zero domain";
// Nonzero but below the smallest normal float, about 1.18e-38, so it is neither normal nor zero.
constexpr float kDenormal = 1e-40f;

// W=1 marks a position, which the solver insists on; velocities and displacements carry W=0.
ProjectileVector at(float x, float y, float z) {
    return {x, y, z, 1.0f};
}

float speed_of(const ProjectileVector& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

TEST(ProjectileLaunch, StraightUpAndDown) {
    // A rise of 10 under gravity 10 needs v² = 2 x 10 x 10 = 200. That speed is just enough to
    // reach the target, so nothing is left on arrival.
    const BallisticLaunch up = launch_projectile(at(1, 2, 3), at(1, 2, 13), -10.0f, 0.5f, 0.0f);
    EXPECT_EQ(up.launch, (ProjectileVector{0, 0, std::sqrt(200.0f), 0}));
    EXPECT_EQ(up.arrival, (ProjectileVector{0, 0, 0, 0}));
    // The target is 5 below, so the projectile is let go at rest and gains sqrt(2 x 10 x 5) = 10
    // on the way.
    const BallisticLaunch down = launch_projectile(at(1, 2, 3), at(1, 2, -2), -10.0f, 0.5f, 0.0f);
    EXPECT_EQ(down.launch, (ProjectileVector{0, 0, 0, 0}));
    EXPECT_EQ(down.arrival, (ProjectileVector{0, 0, 10.0f, 0}));  // positive as computed
    const BallisticLaunch same = launch_projectile(at(1, 2, 3), at(1, 2, 3), -10.0f, 0.5f, 0.0f);
    EXPECT_EQ(same.arrival, (ProjectileVector{0, 0, 0, 0}));
}

TEST(ProjectileLaunch, ArcsPassThroughTheTarget) {
    struct Case {
        ProjectileVector to;
        float loft;
    };
    // The rows vary direction, height above or below the thrower, and loft. The last one is almost
    // flat: on level ground its angle is 0.0001 x pi/2, so covering about 7 units takes a speed
    // near 470.
    const std::vector<Case> cases = {{at(20, 0, 0), 0.5f},
                                     {at(0, -30, 5), 0.25f},
                                     {at(12, 9, -8), 0.3f},
                                     {at(-40, 10, 12), 0.8f},
                                     {at(5, 5, 0), 0.0001f}};
    const float g = -9.8f;
    for (const Case& c : cases) {
        // The minimum angle of -1000 lies below any real angle, so the loft alone decides the arc.
        const BallisticLaunch r = launch_projectile(at(0, 0, 0), c.to, g, c.loft, -1000.0f);
        // Fly the parabola in double precision to the target's horizontal distance.
        const double vh = std::hypot(double(r.launch[0]), double(r.launch[1]));
        // Horizontal speed is constant, which makes distance over speed the flight time. Each row
        // needs some horizontal distance, or this would divide zero by zero.
        const double d = std::hypot(double(c.to[0]), double(c.to[1]));
        const double t = d / vh;
        const double z = r.launch[2] * t + 0.5 * g * t * t;
        // The tolerance grows with the target's height, and the added 1 keeps it from vanishing
        // for targets at height 0.
        EXPECT_NEAR(z, c.to[2], 1e-3 * (1 + std::fabs(c.to[2]))) << c.to[0];
        EXPECT_NEAR(r.launch[0] * t, c.to[0], 1e-3 * (1 + std::fabs(c.to[0])));
        // The vertical arrival speed is signed here, unlike the straight drop above, which reports
        // a positive number.
        EXPECT_NEAR(r.arrival[2], r.launch[2] + g * t, 1e-3 * (1 + std::fabs(r.arrival[2])));
        // Nothing slows the horizontal motion, so the component must match exactly and not just
        // closely.
        EXPECT_EQ(r.arrival[0], r.launch[0]);
        EXPECT_EQ(r.launch[3], 0.0f);
    }
}

TEST(ProjectileLaunch, Failures) {
    struct Case {
        const char* name;
        ProjectileVector from, to;
        float gravity, loft, min_angle;
        const char* message;
    };
    // Gravity must be strictly negative, as the rows for 0 and for 10 give the same message. In
    // the "denormal square" row the distance 1e-20 is a normal float, but its square, 1e-40, is
    // not, so the refusal comes from a value formed inside the solver.
    const std::vector<Case> cases = {
        // loft 0 aims along the line to the target, which no parabola follows.
        {"loft 0 level", at(0, 0, 0), at(10, 0, 0), -10, 0, -1000,
         "Projectile launch division by zero"},
        {"loft 0 raised", at(0, 0, 0), at(10, 0, 3), -10, 0, -1000, kLaunchDomain},
        {"loft 0 at 45", at(0, 0, 0), at(10, 0, 10), -10, 0, -1000, kLaunchDomain},
        {"w",
         at(0, 0, 0),
         {1, 0, 0, 0.5f},
         -10,
         0.5f,
         0,
         "Projectile launch requires world positions with W=1"},
        {"gravity 0", at(0, 0, 0), at(1, 0, 0), 0, 0.5f, 0,
         "Projectile solver requires negative gravity"},
        {"gravity up", at(0, 0, 0), at(1, 0, 0), 10, 0.5f, 0,
         "Projectile solver requires negative gravity"},
        {"denormal input", at(kDenormal, 0, 0), at(1, 0, 0), -10, 0.5f, 0, kLaunchDomain},
        {"nan loft", at(0, 0, 0), at(1, 0, 0), -10, std::numeric_limits<float>::quiet_NaN(), 0,
         kLaunchDomain},
        {"infinite target", at(0, 0, 0), at(std::numeric_limits<float>::infinity(), 0, 0), -10,
         0.5f, 0, kLaunchDomain},
        {"denormal square", at(0, 0, 0), at(1e-20f, 0, 0), -10, 0.5f, 0, kLaunchDomain},
        // Throwing downward at a target above: no parabola reaches it.
        {"down at a raised target", at(0, 0, 0), at(10, 0, 3), -10, 0, -1.0f, kLaunchDomain},
    };
    // The returned launch is dropped because the error text is the whole result of a row.
    for (const Case& c : cases)
        EXPECT_EQ(test::error_of(
                      [&] { launch_projectile(c.from, c.to, c.gravity, c.loft, c.min_angle); }),
                  c.message)
            << c.name;
}

TEST(ProjectileLaunch, ThrownWeaponLimits) {
    // These parameters serve most of the calls below. The extra gravity of 10 outweighs -9.8,
    // which matters for type 7 and leaves the other types alone.
    LaunchParameters p;
    p.gravity = -9.8f;
    p.min_angle = 1.2f;
    p.extra_gravity = 10.0f;
    const ProjectileVector from = at(0, 0, 0);
    // Type 1 throws at the minimum angle above the elevation; other types ignore it.
    const ProjectileVector steep = launch_thrown_weapon(from, at(20, 0, 0), 0.1f, 1, 1000, p);
    // Loft 0.1 alone would give about 0.157 rad, so 1.2 shows the minimum angle at work. Raising
    // the speed to its lower limit keeps the direction, which is why the angle can still be read
    // from the result.
    EXPECT_NEAR(std::atan2(steep[2], steep[0]), 1.2, 1e-5);
    const ProjectileVector flat = launch_thrown_weapon(from, at(20, 0, 0), 0.1f, 0, 1000, p);
    // On level ground the loft is a fraction of a right angle: 0.1 x pi/2 is about 0.157 rad, far
    // below the minimum of 1.2 that type 0 ignores.
    EXPECT_NEAR(std::atan2(flat[2], flat[0]), 0.1 * 1.5707964, 1e-5);
    // A solved speed above the maximum is cut to it.
    const float solved =
        speed_of(launch_projectile(from, at(200, 0, 0), -9.8f, 0.5f, -1000).launch);
    // Guards the next check: 45 degrees over 200 units needs about sqrt(9.8 x 200) = 44.3, so a
    // limit of 30 really cuts something.
    ASSERT_GT(solved, 30.0f);
    EXPECT_NEAR(speed_of(launch_thrown_weapon(from, at(200, 0, 0), 0.5f, 0, 30, p)), 30.0f, 1e-4);
    // One below 0.9 (0.1 for type 1) of the maximum is raised to it.
    EXPECT_NEAR(speed_of(launch_thrown_weapon(from, at(1, 0, 0), 0.5f, 0, 100, p)), 90.0f, 1e-3);
    EXPECT_NEAR(speed_of(launch_thrown_weapon(from, at(0.1f, 0, 0), 0.5f, 1, 100, p)), 10.0f, 1e-3);
    // Type 7 adds the extra gravity: straight up, v = sqrt(2 * (9.8 - 10 + ...)).
    LaunchParameters heavy = p;
    // With the extra 10 the net gravity is -10, still negative, so type 7 can be solved with these
    // parameters.
    heavy.gravity = -20.0f;
    EXPECT_FLOAT_EQ(launch_thrown_weapon(from, at(0, 0, 10), 0.5f, 7, 1000, heavy)[2],
                    900.0f);  // sqrt(200) raised to 0.9 x 1000
    EXPECT_EQ(test::error_of([&] { launch_thrown_weapon(from, at(0, 0, 10), 0.5f, 7, 1000, p); }),
              "Projectile solver requires negative gravity");  // -9.8 + 10 > 0
    // Speeds start at 1, and the upper bound is set by squaring in 32 bits: 46341² = 2147488281
    // exceeds 2147483647.
    const std::vector<std::int32_t> refused = {0, -5, 46341};
    for (std::int32_t speed : refused)
        EXPECT_EQ(
            test::error_of([&] { launch_thrown_weapon(from, at(1, 0, 0), 0.5f, 0, speed, p); }),
            "Projectile speed outside positive safe integer-square domain")
            << speed;
    // 46340² = 2147395600 still fits, so this is the largest speed accepted.
    EXPECT_EQ(test::error_of([&] { launch_thrown_weapon(from, at(1, 0, 0), 0.5f, 0, 46340, p); }),
              "");
    // A target straight below solves to no velocity: raised to the minimum
    // speed it is thrown along the line down to the target (0.9 x 10, 0.1 x 10
    // for type 1), and one aimed at the thrower's own position is dropped.
    struct StraightDown {
        const char* name;
        ProjectileVector to;
        std::uint8_t type;
        ProjectileVector velocity;
    };
    // The limit is 10, giving minimum speeds of 9 and 1. Type 7 aims at -50 and not -3, yet gets
    // the same 9, so the distance has no effect on a raised speed.
    const std::vector<StraightDown> straight_down = {
        {"below, type 0", at(0, 0, -3), 0, {0, 0, -9.0f, 0}},
        {"below, type 1", at(0, 0, -3), 1, {0, 0, -1.0f, 0}},
        {"below, type 7", at(0, 0, -50), 7, {0, 0, -9.0f, 0}},
        {"its own position", at(0, 0, 0), 0, {0, 0, 0, 0}},
    };
    for (const StraightDown& c : straight_down) {
        // Declared outside the lambda so that the velocity outlives the call. It starts at zero,
        // which is also what the last row expects, so only the error check tells a real drop from
        // a failed call.
        ProjectileVector v{};
        EXPECT_EQ(test::error_of([&] { v = launch_thrown_weapon(from, c.to, 0.5f, c.type, 10, heavy); }),
                  "")
            << c.name;
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(v[i], c.velocity[i]) << c.name << " " << i;
    }
    // The normalisation itself still refuses a zero vector.
    EXPECT_EQ(test::error_of([&] { scale_to_speed({0, 0, 0, 0}, 3.0f); }),
              "Projectile minimum speed cannot normalize a zero vector");
    // Type 0 does not add the extra gravity, yet a denormal value there is refused, so the
    // parameter is tested before the type decides whether it counts.
    LaunchParameters bad = p;
    bad.extra_gravity = kDenormal;
    EXPECT_EQ(test::error_of([&] { launch_thrown_weapon(from, at(1, 0, 0), 0.5f, 0, 10, bad); }),
              kLaunchDomain);
}

// Gravity is 10 downwards at full scale, and the kind keeps its default. Any dt goes through
// unchecked, so the error rows can pass zero, negative or NaN.
ProjectileStep plain_step(float dt) {
    ProjectileStep s;
    s.dt = dt;
    s.gravity = {0, 0, -10, 0};
    s.gravity_scale = 1;
    return s;
}

TEST(ProjectileIntegration, FirstStepAndVerlet) {
    ProjectileState state;
    // Goes in as a velocity; the first step multiplies it by dt and stores the displacement back,
    // hence 3 x 0.1 = 0.3 below.
    state.launch_step = {1, 2, 3, 0};
    state.inverse_mass = 1;
    ProjectileStepResult r = integrate_projectile(state, plain_step(0.1f));
    // Status 2 is a step that moved, 1 a frozen projectile that only aged, and 0 one at rest.
    EXPECT_EQ(r.status, 2u);
    EXPECT_FALSE(r.state.first_step);
    EXPECT_FLOAT_EQ(r.state.launch_step[2], 0.3f);
    EXPECT_EQ(r.state.force, (ProjectileVector{0, 0, -10, 0}));
    EXPECT_FLOAT_EQ(r.state.position[0], 0.1f);
    EXPECT_FLOAT_EQ(r.state.position[1], 0.2f);
    // The force enters with the full dt² and not half of it, as position Verlet does.
    EXPECT_FLOAT_EQ(r.state.position[2], 0.2f);  // 0.3 - 10 x 0.01
    EXPECT_EQ(r.state.position[3], 1.0f);
    EXPECT_EQ(r.state.previous_position, (ProjectileVector{0, 0, 0, 1}));
    ASSERT_TRUE(r.displacement.has_value());
    EXPECT_FLOAT_EQ((*r.displacement)[2], 0.2f);
    // Velocity is derived from the distance covered, 0.2 / 0.1, and not from the launch speed of
    // 3.
    EXPECT_FLOAT_EQ(r.state.velocity[2], 2.0f);
    // The change in velocity over the step: (2 - 0) / 0.1.
    EXPECT_FLOAT_EQ(r.state.acceleration[2], 20.0f);  // from a zero velocity
    EXPECT_FLOAT_EQ(r.state.age, 0.1f);

    // Equal steps: x' = 2x - x_prev + f dt², in the same float order.
    for (int i = 0; i < 20; ++i) {
        // A copy is needed because r is overwritten by the next call while the check still reads
        // the old positions.
        const ProjectileState before = r.state;
        r = integrate_projectile(before, plain_step(0.1f));
        for (int c = 0; c < 3; ++c) {
            // The comparison is exact, so the grouping matters: another order could round the last
            // bit differently. The first 1.0f stands where the ratio of this dt to the previous
            // one goes.
            const float expected =
                (before.position[c] + (before.position[c] - before.previous_position[c]) * 1.0f) +
                before.force[c] * (1.0f * (0.1f * 0.1f));
            EXPECT_EQ(r.state.position[c], expected) << i << " " << c;
        }
        EXPECT_EQ(r.state.force, before.force);  // gravity is added once
    }
}

// The displacement carried between steps is scaled by dt / previous dt, so the speed survives a
// change of step length.
TEST(ProjectileIntegration, HalfStepHalvesTheCarriedDisplacement) {
    ProjectileState state;
    state.launch_step = {4, -2, 8, 0};
    state.inverse_mass = 0;  // no force: only the carried displacement moves it
    ProjectileStepResult r = integrate_projectile(state, plain_step(0.25f));
    // Launch velocity times 0.25 gives {1, -0.5, 2}.
    const ProjectileVector full = *r.displacement;
    r = integrate_projectile(r.state, plain_step(0.125f));
    // Time steps that are powers of two scale without rounding, so exact equality is fair.
    for (int c = 0; c < 3; ++c) EXPECT_EQ((*r.displacement)[c], full[c] * 0.5f) << c;
    EXPECT_EQ(r.state.previous_dt, 0.125f);
    EXPECT_EQ(r.state.velocity, (ProjectileVector{4, -2, 8, 0}));  // unchanged speed
    // The prior step was 0.125, so the ratio is 4: half of the full displacement times 4 is twice
    // the full one.
    r = integrate_projectile(r.state, plain_step(0.5f));
    for (int c = 0; c < 3; ++c) EXPECT_EQ((*r.displacement)[c], full[c] * 2.0f) << c;
}

TEST(ProjectileIntegration, RestFrozenKindSevenAndErrors) {
    ProjectileState rest;
    rest.at_rest = true;
    rest.age = 3;
    // A resting projectile returns before the time is tested, so even dt = -1 is accepted and the
    // age stays 3.
    ProjectileStepResult r = integrate_projectile(rest, plain_step(-1.0f));
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.state, rest);
    EXPECT_FALSE(r.displacement.has_value());

    ProjectileState frozen;
    frozen.frozen = true;
    frozen.age = 1;
    r = integrate_projectile(frozen, plain_step(0.5f));
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.state.age, 1.5f);
    EXPECT_EQ(r.state.position, frozen.position);
    // Freezing does not use up the first step, so the launch is still to come.
    EXPECT_TRUE(r.state.first_step);

    ProjectileState flying;
    flying.inverse_mass = 1;
    ProjectileStep seven = plain_step(0.5f);
    seven.kind = 7;
    seven.gravity_offset = 4;
    r = integrate_projectile(flying, seven);
    // Kind 7 adds its offset to gravity, -10 + 4 = -6, while kind7_gravity_z reports the value
    // before the offset.
    EXPECT_EQ(r.state.force[2], -6.0f);
    ASSERT_TRUE(r.kind7_gravity_z.has_value());
    EXPECT_EQ(*r.kind7_gravity_z, -10.0f);

    struct Case {
        const char* name;
        ProjectileState state;
        float dt;
        const char* message;
    };
    ProjectileState negative_mass;
    negative_mass.inverse_mass = -1;
    // First step is cleared but no prior dt is given, so there is nothing to scale the carried
    // displacement by.
    ProjectileState no_history;
    no_history.first_step = false;
    ProjectileState denormal_force;
    denormal_force.force = {kDenormal, 0, 0, 0};
    // Both positions fit in a float, but their difference of 6e38 exceeds the maximum of about
    // 3.4e38 and becomes infinite.
    ProjectileState huge;
    huge.position = {3e38f, 0, 0, 1};
    huge.previous_position = {-3e38f, 0, 0, 1};
    huge.first_step = false;
    huge.previous_dt = 1;
    // A moving step after the first tests each vector of the state it reads
    // and each value it forms.
    ProjectileState moving;
    moving.first_step = false;
    moving.previous_dt = 1;
    moving.inverse_mass = 0.5f;
    moving.position = {1, 2, 3, 1};
    moving.previous_position = {0.5f, 2, 3, 1};
    // Works on a copy, so each row spoils one aspect of the valid moving state and leaves the base
    // intact for the next.
    const auto moving_with = [&moving](auto change) {
        ProjectileState s = moving;
        change(s);
        return s;
    };
    // The smallest normal float.
    constexpr float kTiny = 1.17549435e-38f;
    // The first row is the control: the unchanged state is accepted, so the rows built from it
    // fail through their change alone. A frozen projectile must have nonnegative time even though
    // one at rest need not.
    const std::vector<Case> cases = {
        {"moving", moving, 0.5f, ""},
        {"denormal position", moving_with([](ProjectileState& s) { s.position[1] = kDenormal; }),
         0.5f, kStepDomain},
        {"denormal previous position",
         moving_with([](ProjectileState& s) { s.previous_position[3] = kDenormal; }), 0.5f,
         kStepDomain},
        {"denormal velocity", moving_with([](ProjectileState& s) { s.velocity[2] = kDenormal; }),
         0.5f, kStepDomain},
        {"infinite force",
         moving_with([](ProjectileState& s) {
             s.force[0] = std::numeric_limits<float>::infinity();
         }),
         0.5f, kStepDomain},
        {"denormal difference",
         moving_with([=](ProjectileState& s) {
             // Both values are normal, but their difference is 0.5 x kTiny, which is denormal.
             s.position[0] = 1.5f * kTiny;
             s.previous_position[0] = kTiny;
         }),
         0.5f, kStepDomain},
        {"frozen negative", frozen, -0.5f, "Projectile integration requires nonnegative time"},
        {"zero time", flying, 0.0f, "Moving projectile requires positive time"},
        {"denormal time", flying, kDenormal, kStepDomain},
        {"nan time", flying, std::numeric_limits<float>::quiet_NaN(), kStepDomain},
        {"negative mass", negative_mass, 0.5f, "Projectile inverse mass must be nonnegative"},
        {"no history", no_history, 0.5f, "Projectile history requires positive prior time"},
        {"denormal force", denormal_force, 0.5f, kStepDomain},
        {"overflow", huge, 1.0f, kStepDomain},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::error_of([&] { integrate_projectile(c.state, plain_step(c.dt)); }),
                  c.message)
            << c.name;
}

}  // namespace projectile_flight_test
