/*
 * Turns one frame of trigger input into at most one fire request, and steps the pickup menu's
 * selected entry. pad_weapon_block derives press, hold and release from the previous frame's
 * trigger state, decides by fire mode whether to fire, then settles the aim point and sends the
 * request. Hold time, charge, latch and remembered press live in TargetingState between calls, so
 * it must run once per frame with that frame's dt. Callbacks are checked when a branch needs them,
 * so those of unused modes may stay empty.
 */
#include "pad_weapon_block.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "actor_fire.h"
#include "combat_hosts.h"
#include "guarded_float.h"

namespace tovik {
namespace {

constexpr std::string_view kBlock = "Pad weapon block";

// Passes finite values through and throws on infinity or NaN. PadF is built on it for the hold
// time, charge, aim points and retrigger timer.
float curve_checked(float value) {
    if (!std::isfinite(value)) throw std::runtime_error("Pad weapon block: nonfinite throw curve");
    return value;
}

using PadF = GuardedFloat<curve_checked>;

template <class Callback>
const Callback& pad_weapon_block_need(const Callback& callback, std::string_view name) {
    return require_host_member(callback, kBlock, name);
}

// row 3 + a x row 1 + b x row 2.
CombatPoint ahead_of(const CombatMatrix& m, float a, float b) {
    CombatPoint point{};
    for (std::size_t k = 0; k < 4; ++k)
        point[k] = PadF::add(PadF::add(m[3][k], PadF::mul(a, m[1][k])), PadF::mul(b, m[2][k]));
    return point;
}

// Modes outside this list that are neither throw nor latched take the repeating branch, and that
// includes the aimed throw, mode 7.
bool fires_on_press(std::uint8_t mode) {
    return mode == 3 || mode == 4 || mode == 10 || mode == 11;
}

}  // namespace

bool pad_weapon_block(TargetingState& state, const PadWeaponInput& input,
                      const PadWeaponHost& host) {
    const bool down = input.trigger != 0.0f;
    const bool was_down = state.trigger_was_down != 0;
    const auto mode =
        static_cast<std::uint8_t>(pad_weapon_block_need(host.fire_mode, "001437a0")() & 0xFF);
    const bool free_aim = input.first_flag != 0 && (mode == kFireModeThrow || input.second_flag != 0);

    // Modes other than 0 and latched are ready at once; those two also need the check flag and
    // both secondary states to allow it.
    bool ready = true;
    if (mode == 0 || mode == kFireModeLatched)
        ready = host.check_flag != 0 && secondary_state_entry(host.secondary_states[0]) &&
                secondary_state_entry(host.secondary_states[1]);

    // The press frame starts at 0 and time accrues from the next frame on. The release frame still
    // adds its dt, because the trigger was down before it.
    state.held_time = was_down ? PadF::add(state.held_time, input.dt) : 0.0f;
    const float held_share = std::min(state.held_time, 1.0f);

    bool fire = false;
    if (mode == kFireModeThrow) {
        fire = !down && was_down;
        if (down) {
            // The charge runs from 0.1 to 0.7 and stops growing after one second; half a second
            // gives 0.1 + 0.6 x 0.5 = 0.4. It is not updated on release, so the throw uses the
            // last held frame's value.
            state.held_value = PadF::add(0.1f, PadF::mul(0.6f, held_share));
            if (free_aim)
                pad_weapon_block_need(host.throw_preview, "0025cdc0")(state.aim_point,
                                                                      state.held_value);
        }
    } else if (fires_on_press(mode)) {
        fire = down && !was_down;
    } else if (mode == kFireModeLatched) {
        fire = down && (state.status & kFireLatch) == 0;
    } else {
        // The sum is widened to 64 bits so two large counts cannot overflow. With no counts or no
        // repeat, holding does nothing further, but a fresh press still fires.
        const std::int64_t counts =
            std::int64_t{pad_weapon_block_need(host.first_count, "00143870")()} +
            pad_weapon_block_need(host.second_count, "00143940")();
        fire = down &&
               ((pad_weapon_block_need(host.repeats, "00143820")() && counts != 0) || !was_down);
    }

    if ((state.status & kFireLatch) != 0 && !down) {
        state.set_flags(state.flags & ~kFireLatch);
        pad_weapon_block_need(host.release_latch, "00143770")();
    }

    // A remembered press fires as soon as the weapon is ready, even if the trigger is up by then.
    // A latch set that way is released on the next frame with the trigger up.
    if (fire || (ready && state.retrigger_timer > 0.0f)) {
        const bool stored = state.target.object != 0;
        bool action = false;
        if (mode == kFireModeThrow) {
            if (free_aim) {
                state.target = {};
            } else if (stored && pad_weapon_block_need(host.target_usable, "0014d350")(
                                     state.target.object, state.target.id)) {
                state.aim_point =
                    pad_weapon_block_need(host.lock_point, "lock +e4")(state.target.object);
            } else {
                // Without a usable target the distance grows with the hold: half a second gives 5
                // + 95 x 0.5 = 52.5.
                state.aim_point = {0.0f, PadF::add(5.0f, PadF::mul(95.0f, held_share)), 0.0f, 0.0f};
            }
            action = true;
        } else if (mode == kFireModeAimedThrow) {
            // A stored target that is still usable matches neither branch, so the aim point keeps
            // its earlier value.
            if (free_aim) {
                state.target = {};
                const CombatMatrix controller =
                    pad_weapon_block_need(host.controller_matrix, "controller +64")();
                state.aim_point = ahead_of(
                    controller, pad_weapon_block_need(host.aim_distance, "inventory +f4")(), 0.0f);
            } else if (!stored || !pad_weapon_block_need(host.target_usable, "0014d350")(
                                      state.target.object, state.target.id)) {
                state.aim_point =
                    ahead_of(pad_weapon_block_need(host.actor_matrix, "actor +f4")(), 200.0f, 4.0f);
            }
            action = true;
        }

        if (ready) {
            if (mode == kFireModeLatched) {
                state.set_flags(state.flags | kFireLatch);
                action = true;
            }
            ActorFireRequest request;
            // The target is checked again for the request, which otherwise keeps its defaults of
            // object 0 and id -1.
            if (state.target.object != 0 && pad_weapon_block_need(host.target_usable, "00150c60")(
                                                state.target.object, state.target.id)) {
                request.target = state.target.object;
                request.target_id = state.target.id;
            }
            request.subtarget = state.subtarget;
            request.free_aim = free_aim ? 1 : 0;
            request.aim_point = state.aim_point;
            request.charge = state.held_value;
            // Throws and latched shots have set action, so they skip this step and do not ask for
            // the second count here.
            if (!action && pad_weapon_block_need(host.second_count, "00143940")() != 0)
                pad_weapon_block_need(host.before_plain_fire, "00249530")();
            pad_weapon_block_need(host.send, "send")(request);
            state.retrigger_timer = 0.0f;
        } else if (mode == 0 || mode == kFireModeLatched) {
            state.retrigger_timer = kRememberedPress;
        }
        // This also runs when the press was merely remembered and no request was sent.
        state.no_target_timer = kAimAheadAfterFire;
    }

    // The frame that remembers a press already spends its dt: at 0.25 per frame, 0.75 becomes 0.5,
    // which leaves two more frames in which it can fire.
    state.retrigger_timer = std::max(0.0f, PadF::sub(state.retrigger_timer, input.dt));
    state.trigger_was_down = down ? 1 : 0;
    return free_aim;
}

void pickup_menu_step(PickupCycleMenu& menu, const PickupCycleHost& host,
                      std::int32_t direction) {
    if (menu.cursor < 0 || menu.cursor >= static_cast<std::int32_t>(menu.entries.size()))
        throw std::runtime_error("pickup menu: the cursor +94 is outside the five entries");
    PickupCycleEntry& entry = menu.entries[static_cast<std::size_t>(menu.cursor)];
    const std::int32_t next = require_host_member(host.backpack_value_step, "pickup menu",
                                                  "backpack_value_step")(menu.backpack,
                                                                         entry.value, direction);
    if (next == entry.value) return;
    // The sound is sent before the value is stored, so a missing callback throws with the entry
    // unchanged.
    require_host_member(host.send_message, "pickup menu", "send_message")("GS_SELECT",
                                                                          kSoundManager, 1);
    entry.value = next;
}

}  // namespace tovik
