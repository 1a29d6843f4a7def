/*
 * Checks how particle programs are put off during a frame and how the batches of one object then
 * become sprite batches. A scope points the world at a list of deferred programs for its lifetime
 * and puts the former pointer back when it ends, provided the pool has workers. The preparation
 * step is run with and without workers and must give the same number of sprites either way.
 */
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "error_text.h"
#include "particle_deferral.h"
#include "worker_pool.h"

namespace tovik {
namespace particle_deferral_test {

using test::error_of;

TEST(ParticleDeferralScope, NestedScopesRestoreTheWorldsList) {
    WorkerPool pool(2);
    ParticleWorld world({});
    std::vector<particle::DeferredProgram> before;
    world.deferred = &before;
    // Both lists start with entries so that the clearing on entry to a scope can be seen.
    std::vector<particle::DeferredProgram> outer_list(3);
    std::vector<particle::DeferredProgram> inner_list(2);
    {
        ParticleDeferralScope outer(world, outer_list, pool);
        EXPECT_EQ(world.deferred, &outer_list);
        EXPECT_TRUE(outer_list.empty());
        {
            ParticleDeferralScope inner(world, inner_list, pool);
            EXPECT_EQ(world.deferred, &inner_list);
        }
        // The inner scope puts back the pointer it found on entry, not null, so scopes must end in
        // the reverse order of their start.
        EXPECT_EQ(world.deferred, &outer_list);
    }
    EXPECT_EQ(world.deferred, &before);
}

TEST(ParticleDeferralScope, WithoutWorkersTheWorldRunsProgramsAtOnce) {
    WorkerPool pool(0);
    ParticleWorld world({});
    std::vector<particle::DeferredProgram> list(4);
    {
        ParticleDeferralScope scope(world, list, pool);
        EXPECT_EQ(world.deferred, nullptr);
    }
    EXPECT_EQ(world.deferred, nullptr);
    // The four entries survive: without workers the scope leaves the caller's list alone.
    EXPECT_EQ(list.size(), 4u);
}

// One particle batch in front of the frame used below.
ParticleBatch visible_batch() {
    ParticleBatch batch;
    batch.program = 0x5E0;
    // Coordinates are stored as the bit patterns of floats, hence the casts; the plain zeros need
    // none, since 0.0f is all zero bits.
    batch.positions.push_back({0, 0, 0, std::bit_cast<std::uint32_t>(1.0f)});
    batch.colours.push_back({128, 128, 128, 128});
    batch.lower = {std::bit_cast<std::uint32_t>(-1.0f), std::bit_cast<std::uint32_t>(-1.0f),
                   std::bit_cast<std::uint32_t>(-1.0f), std::bit_cast<std::uint32_t>(1.0f)};
    batch.upper = {std::bit_cast<std::uint32_t>(1.0f), std::bit_cast<std::uint32_t>(1.0f),
                   std::bit_cast<std::uint32_t>(1.0f), std::bit_cast<std::uint32_t>(1.0f)};
    return batch;
}

// An orthographic-like frame: clip = world moved 10 along w.
ParticleFrame plain_frame() {
    ParticleFrame frame;
    // A point with w = 1 gets a clip w of 10, so the batch's box, reaching from -1 to 1, lies well
    // inside the range from -10 to 10.
    frame.clip = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 10};
    frame.clip_copy = frame.clip;
    frame.viewport_scale = {5120, -3840, 8388608, 0};
    frame.viewport_offset = {5120, 3840, 8388608, 0};
    frame.half_extent = {0.5f, -0.5f, 1, 1};
    return frame;
}

TEST(PrepareParticleBatch, OneObjectsBatchesAsAGroupWithAndWithoutWorkers) {
    for (std::uint32_t workers : {0u, 2u}) {
        WorkerPool pool(workers);
        std::vector<ParticleBatch> batches = {visible_batch(), visible_batch()};
        batches[1].upper[0] = 0xFFFFFFFFu;  // an empty box: no sprite batch
        const auto sprites = prepare_particle_batch(pool, batches, {}, plain_frame(), false);
        ASSERT_EQ(sprites.size(), 1u) << workers;
        EXPECT_EQ(sprites[0].sprites.size(), 1u);

        // A batch naming a program the frame did not record.
        batches[0].deferred_program = 2;
        // 2 lies outside a list of one record. The call above passed no records at all and
        // succeeded, because its batches still had the default value.
        const std::vector<particle::DeferredProgram> one(1);
        EXPECT_EQ(
            error_of([&] { prepare_particle_batch(pool, batches, one, plain_frame(), false); }),
            "prepare_particle_groups: a batch names no record");
    }
}

}  // namespace particle_deferral_test
}  // namespace tovik
