#pragma once
// Particle batches become sprite batches: a batch's sprite microprogram runs
// on the thread's WX1 machine over its particles, and its output words are
// cut into the sprites the particle renderer draws, with the sprites the
// program rejected (outside the view) or found damaged (an infinite or NaN
// component) counted. A particle group is one drawn object's batches with
// its ParticleFrame; prepare_particle_groups runs the batches of many groups
// (and the deferred programs they name) on the worker pool and merges the
// results on the calling thread in group and batch order.
//
// Errors are "particle asset: unhosted <text> (<address>)"; an error while a
// program runs comes back with the batch's details appended.

#include <cstdint>
#include <optional>
#include <vector>

#include "particle_batch.h"
#include "particle_sprite_batch.h"

namespace tovik {

class WorkerPool;

struct ParticleGroup {
    // The object's batches; a deferred program run writes into them.
    std::vector<particle::ParticleBatch>* batches = nullptr;
    ParticleFrame frame;
    std::vector<particle::ParticleSpriteBatch> sprite_batches;
};

// The batch's sprites, or nothing for a heat-haze batch while heat haze is
// skipped and for a box the view does not see.
std::optional<particle::ParticleSpriteBatch> build_sprite_batch(
    const particle::ParticleBatch& batch, const ParticleFrame& frame, bool skip_heat_haze);
// build_sprite_batch over the batches in order, keeping the present ones.
std::vector<particle::ParticleSpriteBatch> build_sprite_batches(
    const std::vector<particle::ParticleBatch>& batches, const ParticleFrame& frame,
    bool skip_heat_haze);

// Fills every group's sprite_batches. With no worker and no deferred
// program named, group by group here; otherwise one pool job per batch,
// which runs the batch's deferred program first. After all jobs the first
// program error, else the first sprite error (in job order) is rethrown.
void prepare_particle_groups(WorkerPool& pool, std::vector<ParticleGroup>& groups,
                             const std::vector<particle::DeferredProgram>& programs,
                             bool skip_heat_haze);

// All groups' sprite batches in group order; the groups' lists are emptied.
std::vector<particle::ParticleSpriteBatch> take_particle_sprites(
    std::vector<ParticleGroup>& groups);

}  // namespace tovik
