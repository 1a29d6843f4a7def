/*
 * Turns group masters, ducking and fades into signed 16-bit left and right levels, with integers
 * everywhere but in building the pan table. update_ducking advances the records that
 * set_duck_record fills, and scale_by_group multiplies the resulting duck levels with the group
 * masters. The fade functions keep their timing in the fade struct but do not write the new volume
 * or angle there, so the caller must store each valid result before the next step. Volume fades
 * return negated values, the form volume_to_127 reads as already on the 0 to 127 scale. pan_law
 * reads the previous pair of levels before replacing it.
 */
#include "volume_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

namespace tovik::snd743 {
namespace {

// The start functions raise this bit while they rewrite a running fade, and the step functions
// skip a fade that has it.
constexpr std::uint32_t kSuspended = 0x80000000u;
constexpr std::int32_t kUnity = 0x10000;

[[noreturn]] void group_error(const char* routine, std::int32_t group) {
    throw std::runtime_error(std::string("743snd ") + routine + ": volume group " +
                             std::to_string(group) + " outside its table");
}

// The pan law's quarter circle in half-degree steps: (cos, sin) x 0x3fff.
const std::array<std::pair<std::int32_t, std::int32_t>, 180>& pan_table() {
    static const auto table = [] {
        std::array<std::pair<std::int32_t, std::int32_t>, 180> t{};
        const double pi = 3.14159265358979323846;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const double angle = static_cast<double>(i) * pi / 360.0;
            t[i] = {static_cast<std::int32_t>(std::trunc(std::cos(angle) * 0x3fff)),
                    static_cast<std::int32_t>(std::trunc(std::sin(angle) * 0x3fff))};
        }
        return t;
    }();
    return table;
}

// A step of a fade: current + step / 32 for the fast fades, whole units for
// the slow ones.
std::int32_t fade_step_value(std::int32_t current, std::int32_t step) {
    // The fraction is dropped, not carried to the next tick, and the shift rounds down: from 100,
    // a step of 80 (2.5 units) gives 102 and -80 gives 97.
    if (std::abs(step) >= 2) return ((current << 16) + (step << 11)) >> 16;
    return static_cast<std::int16_t>(current + step);
}

// The wait rules of both fades; true when this tick acts.
bool fade_acts(std::int32_t& wait, std::int32_t wait_mode) {
    // Mode 1 acts on the tick that brings wait to 0; the step functions must then reload it, or
    // the count would run on below 0 and not act again.
    if (wait_mode == 1) {
        wait -= 1;
        return wait == 0;
    }
    return wait == 0;
}

// Slow fades step one unit every few ticks; fast ones a fraction of 32 each.
void program_fade(std::int32_t difference, std::int32_t time, std::int32_t& wait,
                  std::int32_t& wait_reload, std::int32_t& step, std::int32_t& wait_mode) {
    // The difference must not be 0, as the slow branch divides by it; both start functions return
    // before that. A difference of 10 over a time of 35 waits 3 ticks per unit; 100 over 40 gives
    // a step of 80.
    if (std::abs(difference) < time) {
        wait = wait_reload = std::abs(time / difference);
        step = difference > 0 ? 1 : -1;
        wait_mode = 1;
    } else {
        step = difference * 32 / time;
        wait = 0;
        wait_mode = 0;
    }
}

// Chooses the way round the circle: a positive direction goes up, a negative one down, and 0 takes
// the shorter arc, so going from 10 to 350 turns 340 into -20.
std::int32_t unwrap_pan(std::int32_t difference, std::int32_t direction) {
    if (direction >= 0) {
        if (difference < 0) difference += 360;
    } else if (difference > 0) {
        difference -= 360;
    }
    if (direction == 0 && std::abs(difference) >= 181) difference -= 360;
    return difference;
}

std::int16_t negated(std::int32_t value) {
    return static_cast<std::int16_t>(-value);
}

}  // namespace

// Group 15 stores nothing and reports that all groups are affected. Group 16 is reported as a
// level of up to 0x3fff, so 512 gives 8191. The clamp to 1024 also keeps the products in
// scale_by_group within 32 bits.
GroupVolumeChange set_group_volume(VolumeState& state, std::int32_t group, std::int32_t value) {
    if (group == 15) return {0, true, -1};
    if (group < 0 || group > 16) group_error("1a408", group);
    const std::int32_t stored = std::clamp(value, 0, 1024);
    state.group_masters[static_cast<std::size_t>(group)] = stored;
    if (group == 16) return {0, false, stored * 0x3fff >> 10};
    return {1u << group, false, -1};
}

