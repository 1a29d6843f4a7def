/*
 * Turns a snapshot of an actor's state and goal into a movement plan and hands that plan to the
 * host. run_actor_navigation reads the input, has compute_navigation_plan work out direction,
 * speed and turn without side effects, then makes the host calls in a fixed order, reading the
 * input again where an earlier call may have changed it. The geometry goes through the nav_
 * helpers, which throw on infinite, NaN or subnormal numbers, so a bad value stops the plan
 * instead of reaching the actor. The tuning reader applies the same number rule to its three
 * values.
 */
#include "actor_navigation.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "host_slot.h"

namespace tovik {

namespace {

[[noreturn]] void actor_navigation_fail(const char* message) {
    throw std::runtime_error(message);
}

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
// An angle the actor no longer turns through: far below anything a turn
// could show or a slide along a wall could use, far above where the
// orientation's products underflow.
constexpr float kSettledAngle = 1.0e-12f;
constexpr std::size_t kTuningExtent = 512;
constexpr const char* kHost = "ActorNavigationHost";

// The modes the driver plans for; any other gives an inactive plan.
bool planned_mode(std::uint32_t mode) {
    return mode == 0 || mode == 2 || mode == 7 || mode == 8 || mode == 16 || mode == 21 ||
           mode == 28;
}

NavVector scaled(const NavVector& v, float k) {
    return {nav_mul(v[0], k), nav_mul(v[1], k), nav_mul(v[2], k), nav_mul(v[3], k)};
}

// Works on w too, so the difference of two positions with w 1 is a direction with w 0.
NavVector sub(const NavVector& a, const NavVector& b) {
    return {nav_sub(a[0], b[0]), nav_sub(a[1], b[1]), nav_sub(a[2], b[2]), nav_sub(a[3], b[3])};
}

// The quotient of a value read from the tuning file; a number the float
// range cannot hold is outside the domain like a denormal.
float tuning_number(const std::string& word, bool& parsed) {
    float value = 0.0f;
    const char* first = word.data();
    const char* last = first + word.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // The whole word has to be a number: "3.5x" clears parsed. An out-of-range number is let past
    // here so that the next check can throw its own message.
    if (end != last || (error != std::errc{} && error != std::errc::result_out_of_range)) {
        parsed = false;
        return 0.0f;
    }
    if (error == std::errc::result_out_of_range)
        actor_navigation_fail("Actor navigation value outside finite normal-or-zero domain");
    return value;
}

}  // namespace

// ---- Checked arithmetic ----

// Read off the bits (an exponent of all ones is infinite or NaN, a zero
// exponent with a fraction subnormal): the classification's answer in a
// few instructions, since the plan checks every operand and result.
float nav_check(float x) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t exponent = bits & 0x7F800000u;
    if (exponent == 0x7F800000u || (exponent == 0 && (bits & 0x007FFFFFu) != 0)) [[unlikely]]
        actor_navigation_fail("Actor navigation value outside finite normal-or-zero domain");
    return x;
}

// Operands and result are both checked, so a sum that overflows throws here, at the operation that
// caused it. The other three operations follow the same pattern.
float nav_add(float a, float b) {
    return nav_check(nav_check(a) + nav_check(b));
}
float nav_sub(float a, float b) {
    return nav_check(nav_check(a) - nav_check(b));
}
float nav_mul(float a, float b) {
    return nav_check(nav_check(a) * nav_check(b));
}
float nav_div(float a, float b) {
    return nav_check(nav_check(a) / nav_check(b));
}

// Ignores w. The sum is x and y first, then z; another order could round differently.
float nav_dot3(const NavVector& a, const NavVector& b) {
    return nav_add(nav_mul(a[2], b[2]), nav_add(nav_mul(a[1], b[1]), nav_mul(a[0], b[0])));
}

NavVector nav_check_vector(const NavVector& v) {
    for (const float x : v) nav_check(x);
    return v;
}

// Scales x, y and z to unit length and passes w through unscaled. Besides a zero vector, a very
// short one can throw too: a component of 1e-20 squares to 1e-40, which is subnormal.
NavVector nav_normalize3(const NavVector& v) {
    const float length_squared = nav_dot3(v, v);
    if (length_squared == 0.0f)
        actor_navigation_fail("Actor navigation cannot normalize a zero direction");
    const float k = nav_div(1.0f, nav_check(std::sqrt(std::fabs(length_squared))));
    return {nav_mul(v[0], k), nav_mul(v[1], k), nav_mul(v[2], k), nav_check(v[3])};
}

