/*
 * Runs each tank once per update: the turret counts down its refire timer, steers, perhaps fires
 * and perhaps looks for a new enemy, and then the treads scroll by how far their wheels turned.
 * The world is reached through the callbacks of the host object, and a missing one throws when it
 * is first needed. Orders given on a networked host are sent out as numbered updates, and a
 * receiver replays them through the same methods. A turret has to be set before its limits, weapon
 * or cone, because setting it starts from defaults.
 */
#include "script_tanks.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "guarded_float.h"
#include "water_effects.h"
#include "zh_math.h"

namespace tovik {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
// Pi / 180, from degrees to radians: 10 degrees become about 0.1745.
constexpr float kDegrees = 0.017453292f;

[[noreturn]] void tank_error(const std::string& reason) {
    throw std::runtime_error("Tank: " + reason);
}

// The math helpers below pass their results through here, so a NaN or infinity throws where it
// arises instead of spreading into stored angles and matrices.
float tank_guard(float value) {
    if (!std::isfinite(value)) tank_error("nonfinite arithmetic");
    return value;
}

using F = GuardedFloat<tank_guard>;

float sine(float x) {
    return tank_guard(zh_math::sinf(x));
}
float cosine(float x) {
    return tank_guard(zh_math::cosf(x));
}
float arc_tangent(float y, float x) {
    return tank_guard(zh_math::atan2f(y, x));
}
float root(float x) {
    return tank_guard(std::sqrt(x));
}

// A host callback the step needs; an empty one fails naming what it stands for.
template <class Slot>
const Slot& need(const Slot& slot, const char* what) {
    if (!slot) tank_error(std::string("not hosted: ") + what);
    return slot;
}

// Takes off or adds one turn at most: 3.5 becomes about -2.783. The input must lie within three pi
// of zero for the result to land between -pi and pi.
float wrapped(float angle) {
    if (angle < -kPi) return F::add(angle, kTwoPi);
    if (angle > kPi) return F::sub(angle, kTwoPi);
    return angle;
}

// p x M for a row vector, summed x, y, z, w in that order.
TankVector times(const TankVector& p, const CombatMatrix& m) {
    // The translation sits in row 3 and is scaled by p[3], so a point needs a w of 1 to be moved
    // by it.
    TankVector out{};
    for (std::size_t i = 0; i < 4; ++i) {
        float sum = F::mul(p[0], m[0][i]);
        sum = F::add(sum, F::mul(p[1], m[1][i]));
        sum = F::add(sum, F::mul(p[2], m[2][i]));
        out[i] = F::add(sum, F::mul(p[3], m[3][i]));
    }
    return out;
}

// The inverse of a rigid transform: transposed rotation rows and the
// translation -t x (transposed rotation), w kept.
CombatMatrix rigid_inverse(const CombatMatrix& m) {
    // Holds for a rotation without scale, where the transpose equals the inverse. The rotation
    // rows must be filled first, since the translation below is computed from them.
    CombatMatrix out{};
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) out[r][c] = m[c][r];
        out[r][3] = 0.0f;
    }
    for (std::size_t c = 0; c < 3; ++c) {
        float sum = F::mul(-m[3][0], out[0][c]);
        sum = F::add(sum, F::mul(-m[3][1], out[1][c]));
        out[3][c] = F::add(sum, F::mul(-m[3][2], out[2][c]));
    }
    out[3][3] = m[3][3];
    return out;
}

float horizontal(float x, float y) {
    return root(F::add(F::add(F::mul(x, x), F::mul(y, y)), 0.0f));
}

bool qualifies(const TankCandidate& c) {
    return c.flags[0] != 0 && c.flags[1] != 0 && c.flags[2] == 0 && c.flags[3] != 0 &&
           c.flags[4] != 0;
}

ScriptTankTread make_tread(std::uint32_t model, std::int32_t wheel, const ScriptTankHost& host) {
    ScriptTankTread tread;
    tread.model = model;
    tread.wheel = wheel;
    // The wheel's present angle is the baseline, so the first scroll counts turning since the
    // set-up and not the whole angle.
    tread.last_wheel_angle = need(host.nie_rotation_angle, "the wheel NIE's +144 (0028326c)")(
        static_cast<std::uint32_t>(wheel));
    return tread;
}

}  // namespace

