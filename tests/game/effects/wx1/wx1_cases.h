#pragma once
// Particle batches for the WX1 particle programs, made by make_wx1_cases.py
// at build time with the results of its numpy transcription of the programs.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tovik::test {

using Wx1Words = std::array<std::uint32_t, 4>;

struct Wx1ParticleCase {
    const char* name;
    int program;                 // 0 type-0, 1 shard, 2 type-1
    const Wx1Words* definition;  // quadwords 15 to 32
    const Wx1Words* batch;       // quadwords 256 to 268
    std::uint32_t result;        // the drawing program's address
    const char* error;           // "" when the program returns
    const Wx1Words* positions;   // n each, or none after an error
    const Wx1Words* colours;
    std::size_t count;
};

extern const Wx1ParticleCase kWx1ParticleCases[];
extern const std::size_t kWx1ParticleCaseCount;

// A sprite list through the plain (0x5e0) or rotating (0x8a0) sprite
// program, or the heat-haze program (0x1cc8, with kWx1HeatHazeTags).
struct Wx1SpriteCase {
    const char* name;
    std::uint32_t program;
    const Wx1Words* positions;
    const Wx1Words* colours;
    std::size_t count;
    const Wx1Words* constants;  // 7 quadwords, 9 for the heat-haze program
    const Wx1Words* output;
    std::size_t output_count;
};
extern const Wx1SpriteCase kWx1SpriteCases[];
extern const std::size_t kWx1SpriteCaseCount;
extern const Wx1Words kWx1HeatHazeTags;

struct Wx1BoxCase {
    Wx1Words corners[2];
    Wx1Words matrix[4];
    int result;
};
extern const Wx1BoxCase kWx1BoxCases[];
extern const std::size_t kWx1BoxCaseCount;

}  // namespace tovik::test
