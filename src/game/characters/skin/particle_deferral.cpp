/*
 * Points the particle world's deferred sink at a list while a scope object lives, then turns one
 * object's batches and that list into sprites by wrapping them as a single group.
 */
#include "particle_deferral.h"

#include "worker_pool.h"

namespace tovik {

ParticleDeferralScope::ParticleDeferralScope(ParticleWorld& world,
                                             std::vector<particle::DeferredProgram>& list,
                                             WorkerPool& pool)
    : world_(world), saved_(world.deferred) {
    // Without workers neither the world nor the list is touched, so entries from an earlier use
    // stay in the list.
    if (pool.thread_count() == 0) return;
    list.clear();
    world.deferred = &list;
}

ParticleDeferralScope::~ParticleDeferralScope() {
    world_.deferred = saved_;
}

std::vector<particle::ParticleSpriteBatch> prepare_particle_batch(
    WorkerPool& pool, std::vector<ParticleBatch>& batches,
    const std::vector<particle::DeferredProgram>& deferred, const ParticleFrame& frame,
    bool skip_heat_haze) {
    std::vector<ParticleGroup> groups(1);
    groups[0].batches = &batches;
    groups[0].frame = frame;
    prepare_particle_groups(pool, groups, deferred, skip_heat_haze);
    return take_particle_sprites(groups);
}

}  // namespace tovik
