#pragma once
// Particle batches in front of the recording scene's camera, with and
// without definitions, for the particle tail tests.

#include <bit>
#include <cstring>
#include <vector>

#include "particle_batch.h"

namespace tovik::test {

// `count` particles along x at depth `z`, box around them.
inline particle::ParticleBatch tail_batch(std::uint32_t program, int count, float z,
                                          const particle::ParticleDefinition* definition) {
    particle::ParticleBatch batch;
    batch.program = program;
    batch.definition = definition;
    for (int i = 0; i < count; ++i) {
        const float x = -1.0f + 0.5f * static_cast<float>(i);
        batch.positions.push_back({std::bit_cast<std::uint32_t>(x), 0,
                                   std::bit_cast<std::uint32_t>(z),
                                   std::bit_cast<std::uint32_t>(0.5f)});
        batch.colours.push_back({128, 96, 64, 128});
    }
    const auto b = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    batch.lower = {b(-5.0f), b(-5.0f), b(z - 5.0f), b(1.0f)};
    batch.upper = {b(5.0f), b(5.0f), b(z + 5.0f), b(1.0f)};
    return batch;
}

// A finished definition of alphaMode 1 with a name.
inline particle::ParticleDefinition tail_definition(const char* name) {
    particle::ParticleDefinition d;
    d.bytes.fill(0x5A);
    d.put<std::uint64_t>(particle::par_field::kBlendWord, 0x0000008000000068ull);
    d.put<std::uint64_t>(particle::par_field::kBlendWord + 8, 66);
    std::memset(d.bytes.data() + particle::par_field::kName, 0, 16);
    std::memcpy(d.bytes.data() + particle::par_field::kName, name, std::strlen(name));
    return d;
}

}  // namespace tovik::test