TankShotOptions tank_shot_options(bool networked, bool is_host) {
    // Authoritative in a game that is not networked and on the host of one that is; false on the
    // other machines.
    return {!networked || is_host, 0, 0, 1.0f};
}

// Takes one step from the wrapped error e: g = 5e - 5 speed, and the wanted speed is g squared
// with g's sign. With error 0.1, speed 0, acceleration 0.5 and dt 0.1, g is 0.5 and the wanted
// speed 0.25; the speed becomes 0.025 and the angle moves by 0.0025. The speed and angle arguments
// carry the axis state from one call to the next.
void tank_steer_axis(float target, float dt, float minimum, float maximum, float max_speed,
                     float acceleration, float& speed, float& angle) {
    const float e = wrapped(F::sub(target, angle));
    const float g = F::sub(F::mul(5.0f, e), F::mul(5.0f, speed));
    const float sign = g <= 0.0f ? -1.0f : 1.0f;
    const float desired = F::mul(F::mul(sign, F::mul(g, g)), 1.0f);
    const float change = F::sub(desired, speed);
    float a = acceleration;
    // Slowing down may use twice the acceleration. At speed 0.4 with error 0.45, g is 0.25 and the
    // wanted speed 0.0625, so the limit rises from 0.5 to 1.
    if (std::fabs(desired) < std::fabs(speed)) a = F::mul(a, 2.0f);
    // The clamped change acts as a rate: it is multiplied by dt below, so the limit is per second
    // and not per call.
    const float step = change < -a ? -a : (change > a ? a : change);
    speed = F::add(speed, F::mul(step, dt));
    if (speed < -max_speed) speed = -max_speed;
    if (speed > max_speed) speed = max_speed;
    angle = F::add(angle, F::mul(speed, dt));
    if (minimum != maximum) {
        if (angle < minimum) angle = minimum;
        if (angle > maximum) angle = maximum;
    }
    // An axis with equal limits can turn past pi, so the angle is brought back into one turn
    // before it is stored.
    angle = wrapped(angle);
}

// Replaces the whole turret, so limits, cone, weapon, enemy, angles and timers return to their
// defaults. An origin of 0 makes shots start from the pitch part.
void ScriptTank::set_turret(std::uint32_t yaw, std::uint32_t pitch, std::uint32_t flash,
                            std::uint32_t origin) {
    ScriptTankTurret fresh;
    fresh.yaw = yaw;
    fresh.pitch = pitch;
    fresh.flash = flash;
    fresh.origin = origin != 0 ? origin : pitch;
    turret = fresh;
}

void ScriptTank::set_left_tread(std::uint32_t model, std::int32_t wheel,
                                const ScriptTankHost& host) {
    left_tread = make_tread(model, wheel, host);
}

void ScriptTank::set_right_tread(std::uint32_t model, std::int32_t wheel,
                                 const ScriptTankHost& host) {
    right_tread = make_tread(model, wheel, host);
}

// Takes degrees and stores radians. Like the other turret setters below, it does nothing when no
// turret has been set.
void ScriptTank::set_pitch_limit(float min_degrees, float max_degrees) {
    if (!turret) return;
    turret->pitch_min = F::mul(min_degrees, kDegrees);
    turret->pitch_max = F::mul(max_degrees, kDegrees);
}

// Equal values free the rotation in tank_steer_axis and also enable the turning sound in aim.
void ScriptTank::set_rot_limit(float min_degrees, float max_degrees) {
    if (!turret) return;
    turret->rotation_min = F::mul(min_degrees, kDegrees);
    turret->rotation_max = F::mul(max_degrees, kDegrees);
}

void ScriptTank::set_turret_accel(float acceleration) {
    if (turret) turret->acceleration = acceleration;
}

void ScriptTank::set_firing_cone(float degrees) {
    if (turret) turret->firing_cone = F::mul(degrees, kDegrees);
}

