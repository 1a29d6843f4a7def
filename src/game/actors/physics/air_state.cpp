/*
 * Runs one step of an actor's air logic over shared receiver, jump and view state.
 * update_air_state first shifts the action history, then reacts to ended actions, then picks at
 * most one of ledge catch, landing or fall. After that it advances the air time and hands a
 * controlled actor to compute_fall_damage. The fall's start height lives in the jump state between
 * steps, so damage must be worked out before that height is reset.
 */
#include "air_state.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "hang_motion.h"

namespace tovik {
namespace {

const CheckedArithmetic& kAirStateHanging = kHangingArithmetic;
// The lowest finite float, used as a start height. Subtracting any ordinary floor height from it
// stays finite and far below zero, so no damage limit can be passed before a real start height is
// stored.
constexpr float kNotFalling = -3.4028235e38f;

[[noreturn]] void air_state_fail(const std::string& message) {
    throw std::runtime_error(message);
}

bool bit(std::uint32_t word, std::uint32_t n) {
    return (word >> n & 1u) != 0;
}

bool dying_or_dead(std::uint8_t life_state) {
    return life_state == 2 || life_state == 3;
}

// Drops the fraction, so 87.9 gives 87. The limit is 2^31, because converting a larger float to
// int32 is undefined.
float whole_hit_points(float hit_points) {
    if (std::fabs(hit_points) >= 2147483648.0f)
        air_state_fail("Actor fall damage: health outside the integer range");
    return static_cast<float>(static_cast<std::int32_t>(hit_points));
}

void call_land(const ActorAirStateHost& host) {
    if (!host.land) air_state_fail("Actor landing 001a0b30 is not native");
    host.land();
}

void call_fall(const ActorAirStateHost& host) {
    if (!host.fall) air_state_fail("Actor fall 001a1590 is not native");
    host.fall();
}

}  // namespace

// The distance is the stored start height minus the present floor height, so it is positive when
// the floor is now lower. Airborne, the type 15 damage is dealt again on each call until the life
// state is 2 or 3, since nothing here remembers it. On the ground even a harmless drop is recorded
// in fall_distance.
ActorFallDamage compute_fall_damage(const ActorAnimationReceiverState& receiver,
                                    ActorJumpState& jump, bool airborne,
                                    const ActorAirStatus& status, const ActorAirStateHost& host) {
    if (!host.floor_height) air_state_fail("Actor fall state: floor host required");
    const float d = kAirStateHanging.sub(jump.fall_start_height, host.floor_height());
    ActorFallDamage damage;
    if (airborne) {
        if (d > 100.0f && !dying_or_dead(status.life_state)) {
            damage = {15, whole_hit_points(status.hit_points), 1};
        }
    } else {
        const bool low_limits = bit(receiver.action_mask, 21) || status.knocked_out != 0;
        const float low = low_limits ? 12.0f : 16.0f;
        const float high = low_limits ? 16.0f : 19.5f;
        if (d > 0.0f) {
            jump.fall_distance = d;
            if (d > low) {
                // Scales the maximum hit points by how far d lies between the limits. With 100
                // maximum, limits 12 and 16 and d = 14, it is 100 * (1/4 * 2) = 50. Above the high
                // limit the current hit points, cut to a whole number, are used instead.
                const float amount =
                    d <= high ? kAirStateHanging.mul(
                                    static_cast<float>(status.max_hit_points),
                                    kAirStateHanging.mul(
                                        kAirStateHanging.div(1.0f, kAirStateHanging.sub(high, low)),
                                        kAirStateHanging.sub(d, low)))
                              : whole_hit_points(status.hit_points);
                damage = {12, amount, 1};
            }
        }
    }
    if (damage.valid != 0) {
        if (!host.apply_fall_damage)
            air_state_fail("Actor fall damage: actor virtual +100 (type " +
                           std::to_string(damage.type) + ") is not hosted");
        host.apply_fall_damage(damage.type, damage.amount);
    }
    return damage;
}

// The four callables tested first are required on every call; the others are demanded only when
// their event occurs, and trace may be absent. The order of the blocks matters, since each may
// change the receiver fields that the next one reads.
ActorAirStateResult update_air_state(ActorAnimationReceiverState& receiver,
                                     ActorActionHistory& history, ActorJumpState& jump,
                                     ActorHangPhysicalView& view, ActorEdgePresetState& edges,
                                     const ActorAirStatus& status, const ActorAirStateHost& host) {
    if (!host.launch || !host.catch_ledge || !host.floor_height || !host.action_ended)
        air_state_fail("Actor air state: complete host required");
    ActorAirStateResult result;
    const float elapsed = kAirStateHanging(status.elapsed);

    // Last step's mask is saved before the history is overwritten, because the ended test below
    // needs it. action_seen is taken over and zeroed, so each seen bit counts for one step only.
    const std::uint32_t last_mask = history.mask;
    const std::uint32_t changed = receiver.action_seen;
    history.previous_top = history.top;
    history.previous_mask = history.mask;
    history.previous_changed = history.changed;
    history.previous_motion_bits = history.motion_bits;
    history.previous_second_word = history.second_word;
    history.top = receiver.top_action;
    history.mask = receiver.action_mask;
    history.changed = changed;
    history.motion_bits = receiver.motion_flags;
    history.second_word = receiver.event_flags;
    receiver.action_seen = 0;

    // Reads the live mask, not the history copy, so a change made by a callback during this step
    // is seen by the later tests.
    auto active = [&](std::uint32_t n) { return bit(receiver.action_mask, n); };
    // The test on changed also catches an action that is missing from both the last mask and the
    // present one but was seen in between.
    auto ended = [&](std::uint32_t n) {
        return !active(n) && (bit(last_mask, n) || bit(changed, n));
    };

    if (ended(21)) {
        if (!host.leave_carry)
            air_state_fail("Actor history 0019f890: the carry leave (0019f8a4) is not hosted");
        host.leave_carry();
    }
    if ((ended(17) || ended(18)) && !active(19) && receiver.held_object != 0) {
        const std::int32_t code = dying_or_dead(status.life_state) ? 13 : 15;
        if (!host.object_code)
            air_state_fail(
                "Actor history 0019f890: the CAS code to the object +3474 (0019fb28) is not "
                "hosted");
        const std::uint64_t handle = receiver.held_object;
        // The handle is cleared before the call, so the callback already finds the receiver
        // holding nothing and the code goes out once.
        receiver.held_object = 0;
        host.object_code(handle, code);
        result.object_code = code;
    }
    if (ended(16)) {
        if (!host.ladder_reaction || !host.ladder_reaction_done)
            air_state_fail(
                "Actor history 0019f890: the ladder reaction (code 12, 00143cf0) is not hosted");
        host.ladder_reaction(12);
        result.ladder_reacted = 1;
        host.ladder_reaction_done();
    }
    if (ended(6)) {
        receiver.motion_flags &= ~0x300u;
        host.action_ended(7);
        result.action6_ended = 1;
    }
    if (active(5) && receiver.top_action != 5) {
        receiver.set_action_priority(5, false);
        if (view.present != 0) {
            view.body_radius_limit = 1.74f;
            view.keep_contacts = 0;
        }
        result.action5_lowered = 1;
    }
    // Without a physical view the step ends here: the history and the ended actions are done, but
    // air time and fall start height keep their old values.
    if (view.present == 0) return result;

    if ((receiver.motion_flags & 0x4000u) != 0) {
        // The launch bit is used up even when action 4 is not active, so a stale request cannot
        // launch a later jump.
        receiver.motion_flags &= ~0x4000u;
        if (active(4)) {
            host.launch();
            result.launched = 1;
        }
    }

    // Read after the launch, so the choices below use whatever top action and velocity it left.
    const std::int32_t top = receiver.top_action;
    const float vz = kAirStateHanging(view.velocity[2]);
    if (active(4)) {
        // In a jump: the launch and the jump's own events decide.
    } else if (active(5) && (receiver.motion_flags & 0x400u) != 0) {
        if (!dying_or_dead(status.life_state)) {
            // Predicts the vertical speed at the end of the step and catches once the arc's value
            // is no lower. With vz 1, inverse mass 0.01, force -3200 and elapsed 0.03125 the
            // prediction is 1 - 32 * 0.03125 = 0, so an arc value of 0 or more catches.
            const float predicted = kAirStateHanging.add(
                vz, kAirStateHanging.mul(kAirStateHanging.mul(view.inverse_mass, view.force[2]),
                                         elapsed));
            if (jump.arc[2] >= predicted) {
                host.catch_ledge();
                result.ledge_caught = 1;
            }
        }
    } else if (active(5)) {
        if ((receiver.motion_flags & 0x1800u) != 0 && vz <= 0.0f) {
            if (view.standing != 0)
                call_land(host);
            else
                call_fall(host);
        }
    } else if (active(10)) {
        if (view.standing != 0) call_land(host);
    } else if (top == 0 || (active(2) && (receiver.motion_flags & 0x8u) != 0) || active(9) ||
               ((top == 27 || top == 31) && !active(29))) {
        if (active(9) && view.standing != 0) {
            call_land(host);
        } else if (jump.air_time > 0.034f && view.height_above_floor > 1.5f) {
            // How fast the actor must be dropping before it counts as a fall depends on the top
            // action. At vz = -2 an actor with top action 0 falls, while one with 31 (limit -3) or
            // 27 (limit -8) does not yet.
            const float threshold = top == 27 ? -8.0f : top == 31 ? -3.0f : -1.0621063f;
            if (threshold > vz) {
                receiver.motion_flags &= ~0x3c00u;
                call_fall(host);
            }
        }
    }

    bool first_air_frame = false;
    if (view.body_query_enabled != 0 && view.dynamic != 0 && view.free != 0) {
        // Tested before elapsed is added: zero air time marks the frame on which the floor height
        // is stored as the start of the fall.
        first_air_frame = jump.air_time == 0.0f;
        jump.air_time = kAirStateHanging.add(jump.air_time, elapsed);
    } else {
        jump.air_time = 0.0f;
    }

    if (!host.floor_height) air_state_fail("Actor fall state: floor host required");
    ActorFallStateTrace trace;
    if (host.trace) {
        trace.present = view.present;
        trace.airborne = view.free;
        trace.first_air_frame = first_air_frame ? 1 : 0;
        trace.controlled = status.controlled;
        trace.knocked_out = status.knocked_out;
        trace.fall_start_height = jump.fall_start_height;
        trace.floor_height = host.floor_height();
        trace.hit_points = status.hit_points;
        trace.max_hit_points = status.max_hit_points;
        trace.action_mask = receiver.action_mask;
        trace.life_state = status.life_state;
    }
    const bool airborne = view.present != 0 && view.free != 0;
    // Only a controlled actor is tested for damage, but the start height below is kept up for
    // others too.
    if (status.controlled != 0)
        result.fall_damage = compute_fall_damage(receiver, jump, airborne, status, host);

    // On the ground the height is wiped only after the damage test has used it. On the first air
    // frame that test still saw kNotFalling, so it found no fall.
    if (!airborne)
        jump.fall_start_height = kNotFalling;
    else if (first_air_frame)
        jump.fall_start_height = kAirStateHanging(host.floor_height());
    if (host.trace) {
        trace.new_fall_start_height = jump.fall_start_height;
        trace.fall_distance = jump.fall_distance;
        trace.damage_type = result.fall_damage.type;
        trace.damage_amount = result.fall_damage.amount;
        trace.damage_valid = result.fall_damage.valid;
        host.trace(trace);
    }

    // No edge is detected here: the call repeats on every step in which the body is not free and
    // 29 or 30 is active.
    if (view.free == 0 && (active(29) || active(30))) {
        if (!host.dead_landing) air_state_fail("Actor 0019e670 for actions 29/30 is not hosted");
        host.dead_landing();
    }
    if ((status.controlled != 0 || status.player_driven == 0) && receiver.top_action == 10) {
        edges.slots[5].enabled = 1;
        edges.slots[5].held = 0;
        result.slot5_requested = 1;
    }
    return result;
}

}  // namespace tovik
