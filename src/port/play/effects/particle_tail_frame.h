#pragma once
// The hand-off at the end of every particle draw of the play frame: a drawn
// object's particle batches become sprite batches and are drawn by the
// particle renderer, either at once or, with --particle-tail, a worker pool
// and a threaded render queue, as a particle tail whose draw fills a slot
// reserved in the command stream at the object's place, so the stream is
// the same as a synchronous draw's. The frame's draw statistics and their
// report live here too.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "particle_batch.h"
#include "particle_sprite_batch.h"
#include "particle_tail.h"

namespace tovik {
class ParticleRenderer;
class WorkerPool;
namespace gfx {
class RenderThread;
}
}  // namespace tovik

namespace tovik::play {

struct ParticleNameCounts {
    std::uint64_t batches = 0;
    std::uint64_t type0 = 0;
    std::uint64_t heat_haze = 0;
};

// Built empty at the start of each frame's scene draw.
struct ParticleDrawStats {
    std::uint64_t sprites = 0;
    std::uint64_t nie_assets = 0;
    std::uint64_t plr_placements = 0;
    std::uint64_t batches_culled = 0;
    std::uint64_t adc_sprites = 0;  // sprites whose drawing flag marks them outside
    std::uint64_t heat_haze_pairs = 0;
    std::uint64_t heat_haze_adc = 0;
    std::uint64_t smoke_instances = 0;
    std::uint64_t smoke_sprites = 0;
    std::map<std::string, ParticleNameCounts> per_name;  // capture frames only
};

// The level's running totals of damaged sprites (the particle state's).
struct ParticleSpriteTotals {
    std::uint64_t damaged = 0;
    std::uint64_t skipped_damaged = 0;
};

struct ParticleTailSettings {
    bool particle_tail = false;  // --particle-tail
    bool no_heat_haze = false;   // --no-heat-haze
    bool capture = false;        // a --capture frame
    std::uint64_t frame = 0;
};

class ParticleTailFrame {
public:
    ParticleTailFrame(ParticleRenderer& renderer, WorkerPool& pool,
                      gfx::RenderThread& render_thread,
                      const std::vector<particle::DeferredProgram>& programs,
                      ParticleTailSettings settings, ParticleDrawStats& stats,
                      ParticleSpriteTotals& totals, std::ostream& log);
    ParticleTailFrame(const ParticleTailFrame&) = delete;
    ParticleTailFrame& operator=(const ParticleTailFrame&) = delete;

    // Sprites drawn now; 0 when the draw went to a tail.
    std::uint64_t queue_particle_tail(const std::string& label,
                                      std::vector<particle::ParticleBatch> batches,
                                      const std::array<float, 16>& matrix, bool may_defer);
    // Drains the pool and draws every pending tail into its slot, in order;
    // every reserved slot is filled (empty after a failure) before the
    // first failure is rethrown.
    void finish_particle_tails();
    // Drains the pool and closes every pending slot empty, errors dropped.
    void abandon_particle_tails() noexcept;

    const std::vector<std::shared_ptr<ParticleTail>>& pending() const { return pending_; }
    gfx::RenderThread& render_thread() { return render_thread_; }

private:
    void count(const std::string& label, const std::vector<particle::ParticleBatch>& batches,
               const std::vector<particle::ParticleSpriteBatch>& prepared);

    ParticleRenderer& renderer_;
    WorkerPool& pool_;
    gfx::RenderThread& render_thread_;
    const std::vector<particle::DeferredProgram>& programs_;
    ParticleTailSettings settings_;
    ParticleDrawStats& stats_;
    ParticleSpriteTotals& totals_;
    std::ostream& log_;
    std::vector<std::shared_ptr<ParticleTail>> pending_;
};

// Ends the frame's use of tails, also when the frame is left by an
// exception: installs finish_particle_tails as the render thread's hand-off
// callback and, when destroyed, closes what is still pending and removes it.
class ParticleTailGuard {
public:
    explicit ParticleTailGuard(ParticleTailFrame& frame);
    ~ParticleTailGuard();
    ParticleTailGuard(const ParticleTailGuard&) = delete;
    ParticleTailGuard& operator=(const ParticleTailGuard&) = delete;

private:
    ParticleTailFrame& frame_;
};

// Lines 1 to 3 and the per-name lines of the capture frame's report; the
// caller writes the smoke line and the source lines between them.
void report_particle_draw_totals(std::ostream& out, std::uint64_t frame,
                                 const ParticleDrawStats& stats);
void report_heat_haze_line(std::ostream& out, std::uint64_t frame, const ParticleDrawStats& stats,
                           bool no_heat_haze);
void report_particle_batches(std::ostream& out, const ParticleDrawStats& stats);

}  // namespace tovik::play