void ScriptTank::set_weapon(std::int32_t weapon) {
    if (!turret) return;
    turret->weapon_id = weapon;
    // fire tests this flag and not the ID, so a weapon ID of 0 counts as set.
    turret->weapon_set = true;
}

void ScriptTank::replicate(std::uint8_t subtype, std::int32_t value, float number,
                           const ScriptTankHost& host, const char* what) const {
    // Only a networked host sends. On a receiving machine this return lets apply_update call the
    // public orders without sending them out again.
    if (!host.networked || !host.is_host) return;
    need(host.send_update, what)(id, subtype, value, number);
}

// Sets the body's speed before playing it, and stops the yaw part's own playback; aim writes that
// part's rotation on each update.
void ScriptTank::move(float speed, const ScriptTankHost& host) {
    need(host.set_nie_speed, "0023e3d0 (00282e3c)")(body, speed);
    need(host.play_nie, "the NIE vt+114 (00282e4c)")(body);
    if (turret) need(host.stop_nie, "the NIE vt+118 (00282e6c)")(turret->yaw);
    replicate(1, -1, speed, host, "the cNetUpdateTankMsg subtype 1 send (00285710)");
}

// Any target with ref 0 is stored as the null target and sent as -1, which apply_update turns back
// into the null target. Naming an enemy lifts a hold on firing and ends the tank's own searches,
// with or without a turret.
void ScriptTank::set_enemy(const TankObjectRef& target, const ScriptTankHost& host) {
    if (turret) {
        turret->hold_fire = false;
        turret->enemy = target.ref != 0 ? target : kNoTankTarget;
    }
    auto_target = false;
    replicate(0, target.ref != 0 ? static_cast<std::int32_t>(target.object) : -1, 0.0f, host,
              "the cNetUpdateTankMsg subtype 0 send (00285590)");
}

// Keeps the present enemy; the next search may replace it once search_timer has run out, up to 3
// seconds later.
void ScriptTank::resume_aiming(const ScriptTankHost& host) {
    if (turret) turret->hold_fire = false;
    auto_target = true;
    replicate(2, -1, 0.0f, host, "the cNetUpdateTankMsg subtype 2 send (002854d0)");
}

// Holds the shots that update would fire, while aim goes on tracking the enemy. set_enemy and
// resume_aiming lift the hold.
void ScriptTank::stop_firing(const ScriptTankHost& host) {
    if (turret) turret->hold_fire = true;
    replicate(4, -1, 0.0f, host, "the cNetUpdateTankMsg subtype 4 send (00285410)");
}

void ScriptTank::reset(const ScriptTankHost& host) {
    need(host.reset_nie, "the NIE vt+11c (00282bcc)")(body);
    // Forgetting the last enemy makes the next aim skip its lead, which would otherwise compare
    // positions from before and after the reset.
    if (turret) turret->last_enemy = 0;
}

void ScriptTank::net_create(const ScriptTankHost& host) {
    need(host.send_create, "the cNetCreateTankMsg queue 003c9420 (00282c5c)")(body, id);
}

void ScriptTank::apply_update(std::uint32_t subtype, std::int32_t value, float number,
                              const ScriptTankHost& host) {
    // Only the low byte selects the order, so 0x101 acts as subtype 1. Unknown subtypes are
    // ignored.
    switch (subtype & 0xFFu) {
        case 0: {
            const TankObjectRef target =
                value == -1
                    ? kNoTankTarget
                    : need(host.resolve_object, "the cNetMsg_GetGOBJ lookup (00283910)")(value);
            set_enemy(target, host);
            return;
        }
        case 1:
            move(number, host);
            return;
        case 2:
            resume_aiming(host);
            return;
        case 3:
            if (!turret) return;
            turret->hold_fire = false;
            // Fires at once, without testing the aim or the refire timer: the sender has already
            // decided on this shot.
            fire(host);
            return;
        case 4:
            stop_firing(host);
            return;
        default:
            return;
    }
}

