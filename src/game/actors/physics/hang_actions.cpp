/*
 * Each routine tests the action mask, the life state or the control flags first and returns early
 * when there is nothing to do. It then checks the host callbacks it is about to use, resolves its
 * motion registrations and hands the motions over in play order, the named motion before the
 * retained one. The result lists what was installed, while the receiver's actions and flags and
 * the view's priorities are changed in place. Falling and dropping share the receiver's motion
 * flags: the fall reads them to choose its motion, the drop clears them. Unusable input ends in a
 * std::runtime_error.
 */
#include "hang_actions.h"

#include <cmath>
#include <stdexcept>

namespace tovik {
namespace {

// Binding a reference needs only the object's address, so the initialization order of the two
// source files does not matter here.
const CheckedArithmetic& kHangActionsHang = kHangingArithmetic;

[[noreturn]] void hang_actions_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The action must be below 32, the width of the mask. Action 7, for example, tests bit 0x80.
bool active(const ActorAnimationReceiverState& receiver, std::uint32_t action) {
    return (receiver.action_mask >> action & 1u) != 0;
}

// Takes a registration that is already resolved and does not look at has_node, so callers test
// that first. The retained motion is passed with an empty name and without event bindings.
void play(HangMotionList& list, const ActorHangMotionHost& host,
          const ActorMotionRegistration& registration, const std::string& name,
          MotionInstallMode mode, const MotionTiming& timing,
          const std::optional<MotionEventBindings>& bindings, std::uint64_t actor) {
    list.emplace_back(name, static_cast<std::int32_t>(mode));
    host.play_motion(build_ledge_motion_request(registration, timing, bindings, actor), mode);
}

}  // namespace

LedgeCatchResult catch_ledge(ActorAnimationReceiverState& receiver, ActorHangPhysicalView& view,
                             std::uint64_t actor, const ActorHangMotionHost& host) {
    LedgeCatchResult result;
    // A catch that is already under way is left alone. This comes before the host checks, so a
    // repeated call needs no callbacks and reports started as 0.
    if (active(receiver, 7) || active(receiver, 8)) return result;
    if (!host.register_slider || !host.play_motion)
        hang_actions_fail("Actor hanging: motion host required");
    if (actor == 0) hang_actions_fail("Actor ledge catch: receiver required");
    // Action 5 gives way before action 7 is raised. The contact flag and the radius limit change
    // only when action 5 was active and a view is present.
    if (active(receiver, 5)) {
        receiver.set_action_priority(5, false);
        if (view.present != 0) {
            view.keep_contacts = 0;
            view.body_radius_limit = 1.74f;
        }
    }
    receiver.set_action_priority(7, true);
    const float blend = (receiver.motion_flags & 0x400u) != 0 ? 0.25f : 0.3f;
    // install_hang_motion skips a name the host cannot resolve, so the catch can still report
    // started with fewer motions in its list.
    install_hang_motion(result.motions, host, "DATA_ID_JumpGrabLedge", MotionInstallMode::crossfade,
                        blend_timing(blend), {20, 21, -1, 22, -1, 23, 24}, actor, {});
    install_hang_motion(result.motions, host, "sliderHang", MotionInstallMode::queue,
                        blend_timing(0.5f), {25, -1, -1, 26, -1, 27, 28}, actor, {});
    if (view.present != 0) {
        raise_view_priority(view, 5);
        raise_view_priority(view, 1);
    }
    result.sounds.push_back("M_SHIMMY_ON");
    result.shimmy_events = 1;
    result.started = 1;
    return result;
}

HangActionResult fall_from_hang(ActorAnimationReceiverState& receiver,
                                const ActorHangFallInput& input, const ActorHangMotionHost& host) {
    HangActionResult result;
    // Under these top actions the fall becomes a raise of action 29: no motion is installed and
    // started stays 0.
    if (receiver.top_action == 27 || receiver.top_action == 31) {
        receiver.set_action_priority(29, true);
        return result;
    }
    if (active(receiver, 10)) return result;
    if (!host.register_blend || !host.play_motion)
        hang_actions_fail("Actor hanging: named-root motion host required");
    if (input.actor == 0) hang_actions_fail("Actor fall: receiver required");
    // Without a physical state the velocity counts as zero, which makes the speed below zero as
    // well, so the 0x2000 bit is not added.
    const std::array<float, 4> v =
        input.present != 0 ? kHangActionsHang.check(input.velocity) : std::array<float, 4>{};
    // The vertical component is cleared so that only the horizontal heading counts, however far
    // the actor is tilted.
    const std::array<float, 4> f =
        kHangActionsHang.check({input.forward[0], input.forward[1], 0.0f, input.forward[3]});
    const float s = kHangActionsHang.add(
        kHangActionsHang.add(kHangActionsHang.mul(f[1], f[1]), kHangActionsHang.mul(f[0], f[0])),
        0.0f);
    // This has to come before the division by the length. Tiny vectors can end here too, because
    // the shared arithmetic turns subnormal results into zero: a component of 1e-20 squares to
    // 1e-40.
    if (s == 0.0f)
        hang_actions_fail(
            "Actor fall: vertical forward axis (zero horizontal length) is not native");
    const float inverse = kHangActionsHang.div(1.0f, kHangActionsHang(std::sqrt(std::fabs(s))));
    const float fx = kHangActionsHang.mul(f[0], inverse);
    const float fy = kHangActionsHang.mul(f[1], inverse);
    // Signed speed along the horizontal heading; moving backwards gives a negative value. Forward
    // (3, 4) has length 5 and becomes (0.6, 0.8), so velocity (9, 12) gives 5.4 + 9.6 = 15.
    const float speed =
        kHangActionsHang.add(kHangActionsHang.mul(fy, v[1]), kHangActionsHang.mul(fx, v[0]));
    // The flags are worked on in a copy and stored only once the named root is resolved, so a
    // failed lookup leaves the receiver unchanged.
    std::uint32_t bits = receiver.motion_flags;
    // The speed must be strictly above 10, and any of the bits 0x400, 0x800 or 0x1000 keeps 0x2000
    // from being added.
    if (speed > 10.0f && (bits & 0x1c00u) == 0) bits |= 0x2000u;
    // The jump variant needs 0x1000 set with both 0x800 and 0x2000 clear. Flags 0x1000 pick it at
    // any speed, since that bit also blocks the addition above; 0x1800 picks blendFall.
    const std::string name = (bits & 0x3800u) == 0x1000u ? "blendJumpUpInAir" : "blendFall";
    const ActorMotionRegistration registration = host.register_blend(name);
    if (!registration.has_node)
        hang_actions_fail("Actor fall: named root " + name +
                          " is unresolved (the original does not check)");
    receiver.motion_flags = bits;
    play(result.motions, host, registration, name, MotionInstallMode::crossfade, blend_timing(0.5f),
         MotionEventBindings{33, -1, -1, 34, -1, 35, 36}, input.actor);
    result.started = 1;
    return result;
}

bool drop_from_hang(ActorAnimationReceiverState& receiver, const ActorStatusView& status,
                    const std::function<void()>& drop) {
    if (status.life_state == 2 || status.life_state == 3) return false;
    // An actor in action 7 or 8 may drop whatever its control flags say. Otherwise it must be
    // player driven and not controlled.
    if (!active(receiver, 7) && !active(receiver, 8) &&
        (status.controlled != 0 || status.player_driven == 0))
        return false;
    if (!drop) hang_actions_fail("Actor fall 001a1590 (drop from a hang) is not native");
    // Clears bits 0x400 to 0x2000 before the callback, so whatever it runs sees them cleared. With
    // these bits clear, fall_from_hang would choose blendFall.
    receiver.motion_flags &= ~0x3c00u;
    drop();
    return true;
}

HangActionResult pull_up_from_ledge(ActorAnimationReceiverState& receiver,
                                    ActorHangPhysicalView& view, const ActorEdgePresetState& edges,
                                    const ActorStatusView& status,
                                    const ActorHangMotionHost& host) {
    HangActionResult result;
    // Set even when the pull-up is refused, so callers have to read refused to tell the two
    // outcomes apart.
    result.started = 1;
    if (view.present == 0 || status.life_state == 2 || status.life_state == 3) {
        result.refused = 1;
        return result;
    }
    bool ahead = false;
    if (receiver.top_action == 7 || receiver.top_action == 8) {
        // The first published slot in the order 6, 5, 3 decides alone. If slot 6 is published
        // without flag 0x10, ahead stays false even when slot 5 carries the flag.
        for (std::size_t slot : {6u, 5u, 3u}) {
            if (edges.slots[slot].published == 0) continue;
            ahead = (edges.slots[slot].flags & 0x10u) != 0;
            break;
        }
    }
    // An edge found ahead overrides the control flags; without one, only a player-driven actor
    // that is not controlled may go on.
    if (!ahead && (status.controlled != 0 || status.player_driven == 0)) {
        result.refused = 1;
        return result;
    }
    if (!host.register_slider || !host.play_motion || !host.retained_motion)
        hang_actions_fail("Actor hanging: motion host required");
    if (status.actor == 0) hang_actions_fail("Actor pull-up: receiver required");
    // Resolved before anything is installed or raised, so a missing retained motion does not leave
    // a pull-up with nothing queued behind it.
    const ActorMotionRegistration retained = host.retained_motion();
    if (!retained.has_node)
        hang_actions_fail("Actor pull-up: retained motion (+326c) is unresolved");
    install_hang_motion(result.motions, host, "pulling_up_from_ledge", MotionInstallMode::crossfade,
                        blend_timing(0.5f), {46, 47, -1, 48, -1, 49, 50}, status.actor, {});
    play(result.motions, host, retained, "", MotionInstallMode::queue, blend_timing(0.5f),
         std::nullopt, status.actor);
    receiver.set_action_priority(1, true);
    if (view.present != 0) {
        raise_view_priority(view, 5);
        raise_view_priority(view, 3);
    }
    return result;
}

LandingResult land_after_air(ActorAnimationReceiverState& receiver, const ActorLandingInput& input,
                             const ActorHangMotionHost& host) {
    LandingResult result;
    if (input.life_state == 2 || input.life_state == 3) return result;
    if (input.blend_landing != 0) {
        result.started = 1;
        // With action 11 already active no second landing motion is installed, yet started is set
        // and the effects below are still counted.
        if (!active(receiver, 11)) {
            if (!host.register_blend || !host.play_motion || !host.retained_motion)
                hang_actions_fail("Actor hanging: named-root motion host required");
            if (input.actor == 0) hang_actions_fail("Actor landing: receiver required");
            // Only an air time of exactly 0 takes the short variant, with 0.35 for both blends. An
            // air time of 0.4 blends in over 0.2 and resumes over 0.5.
            const bool short_fall = input.air_time == 0.0f;
            const std::string name = short_fall ? "blendLandFromShortFallFromHang" : "blendLand";
            const float blend = short_fall ? 0.35f : 0.2f;
            const float resume = short_fall ? 0.35f : 0.5f;
            const ActorMotionRegistration registration = host.register_blend(name);
            if (!registration.has_node)
                hang_actions_fail("Actor landing: named root " + name +
                                  " is unresolved (the original does not check)");
            // Both registrations are resolved before the first play, so a failure here cannot
            // leave a landing half installed.
            const ActorMotionRegistration retained = host.retained_motion();
            if (!retained.has_node)
                hang_actions_fail("Actor landing: retained motion (+326c) is unresolved");
            play(result.motions, host, registration, name, MotionInstallMode::crossfade,
                 blend_timing(blend), MotionEventBindings{37, -1, -1, 38, -1, 39, 40}, input.actor);
            play(result.motions, host, retained, "", MotionInstallMode::queue, blend_timing(resume),
                 std::nullopt, input.actor);
        }
    } else {
        if (!host.play_motion || !host.retained_motion)
            hang_actions_fail("Actor landing: motion host required");
        // The duration becomes the blend time below. A separate flag marks it as supplied, so a
        // duration of 0 is still accepted.
        if (input.has_default_duration == 0)
            hang_actions_fail(
                "Actor landing 001a0b30(actor, 0) needs the model's default duration (0018a410)");
        const ActorMotionRegistration retained = host.retained_motion();
        if (!retained.has_node)
            hang_actions_fail("Actor landing: retained motion (+326c) is unresolved");
        result.started = 1;
        // No landing motion is played on this path: the retained motion replaces the current one
        // at once, and resumed tells the caller so.
        play(result.motions, host, retained, "", MotionInstallMode::replace,
             blend_timing(input.default_duration), std::nullopt, input.actor);
        result.resumed = 1;
    }
    // Both kinds of landing get here, including one that installed nothing; only the early return
    // for life states 2 and 3 counts no effects.
    ++result.landing_effects;
    ++result.delayed_landing_effects;
    return result;
}

}  // namespace tovik
