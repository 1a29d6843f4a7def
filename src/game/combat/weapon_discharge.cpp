/*
 * Turns one trigger pull into events, host callbacks and inventory changes. discharge_weapon
 * drives it: it passes the readiness check, settles the fire sound, asks the host for the muzzle
 * frame and fills one ShotRequest, which the hit roll and the spread then modify. That request
 * goes to launch_projectile_shot first and, if it declines, to the bullet pool through
 * add_shot_bullet. Noise, cooldown, burst and ammunition are settled last, in the WeaponInventory
 * that carries state from one call to the next. Events are appended in the order the steps run,
 * and random draws are taken in a fixed order, so moving a step changes the result. The shot_frame
 * functions at the top stand apart from this path and only turn a given frame.
 */
#include "weapon_discharge.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "console_int_float.h"
#include "zh_math.h"

namespace tovik {

namespace {

// Weapons of this class leave discharge_weapon early: the host callback fires them, and the
// readiness check, cooldown, burst and ammunition code here is not reached.
constexpr std::uint8_t kHoldClassHostedFire = 5;
constexpr std::uint8_t kHoldClassNoMuzzle = 8;  // no muzzle effect, flash or spin-up
// Weapons whose power is below this get no hit roll, so their ShotRequest keeps target 0 and hit 0
// even when the input names a target.
constexpr std::int32_t kHitRollPower = 200;
constexpr std::int32_t kMuzzleEffectNumber = 6;
// Delay set when a looping fire sound starts. While spin_up is not zero a call makes sound and
// noise but releases no bullet.
constexpr float kSpinUpSeconds = 0.5f;
constexpr float kProjectileAimValue = 0.02f;
constexpr std::uint8_t kFivePellets = 1;

// Throws without undoing anything: timers, sound state and events written before the failing step
// stay as they are.
[[noreturn]] void weapon_discharge_fail(const char* what) {
    throw std::runtime_error(std::string("Weapon discharge: ") + what);
}

// The event made in its place at the end of the list: a record of a few
// hundred bytes, built and then moved, was a tenth of a shot's work.
WeaponEvent& weapon_discharge_event(WeaponEventList events, std::int32_t kind) {
    WeaponEvent& event = events.emplace_back();
    event.kind = kind;
    return event;
}

float weapon_discharge_to_float(std::int32_t value) {
    return int_to_float_truncated(value);
}

// A product or partial sum that comes out subnormal is replaced by zero of
// the same sign, as the console's unit does.
float weapon_discharge_flush(float value) {
    return std::fpclassify(value) == FP_SUBNORMAL ? std::copysign(0.0f, value) : value;
}

void emit_shot_noise(const WeaponDischargeHost& host, const WeaponRecord& record,
                     WeaponEventList events) {
    const float radius = weapon_record_f32(record, weapon_field::kNoiseRadius);
    WeaponEvent& noise = weapon_discharge_event(events, 9);
    noise.value = host.shooter_id;
    noise.amount = 1.0f;
    noise.amount2 = radius;
}

}  // namespace

float random_unit(const WeaponDischargeHost& host) {
    if (!host.random) weapon_discharge_fail("no game RNG");
    // The signed conversion relies on draws below 2^31, since a larger one would turn negative. A
    // plain cast rounds to nearest and would make the top draw 2147483647 into 2147483648.0f,
    // giving a unit of exactly 1.
    return weapon_discharge_to_float(static_cast<std::int32_t>(host.random())) / 2147483648.0f;
}

// The frame and the base must be different objects, because rows of the frame are written while
// all three base rows are still being read. Callers copy the frame first. With a and b zero and c
// = 0.04, the new row 1 is about 0.999 of base row 1 minus 0.040 of base row 0.
void rotate_shot_frame(CombatMatrix& frame, const CombatMatrix& base, float a, float b, float c) {
    // The spread of every plain shot turns by a and c only; its b is +0, whose
    // sine and cosine are worked out once instead of at every shot.
    static const float sin_zero = zh_math::sinf(0.0f);
    static const float cos_zero = zh_math::cosf(0.0f);
    // Compares bits, so that only +0 takes the stored values; -0 goes through the sine and cosine
    // calls.
    const bool b_zero = std::bit_cast<std::uint32_t>(b) == 0;
    const float sa = zh_math::sinf(a), ca = zh_math::cosf(a);
    const float sb = b_zero ? sin_zero : zh_math::sinf(b);
    const float cb = b_zero ? cos_zero : zh_math::cosf(b);
    const float sc = zh_math::sinf(c), cc = zh_math::cosf(c);
    const float r[3][3] = {
        {sa * sb * sc + cb * cc, ca * sc, sa * cb * sc - sb * cc},
        {sa * sb * cc - cb * sc, ca * cc, sa * cb * cc + sb * sc},
        {ca * sb, -sa, ca * cb},
    };
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k)
            frame[i][k] = r[i][0] * base[0][k] + r[i][1] * base[1][k] + r[i][2] * base[2][k];
        frame[i][3] = 0.0f;
    }
}