// The order matters: aim works on the enemy chosen in an earlier update, and a target found by the
// search at the end is first aimed at in the next one. Without a turret only the treads run.
void ScriptTank::update(float dt, const ScriptTankHost& host) {
    if (turret) {
        if (turret->refire_timer > 0.0f) turret->refire_timer = F::sub(turret->refire_timer, dt);
        const bool on_target = aim(dt, host);
        const bool valid =
            turret->enemy.ref != 0 &&
            need(host.enemy_valid, "the enemy's +c (00285864 / 00286a00)")(turret->enemy);
        if (valid && !turret->hold_fire && on_target && turret->refire_timer <= 0.0f) {
            bool fires = true;
            // A networked machine that is not the host fires by itself only above one shot per
            // second. For slower weapons it waits for the host's subtype 3, so a rate of 10 is
            // shot locally and a rate of 1 on message; the test at the end of fire must stay the
            // exact opposite of this one.
            if (host.networked && !host.is_host) {
                fires =
                    need(host.weapon, "the weapon record +a4 (002858fc)")(turret->weapon_id).rate >
                    1.0f;
            }
            if (fires) fire(host);
        }
        if (search_timer > 0.0f) {
            search_timer = F::sub(search_timer, dt);
        } else if (auto_target) {
            // Searches run about three seconds apart. One that finds nothing still calls
            // set_enemy, which clears the old enemy.
            search_timer = 3.0f;
            const std::uint64_t found = find_target(host);
            TankObjectRef target = kNoTankTarget;
            if (found != 0) {
                target = {found, static_cast<std::uint32_t>(
                                     need(host.object_id, "the target's +c (002855c4)")(found))};
            }
            set_enemy(target, host);
            // set_enemy has just cleared this flag as it does for a scripted target; setting it
            // again keeps the searches going.
            auto_target = true;
        }
    }
    if (left_tread) scroll(*left_tread, host);
    if (right_tread) scroll(*right_tread, host);
}

// Steers both axes one step and tells whether the enemy now lies inside the firing cone. The
// steering angles are measured in the space of the yaw part's parent, the cone in the space of the
// pitch part. Without a valid enemy both targets are 0, so the turret swings back to rest and the
// answer is false. The turret must exist.
bool ScriptTank::aim(float dt, const ScriptTankHost& host) {
    ScriptTankTurret& t = *turret;
    const bool valid =
        t.enemy.ref != 0 && need(host.enemy_valid, "the enemy's +c (00285864 / 00286a00)")(t.enemy);
    float pitch_target = 0.0f;
    float heading_target = 0.0f;
    if (valid) {
        const std::uint32_t parent = need(host.nie_parent, "the NIE parent +94 (00286a3c)")(t.yaw);
        const CombatMatrix parent_world =
            need(host.nie_world, "the NIE world (+50 component, 00286a40)")(parent);
        const TankVector enemy =
            need(host.object_position, "the enemy's virtual +c0 (00286b68)")(t.enemy.ref);
        const TankVector s = times(enemy, rigid_inverse(parent_world));
        float h = horizontal(s[0], s[1]);
        TankVector q = s;
        // A lead needs a position from the previous call for this same enemy and a horizontal
        // distance above 10. It is 35 times the movement between the two calls, whatever dt is: a
        // shift of 0.1 aims 3.5 ahead.
        if (t.enemy.ref == t.last_enemy && h > 10.0f) {
            // Lead a moving target by its last frame's motion.
            for (std::size_t i = 0; i < 4; ++i)
                q[i] = F::add(s[i], F::mul(35.0f, F::sub(s[i], t.last_enemy_position[i])));
            h = horizontal(q[0], q[1]);
        }
        // Keeps the measured position and not the led one; otherwise each lead would feed into the
        // next.
        t.last_enemy_position = s;
        pitch_target = arc_tangent(q[2], h);
        // Forward is +y and a positive heading turns toward -x: an enemy at (-5, 5) gives about
        // 0.785, an eighth of a turn. The yaw rows set below use the same sense.
        heading_target = arc_tangent(-q[0], q[1]);
        t.last_enemy = t.enemy.ref;
    } else {
        t.last_enemy = 0;
    }
    auto& set_rotation = need(host.set_nie_rotation, "the NIE +f0 rows and vt+120 (00286eb0)");
    tank_steer_axis(pitch_target, dt, t.pitch_min, t.pitch_max, t.max_speed, t.acceleration,
                    t.pitch_speed, t.pitch_angle);
    const float cp = cosine(t.pitch_angle), sp = sine(t.pitch_angle);
    set_rotation(t.pitch, TankRows{{{1, 0, 0, 0}, {0, cp, sp, 0}, {0, -sp, cp, 0}}});
    tank_steer_axis(heading_target, dt, t.rotation_min, t.rotation_max, t.max_speed, t.acceleration,
                    t.heading_speed, t.heading);
    const float ca = cosine(t.heading), sa = sine(t.heading);
    set_rotation(t.yaw, TankRows{{{ca, sa, 0, 0}, {-sa, ca, 0, 0}, {0, 0, 1, 0}}});
    // Only a freely turning turret has the sound. sound_on limits the callback to the moments when
    // the heading speed crosses 0.1 in either direction.
    if (t.rotation_min == t.rotation_max) {
        const bool turning = std::fabs(t.heading_speed) > 0.1f;
        if (turning && !t.sound_on) {
            need(host.turret_sound, "the turret sound 001ca210 / 0020f990 (002870c0)")(t.yaw, true);
            t.sound_on = true;
        } else if (!turning && t.sound_on) {
            need(host.turret_sound, "the turret sound 001ca210 / 0020eba0 (00287168)")(t.yaw,
                                                                                       false);
            t.sound_on = false;
        }
    }
    if (!valid) return false;
    // Read after the new rotations were handed over. The test below uses the enemy's real
    // position, without the lead.
    const CombatMatrix pitch_world =
        need(host.nie_world, "the NIE world (+50 component, 00286a40)")(t.pitch);
    const TankVector enemy =
        need(host.object_position, "the enemy's virtual +c0 (00286b68)")(t.enemy.ref);
    const TankVector l = times(enemy, rigid_inverse(pitch_world));
    // Both angles must stay under the cone: with 0.1, a point at (0.5, 10, 0) is about 0.05 off
    // and passes, while (1.5, 10, 0) is about 0.149 off and fails. An enemy behind gives an angle
    // near pi and fails too.
    return std::fabs(arc_tangent(-l[0], l[1])) < t.firing_cone &&
           std::fabs(arc_tangent(l[2], l[1])) < t.firing_cone;
}

