/*
 * Plays the clips that go with an actor's weapon hold on two channels and lets a held-back state
 * request through when a one-shot clip is nearly over. For each step of the layer,
 * setup_upper_body runs first to shift or load the channels, and advance_secondary_channel then
 * moves them on. Both work on a HoldState copied from the layer, of which only the committed byte
 * is written back. Clips are looked up by name in the caller's registry, and the channels and the
 * layer belong to the caller.
 */
#include "secondary_playback.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "console_float.h"
#include "console_int_float.h"
#include "guarded_float.h"

namespace tovik {

namespace {

constexpr std::size_t kStates = 25;
constexpr int kMaxWraps = 4096;

[[noreturn]] void secondary_playback_fail(std::string_view text) {
    throw std::runtime_error("Secondary playback: " + std::string(text));
}

float secondary_playback_checked(float v) {
    if (!std::isfinite(v)) secondary_playback_fail("nonfinite arithmetic");
    return flush_denormal(v);
}
using Playback = GuardedFloat<secondary_playback_checked>;

// The console's table 0049f790: the clip of each hold state.
constexpr std::array<std::string_view, kStates> kStateClips = {
    "",
    "",
    "DATA_ID_PistolOneHandAim_Right",
    "DATA_ID_PistolTwoHandAim_Right",
    "DATA_ID_PistolOneHandAim_Right",
    "dataDualPistolAim",
    "taser_pose",
    "taser_pose",
    "stand_rifle_held_at_shoulder_combat",
    "stand_rifle_held_at_shoulder_combat",
    "stand_rifle_held_at_shoulder_combat",
    "stand_rifle_held_at_shoulder_combat",
    "vostrel_ikpose",
    "DATA_ID_PistolLowered",
    "DATA_ID_RifleLowered",
    "stand_hold_shotgun",
    "vostrel_ikpose",
    "knife_stab_pose",
    "baton_pose",
    "taser_pose",
    "throwing_star_pose",
    "",
    "",
    "DATA_ID_PistolOneHandAim_Right",
    "dataDualPistolAim",
};

// A count of 0 would let the wrap loop in seek_clip subtract nothing, and the phase would divide
// by it. A stride of 0 passes; the keys then stay at 0.
void validate(const ClipPlayback& clip) {
    if (clip.frame_count < 1)
        secondary_playback_fail(
            "a clip with no frames (the original divides by the count and loops on it)");
    if (clip.key_stride < 0) secondary_playback_fail("a negative key stride");
    if (!std::isfinite(clip.frame_period) || !(clip.frame_period > 0.0f))
        secondary_playback_fail("a clip frame period outside the finite positive domain");
}

bool one_shot(std::uint8_t state) {
    return state == kSecondaryOneShotA || state == kSecondaryOneShotB;
}

void commit(HoldState& hold) {
    hold.committed = hold.pending;
}

}  // namespace

std::string secondary_clip_name(const HoldState& hold, std::uint8_t state) {
    if (state >= kStates)
        secondary_playback_fail("state " + std::to_string(state) + " outside the 0049f790 table");
    if (one_shot(state)) {
        // Needs the two one-shot states to be consecutive: 21 gives 0 and 22 gives 1. Without a
        // custom name both fall through to empty table rows and play nothing.
        const std::size_t which = state - kSecondaryOneShotA;
        if (hold.custom_present[which]) {
            const SecondaryClipName& name = hold.custom_names[which];
            std::size_t length = 0;
            while (length < name.size() - 1 && name[length] != '\0') ++length;
            return std::string(name.data(), length);
        }
    }
    return std::string(kStateClips[state]);
}

// Sets the time and derives the two keys and the fraction between them. With 10 frames and a
// stride of 4, looping time 12.25 wraps to 2.25, so key is 8, next_key 12 and frac 0.25.
float seek_clip(ClipPlayback& clip, float time) {
    if (!clip.playing) secondary_playback_fail("00190b00 on a record without a clip");
    validate(clip);
    if (!std::isfinite(time) || time < 0.0f)
        secondary_playback_fail("a playback time outside the nonnegative finite domain");
    clip.time = time;
    clip.ended = false;
    const float count = int_to_float_truncated(clip.frame_count);
    if (clip.looping) {
        int wraps = 0;
        while (clip.time >= count) {
            if (++wraps > kMaxWraps)
                secondary_playback_fail("more than 4096 loop wraps in one time step");
            clip.time = Playback::sub(clip.time, count);
        }
    } else if (clip.time >= count) {
        clip.time = count;
        clip.ended = true;
    }
    const auto whole = static_cast<std::int32_t>(clip.time);
    clip.key = whole * clip.key_stride;
    // The last frame of a loop leads back to key 0: with 10 frames and a stride of 4, time 9.5
    // gives key 36 and next_key 0. A non-looping clip runs on to time 10, where both keys are 40
    // and frac is 0.
    if (clip.looping && whole >= clip.frame_count - 1)
        clip.next_key = 0;
    else if (!clip.looping && whole >= clip.frame_count)
        clip.next_key = clip.key;
    else
        clip.next_key = clip.key + clip.key_stride;
    clip.frac = Playback::sub(clip.time, int_to_float_truncated(whole));
    return clip.frac;
}

float clip_time_left(const ClipPlayback& clip) {
    // The largest float is not below any finite threshold, so a looping clip does not trigger a
    // commit.
    if (clip.looping) return std::numeric_limits<float>::max();
    if (clip.rate == 0.0f)
        secondary_playback_fail("a playing record with a zero rate (the original divides by it)");
    return Playback::div(Playback::sub(int_to_float_truncated(clip.frame_count), clip.time),
                         clip.rate);
}

// True only in the step that crosses the threshold: with 0.25, going from 0.3 to 0.2 seconds left
// reports true and the next step false. A clip that starts with less than the threshold left
// reports nothing.
bool step_clip(ClipPlayback& clip, float dt, float threshold) {
    const float before = clip_time_left(clip);
    seek_clip(clip, Playback::add(clip.time, Playback::mul(dt, clip.rate)));
    const float after = clip_time_left(clip);
    return after < threshold && !(before < threshold);
}

void load_secondary(SecondaryPlayback& playback, const HoldState& hold, bool reset_before,
                    bool load_next, bool reset_after, const SecondaryMotionRegistry& registry) {
    if (reset_before) playback = SecondaryPlayback{};
    if (load_next) {
        const std::string name = secondary_clip_name(hold, hold.next_state);
        ClipPlayback& record = playback.next;
        // Clearing first means that a state with no name, or an entry with no clip, leaves the
        // channel silent instead of keeping the old clip.
        record = ClipPlayback{};
        if (!name.empty()) {
            if (!registry.resolve || !registry.entry)
                secondary_playback_fail(
                    "the model's motion registry (0018a670 / 0018a660) is not hosted");
            const std::int32_t id = registry.resolve(name);
            const MotionRegistryEntry* entry = registry.entry(id);
            if (entry == nullptr)
                secondary_playback_fail("motion registry entry " + std::to_string(id) +
                                        " is null (the original dereferences it)");
            if (entry->has_clip) {
                record.clip = entry->clip.clip;
                record.frame_count = entry->clip.frame_count;
                record.key_stride = entry->clip.key_stride;
                record.frame_period = entry->clip.frame_period;
                record.looping = entry->clip.looping;
                validate(record);
                // seek_clip refuses a stopped record, so this must be set before the seek below.
                record.playing = true;
                const float count = int_to_float_truncated(record.frame_count);
                // Frames over duration give the rate: 60 frames of 0.5 seconds last 30, so the
                // rate is 2. A duration too small for a normal float is flushed to zero and
                // refused.
                const float duration = Playback::mul(record.frame_period, count);
                if (duration == 0.0f) secondary_playback_fail("a zero clip duration");
                record.rate = Playback::div(count, duration);
                seek_clip(record, 0.0f);
            }
        }
    }
    if (reset_after) playback = SecondaryPlayback{};
}

bool step_secondary(SecondaryPlayback& playback, HoldState& hold, bool reset_before, bool load_next,
                    bool reset_after, const SecondaryMotionRegistry& registry, float dt) {
    load_secondary(playback, hold, reset_before, load_next, reset_after, registry);
    // A reset leaves a freshly loaded clip at time 0 and returns before dt is tested.
    if (reset_before) return false;
    if (!std::isfinite(dt) || dt < 0.0f)
        secondary_playback_fail("a frame time outside the nonnegative finite domain");
    const bool current = playback.current.playing;
    const bool next = playback.next.playing;
    if (!current && !next) return false;
    if (hold.blend_count > 0 && current && next) {
        bool committed = false;
        // step_clip stands first in the condition because it also advances the clip; behind the
        // state tests, clips of other states would stop. A one-shot blending into the other
        // one-shot does not commit here, which leaves the request to the incoming clip below.
        if (step_clip(playback.current, dt, hold.threshold) &&
            ((hold.state == kSecondaryOneShotA && hold.next_state != kSecondaryOneShotB) ||
             (hold.state == kSecondaryOneShotB && hold.next_state != kSecondaryOneShotA))) {
            commit(hold);
            committed = true;
        }
        // Steps even after a commit above, so both channels keep time; a second commit copies the
        // same byte.
        if (step_clip(playback.next, dt, hold.threshold) && one_shot(hold.next_state)) {
            commit(hold);
            return true;
        }
        return committed;
    }
    // Without a blend, or with one channel playing, a single clip moves, current before next, and
    // it is judged by its own state.
    ClipPlayback& record = current ? playback.current : playback.next;
    const std::uint8_t state = current ? hold.state : hold.next_state;
    if (step_clip(record, dt, hold.threshold) && one_shot(state)) {
        commit(hold);
        return true;
    }
    return false;
}

float clip_time_left_of(const SecondaryPlayback& playback, const HoldState& hold,
                        std::string_view name) {
    // When the next state's name matches, its channel decides alone: if it is not playing, current
    // is not asked.
    if (secondary_clip_name(hold, hold.next_state) == name)
        return playback.next.playing ? clip_time_left(playback.next) : -1.0f;
    if (secondary_clip_name(hold, hold.state) == name)
        return playback.current.playing ? clip_time_left(playback.current) : -1.0f;
    return -1.0f;
}

namespace {

// Called on entry, so an incomplete registry fails before a channel changes, even in steps that
// load nothing.
void require_registry(const SecondaryMotionRegistry& registry) {
    if (!registry.resolve || !registry.entry)
        secondary_playback_fail("the model's motion registry (0018a670 / 0018a660) is not hosted");
}

}  // namespace

HoldState hold_state_of(const ActorSecondaryState& layer) {
    HoldState hold;
    hold.state = layer.current;
    hold.next_state = layer.next;
    hold.committed = layer.request;
    hold.pending = layer.request2;
    hold.blend_count = layer.current != layer.next ? 1 : 0;
    hold.threshold = layer.duration;
    for (std::size_t i = 0; i < 2; ++i) {
        hold.custom_names[i] = layer.one_shots[i].clip_name;
        hold.custom_present[i] = layer.one_shots[i].clip_set != 0;
    }
    return hold;
}

void setup_upper_body(SecondaryPlayback& channels, const ActorSecondaryState& layer,
                      std::uint8_t state_changed, std::uint8_t target_set, bool first,
                      const SecondaryMotionRegistry& registry) {
    require_registry(registry);
    const HoldState hold = hold_state_of(layer);
    if (first) {
        load_secondary(channels, hold, true, true, false, registry);
        return;
    }
    // The blend has finished, so the outgoing clip is dropped. If the layer is steady, the clip on
    // next plays on untouched; if another blend began at once, control goes on to the shift below.
    if (state_changed != 0) {
        channels.current = ClipPlayback{};
        if (layer.next == layer.current) return;
    } else if (target_set == 0) {
        return;
    }
    // The copy carries time and keys, so the clip goes on where it was. It must come before the
    // load, which overwrites next.
    channels.current = channels.next;
    load_secondary(channels, hold, false, true, false, registry);
}

bool advance_secondary_channel(SecondaryPlayback& channels, ActorSecondaryState& layer,
                               const SecondaryMotionRegistry& registry, float dt) {
    require_registry(registry);
    HoldState hold = hold_state_of(layer);
    const bool committed = step_secondary(channels, hold, false, false, false, registry, dt);
    layer.request = hold.committed;
    return committed;
}

float secondary_clip_phase(const SecondaryPlayback& channels, const ActorSecondaryState& layer,
                           std::string_view name) {
    const HoldState hold = hold_state_of(layer);
    const ClipPlayback* record = nullptr;
    if (secondary_clip_name(hold, hold.next_state) == name)
        record = &channels.next;
    else if (secondary_clip_name(hold, hold.state) == name)
        record = &channels.current;
    if (record == nullptr || !record->playing) return -1.0f;
    // load_secondary marks a record playing only after validate, so its count is at least 1. Time
    // 15 of 60 frames gives 0.25.
    return Playback::div(record->time, int_to_float_truncated(record->frame_count));
}

bool play_secondary_motion(SecondaryPlayback& channels, ActorSecondaryState& layer,
                           const SecondaryStep& step, bool first, float dt,
                           const SecondaryMotionRegistry& registry) {
    // Switching first lets a clip loaded in this step already advance by dt.
    setup_upper_body(channels, layer, step.state_changed, step.target_set, first, registry);
    return advance_secondary_channel(channels, layer, registry, dt);
}

}  // namespace tovik
