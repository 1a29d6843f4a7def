/*
 * Writes skeleton files and animation clips as byte vectors for the tests. Fixed fields are stored
 * at absolute offsets by helpers that grow the buffer, while clip frames are appended after the
 * 112-byte header in frame and bone order. The channel count of a spec feeds the stride word, and
 * it must use the same yaw condition as the frame loop or the two would disagree.
 */
#include "animation_fixture.h"

#include "binary_writer.h"

#include <bit>
#include <cstring>

namespace tovik::test {

void put_u32(Bytes& out, std::size_t at, std::uint32_t v) {
    // New bytes are zero, and a write inside the buffer leaves its size alone.
    if (out.size() < at + 4) out.resize(at + 4);
    put_u32_at(out, at, v);
}

void put_f32(Bytes& out, std::size_t at, float v) {
    put_u32(out, at, std::bit_cast<std::uint32_t>(v));
}

Bytes write_skeleton(const std::vector<SkeletonNodeSpec>& nodes) {
    Bytes out(16 + 32 * nodes.size(), 0);
    put_u32(out, 0, static_cast<std::uint32_t>(nodes.size()));
    put_u32(out, 4, 0x11111111u);
    put_u32(out, 8, 0x22222222u);
    put_u32(out, 12, 0x33333333u);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::size_t at = 16 + 32 * i;
        out[at] = nodes[i].parent < 0 ? 255 : static_cast<std::uint8_t>(nodes[i].parent);
        out[at + 1] = nodes[i].mirror;
        // Bytes 2 to 7 and 20 to 31 get nonzero filler that varies with the position, around the
        // three offset floats at 8 to 19.
        for (int k = 2; k < 8; ++k) out[at + k] = static_cast<std::uint8_t>(0xA0 + k);
        for (int k = 0; k < 3; ++k) put_f32(out, at + 8 + 4 * k, nodes[i].offset[k]);
        for (int k = 20; k < 32; ++k) out[at + k] = static_cast<std::uint8_t>(0xB0 + k);
    }
    return out;
}

SkeletonDefinition chain_skeleton(std::uint32_t count) {
    std::vector<SkeletonNodeSpec> nodes(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        nodes[i].parent = static_cast<int>(i) - 1;
        nodes[i].mirror = static_cast<std::uint8_t>(i);
        nodes[i].offset = {static_cast<float>(i), 0.0f, 0.0f};
    }
    return *read_skeleton_definition(write_skeleton(nodes));
}

// Mask bits beyond the bone count are counted too, though the writer emits no keys for them; that
// is how a test gets a mask too large for its skeleton. Translation mask 1 and rotation mask 3
// give 3, or 4 with a nonzero yaw word.
std::uint32_t clip_channel_count(const ClipSpec& spec, std::uint32_t bones) {
    (void)bones;
    const bool yaw = (spec.rotation_mask & 1u) != 0 && spec.yaw_word != 0;
    return static_cast<std::uint32_t>(std::popcount(spec.translation_mask) +
                                      std::popcount(spec.rotation_mask) + (yaw ? 1 : 0));
}

Bytes write_clip(const ClipSpec& spec, std::uint32_t bones, const ClipKeys& keys) {
    const std::uint32_t v = clip_channel_count(spec, bones);
    Bytes out(112, 0);
    put_u32(out, 0, 3);
    put_u32(out, 4, spec.intervals);
    put_u32(out, 8, 4 * v);
    put_f32(out, 12, spec.period);
    put_u32(out, 16, spec.loops ? 1 : 0);
    for (int i = 0; i < 3; ++i) out[20 + i] = spec.delta_axes[i];
    put_u32(out, 24, spec.yaw_word);
    put_u32(out, 28, spec.translation_mask);
    put_u32(out, 32, spec.rotation_mask);
    put_u32(out, 36, spec.anchor);
    put_u32(out, 40, spec.base_offsets_word);
    for (int i = 0; i < 3; ++i) put_f32(out, 64 + 4 * i, spec.base_offsets[i]);
    const std::uint32_t frames = spec.intervals + (spec.loops ? 0 : 1);
    const bool yaw = (spec.rotation_mask & 1u) != 0 && spec.yaw_word != 0;
    for (std::uint32_t f = 0; f < frames; ++f) {
        // The masks are shifted by b, so bones must not exceed 32.
        for (std::uint32_t b = 0; b < bones; ++b) {
            if ((spec.translation_mask >> b) & 1u) {
                Float4 t = {0.5f * static_cast<float>(f) + static_cast<float>(b), 0.25f * b,
                            -0.125f * f, 1.0f};
                // Supplied keys may cover just some frames or bones; the gaps keep the formula's
                // values.
                if (f < keys.translations.size() && b < keys.translations[f].size())
                    t = keys.translations[f][b];
                for (float c : t) append_f32(out, c);
            }
            if ((spec.rotation_mask >> b) & 1u) {
                // The yaw block stands between bone 0's translation and its rotation.
                if (b == 0 && yaw) {
                    append_f32(out, f < keys.yaws.size() ? keys.yaws[f] : 0.1f * f);
                    append_f32(out, 7.0f);
                    append_f32(out, 8.0f);
                    append_f32(out, 9.0f);
                }
                Float4 q = {0.0f, 0.0f, 0.0f, 1.0f};
                if (f < keys.rotations.size() && b < keys.rotations[f].size())
                    q = keys.rotations[f][b];
                for (float c : q) append_f32(out, c);
            }
        }
    }
    // Rounds up: 240 becomes 2048, and 2048 stays as it is.
    if (spec.pad) out.resize((out.size() + 2047) / 2048 * 2048, 0);
    return out;
}

}  // namespace tovik::test