// Picks the qualifying candidate that needs the least turning from where the yaw part points now,
// not the nearest one. On a tie the earlier candidate stays, and 0 means none fits. The turret
// must exist.
std::uint64_t ScriptTank::find_target(const ScriptTankHost& host) const {
    const ScriptTankTurret& t = *turret;
    const CombatMatrix w = need(host.nie_world, "the NIE world (+50 component, 00287730)")(t.yaw);
    // Headings reach pi at most, so this start value lets the first fitting candidate win.
    float best = 1000.0f;
    std::uint64_t result = 0;
    for (const TankCandidate& candidate :
         need(host.candidates, "the actor array *004ffd44 (00287780)")()) {
        if (!qualifies(candidate)) continue;
        const TankVector p =
            need(host.object_position, "the actor's virtual +c0 (00287844)")(candidate.object);
        std::array<float, 3> d{};
        for (std::size_t i = 0; i < 3; ++i) d[i] = F::sub(p[i], w[3][i]);
        std::array<float, 3> local{};
        for (std::size_t c = 0; c < 3; ++c) {
            // Multiplying by the transposed rotation: row c of W dotted with d.
            local[c] =
                F::add(F::add(F::mul(d[0], w[c][0]), F::mul(d[1], w[c][1])), F::mul(d[2], w[c][2]));
        }
        const float elevation = arc_tangent(local[2], horizontal(local[0], local[1]));
        const float heading = std::fabs(arc_tangent(-local[0], local[1]));
        // The pitch limits are widened by 0.3 radians each way: the defaults of -0.06 and 0.03
        // admit elevations between -0.36 and 0.33.
        if (F::add(elevation, 0.3f) > t.pitch_min && F::sub(elevation, 0.3f) < t.pitch_max &&
            heading < best) {
            best = heading;
            result = candidate.object;
        }
    }
    return result;
}

