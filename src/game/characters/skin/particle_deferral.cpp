#include "particle_deferral.h"

#include <algorithm>
#include <stdexcept>

#include "worker_pool.h"

namespace tovik {

ParticleDeferralScope::ParticleDeferralScope(ParticleWorld& world,
                                             std::vector<particle::DeferredProgram>& list,
                                             WorkerPool& pool)
    : world_(world), saved_(world.deferred) {
    if (pool.thread_count() == 0) return;
    list.clear();
    world.deferred = &list;
}

ParticleDeferralScope::~ParticleDeferralScope() {
    world_.deferred = saved_;
}

std::vector<particle::ParticleSpriteBatch> prepare_particle_batch(
    WorkerPool& pool, const ParticleBatch& batch,
    const std::vector<particle::DeferredProgram>& deferred, const ConsoleMatrix& matrix,
    const ParticleFrameBlock& frame, std::uint8_t flag, const ParticleHost& host) {
    const bool names_program =
        std::any_of(batch.particles.begin(), batch.particles.end(),
                    [](const ParticleRecord& p) { return p.deferred_program != 0; });
    if (pool.thread_count() == 0 && !names_program) {
        if (!host.build_particle_sprites)
            throw std::runtime_error(
                "Particles: build_particle_sprites is not hosted (the particle system is not "
                "built).");
        return host.build_particle_sprites(batch, matrix, frame, flag);
    }
    if (!host.prepare_particle_groups)
        throw std::runtime_error(
            "Particles: prepare_particle_groups is not hosted (the particle system is not built).");
    std::vector<ParticleGroup> groups(1);
    groups[0].batch = &batch;
    groups[0].matrix = matrix;
    groups[0].frame = frame;
    host.prepare_particle_groups(pool, groups, deferred, flag);
    return std::move(groups[0].sprites);
}

}  // namespace tovik
