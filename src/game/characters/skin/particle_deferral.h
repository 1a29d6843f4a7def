#pragma once
// Particle drawing on the worker pool: a scope that makes the particle
// world defer its sprite microprogram runs into a list (so the pool can run
// them later) and the preparation of one particle batch into sprite batches.
//
// The particle system's world, batches, sprite builder and group
// preparation are not built yet. The records below are the least they hand
// over (the sprite batches they produce are the particle system's own), and
// the two routines that do the work are reached through `ParticleHost`; an
// empty slot fails naming the missing routine.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "console_matrix.h"
#include "particle_sprite_batch.h"

namespace tovik {

class WorkerPool;

namespace particle {

// One sprite microprogram run the world deferred.
struct DeferredProgram {
    std::uint32_t program = 0;
    std::uint64_t particle = 0;
};

}  // namespace particle

struct ParticleRecord {
    // 1-based number of the deferred program the particle names; 0 none.
    std::uint32_t deferred_program = 0;
};

struct ParticleBatch {
    std::vector<ParticleRecord> particles;
};

struct ParticleFrameBlock {
    std::array<float, 16> values{};
};

struct ParticleWorld {
    // Set: the world appends the runs it would execute; null: it runs them.
    std::vector<particle::DeferredProgram>* deferred = nullptr;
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

// While it lives (and the pool has workers) the world defers into `list`,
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
