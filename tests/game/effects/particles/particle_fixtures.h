#pragma once
// Small builders shared by the particle world's tests.

#include <cstdint>
#include <cstring>

#include "particle_world.h"

namespace tovik::test {

// The identity rows with a position.
inline particle::QuadMatrix placed_at(float x, float y, float z) {
    return {particle::Quad{1, 0, 0, 0}, particle::Quad{0, 1, 0, 0}, particle::Quad{0, 0, 1, 0},
            particle::Quad{x, y, z, 1}};
}

// A 16-byte name key, zero-filled.
inline void put_name_key(particle::ParticleDefinition& d, std::size_t offset, const char* name) {
    std::memset(d.bytes.data() + offset, 0, 16);
    std::memcpy(d.bytes.data() + offset, name, std::strlen(name));
}

// A host whose game random is a fixed-seed generator; the state lives in the
// caller.
inline particle::ParticleWorldHost seeded_random_host(std::uint64_t& state) {
    return {{}, [&state] {
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                return static_cast<std::uint32_t>(state >> 33);
            }};
}

}  // namespace tovik::test
