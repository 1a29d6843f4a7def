#pragma once
// A world with one short type-1 effect and a light set with a free point
// pool, shared by the effect service's tests.

#include <vector>

#include "level_lights.h"
#include "particle_world.h"

namespace tovik::test {

// A type-1 definition whose emitter lives about half a second.
inline particle::ParticleDefinition short_effect_definition() {
    namespace f = particle::par_field;
    particle::ParticleDefinition d;
    d.put<std::uint8_t>(f::kEmitterType, 1);
    d.put<std::int32_t>(f::kRepeatCount, 1);
    d.put<float>(f::kType1Lifetime, 0.5f);
    d.put<float>(f::kType1Lifetime + 4, 0.25f);
    d.put<std::uint32_t>(f::kType1Integer, 2);
    return d;
}

inline LevelLights free_point_pool(std::size_t size) {
    LevelLights lights;
    lights.point_pool.resize(size);
    return lights;
}

struct EffectScene {
    particle::ParticleDefinition effect = short_effect_definition();
    particle::ParticleWorld world{{&effect}};
    LevelLights lights = free_point_pool(4);
};

}  // namespace tovik::test