std::int16_t scale_by_group(const VolumeState& state, std::int16_t level, std::int32_t group) {
    if (group < 0) group_error("1ae88", group);
    if (group >= 15) return level;
    // At full volume 0x7fff would square to 0x7fff * 0x7fff / 32766 = 32768, one too many for 16
    // bits.
    const std::int32_t v = level == 0x7fff ? 0x7ffe : level;
    const auto k = static_cast<std::size_t>(group);
    // The scaled level is squared, so the curve is not linear: level 16000 with g = 512 gives c =
    // 8000 and a result of 1953. Squaring loses the sign, which the return line takes back from b.
    const std::int32_t g = (state.duck_levels[k] * state.group_masters[k]) / 65536;
    const std::int32_t b = g * v;
    const std::int32_t c = b / 1024;
    const std::int32_t square = (c * c) / 32766;
    return static_cast<std::int16_t>(b < 0 ? -square : (b > 0 ? square : 0));
}

void set_duck_record(VolumeState& state, std::size_t slot,
                     const std::optional<DuckDescription>& description) {
    if (slot >= state.duck_records.size()) return;
    DuckRecord& record = state.duck_records[slot];
    if (!description) {
        record.trigger_group = -1;
        return;
    }
    record.trigger_group = description->trigger_group;
    record.target_mask = description->target_mask;
    record.target_level = description->target_level;
    record.current_level = kUnity;
    auto step_of = [&](std::int32_t time) {
        // A time of 0x10000 gives 30 steps, so a target of 0x8000 moves by 32768 / 30 = 1092 per
        // update. The lower bounds of 1 prevent a division by zero and a level that never moves.
        const std::int32_t steps = std::max((time * 30) >> 16, 1);
        return std::max((kUnity - description->target_level) / steps, 1);
    };
    record.down_step = step_of(description->down_time);
    record.up_step = step_of(description->up_time);
}

// Group levels are rebuilt from full on each call, so a group whose record was turned off returns
// to full at once instead of climbing back. The returned mask marks the groups whose level
// changed.
std::uint32_t update_ducking(VolumeState& state, std::uint32_t sounding_groups) {
    std::array<std::int32_t, 15> levels;
    levels.fill(kUnity);
    for (DuckRecord& record : state.duck_records) {
        if (record.trigger_group == -1) continue;
        if (sounding_groups & group_bit(record.trigger_group)) {
            record.current_level -= record.down_step;
            if (record.current_level < record.target_level)
                record.current_level = record.target_level;
        } else if (record.current_level < kUnity) {
            record.current_level = std::min(record.current_level + record.up_step, kUnity);
        }
        for (std::size_t k = 0; k < levels.size(); ++k) {
            // Records that duck the same group do not add up; the lowest level wins.
            if (record.target_mask & (1 << k))
                levels[k] = std::min(levels[k], record.current_level);
        }
    }
    std::uint32_t changed = 0;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        if (levels[k] != state.duck_levels[k]) {
            state.duck_levels[k] = levels[k];
            changed |= 1u << k;
        }
    }
    return changed;
}

// A valid result asks the caller to apply that volume at once: the time is 0, the fade may not
// start, or a running mode 3 fade already had this target. Otherwise step_volume_fade does the
// work.
FadeResult start_volume_fade(VolumeFade& fade, bool may_start, std::int16_t target,
                             std::int16_t time_in, std::int16_t mode) {
    const std::uint32_t type = (fade.header >> 24) & 0x1f;
    const std::int32_t current = type == 5 ? fade.volumes[1] : fade.volumes[0];
    const bool no_target = target == kNoFadeTarget;
    std::int32_t target_value = 0;
    if (!no_target)
        target_value = type == 5 ? target : std::min((fade.volume_scale * target) >> 10, 127);
    std::int32_t time = time_in;
    if (time == 0) {
        fade.active = 0;
        if (no_target) return {0, 1, 0};
        return {-target_value, 0, 1};
    }
    const std::int32_t difference = target_value - current;
    if (difference == 0) {
        fade.active = 0;
        return {};
    }
    bool started = false;
    if (fade.active) {
        fade.flags |= kSuspended;
        // Mode 3 takes the time as that of the whole way from old target to new and uses the share
        // still to go: at 50, redirected from 100 to 0 with time 40, it is 40 * 50 / 100 = 20. A
        // share of 0 is raised to 1 because program_fade divides by it.
        if (mode == 3) {
            const std::int32_t old_target = fade.target == kNoFadeTarget ? 0 : fade.target;
            const std::int32_t d2 = target_value - old_target;
            if (d2 == 0) {
                fade.active = 0;
                return {-target_value, 0, 1};
            }
            time = d2 == -1 ? std::abs((current - target_value) * time)
                            : std::abs(time * difference / d2);
            time = std::max(time, 1);
        }
    } else {
        if (!may_start) return {-target_value, 0, 1};
        fade.wait_reload = 0;
        fade.active = 1;
        fade.flags = 3;
        started = true;
    }
    program_fade(difference, time, fade.wait, fade.wait_reload, fade.step, fade.wait_mode);
    fade.target = no_target ? kNoFadeTarget : target_value;
    if (!started) fade.flags &= ~kSuspended;
    return {};
}

