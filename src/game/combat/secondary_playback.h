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

// ---- The actor's secondary layer played on its two channels ----
// The layer (secondary_states.h) is what the playback follows: its current
// and next states, and its request pair: a one-shot's state holds the first
// request byte while the second takes what the actor asks for meanwhile, so
// the playback's commit hands the second byte to the first and the layer
// leaves the one-shot. The layer blends while current and next differ, and
// its blend time is the threshold: a one-shot lets the held-back request in
// when less of its clip is left than the blend away from it takes.
//
// The channels: while the layer is steady its state's clip plays on `next`
// and `current` is empty; a blend moves that clip to `current`, where it
// plays out, and loads the state blended in on `next`; a finished blend
// empties `current` again (or starts the next blend at once).
HoldState hold_state_of(const ActorSecondaryState& layer);

// The channel switch for the step the layer just took (its two result
// bytes); a first step of the layer (`first`: its current or next state was
// still unset) empties both channels and loads the state it took.
void setup_upper_body(SecondaryPlayback& channels, const ActorSecondaryState& layer,
                      std::uint8_t state_changed, std::uint8_t target_set, bool first,
                      const SecondaryMotionRegistry& registry);
// Steps the playing channels by `dt`; true when a one-shot let the held-back
// request in (written into the layer's first request byte).
bool advance_secondary_channel(SecondaryPlayback& channels, ActorSecondaryState& layer,
                               const SecondaryMotionRegistry& registry, float dt);
// How far the channel playing `name` has come (0 to 1: its time over its
// frames; the next state's clip first), -1 when no playing channel holds it
// (the console's 001cab60).
float secondary_clip_phase(const SecondaryPlayback& channels, const ActorSecondaryState& layer,
                           std::string_view name);
// Both, for one step of the layer.
bool play_secondary_motion(SecondaryPlayback& channels, ActorSecondaryState& layer,
                           const SecondaryStep& step, bool first, float dt,
                           const SecondaryMotionRegistry& registry);

}  // namespace tovik
