#pragma once
// The secondary clip an armed actor plays for its weapon hold (a pistol aim,
// a rifle at the shoulder, the taser pose ...): which clip a hold state
// plays, seeking and stepping a clip, loading the next state's clip from the
// model's motion registry, and committing a one-shot state once its clip's
// time left falls below the threshold. Arithmetic goes through the playback
// check: a value that is not finite fails, a subnormal one becomes zero.
//
// Error texts (std::runtime_error), each beginning "Secondary playback: ":
//   "nonfinite arithmetic", "state N outside the 0049f790 table",
//   "00190b00 on a record without a clip",
//   "a clip with no frames (the original divides by the count and loops on it)",
//   "a negative key stride", "a clip frame period outside the finite positive domain",
//   "a playback time outside the nonnegative finite domain",
//   "more than 4096 loop wraps in one time step",
//   "a playing record with a zero rate (the original divides by it)",
//   "motion registry entry N is null (the original dereferences it)", "a zero clip duration",
//   "a frame time outside the nonnegative finite domain",
//   "the model's motion registry (0018a670 / 0018a660) is not hosted"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "secondary_states.h"

namespace tovik {

struct ClipPlayback {
    std::int32_t clip = 0;         // the clip's identity from the registry entry
    std::int32_t frame_count = 0;  // at least 1
    std::int32_t key_stride = 0;   // keys a frame, at least 0
    float frame_period = 0;        // seconds a frame, finite and above 0
    bool looping = false;
    bool playing = false;       // a clip is loaded
    float rate = 0;             // frames a second
    float time = 0;             // in frames
    float frac = 0;             // of the current frame
    std::int32_t key = 0;       // first key of the current frame
    std::int32_t next_key = 0;  // first key of the following frame
    bool ended = false;         // a non-looping clip reached its end
};

struct SecondaryPlayback {
    ClipPlayback current;
    ClipPlayback next;
};

struct HoldState {
    std::uint8_t state = 0;
    std::uint8_t next_state = 0;
    std::uint8_t committed = 0;
    std::uint8_t pending = 0;
    std::int32_t blend_count = 0;
    float threshold = 0;  // seconds
    // The clips of the one-shot states 21 and 22, when given.
    std::array<SecondaryClipName, 2> custom_names{};
    std::array<bool, 2> custom_present{};
};

// The clip a registry entry describes.
struct MotionRegistryClip {
    std::int32_t clip = 0;
    std::int32_t frame_count = 0;
    std::int32_t key_stride = 0;
    float frame_period = 0;
    bool looping = false;
};

struct MotionRegistryEntry {
    bool has_clip = false;
    MotionRegistryClip clip;
    std::uint8_t node_kind = 0;      // of the graph node; 0 a clip node
    std::uint32_t clip_version = 0;  // the clip's first word (SKA version)
};

// A clip's keys as the upper-body pass reads them: four header words (two
// words, then the two channel masks) and the key words frame by frame.
struct SecondaryClipKeys {
    std::array<std::uint32_t, 4> header{};
    std::vector<std::uint32_t> keys;
};

// The model's motion registry: the id of a clip name (0 when absent), the
// entry of an id (null when there is none) and, where the registry offers
// them, the clip keys of an id (null when the id has no clip).
struct SecondaryMotionRegistry {
    std::function<std::int32_t(std::string_view name)> resolve;
    std::function<const MotionRegistryEntry*(std::int32_t id)> entry;
    std::function<std::shared_ptr<const SecondaryClipKeys>(std::int32_t id)> clip_keys;
};

// The clip a hold state plays; empty for none.
std::string secondary_clip_name(const HoldState& hold, std::uint8_t state);

// Seeks to `time` frames; returns `frac`.
float seek_clip(ClipPlayback& clip, float time);
// Seconds to the end; the largest float for a looping clip.
float clip_time_left(const ClipPlayback& clip);
// Advances by `dt` seconds; true when the time left fell below `threshold`
// in this step.
bool step_clip(ClipPlayback& clip, float dt, float threshold);

// Loads the next state's clip into `next`, between the optional resets of
// both records.
void load_secondary(SecondaryPlayback& playback, const HoldState& hold, bool reset_before,
                    bool load_next, bool reset_after, const SecondaryMotionRegistry& registry);
// Loads, then steps; true when the pending state was committed.
bool step_secondary(SecondaryPlayback& playback, HoldState& hold, bool reset_before, bool load_next,
                    bool reset_after, const SecondaryMotionRegistry& registry, float dt);
// The time left of the record playing `name` (the next state's first), -1
// when that record is not playing.
float clip_time_left_of(const SecondaryPlayback& playback, const HoldState& hold,
                        std::string_view name);

}  // namespace tovik
