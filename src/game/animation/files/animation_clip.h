#pragma once
// SKA animation clips (version 3), decoded for a skeleton of a given node
// count.
//
// Header (112 bytes, little-endian): version (3), frame intervals, stride
// (32-bit words per frame), frame period, loops word, root delta axes (bytes
// 20, 21, 22), root yaw word, translation mask, rotation mask, root anchor key,
// base offsets word, 20 bytes, base offsets x, y, z (f32 at 64), 36 bytes.
// Then the frames: per bone in order, a 16-byte translation when its
// translation bit is set, and when its rotation bit is set (for bone 0 with
// root yaw first a 16-byte yaw block) a 16-byte rotation quaternion. A
// looping clip has `intervals` frames, another `intervals + 1`. The payload
// may be zero-padded to a multiple of 2048 bytes.

#include <array>
#include <cstdint>
#include <vector>

#include "animation_float.h"
#include "binary_reader.h"

namespace tovik {

inline constexpr std::uint32_t kAnimationClipHeaderSize = 112;

struct ClipBoneKey {
    Float4 translation{};
    bool has_translation = false;
    Float4 rotation{};
    bool has_rotation = false;
};

struct ClipFrame {
    Float4 yaw{};  // the yaw block's four words; only the first is used
    bool has_yaw = false;
    std::vector<ClipBoneKey> keys;  // one per bone, in bone order
};

struct AnimationClip {
    std::uint32_t version = 0;
    std::uint32_t intervals = 0;
    std::uint32_t stride = 0;
    std::uint32_t bones = 0;
    float period = 0.0f;
    bool loops = false;
    std::uint32_t translation_mask = 0;
    std::uint32_t rotation_mask = 0;
    std::array<std::uint8_t, kAnimationClipHeaderSize> header{};
    std::vector<ClipFrame> frames;

    // Root fields read out of the header.
    std::uint8_t root_delta_axis(int axis) const { return header[20 + axis]; }
    std::uint32_t root_delta_word() const { return header_word<20>(); }
    std::uint32_t root_yaw_word() const { return header_word<24>(); }
    std::uint32_t root_anchor_key() const { return header_word<36>(); }
    std::uint32_t base_offsets_word() const { return header_word<40>(); }
    float base_offset(int axis) const;

    // The little-endian word at byte `At` of the header.
    template <std::size_t At>
    std::uint32_t header_word() const {
        static_assert(At + 4 <= kAnimationClipHeaderSize);
        return static_cast<std::uint32_t>(header[At]) |
               static_cast<std::uint32_t>(header[At + 1]) << 8 |
               static_cast<std::uint32_t>(header[At + 2]) << 16 |
               static_cast<std::uint32_t>(header[At + 3]) << 24;
    }
};

// Frame records a clip holds: `intervals` when it loops, one more otherwise.
std::uint64_t clip_frame_count(std::uint32_t intervals, bool loops);

// Decodes one clip; raises std::runtime_error with one sentence on any
// malformed input.
AnimationClip read_animation_clip(ByteSpan bytes, std::uint32_t bone_count);

}  // namespace tovik