// Shoots once, whatever the timer or the aim says; those are the caller's tests. It needs a turret
// and throws when no weapon was set or its rate is 0.
void ScriptTank::fire(const ScriptTankHost& host) {
    ScriptTankTurret& t = *turret;
    if (!t.weapon_set)
        tank_error("00286690 fires without a weapon record (+68 null: SetWeapon was not called)");
    const TankWeapon w = need(host.weapon, "the weapon record 00147840 (+68)")(t.weapon_id);
    if (w.rate == 0.0f) tank_error("division by zero");
    // The rate is in shots per second, so a rate of 2 sets the wait to 0.5 seconds.
    t.refire_timer = F::div(1.0f, w.rate);
    t.shots += 1;
    ShotRequest shot;
    shot.frame = need(host.nie_world, "the muzzle NIE world (+50 component, 0028678c)")(t.origin);
    shot.speed = 500.0f;
    shot.shooter = object_handle;
    shot.target = 0;
    shot.target_node = -1;
    shot.hit = 0;
    shot.aim_view = 0;
    // shots was raised above, so an interval of 3 marks shots 3, 6 and 9. The test for 0 comes
    // first and keeps the remainder from dividing by zero.
    shot.tracer = w.tracer_interval != 0 && t.shots % w.tracer_interval == 0 ? 1 : 0;
    shot.range = int_to_float_truncated(w.range);
    shot.weapon_id = t.weapon_id;
    shot.slot_index = -1;
    shot.tracer_scale = 1.0f;
    need(host.fire_shot, "the bullet pool 00277e20 (002867dc)")(shot);
    need(host.set_nie_speed, "0023e3d0 (002867ec)")(t.flash, 3.0f);
    // The reset before the play starts the flash anew when the one from the last shot is still
    // running.
    need(host.reset_nie, "the NIE vt+11c (00286800)")(t.flash);
    need(host.play_nie, "the NIE vt+114 (00286814)")(t.flash);
    // Sends just the shots that update leaves to the host on other machines; sending faster
    // weapons as well would fire them twice there.
    if (host.networked && host.is_host && w.rate <= 1.0f)
        replicate(3, -1, 0.0f, host, "the cNetUpdateTankMsg subtype 3 send (00286870)");
}

// Turns the wheel's movement since the last call into texture scroll values. While the model is
// not loaded it only clears scrolls_read, so the speeds are fetched again once the model is back.
void ScriptTank::scroll(ScriptTankTread& tread, const ScriptTankHost& host) {
    if (!need(host.tread_model_loaded, "the tread model's vt+124 / +68 (00287ac8)")(tread.model)) {
        tread.scrolls_read = false;
        return;
    }
    if (!tread.scrolls_read) {
        const auto speeds = need(host.tread_scroll_speeds,
                                 "the UV-scroll records 00376ff0 (00287af4)")(tread.model);
        if (speeds.size() > 2) tank_error("00376ff0 answered more than the two records asked for");
        tread.scrolls.clear();
        tread.scrolls_read = true;
        for (const auto& [u, v] : speeds) {
            ScriptTankTread::Scroll s;
            s.u = u;
            s.v = v;
            // Only the direction of a speed survives, reversed for u and kept for v; values within
            // 0.1 of zero give no scroll. Speeds of 0.5 and -0.5 give factors of -1 and -1.
            s.u_factor = u > 0.1f ? -1.0f : (u < -0.1f ? 1.0f : 0.0f);
            s.v_factor = v > 0.1f ? 1.0f : (v < -0.1f ? -1.0f : 0.0f);
            tread.scrolls.push_back(s);
        }
    }
    const float a = need(host.nie_rotation_angle, "the wheel NIE's +144 (002859ac)")(
        static_cast<std::uint32_t>(tread.wheel));
    const float delta = F::sub(a, tread.last_wheel_angle);
    tread.last_wheel_angle = a;
    const float s = F::mul(1.0f, delta);
    for (std::size_t i = 0; i < tread.scrolls.size(); ++i) {
        ScriptTankTread::Scroll& entry = tread.scrolls[i];
        // Replaces the value instead of adding to it: a wheel turned from 1.0 to 1.2 with factor
        // -1 gives -0.2, and a wheel at rest gives 0.
        entry.u = F::mul(entry.u_factor, s);
        entry.v = F::mul(entry.v_factor, s);
        need(host.set_tread_scroll, "the UV-scroll animator +14 / +18 (002859e8)")(
            tread.model, i, entry.u, entry.v);
    }
}

