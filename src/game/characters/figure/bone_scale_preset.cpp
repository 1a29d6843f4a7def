/*
 * Decodes a bone scale member into finite scale triples, each with one uninterpreted word, and
 * expands the triples into diagonal matrices. Both steps check limits and values, because the
 * preset's fields can be changed in between.
 */
#include "bone_scale_preset.h"

#include <bit>
#include <cmath>
#include <stdexcept>

namespace tovik {
namespace {

// The caller must guarantee four bytes from `at`. Bytes 00 00 80 3F give 0x3F800000, which is
// 1.0f, whatever the host's byte order.
std::uint32_t word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Zero and negative scales pass.
void check_scale(const std::array<float, 3>& scale) {
    for (float v : scale)
        if (!std::isfinite(v)) throw std::runtime_error("Nonfinite bone scale");
}

}  // namespace

BoneScalePreset bone_scale_preset(std::span<const std::uint8_t> member, std::size_t count) {
    // `count` is bounded first, so `count * 16` stays at or below 336 and cannot overflow.
    if (count < 1 || count > kBoneScaleMaxNodes || member.size() < count * 16 ||
        member.size() > kBoneScaleMaxMemberSize)
        throw std::runtime_error("Bone scale preset extent");
    BoneScalePreset preset;
    preset.member_size = member.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::array<float, 3> scale{};
        // Record 2 has its scales at bytes 32, 36 and 40 and its word at 44.
        for (std::size_t a = 0; a < 3; ++a)
            scale[a] = std::bit_cast<float>(word_at(member, 16 * i + 4 * a));
        check_scale(scale);
        preset.scales.push_back(scale);
        preset.values.push_back(word_at(member, 16 * i + 12));
    }
    return preset;
}

std::vector<Matrix16> bone_scale_matrices(const BoneScalePreset& preset) {
    if (preset.scales.empty() || preset.scales.size() > kBoneScaleMaxNodes)
        throw std::runtime_error("Bone scale matrix count");
    std::vector<Matrix16> matrices;
    for (const std::array<float, 3>& scale : preset.scales) {
        check_scale(scale);
        Matrix16 m{};
        m[0] = scale[0];
        m[5] = scale[1];
        m[10] = scale[2];
        m[15] = 1.0f;
        matrices.push_back(m);
    }
    return matrices;
}

}  // namespace tovik
