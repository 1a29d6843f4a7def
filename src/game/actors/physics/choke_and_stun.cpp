/*
 * Moves an actor's animation in and out of tased_loop for two causes: choking, which runs on a
 * timer kept in the caller's state, and stunning, which follows a start or end request. Both raise
 * or release an action on the receiver and then install a motion from the host, crossfading into
 * the loop and queueing the retained motion on the way out. Each ends only while its own action is
 * still on top, so a motion that has taken over is left alone. The two predicates at the end stand
 * apart from this.
 */
#include "choke_and_stun.h"

#include <stdexcept>

#include "checked_arithmetic.h"
#include "console_int_float.h"
#include "ledge_motion.h"

namespace tovik {

namespace {

constexpr CheckedArithmetic kChoke{"Actor choke: nonfinite arithmetic", true};
constexpr std::uint32_t kTasedAction = 25;
constexpr std::uint32_t kStunnedAction = 26;
constexpr const char* kTasedLoop = "tased_loop";
constexpr const char* kStunHost = "Actor stunned action 001a9bc8 host is incomplete";

[[noreturn]] void choke_and_stun_fail(const char* text) {
    throw std::runtime_error(text);
}

MotionRequest motion_request(const ActorMotionRegistration& registration, float fade) {
    return build_ledge_motion_request(registration, make_motion_timing(fade), std::nullopt, 0);
}

MotionRequest choke_request(const ActorMotionRegistration& registration) {
    if (!registration.has_node) choke_and_stun_fail("Actor choke: required motion did not resolve");
    return motion_request(registration, 0.5f);
}

}  // namespace

void update_choke(ActorChokeResult& result, ActorAnimationReceiverState& receiver,
                  ActorChokeState& state, float elapsed, const ActorChokeHost& host) {
    kChoke(elapsed);
    result = {};
    // Time counts if a tick arrived since the last update or while the tased phase lasts, so that
    // phase runs out by itself once the ticks stop. A fresh state has period 0, so its first tick
    // with a positive elapsed flips at once.
    if (state.tick || state.tased) state.timer = kChoke.add(elapsed, kChoke(state.timer));
    state.tick = 0;
    if (!(state.timer > kChoke(state.period))) return;
    state.timer = 0.0f;
    state.tased = state.tased ? 0 : 1;

    if (!host.random) choke_and_stun_fail("Actor choke: RNG host required");
    const std::uint32_t r = host.random();
    if (r > 2147483647u) choke_and_stun_fail("Actor choke: RNG value outside 0..2^31-1");
    const float divisor = kChoke.add(2147483648.0f, 1.0f);  // 2^31 in single precision
    const float share = kChoke.div(int_to_float_truncated(static_cast<std::int32_t>(r)), divisor);
    // r = 1073741824 gives a share of 0.5 and so a period of 2.25 seconds.
    state.period = kChoke.add(1.5f, kChoke.mul(1.5f, share));
    result.flipped = 1;

    if (state.tased) {
        // The phase has flipped even when another action is on top; this period then passes
        // without the loop being installed.
        if (receiver.top_action != 0) return;
        if (!host.motion_lookup || !host.install_motion) {
            choke_and_stun_fail("Actor choke: tased_loop motion hosts required");
        }
        receiver.set_action_priority(kTasedAction, true);
        host.install_motion(choke_request(host.motion_lookup(kTasedLoop)),
                            MotionInstallMode::crossfade);
        result.tased_started = 1;
        result.motion = kTasedLoop;
    } else {
        if (receiver.top_action != static_cast<std::int32_t>(kTasedAction)) return;
        if (!host.retained_motion || !host.install_motion) {
            choke_and_stun_fail("Actor choke: retained motion hosts required");
        }
        receiver.set_action_priority(kTasedAction, false);
        host.install_motion(choke_request(host.retained_motion()), MotionInstallMode::queue);
        result.tased_ended = 1;
    }
}

ActorStunnedActionResult run_stunned_action(ActorAnimationReceiverState& receiver,
                                            std::uint32_t action_flags, std::uint32_t stun,
                                            const ActorStunnedActionHost& host) {
    ActorStunnedActionResult result;
    if (action_flags & ((1u << 31) | (1u << 27))) return result;
    if (stun != 0) {
        if (!host.motion_lookup || !host.install_motion) choke_and_stun_fail(kStunHost);
        receiver.set_action_priority(kStunnedAction, true);
        // The stun counts as handled once action 26 is raised, even if the loop has no node;
        // started is set only after an install.
        result.handled = 1;
        const ActorMotionRegistration loop = host.motion_lookup(kTasedLoop);
        if (!loop.has_node) return result;
        host.install_motion(motion_request(loop, 0.1f), MotionInstallMode::crossfade);
        result.started = 1;
        return result;
    }
    if (receiver.top_action != static_cast<std::int32_t>(kStunnedAction)) return result;
    if (!host.retained_motion || !host.install_motion) choke_and_stun_fail(kStunHost);
    receiver.set_action_priority(kStunnedAction, false);
    result.handled = 1;
    const ActorMotionRegistration retained = host.retained_motion();
    if (!retained.has_node)
        choke_and_stun_fail("Actor stunned action 001a9bc8: retained motion +326c is unresolved");
    host.install_motion(motion_request(retained, 0.5f), MotionInstallMode::queue);
    result.ended = 1;
    return result;
}

bool hotbox_type_goes_to_controller(std::uint32_t type) {
    // The bound has to come first, because it keeps the shift below the 32-bit width. Type 9 reads
    // a set bit of 0x5f300, type 10 a clear one.
    return type <= 18 && ((0x5f300u >> type) & 1u) != 0;
}

bool logic_gate_open(std::uint8_t flag, std::uint32_t control_word, float value) {
    return flag != 0 && (control_word & (0x40u | 0x100u | 0x02u)) == 0 && value != 0.0f;
}

}  // namespace tovik
