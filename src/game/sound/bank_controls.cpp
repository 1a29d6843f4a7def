// What the host does to sounds already playing: volume and pan with their
// children, pan glides run as per-handler effects, pausing and stopping by
// volume group, refreshing voice volumes after a group change, a sound's user
// data, and the pool of effect records the host also leases from.

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "bank_engine.h"
#include "bank_engine_addresses.h"
#include "bank_engine_voices.h"

namespace tovik::snd743 {

namespace map = addresses;
namespace hd = addresses::handler;
namespace vc = addresses::voice;
namespace fx = addresses::effect;
namespace snd = addresses::sound;

namespace {

// Handle bit that stop_groups requires before it stops a handler.
constexpr std::uint32_t kActiveBit = 0x80000000u;
constexpr std::uint8_t kPaused = 2, kStopping = 4;
// Passed as the volume, it leaves the scale and a running volume glide alone. It has to be tested
// apart from the other positive values, which are all stored as a scale.
constexpr std::int32_t kKeepVolume = 0x7fffffff;
// Both are negative, so they stay clear of real pans, which run from 0 to 359 degrees.
constexpr std::int32_t kSoundPan = -1, kKeepPan = -2;
// No list in the image is longer than the records it chains; damaged links
// must not hang the engine.
constexpr std::uint32_t kLongestList = 256;

// The type field of a handle: a signed five-bit number.
std::int32_t handle_type(std::uint32_t handle) {
    std::int32_t type = static_cast<std::int32_t>((handle >> 24) & 0x1f);
    // Bit 4 is the sign: a field of 5 stays 5, while 0x1f becomes 31 - 32 = -1.
    return (type & 0x10) ? type - 32 : type;
}

// std::abs of INT32_MIN is undefined, so that value comes back unchanged and still negative. The
// caller has to test for it.
std::int32_t magnitude(std::int32_t value) {
    return value == INT32_MIN ? value : std::abs(value);
}

}  // namespace

// Type 4 throws, type 5 goes to the handler, and handles of other types are ignored.
void BankEngine::set_volume_pan(std::uint32_t handle, std::int32_t volume, std::int32_t pan) {
    const std::int32_t type = handle_type(handle);
    if (type == 4) not_hosted("000179e4", "a stream volume in the bank engine");
    if (type == 5) set_handler_volume_pan(handle, volume, pan);
}

// Stores the new scale and pan, derives the effective levels from them, then pushes the result to
// the children and to the handler's own voices. The pan glide comes through here on each step, so
// the two sentinels must keep meaning "leave this half alone".
void BankEngine::set_handler_volume_pan(std::uint32_t handle, std::int32_t volume,
                                        std::int32_t pan) {
    const std::uint32_t h = find_handler(handle);
    if (h == 0) return;
    if (volume < 0) {
        // A negative volume sets the scale to its magnitude but, unlike a positive one, leaves a
        // volume glide running.
        write_u16(h + hd::kVolumeScale, static_cast<std::uint16_t>(-volume));
    } else if (volume != kKeepVolume) {
        // An explicit volume ends the glide first, so the glide cannot overwrite it later.
        if (const std::uint32_t glide = find_effect(h, fx::kVolumeGlide)) remove_effect(h, glide);
        write_u16(h + hd::kVolumeScale, static_cast<std::uint16_t>(volume));
    }
    if (pan == kSoundPan) {
        write_u16(h + hd::kPanValue, read_u16(h + hd::kSoundPan));
    } else if (pan != kKeepPan) {
        write_u16(h + hd::kPanValue, static_cast<std::uint16_t>(pan));
    }
    const std::int32_t scale = static_cast<std::int16_t>(read_u16(h + hd::kVolumeScale));
    const std::int32_t raw = static_cast<std::int16_t>(read_u16(h + hd::kRawVolume));
    // A scale of 1024 is unity: raw 100 at scale 512 gives 51200 >> 10 = 50. The offset is added
    // after scaling, and the clamp keeps the sum within 0 to 127.
    const std::int32_t m =
        std::clamp((voices::mul32(raw, scale) >> 10) +
                       static_cast<std::int16_t>(read_u16(h + hd::kVolumeOffset)),
                   0, 127);
    const std::int32_t o =
        voices::wrap_degrees(static_cast<std::int16_t>(read_u16(h + hd::kPanValue)) +
                             static_cast<std::int16_t>(read_u16(h + hd::kPanOffset)));
    // With neither effective level changed, the children and voices are skipped too. The scale and
    // pan value written above stay stored.
    if (m == static_cast<std::int16_t>(read_u16(h + hd::kVolume)) &&
        o == static_cast<std::int16_t>(read_u16(h + hd::kPan))) {
        return;
    }
    std::uint32_t child = read_u32(h + hd::kFirstChild);
    for (std::uint32_t steps = 0; child != 0 && steps < map::kHandlerCount; ++steps) {
        // A child's scale is the parent's scale times its raw volume over 127, so raw 127 at scale
        // 1024 hands down 1024, and raw 64 hands down 516. This happens on a pan-only change as
        // well. The pan argument goes down as given, so kSoundPan makes each child use its own
        // sound's pan.
        set_handler_volume_pan(read_u32(child + hd::kHandle), voices::mul32(scale, raw) / 127, pan);
        child = read_u32(child + hd::kNextSibling);
    }
    write_u16(h + hd::kVolume, static_cast<std::uint16_t>(m));
    write_u16(h + hd::kPan, static_cast<std::uint16_t>(o));

    take_voice_lock(true, 27);
    const std::uint32_t sound = read_u32(h + hd::kSound);
    const bool paused = (read_u8(h + hd::kState) & kPaused) != 0;
    for (std::int32_t v = next_handler_voice(h, 0); v >= 0; v = next_handler_voice(h, v + 1)) {
        const std::uint32_t r = voices::record(v);
        set_voice_levels(v, sound, scale, m, o,
                         PanLevels{static_cast<std::int16_t>(read_u16(r + vc::kLeftLevel)),
                                   static_cast<std::int16_t>(read_u16(r + vc::kRightLevel))});
        // Voices of a paused handler get their new levels in the record but are not programmed,
        // which would make them audible. restore_handler_voices programs them on resume.
        if (!paused) program_voice_volume(v, read_u8(h + hd::kVolumeGroup));
        // Priority depends on the scale, so it is worked out again with every change of level.
        write_u8(r + vc::kPriority,
                 static_cast<std::uint8_t>(voice_priority(scale, read_u32(r + vc::kTone))));
    }
    release_voice_lock();
}

// Applies new settings to a sound that is still playing and returns the same handle, or 0 if the
// handle is no longer live. Flag 1 applies the volume, 2 the pan at once, and 4 the pan as a
// glide.
std::uint32_t BankEngine::restart(std::uint32_t handle, std::uint32_t flags, std::int32_t volume,
                                  std::int32_t pan, std::int32_t extra_1, std::int32_t extra_2) {
    if (find_handler(handle) == 0) return 0;
    // A glide to the pan must not first jump there.
    const std::uint32_t immediate = (flags & 6) == 6 ? flags & ~2u : flags;
    // Flags 7 become 5 here: the volume is set at once, the pan half is passed as kKeepPan, and
    // the glide below moves the pan.
    if (immediate & 3)
        set_volume_pan(handle, (immediate & 1) ? volume : kKeepVolume,
                       (immediate & 2) ? pan : kKeepPan);
    // Mode 4 scales the time of 30 by the distance, so half a turn takes 30 and a quarter turn 15.
    if (flags & 4) start_pan_glide(handle, pan, 0, 30, 4);
    if (flags & 8)
        not_hosted("0000c5e4", "a restart with flag 8 (" +
                                   std::to_string(static_cast<std::int16_t>(extra_1)) + ")");
    if (flags & 0x10)
        not_hosted("0000c580", "a restart with flag 0x10 (" +
                                   std::to_string(static_cast<std::int16_t>(extra_2)) + ")");
    return handle;
}

// Creates or retargets the handler's one pan glide. It finds the signed distance f, turns the time
// into a duration d, and stores either a whole-degree step with a countdown or a fractional step
// taken on every run. step_pan_glide then does the moving.
void BankEngine::start_pan_glide(std::uint32_t handle, std::int32_t target, std::int32_t direction,
                                 std::int32_t time, std::int32_t mode) {
    const std::uint32_t h = find_handler(handle);
    if (h == 0) return;
    // The distance starts from the effective pan. A negative direction forces f to zero or below,
    // and the others force it to zero or above: from 350 to 10 is -340, which becomes 20.
    std::int32_t f = target - static_cast<std::int16_t>(read_u16(h + hd::kPan));
    if (direction < 0) {
        if (f > 0) f -= 360;
    } else if (f < 0) {
        f += 360;
    }
    std::int32_t g = direction == 0 ? 1 : direction;
    // Without a set direction, f lies in 0 to 359 here. From 10 to 350 it is 340, which turns into
    // -20, and g follows the sign for the mode 3 arithmetic.
    if (direction == 0 && std::abs(f) > 180) {
        f -= 360;  // the shorter way round
        g = -g;
    }
    std::int32_t d = time;
    if (mode == 4) d = voices::mul32(d, std::abs(f)) / 180;
    // A duration of zero means a jump. Mode 4 gets here for short moves: 5 degrees in 30 gives 150
    // / 180 = 0. The old glide goes first, or it would pull the pan away again.
    if (d == 0) {
        if (const std::uint32_t glide = find_effect(h, fx::kPanGlide)) remove_effect(h, glide);
        set_volume_pan(handle, kKeepVolume, target);
        return;
    }
    std::uint32_t x = find_effect(h, fx::kPanGlide);
    // The pan is already at the target, so a glide still running would only move it off. Returning
    // here also keeps f from being zero in the division d / f below.
    if (f == 0) {
        if (x != 0) remove_effect(h, x);
        return;
    }
    const bool existing = x != 0;
    if (existing) {
        // run_effects skips a suspended record, so it cannot step one whose fields are half
        // rewritten.
        write_u32(x + fx::kFlags, read_u32(x + fx::kFlags) | fx::kSuspended);
        // Mode 3 sets the speed so that the shift of the target, l, takes the given time. With pan
        // 40, old target 90, new target 100 and time 30, l is 10 and f is 60, so d = 60 * 30 / 10
        // = 180, or 10 degrees per 30 runs.
        if (mode == 3) {
            std::int32_t l = target - static_cast<std::int32_t>(read_u32(x + fx::kTarget));
            if (l < 0 && g > 0) l += 360;
            if (l > 0 && g < 0) l -= 360;
            // An unchanged target would divide by zero below, so the glide ends and the pan goes
            // straight there.
            if (l == 0) {
                remove_effect(h, x);
                set_volume_pan(handle, kKeepVolume, target);
                return;
            }
            d = magnitude(voices::mul32(f, d) / l);
            // Zero and the one value without a positive magnitude both become the shortest
            // duration, since d is a divisor below.
            if (d == 0 || d == INT32_MIN) d = 1;
        }
    } else {
        x = allocate_effect();
        // With the pool used up, the pan still reaches its target, only without the glide.
        if (x == 0) {
            set_volume_pan(handle, kKeepVolume, target);
            return;
        }
        write_u32(x + fx::kRoutine, fx::kPanGlideRoutine);
        write_u32(x + fx::kFlags, read_u32(x + fx::kFlags) | fx::kPanGlide);
    }
    // Slower than a degree per run: move one degree every n runs. For f = 10 and d = 25, n is 2,
    // so the glide ends after 20 runs because the division truncates.
    if (std::abs(f) < d) {
        const std::int32_t n = std::abs(d / f);
        write_u32(x + fx::kReload, static_cast<std::uint32_t>(n));
        write_u32(x + fx::kCountdown, static_cast<std::uint32_t>(n));
        write_u32(x + fx::kMode, 1);
        write_u32(x + fx::kStep, f < 0 ? 0xffffffffu : 1u);
    } else {
        // A degree or more per run: the step is in 1/32 degree. For f = -90 and d = 30 it is -96,
        // or 3 degrees down each run. With a positive d its size is at least 32, so step_pan_glide
        // can tell it from the whole-degree steps of 1 and -1.
        write_u32(x + fx::kStep, static_cast<std::uint32_t>(voices::mul32(f, 32) / d));
        write_u32(x + fx::kMode, 0);
        // Mode 0 does not count down, so zero makes the effect due on every run.
        write_u32(x + fx::kCountdown, 0);
    }
    write_u32(x + fx::kTarget, static_cast<std::uint32_t>(target));
    if (existing) {
        write_u32(x + fx::kFlags, read_u32(x + fx::kFlags) & ~fx::kSuspended);
    } else {
        // A new record joins the chain only once its fields are filled in. A reused one is already
        // linked.
        append_effect(h, x);
    }
}

// Runs a handler's effects once. The links are copied first because a glide that arrives unlinks
// its own record during the walk. The result is always 0.
std::int32_t BankEngine::run_effects(std::uint32_t effect, std::uint32_t handler) {
    // The chain runs from its last effect to its first.
    std::uint32_t chain[map::kEffectCount];
    std::uint32_t count = 0;
    for (std::uint32_t x = effect; x != 0 && count < map::kEffectCount;
         x = read_u32(x + fx::kNext)) {
        chain[count++] = x;
    }
    while (count > 0) {
        const std::uint32_t x = chain[--count];
        if (read_u32(x + fx::kFlags) & fx::kSuspended) continue;
        // Only mode 1 counts down, and it acts on the run that reaches zero. Suspended effects do
        // not count at all.
        if (read_u32(x + fx::kMode) == 1)
            write_u32(x + fx::kCountdown, read_u32(x + fx::kCountdown) - 1);
        if (read_u32(x + fx::kCountdown) != 0) continue;
        if (read_u32(x + fx::kRoutine) != fx::kPanGlideRoutine)
            not_hosted("0000e938", "an effect callback other than the pan glide 00002ef0");
        step_pan_glide(x, handler);
    }
    return 0;
}

// Moves the pan by one step, snaps to the target if the step passes it, wraps the result into 0 to
// 359, and frees the effect on arrival.
void BankEngine::step_pan_glide(std::uint32_t effect, std::uint32_t handler) {
    const std::int32_t p = static_cast<std::int16_t>(read_u16(handler + hd::kPan));
    const auto s = static_cast<std::int32_t>(read_u32(effect + fx::kStep));
    const auto target = static_cast<std::int32_t>(read_u32(effect + fx::kTarget));
    // Fractional steps are 1/32 degree, added in 16.16 and floored.
    const std::int32_t n = std::abs(s) < 2
                               ? static_cast<std::int16_t>(p + s)
                               : static_cast<std::int16_t>((static_cast<std::int64_t>(p) * 65536 +
                                                            static_cast<std::int64_t>(s) * 2048) >>
                                                           16);
    // When the step leaves the 0 to 359 range, the target is moved by a full turn so that it can
    // be compared with the unwrapped n. From 350 by +20 to target 5, n is 370 and the limit 365.
    std::int32_t limit = target;
    if (n < 360) {
        if (n < 0 && p < target) limit = target - 360;
    } else if (target < p) {
        limit = target + 360;
    }
    std::int32_t result = n;
    // Both comparisons are strict, so this catches overshoot: 350 < 365 < 370 snaps to 5. An exact
    // landing needs no snap, as the wrapped result equals the target.
    if ((s < 0 && n < limit && limit < p) || (s > 0 && p < limit && limit < n)) {
        result = target;
    } else if (result < 0) {
        result += 360;
    } else if (result >= 360) {
        result -= 360;
    }
    set_handler_volume_pan(read_u32(handler + hd::kHandle), kKeepVolume, result);
    if (result == target) {
        remove_effect(handler, effect);
    } else if (read_u32(effect + fx::kMode) == 1) {
        // Starts the wait for the next whole-degree step.
        write_u32(effect + fx::kCountdown, read_u32(effect + fx::kReload));
    }
}

void BankEngine::stop_handle(std::uint32_t handle) {
    if (const std::uint32_t h = find_handler(handle)) stop_handler(h, true, false, false);
}

void BankEngine::stop_groups(std::uint32_t mask) {
    std::uint32_t h = read_u32(map::kActiveHandlersHead);
    for (std::uint32_t steps = 0; h != 0 && steps < kLongestList; ++steps) {
        // The group must be in the mask and the handle must still carry the active bit.
        if ((mask & group_bit(read_u8(h + hd::kVolumeGroup))) &&
            (read_u32(h + hd::kHandle) & kActiveBit)) {
            stop_handler(h, true, false, false);
        }
        h = read_u32(h + hd::kNext);
    }
}

// Stops handlers that have no parent and are not already stopping, then stops the voices through a
// mask with every bit set, so voices without a handler are covered too.
void BankEngine::stop_all() {
    std::uint32_t h = read_u32(map::kActiveHandlersHead);
    for (std::uint32_t steps = 0; h != 0 && steps < kLongestList; ++steps) {
        if (read_u32(h + hd::kParent) == 0 && !(read_u8(h + hd::kState) & kStopping))
            stop_handler(h, true, true, false);
        h = read_u32(h + hd::kNext);
    }
    write_u32(map::kStopAllMask, 0xffffffffu);
    write_u32(map::kStopAllMask + 4, 0xffffffffu);
    stop_voices(map::kStopAllMask, true);
}

std::vector<std::uint32_t> BankEngine::active_handles() const {
    std::vector<std::uint32_t> handles;
    std::uint32_t h = read_u32(map::kActiveHandlersHead);
    for (std::uint32_t steps = 0; h != 0 && steps < kLongestList; ++steps) {
        handles.push_back(read_u32(h + hd::kHandle));
        h = read_u32(h + hd::kNext);
    }
    return handles;
}

// Changes the handlers in the masked groups that are not yet in the wanted state. Children follow
// their parent whatever their own group, and one met later in the walk is skipped because its
// state already matches.
void BankEngine::pause_groups(std::uint32_t mask, bool pause) {
    std::uint32_t h = read_u32(map::kActiveHandlersHead);
    for (std::uint32_t steps = 0; h != 0 && steps < kLongestList; ++steps) {
        const bool paused = (read_u8(h + hd::kState) & kPaused) != 0;
        if ((mask & group_bit(read_u8(h + hd::kVolumeGroup))) && paused != pause) {
            if (pause) {
                pause_handler(h, true);
            } else {
                resume_handler(h, true);
            }
        }
        h = read_u32(h + hd::kNext);
    }
}

void BankEngine::pause_handler(std::uint32_t h, bool with_children) {
    if (with_children) {
        std::uint32_t child = read_u32(h + hd::kFirstChild);
        for (std::uint32_t steps = 0; child != 0 && steps < map::kHandlerCount; ++steps) {
            pause_handler(child, true);
            child = read_u32(child + hd::kNextSibling);
        }
    }
    // While this bit is set, set_handler_volume_pan and refresh_group_volumes leave the voices
    // unprogrammed, so the silence below holds.
    write_u8(h + hd::kState, read_u8(h + hd::kState) | kPaused);
    silence_handler_voices(h);
}

// Mirrors pause_handler: children first, then the voices are programmed again from their records,
// and the paused bit is cleared last.
void BankEngine::resume_handler(std::uint32_t h, bool with_children) {
    if (with_children) {
        std::uint32_t child = read_u32(h + hd::kFirstChild);
        for (std::uint32_t steps = 0; child != 0 && steps < map::kHandlerCount; ++steps) {
            resume_handler(child, true);
            child = read_u32(child + hd::kNextSibling);
        }
    }
    restore_handler_voices(h);
    write_u8(h + hd::kState, read_u8(h + hd::kState) & ~kPaused);
}

void BankEngine::silence_handler_voices(std::uint32_t h) {
    take_voice_lock(true, 122);
    for (std::int32_t v = 0; v < static_cast<std::int32_t>(map::kVoiceCount); ++v) {
        const std::uint32_t r = voices::record(v);
        // Takes in any voice with a nonzero status that this handler owns, going by the voice's
        // owner field and not by the handler's voice mask.
        if (read_u32(r + vc::kStatus) == 0 || read_u32(r + vc::kOwner) != h) continue;
        // Zeroes three parameters per voice, the last being the pitch. The voice records are not
        // touched, so restore_handler_voices can rebuild the values.
        for (std::uint32_t reg = 0; reg < 3; ++reg)
            processor_.set_parameter(voices::entry(reg, v), 0);
    }
    release_voice_lock();
}

void BankEngine::restore_handler_voices(std::uint32_t h) {
    take_voice_lock(true, 123);
    for (std::int32_t v = 0; v < static_cast<std::int32_t>(map::kVoiceCount); ++v) {
        const std::uint32_t r = voices::record(v);
        if (read_u32(r + vc::kStatus) == 0 || read_u32(r + vc::kOwner) != h) continue;
        program_voice_volume(v, read_u8(r + vc::kVolumeGroup));
        processor_.set_parameter(voices::entry(2, v), voice_pitch(v));
    }
    release_voice_lock();
}

// Programs the playing voices of the masked groups again after a group volume changed. Voices
// without an owner are included.
void BankEngine::refresh_group_volumes(std::uint32_t mask) {
    take_voice_lock(true, 138);
    for (std::int32_t v = 0; v < static_cast<std::int32_t>(map::kVoiceCount); ++v) {
        const std::uint32_t r = voices::record(v);
        const std::uint32_t owner = read_u32(r + vc::kOwner);
        const std::uint8_t group = read_u8(r + vc::kVolumeGroup);
        if (read_u32(r + vc::kStatus) != 1 || !(mask & group_bit(group))) continue;
        // Programming a paused handler's voice would make it heard. It picks up the new group
        // volume on resume.
        if (owner != 0 && (read_u8(owner + hd::kState) & kPaused)) continue;
        program_voice_volume(v, group);
    }
    release_voice_lock();
}

// Collects the groups with at least one playing voice whose owner is not paused. Voices without an
// owner do not count here, unlike in refresh_group_volumes.
std::uint32_t BankEngine::groups_in_use() const {
    std::uint32_t mask = 0;
    for (std::int32_t v = 0; v < static_cast<std::int32_t>(map::kVoiceCount); ++v) {
        const std::uint32_t r = voices::record(v);
        const std::uint32_t owner = read_u32(r + vc::kOwner);
        if (read_u32(r + vc::kStatus) != 1 || owner == 0) continue;
        if (read_u8(owner + hd::kState) & kPaused) continue;
        mask |= group_bit(read_u8(r + vc::kVolumeGroup));
    }
    return mask;
}

// Copies a sound's 16-byte user record to the engine address out and returns 1, or returns 0 and
// leaves out untouched. A bank name is looked up only when no bank is given, and a sound name only
// when the index is -1.
std::int32_t BankEngine::user_data(std::uint32_t bank, std::uint32_t bank_name, std::int32_t index,
                                   std::uint32_t sound_name, std::uint32_t out) {
    if (bank == 0 && bank_name != 0) {
        bank = find_bank_by_name(bank_name);
        if (bank == 0) return 0;
    }
    if (index == -1) {
        index = find_sound_by_name(bank, sound_name, map::kBankFoundWord);
        if (index == -1) return 0;
        // The name search reports through this word which bank holds the sound, and that bank
        // replaces the one passed in.
        bank = read_u32(map::kBankFoundWord);
    }
    if (index < 0) {
        if (bank == 0) not_hosted("0000bc9c", "user data of a negative index without a bank");
        // Other negative indexes keep their low 16 bits, so -2 becomes 65534.
        index = static_cast<std::uint16_t>(index);
    }
    if (bank == 0 || read_u32(bank) != map::bank::kTagSBlk) return 0;
    const std::uint32_t record =
        read_u32(bank + map::bank::kUserData) + 16 * static_cast<std::uint32_t>(index);
    for (std::uint32_t i = 0; i < 16; ++i) write_u8(out + i, read_u8(record + i));
    return 1;
}

// The table has 16 entries of two 16-bit values: index 3 writes at offsets 12 and 14. Larger
// indexes are ignored.
void BankEngine::set_group_pair(std::uint32_t index, std::uint16_t first, std::uint16_t second) {
    if (index > 15) return;
    write_u16(map::kPairTable + 4 * index, first);
    write_u16(map::kPairTable + 4 * index + 2, second);
}

// Takes the first free record, or returns 0 if there is none. The record is not yet on a handler's
// chain.
std::uint32_t BankEngine::allocate_effect() {
    for (std::uint32_t i = 0; i < map::kEffectCount; ++i) {
        const std::uint32_t x = map::kEffectPool + fx::kSize * i;
        if (read_u32(x + fx::kFlags) & fx::kInUse) continue;
        // Overwrites the whole flag word, because remove_effect leaves the old kind bits behind
        // and find_effect would match them.
        write_u32(x + fx::kFlags, fx::kInUse);
        write_u32(x + fx::kNext, 0);
        return x;
    }
    return 0;
}

void BankEngine::append_effect(std::uint32_t h, std::uint32_t effect) {
    // link is the address of the word that points to the next record, so an empty chain and a tail
    // are handled alike. The new record's own link must already be zero.
    std::uint32_t link = h + hd::kFirstEffect;
    for (std::uint32_t n = 0; read_u32(link) != 0 && n < map::kEffectCount; ++n)
        link = read_u32(link) + fx::kNext;
    write_u32(link, effect);
}

// Returns the first effect with any of the given flag bits, or 0.
std::uint32_t BankEngine::find_effect(std::uint32_t h, std::uint32_t flag_bits) const {
    std::uint32_t x = read_u32(h + hd::kFirstEffect);
    for (std::uint32_t n = 0; x != 0 && n < map::kEffectCount; ++n) {
        if (read_u32(x + fx::kFlags) & flag_bits) return x;
        x = read_u32(x + fx::kNext);
    }
    return 0;
}

// Frees the record even if it is not on this handler's chain. Its own next link stays as it was.
void BankEngine::remove_effect(std::uint32_t h, std::uint32_t effect) {
    write_u32(effect + fx::kFlags, read_u32(effect + fx::kFlags) & ~fx::kInUse);
    std::uint32_t link = h + hd::kFirstEffect;
    for (std::uint32_t n = 0; read_u32(link) != 0 && n < map::kEffectCount; ++n) {
        if (read_u32(link) == effect) {
            write_u32(link, read_u32(effect + fx::kNext));
            return;
        }
        link = read_u32(link) + fx::kNext;
    }
}

// Clears all the flags, not just the in-use bit, and leaves the handler's first-effect link as it
// is.
void BankEngine::free_effect_chain(std::uint32_t effect) {
    // The rest of the chain is freed before the effect itself.
    std::uint32_t chain[map::kEffectCount];
    std::uint32_t count = 0;
    for (std::uint32_t x = effect; x != 0 && count < map::kEffectCount;
         x = read_u32(x + fx::kNext)) {
        chain[count++] = x;
    }
    while (count > 0) write_u32(chain[--count] + fx::kFlags, 0);
}

void BankEngine::return_host_effect(std::uint32_t effect) {
    const std::uint32_t offset = effect - map::kEffectPool;
    // The address must be the exact start of a pool record. The lower bound is tested as well
    // because the unsigned subtraction wraps for smaller addresses.
    if (effect < map::kEffectPool || offset >= fx::kSize * map::kEffectCount ||
        offset % fx::kSize != 0) {
        throw std::runtime_error("743snd: invalid host effect lease");
    }
    write_u32(effect + fx::kFlags, read_u32(effect + fx::kFlags) & ~fx::kInUse);
}

bool BankEngine::has_free_effect() const {
    for (std::uint32_t i = 0; i < map::kEffectCount; ++i) {
        if (!(read_u32(map::kEffectPool + fx::kSize * i + fx::kFlags) & fx::kInUse)) return true;
    }
    return false;
}

}  // namespace tovik::snd743
