/*
 * Finishes a frame's particle batches as a pool job: start_particle_tail gathers the inputs into
 * one shared ParticleTail and submits it, and run_particle_tail turns it into a draw list. The job
 * runs the deferred programs, builds sprite batches from their results, then builds vertices, and
 * a failure in one stage stops the next. Exceptions end up in the tail's error field instead of
 * leaving the worker. Process-wide counters add up the work and the times.
 */
#include "particle_tail.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "particle_groups.h"
#include "particle_renderer.h"
#include "worker_pool.h"

namespace tovik {
namespace {

namespace f = particle::par_field;

// Relaxed additions are enough for these counters, since each is a separate tally and no other
// data is published through them.
std::atomic<std::uint64_t> g_tails_started{0};
std::atomic<std::uint64_t> g_batches_handed{0};
std::atomic<std::uint64_t> g_job_microseconds{0};
std::atomic<std::uint64_t> g_drain_microseconds{0};
std::atomic<std::uint64_t> g_draw_microseconds{0};

std::uint64_t now_microseconds() {
    // The steady clock never runs backwards, so the unsigned differences taken from it cannot
    // wrap.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// A zeroed definition with only what the sprites and the draw list read of
// it: the blend word pair (heat-haze tags, ALPHA_1) and the name field.
std::unique_ptr<particle::ParticleDefinition> draw_copy(const particle::ParticleDefinition& d) {
    auto copy = std::make_unique<particle::ParticleDefinition>();
    std::memcpy(copy->bytes.data() + f::kBlendWord, d.bytes.data() + f::kBlendWord, 16);
    std::memcpy(copy->bytes.data() + f::kName, d.bytes.data() + f::kName, 16);
    return copy;
}

}  // namespace

gfx::Texture* ParticleTail::texture_of(const particle::ParticleDefinition* definition) const {
    // Definitions and textures are parallel lists, and the key is the address of the tail's own
    // copy. An original definition's pointer finds nothing and yields null.
    for (std::size_t i = 0; i < definitions.size(); ++i)
        if (definitions[i].get() == definition) return textures[i];
    return nullptr;
}

std::shared_ptr<ParticleTail> start_particle_tail(
    WorkerPool& pool, const ParticleRenderer& renderer,
    std::vector<particle::ParticleBatch> batches,
    const std::vector<particle::DeferredProgram>& programs, const ParticleFrame& frame,
    bool skip_heat_haze, std::uint64_t slot) {
    auto tail = std::make_shared<ParticleTail>();
    tail->batches = std::move(batches);
    tail->programs = programs;
    tail->frame = frame;
    tail->skip_heat_haze = skip_heat_haze;
    // Everything wanted from the renderer is read here, before the submit, because the job
    // receives only the tail and has no renderer to ask.
    tail->screen_fx_ready = renderer.screen_fx_ready();
    tail->frame_copy_ready = renderer.frame_copy_ready();
    tail->slot = slot;
    tail->draw_list = renderer.target_snapshot();
    tail->target_width = static_cast<float>(tail->draw_list.width);
    tail->target_height = static_cast<float>(tail->draw_list.height);

    tail->definitions.reserve(tail->batches.size());
    tail->textures.reserve(tail->batches.size());
    std::vector<const particle::ParticleDefinition*> originals;
    for (particle::ParticleBatch& batch : tail->batches) {
        // A batch without a definition stays in the list with its null pointer and still goes
        // through the job.
        if (batch.definition == nullptr) continue;
        // Each distinct definition is copied once. Batches using A, B, A give two copies, and the
        // third batch gets index 0 again. The three lists grow together, so one index serves them
        // all.
        const auto seen = std::find(originals.begin(), originals.end(), batch.definition);
        std::size_t index = static_cast<std::size_t>(seen - originals.begin());
        if (seen == originals.end()) {
            originals.push_back(batch.definition);
            tail->definitions.push_back(draw_copy(*batch.definition));
            tail->textures.push_back(renderer.definition_texture(batch.definition));
            index = originals.size() - 1;
        }
        // The copy is held by a unique_ptr, so this address stays valid however the list grows and
        // for as long as the tail lives.
        batch.definition = tail->definitions[index].get();
    }

    g_tails_started.fetch_add(1, std::memory_order_relaxed);
    g_batches_handed.fetch_add(tail->batches.size(), std::memory_order_relaxed);
    // The lambda holds its own shared_ptr, so the tail outlives the job even if the caller drops
    // the returned one. From here on the worker may be writing to it.
    pool.submit([tail] { run_particle_tail(*tail); });
    return tail;
}

// Being noexcept, this would end the process if an exception escaped, so each one is caught and
// stored. Within the first two stages the remaining batches still run after a failure, and only
// the first exception is kept.
void run_particle_tail(ParticleTail& tail) noexcept {
    const std::uint64_t start = now_microseconds();
    try {
        std::exception_ptr first;
        for (particle::ParticleBatch& batch : tail.batches) {
            // Numbers count from 1, and 0 means the batch has no program to run. With three
            // records, 3 picks index 2 and 4 throws; a negative number wraps to a huge one and
            // throws as well.
            const auto number = static_cast<std::uint32_t>(batch.deferred_program);
            if (number == 0) continue;
            try {
                if (number > tail.programs.size())
                    throw std::logic_error("prepare_particle_groups: a batch names no record");
                particle::run_deferred_program(tail.programs[number - 1], batch);
            } catch (...) {
                if (!first) first = std::current_exception();
            }
        }
        // Sprites are built from the batches the programs have just worked on, so one failed
        // program skips this stage for every batch.
        if (!first) {
            tail.sprite_batches.clear();
            tail.sprite_batches.reserve(tail.batches.size());
            for (const particle::ParticleBatch& batch : tail.batches) {
                try {
                    // An empty result adds nothing, so sprite_batches can be shorter than batches
                    // and their indices need not match.
                    if (auto sprites = build_sprite_batch(batch, tail.frame, tail.skip_heat_haze))
                        tail.sprite_batches.push_back(std::move(*sprites));
                } catch (...) {
                    if (!first) first = std::current_exception();
                }
            }
        }
        if (!first) {
            try {
                build_particle_vertices(
                    tail.sprite_batches,
                    [&tail](const particle::ParticleDefinition* definition) {
                        return tail.texture_of(definition);
                    },
                    tail.screen_fx_ready, tail.frame_copy_ready, tail.target_width,
                    tail.target_height, tail.draw_list);
            } catch (...) {
                first = std::current_exception();
            }
        }
        tail.error = first;
    } catch (...) {
        // Catches what the inner handlers do not cover, such as a failed allocation in the reserve
        // above.
        tail.error = std::current_exception();
    }
    // The time is recorded after a failure too, so the job total includes tails that ended with an
    // error.
    tail.elapsed = now_microseconds() - start;
    g_job_microseconds.fetch_add(tail.elapsed, std::memory_order_relaxed);
}

ParticleTailTotals particle_tail_totals() {
    // The five loads are separate, so totals read while a job is running may come from slightly
    // different moments.
    return {g_tails_started.load(), g_batches_handed.load(), g_job_microseconds.load(),
            g_drain_microseconds.load(), g_draw_microseconds.load()};
}

// The drain and draw times are measured by the caller; the job itself adds only to the job time.
void add_particle_tail_guard_times(std::uint64_t drain_microseconds,
                                   std::uint64_t draw_microseconds) {
    g_drain_microseconds.fetch_add(drain_microseconds, std::memory_order_relaxed);
    g_draw_microseconds.fetch_add(draw_microseconds, std::memory_order_relaxed);
}

}  // namespace tovik
