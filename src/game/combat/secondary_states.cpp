/*
 * Picks the state an actor's upper body should play and runs the blend from one state to the next.
 * select_secondary_mode packs a raise flag and a state chosen from the item, action and status
 * bits, while add_secondary_one_shot fills a clip slot and requests state 21 or 22.
 * step_secondary_states resolves the request against the aim pitch and moves current on to next.
 * It does not write the request itself, so a one-shot holds until a caller asks for another state.
 */
#include "secondary_states.h"

#include <stdexcept>

namespace tovik {

namespace {

constexpr float kAimHigh = 1.3089969f;       // 75 degrees
constexpr float kAimLow = -0.2617994f;       // -15 degrees
constexpr float kAimLowEnter = -0.7853982f;  // -45 degrees

// The result is provisional, as select_secondary_mode may still replace it with 1 because of the
// action. b is true for actions 8 and 16, d is the state for kind 6 and f the raised state for
// kind 1.
std::uint8_t mode_for_item(const SecondaryModeInput& in, bool raised, std::uint8_t d, bool b,
                           bool light, std::uint8_t f) {
    const std::uint8_t kind = in.item_kind;
    const auto by_hold_class = [&]() -> std::uint8_t {
        if (b) return 1;
        switch (in.hold_class) {
            case 3:
                return 17;
            case 4:
                return 18;
            case 10:
                return 19;
            default:
                return 1;
        }
    };
    switch (kind) {
        case 0:
        case 7:
        case 9:
            if (raised && light) return b ? (in.action == 16 ? 1 : 23) : 7;
            return by_hold_class();
        case 1:
            if (raised) return b ? 23 : f;
            if (f == 5 || in.hold_class == 1 || b) return 1;
            if (in.action != 0 || (in.stealth_word & 8) != 0 || in.locomotion_4 <= 0.75f ||
                in.locomotion_1 <= 0.1f)
                return 13;
            return 1;
        case 2:
        case 3:
        case 4:
        case 5:
            if (raised) {
                if (b) return kind == 3 ? 23 : 1;
                // Bit 0 of stealth_word picks 8 or 9 for kind 3, and 10 or 11 for the others. Of
                // these four, step_secondary_states tests only 8 and 9 against the pitch.
                return static_cast<std::uint8_t>((in.stealth_word & 1) | (kind == 3 ? 8 : 10));
            }
            if (b) return 1;
            return kind == 4 ? 15 : 14;
        case 6:
            return b ? 1 : d;
        case 8:
            if (raised) return b ? 23 : 6;
            return 1;
        default:
            throw std::runtime_error(
                "Secondary mode: item kind 10 or above leaves the mode unset (001977f0 jump "
                "table)");
    }
}

}  // namespace

std::uint16_t select_secondary_mode(const SecondaryModeInput& in) {
    const bool b = in.action == 8 || in.action == 16;
    const bool s = in.action == 8 && in.action_word && (*in.action_word & 0x200) != 0 &&
                   (in.stealth_word & 1) != 0;
    const bool light = in.flashlight && *in.flashlight != 0;

    std::uint8_t e = 0;
    std::uint8_t d = 16;
    if (in.request && ((in.current_slot != 6 && in.hold_class != 1) || light) &&
        (in.action == 0 || in.action == 16 || s || (in.status_word_3 & 8) != 0)) {
        e = 1;
        d = 12;
    }
    const std::uint8_t f = (in.second_weapon != -1 && in.current_slot == 0) ? 5 : 2;
    std::uint8_t m = mode_for_item(in, e == 1, d, b, light, f);

    // Action 0 keeps the state unless stealth bit 0x10 is set without bit 1, which forces 1. Other
    // actions keep only some states: with status bits 0x1400 clear, action 4 keeps 14 but turns 15
    // into 1. The raise flag e stays as it was even when m becomes 1.
    if (!(in.action == 0 && (in.stealth_word & 0x11) != 0x10)) {
        const std::int32_t a = in.action;
        if ((a == 4 || a == 5 || a == 10 || a == 11) && m == 14 &&
            (in.status_word_3 & 0x1400) == 0) {
            // m stays
        } else if (a == 3) {
            if (m < 13 || m > 15) m = 1;
        } else if (a == 2) {
            if ((m == 6 || m == 13 || m == 16 || m == 17 || m == 18 || m == 19) &&
                (in.status_word_3 & 8) == 0)
                m = 1;
        } else if (!b) {
            m = 1;
        }
    }
    return static_cast<std::uint16_t>(e + 256 * m);
}

SecondaryClipName secondary_motion_key(const char* name, std::size_t length) {
    SecondaryClipName key{};
    for (std::size_t i = 0; i < length && i < key.size() - 1 && name[i] != '\0'; ++i) {
        key[i] = name[i];
    }
    return key;
}

bool add_secondary_one_shot(ActorSecondaryState& state, const SecondaryClipName& name,
                            std::uint8_t channel, const SecondaryOneShot& shot) {
    std::size_t slot_index;
    std::uint8_t code;
    if (channel == 1) {
        slot_index = 0;
        code = kSecondaryOneShotA;
    } else if (channel == 3) {
        slot_index = 1;
        code = kSecondaryOneShotB;
    } else {
        return false;
    }
    // Refused before the slot is touched, so the owner and code of the one-shot under way survive.
    if (code == state.current || code == state.next || code == state.request) return false;
    state.request = code;
    SecondaryOneShotSlot& slot = state.one_shots[slot_index];
    if (slot.clip_set == 0) {
        slot.clip_name = name;
        slot.clip_set = 1;
    } else if (!(slot.clip_name[0] == '\0' && name[0] == '\0')) {
        slot.clip_name = name;
    }
    slot.code = shot.code;
    slot.state = shot.state;
    slot.owner = shot.owner;
    slot.done = shot.done;
    slot.time = shot.time;
    return true;
}

SecondaryStep step_secondary_states(ActorSecondaryState& state, float pitch, float dt) {
    SecondaryStep result;
    const std::uint8_t c = state.current;
    const std::uint8_t n = state.next;
    std::uint8_t d = state.request;

    if (d == 2) {
        d = (pitch > kAimHigh || pitch < kAimLow) ? 4 : 3;
    } else if (d == 8 || d == 9) {
        // The limit depends on the last result, so resolved must be read before it is overwritten
        // below. At -30 degrees an aim in 10 or 11 holds, but one already in 4 stays in 4 until
        // the pitch is back at -15.
        const float threshold = state.resolved == 4 ? kAimLow : kAimLowEnter;
        d = pitch < threshold ? 4 : (d == 8 ? 10 : 11);
    }
    state.resolved = d;

    if (c == 0 || n == 0) {
        state.current = state.next = d;
        result.state_changed = result.target_set = 1;
        return result;
    }
    // A settled layer only notes the new target here; the blend starts to advance on the next
    // step.
    if (c == n) {
        if (n != d) {
            state.next = d;
            result.target_set = 1;
        }
        return result;
    }
    // A changed request does not redirect a running blend but waits for its end, and a request for
    // 1 halves the wait. With a duration of 0.4 and steps of 0.05, that is about four steps
    // instead of eight.
    const bool half =
        (n != d && d == 1) || (n == kSecondaryOneShotB && ((c >= 17 && c <= 20) || c == 7));
    const float blend_time = (half ? 0.5f : 1.0f) * state.duration;
    if (blend_time == 0.0f)
        throw std::runtime_error("Secondary states: zero blend duration (+320)");
    state.progress = state.progress + dt / blend_time;
    if (state.progress < 1.0f) return result;

    // A one-shot ends when the blend away from it completes, not when that blend begins. Clearing
    // owner keeps the end from being reported twice.
    if (c == kSecondaryOneShotA || c == kSecondaryOneShotB) {
        const std::uint64_t slot_index = c == kSecondaryOneShotA ? 0 : 1;
        SecondaryOneShotSlot& slot = state.one_shots[slot_index];
        if (slot.owner != 0) {
            if (slot.done == 0) {
                slot.state = 4;
                slot.time = dt;
                result.ended.push_back({slot_index, slot.code, 4, slot.owner, dt});
            }
            slot.done = 1;
            slot.owner = 0;
        }
    }
    state.current = n;
    state.progress = 0;
    state.next = d;
    result.state_changed = result.target_set = 1;
    return result;
}

}  // namespace tovik
