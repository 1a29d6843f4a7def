/*
 * Turns a throw into a launch velocity and carries the item along step by step, with arithmetic
 * that throws when a value leaves the finite normal-or-zero range. A thrown weapon goes through
 * the parabola solver first, and the solved vector is then rescaled to fit between a minimum and a
 * maximum speed. The integrator expects a launch velocity in launch_step, turns it into a position
 * history on the first step and then moves the item from its last two positions and the stored
 * force. Nothing is kept between calls: the caller feeds each returned state into the next step.
 */
#include "projectile_flight.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "console_int_float.h"
#include "zh_math.h"

namespace tovik {

namespace {

// Arithmetic under one strict domain, named by the messages it raises.
[[noreturn]] [[gnu::cold]] void strict_domain_fail(const char* message) {
    throw std::runtime_error(message);
}

// Operands and result are both tested, so an overflow or a denormal is caught at the operation
// that causes it. A product so small that it rounds to zero passes.
struct StrictDomain {
    const char* outside;
    const char* division_by_zero;

    // Finite and normal or zero; the failure stays out of line so that the
    // checks inline into the arithmetic of a step.
    [[gnu::always_inline]] float check(float value) const {
        // Masking the sign lets unsigned comparisons cover both signs: 0x7F800000 and above are
        // infinities and NaNs, 1 to 0x007FFFFF are denormals. Negative zero becomes 0 and passes.
        const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFu;
        if (magnitude >= 0x7F800000u || (magnitude != 0 && magnitude < 0x00800000u))
            strict_domain_fail(outside);
        return value;
    }
    [[gnu::always_inline]] float add(float a, float b) const { return check(check(a) + check(b)); }
    [[gnu::always_inline]] float sub(float a, float b) const { return check(check(a) - check(b)); }
    [[gnu::always_inline]] float mul(float a, float b) const { return check(check(a) * check(b)); }
    [[gnu::always_inline]] float div(float a, float b) const {
        if (check(b) == 0.0f) throw std::runtime_error(division_by_zero);
        return check(check(a) / b);
    }
    [[gnu::always_inline]] ProjectileVector add(const ProjectileVector& a,
                                                const ProjectileVector& b) const {
        return {add(a[0], b[0]), add(a[1], b[1]), add(a[2], b[2]), add(a[3], b[3])};
    }
    [[gnu::always_inline]] ProjectileVector sub(const ProjectileVector& a,
                                                const ProjectileVector& b) const {
        return {sub(a[0], b[0]), sub(a[1], b[1]), sub(a[2], b[2]), sub(a[3], b[3])};
    }
    [[gnu::always_inline]] ProjectileVector scale(const ProjectileVector& v, float s) const {
        return {mul(v[0], s), mul(v[1], s), mul(v[2], s), mul(v[3], s)};
    }
};

// 1 when the value is outside the strict domain (not finite, or a nonzero
// denormal), else 0, without a branch.
[[gnu::always_inline]] inline std::uint32_t strict_outside(float value) {
    const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFu;
    return static_cast<std::uint32_t>(magnitude >= 0x7F800000u) |
           (static_cast<std::uint32_t>(magnitude != 0) &
            static_cast<std::uint32_t>(magnitude < 0x00800000u));
}

constexpr StrictDomain kLaunch{"Projectile launch outside finite normal-or-zero domain",
                               "Projectile launch division by zero"};
constexpr StrictDomain kIntegration{"Projectile integration outside finite normal-or-zero domain",
                                    "Projectile integration division by zero"};

constexpr float kHalfPi = 1.5707964f;
// Kept a little under half pi, because the float nearest half pi lies just past it, where the
// tangent turns negative.
constexpr float kAngleLimit = 1.5707946f;
constexpr float kSmallestNegativeNormal = -1.1754944e-38f;
constexpr float kNoMinimumAngle = -1000.0f;
constexpr std::int32_t kMaxSafeSpeed = 46340;  // its square fits in 32 bits

float launch_sqrt(float x) {
    kLaunch.check(x);
    if (x < 0.0f) throw std::runtime_error("Projectile launch has no real solution");
    return kLaunch.check(std::sqrt(std::fabs(x)));
}

void check_position(const ProjectileVector& p) {
    for (float c : p) kLaunch.check(c);
    if (p[3] != 1.0f)
        throw std::runtime_error("Projectile launch requires world positions with W=1");
}

}  // namespace

// Squares leave the domain long before the components do: a component of 1e-20 squares to the
// denormal 1e-40 and one of 2e19 overflows, and both throw.
float length_squared3(const ProjectileVector& v) {
    return kLaunch.add(kLaunch.mul(v[2], v[2]),
                       kLaunch.add(kLaunch.mul(v[1], v[1]), kLaunch.mul(v[0], v[0])));
}

ProjectileVector scale_to_speed(const ProjectileVector& v, float speed) {
    const float l = length_squared3(v);
    if (l <= 0.0f)
        throw std::runtime_error("Projectile minimum speed cannot normalize a zero vector");
    const float r = kLaunch.div(1.0f, launch_sqrt(std::fabs(l)));
    const ProjectileVector unit{kLaunch.mul(v[0], r), kLaunch.mul(v[1], r), kLaunch.mul(v[2], r),
                                v[3]};
    return kLaunch.scale(unit, speed);
}

// Works in the vertical plane through both points: d is the horizontal distance, dz the rise, (ux,
// uy) the heading. It picks the launch angle first, then solves dz = t*d + g*d²/(2*vh²) for the
// horizontal speed vh, t being the angle's tangent.
BallisticLaunch launch_projectile(const ProjectileVector& from, const ProjectileVector& to,
                                  float gravity, float loft, float min_angle) {
    const StrictDomain& k = kLaunch;
    check_position(from);
    check_position(to);
    const float g = k.check(gravity);
    k.check(loft);
    k.check(min_angle);
    if (!(g < 0.0f)) throw std::runtime_error("Projectile solver requires negative gravity");

    const float dx = k.sub(to[0], from[0]);
    const float dy = k.sub(to[1], from[1]);
    const float dz = k.sub(to[2], from[2]);
    k.sub(to[3], from[3]);
    float d = 0;
    float ux = 0, uy = 0;
    if (dx != 0.0f || dy != 0.0f) {
        d = launch_sqrt(k.add(k.mul(dx, dx), k.mul(dy, dy)));
        const float inv = k.div(1.0f, d);
        ux = k.mul(dx, inv);
        uy = k.mul(dy, inv);
    }

    BallisticLaunch result;
    // With no horizontal distance there is no angle to solve. A target above gets the speed that
    // peaks there: g = -10 and dz = 5 give sqrt(20 * 5) = 10. Otherwise the launch stays zero.
    if (d == 0.0f) {
        if (dz > 0.0f)
            result.launch[2] = launch_sqrt(k.mul(k.mul(g, -2.0f), dz));
        else
            result.arrival[2] = launch_sqrt(k.mul(k.mul(g, 2.0f), dz));
        return result;
    }

    const float e = k.check(zh_math::atan2f(dz, d));
    // The free angle runs from the target's elevation up to vertical, but is held at 90 degrees
    // for a target level or below. With loft 0.5, a target at 45 degrees gives 45 + 22.5 = 67.5
    // and one at -30 gives 45 - 30 = 15.
    const float range = e > 0.0f ? k.sub(kHalfPi, e) : kHalfPi;
    float theta = k.add(std::max(k.mul(loft, range), 0.0f), e);
    theta = std::max(min_angle, theta);
    theta = std::clamp(theta, -kAngleLimit, kAngleLimit);

    const float d2 = k.mul(d, d);
    float vh, vz;
    // The general branch would divide by a zero tangent here. The drop alone sets the speed: g =
    // -10, d = 10, dz = -5 give sqrt(-1000 / -10) = 10. With dz = 0 the division fails.
    if (theta == 0.0f) {
        vh = launch_sqrt(k.div(k.mul(g, d2), k.mul(dz, 2.0f)));
        vz = 0;
    } else {
        const float t = k.check(zh_math::tanf(theta));
        // Negative when the target lies under the launch line, which makes the quotient with the
        // negative g positive. With g = -10, d = 10, dz = 0 and t = 1, q is -20 and vz is
        // sqrt(50), about 7.07.
        float q = k.mul(2.0f, k.sub(dz, k.mul(t, d)));
        // On or above the launch line no finite speed reaches the target. The tiny negative
        // divisor keeps the quotient's sign and makes the speed enormous; a quotient beyond the
        // float range fails the check.
        if (q >= 0.0f) q = kSmallestNegativeNormal;
        vz = launch_sqrt(k.div(k.mul(k.mul(k.mul(t, t), g), d2), q));
        // The root lost the sign of the slope; restoring it before the division keeps vh positive
        // for downward throws.
        if (t < 0.0f) vz = -vz;
        vh = k.div(vz, t);
    }
    const float lx = k.mul(ux, vh);
    const float ly = k.mul(uy, vh);
    result.launch = {lx, ly, vz, 0};
    result.arrival = {lx, ly, k.add(vz, k.div(k.mul(g, d), vh)), 0};
    return result;
}

ProjectileVector launch_thrown_weapon(const ProjectileVector& from, const ProjectileVector& to,
                                      float loft, std::uint8_t throw_type, std::int32_t max_speed,
                                      const LaunchParameters& parameters) {
    const StrictDomain& k = kLaunch;
    k.check(parameters.gravity);
    k.check(parameters.min_angle);
    k.check(parameters.extra_gravity);
    // 46340 squared is 2147395600, which a signed 32-bit integer holds; 46341 squared would
    // overflow in the integer product below.
    if (max_speed < 1 || max_speed > kMaxSafeSpeed)
        throw std::runtime_error("Projectile speed outside positive safe integer-square domain");

    float gravity = parameters.gravity;
    float min_angle = kNoMinimumAngle;
    if (throw_type == 7)
        gravity = k.add(gravity, parameters.extra_gravity);
    else if (throw_type == 1)
        min_angle = parameters.min_angle;

    ProjectileVector v = launch_projectile(from, to, gravity, loft, min_angle).launch;
    const float speed = int_to_float_truncated(max_speed);
    if (length_squared3(v) > int_to_float_truncated(max_speed * max_speed))
        v = scale_to_speed(v, speed);
    // With max_speed 1000 a solved speed of 500 stands for throw type 1, whose floor is 100, but
    // is raised to 900 for the others. Rescaling keeps the direction, not the solved parabola.
    const float m = k.mul(speed, throw_type == 1 ? 0.1f : 0.9f);
    if (k.mul(m, m) > length_squared3(v)) {
        // A target straight below solves to no launch velocity at all; raising
        // that to the minimum speed has no direction of its own, so it throws
        // along the line to the target. An item aimed at its own position is
        // simply dropped. Failing here would stop the level on a throw
        // straight down.
        if (length_squared3(v) <= 0.0f) {
            const ProjectileVector line{k.sub(to[0], from[0]), k.sub(to[1], from[1]),
                                        k.sub(to[2], from[2]), 0.0f};
            if (length_squared3(line) <= 0.0f) return v;
            return scale_to_speed(line, m);
        }
        v = scale_to_speed(v, m);
    }
    return v;
}

ProjectileStepResult integrate_projectile(const ProjectileState& state,
                                          const ProjectileStep& step) {
    const StrictDomain& k = kIntegration;
    ProjectileStepResult result;
    result.state = state;
    if (state.at_rest) return result;

    const float dt = k.check(step.dt);
    if (dt < 0.0f) throw std::runtime_error("Projectile integration requires nonnegative time");
    ProjectileState& out = result.state;
    out.age = k.add(state.age, dt);
    // A frozen item accepts dt = 0, as it leaves before the test for positive time.
    if (state.frozen) {
        result.status = 1;
        return result;
    }
    if (dt == 0.0f) throw std::runtime_error("Moving projectile requires positive time");
    const float inverse_mass = k.check(state.inverse_mass);
    if (inverse_mass < 0.0f)
        throw std::runtime_error("Projectile inverse mass must be nonnegative");

    ProjectileVector g = step.gravity;
    if (step.kind == 7) g[2] = k.add(g[2], step.gravity_offset);

    // Verlet needs an earlier position, so one is made by stepping back along the launch velocity:
    // at 5 with velocity 10 and dt 0.1 it is 4. Gravity enters the stored force only in this step;
    // adding it again later would accumulate.
    if (out.first_step) {
        out.launch_step = k.scale(state.launch_step, dt);
        out.previous_position = k.sub(out.position, out.launch_step);
        out.force = k.add(state.force, k.scale(g, step.gravity_scale));
        out.previous_dt = dt;
        out.first_step = false;
    }
    const float previous_dt = k.check(out.previous_dt);
    if (previous_dt <= 0.0f)
        throw std::runtime_error("Projectile history requires positive prior time");

    const float dt2 = k.mul(dt, dt);
    const float inv = k.div(1.0f, dt);
    // Rescales the last displacement when the frame time changes: after a step of 0.02, one of
    // 0.04 gives a ratio of 2 and carries the item twice as far.
    const float ratio = k.div(dt, previous_dt);
    out.previous_dt = dt;

    // The step's vector arithmetic as one run: every value the checked
    // operations would test (the state's own vectors once each, every
    // result) is tested, and the run fails once at its end, with the same
    // message and before anything outside it has changed. A result that
    // feeds a later operation was tested already.
    const float pull = k.mul(inverse_mass, dt2);
    std::uint32_t outside = 0;
    ProjectileVector carried, next, d, velocity, acceleration;
    for (int i = 0; i < 4; ++i) {
        outside |= strict_outside(state.position[i]) | strict_outside(out.previous_position[i]) |
                   strict_outside(out.force[i]) | strict_outside(state.velocity[i]);
        // Position 5, previous 4, ratio 1, force -10 and pull 0.01 give 5 + 1 - 0.1 = 5.9; with dt
        // 0.1 the velocity below comes to 9.
        const float difference = state.position[i] - out.previous_position[i];
        carried[i] = difference * ratio;
        const float sum = state.position[i] + carried[i];
        const float force = out.force[i] * pull;
        next[i] = sum + force;
        outside |= strict_outside(difference) | strict_outside(carried[i]) | strict_outside(sum) |
                   strict_outside(force) | strict_outside(next[i]);
    }
    // Gravity or force may have a w part, so w is put back to 1 before the displacement is taken.
    next[3] = 1.0f;
    for (int i = 0; i < 4; ++i) {
        d[i] = next[i] - state.position[i];
        velocity[i] = d[i] * inv;
        const float change = velocity[i] - state.velocity[i];
        acceleration[i] = change * inv;
        outside |= strict_outside(d[i]) | strict_outside(velocity[i]) | strict_outside(change) |
                   strict_outside(acceleration[i]);
    }
    if (outside != 0) strict_domain_fail(k.outside);
    out.previous_position = state.position;
    out.position = next;
    out.velocity = velocity;
    out.acceleration = acceleration;
    result.displacement = d;
    // Takes the offset added above out again, leaving the step's own gravity z apart from
    // rounding.
    if (step.kind == 7) result.kind7_gravity_z = k.sub(g[2], step.gravity_offset);
    result.status = 2;
    return result;
}

}  // namespace tovik