NavVector nav_require_affine(const NavVector& v) {
    nav_check_vector(v);
    if (v[3] != 1.0f) actor_navigation_fail("Actor navigation requires affine world positions");
    return v;
}

// Computes q v conj(q), or conj(q) v q when inverse is set. Nothing divides by the length of q, so
// q has to be a unit quaternion for the result to keep the length of v. The w of v is returned
// unchanged.
NavVector rotate_by_quaternion(const NavVector& q, const NavVector& v, bool inverse) {
    nav_check_vector(q);
    nav_check_vector(v);
    float qx = q[0], qy = q[1], qz = q[2];
    const float qw = q[3];
    if (inverse) {
        qx = nav_check(-qx);
        qy = nav_check(-qy);
        qz = nav_check(-qz);
    }
    // t = q (x) (v, 0)
    const float tx = nav_add(nav_mul(qw, v[0]), nav_sub(nav_mul(qy, v[2]), nav_mul(qz, v[1])));
    const float ty = nav_add(nav_mul(qw, v[1]), nav_sub(nav_mul(qz, v[0]), nav_mul(qx, v[2])));
    const float tz = nav_add(nav_mul(qw, v[2]), nav_sub(nav_mul(qx, v[1]), nav_mul(qy, v[0])));
    const float tw =
        nav_check(-nav_add(nav_mul(qz, v[2]), nav_add(nav_mul(qy, v[1]), nav_mul(qx, v[0]))));
    // The vector part of t (x) conj(q), conj(q) = (-qx, -qy, -qz, qw).
    const float cx = nav_check(-qx), cy = nav_check(-qy), cz = nav_check(-qz);
    const float rx = nav_add(nav_add(nav_mul(tw, cx), nav_mul(qw, tx)),
                             nav_sub(nav_mul(ty, cz), nav_mul(tz, cy)));
    const float ry = nav_add(nav_add(nav_mul(tw, cy), nav_mul(qw, ty)),
                             nav_sub(nav_mul(tz, cx), nav_mul(tx, cz)));
    const float rz = nav_add(nav_add(nav_mul(tw, cz), nav_mul(qw, tz)),
                             nav_sub(nav_mul(tx, cy), nav_mul(ty, cx)));
    return {rx, ry, rz, v[3]};
}

// ---- The tuning file ----

NavigationTuning read_navigation_tuning(std::istream& stream) {
    // The expected text is five words parted by any whitespace: the tag, the version 1, then
    // ladder height offset, ladder stop distance and speed distance.
    std::string text;
    for (;;) {
        const int c = stream.get();
        if (c == std::char_traits<char>::eof()) {
            // get returns the same value for end of file and for a failed read; only the eof flag
            // tells them apart.
            if (!stream.eof()) actor_navigation_fail("Navigation tuning read failed");
            break;
        }
        text.push_back(static_cast<char>(c));
        // Tested after the append, so 512 characters pass and the 513th throws. This bounds memory
        // whatever the stream holds.
        if (text.size() > kTuningExtent)
            actor_navigation_fail("Navigation tuning exceeds bounded extent");
    }

    std::vector<std::string> words;
    std::size_t at = 0;
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (at < text.size()) {
        while (at < text.size() && space(text[at])) ++at;
        const std::size_t start = at;
        while (at < text.size() && !space(text[at])) ++at;
        if (at > start) words.push_back(text.substr(start, at - start));
    }
    // The size test has to stay first: it guards the indexing here and the reads of words 2 to 4
    // below.
    if (words.size() < 5 || words[0] != "TOVIK_NAVIGATION_TUNING" || words[1] != "1")
        actor_navigation_fail("Invalid navigation tuning header");
    bool parsed = true;
    std::array<float, 3> values{};
    for (std::size_t i = 0; i < 3; ++i) values[i] = tuning_number(words[2 + i], parsed);
    if (!parsed) actor_navigation_fail("Invalid navigation tuning header");

    NavigationTuning tuning;
    // from_chars also accepts words such as "inf" and "nan"; nav_check is what refuses them.
    tuning.ladder_height_offset = nav_check(values[0]);
    tuning.ladder_stop_distance = nav_check(values[1]);
    if (tuning.ladder_stop_distance < 0.0f)
        actor_navigation_fail("Invalid navigation distance tuning");
    tuning.speed_distance = nav_check(values[2]);
    // Zero is refused because the plan divides by this value.
    if (!(tuning.speed_distance > 0.0f))
        actor_navigation_fail("Invalid navigation distance tuning");
    if (words.size() > 5) actor_navigation_fail("Trailing navigation tuning data");
    return tuning;
}