ScriptTank& ScriptTankList::create(std::uint32_t id, std::uint32_t body,
                                   std::uint64_t object_handle, const ScriptTankHost& host) {
    // A repeated ID is refused before anything is added, because find would return just the first
    // of the two tanks.
    if (find(id) != nullptr) tank_error("a second tank with the ID " + std::to_string(id));
    ScriptTank tank;
    tank.id = id;
    tank.body = body;
    tank.object_handle = object_handle;
    tanks_.push_back(std::move(tank));
    need(host.register_body, "0022c650 (002841d8)")(body);
    // The reference points into a vector: a later create can move the tanks, and clear destroys
    // them, so it must not be kept across either.
    return tanks_.back();
}

TankCreateMessage tank_create_message(const ScriptTank& tank) {
    TankCreateMessage m;
    m.tank = tank.id;
    // Treads travel as a pair; a tank with just one is sent as having none.
    m.both_treads = tank.left_tread.has_value() && tank.right_tread.has_value();
    m.turret = tank.turret.has_value();
    m.auto_target = tank.auto_target;
    if (m.both_treads) {
        m.left_model = tank.left_tread->model;
        m.left_wheel = tank.left_tread->wheel;
        m.right_model = tank.right_tread->model;
        m.right_wheel = tank.right_tread->wheel;
    }
    if (m.turret) {
        const ScriptTankTurret& t = *tank.turret;
        m.yaw = t.yaw;
        m.pitch = t.pitch;
        m.flash = t.flash;
        m.pitch_min = t.pitch_min;
        m.pitch_max = t.pitch_max;
        m.rotation_min = t.rotation_min;
        m.rotation_max = t.rotation_max;
        m.max_speed = t.max_speed;
        m.acceleration = t.acceleration;
        m.firing_cone = t.firing_cone;
        m.weapon = t.weapon_id;
    }
    return m;
}

// set_turret has to come first, because it builds a fresh turret and would wipe limits or a weapon
// set earlier. A part whose flag is false is left as the tank already has it.
void apply_tank_create(ScriptTank& tank, const TankCreateMessage& message,
                       const ScriptTankHost& host) {
    if (message.both_treads) {
        tank.set_left_tread(message.left_model, message.left_wheel, host);
        tank.set_right_tread(message.right_model, message.right_wheel, host);
    }
    if (message.turret) {
        tank.set_turret(message.yaw, message.pitch, message.flash);
        // The limits arrive in radians, as the host holds them.
        ScriptTankTurret& t = *tank.turret;
        t.pitch_min = message.pitch_min;
        t.pitch_max = message.pitch_max;
        t.rotation_min = message.rotation_min;
        t.rotation_max = message.rotation_max;
        t.max_speed = message.max_speed;
        t.acceleration = message.acceleration;
        t.firing_cone = message.firing_cone;
        tank.set_weapon(message.weapon);
    }
    tank.auto_target = message.auto_target;
}

ScriptTank* ScriptTankList::find(std::uint32_t id) {
    for (ScriptTank& tank : tanks_) {
        if (tank.id == id) return &tank;
    }
    return nullptr;
}

// Throws for an unknown ID, where find returns null. The reference has the same short life as the
// one from create.
ScriptTank& ScriptTankList::tank(std::uint32_t id) {
    ScriptTank* found = find(id);
    if (found == nullptr) tank_error("no tank with the ID " + std::to_string(id));
    return *found;
}

// Tanks run in the order of their creation, and an exception from one ends the pass for those
// after it.
void ScriptTankList::update(float dt, const ScriptTankHost& host) {
    for (ScriptTank& tank : tanks_) tank.update(dt, host);
}

}  // namespace tovik