// Works on x and y alone: each row's z is kept, so the pitch of the shot survives the turn.
CombatMatrix shot_frame_toward(const CombatMatrix& frame, const CombatPoint& aim) {
    const float dx = aim[0] - frame[3][0];
    const float dy = aim[1] - frame[3][1];
    const float fx = frame[1][0];
    const float fy = frame[1][1];
    const float to_aim = dx * dx + dy * dy;
    const float along = fx * fx + fy * fy;
    // The limit 16 is the square of 4 units. The second limit catches a forward row with almost no
    // ground component, which has no heading to turn from and would make the scale below blow up.
    if (!std::isfinite(to_aim) || !std::isfinite(along) || to_aim < 16.0f || along < 1e-6f) return frame;
    // One factor normalises both vectors at once, so c and s are the cosine and sine of the angle
    // between them. With forward (0, 1) and an aim offset of (10, 0), scale is 0.1, c is 0 and s
    // is -1, and forward becomes (1, 0).
    const float scale = 1.0f / std::sqrt(to_aim * along);
    const float c = (fx * dx + fy * dy) * scale;
    const float s = (fx * dy - fy * dx) * scale;
    CombatMatrix turned = frame;
    for (int i = 0; i < 3; ++i) {
        turned[i][0] = frame[i][0] * c - frame[i][1] * s;
        turned[i][1] = frame[i][0] * s + frame[i][1] * c;
    }
    return turned;
}

CombatMatrix shot_frame_at(const CombatMatrix& frame, const CombatPoint& aim) {
    const std::array<float, 3> to{aim[0] - frame[3][0], aim[1] - frame[3][1], aim[2] - frame[3][2]};
    const std::array<float, 3> along{frame[1][0], frame[1][1], frame[1][2]};
    const auto dot = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    const float to_length = std::sqrt(dot(to, to));
    const float along_length = std::sqrt(dot(along, along));
    if (!std::isfinite(to_length) || !std::isfinite(along_length) || to_length < 0.5f ||
        along_length < 1e-6f)
        return frame;
    std::array<float, 3> u{}, d{};
    for (std::size_t i = 0; i < 3; ++i) {
        u[i] = along[i] / along_length;
        d[i] = to[i] / to_length;
    }
    // The turn about k = u x d by the angle whose cosine is c = u . d:
    // r' = c r + k x r + (k . r) / (1 + c) k.
    const float c = dot(u, d);
    // Near c = -1 the cross product k vanishes and 1 + c heads for zero, so the division below
    // would give no usable axis.
    if (!(c > -0.9999f)) return frame;
    const std::array<float, 3> k{u[1] * d[2] - u[2] * d[1], u[2] * d[0] - u[0] * d[2],
                                 u[0] * d[1] - u[1] * d[0]};
    // The copy keeps row 3 and the fourth column, which the loops leave alone. k is not
    // normalised: its length is the sine of the angle, which is what the formula expects.
    CombatMatrix turned = frame;
    for (std::size_t row = 0; row < 3; ++row) {
        const std::array<float, 3> r{frame[row][0], frame[row][1], frame[row][2]};
        const float kr = dot(k, r) / (1.0f + c);
        const std::array<float, 3> kxr{k[1] * r[2] - k[2] * r[1], k[2] * r[0] - k[0] * r[2],
                                       k[0] * r[1] - k[1] * r[0]};
        for (std::size_t i = 0; i < 3; ++i) turned[row][i] = c * r[i] + kxr[i] + kr * k[i];
    }
    return turned;
}

