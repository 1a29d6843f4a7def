/*
 * Wraps heap-allocated instances in a smart pointer whose deleter hands resources back to the
 * world before freeing the memory; since the pointer exists before create_instance runs, an
 * instance whose start throws is released too.
 */
#include "particle_instance.h"

namespace tovik::particle {

void InstanceRelease::operator()(EffectInstance* instance) const {
    if (instance == nullptr) return;
    if (world != nullptr) world->release_instance(*instance);
    delete instance;
}

OwnedInstance make_owned_instance(ParticleWorld& world) {
    return OwnedInstance(new EffectInstance{}, InstanceRelease{&world});
}

OwnedInstance start_owned_instance(ParticleWorld& world, std::int32_t id, float scale,
                                   const QuadMatrix* matrix) {
    OwnedInstance instance = make_owned_instance(world);
    world.create_instance(*instance, id, scale, matrix);
    return instance;
}

}  // namespace tovik::particle