// ---- The plan ----

ActorNavigationPlan compute_navigation_plan(const ActorNavigationInput& input,
                                            const NavigationTuning& tuning) {
    ActorNavigationPlan plan;
    // Returns before any number is checked, so an idle actor with unusable coordinates does not
    // throw.
    if (input.enabled == 0 || input.active == 0 || !planned_mode(input.mode)) return plan;
    nav_check_vector(input.goal);
    plan.active = 1;

    if (input.mode == 16) {
        const float offset = nav_check(tuning.ladder_height_offset);
        if (nav_check(tuning.ladder_stop_distance) < 0.0f)
            actor_navigation_fail("Negative ladder stop distance");
        if (nav_check(input.ladder_weight_a) < 0.0f || nav_check(input.ladder_weight_b) < 0.0f)
            actor_navigation_fail("Negative ladder anchor weight");
        float e = 0.0f;
        // The two weights blend the anchor heights. With weights 1 and 3 and heights 10 and 14, r
        // is 0.75 and e is 10 + 10.5 - 7.5 = 13, less the offset. When both weights are 0 there is
        // nothing to divide by, so the fallback height is taken as it is, without the offset.
        const float s = nav_add(input.ladder_weight_a, input.ladder_weight_b);
        if (s > 0.0f) {
            const NavVector a = nav_require_affine(input.ladder_anchor_a);
            const NavVector b = nav_require_affine(input.ladder_anchor_b);
            const float r = nav_div(input.ladder_weight_b, s);
            e = nav_sub(nav_sub(nav_add(a[2], nav_mul(b[2], r)), nav_mul(a[2], r)), offset);
        } else {
            e = nav_require_affine(input.ladder_fallback)[2];
        }
        const float f = nav_sub(input.goal[2], e);
        // The stop distance is not negative, so f is nonzero here and the direction becomes plus
        // or minus 1 along z. Inside the stop distance, arrival also depends on bit 13 of the
        // state flags.
        if (tuning.ladder_stop_distance < std::fabs(f)) {
            plan.direction = nav_normalize3({0.0f, 0.0f, f, 0.0f});
            plan.speed = 1.0f;
        } else {
            plan.arrived = (input.state_flags & (1u << 13)) != 0 ? 1 : 0;
        }
        // Independent of the stop distance: any height difference sets the ladder move, 31 for a
        // goal below and 32 for one above. The action is requested only while the actor is not
        // engaged.
        if (f != 0.0f) {
            plan.ladder_move = 1;
            plan.ladder_code = f < 0.0f ? 31 : 32;
            if (input.engaged == 0) {
                plan.action_code = plan.ladder_code;
                plan.action_requested = 1;
            }
        }
        return plan;
    }

    const NavVector position = nav_require_affine(input.position);
    const NavVector& q = nav_check_vector(input.orientation);
    const NavVector d = sub(input.goal, position);
    // Height is dropped from r, so b is the squared horizontal distance; d keeps the height for
    // the arrival test.
    NavVector r{d[0], d[1], 0.0f, d[3]};
    const float b = nav_dot3(r, r);

    if (input.mode == 7 || input.mode == 8) {
        // Comparing the squared distance with 1 equals comparing the distance with 1. The
        // direction keeps the full offset length here, unlike the unit directions of the walking
        // modes.
        if (b >= 1.0f) {
            plan.direction = rotate_by_quaternion(q, r, true);
            plan.speed = 1.0f;
        } else {
            plan.arrived = 1;
        }
        return plan;
    }

    const float heading = nav_check(input.heading);
    const float limit = nav_check(input.speed_limit);
    if (limit < 0.0f || !(nav_check(tuning.speed_distance) > 0.0f))
        actor_navigation_fail("Invalid actor navigation speed tuning");
    // Heading 0 points along +y, and a growing heading turns toward -x.
    const NavVector p{nav_check(-nav_check(std::sin(heading))), nav_check(std::cos(heading)), 0.0f,
                      0.0f};
    float g = 0.0f;
    // At zero distance r stays a zero vector and g stays 0, which avoids the division.
    if (b != 0.0f) {
        g = nav_check(std::sqrt(std::fabs(b)));
        r = {nav_div(r[0], g), nav_div(r[1], g), nav_div(r[2], g), nav_div(r[3], g)};
    }
    // Arrival needs height as well: at a horizontal distance of 0.5 and a height difference of 5
    // the actor has not arrived, though its speed is still set to 0 below.
    plan.arrived = (g < 1.0f && std::fabs(d[2]) < 3.0f) ? 1 : 0;
    const bool face_and_walk = (input.move_flags & 0x10u) != 0 || input.mode == 21;

    NavVector facing{};
    bool equipment_reference = false;
    NavVector reference{};
    if (face_and_walk && g >= 1.0f && limit > 0.0f) {
        facing = rotate_by_quaternion(q, r, true);
        // A goal behind the heading flips the facing, so the actor backs toward it instead of
        // turning round. With heading 0, an identity orientation and a goal along -y, the facing
        // becomes +y, the turn 0 and the direction -y.
        if (nav_dot3(r, p) < 0.0f) facing = scaled(facing, -1.0f);
    } else {
        const bool equipment_rule =
            (input.equipment_present != 0 && input.equipment_flags[0] != 0 &&
             input.equipment_flags[1] != 0 && input.equipment_kind != 16) ||
            (input.stance != 6 && input.further_flag != 0);
        if (equipment_rule) {
            // The stance half of the rule can hold without equipment, but the reference is built
            // from the equipment's orientation.
            if (input.equipment_present == 0)
                actor_navigation_fail("Actor navigation equipment branch has no component");
            reference =
                rotate_by_quaternion(input.equipment_orientation, {0.0f, 1.0f, 0.0f, 0.0f}, false);
            equipment_reference = true;
        } else {
            reference = rotate_by_quaternion(q, p, true);
        }
        facing = reference;
    }

    if (face_and_walk) {
        const float forward = rotate_by_quaternion(q, r, true)[1];
        // Movement is purely forward or backward along the actor's own y axis; sideways error is
        // left to the turn.
        plan.direction = {0.0f, forward > 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f};
    } else if (g < 1.0f || limit == 0.0f) {
        // reference is filled in at this point, because without face_and_walk the branch above
        // that sets it has run.
        plan.direction = reference;
    } else {
        // Takes away a tenth of the part along the heading, which steers a little wider than the
        // goal. For a goal 45 degrees off, 0.707 forward becomes 0.636 while the side part stays
        // 0.707, about 48 degrees. At least 0.9 of the forward part remains, so t does not vanish.
        const NavVector t = sub(r, scaled(p, nav_mul(0.1f, nav_dot3(r, p))));
        plan.direction = rotate_by_quaternion(q, nav_normalize3(t), true);
    }

    // The signed angle from the actor's +y axis, positive toward -x, matching the sense of the
    // heading.
    float a = nav_check(std::atan2(nav_check(-facing[0]), facing[1]));
    if (a > kPi) {
        a = nav_sub(a, kTwoPi);
    } else if (a < -kPi) {
        a = nav_add(a, kTwoPi);
    }
    const float abs_a = std::fabs(a);

    // Slows down on approach: with a speed distance of 4 and 2 left to go, the speed is 0.5, or
    // the limit if that is lower.
    float speed = std::min(limit, nav_mul(nav_div(1.0f, tuning.speed_distance), g));
    // Beyond 60 degrees the actor almost stops to turn, and beyond 25 it is held to 0.5. The 0.001
    // is deliberately not 0 in effect: the tests for speed == 0 below treat such an actor as
    // moving.
    if (abs_a > 1.0471976f) {
        speed = std::min(speed, 0.001f);
    } else if (abs_a > 0.43633232f) {
        speed = std::min(speed, 0.5f);
    }
    // Has to come before the turn is worked out, which treats a speed of exactly 0 as standing.
    if (g < 1.0f) speed = 0.0f;
    plan.speed = speed;

    const float m = input.mode == 28 ? 8.0f : (equipment_reference ? 3.0f : 2.0f);
    // The turn grows with the remaining angle and is capped at 240 degrees, in radians, either
    // way.
    float turn = std::clamp(nav_mul(m, a), -4.1887903f, 4.1887903f);
    // Standing, an error under 5 degrees is ignored and one under 90 is damped by its share of a
    // quarter turn. At 45 degrees with m = 2 the turn of 1.571 is halved to 0.785. At 90 the
    // factor would be 1, so the rate does not jump there.
    if (input.mode != 28 && speed == 0.0f) {
        if (abs_a < 0.08726646f) {
            turn = 0.0f;
        } else if (abs_a < kHalfPi) {
            turn = nav_mul(turn, nav_mul(abs_a, nav_div(1.0f, kHalfPi)));
        }
    }
    // Walking, the turn is proportional to the angle left, so the angle only
    // ever shrinks by a factor each frame; below a trillionth of a radian the
    // actor faces its way, and turning on would drive its orientation's
    // small components down until their products underflow (a walk straight
    // at its node ended the level that way).
    if (abs_a < kSettledAngle) turn = 0.0f;
    plan.turn_rate = turn;
    plan.turn_only =
        (input.turn_only_allowed != 0 && speed == 0.0f && std::fabs(turn) > 1e-4f) ? 1 : 0;
    // Reached only by the walking modes; the ladder mode and modes 7 and 8 have returned without
    // setting a goal.
    if (input.deliver_goal != 0) {
        plan.goal = input.goal;
        plan.goal_set = 1;
    }
    return plan;
}

