#pragma once
// The keyframe tracks of the NI event objects (position, rotation, on/off
// switch) and the matrices built from them. Segments are cubic Hermite
// curves with the console's single-precision order of operations: every
// step is checked (ni_checked), and the order decides the last bit.

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include "population.h"
#include "zh_rotation.h"

namespace tovik {

// Whether v is zero or of magnitude 2^-16 .. 2^16 (its bits shifted left by
// one, the sign dropped: 0, or 0x6F000000 .. 0x8F000000). A position step
// whose segment parameter, length and twelve key floats all are meets no
// denormal or nonfinite value: its Hermite weights are sums of values on a
// 2^-71 grid, so zero or at least 2^-71; each product's operands are at
// least 2^-16 and 2^-71, or 2^-32 (a key times the length) and 2^-71, so
// the product is zero or at least 2^-103, which lies on the 2^-126 grid;
// each sum adds values on that grid, so it is zero or normal; and nothing
// comes near 2^127. Such a step needs none of its checks; a rotation step,
// with the same products and sums, neither.
inline bool ni_plain_hermite_input(float v) {
    const std::uint32_t doubled = std::bit_cast<std::uint32_t>(v) << 1;
    return (doubled == 0) | (doubled - 0x6F000000u <= 0x20000000u);
}

// Whether all of `values` are: one fixed-length pass without branches.
inline bool ni_plain_hermite_inputs(const std::array<float, 16>& values) {
    std::uint32_t outside = 0;
    for (const float v : values) outside |= static_cast<std::uint32_t>(!ni_plain_hermite_input(v));
    return outside == 0;
}

// Which of a track's first 64 keys need no checks (bit k for key k), and
// how many keys were marked; kept in the track, so a step reads no other
// memory for them.
struct NiKeyMarks {
    std::uint64_t plain = 0;
    std::uint32_t count = 0;
    void mark(std::size_t key, bool plain_key) {
        if (key >= 64) return;
        if (plain_key) plain |= std::uint64_t{1} << key;
        count = static_cast<std::uint32_t>(key + 1);
    }
    // Whether keys i and i + 1 are marked for a track of `keys` keys, both
    // plain.
    bool both_plain(std::size_t i, std::size_t keys) const {
        return count == keys && ((plain >> i) & 3u) == 3u;
    }
    bool covers(std::size_t i, std::size_t keys) const { return count == keys && i + 1 < 64; }
};

// Key: time; value x, y, z; 1; tangent A x, y, z; 0; tangent B x, y, z; 0.
struct PositionTrack {
    std::vector<std::array<float, 13>> keys;
    std::int32_t loop_key = -1;
    float time = 0.0f;
    ZhVector value{};
    // Bit k set when key k's value and both tangents pass
    // ni_plain_hermite_input: made once by the reader for the first 64 keys
    // (marks.count of them), so that a step tests only its segment's
    // parameter and length. A step past the marked keys (a track made
    // otherwise, or a longer one) tests the keys' floats as it goes.
    NiKeyMarks marks;
    // Whether the value may have changed.
    bool step(float dt);
};

// Key: time, value, tangent A, tangent B.
struct RotationTrack {
    float value = 0.0f;
    std::vector<std::array<float, 4>> keys;
    std::int32_t loop_key = -1;
    float time = 0.0f;
    bool active = false;
    // As the position track's: keys whose value and both tangents pass.
    NiKeyMarks marks;
    // Inline: most objects' rotation tracks are inactive or hold one key,
    // which never changes.
    bool step(float dt) { return active && keys.size() != 1 && step_active(dt); }

private:
    bool step_active(float dt);
};

// Steps an object's three rotation tracks in turn, each as its own step;
// whether any value changed. Where all three are active and step within a
// plain segment of marked keys (as a turning object's do but at a track's
// end or loop), their segment parameters and Hermite sums run side by side
// in lanes, the same operations in the same order, so each value is the one
// its own step gives; otherwise the tracks step one after another.
bool ni_step_turning_rotation_tracks(std::array<RotationTrack, 3>& tracks, float dt);
// Inline: most objects' rotation tracks are inactive or hold one key, and
// none of them changes.
inline bool ni_step_rotation_tracks(std::array<RotationTrack, 3>& tracks, float dt) {
    const auto turns = [](const RotationTrack& t) { return t.active && t.keys.size() != 1; };
    if (!turns(tracks[0]) && !turns(tracks[1]) && !turns(tracks[2])) return false;
    return ni_step_turning_rotation_tracks(tracks, dt);
}

struct SwitchKey {
    float time = 0.0f;
    bool state = false;
};

struct SwitchTrack {
    std::vector<SwitchKey> keys;
    std::int32_t loop_key = -1;
    float time = 0.0f;
    bool state = false;
    // Inline: most switch tracks hold one key, which never changes.
    bool step(float dt) { return keys.size() != 1 && step_keys(dt); }

private:
    bool step_keys(float dt);
};

// The label names the reading routine in the errors ("0023c9e8" for event
// objects, "002386a0" for event lights).
PositionTrack ni_read_position_keys(const PopulationTrack& track, std::string_view label);
RotationTrack ni_read_rotation_keys(const PopulationTrack& track);
SwitchTrack ni_read_switch_keys(const PopulationTrack& track);

// The rotation about X, then Y, then Z (degrees), with row 3 the
// translation.
ZhMatrix ni_euler_matrix(float x, float y, float z, const ZhVector& translation);
// Its rows 0..2, for a caller that keeps them apart from the translation.
std::array<ZhVector, 3> ni_euler_rows(float x, float y, float z);

// The frame of a billboard at `object` turned to face `camera`.
ZhMatrix ni_billboard_matrix(const ZhVector& camera, const ZhVector& object);

}  // namespace tovik