FadeResult step_volume_fade(VolumeFade& fade) {
    if (!fade.active || (fade.flags & kSuspended)) return {};
    if (!fade_acts(fade.wait, fade.wait_mode)) return {};
    const std::uint32_t type = (fade.header >> 24) & 0x1f;
    const std::int32_t current = type == 5 ? fade.volumes[1] : fade.volumes[0];
    const std::int32_t target = fade.target == kNoFadeTarget ? 0 : fade.target;
    std::int32_t value = fade_step_value(current, fade.step);
    // A step that would pass the target lands exactly on it, so the equality test below is sure to
    // end the fade.
    if ((fade.step > 0 && value > target) || (fade.step < 0 && value < target)) value = target;
    FadeResult result{-value, 0, 1};
    if (value == target) {
        fade.active = 0;
        if (fade.target == kNoFadeTarget) result.stop = 1;
    } else if (fade.wait_mode == 1) {
        fade.wait = fade.wait_reload;
    }
    return result;
}

FadeResult start_pan_fade(PanFade& fade, bool may_start, std::int32_t target,
                          std::int32_t direction, std::int32_t time, std::int32_t mode) {
    const std::int32_t difference = unwrap_pan(target - fade.angle, direction);
    // Mode 4 gives the time for half a turn, so 90 degrees at time 60 takes 30. A short way can
    // round to 0 and then jumps to the target.
    if (mode == 4) time = std::abs(difference) * time / 180;
    if (time == 0) {
        fade.active = 0;
        return {target, 0, 1};
    }
    if (difference == 0) {
        fade.active = 0;
        return {};
    }
    bool started = false;
    if (fade.active) {
        fade.flags |= kSuspended;
        if (mode == 3) {
            const std::int32_t d2 = unwrap_pan(target - fade.target, direction);
            if (d2 == 0) {
                fade.active = 0;
                return {target, 0, 1};
            }
            time = d2 == -1 ? std::abs(difference * time) : std::abs(difference * time / d2);
            time = std::max(time, 1);
        }
    } else {
        if (!may_start) return {target, 0, 1};
        fade.wait_reload = 0;
        fade.active = 1;
        fade.flags = 5;
        started = true;
    }
    program_fade(difference, time, fade.wait, fade.wait_reload, fade.step, fade.wait_mode);
    fade.target = target;
    if (!started) fade.flags &= ~kSuspended;
    return {};
}

FadeResult step_pan_fade(PanFade& fade) {
    if (!fade.active || (fade.flags & kSuspended)) return {};
    if (!fade_acts(fade.wait, fade.wait_mode)) return {};
    const std::int32_t current = fade.angle;
    const std::int32_t value = fade_step_value(current, fade.step);
    std::int32_t target = fade.target;
    // A step across 0 moves the target by a turn to match: from 359 to 361, a target of 10 is
    // compared as 370. Before the crossing, the tests on current keep 350 to 352 from counting as
    // past 10.
    if (value >= 360 && fade.target < current) target = fade.target + 360;
    if (value < 0 && current < fade.target) target = fade.target - 360;
    const bool reached = fade.step > 0 ? (value >= target && current < target)
                                       : (value <= target && current > target);
    FadeResult result{0, 1, 1};
    if (reached) {
        result.value = fade.target;
        fade.active = 0;
    } else {
        result.value = ((value % 360) + 360) % 360;
        if (fade.wait_mode == 1) fade.wait = fade.wait_reload;
    }
    return result;
}

