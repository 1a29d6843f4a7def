#pragma once
// An effect instance owned outside the particle world (an effect component,
// a placed particle object, a smoke puff or a weather instance). Freeing it
// gives its emitters' world resources (drop pools, captured window slots)
// back to the world first, so the world must outlive its instances.

#include <memory>

#include "particle_world.h"

namespace tovik::particle {

struct InstanceRelease {
    ParticleWorld* world = nullptr;
    void operator()(EffectInstance* instance) const;
};

using OwnedInstance = std::unique_ptr<EffectInstance, InstanceRelease>;

// A fresh, empty instance that `world` will release.
OwnedInstance make_owned_instance(ParticleWorld& world);

// A fresh instance started for effect `id` (scale and placement as
// ParticleWorld::create_instance takes them); the world's errors pass
// through and nothing is kept.
OwnedInstance start_owned_instance(ParticleWorld& world, std::int32_t id, float scale,
                                   const QuadMatrix* matrix);

}  // namespace tovik::particle
