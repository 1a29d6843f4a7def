#pragma once
// Particle drawing on the worker pool: a scope that makes the particle
// world defer its sprite microprogram runs into a list (so the pool can run
// them later) and the preparation of one particle batch into sprite batches.
//
// The particle world and its batches are the particle runtime's own; the
// sprite builder and the group preparation are not built yet and are
// reached through `ParticleHost`, an empty slot failing with the missing
// routine's name.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "console_matrix.h"
#include "particle_batch.h"
#include "particle_sprite_batch.h"
#include "particle_world.h"

namespace tovik {

class WorkerPool;

using particle::ParticleBatch;
using particle::ParticleWorld;

struct ParticleFrameBlock {
    std::array<float, 16> values{};
};

struct ParticleGroup {
    const ParticleBatch* batch = nullptr;
    ConsoleMatrix matrix{};
    ParticleFrameBlock frame;
    std::vector<particle::ParticleSpriteBatch> sprites;
};

struct ParticleHost {
    // The serial builder of one batch.
    std::function<std::vector<particle::ParticleSpriteBatch>(
        const ParticleBatch&, const ConsoleMatrix&, const ParticleFrameBlock&, std::uint8_t)>
        build_particle_sprites;
    // Fills each group's sprites, running the deferred programs its
    // particles name.
    std::function<void(WorkerPool&, std::vector<ParticleGroup>&,
                       const std::vector<particle::DeferredProgram>&, std::uint8_t)>
        prepare_particle_groups;
};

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

// The batch's sprite batches: built directly when nothing can be gained (no
// worker and no deferred program), else through the group preparation.
std::vector<particle::ParticleSpriteBatch> prepare_particle_batch(
    WorkerPool& pool, const ParticleBatch& batch,
    const std::vector<particle::DeferredProgram>& deferred, const ConsoleMatrix& matrix,
    const ParticleFrameBlock& frame, std::uint8_t flag, const ParticleHost& host);

}  // namespace tovik
