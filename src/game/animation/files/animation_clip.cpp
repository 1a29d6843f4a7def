/*
 * Decodes one clip in two stages. The header is checked first: the two masks and the yaw word fix
 * the number of 16-byte channels in a frame, and that number must agree with the stride and, times
 * the frame count, with the input size. Only then are frames allocated and read in one forward
 * pass, with take_channel moving an offset through each. A failed check throws, so a caller gets a
 * complete clip or none.
 */
#include "animation_clip.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace tovik {

namespace {

[[noreturn]] void fail(const char* message) {
    throw std::runtime_error(message);
}

constexpr std::uint64_t kMaxClipBytes = 64ull * 1024 * 1024;
constexpr std::uint64_t kMaxClipFrames = 10000;
constexpr std::uint64_t kMaxClipBoneFrames = 1000000;
constexpr std::uint64_t kClipPadding = 2048;

// Reads four little-endian floats from a span whose extent the caller has
// checked; raises `nonfinite` when one of the first `checked` floats is an
// infinity or NaN.
Float4 take_channel(ByteSpan frame, std::size_t& at, int checked, const char* nonfinite) {
    Float4 v{};
    // The span need not be aligned for floats, hence memcpy rather than a cast.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(v.data(), frame.data() + at, 16);
    } else {
        for (int k = 0; k < 4; ++k) v[k] = read_f32_at(frame, at + 4 * k);
    }
    at += 16;
    // A yaw block is read with checked = 1, so its other three words may hold any bits.
    for (int k = 0; k < checked; ++k) {
        if (is_nonfinite_bits(v[k])) fail(nonfinite);
    }
    return v;
}

}  // namespace

float AnimationClip::base_offset(int axis) const {
    return read_f32_at(ByteSpan(header), 64 + 4 * static_cast<std::uint64_t>(axis));
}

std::uint64_t clip_frame_count(std::uint32_t intervals, bool loops) {
    // 10 intervals give 10 frames when looping, else 11. Widening before the addition keeps
    // 0xFFFFFFFF intervals from wrapping to 0 and passing the frame bound.
    return static_cast<std::uint64_t>(intervals) + (loops ? 0 : 1);
}

AnimationClip read_animation_clip(ByteSpan bytes, std::uint32_t bone_count) {
    if (bytes.size() < kAnimationClipHeaderSize || bytes.size() > kMaxClipBytes) {
        fail("Animation clip input outside bounded size");
    }
    if (bone_count < 1 || bone_count > 32) fail("Clip bone count must be 1..32");
    AnimationClip clip;
    clip.version = read_u32_at(bytes, 0);
    if (clip.version != 3) fail("Only SKA version 3 is supported");
    clip.intervals = read_u32_at(bytes, 4);
    if (clip.intervals == 0) fail("Animation clip has no frame intervals");
    clip.stride = read_u32_at(bytes, 8);
    clip.period = read_f32_at(bytes, 12);
    // Infinity would pass the sign test alone, so the bits are tested too.
    if (is_nonfinite_bits(clip.period) || !(clip.period > 0.0f)) {
        fail("Clip frame period must be positive and finite");
    }
    clip.loops = read_u32_at(bytes, 16) != 0;
    const std::uint32_t yaw_word = read_u32_at(bytes, 24);
    clip.translation_mask = read_u32_at(bytes, 28);
    clip.rotation_mask = read_u32_at(bytes, 32);
    clip.bones = bone_count;
    // With 32 bones each mask bit has a bone, and shifting 1u by 32 would be undefined. For 20
    // bones, outside is 0xFFF00000.
    if (bone_count < 32) {
        const std::uint32_t outside = ~((1u << bone_count) - 1u);
        if ((clip.translation_mask & outside) != 0 || (clip.rotation_mask & outside) != 0) {
            fail("Clip channel mask exceeds supplied skeleton");
        }
    }
    // The yaw word counts only when bone 0 rotates, matching the read loop, which takes the yaw
    // block inside the rotation branch.
    const bool root_yaw = (clip.rotation_mask & 1u) != 0 && yaw_word != 0;
    const std::uint64_t channels =
        static_cast<std::uint64_t>(std::popcount(clip.translation_mask)) +
        std::popcount(clip.rotation_mask) + (root_yaw ? 1 : 0);
    // Stride counts 32-bit words, four per channel: 3 translations, 20 rotations and a yaw block
    // make 24 channels and a stride of 96.
    if (channels == 0 || clip.stride != 4 * channels) {
        fail("Clip stride does not match channel layout");
    }
    const std::uint64_t frame_count = clip_frame_count(clip.intervals, clip.loops);
    if (frame_count > kMaxClipFrames || bone_count * frame_count > kMaxClipBoneFrames) {
        fail("Clip decoded frame count exceeds safety bound");
    }
    const std::uint64_t payload_end = kAnimationClipHeaderSize + 16 * channels * frame_count;
    if (bytes.size() != payload_end) {
        // Rounds up to the next multiple: 24 channels over 10 frames end at 3952, so only 3952 or
        // 4096 bytes are accepted.
        const std::uint64_t padded = (payload_end + kClipPadding - 1) / kClipPadding * kClipPadding;
        bool zero_padding = bytes.size() == padded;
        for (std::uint64_t at = payload_end; zero_padding && at < bytes.size(); ++at) {
            zero_padding = bytes[at] == 0;
        }
        if (!zero_padding) fail("Clip payload extent does not match frame count");
    }

    std::memcpy(clip.header.data(), bytes.data(), kAnimationClipHeaderSize);
    clip.frames.reserve(frame_count);
    // One bounded read per frame; the keys are then taken from inside it.
    const std::uint64_t frame_size = 16 * channels;
    std::uint64_t position = kAnimationClipHeaderSize;
    for (std::uint64_t f = 0; f < frame_count; ++f) {
        const ByteSpan frame_bytes = read_bytes_at(bytes, position, frame_size);
        std::size_t at = 0;
        ClipFrame frame;
        // Bones without channels get a key too, so keys can be indexed by bone; the flags tell an
        // absent channel from a stored zero.
        frame.keys.resize(bone_count);
        for (std::uint32_t bone = 0; bone < bone_count; ++bone) {
            ClipBoneKey& key = frame.keys[bone];
            if ((clip.translation_mask >> bone) & 1u) {
                key.translation = take_channel(frame_bytes, at, 4, "Nonfinite clip channel value");
                key.has_translation = true;
            }
            if ((clip.rotation_mask >> bone) & 1u) {
                if (bone == 0 && root_yaw) {
                    frame.yaw = take_channel(frame_bytes, at, 1, "Nonfinite root yaw value");
                    frame.has_yaw = true;
                }
                key.rotation = take_channel(frame_bytes, at, 4, "Nonfinite clip channel value");
                key.has_rotation = true;
            }
        }
        // Holds while this loop takes exactly the channels counted above; change both together.
        if (at != frame_size) fail("Unconsumed animation clip payload");
        position += frame_size;
        clip.frames.push_back(std::move(frame));
    }
    if (position != payload_end) fail("Unconsumed animation clip payload");
    return clip;
}

}  // namespace tovik
