#pragma once
// Small writers of skeleton files and SKA clips for the animation tests.

#include <array>
#include <cstdint>
#include <vector>

#include "animation_clip.h"
#include "skeleton_definition.h"

namespace tovik::test {

using Bytes = std::vector<std::uint8_t>;

// Stores at `at`, growing `out` to hold the field.
void put_u32(Bytes& out, std::size_t at, std::uint32_t v);
void put_f32(Bytes& out, std::size_t at, float v);

struct SkeletonNodeSpec {
    int parent = -1;  // -1 writes 255
    std::uint8_t mirror = 0;
    std::array<float, 3> offset{};
};

Bytes write_skeleton(const std::vector<SkeletonNodeSpec>& nodes);
// Nodes chained 0 <- 1 <- 2 ..., each its own mirror partner, offsets (i, 0, 0).
SkeletonDefinition chain_skeleton(std::uint32_t count);

struct ClipSpec {
    std::uint32_t intervals = 1;
    bool loops = false;
    float period = 1.0f / 30.0f;
    std::uint32_t translation_mask = 0;
    std::uint32_t rotation_mask = 0;
    std::uint32_t yaw_word = 0;
    std::array<std::uint8_t, 3> delta_axes{};
    std::uint32_t anchor = 0x726f6f66;  // "foor"
    std::uint32_t base_offsets_word = 0;
    std::array<float, 3> base_offsets{};
    bool pad = false;  // zero-pad to a multiple of 2048 bytes
};

// Frame f, bone b: translation, rotation and yaw values from a small formula
// unless `keys` supplies them ([frame][bone]).
struct ClipKeys {
    std::vector<std::vector<Float4>> translations;
    std::vector<std::vector<Float4>> rotations;
    std::vector<float> yaws;
};

std::uint32_t clip_channel_count(const ClipSpec& spec, std::uint32_t bones);
Bytes write_clip(const ClipSpec& spec, std::uint32_t bones, const ClipKeys& keys = {});

}  // namespace tovik::test
