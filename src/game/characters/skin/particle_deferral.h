#pragma once
// Particle drawing on the worker pool: a scope that makes the particle
// world defer its sprite microprogram runs into a list (so the pool can run
// them later) and the preparation of one drawn object's batches into sprite
// batches as a single particle group.

#include <cstdint>
#include <vector>

#include "particle_batch.h"
#include "particle_groups.h"
#include "particle_sprite_batch.h"
#include "particle_world.h"

namespace tovik {

class WorkerPool;

using particle::ParticleBatch;
using particle::ParticleWorld;

// While it lives (and the pool has workers) the world defers into `list`
// (its `deferred` sink: set, drawing records the runs; null, it runs them),
// emptied first; it puts back whatever pointer it found.
class ParticleDeferralScope {
public:
    ParticleDeferralScope(ParticleWorld& world, std::vector<particle::DeferredProgram>& list,
                          WorkerPool& pool);
    ~ParticleDeferralScope();
    ParticleDeferralScope(const ParticleDeferralScope&) = delete;
    ParticleDeferralScope& operator=(const ParticleDeferralScope&) = delete;

private:
    ParticleWorld& world_;
    std::vector<particle::DeferredProgram>* saved_;
};

// The object's sprite batches: its batches as one particle group, built
// here when nothing can be gained (no worker and no deferred program), else
// on the pool (prepare_particle_groups).
std::vector<particle::ParticleSpriteBatch> prepare_particle_batch(
    WorkerPool& pool, std::vector<ParticleBatch>& batches,
    const std::vector<particle::DeferredProgram>& deferred, const ParticleFrame& frame,
    bool skip_heat_haze);

}  // namespace tovik
