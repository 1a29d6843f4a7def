/*
 * Turns each drawn object's particle batches into sprites, either immediately or as a tail that
 * the worker pool prepares while the calling thread carries on. queue_particle_tail picks the
 * path: a deferred draw reserves its slot first and joins pending_, and finish_particle_tails
 * later drains the pool and fills the slots in queue order. Both paths end in count, so the frame
 * statistics come out of the same arithmetic. A reserved slot must be filled exactly once, which
 * is why the failure paths close the remaining slots with an empty draw. ParticleTailGuard ties
 * finishing to the render thread's hand-off and abandoning to scope exit.
 */
#include "particle_tail_frame.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <stdexcept>

#include "particle_groups.h"
#include "particle_renderer.h"
#include "particle_world.h"
#include "render_thread.h"
#include "worker_pool.h"

namespace tovik::play {
namespace {

// Shared by all instances in the process, so the deferral message is logged once per run rather
// than once per frame.
std::atomic<bool> g_first_deferral_printed{false};

// Read from a steady clock with an arbitrary starting point, so just the difference between two
// readings means anything.
std::uint64_t now_microseconds() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

bool heat_haze_batch(const particle::ParticleBatch& batch) {
    return batch.program == particle::kHeatHazeProgram;
}

// Swallows errors because it runs during failure handling and from a noexcept function, where a
// second exception would hide the first or end the program.
void close_empty(gfx::RenderThread& thread, std::uint64_t slot) noexcept {
    try {
        thread.fill_slot(slot, [] {});
    } catch (...) {
        // A slot that cannot be closed leaves nothing to draw; the frame's
        // own error (if any) is the one reported.
    }
}

}  // namespace

ParticleTailFrame::ParticleTailFrame(ParticleRenderer& renderer, WorkerPool& pool,
                                     gfx::RenderThread& render_thread,
                                     const std::vector<particle::DeferredProgram>& programs,
                                     ParticleTailSettings settings, ParticleDrawStats& stats,
                                     ParticleSpriteTotals& totals, std::ostream& log)
    : renderer_(renderer),
      pool_(pool),
      render_thread_(render_thread),
      programs_(programs),
      settings_(settings),
      stats_(stats),
      totals_(totals),
      log_(log) {}

// Must run after preparation, since it compares the batches that went in with the sprite groups
// that came out.
void ParticleTailFrame::count(const std::string& label,
                              const std::vector<particle::ParticleBatch>& batches,
                              const std::vector<particle::ParticleSpriteBatch>& prepared) {
    if (settings_.capture) {
        ParticleNameCounts& counts = stats_.per_name[label];
        for (const particle::ParticleBatch& batch : batches) {
            ++counts.batches;
            if (batch.emitter != nullptr && batch.emitter->kind == particle::kType0Emitter)
                ++counts.type0;
            if (heat_haze_batch(batch)) ++counts.heat_haze;
        }
    }
    // Culled batches are those submitted minus those that came out as groups. Haze batches
    // switched off by the setting are left out first, so they don't pass for culled ones: 5
    // batches with 1 suppressed haze batch and 3 prepared groups add 4 and take away 3, leaving 1
    // culled.
    for (const particle::ParticleBatch& batch : batches)
        if (!(settings_.no_heat_haze && heat_haze_batch(batch))) ++stats_.batches_culled;
    stats_.batches_culled -= prepared.size();
    for (const particle::ParticleSpriteBatch& group : prepared) {
        stats_.adc_sprites += group.skipped;
        totals_.damaged += group.damaged;
        totals_.skipped_damaged += group.skipped_damaged;
        if (group.program == particle::kHeatHazeProgram) {
            stats_.heat_haze_pairs += group.sprites.size();
            stats_.heat_haze_adc += group.skipped;
        }
    }
}

// Checks every batch before a slot is reserved, so a rejected draw leaves nothing open in the
// command stream. The frame values are also taken up front and serve both paths.
std::uint64_t ParticleTailFrame::queue_particle_tail(const std::string& label,
                                                     std::vector<particle::ParticleBatch> batches,
                                                     const std::array<float, 16>& matrix,
                                                     bool may_defer) {
    for (const particle::ParticleBatch& batch : batches)
        if (batch.has_attach_matrix != 0)
            throw std::runtime_error(label +
                                     ": an attached emitter's matrix (003a1fc0) in this draw");
    const ParticleFrame frame = renderer_.particle_frame(matrix);

    // Deferral needs pool threads to do the work and a threaded render queue to hold the place. An
    // empty batch list or a lost device goes the immediate way, so no slot is spent on it.
    if (may_defer && settings_.particle_tail && pool_.thread_count() > 0 &&
        render_thread_.threaded() && !batches.empty() && !renderer_.device_lost()) {
        const std::uint64_t slot = render_thread_.reserve_slot();
        // Slot 0 means no reservation was made. The batches are moved only inside this branch, so
        // they are still intact for the immediate draw below.
        if (slot != 0) {
            auto tail = start_particle_tail(pool_, renderer_, std::move(batches), programs_, frame,
                                            settings_.no_heat_haze, slot);
            // The label is used solely for the per-name counts of capture frames, so other frames
            // skip the string copy.
            if (settings_.capture) tail->label = label;
            pending_.push_back(std::move(tail));
            // exchange returns the previous value, so even with concurrent callers just one of
            // them sees false and prints.
            if (!g_first_deferral_printed.exchange(true))
                log_ << "Particle tails (port-only, 132vc2): the first object's programs, sprites "
                        "and vertices on the pool at frame "
                     << settings_.frame << "\n";
            return 0;
        }
    }

    // The immediate path wraps the single object in a one-element group list. The group points at
    // the local batches, which therefore have to outlive the preparation and the count.
    std::vector<ParticleGroup> groups(1);
    groups[0].batches = &batches;
    groups[0].frame = frame;
    prepare_particle_groups(pool_, groups, programs_, settings_.no_heat_haze);
    count(label, batches, groups[0].sprite_batches);
    const std::uint64_t sprites = renderer_.draw(take_particle_sprites(groups));
    stats_.sprites += sprites;
    return sprites;
}

void ParticleTailFrame::finish_particle_tails() {
    if (pending_.empty()) return;
    // The list is taken over before any work starts, so a nested call finds pending_ empty and
    // returns, and a later abandon cannot close these slots a second time.
    std::vector<std::shared_ptr<ParticleTail>> tails = std::move(pending_);
    pending_.clear();
    std::exception_ptr error;
    const std::uint64_t drain_start = now_microseconds();
    try {
        // The workers write the tails' sprite batches, draw lists and errors, so nothing in a tail
        // may be read until the drain returns.
        pool_.drain();
    } catch (...) {
        error = std::current_exception();
    }
    const std::uint64_t draw_start = now_microseconds();

    // Index of the first tail whose slot still has to be closed. If the drain fails it stays 0 and
    // every slot is closed empty; if tail 2 of 5 carries an error, tails 0 and 1 are drawn and
    // slots 2 to 4 are closed.
    std::size_t unfinished = 0;
    if (!error) {
        for (; unfinished < tails.size(); ++unfinished) {
            ParticleTail& tail = *tails[unfinished];
            if (tail.error) {
                error = tail.error;
                break;
            }
            count(tail.label, tail.batches, tail.sprite_batches);
            const std::uint64_t open = render_thread_.open_slots();
            std::uint64_t drawn = 0;
            try {
                render_thread_.fill_slot(tail.slot,
                                         [&] { drawn = renderer_.draw_prepared(tail.draw_list); });
            } catch (...) {
                error = std::current_exception();
                // The draw may throw before or after the slot was consumed. A drop in the open
                // count shows that it was, and the index then steps past it so the slot is not
                // filled twice.
                if (render_thread_.open_slots() < open) ++unfinished;
                break;
            }
            stats_.sprites += drawn;
        }
    }
    for (std::size_t i = unfinished; i < tails.size(); ++i)
        close_empty(render_thread_, tails[i]->slot);
    // Times are recorded on failed frames too, before the rethrow; the second one includes closing
    // the leftover slots.
    add_particle_tail_guard_times(draw_start - drain_start, now_microseconds() - draw_start);
    if (error) std::rethrow_exception(error);
}

// Unlike finishing, this works on pending_ in place and counts no statistics. The drain comes
// first so that no worker is still using a tail when its reference is dropped.
void ParticleTailFrame::abandon_particle_tails() noexcept {
    if (pending_.empty()) return;
    try {
        pool_.drain();
    } catch (...) {
        // The tails are dropped; their errors go with them.
    }
    for (const auto& tail : pending_) close_empty(render_thread_, tail->slot);
    pending_.clear();
}

// The callback captures this guard's address, so the guard must stay where it was built, and the
// frame has to outlive it.
ParticleTailGuard::ParticleTailGuard(ParticleTailFrame& frame) : frame_(frame) {
    frame_.render_thread().set_handoff_callback([this] { frame_.finish_particle_tails(); });
}

// After a normal hand-off pending_ is already empty and the abandon does nothing. The callback is
// removed here because it would otherwise point at a destroyed guard.
ParticleTailGuard::~ParticleTailGuard() {
    frame_.abandon_particle_tails();
    frame_.render_thread().set_handoff_callback({});
}

void report_particle_draw_totals(std::ostream& out, std::uint64_t frame,
                                 const ParticleDrawStats& stats) {
    out << "Particle draw frame " << frame << ": " << stats.nie_assets << " assets, "
        << stats.plr_placements << " PLR placements, " << stats.sprites << " sprites ("
        << stats.batches_culled << " batches culled, " << stats.adc_sprites
        << " sprites with the ADC bit)\n";
}

void report_heat_haze_line(std::ostream& out, std::uint64_t frame, const ParticleDrawStats& stats,
                           bool no_heat_haze) {
    out << "Heat haze frame " << frame << ": " << stats.heat_haze_pairs
        << " sprite pairs drawn (WX1 0x1cc8), " << stats.heat_haze_adc << " with the ADC bit";
    if (no_heat_haze) out << " (port-only --no-heat-haze: not drawn)";
    out << "\n";
}

void report_particle_batches(std::ostream& out, const ParticleDrawStats& stats) {
    for (const auto& [name, counts] : stats.per_name)
        out << "  particle batches " << name << ": " << counts.batches << " (" << counts.type0
            << " type-0, " << counts.heat_haze << " heat haze)\n";
}

}  // namespace tovik::play