void pan_law(const VolumeState& state, std::int32_t volume, std::int32_t angle, PanLevels& levels) {
    if (volume == 0) {
        levels = {0, 0};
        return;
    }
    if (state.play_mode == 1) {
        levels = {static_cast<std::int16_t>(volume), static_cast<std::int16_t>(volume)};
        return;
    }
    const std::int32_t a = ((angle % 360) + 360) % 360;
    // Puts full left (270 degrees) at g = 0 and the front half below 180. Half-degree entries
    // spread that half over a quarter circle: angle 0 gives g = 90 and equal levels, 23168 each
    // for a volume of 32766.
    const std::int32_t g = a >= 270 ? a - 270 : a + 90;
    const auto& table = pan_table();
    const PanLevels previous = levels;
    if (g < 180) {
        auto left =
            static_cast<std::int16_t>(volume * table[static_cast<std::size_t>(g)].first / 0x3fff);
        auto right =
            static_cast<std::int16_t>(volume * table[static_cast<std::size_t>(g)].second / 0x3fff);
        const bool left_negative = previous.left < 0, right_negative = previous.right < 0;
        // Front levels share one sign. Coming from the rear, the louder channel keeps its sign and
        // the quieter one flips, so previous levels of (-100, 50) make both negative.
        if (left_negative && right_negative) {
            left = negated(left);
            right = negated(right);
        } else if (left_negative != right_negative) {
            // The sign of the louder previous level (the right one on a tie).
            const bool left_louder = std::abs(previous.left) > std::abs(previous.right);
            const bool negative = left_louder ? left_negative : right_negative;
            if (negative) {
                left = negated(left);
                right = negated(right);
            }
        }
        levels = {left, right};
        return;
    }
    const auto& entry = table[static_cast<std::size_t>(g - 180)];
    auto right = static_cast<std::int16_t>(volume * entry.first / 0x3fff);
    auto left = static_cast<std::int16_t>(volume * entry.second / 0x3fff);
    // Here the channels get opposite signs. If they already differed, the same one stays negative;
    // otherwise the quieter new level flips, which leaves the sign of the louder one alone.
    if (state.play_mode != 2) {
        bool negate_left = false;
        if (previous.left >= 0 && previous.right < 0)
            negate_left = false;
        else if (previous.left < 0 && previous.right >= 0)
            negate_left = true;
        // When both previous levels share a sign, the rule's "right >= left"
        // (and "left >= right" for two negatives) compares the new levels just
        // computed, not the previous ones.
        else if (previous.left >= 0 && previous.right >= 0)
            negate_left = right >= left;
        else
            negate_left = left >= right;
        if (negate_left)
            left = negated(left);
        else
            right = negated(right);
    }
    levels = {left, right};
}

void stream_pan_levels(const VolumeState& state, std::int32_t a, std::int32_t b, std::int32_t c,
                       std::int32_t d, std::int32_t e, std::int32_t f, std::int32_t g,
                       PanLevels& levels) {
    // With a, b, d and f all at 127 this gives 127 * 258 = 32766, just inside 16 bits. Each nested
    // division truncates, so regrouping them can change the result.
    const std::int32_t volume = a * (d * (b * f * 258 / 127) / 127) / 127;
    pan_law(state, volume, c + e + g, levels);
}

void voice_pan_levels(const VolumeState& state, std::int32_t a, std::int32_t b, std::int32_t c,
                      std::int32_t d, std::int32_t e, std::int32_t f, PanLevels& levels) {
    const std::int32_t volume = c * (a * e * 258 / 127) / 127;
    pan_law(state, volume, b + d + f, levels);
}

// -1 and -2 are codes for 0 and the default pan, so those angles must be passed as 359 and 358.
// Other values wrap, -90 becoming 270.
std::int32_t normalize_pan(std::int32_t default_pan, std::int32_t pan) {
    std::int32_t value = pan == -1 ? 0 : (pan == -2 ? default_pan : pan);
    value %= 360;
    if (value < 0) value += 360;
    return value;
}

// A negative volume is taken as it stands, -100 giving 100, and 0x7fffffff selects the default.
// The rest count 1024 as full, so 512 gives 63. The 64-bit steps keep negation and product from
// overflowing.
std::int32_t volume_to_127(std::int32_t default_volume, std::int32_t volume) {
    if (volume < 0)
        return static_cast<std::int32_t>(
            std::min<std::int64_t>(-static_cast<std::int64_t>(volume), 127));
    if (volume == 0x7fffffff) return std::min(default_volume, 127);
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(volume) * 127 >> 10, 127));
}

std::uint32_t group_bit(std::int32_t group) {
    return 1u << (static_cast<std::uint32_t>(group) & 31);
}

}  // namespace tovik::snd743
