/*
 * Turns particle batches into drawable sprites by running each batch's program and cutting its
 * output into fixed-size records, leaving out the hidden ones. Groups are handled either directly
 * on the calling thread or as one pool job per batch, where a deferred program must finish before
 * the sprites are built because it writes into the batch. Jobs keep their results and exceptions
 * to themselves until the calling thread merges them, so the order does not depend on scheduling.
 * take_particle_sprites then empties the groups, so it belongs after prepare_particle_groups.
 */
#include "particle_groups.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "console_address.h"
#include "par_parser.h"
#include "particle_assets.h"
#include "particle_world.h"
#include "sprite_words.h"
#include "worker_pool.h"
#include "wx1_sprite_programs.h"

namespace tovik {
namespace {

using particle::ParticleBatch;
using particle::ParticleSpriteBatch;
using particle::Wx1Quad;

constexpr std::uint32_t kPlainProgram = 0x5E0;
constexpr std::uint32_t kRotatingProgram = 0x8A0;

// The caller must supply enough floats to fill N quads, as no length is checked. The bytes are
// copied unconverted, so each float arrives as its bit pattern.
template <std::size_t N>
std::array<Wx1Quad, N> quads_of(const float* values) {
    std::array<Wx1Quad, N> quads{};
    std::memcpy(quads.data(), values, sizeof quads);
    return quads;
}

bool exponent_all_ones(const Wx1Quad& word) {
    for (const std::uint32_t component : word)
        if ((component & 0x7F800000u) == 0x7F800000u) return true;
    return false;
}

// Wider than exponent_all_ones: it also catches finite magnitudes from 2^127 up, so the error text
// can point at a position that is huge but not yet infinite.
bool exponent_at_least_254(const Wx1Quad& word) {
    for (const std::uint32_t component : word)
        if (((component >> 23) & 0xFFu) >= 254) return true;
    return false;
}

// "<message>; batch of <n>, stop <program>, pass <p>, emitter vtable <w>"
// with the effect's name and the first huge position.
std::string with_batch_details(const std::string& message, const ParticleBatch& batch) {
    char text[64];
    const std::uint32_t vtable = batch.emitter != nullptr ? batch.emitter->kind : 0;
    std::snprintf(text, sizeof text, "; batch of %zu, stop %03x, pass %d", batch.positions.size(),
                  batch.program, batch.pass);
    std::string out = message + text + ", emitter vtable " + hex8(vtable);
    if (batch.definition != nullptr)
        out += ", effect \"" + definition_name(*batch.definition) + "\"";
    for (std::size_t i = 0; i < batch.positions.size(); ++i) {
        const Wx1Quad& p = batch.positions[i];
        if (!exponent_at_least_254(p)) continue;
        out += ", position " + std::to_string(i) + " " + hex8(p[0]) + " " + hex8(p[1]) + " " +
               hex8(p[2]) + " " + hex8(p[3]);
        break;
    }
    return out;
}

// One batch's slot, written by the job of the same index alone, so the slots need no lock. The two
// errors are kept apart because a program error outranks a sprite error during the merge.
struct Job {
    ParticleGroup* group = nullptr;
    ParticleBatch* batch = nullptr;
    std::optional<ParticleSpriteBatch> sprites;
    std::exception_ptr program_error;
    std::exception_ptr sprite_error;
};

}  // namespace

std::optional<ParticleSpriteBatch> build_sprite_batch(const ParticleBatch& batch,
                                                      const ParticleFrame& frame,
                                                      bool skip_heat_haze) {
    const bool heat_haze = batch.program == particle::kHeatHazeProgram;
    if (batch.program != kPlainProgram && batch.program != kRotatingProgram && !heat_haze)
        raise_particle_asset_error("a particle sprite program", batch.program);
    // This comes after the program check and before the definition check: an unknown program
    // raises even while heat haze is skipped, but a skipped haze batch may lack its definition.
    if (heat_haze && skip_heat_haze) return std::nullopt;
    if (heat_haze && batch.definition == nullptr)
        raise_particle_asset_error("a heat-haze batch without its definition (the def+d0 PTI tags)",
                                   particle::kHeatHazeProgram);

    const int clip =
        particle::test_box_visibility(batch.lower, batch.upper, quads_of<4>(frame.clip.data()));
    // Testing the box first spares an unseen batch the program run; a nonzero result is kept in
    // the sprite batch's clip.
    if (clip == 0) return std::nullopt;

    std::vector<Wx1Quad> output;
    try {
        if (heat_haze) {
            // The definition bytes at kBlendWord serve both kinds: a heat-haze batch reads them as
            // its tags, the others as the 64-bit blend further down.
            Wx1Quad tags{};
            std::memcpy(tags.data(),
                        batch.definition->bytes.data() + particle::par_field::kBlendWord,
                        sizeof tags);
            particle::run_heat_haze_microprogram(output, batch.positions, batch.colours,
                                                 quads_of<9>(frame.clip_copy.data()), tags);
        } else {
            particle::run_sprite_microprogram(output, batch.program, batch.positions, batch.colours,
                                              quads_of<7>(frame.clip_copy.data()));
        }
    } catch (const std::runtime_error& error) {
        // The new exception is a plain runtime_error, so a more specific type thrown by the
        // program is lost; other exception types pass through unchanged.
        throw std::runtime_error(with_batch_details(error.what(), batch));
    }

    ParticleSpriteBatch result;
    result.definition = batch.definition;
    result.program = batch.program;
    if (!heat_haze && batch.definition != nullptr)
        result.blend = batch.definition->get<std::uint64_t>(particle::par_field::kBlendWord);
    result.clip = clip;
    const std::size_t words =
        heat_haze ? particle::kHeatHazeSpriteWords : particle::kPlainSpriteWords;
    result.sprites.reserve(output.size() / words);
    // Only whole records are cut. If a sprite took 5 quads, 12 quads of output would give two
    // sprites and the last two would be ignored.
    for (std::size_t k = 0; (k + 1) * words <= output.size(); ++k) {
        const Wx1Quad* first = &output[k * words];
        // Record k is matched with position k and colour k, so the program's output must keep the
        // particle order.
        const bool damaged =
            (k < batch.positions.size() && exponent_all_ones(batch.positions[k])) ||
            (k < batch.colours.size() && exponent_all_ones(batch.colours[k]));
        // Damage is counted before the hidden test, so a damaged hidden sprite adds to damaged,
        // skipped and skipped_damaged, while a damaged visible one is still drawn.
        if (damaged) ++result.damaged;
        if (particle::sprite_drawing_flag(first, heat_haze) == particle::kSpriteHidden) {
            ++result.skipped;
            if (damaged) ++result.skipped_damaged;
            continue;
        }
        result.sprites.push_back(particle::sprite_from_words(first, heat_haze));
    }
    return result;
}

std::vector<ParticleSpriteBatch> build_sprite_batches(const std::vector<ParticleBatch>& batches,
                                                      const ParticleFrame& frame,
                                                      bool skip_heat_haze) {
    std::vector<ParticleSpriteBatch> out;
    for (const ParticleBatch& batch : batches)
        if (auto sprites = build_sprite_batch(batch, frame, skip_heat_haze))
            out.push_back(std::move(*sprites));
    return out;
}

void prepare_particle_groups(WorkerPool& pool, std::vector<ParticleGroup>& groups,
                             const std::vector<particle::DeferredProgram>& programs,
                             bool skip_heat_haze) {
    // One deferred number in any group sends all groups down the job path, since the direct path
    // does not run deferred programs.
    bool names_program = false;
    for (const ParticleGroup& group : groups)
        for (const ParticleBatch& batch : *group.batches)
            if (batch.deferred_program != 0) names_program = true;
    if (pool.thread_count() == 0 && !names_program) {
        for (ParticleGroup& group : groups)
            group.sprite_batches =
                build_sprite_batches(*group.batches, group.frame, skip_heat_haze);
        return;
    }

    std::vector<Job> jobs;
    for (ParticleGroup& group : groups) {
        group.sprite_batches.clear();
        // The jobs point into the groups' own batch lists, which must not be resized while the
        // pool runs. Two groups should not share a list whose batches name deferred programs, or
        // two jobs would write the same batch.
        for (ParticleBatch& batch : *group.batches) jobs.push_back({&group, &batch, {}, {}, {}});
    }
    pool.for_each_index(jobs.size(), [&](std::uint64_t i) {
        Job& job = jobs[i];
        try {
            const auto number = static_cast<std::uint32_t>(job.batch->deferred_program);
            // Deferred numbers count from 1, with 0 for none: number 1 runs programs[0], and a
            // number above programs.size() raises.
            if (number != 0) {
                if (number > programs.size())
                    throw std::logic_error("prepare_particle_groups: a batch names no record");
                particle::run_deferred_program(programs[number - 1], *job.batch);
            }
        } catch (...) {
            job.program_error = std::current_exception();
            // Sprites are not built from a batch whose program failed, as its contents may be
            // incomplete.
            return;
        }
        try {
            job.sprites = build_sprite_batch(*job.batch, job.group->frame, skip_heat_haze);
        } catch (...) {
            job.sprite_error = std::current_exception();
        }
    });
    // This separate pass comes before any merging, so a program error in the last job wins over a
    // sprite error in the first, and the groups' lists are still empty when it is thrown.
    for (const Job& job : jobs)
        if (job.program_error) std::rethrow_exception(job.program_error);
    for (Job& job : jobs) {
        // Sprites of earlier jobs have already been moved into their groups when this throws.
        if (job.sprite_error) std::rethrow_exception(job.sprite_error);
        if (job.sprites) job.group->sprite_batches.push_back(std::move(*job.sprites));
    }
}

std::vector<ParticleSpriteBatch> take_particle_sprites(std::vector<ParticleGroup>& groups) {
    std::vector<ParticleSpriteBatch> out;
    std::size_t total = 0;
    for (const ParticleGroup& group : groups) {
        // Comparing with the remaining room avoids the overflow that total + size could have;
        // total never passes max_size, so the subtraction cannot wrap.
        if (group.sprite_batches.size() > out.max_size() - total)
            throw std::length_error("take_particle_sprites: too many batches");
        total += group.sprite_batches.size();
    }
    out.reserve(total);
    for (ParticleGroup& group : groups) {
        for (ParticleSpriteBatch& batch : group.sprite_batches) out.push_back(std::move(batch));
        // The moved-from batches still count as elements, so clearing the list keeps a second call
        // from returning them as hollow entries.
        group.sprite_batches.clear();
    }
    return out;
}

}  // namespace tovik