CombatMatrix replica_shot_frame(const CombatMatrix& frame, const ReplicaShotAim& aim) {
    return aim.on_line ? shot_frame_at(frame, aim.point) : shot_frame_toward(frame, aim.point);
}

CombatMatrix request_shot_frame(const WeaponDischargeHost& host, bool second_hand, bool aim_view,
                                WeaponEventList events) {
    // Recorded before the host is asked, so the request stands in the list ahead of whatever the
    // host call leads to, even if that call throws.
    WeaponEvent& asked = weapon_discharge_event(events, 1);
    asked.value = aim_view ? 1 : 0;
    asked.flag = second_hand ? 1 : 0;
    if (!host.shot_frame) weapon_discharge_fail("no shot frame (controller +64)");
    return host.shot_frame(second_hand, aim_view);
}

void emit_muzzle_effect(const WeaponDischargeHost& host, const ShotRequest& shot, std::uint8_t hand,
                        bool model_flag, WeaponEventList events) {
    std::int32_t id = 0;
    // Aim-view shots skip the lookup and report effect id 0, so the lookup may be empty for them.
    if (!shot.aim_view) {
        if (!host.effect_id) weapon_discharge_fail("no effect id lookup (00236f20)");
        id = host.effect_id(kMuzzleEffectNumber);
    }
    if (!host.effect_service)
        weapon_discharge_fail("the effect service host (003ebfb0) is required");
    // A false answer drops the muzzle event without failing the shot, though the id lookup above
    // has already run.
    if (!host.effect_service()) return;
    WeaponEvent& muzzle = weapon_discharge_event(events, 4);
    muzzle.value = model_flag ? 1 : 0;
    muzzle.value2 = id;
    muzzle.flag = hand;
    muzzle.shot = shot;
}

std::uint64_t add_shot_bullet(const WeaponDischargeHost& host, const ShotRequest& shot,
                              WeaponEventList events) {
    if (!host.add_bullet) weapon_discharge_fail("no bullet pool (00277e20)");
    const std::uint64_t handle = host.add_bullet(shot);
    // Added even when the pool returned 0 for full. A caller that needs a live bullet must test
    // the returned handle, as the pellet linking does.
    WeaponEvent& added = weapon_discharge_event(events, 6);
    added.shot = shot;
    added.handle = handle;
    return handle;
}

