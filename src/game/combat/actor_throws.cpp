/*
 * Runs item actions in two steps. A start function plays a one-shot clip and marks the action as
 * running in ItemTriggerState; run_item_triggers, called again and again while the clip plays,
 * carries the action out through the host once the clip passes its trigger point and moves the
 * state from 1 to 2. Nothing here puts a state back to 0 or sets melee_state to 1, so that is left
 * to the owner of the state. The goggle_commands functions append vision commands to a list, using
 * the same state to remember earlier calls.
 */
#include "actor_throws.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "guarded_float.h"

namespace tovik {

namespace {

constexpr float kThrowRelease = 0.515f;
constexpr float kStarRelease = 0.04f;
constexpr float kGogglesOn = 0.4f;
constexpr float kMeleeHit = 0.2f;
// Compared by exact equality, so clip_progress has to return precisely -1 for a clip that is not
// playing.
constexpr float kNotPlaying = -1.0f;
constexpr std::uint32_t kHoldLocked = 0x1000000;
constexpr std::uint32_t kHoldThrowBlocked = 0x200;

[[noreturn]] void fail(std::string_view text) {
    throw std::runtime_error("Actor throw: " + std::string(text));
}

// Checks a callback at the moment it is needed, so a host can leave out those whose actions do not
// come up.
template <class Callback>
const Callback& hosted(const Callback& callback, std::string_view what) {
    if (!callback) fail("host " + std::string(what) + " required");
    return callback;
}

float checked(float v) {
    if (!std::isfinite(v)) fail("nonfinite arithmetic");
    return flush_denormal(v);
}

// Keeps at least one trailing zero; a longer name is cut without an error.
SecondaryClipName clip_name(std::string_view name) {
    SecondaryClipName buffer{};
    std::memcpy(buffer.data(), name.data(), std::min(name.size(), buffer.size() - 1));
    return buffer;
}

// The state is written after the clip has started, so a refused start leaves earlier throw data
// untouched. `started` is set but not cleared here, so the caller has to clear it beforehand.
ThrowStart start_throw(ItemTriggerState& state, const WeaponRecord* weapon, std::int32_t item,
                       const ThrowTarget& target, float release_param, std::string_view clip,
                       const OneShotStart& start_one_shot, bool& started) {
    ThrowStart result;
    if (weapon == nullptr) return result;
    result.attempted = 1;
    result.one_shot =
        hosted(start_one_shot, "the one-shot start (001cae20)")(clip_name(clip)) ? 1 : 0;
    if (!result.one_shot) return result;
    state.thrown_item = item;
    state.throw_state = 1;
    state.throw_target = target;
    state.release_param = release_param;
    started = true;
    return result;
}

float progress(const ItemTriggerHost& host, std::string_view clip) {
    return hosted(host.clip_progress, "the clip progress (001cab60)")(clip);
}

bool gate_open(const ItemTriggerHost& host, std::uint8_t gate) {
    return host.gate ? host.gate() : gate != 0;
}

// Caps x at 1 but has no lower limit. For x = 0.5 throw_ramp_a gives about 0.4 and throw_ramp_b
// 52.5; x = 3 gives the upper ends.
float ramp(float x, float low, float high) {
    return GuardedFloat<checked>::lerp(low, high, std::min(x, 1.0f));
}

}  // namespace

ThrowStart start_grenade_throw(ItemTriggerState& state, std::uint32_t hold_flags,
                               std::uint8_t throw_lock, const WeaponRecord* weapon,
                               std::int32_t item, const ThrowTarget& target, float release_param,
                               const OneShotStart& start_one_shot, bool& started) {
    // The lock bit alone does not refuse: flags 0x1000000 with throw_lock 0 go ahead, 0x1000200
    // are refused.
    if ((hold_flags & kHoldLocked) != 0 &&
        (throw_lock != 0 || (hold_flags & kHoldThrowBlocked) != 0))
        return {};
    return start_throw(state, weapon, item, target, release_param, kGrenadeThrowClip,
                       start_one_shot, started);
}

ThrowStart start_star_throw(ItemTriggerState& state, const WeaponRecord* weapon, std::int32_t item,
                            const ThrowTarget& target, float release_param, std::uint8_t star_flag,
                            const OneShotStart& start_one_shot, bool& started) {
    ThrowStart result = start_throw(state, weapon, item, target, release_param, kStarThrowClip,
                                    start_one_shot, started);
    // Filled in even when no throw started, so it says nothing about success.
    result.star = star_flag != 0 ? 1 : 0;
    return result;
}

std::uint32_t start_goggles(ItemTriggerState& state, std::int32_t request, bool off_request,
                            bool on_request, const WeaponRecord* weapon, bool report,
                            const OneShotStart& start_one_shot) {
    // Goggles already on return 0 before last_request is stored, even with `report` set.
    if (state.goggle_state == 2) return 0;
    state.last_request = request;
    std::uint32_t word = 0;
    // An off request plays the same clip as an on request. Requiring state 0 keeps a second press
    // from restarting the clip while it runs.
    if ((off_request || on_request) && weapon != nullptr && state.goggle_state == 0) {
        word |= 1;
        if (hosted(start_one_shot, "the one-shot start (001cae20)")(clip_name(kGogglesClip))) {
            word |= 1u << 8;
            state.goggle_state = 1;
        }
    }
    // Does not depend on a clip having started: request 5 gives 0x05010000, or 0x05010101 after a
    // successful start.
    if (report && !off_request)
        word |= (1u << 16) | (static_cast<std::uint32_t>(request & 0xFF) << 24);
    return word;
}

std::uint32_t run_item_triggers(ItemTriggerState& state, std::uint8_t gate,
                                std::uint8_t goggle_byte, const ItemTriggerHost& host) {
    std::uint32_t word = 0;
    // The gate is asked again before each of the three blocks, so a host gate can close after an
    // earlier action of the same call.
    if (gate_open(host, gate) && state.throw_state == 1) {
        // Both throws share throw_state 1, so the star clip is looked at when the grenade clip is
        // not playing. The comparison is strict and waits until the progress is past 0.515.
        const float grenade = progress(host, kGrenadeThrowClip);
        if (grenade != kNotPlaying) {
            if (grenade > kThrowRelease) {
                hosted(host.release, "the release (00141e20)")(state.release_param);
                // Asked after the release, replacing the item stored at the start. The state turns
                // 2 last, so an exception from either callback leaves it at 1.
                state.thrown_item = hosted(host.thrown_item, "the thrown item")();
                state.throw_state = 2;
                word |= 1;
            }
        } else {
            const float star = progress(host, kStarThrowClip);
            if (star != kNotPlaying && star > kThrowRelease) {
                // kStarRelease is the parameter handed to the release, not a trigger point; the
                // star also waits for kThrowRelease. Here thrown_item keeps its value from the
                // start.
                hosted(host.release, "the release (00141e20)")(kStarRelease);
                state.throw_state = 2;
                hosted(host.star_sound, "the star sound (001ca210 / 0020f990)")();
                word |= 1 | (1u << 8);
            }
        }
    }
    if (gate_open(host, gate) && state.goggle_state == 1) {
        const float goggles = progress(host, kGogglesClip);
        if (goggles != kNotPlaying && goggles > kGogglesOn) {
            const std::uint8_t value = host.goggle_byte ? host.goggle_byte() : goggle_byte;
            hosted(host.goggle_switch, "the goggle switch (00199590)")(value);
            state.goggle_state = 2;
            word |= 1u << 16;
        }
    }
    if (gate_open(host, gate) && state.melee_state == 1) {
        float swing = progress(host, kKnifeClip);
        if (swing == kNotPlaying) swing = progress(host, kBatonClip);
        if (swing != kNotPlaying && swing > kMeleeHit) {
            // The item passed may have been replaced by a grenade release earlier in this same
            // call.
            hosted(host.melee_hit,
                   "the melee hit (0040c540 / 00141880 (melee, C5))")(state.thrown_item);
            state.melee_state = 2;
            word |= 1u << 24;
        }
    }
    return word;
}

void goggle_commands_on_change(ItemTriggerState& state, const GoggleRecord& goggles, bool active,
                               std::vector<GoggleCommand>& commands) {
    const bool present = goggles.id != -1;
    const std::uint8_t mode = present ? goggles.mode : 0;
    // While active, a nonzero mode stored here takes precedence over the record's mode in
    // goggle_commands_on_mode.
    state.goggle_mode_override = active ? mode : 0;
    if (goggles.flag_a && goggles.flag_b && state.goggle_state != 0) {
        commands.push_back({0, mode, static_cast<std::uint8_t>(active), {}});
        // Without goggles the remembered mode returns to 0, so a following goggle_commands_on_mode
        // with record mode 0 sees no change.
        if (!present) {
            state.goggle_mode_override = 0;
            state.goggle_mode = 0;
        }
    }
    if (present) commands.push_back({1, 6, static_cast<std::uint8_t>(active), {}});
    // Sent even without goggles, and after kinds 0 and 1 when those are queued.
    commands.push_back({2, kGoggleViewValue, 0, goggles.data});
}

void goggle_commands_on_mode(ItemTriggerState& state, const GoggleRecord& goggles,
                             std::vector<GoggleCommand>& commands) {
    const std::uint8_t mode =
        state.goggle_mode_override != 0 ? state.goggle_mode_override : goggles.mode;
    if (mode != state.goggle_mode) {
        state.goggle_mode = mode;
        if (goggles.flag_a && goggles.flag_b) {
            // Mode 1 sends the values 1, 1, 1 for kinds 3, 4 and 5, mode 2 sends 2, 0, 0, and mode
            // 5 sends three zeros.
            commands.push_back({3, mode >= 1 && mode <= 3 ? mode : 0u, 0, {}});
            commands.push_back({4, mode == 1 ? 1u : 0u, 0, {}});
            commands.push_back({5, mode == 1 ? 1u : 0u, 0, {}});
        }
    }
    // hum_on makes repeated calls in mode 2 queue a single start, matched by one stop on leaving
    // it. This runs whether or not the mode changed and does not test the record's flags.
    if (mode == 2 && !state.hum_on) {
        commands.push_back({6, kGoggleHumValue, 0, {}});
        state.hum_on = true;
    } else if (mode != 2 && state.hum_on) {
        commands.push_back({7, kGoggleHumValue, 0, {}});
        state.hum_on = false;
    }
}

float throw_ramp_a(float x) {
    return ramp(x, 0.1f, 0.7f);
}

float throw_ramp_b(float x) {
    return ramp(x, 5.0f, 100.0f);
}

}  // namespace tovik
