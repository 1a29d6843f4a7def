#include "particle_deferral.h"

#include <stdexcept>

#include "host_slot.h"
#include "worker_pool.h"

namespace tovik {
namespace {

constexpr std::string_view kNotBuilt = " (the particle system is not built)";

}  // namespace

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
    const bool names_program = batch.deferred_program != 0;
    if (pool.thread_count() == 0 && !names_program) {
        return host_slot(host.build_particle_sprites, "Particles", "build_particle_sprites",
                         kNotBuilt)(batch, matrix, frame, flag);
    }
    const auto& prepare =
        host_slot(host.prepare_particle_groups, "Particles", "prepare_particle_groups", kNotBuilt);
    std::vector<ParticleGroup> groups(1);
    groups[0].batch = &batch;
    groups[0].matrix = matrix;
    groups[0].frame = frame;
    prepare(pool, groups, deferred, flag);
    return std::move(groups[0].sprites);
}

}  // namespace tovik