// Returns false with no event or host call when the launcher class is neither 1 nor 2, and the
// caller then fires bullets. On true the caller skips the kick, the bullets, the pellets and the
// second hand's bullet.
bool launch_projectile_shot(const WeaponInventory& inventory, const WeaponRecord& record,
                            const WeaponDischargeInput& input, const WeaponDischargeHost& host,
                            const ShotRequest& shot, WeaponEventList events) {
    const std::uint8_t launcher = weapon_record_u8(record, weapon_field::kLauncherClass);
    if (launcher != 1 && launcher != 2) return false;
    if (!host.launch_projectile)
        weapon_discharge_fail("launched projectile weapons (0025d730 / 0025d4b0) are not hosted");
    weapon_discharge_event(events, 18).shot = shot;

    // Kept as a local until the point is known, because asking for a frame appends its own event.
    // The aim event therefore follows that one in the list.
    WeaponEvent aim;
    aim.kind = 19;
    CombatPoint point{};
    if (input.target != 0 && !input.aim_view) {
        if (!host.launch_target_point) weapon_discharge_fail("no launch target point (target +e4)");
        point = host.launch_target_point();
        aim.handle = input.target;
    } else {
        float distance;
        if (input.aim_view) {
            if (!inventory.aim_view_range_set)
                weapon_discharge_fail("the aim-view range (inventory +f4) is unset");
            distance = inventory.aim_view_range;
        } else {
            distance =
                weapon_discharge_to_float(weapon_record_i32(record, weapon_field::kRangeFar));
        }
        // Takes a new frame instead of shot.frame, so the aim point lies on the line without
        // spread and a further kind 1 event is recorded.
        const CombatMatrix frame = request_shot_frame(host, false, input.aim_view != 0, events);
        // A point straight ahead in the frame's own space, carried to the world by the matrix
        // product below. With distance 1000, forward (0, 1, 0) and the muzzle at (5, 5, 50), the
        // result is (5, 1005, 50). Each product and partial sum is flushed separately, so the
        // order of the additions matters.
        const float row[4] = {0.0f, distance, 0.0f, 1.0f};
        for (int k = 0; k < 4; ++k) {
            float sum = weapon_discharge_flush(row[0] * frame[0][k]);
            for (int j = 1; j < 4; ++j)
                sum = weapon_discharge_flush(sum + weapon_discharge_flush(row[j] * frame[j][k]));
            point[k] = sum;
        }
    }
    aim.amount = kProjectileAimValue;
    aim.point = point;
    events.push_back(std::move(aim));
    host.launch_projectile(shot, point, kProjectileAimValue);
    return true;
}

