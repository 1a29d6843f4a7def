#pragma once
// The morph host of a character with a face and hands: each frame it rebuilds
// up to eight face-shape targets from a pinned base shape, the lip-sync
// channels of speech, a one-shot expression sequence, a periodic expression
// and the gaze, and blends each hand between two grip shapes. The grip map
// ties the 24 equipment grip keys to shapes of the two hand shape tables.
//
// Shape indices are bytes; all arithmetic must stay finite and normal or zero
// ("Invalid morph host arithmetic"). Speech start, the frame and the grip
// setters work on copies, so a failure leaves the state as it was.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "morph_resources.h"
#include "skm_skinning.h"

namespace tovik {

inline constexpr std::size_t kMorphActiveTargets = 8;
inline constexpr std::size_t kSpeechChannels = 21;
inline constexpr std::size_t kGripKeys = 24;

struct MorphActiveTarget {
    std::uint64_t shape = 0;
    float weight = 0.0f;
    bool operator==(const MorphActiveTarget&) const = default;
};

struct MorphHand {
    std::uint8_t phase = 0;  // 0 idle, 1..8 while blending to a new grip
    std::uint8_t shape_a = 0;
    std::uint8_t shape_b = 0;
    std::uint8_t carried = 0;  // kept as it stands
    float weight_a = 0.0f;
    float weight_b = 0.0f;
    bool operator==(const MorphHand&) const = default;
};

struct SpeechChannel {
    std::vector<LpdKey> keys;
    std::uint16_t key_index = 0;
    std::int16_t prev_time = 0;
    std::int16_t next_time = 0;
    float prev_value = 0.0f;
    float next_value = 0.0f;
    bool operator==(const SpeechChannel&) const = default;
};

using SpeechChannels = std::array<std::vector<LpdKey>, kSpeechChannels>;

struct CharacterMorphCurves {
    MorphCurve grip_curve;
    MorphCurve sequence_curve;
    MorphCurve periodic_curve;
    std::uint8_t sequence_shape = 0;
    std::uint8_t periodic_shape = 0;
};

struct GripMap {
    std::array<std::uint16_t, 2> shape_counts{};
    std::array<std::array<std::uint8_t, kGripKeys>, 2> shapes{};

    // "Grip shape count outside signed-index domain", "Grip map shape outside
    // resource".
    void check() const;
    bool operator==(const GripMap&) const = default;
};

// Byte 4 of the request is not read.
struct GripRequest {
    std::uint8_t hand0_key = 0;
    std::uint8_t support_key = 0;
    std::uint8_t hand0_enabled = 0;
    std::uint8_t hand1_key = 0;
    std::uint8_t unused = 0;
    std::uint8_t hand1_enabled = 0;
};

struct MorphHostInput {
    bool animate = false;
    std::uint8_t hand0_shape = 0;
    bool hand0_enabled = false;
    std::uint8_t hand1_shape = 0;
    bool hand1_enabled = false;
    std::int32_t frame = 0;
    std::int32_t now = 0;
    bool relative_time = false;
    std::uint16_t random = 0;
    bool random_present = false;
    std::array<float, 3> gaze{};
    bool gaze_present = false;
};

struct MorphHostState {
    bool base_shape_enabled = false;
    bool speech_active = false;
    std::array<MorphActiveTarget, kMorphActiveTargets> active{};
    std::uint8_t active_count = 0;
    std::array<MorphHand, 2> hands{};
    std::uint8_t sequence_phase = 0;  // 0 idle, 1..72 while the sequence plays
    // Frames since the periodic expression restarted; negative: stopped (a
    // fresh state waits for the first one-shot sequence to start it).
    std::int16_t periodic_counter = -1;
    std::uint16_t periodic_period = 0;
    std::array<SpeechChannel, kSpeechChannels> speech{};
    std::int32_t speech_start = 0;

    void set_base_shape(std::uint8_t shape, bool enabled);
    MorphTargets active_targets() const;
    // Fills `out` (its storage reused) with the active targets.
    void active_targets(MorphTargets& out) const;
    MorphTargets hand_shapes(std::size_t hand) const;
    void hand_shapes(std::size_t hand, MorphTargets& out) const;
    // The next frame restarts the periodic expression and needs a random input.
    bool periodic_reset_due() const;
    void set_grips(const GripMap& map, const GripRequest& request);

    bool operator==(const MorphHostState&) const = default;
};

void start_speech(MorphHostState& state, const SpeechChannels& channels, std::int32_t start_time);
void step_morph_host(MorphHostState& state, const CharacterMorphCurves& curves,
                     const MorphHostInput& input);

// `keys`: the 24 equipment grip key names; the hand tables may be missing
// (null), which is an error.
GripMap build_grip_map(std::span<const std::string> keys, const ShapeNameTable* hand0,
                       const ShapeNameTable* hand1);

struct GripShapes {
    std::optional<std::uint8_t> hand0;
    std::optional<std::uint8_t> hand1;
};

GripShapes grip_lookup(const MorphHostState& state, const GripMap& map, const GripRequest& request);

}  // namespace tovik
