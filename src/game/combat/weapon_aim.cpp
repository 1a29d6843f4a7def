/*
 * Builds up an actor's aim on its target over successive calls. update_weapon_aim takes the
 * elapsed time from the stored time stamp, restarts at zero when a change of target, aim key or
 * readiness breaks the run, and otherwise works out an accuracy and an aim gain from distance,
 * weapon record, difficulty, stance and motion. store_weapon_aim writes both to the combat state,
 * which the next call compares and builds on, and may raise a notice.
 */
#include "weapon_aim.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "console_int_float.h"

namespace tovik {

namespace {

float record_int_as_float(const WeaponRecord& record, std::uint64_t offset) {
    return int_to_float_truncated(weapon_record_i32(record, offset));
}

float weapon_aim_length3(float x, float y, float z) {
    return std::sqrt(x * x + y * y + z * z);
}

float clamp01(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

// Truncation toward zero; like the console's conversion it has no answer
// outside the 32-bit range (a zero maxVelocity, say), which fails.
std::int32_t truncate_to_int(float value) {
    // The lower bound is the next float below -2^31, so -2^31 itself passes; the negated test also
    // catches NaN.
    if (!(value > -2147483904.0f && value < 2147483648.0f))
        throw std::runtime_error("Weapon aim: a value outside the 32-bit integer range");
    return static_cast<std::int32_t>(value);
}

constexpr std::uint8_t kHoldClassAimWhileReloading = 7;

}  // namespace

void store_weapon_aim(const WeaponAimStoreContext& context,
                      std::optional<WeaponAimNotice>& notice_out, float aim, float accuracy) {
    const WeaponAimInput& in = context.input;
    // The notice goes out before the aim is written, so a throw here leaves the old aim in place.
    // Damage is cut to a whole number: 35 at aim 0.5 gives 17.
    if (context.ok && in.target_moving_b && in.notice_a && in.notice_b && in.aim_key == 0) {
        WeaponAimNotice notice;
        notice.target = in.target;
        notice.expected_damage =
            truncate_to_int(record_int_as_float(*in.record, weapon_field::kDamageMid) * aim);
        notice.aim_key = 0;
        notice.aim = aim;
        notice_out = notice;
        if (in.notice) in.notice(notice);
    }
    ActorCombatState& state = context.state;
    state.aim = aim;
    state.accuracy = accuracy;
    state.target = in.has_target ? in.target : 0;
    state.target_id = in.has_target ? in.target_id : -1;
    state.aim_key = in.aim_key;
}

std::optional<WeaponAimNotice> update_weapon_aim(std::optional<WeaponAimNotice>& notice_out,
                                                 ActorCombatState& state,
                                                 const WeaponAimInput& in) {
    notice_out.reset();
    // Unsigned subtraction keeps the difference right when the clock wraps: 0x7FFFFFF0 to
    // 0x80000010 is 32 ms, or 0.032 s.
    const float dt =
        int_to_float_truncated(static_cast<std::int32_t>(
            static_cast<std::uint32_t>(in.time_ms) - static_cast<std::uint32_t>(state.time_ms))) /
        1000.0f;
    // Updated even when the aim is reset below, so time spent without aiming is not credited
    // later.
    state.time_ms = in.time_ms;

    bool ok = in.has_target && !in.aim_lost;
    float player_factor = 1.0f;
    bool skip_difficulty = false;
    bool player = false;
    if (in.shooter_known) {
        if (in.blocked_time > 0.0f) ok = false;
        player = in.player != 0;
        if (player) player_factor = in.player_accuracy;
        skip_difficulty = in.no_difficulty != 0;
    }
    // Only a player needs a ready weapon here; other shooters lose aim through reloadAimLoss
    // further down.
    const bool ready = !(player && !in.weapon_ready) ||
                       (in.record && weapon_record_u8(*in.record, weapon_field::kHoldClass) ==
                                         kHoldClassAimWhileReloading);

    // The new target and key are stored here, so a switch costs this one call and the gain can
    // start with the next. No notice is raised on this path.
    if (!in.record || !in.has_target || state.target != in.target ||
        state.target_id != in.target_id || state.aim_key != in.aim_key || !ok || !ready) {
        state.aim = 0;
        state.accuracy = 0;
        state.target = in.has_target ? in.target : 0;
        state.target_id = in.has_target ? in.target_id : -1;
        state.aim_key = in.aim_key;
        return notice_out;
    }
    const WeaponRecord& record = *in.record;
    const WeaponAimStoreContext context{ok, in, state};

    const float dx = in.target_eye[0] - in.shooter_eye[0];
    const float dy = in.target_eye[1] - in.shooter_eye[1];
    const float dz = in.target_eye[2] - in.shooter_eye[2];
    const float dist = weapon_aim_length3(dx, dy, dz);
    const float range_near = record_int_as_float(record, weapon_field::kRangeNear);
    const float range_mid = record_int_as_float(record, weapon_field::kRangeMid);
    const float range_far = record_int_as_float(record, weapon_field::kRangeFar);
    // Unlike the reset above, being out of range can still raise a notice, with aim 0.
    if (dist > range_far) {
        store_weapon_aim(context, notice_out, 0.0f, 0.0f);
        return notice_out;
    }

    const float acc_near = record_int_as_float(record, weapon_field::kAccuracyNear) / 100.0f;
    const float acc_mid = record_int_as_float(record, weapon_field::kAccuracyMid) / 100.0f;
    const float acc_far = record_int_as_float(record, weapon_field::kAccuracyFar) / 100.0f;
    const float time_near = weapon_record_f32(record, weapon_field::kAimTimeNear);
    const float time_far = weapon_record_f32(record, weapon_field::kAimTimeFar);
    float acc, time;
    if (dist < range_near) {
        acc = acc_near;
        time = time_near;
    } else {
        const float d = dist - range_near;
        // Accuracy bends at the middle range while aim time runs straight from near to far. With
        // ranges 10, 30, 50, accuracies 0.9, 0.6, 0.2 and times 0.5, 1.5, a distance of 20 gives
        // 0.75 for both.
        if (dist < range_mid)
            acc = acc_near + (acc_mid - acc_near) * d / (range_mid - range_near);
        else
            acc = acc_mid + (acc_far - acc_mid) * (dist - range_mid) / (range_far - range_mid);
        time = time_near + (time_far - time_near) * d / (range_far - range_near);
    }

    if (!skip_difficulty) {
        // 50 percent gives k2 = 2.25: aiming takes 2.25 times as long and accuracy is divided by
        // as much. 0 changes nothing.
        const float k = int_to_float_truncated(in.difficulty_percent) / 100.0f + 1.0f;
        const float k2 = k * k;
        time = time * k2;
        acc = acc / k2;
    }
    if (player)
        time = time * in.player_aim_time_factor;
    else
        time = time + in.npcExtraAimTime;

    const float rate = time == 0.0f ? 10.0f : 1.0f / time;
    float inc = rate * dt;
    float a = state.aim;

    if (in.shooter_stance == 4) {
        inc = inc * in.kneelAimFactor;
        acc = acc * in.kneelAccFactor;
    } else if (in.shooter_stance == 2) {
        acc = 0;
        a = 0;
        inc = 0;
    }
    if (in.shooter_moving) {
        const float o = weapon_aim_length3(in.shooter_velocity[0], in.shooter_velocity[1],
                                           in.shooter_velocity[2]) /
                        in.maxVelocity;
        // At half of maxVelocity a factor of 0.4 leaves 1 - 0.6 * 0.5 = 0.7; the floor at zero
        // keeps high speeds from turning the gain negative.
        inc = inc * std::max(0.0f, 1.0f - (1.0f - in.runAimFactor) * o);
        acc = acc * std::max(0.0f, 1.0f - (1.0f - in.runAccFactor) * o);
    }
    float modifier = state.aim_modifier;
    if (!player) {
        modifier = modifier * in.npc_accuracy_factor;
        if (in.npcNearDist > dist) modifier = modifier * in.npcNearMul;
    }
    inc = inc * modifier * in.aim_speed;
    float penalty = 0;

    if (in.target_stance == 2) {
        acc = acc * in.rollTargAccFactor;
        if (!player) penalty = penalty + in.npcRollingTargVal;
    } else if (in.target_stance == 3 || in.target_stance == 4) {
        acc = acc * in.crouchTargAccFactor;
    }
    if (in.target_moving_a && in.target_moving_b) {
        const float len = weapon_aim_length3(dx, dy, dz);
        if (len == 0.0f)
            throw std::runtime_error(
                "Weapon aim: zero eye-to-eye direction with a moving target (division by zero)");
        const auto& v = in.target_velocity;
        // In x and y only movement across the line of sight counts: for a target straight along x,
        // velocity along y counts in full, along x not at all.
        const float s = std::fabs((-dy * v[0] + dx * v[1] + dz * v[2]) / len);
        // Cut to fifths: half of maxVelocity gives 2.5, then 2, so moving is 0.4.
        const float steps = int_to_float_truncated(truncate_to_int(s / in.maxVelocity * 5.0f));
        const float moving = steps / 5.0f;
        acc = acc * std::max(0.0f, 1.0f - (1.0f - in.movingTargAccFactor) * moving);
        if (!player) penalty = penalty + moving * in.npcMovingTargVal;
    }
    acc = clamp01(acc * player_factor * modifier);

    if (player) {
        // When accuracy rises, aim is scaled so their product holds: accuracy 0.4 with aim 0.5
        // against a new 0.8 gives 0.25. A drop in accuracy leaves aim alone.
        if (acc > state.accuracy) a = state.accuracy * state.aim / acc;
    } else {
        if (!in.weapon_ready) penalty = penalty + in.reloadAimLoss;
        // The penalty can outweigh the gain, so aim falls, down to the clamp at 0.
        inc = inc - penalty * rate;
    }
    store_weapon_aim(context, notice_out, clamp01(a + inc), acc);
    return notice_out;
}

}  // namespace tovik