// False means no ammunition was spent, but not that nothing happened: a call during spin-up still
// reports sound or noise and sets the cooldown.
bool discharge_weapon(WeaponInventory& inventory, const WeaponDatabase& database,
                      const WeaponDischargeInput& input, const WeaponDischargeHost& host,
                      WeaponEventList events) {
    const std::uint8_t current = inventory.active_slot;
    const WeaponRecord* record = nullptr;
    std::uint8_t hold_class = 0;
    if (current != kNoSlot) {
        if (current >= 8) weapon_discharge_fail("current slot outside the slot array");
        record = &database.record(inventory.slots[current].weapon_id);
        hold_class = weapon_record_u8(*record, weapon_field::kHoldClass);
        if (hold_class == kHoldClassHostedFire) {
            if (!host.hold_class_5_fire)
                weapon_discharge_fail("hold class 5 (00266200) is not hosted");
            if (!host.hold_class_5_fire(input.target, input.aim_view != 0, input.target_node))
                return false;
            emit_shot_noise(host, *record, events);
            return true;
        }
    }

    // An empty host and a local list serve the inventory routines here; what they record in that
    // list is discarded on return.
    WeaponInventoryHost inventory_host;
    std::vector<WeaponInventoryEvent> inventory_events;
    WeaponInventoryOps ops{inventory, database, inventory_host, inventory_events};
    // Done before the readiness check, which may return early, so that a burst without ammunition
    // ends for both hands either way.
    if (input.burst_follow_up && WeaponInventory::loaded_ammo(ops, kNoSlot) <= 0)
        inventory.burst_left = {0, 0};

    // Two weapons fire together when slot 0 is active and slot 1 holds a weapon; then frames,
    // bullets, shells and ammunition are handled for both.
    const bool dual = inventory.slots[1].weapon_id != -1 && current == 0;
    if (inventory.active_hand > 1) weapon_discharge_fail("active hand outside 0/1");
    const std::uint8_t hand = inventory.active_hand;
    const bool second = dual && hand == 1;

    if (!WeaponInventory::ready_to_fire(ops, input.burst_follow_up != 0)) return false;
    // ready_to_fire holds only with a weapon in hand: `record` is set.
    const WeaponRecord& r = *record;
    const std::int32_t weapon_id = inventory.slots[current].weapon_id;

    inventory.since_shot[hand] = 0;
    if (dual) inventory.since_shot[1] = 0;

    const bool looping = weapon_record_u8(r, weapon_field::kLoopingSound) != 0;
    // A looping sound already playing for this hand is not started again, which also keeps spin_up
    // from being reset on each later call.
    if (!(looping && inventory.fire_sound[hand].playing)) {
        std::string name = weapon_record_string(r, weapon_field::kFireSound, 16);
        if (!name.empty() && static_cast<unsigned char>(name[0]) >= 0x80)
            weapon_discharge_fail("non-ASCII fire sound name");
        // Names beginning with o or O keep their first letter and are reported with value 0. For a
        // controlled player's fully automatic weapon, other names have it replaced, so "rifle"
        // would become "Pifle".
        const bool quiet_name = !name.empty() && (name[0] == 'o' || name[0] == 'O');
        if (!quiet_name && weapon_record_u8(r, weapon_field::kFullAuto) == 1 && host.player &&
            host.controlled) {
            // The write to name[0] needs at least one character. In the other cases an empty name
            // is let through and reported with value 1.
            if (name.empty()) weapon_discharge_fail("empty fire sound name");
            name[0] = 'P';
        }
        WeaponEvent& sound = weapon_discharge_event(events, 0);
        sound.value = (!name.empty() && (name[0] == 'o' || name[0] == 'O')) ? 0 : 1;
        sound.sound_name = std::move(name);
        if (looping) {
            inventory.fire_sound[hand] = {weapon_id, 1};
            // This function sets the delay but does not count it down. Class 8 starts at zero and
            // so fires in the same call that starts its sound.
            inventory.spin_up[hand] = hold_class == kHoldClassNoMuzzle ? 0.0f : kSpinUpSeconds;
        }
    }

    ShotRequest shot;
    // Requested even while the weapon spins up, so the frame event appears for calls that release
    // no bullet.
    shot.frame = request_shot_frame(host, second, input.aim_view != 0, events);

    if (inventory.spin_up[hand] == 0.0f) {
        const std::int32_t power = weapon_record_i32(r, weapon_field::kPower);
        shot.speed = weapon_discharge_to_float(power);
        shot.shooter = host.shooter;
        shot.target = 0;
        shot.hit = 0;
        shot.target_node = input.target_node;
        shot.aim_view = input.aim_view;
        shot.range = weapon_discharge_to_float(weapon_record_i32(r, weapon_field::kRangeFar));
        shot.weapon_id = weapon_id;
        shot.slot_index = -1;
        shot.tracer_scale = 1.0f;

        if (hold_class != kHoldClassNoMuzzle) {
            const std::int32_t model = weapon_record_i32(r, weapon_field::kModelHandle);
            bool model_flag = false;
            if (model != 0) {
                if (!host.attached_model_flag) weapon_discharge_fail("no attached-model flag");
                model_flag = host.attached_model_flag(model);
            }
            // Comes before the hit roll and the spread, so the copy of the shot in the muzzle
            // event has target 0, hit 0 and the untouched frame.
            emit_muzzle_effect(host, shot, 0, model_flag, events);
        }

        // Aim-view shots are not rolled: their request keeps target 0 and hit 0.
        if (!input.aim_view && input.target != 0 && power >= kHitRollPower) {
            shot.target = input.target;
            if (!host.hit_roll) weapon_discharge_fail("no hit roll");
            const bool hit = host.hit_roll();
            weapon_discharge_event(events, 2).flag = hit ? 1 : 0;
            if (hit) {
                shot.hit = 1;
                // For shooters other than the player, a hit on a target in stance 2 gives up the
                // chosen node and carries -1.
                if (!host.player && input.target_node >= 0) {
                    if (!host.target_stance) weapon_discharge_fail("no target stance");
                    const std::uint8_t stance = host.target_stance();
                    weapon_discharge_event(events, 3).flag2 = stance;
                    if (stance == 2) shot.target_node = -1;
                }
            }
        }

        const std::int32_t tracer_interval = weapon_record_i32(r, weapon_field::kTracerInterval);
        // Uses the count before this shot is deducted. With an interval of 3 and 30 rounds loaded,
        // the shots fired at 30, 27 and 24 carry tracers.
        if (tracer_interval > 0 && inventory.slots[current].loaded % tracer_interval == 0)
            shot.tracer = 1;

        // Two draws are taken whether the shot hit or missed, first for a and then for c, so the
        // outcome does not shift later draws.
        if (!input.aim_view && hold_class == 0) {
            const float u1 = random_unit(host);
            const float u2 = random_unit(host);
            float a, c;
            // Also true for a target that was not rolled for because the weapon's power is too
            // low.
            if (input.target != 0 && shot.hit == 0) {
                a = u1 * 0.08f - 0.04f;
                const float y = u2 * 0.08f - 0.04f;
                // Pushes c away from the centre so that a miss passes to one side, between 0.02
                // and 0.04 in size. A u2 of 0.5 gives y = 0 and c = 0.02; a u2 of 0.25 gives y =
                // -0.02 and c = -0.03.
                c = y < 0.0f ? (y - 0.04f) / 2.0f : (y + 0.04f) / 2.0f;
            } else {
                a = u1 * 0.04f - 0.02f;
                c = u2 * 0.04f - 0.02f;
            }
            const CombatMatrix base = shot.frame;
            rotate_shot_frame(shot.frame, base, a, 0.0f, c);
        }

        if (!launch_projectile_shot(inventory, r, input, host, shot, events)) {
            if (!second) {
                // The record's byte is scaled by 50, so 25 gives a kick of 0.5.
                const float kick_amount =
                    weapon_discharge_to_float(weapon_record_u8(r, weapon_field::kKick)) / 50.0f;
                const float kick_rate = weapon_record_f32(r, weapon_field::kRate);
                WeaponEvent& kick = weapon_discharge_event(events, 5);
                kick.amount = kick_amount;
                kick.amount2 = kick_rate;
            }
            const std::uint64_t first = add_shot_bullet(host, shot, events);

            // The bullet already added is the centre pellet. Four more are placed around it in a
            // cross, each 0.04 radians off the flight direction.
            if (weapon_record_u8(r, weapon_field::kDamageType) == kFivePellets) {
                constexpr float kA[4] = {-1, 0, 1, 0};
                constexpr float kC[4] = {0, -1, 0, 1};
                // Each pellet is turned from this saved frame and speed, so offsets do not add up
                // from one pellet to the next. Any spread applied above is already in it and moves
                // the whole group.
                const CombatMatrix base = shot.frame;
                const float base_speed = shot.speed;
                // Leaves the tracer to the centre pellet.
                shot.tracer = 0;
                // One roll about the flight direction shared by the four pellets. Each then adds
                // its own offset of up to half a radian either way.
                const float theta = random_unit(host) * 6.28f;
                std::array<std::uint64_t, 5> handles{first};
                for (int i = 0; i < 4; ++i) {
                    if (!host.random) weapon_discharge_fail("no game RNG");
                    const float r1 =
                        weapon_discharge_to_float(static_cast<std::int32_t>(host.random()));
                    rotate_shot_frame(shot.frame, base, kA[i] * 0.04f,
                                      r1 / 2147483648.0f - 0.5f + theta, kC[i] * 0.04f);
                    if (!host.random) weapon_discharge_fail("no game RNG");
                    const float r2 =
                        weapon_discharge_to_float(static_cast<std::int32_t>(host.random()));
                    // Varies the speed by up to 30 around the base. A draw of 2^30 gives 0.5 * 60
                    // - 30 = 0, the base speed itself.
                    shot.speed = r2 / 2147483648.0f * 60.0f - 30.0f + base_speed;
                    handles[i + 1] = add_shot_bullet(host, shot, events);
                }
                // Links every ordered pair, so two pellets are linked in both directions: 5 * 4 =
                // 20 calls and events.
                for (std::size_t j = 0; j < handles.size(); ++j) {
                    for (std::size_t k = 0; k < handles.size(); ++k) {
                        if (j == k) continue;
                        if (handles[j] == 0 || handles[k] == 0)
                            weapon_discharge_fail(
                                "pellet linking with a full bullet pool (00275750) is not hosted");
                        if (!host.link_pellets)
                            weapon_discharge_fail("no pellet linking (00275750)");
                        host.link_pellets(handles[j], handles[k]);
                        WeaponEvent& linked = weapon_discharge_event(events, 7);
                        linked.handle = handles[j];
                        linked.handle2 = handles[k];
                    }
                }
            }

            if (dual) {
                // The second hand reuses the request as the steps above left it, including the hit
                // result, so one roll decides for both weapons. Its frame is new and gets no
                // spread.
                shot.frame = request_shot_frame(host, true, input.aim_view != 0, events);
                add_shot_bullet(host, shot, events);
                emit_muzzle_effect(host, shot, 1, false, events);
            }
        }

        if (hold_class != kHoldClassNoMuzzle) {
            for (std::uint8_t h = 0; h < (dual ? 2 : 1); ++h) {
                weapon_discharge_event(events, 8).value = h;
                // This callback is optional: without it the flash event is still reported and the
                // shot goes on.
                if (host.shell_eject) host.shell_eject(h == 1);
            }
        }
    }

    emit_shot_noise(host, r, events);
    if (host.target_notice) {
        WeaponEvent& notice = weapon_discharge_event(events, 10);
        notice.handle = input.target;
        notice.flag = input.burst_follow_up;
    }
    const float rate = weapon_record_f32(r, weapon_field::kRate);
    // The rate is in shots per unit of time, so 10 gives a cooldown of 0.1. Zero is handled apart
    // to avoid an infinite cooldown.
    inventory.cooldown[hand] = rate == 0.0f ? 0.0f : 1.0f / rate;

    if (input.burst_follow_up) {
        inventory.burst_left[hand] -= 1;
    } else {
        const std::int32_t burst = weapon_record_i32(r, weapon_field::kBurst);
        if (burst >= 2) {
            // The shot just fired counts as the first. A burst of 3 stores 2, and two follow-up
            // calls bring it to 0.
            inventory.burst_left[hand] = burst - 1;
            inventory.burst_target = input.target;
            inventory.burst_target_id = input.target != 0 ? input.target_id : -1;
            inventory.burst_target_node = input.target_node;
        }
    }
    inventory.burst_aim_view = input.aim_view;

    // Spin-up ends here, after the noise, cooldown and burst are settled but before ammunition is
    // touched.
    if (inventory.spin_up[hand] != 0.0f) return false;

    // With hand 0 and two weapons this is slot 0, and slot 1 pays for the other bullet. The check
    // covers both indexes before either count is changed.
    const std::uint32_t spent = current + (hand == 1 ? 1u : 0u);
    if (spent + (dual ? 1u : 0u) >= 8) weapon_discharge_fail("ammo slot outside the slot array");
    inventory.slots[spent].loaded -= 1;
    if (dual) inventory.slots[spent + 1].loaded -= 1;
    if (inventory.slots[spent].loaded <= 0) {
        // An emptied clip ends the burst. Rounds in reserve give event 11; with none left, event
        // 12 goes out for a player whose host does not suppress it.
        inventory.burst_left[hand] = 0;
        if (inventory.slots[spent].reserve > 0) {
            weapon_discharge_event(events, 11);
        } else if (host.player && !host.no_out_of_ammo_event) {
            weapon_discharge_event(events, 12).value = inventory.slots[spent].weapon_id;
        }
    }
    for (int i = 0; i < (dual ? 2 : 1); ++i) {
        weapon_discharge_event(events, 13).flag = input.aim_view;
    }
    return true;
}

}  // namespace tovik
