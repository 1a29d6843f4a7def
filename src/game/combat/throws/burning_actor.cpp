/*
 * Runs one burning frame entirely through host callbacks; the only state it keeps is the caller's
 * timer. The effect slots come first, the exposure counter second and the burn-out timer last, so
 * damage dealt by the flames lands before the burn-out is weighed. Every float passes through the
 * checked console arithmetic, and a nonfinite value ends the frame with an exception, leaving the
 * callbacks already made in effect.
 */
#include "burning_actor.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "burning_arithmetic.h"
#include "console_float.h"

namespace tovik {

namespace {

// A callback is checked when it is fetched, so an empty one raises only in a frame that reaches
// it.
template <class F>
const F& burning_member(const F& member, const char* name) {
    if (!member) throw std::runtime_error(std::string("Actor burning: ") + name + " is not hosted");
    return member;
}

bool dying_or_dead(std::uint8_t life) {
    return life == 2 || life == 3;
}

// c / 2 + 0.5, the addition in double precision rounded toward zero.
float notice_value(float c) {
    const float half = burning_checked(div_flush_denormal(c, 2.0f));
    const double sum = static_cast<double>(half) + 0.5;
    // The cast rounds to nearest; if that moved the value away from zero, one float step back
    // gives the truncated result.
    float rounded = static_cast<float>(sum);
    if (std::fabs(static_cast<double>(rounded)) > std::fabs(sum))
        rounded = std::nextafter(rounded, 0.0f);
    return burning_checked(rounded);
}

}  // namespace

void step_burning_actor(float& timer, float dt, const BurningActorHost& h) {
    // Asked anew at each use, so a life state changed by the damage call counts for the exposure
    // step after the loop.
    const auto& life_state = [&h] {
        return burning_member(h.life_state, "the actor's virtual +108")();
    };
    const auto& has_fire_zone = [&h] { return burning_member(h.has_fire_zone, "+34e0")(); };
    for (std::uint32_t slot = 0; slot < 3; ++slot) {
        const std::optional<float> v =
            burning_member(h.slot_intensity, "the effect slots' objects (+354c / +3550)")(slot);
        if (!v) continue;
        if (*v == 0.0f) {
            if (slot == 0)
                burning_member(h.extinguish, "00186360")();
            else
                burning_member(h.release_slot, "00185d40")(slot);
            continue;
        }
        if (slot > 0) continue;
        const float c = *v;
        if (!has_fire_zone()) continue;
        burning_member(h.set_zone_rate, "00262470")(burning_checked(mul_flush_denormal(c, 10.0f)));
        if (burning_member(h.controlled, "+14")() && burning_member(h.burning_flag, "+326a")() &&
            !dying_or_dead(life_state())) {
            std::uint64_t source = burning_member(h.fire_setter, "the weak handle +3480 / +3484")();
            // Without a fire setter the burn is credited to the burning actor itself.
            if (source == 0) source = h.handle;
            // With dt 0.5 and intensity 0.5 this is 0.5 x 40 x 0.5 = 10.
            const float amount = burning_checked(
                mul_flush_denormal(burning_checked(mul_flush_denormal(dt, 40.0f)), c));
            burning_member(h.damage, "the actor's virtual +100")(source, 1, 4, amount);
        }
        if (burning_member(h.player_driven, "the controller's +54")() &&
            burning_member(h.controlled, "+14")())
            burning_member(h.controller_notice, "the controller's virtual +80")(notice_value(c));
    }
    if (has_fire_zone())
        burning_member(h.exposure_up, "+2df6")();
    else if (!dying_or_dead(life_state()))
        burning_member(h.exposure_down, "00383680")();

    // A negative timer means no burn-out is pending. The frame that crosses below zero deals the
    // damage and leaves the timer negative, so it happens once; landing exactly on zero waits for
    // the next positive dt.
    if (timer < 0.0f) return;
    timer = burning_checked(sub_flush_denormal(timer, dt));
    if (timer >= 0.0f) return;
    const std::int32_t hp = zh_float_to_int_checked(burning_member(h.hit_points, "+40")());
    if (hp > 0x1000000 || hp < -0x1000000)
        throw std::runtime_error(
            "Actor burning: cvt.s.w of an integer that is not exactly representable");
    burning_member(h.damage, "the actor's virtual +100")(h.handle, 2, 0, static_cast<float>(hp));
}

}  // namespace tovik
