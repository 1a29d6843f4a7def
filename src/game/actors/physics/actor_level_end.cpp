/*
 * Draws the random delay of a timed event and steps an actor through the end of a level. A request
 * sets the flags for its kind and moves the state to kLevelEnding with a fade, or straight to
 * kLevelEnded; finish_fade then ends the fading state, and conclude turns the ended state into the
 * final one that the flags select.
 */
#include "actor_level_end.h"

#include <cmath>
#include <stdexcept>

#include "console_int_float.h"
#include "hang_motion.h"

namespace tovik {
namespace {

const CheckedArithmetic& kHanging = kHangingArithmetic;

[[noreturn]] void actor_level_end_fail(const char* message) {
    throw std::runtime_error(message);
}

}  // namespace

// The draw is scaled to a fraction below 1, and the cast drops the decimals before the base is
// added. A draw of 1073741824 is 0.5, so kind 0 gives 15 + 70 = 85 and kind 1 gives 10 + 20 = 30.
std::pair<std::uint8_t, std::int32_t> timed_event_delay(std::uint8_t kind, std::uint32_t random) {
    if (random > 0x7FFFFFFFu)
        actor_level_end_fail("Actor timed event: RNG value outside 0..2^31-1");
    if (kind > 1) actor_level_end_fail("Actor timed event: unknown kind");
    const float r =
        kHanging(int_to_float_truncated(static_cast<std::int32_t>(random)) / 2147483648.0f);
    const float x = kHanging.mul(kind == 0 ? 31.0f : 21.0f, r);
    if (std::fabs(x) >= 2147483648.0f)
        actor_level_end_fail("Actor timed event: delay outside the integer range");
    return {kind, static_cast<std::int32_t>(x) + (kind == 0 ? 70 : 20)};
}

std::uint16_t ActorLevelEndState::request(std::uint8_t kind, ActorFader& fader, bool multiplayer,
                                          const ActorLevelEndHost* host) {
    if (multiplayer && (host == nullptr || !host->send_end_level || !host->notify_remote_slots))
        actor_level_end_fail(
            "Level end: multiplayer (0012eee0, ENDLEVEL +20, the remote slots) is not hosted");
    // The flags are rewritten even during a running fade: kind 2 arriving after a single-player
    // kind 0 makes conclude choose state 1 instead of 12.
    switch (kind) {
        case 0:
            end_now_a = 0;
            end_now_b = 0;
            final_one = multiplayer ? 1 : 0;
            flag_d = 0;
            break;
        case 1:
            end_now_a = 0;
            end_now_b = 1;
            final_one = 1;
            flag_d = 1;
            break;
        case 2:
            end_now_a = 1;
            end_now_b = 0;
            final_one = 1;
            flag_d = 0;
            break;
        case 3:
            end_now_a = 1;
            end_now_b = 1;
            final_one = 1;
            flag_d = 0;
            break;
        default:
            break;
    }
    local_request = kind == 0 ? 1 : 0;
    ++request_count;
    if (listener) listener(local_request != 0);

    std::uint16_t result = 0;
    // A repeated request while ending or ended does not restart the fade or resend the end-level
    // message, but the remote slots are still notified.
    if (state != kLevelEnding && state != kLevelEnded) {
        if (multiplayer) host->send_end_level();
        previous_state = state;
        if (end_now_a != 0 && end_now_b != 0 && final_one != 0) {
            state = kLevelEnded;
            result = 0x0001;
        } else {
            state = kLevelEnding;
            fader.start(ActorFader::kFadeOut, 1.0f);
            result = 0x0101;
        }
    }
    if (multiplayer) host->notify_remote_slots(host->host_side != 0 ? 5 : 1, kind, kind == 2);
    return result;
}

bool ActorLevelEndState::finish_fade(const ActorFader& fader, bool ready) {
    // The state moves on at once, so a polling caller gets true a single time per fade.
    if (state != kLevelEnding || fader.duration != 0.0f || !ready) return false;
    state = kLevelEnded;
    previous_state = kLevelEnding;
    return true;
}

std::pair<std::uint8_t, bool> ActorLevelEndState::conclude() {
    if (state != kLevelEnded) return {state, false};
    previous_state = kLevelEnded;
    state = final_one != 0 ? 1 : 12;
    return {state, true};
}

}  // namespace tovik
