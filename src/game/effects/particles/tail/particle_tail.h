#pragma once
// A particle tail: one drawn particle object's work moved off the game
// thread. The tail holds everything the job needs (the batches, copies of
// the frame's deferred programs, private copies of the definitions the
// batches name, their textures, the object's ParticleFrame and a snapshot of
// the drawing target); a worker-pool job runs the deferred programs, builds
// the sprite batches and turns them into the particle renderer's draw list.
// The game thread reads a tail only after draining the pool, then draws the
// list into the render-thread slot reserved when the tail started.

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "particle_batch.h"
#include "particle_draw_list.h"
#include "particle_sprite_batch.h"

namespace tovik {

class ParticleRenderer;
class WorkerPool;

namespace gfx {
class Texture;
}

struct ParticleTail {
    // The definition pointers point at `definitions`.
    std::vector<particle::ParticleBatch> batches;
    std::vector<particle::DeferredProgram> programs;
    // Zeroed copies carrying only the blend word pair and the name field.
    std::vector<std::unique_ptr<particle::ParticleDefinition>> definitions;
    std::vector<gfx::Texture*> textures;  // parallel to `definitions`
    ParticleFrame frame;
    bool skip_heat_haze = false;
    bool screen_fx_ready = false;
    bool frame_copy_ready = false;
    float target_width = 0.0f;
    float target_height = 0.0f;
    // The target snapshot, then the four lists the job fills.
    ParticleDrawList draw_list;
    std::uint64_t slot = 0;
    std::string label;
    std::vector<particle::ParticleSpriteBatch> sprite_batches;
    std::exception_ptr error;
    std::uint64_t elapsed = 0;  // microseconds the job ran

    // The tail's texture of a definition copy; null for any other pointer.
    gfx::Texture* texture_of(const particle::ParticleDefinition* definition) const;
};

// Makes the tail and queues its job on the pool.
std::shared_ptr<ParticleTail> start_particle_tail(
    WorkerPool& pool, const ParticleRenderer& renderer,
    std::vector<particle::ParticleBatch> batches,
    const std::vector<particle::DeferredProgram>& programs, const ParticleFrame& frame,
    bool skip_heat_haze, std::uint64_t slot);

// The job body; never throws, the first failure lands in `error`.
void run_particle_tail(ParticleTail& tail) noexcept;

// Process-wide counters, added to atomically.
struct ParticleTailTotals {
    std::uint64_t tails_started = 0;
    std::uint64_t batches_handed = 0;
    std::uint64_t job_microseconds = 0;
    std::uint64_t drain_microseconds = 0;  // the game thread draining the pool
    std::uint64_t draw_microseconds = 0;   // the game thread drawing finished tails
};
ParticleTailTotals particle_tail_totals();
void add_particle_tail_guard_times(std::uint64_t drain_microseconds,
                                   std::uint64_t draw_microseconds);

}  // namespace tovik
