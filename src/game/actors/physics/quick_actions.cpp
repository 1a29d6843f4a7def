/*
 * Drives each action through host callbacks: look up a motion, build a request with
 * build_ledge_motion_request, hand it to install_motion. The turn and the roll crossfade their own
 * motion first and then queue the retained one behind it, so the order of the two installs
 * matters. Roll and cancel pass their timing through a shared override slot, filled just before
 * the lookup and emptied when the request is built. The flashbang pair works without a host, on
 * bit 0x100 of the alternate flags and the secondary state.
 */
#include "quick_actions.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "ledge_motion.h"

namespace tovik {

namespace {

[[noreturn]] void quick_actions_fail(const std::string& text) {
    throw std::runtime_error(text);
}

// The first target: the motion's notices go to the actor itself.
void target_self(MotionRequest& request, std::uint64_t self) {
    request.notice_a_value = 0;
    request.notice_a_target = self;
    request.notice_a_route = 5;
    request.notice_a_done = false;
}

// The slot must hold a value, which both callers ensure by filling it first. Emptying it keeps
// this timing from carrying over to a later motion.
MotionTiming take(MotionTimingOverride& override_timing) {
    const MotionTiming timing = *override_timing;
    override_timing.reset();
    return timing;
}

}  // namespace

void start_quick_turn(ActorQuickTurnResult& result, ActorAnimationReceiverState& receiver,
                      std::uint32_t action_flags, std::uint64_t self,
                      const ActorQuickTurnHost& host) {
    result = {};
    // The result is already cleared here, so a busy receiver reports started 0 and an empty motion
    // name.
    if (receiver.top_action != 0) return;
    if (!host.motion_lookup || !host.retained_motion || !host.install_motion || self == 0) {
        quick_actions_fail("Actor quick-turn host is incomplete");
    }
    // Either bit of 0x18 selects the crouch turn, but the slower return needs 0x8 without 0x10.
    // Flags 0x08 crouch and return in 0.4, while 0x10 and 0x18 crouch and return in 0.2.
    const bool crouch = (action_flags & 0x18u) != 0;
    result.motion = crouch ? "dataCrouchTurn180" : "dataStandTurn180";
    const MotionTiming turn_timing = make_motion_timing(0.2f);
    const MotionTiming return_timing =
        make_motion_timing((action_flags & 0x18u) == 0x8u ? 0.4f : 0.2f);

    const ActorMotionRegistration turn = host.motion_lookup(result.motion);
    result.turn_found = turn.has_node ? 1 : 0;
    if (turn.has_node) {
        MotionRequest request = build_ledge_motion_request(turn, turn_timing, std::nullopt, self);
        target_self(request, self);
        host.install_motion(request, MotionInstallMode::crossfade);
    }
    const ActorMotionRegistration retained = host.retained_motion();
    if (!retained.has_node) quick_actions_fail("Actor retained motion +326c is unresolved");
    if (turn.has_node) {
        host.install_motion(
            build_ledge_motion_request(retained, return_timing, std::nullopt, self),
            MotionInstallMode::queue);
    } else {
        // With no turn motion the retained one takes its place: it crossfades with the turn's
        // timing and gets the notice fields the turn would have had.
        MotionRequest request =
            build_ledge_motion_request(retained, turn_timing, std::nullopt, self);
        target_self(request, self);
        host.install_motion(request, MotionInstallMode::crossfade);
    }
    receiver.set_action_priority(3, true);
    result.started = 1;
}

bool install_roll_motion(std::uint32_t roll_class, MotionInstallMode mode, bool with_bindings,
                         const std::vector<MotionEffectCue>& timed_events, std::uint64_t self,
                         MotionTimingOverride& override_timing, const ActorRollHost& host) {
    override_timing = make_motion_timing(0.5f);
    const ActorMotionRegistration motion = host.roll_motion(roll_class);
    // Returning here leaves the 0.5 timing in the slot, since take has not run.
    if (!motion.has_node) return false;
    std::optional<MotionEventBindings> bindings;
    if (with_bindings) bindings = MotionEventBindings{1, 2, -1, 5, -1, 6, 7};
    MotionRequest request =
        build_ledge_motion_request(motion, take(override_timing), bindings, self);
    // Assigned after the build, so these events replace whatever hooks the builder set; an empty
    // list is passed for the retained motion.
    request.phase_hooks = motion_timed_events(timed_events);
    host.install_motion(request, mode);
    return true;
}

void start_roll(ActorRollResult& result, const ActorRollInput& input,
                MotionTimingOverride& override_timing, const ActorRollHost& host) {
    result = {};
    // Bit 0x10 refuses only when both latch bytes are set too. This comes before the host check,
    // so a refused roll needs no callbacks.
    if (input.action != 0 || input.word_a != 0 || input.word_b != 0 ||
        ((input.action_flags & 0x10u) && input.latch_gate && input.latch_flag)) {
        result.refused = 1;
        return;
    }
    if (!host.roll_motion || !host.install_motion || !host.model_channel_15) {
        quick_actions_fail("Actor roll action host incomplete");
    }
    const float d = host.model_channel_15();
    if (!std::isfinite(input.accumulation))
        quick_actions_fail("Actor roll action: nonfinite accumulation +309c");
    // A NaN would fail each comparison below and silently end up as class `high`.
    if (!std::isfinite(d)) quick_actions_fail("Actor roll action: nonfinite model channel 15");
    // Standing changes only the two outer bands, below 0.125 and from 0.875 up: class 6 instead of
    // 2 or 3. A value of 0.5 gives class 1 either way, 0.2 gives 4 and 0.8 gives 5.
    const bool standing = input.accumulation < 1.0f || (input.action_flags & 0x18u) != 0;
    const std::uint32_t low = standing ? 6 : 2;
    const std::uint32_t high = standing ? 6 : 3;
    std::uint32_t roll_class = high;
    if (d < 0.125f) {
        roll_class = low;
    } else if (d < 0.3f) {
        roll_class = 4;
    } else if (d < 0.7f) {
        roll_class = 1;
    } else if (d < 0.875f) {
        roll_class = 5;
    }
    result.roll_class = roll_class;
    // Both constants lie within 0 to 1, so the clamp returns them unchanged, and both stay below
    // the 0.55 of the second event.
    const float w = std::clamp(roll_class == 6 ? 0.425f : 0.325f, 0.0f, 1.0f);
    const std::vector<MotionEffectCue> events{{w, w, 3, input.self}, {0.55f, 0.55f, 4, input.self}};
    result.roll_installed = install_roll_motion(roll_class, MotionInstallMode::crossfade, true,
                                                events, input.self, override_timing, host);
    // Runs even when the roll motion was not found; the call refills the timing slot that the
    // first one emptied.
    result.retained_installed = install_roll_motion(0, MotionInstallMode::queue, false, {},
                                                    input.self, override_timing, host);
}

ActorCancelResult cancel_action(std::int32_t life_state, MotionTimingOverride& override_timing,
                                const ActorCancelHost& host) {
    // Three outcomes: {1, 0} ignored in these life states, {0, 0} when the retained motion has no
    // node, {0, 1} installed.
    if (life_state == 2 || life_state == 3) return {1, 0};
    if (!host.retained_motion || !host.install_motion) {
        quick_actions_fail("Actor cancel action 001ad1d0 host is incomplete");
    }
    override_timing = make_motion_timing(0.5f);
    const ActorMotionRegistration retained = host.retained_motion();
    if (!retained.has_node) return {};
    host.install_motion(
        build_ledge_motion_request(retained, take(override_timing), std::nullopt, 0),
        MotionInstallMode::crossfade);
    return {0, 1};
}

ActorFlashbangResult flashbang_hide(std::uint32_t& alternate_flags, std::int32_t priority_action,
                                    ActorSecondaryState* secondary) {
    if (secondary == nullptr || (priority_action != 0 && priority_action != 3)) return {};
    static constexpr char kName[] = "flashbanghide";
    // The length leaves out the terminating zero, 13 characters. The flag below is set even when
    // nothing was registered, so flashbang_unhide can still undo the hide.
    const bool registered = add_secondary_one_shot(
        *secondary, secondary_motion_key(kName, sizeof kName - 1), 1, SecondaryOneShot{});
    alternate_flags |= 0x100u;
    return {1, static_cast<std::uint8_t>(registered ? 1 : 0)};
}

bool flashbang_unhide(std::uint32_t& alternate_flags, ActorSecondaryState* secondary) {
    if (secondary == nullptr || (alternate_flags & 0x100u) == 0) return false;
    // Restores the request from request2. Clearing the bit afterwards makes a second call return
    // false without touching the request.
    secondary->request = secondary->request2;
    alternate_flags &= ~0x100u;
    return true;
}

bool roll_requested(std::uint8_t enabled, std::uint32_t movement_flags, float roll_value) {
    return enabled != 0 && roll_value != 0.0f && (movement_flags & 0x142u) == 0;
}

}  // namespace tovik
