/*
 * Checks the particle tail, which prepares sprite batches and a draw list on a worker pool. Each
 * test starts a tail from batches and a frame, drains the pool, and only then reads the result,
 * because the worker may still be writing before that. The tail works on its own copies of the
 * definitions, and its batches and texture lookup refer to those copies. Exceptions from the work
 * are kept in tail->error for the caller to rethrow. The finished draw list goes back to the
 * renderer through draw_prepared.
 */
#include "particle_tail.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "particle_groups.h"
#include "particle_renderer.h"
#include "recording_device.h"
#include "render_test_meshes.h"
#include "scene_renderer.h"
#include "tail_fixtures.h"
#include "worker_pool.h"

namespace particle_tail_test {

using namespace tovik;
using particle::ParticleBatch;
using particle::ParticleDefinition;
using test::error_of;
using test::tail_batch;

Texture white(std::uint32_t side) {
    Texture t;
    t.width = side;
    t.height = side;
    t.rgba.assign(std::size_t{side} * side * 4, 0xFF);
    return t;
}

// Declaration order matters: mesh, collision, textures and device must exist before scene is built
// from them, and particles refers to *scene. The renderer looks textures up by the address of
// smoke and spark, so the object has to stay where it was built.
struct TailScene {
    Mesh mesh = test::strip_mesh(2, 1);
    SceneCollisionGeometry collision;
    std::vector<Texture> textures;
    std::shared_ptr<gfx::RecordingDevice> device;
    std::unique_ptr<SceneRenderer> scene =
        test::recording_scene(640, 480, mesh, collision, textures, device);
    ParticleRenderer particles{*scene};
    ParticleDefinition smoke = test::tail_definition("smoke");
    ParticleDefinition spark = test::tail_definition("spark");
    TailScene() {
        // The two sides differ, 4 and 8, so the textures of the two definitions cannot be taken
        // for each other.
        particles.set_definition_texture(&smoke, white(4));
        particles.set_definition_texture(&spark, white(8));
    }
    ParticleFrame frame() const {
        std::array<float, 16> world{};
        // Ones at 0, 5, 10 and 15 form the diagonal of a 4x4 identity matrix.
        world[0] = world[5] = world[10] = world[15] = 1.0f;
        return particles.particle_frame(world);
    }
};

TEST(ParticleTail, DefinitionsAreCopiedOncePerDefinition) {
    TailScene s;
    WorkerPool pool(2);
    // The totals run on across tails, so the test compares differences and does not rely on
    // starting at zero.
    const auto before = particle_tail_totals();
    std::vector<ParticleBatch> batches = {tail_batch(0x5E0, 3, -10, &s.smoke),
                                          tail_batch(particle::kHeatHazeProgram, 2, -10, nullptr),
                                          tail_batch(0x8A0, 3, -10, &s.smoke),
                                          tail_batch(0x5E0, 4, -10, &s.spark)};
    auto tail = start_particle_tail(pool, s.particles, batches, {}, s.frame(), true, 9);
    pool.drain();
    ASSERT_EQ(error_of([&] {
                  // Rethrowing puts the text of the worker's exception into the failure message;
                  // without an exception error_of yields an empty string.
                  if (tail->error) std::rethrow_exception(tail->error);
              }),
              "");
    // Four batches name smoke, nothing, smoke and spark. The copies are numbered by first
    // appearance, so batches 0 and 2 share copy 0, batch 3 gets copy 1, and the null definition
    // adds none.
    ASSERT_EQ(tail->definitions.size(), 2u);
    EXPECT_EQ(tail->batches[0].definition, tail->definitions[0].get());
    EXPECT_EQ(tail->batches[2].definition, tail->definitions[0].get());
    EXPECT_EQ(tail->batches[3].definition, tail->definitions[1].get());
    EXPECT_EQ(tail->batches[1].definition, nullptr);
    EXPECT_EQ(tail->textures[0], s.particles.definition_texture(&s.smoke));
    EXPECT_EQ(tail->textures[1], s.particles.definition_texture(&s.spark));
    EXPECT_EQ(tail->texture_of(&s.smoke), nullptr);  // only the copies answer
    EXPECT_EQ(tail->slot, 9u);
    // The copies carry only the blend words and the name.
    EXPECT_EQ(tail->definitions[0]->get<std::uint64_t>(particle::par_field::kBlendWord),
              0x0000008000000068ull);
    // The fixture fills the definition with 0x5A bytes, so a zero at offset 0 proves that the rest
    // of the source was left out of the copy.
    EXPECT_EQ(tail->definitions[0]->get<std::uint32_t>(0), 0u);
    // The skip flag is true, so the heat haze batch is left out and 4 batches give 3 sprite
    // batches.
    EXPECT_EQ(tail->sprite_batches.size(), 3u);
    EXPECT_FALSE(tail->draw_list.runs.empty());
    const auto after = particle_tail_totals();
    EXPECT_EQ(after.tails_started - before.tails_started, 1u);
    EXPECT_EQ(after.batches_handed - before.batches_handed, 4u);

    // Without definitions the lookup answers null for anything.
    auto bare = start_particle_tail(pool, s.particles, {tail_batch(0x5E0, 1, -10, nullptr)}, {},
                                    s.frame(), false, 1);
    pool.drain();
    EXPECT_TRUE(bare->definitions.empty());
    EXPECT_EQ(bare->texture_of(&s.smoke), nullptr);
    EXPECT_EQ(bare->texture_of(nullptr), nullptr);
}

TEST(ParticleTail, TheTailsListDrawsWhatTheRendererDrawsAtOnce) {
    std::vector<std::vector<gfx::RecordedDraw>> draws;
    for (bool tailed : {false, true}) {
        // A new scene for each pass gives each its own recording device, so the draws of one path
        // do not mix with those of the other.
        TailScene s;
        WorkerPool pool(3);
        std::vector<ParticleBatch> batches = {tail_batch(0x5E0, 5, -10, &s.smoke),
                                              tail_batch(0x8A0, 7, -12, &s.spark),
                                              tail_batch(0x5E0, 2, -11, &s.smoke)};
        std::uint64_t sprites = 0;
        if (tailed) {
            auto tail = start_particle_tail(pool, s.particles, batches, {}, s.frame(), false, 1);
            pool.drain();
            ASSERT_FALSE(tail->error);
            // The prepared list is drawn by the test's own thread after the drain; the worker has
            // only built it.
            sprites = s.particles.draw_prepared(tail->draw_list);
        } else {
            sprites = s.particles.draw(build_sprite_batches(batches, s.frame(), false));
        }
        // 5 + 7 + 2 particles, one sprite each, whichever path drew them.
        EXPECT_EQ(sprites, 14u);
        draws.push_back(s.device->draws());
    }
    ASSERT_EQ(draws[0].size(), draws[1].size());
    ASSERT_FALSE(draws[0].empty());
    for (std::size_t i = 0; i < draws[0].size(); ++i) {
        EXPECT_EQ(draws[0][i].count, draws[1][i].count) << i;
        EXPECT_EQ(draws[0][i].first, draws[1][i].first) << i;
    }
}

TEST(ParticleTail, FailuresLandInTheTail) {
    TailScene s;
    WorkerPool pool(1);
    std::vector<ParticleBatch> batches = {tail_batch(0x5E0, 2, -10, &s.smoke),
                                          tail_batch(0x5E0, 2, -10, &s.smoke)};
    // The batch asks for deferred program 2 while the list below holds a single record, so
    // preparing it must fail.
    batches[1].deferred_program = 2;
    const std::vector<particle::DeferredProgram> one(1);
    auto tail = start_particle_tail(pool, s.particles, batches, one, s.frame(), false, 1);
    pool.drain();
    ASSERT_TRUE(tail->error);
    EXPECT_EQ(error_of([&] { std::rethrow_exception(tail->error); }),
              "prepare_particle_groups: a batch names no record");
    // Batch 0 is valid, yet nothing of it is kept: a failed tail leaves no partial output to draw.
    EXPECT_TRUE(tail->sprite_batches.empty());
    EXPECT_TRUE(tail->draw_list.runs.empty());

    // Heat haze skipped: no sprite batch, no error, even without a definition.
    auto haze = start_particle_tail(pool, s.particles,
                                    {tail_batch(particle::kHeatHazeProgram, 2, -10, nullptr),
                                     tail_batch(0x5E0, 2, -10, &s.smoke)},
                                    {}, s.frame(), true, 2);
    pool.drain();
    EXPECT_FALSE(haze->error);
    EXPECT_EQ(haze->sprite_batches.size(), 1u);

    // An unknown sprite program is also reported through the tail's error; start_particle_tail
    // itself returns normally.
    auto wrong = start_particle_tail(pool, s.particles, {tail_batch(0x700, 1, -10, nullptr)}, {},
                                     s.frame(), false, 3);
    pool.drain();
    EXPECT_EQ(error_of([&] { std::rethrow_exception(wrong->error); }),
              "particle asset: unhosted a particle sprite program (00000700)");
}

}  // namespace particle_tail_test
