#pragma once
// Textured triangles the effects hand the particle renderer outside the
// sprite programs: window shards, water ripples and the triangle parts of
// weather effects. Positions are in model space; texture coordinates keep
// the 2048 the console added so its rasterizer saw positive values.

#include <array>
#include <cstdint>
#include <vector>

namespace tovik {

namespace particle {
struct ParticleDefinition;
}

struct PieceVertex {
    std::array<float, 4> position{};  // x, y, z, w
    std::array<float, 4> colour{};    // r, g, b, a; 1.0 = full
    float u = 0.0f;                   // u + 2048
    float v = 0.0f;                   // v + 2048
    std::array<float, 2> extra{};     // carried, never drawn with
};
static_assert(sizeof(PieceVertex) == 48, "a piece vertex keeps the console's 48-byte record");

// Shards of one shattered window or one water ripple frame.
struct ShatterPieceBatch {
    std::int32_t texture_handle = 0;  // the emitter's em+170 slot or a water frame
    std::uint64_t alpha_1 = 0;        // RQ ALPHA_1 word
    std::vector<PieceVertex> pieces;
};

// One draw of a weather effect: a rain or snow sprite field, or triangle
// pieces such as ShatterWindow shards.
struct WeatherPrimitive {
    const particle::ParticleDefinition* definition = nullptr;
    std::uint64_t alpha_1 = 0;
    bool sprite_field = false;
    std::vector<PieceVertex> pieces;
};

}  // namespace tovik