// Three squarings give the eighth power of a, so the rate stays near 1 until a is large. With b =
// 1, a = 0.5 gives about 1.005 and a = 1 gives 2.25.
float navigation_model_rate(float a, float b) {
    float x = nav_check(a);
    for (int i = 0; i < 3; ++i) x = nav_mul(x, x);
    return nav_add(nav_mul(nav_mul(x, 1.25f), b), 1.0f);
}

void run_actor_navigation(const ActorNavigationHost& host, const NavigationTuning& tuning) {
    if (!host.read_input || !host.deliver_plan)
        actor_navigation_fail("Actor navigation host is incomplete");
    const ActorNavigationPlan plan =
        compute_navigation_plan(host_slot(host.read_input, kHost, "read_input")(), tuning);
    if (plan.active != 0) {
        // The delivered copy has these three flags cleared, because the ladder move and the goal
        // go out through their own calls below. The original plan keeps them to decide on those
        // calls.
        ActorNavigationPlan delivered = plan;
        delivered.action_requested = 0;
        delivered.ladder_move = 0;
        delivered.goal_set = 0;
        host_slot(host.deliver_plan, kHost, "deliver_plan")(delivered);
        if (plan.ladder_move != 0) {
            // Read again because delivering the plan may have engaged the actor, in which case no
            // ladder move is started. The state flags are likewise read after the start, so bit 14
            // reflects its effect.
            if (host_slot(host.read_input, kHost, "read_input")().engaged == 0) {
                if (!host.start_ladder_move || !host.report_ladder_start)
                    actor_navigation_fail("Ladder navigation delivery is unresolved");
                host_slot(host.start_ladder_move, kHost, "start_ladder_move")(plan.ladder_code);
                if ((host_slot(host.read_input, kHost, "read_input")().state_flags & (1u << 14)) ==
                    0)
                    host_slot(host.report_ladder_start, kHost, "report_ladder_start")(true);
            }
        }
        if (plan.goal_set != 0) {
            // Optional callbacks are required only once a plan needs them, so a host without goals
            // can leave this one empty.
            if (!host.follow_goal_curve)
                actor_navigation_fail("Navigation vector-curve host is unresolved");
            host_slot(host.follow_goal_curve, kHost, "follow_goal_curve")(plan.curve_time,
                                                                          plan.goal);
        }
    }
    // Runs for inactive plans too, on input read after the deliveries.
    const ActorNavigationInput after = host_slot(host.read_input, kHost, "read_input")();
    if (after.engaged != 0 && after.rate_hold == 0) {
        if (!host.model_rate_a || !host.model_rate_b || !host.set_model_rate)
            actor_navigation_fail("Navigation model-rate host is unresolved");
        // Kept in its own statement so that a is asked for before b; C++ leaves the order of
        // function arguments open.
        const float a = host_slot(host.model_rate_a, kHost, "model_rate_a")();
        host_slot(host.set_model_rate, kHost, "set_model_rate")(
            navigation_model_rate(a, host_slot(host.model_rate_b, kHost, "model_rate_b")()));
    }
}

}  // namespace tovik
