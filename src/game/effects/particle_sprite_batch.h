#pragma once
// What the particle world hands the particle renderer once a batch's sprite
// microprogram has run: the batch's sprites in screen space, with the
// definition that gives texture and blending and the counts of sprites the
// program rejected or found damaged.

#include <array>
#include <cstdint>
#include <vector>

namespace tovik {

// What the particle microprograms project with (208 bytes as the console
// laid it out): the clip-test matrix, then the programs' nine-row constant
// block. The particle renderer makes one per drawn object.
struct ParticleFrame {
    std::array<float, 16> clip{};       // world x view x projection, depth -w..w
    std::array<float, 16> clip_copy{};  // the same matrix again
    std::array<float, 4> viewport_scale{};
    std::array<float, 4> viewport_offset{};
    std::array<float, 4> projection_terms{};
    std::array<float, 4> half_extent{};
    std::array<float, 4> texel_terms{};
};
static_assert(sizeof(ParticleFrame) == 208);

}  // namespace tovik

namespace tovik::particle {

struct ParticleDefinition;

// One sprite as the rasterizer takes it: two corners in screen space, the
// texture coordinates of both, one colour, and for heat haze the
// screen-copy coordinates of both corners (zero for plain sprites).
struct ParticleSprite {
    std::array<std::int32_t, 2> xy0{};
    std::array<std::int32_t, 2> xy1{};
    std::int32_t z1 = 0;
    std::array<float, 3> stq0{};
    std::array<float, 3> stq1{};
    std::array<std::uint8_t, 4> colour{};
    std::array<float, 2> uv0{};
    std::array<float, 2> uv1{};
};
static_assert(sizeof(ParticleSprite) == 64, "a sprite keeps the console's 64-byte record");

// Sprite microprogram of the heat-haze sprites.
inline constexpr std::uint32_t kHeatHazeProgram = 0x1CC8;

struct ParticleSpriteBatch {
    // Used as a key only (texture lookup); may be null.
    const ParticleDefinition* definition = nullptr;
    std::uint32_t program = 0;
    // The definition's RQ ALPHA_1 word for plain sprite programs, else 0.
    std::uint64_t blend = 0;
    // Box visibility: 1 inside, 2 partly outside, 3 beyond the near limit.
    std::int32_t clip = 0;
    std::uint64_t skipped = 0;
    std::uint64_t damaged = 0;
    std::uint64_t skipped_damaged = 0;
    std::vector<ParticleSprite> sprites;
};

}  // namespace tovik::particle
