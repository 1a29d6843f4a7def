#include <gtest/gtest.h>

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
    EXPECT_EQ(list.size(), 4u);
}

// A sprite batch that shows which program flag, matrix and deferred list
// reached the builder.
particle::ParticleSpriteBatch marked_batch(std::uint8_t flag, float translation,
                                           std::size_t programs) {
    particle::ParticleSpriteBatch batch;
    batch.program = flag;
    particle::ParticleSprite sprite;
    sprite.stq0 = {translation, static_cast<float>(programs), 0.0f};
    batch.sprites.push_back(sprite);
    return batch;
}

struct RecordingParticles {
    int direct = 0;
    int grouped = 0;
    ParticleHost host() {
        ParticleHost h;
        h.build_particle_sprites = [this](const ParticleBatch&, const ConsoleMatrix& m,
                                          const ParticleFrameBlock&, std::uint8_t flag) {
            ++direct;
            return std::vector<particle::ParticleSpriteBatch>{marked_batch(flag, m[12], 0)};
        };
        h.prepare_particle_groups = [this](WorkerPool&, std::vector<ParticleGroup>& groups,
                                           const std::vector<particle::DeferredProgram>& programs,
                                           std::uint8_t flag) {
            ++grouped;
            EXPECT_EQ(groups.size(), 1u);
            groups[0].sprites.push_back(marked_batch(flag, groups[0].matrix[12], programs.size()));
        };
        return h;
    }
};

TEST(PrepareParticleBatch, BuildsDirectlyOnlyWithoutWorkersAndDeferredPrograms) {
    ConsoleMatrix matrix = kConsoleIdentity;
    matrix[12] = 7.0f;
    const std::vector<particle::DeferredProgram> programs(2);
    ParticleBatch plain;
    ParticleBatch deferring;
    deferring.deferred_program = 2;
    struct Case {
        std::uint32_t workers;
        const ParticleBatch* batch;
        bool direct;
    };
    const Case cases[] = {{0, &plain, true}, {0, &deferring, false}, {2, &plain, false}};
    for (const Case& c : cases) {
        WorkerPool pool(c.workers);
        RecordingParticles particles;
        const auto sprites =
            prepare_particle_batch(pool, *c.batch, programs, matrix, {}, 5, particles.host());
        EXPECT_EQ(particles.direct, c.direct ? 1 : 0);
        EXPECT_EQ(particles.grouped, c.direct ? 0 : 1);
        ASSERT_EQ(sprites.size(), 1u);
        EXPECT_EQ(sprites[0].program, 5u);
        EXPECT_EQ(sprites[0].sprites[0].stq0[0], 7.0f);
        EXPECT_EQ(sprites[0].sprites[0].stq0[1], c.direct ? 0.0f : 2.0f);
    }
}

TEST(PrepareParticleBatch, MissingParticleRoutinesAreNamed) {
    WorkerPool none(0);
    WorkerPool some(1);
    const ParticleBatch batch;
    const ParticleHost host;
    EXPECT_EQ(
        error_of([&] { prepare_particle_batch(none, batch, {}, kConsoleIdentity, {}, 0, host); }),
        "Particles: the host has no build_particle_sprites service (the particle system is not "
        "built).");
    EXPECT_EQ(
        error_of([&] { prepare_particle_batch(some, batch, {}, kConsoleIdentity, {}, 0, host); }),
        "Particles: the host has no prepare_particle_groups service (the particle system is not "
        "built).");
}

}  // namespace particle_deferral_test
}  // namespace tovik
