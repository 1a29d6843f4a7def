#pragma once
// Bone scale presets: the per-node scales of a ".BON" member that make a
// character taller, broader or slighter, and the scale matrices the
// character's skinning multiplies into its node matrices.
//
// A ".BON" member holds 16-byte records (x, y and z scale as floats, then a
// 32-bit value), little-endian; it may be longer than the records asked for.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "animation_float.h"

namespace tovik {

struct BoneScalePreset {
    std::vector<std::array<float, 3>> scales;
    std::vector<std::uint32_t> values;
    std::size_t member_size = 0;
};

inline constexpr std::size_t kBoneScaleMaxNodes = 21;
inline constexpr std::size_t kBoneScaleMaxMemberSize = 1024 * 1024;

// `count` records (1..21) of a member of count x 16 bytes to 1 MiB: "Bone
// scale preset extent"; an infinite or NaN scale: "Nonfinite bone scale".
BoneScalePreset bone_scale_preset(std::span<const std::uint8_t> member, std::size_t count);

// One diagonal matrix (x, y, z, 1) per scale: "Bone scale matrix count" for
// none or more than 21, "Nonfinite bone scale".
std::vector<Matrix16> bone_scale_matrices(const BoneScalePreset& preset);

}  // namespace tovik
