/*
 * Checks the step from particle batches to sprite batches, one batch at a time and through
 * prepare_particle_groups on a worker pool. That call runs the deferred records the batches name,
 * builds the sprites from the filled batches and leaves them in each group, from where
 * take_particle_sprites collects them in group order. A group only points at its batch vector, so
 * the vectors must stay alive while groups are prepared. Results are held against a build without
 * a pool, and errors have to reach the caller whatever the number of workers.
 */
#include "particle_groups.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "error_text.h"
#include "particle_scene.h"
#include "worker_pool.h"

namespace particle_groups_test {

using namespace tovik;
using namespace tovik::particle;
using tovik::test::error_of;
using tovik::test::test_particle_frame;

void expect_same(const std::vector<ParticleSpriteBatch>& a,
                 const std::vector<ParticleSpriteBatch>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        // Two scenes: equal definitions at different addresses.
        ASSERT_TRUE(a[k].definition != nullptr && b[k].definition != nullptr) << k;
        EXPECT_EQ(a[k].definition->bytes, b[k].definition->bytes) << k;
        EXPECT_EQ(a[k].program, b[k].program) << k;
        EXPECT_EQ(a[k].blend, b[k].blend) << k;
        EXPECT_EQ(a[k].clip, b[k].clip) << k;
        EXPECT_EQ(a[k].skipped, b[k].skipped) << k;
        ASSERT_EQ(a[k].sprites.size(), b[k].sprites.size()) << k;
        // Compares raw bytes, so even a zero of the other sign counts as a difference. The size
        // check above has to stop the helper first, because the length is taken from a alone.
        EXPECT_EQ(std::memcmp(a[k].sprites.data(), b[k].sprites.data(),
                              a[k].sprites.size() * sizeof(ParticleSprite)),
                  0)
            << k;
    }
}

// A plain batch of two particles in front of the camera.
ParticleBatch two_particles(std::uint32_t program) {
    // Position and box quads hold the bit patterns of floats, while colours are plain integers.
    // The box from -5 to 5 encloses both particles, at x = -1 and x = 2.
    ParticleBatch batch;
    batch.program = program;
    for (float x : {-1.0f, 2.0f}) {
        batch.positions.push_back(
            {std::bit_cast<std::uint32_t>(x), 0, 0, std::bit_cast<std::uint32_t>(1.0f)});
        batch.colours.push_back({128, 64, 32, 128});
    }
    batch.lower = {std::bit_cast<std::uint32_t>(-5.0f), std::bit_cast<std::uint32_t>(-5.0f),
                   std::bit_cast<std::uint32_t>(-5.0f), std::bit_cast<std::uint32_t>(1.0f)};
    batch.upper = {std::bit_cast<std::uint32_t>(5.0f), std::bit_cast<std::uint32_t>(5.0f),
                   std::bit_cast<std::uint32_t>(5.0f), std::bit_cast<std::uint32_t>(1.0f)};
    return batch;
}

#ifdef TOVIK_HAVE_PAR_CASES
TEST(ParticleGroups, PoolAndDeferredProgramsGiveTheDirectSprites) {
    const ParticleFrame frame = test_particle_frame();
    tovik::test::ParticleScene direct_scene;
    const std::vector<ParticleBatch> direct_batches = direct_scene.draw();
    const auto direct = build_sprite_batches(direct_batches, frame, false);
    std::size_t sprites = 0;
    for (const auto& batch : direct) sprites += batch.sprites.size();
    // Makes sure there is something to compare; two empty results would match as well.
    ASSERT_GT(sprites, 20u);
    EXPECT_EQ(direct[0].blend, direct_scene.type0.get<std::uint64_t>(par_field::kBlendWord));

    // With no worker at all the call must still finish, and with the same sprites as with three.
    for (std::uint32_t workers : {0u, 3u}) {
        WorkerPool pool(workers);
        tovik::test::ParticleScene scene;
        std::vector<DeferredProgram> programs;
        scene.world.deferred = &programs;
        // Two groups: the batches split in two objects.
        std::vector<ParticleBatch> all = scene.draw();
        // The split falls between the 33 and 7 particles of type 0 and the three passes of type 1.
        // The copies keep their record indices, so the second group's batches still refer to the
        // later entries of the one shared programs list.
        std::vector<ParticleBatch> first(all.begin(), all.begin() + 2);
        std::vector<ParticleBatch> second(all.begin() + 2, all.end());
        std::vector<ParticleGroup> groups(2);
        groups[0].batches = &first;
        groups[1].batches = &second;
        groups[0].frame = groups[1].frame = frame;
        prepare_particle_groups(pool, groups, programs, false);
        // The index is cleared once its record has run, so preparing the batch again wouldn't run
        // it a second time.
        EXPECT_EQ(first[0].deferred_program, 0);
        const auto taken = take_particle_sprites(groups);
        EXPECT_TRUE(groups[0].sprite_batches.empty());
        expect_same(direct, taken);
    }
}
#endif

TEST(ParticleGroups, BatchesThatMakeNoSprites) {
    const ParticleFrame frame = test_particle_frame();
    ParticleBatch haze = two_particles(kHeatHazeProgram);
    // The third argument decides the outcome for heat haze: with true the batch is passed over
    // quietly, with false it is built and then lacks its definition.
    EXPECT_FALSE(build_sprite_batch(haze, frame, true));
    EXPECT_EQ(error_of([&] { build_sprite_batch(haze, frame, false); }),
              "particle asset: unhosted a heat-haze batch without its definition (the def+d0 PTI "
              "tags) (00001cc8)");
    EXPECT_EQ(error_of([&] { build_sprite_batch(two_particles(0x700), frame, false); }),
              "particle asset: unhosted a particle sprite program (00000700)");
    ParticleBatch empty_box = two_particles(0x5E0);
    // An upper x of all one bits stands for a box around nothing; the batch is left out without an
    // error.
    empty_box.upper[0] = 0xFFFFFFFFu;
    EXPECT_FALSE(build_sprite_batch(empty_box, frame, false));

    const auto shown = build_sprite_batch(two_particles(0x8A0), frame, false);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->sprites.size(), 2u);
    EXPECT_EQ(shown->blend, 0u);  // no definition
    EXPECT_EQ(shown->sprites[0].colour, (std::array<std::uint8_t, 4>{128, 64, 32, 128}));
    // The particle at x = -1 has to land left of the one at x = 2 on the screen.
    EXPECT_LT(shown->sprites[0].xy0[0], shown->sprites[1].xy0[0]);
}

TEST(ParticleGroups, DamagedSpritesAreCounted) {
    const ParticleFrame frame = test_particle_frame();
    ParticleBatch batch = two_particles(0x5E0);
    // Far outside the view, with an infinite x on the second.
    batch.positions[0][0] = std::bit_cast<std::uint32_t>(1.0e6f);
    batch.positions[1][0] = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
    const std::string failure = error_of([&] {
        const auto sprites = build_sprite_batch(batch, frame, false);
        ASSERT_TRUE(sprites);
        // The infinite position counts as damaged. The far one is sound but out of view, so
        // exactly one sprite is skipped for a reason other than damage.
        EXPECT_EQ(sprites->damaged, 1u);
        EXPECT_EQ(sprites->skipped, sprites->skipped_damaged + 1);
    });
    // The program may refuse the infinity instead: then the message carries
    // the batch's details and the huge position.
    if (!failure.empty()) {
        EXPECT_NE(
            failure.find("; batch of 2, stop 5e0, pass 0, emitter vtable 00000000, position 1 "
                         "7f800000 00000000 00000000 3f800000"),
            std::string::npos)
            << failure;
    }

    ParticleBatch uneven = two_particles(0x5E0);
    uneven.colours.pop_back();
    uneven.pass = 3;
    ParticleDefinition d;
    // Six bytes take in the closing zero of "smoke", which ends the name in the message. With a
    // definition set, the error names the effect as well as the program and pass.
    std::memcpy(d.bytes.data() + par_field::kName, "smoke", 6);
    uneven.definition = &d;
    EXPECT_EQ(error_of([&] { build_sprite_batch(uneven, frame, false); }),
              "WX1 sprite program: position/colour counts differ; batch of 2, stop 5e0, pass 3, "
              "emitter vtable 00000000, effect \"smoke\"");
}

TEST(ParticleGroups, ErrorsComeBackAfterEveryJobRan) {
    const ParticleFrame frame = test_particle_frame();
    for (std::uint32_t workers : {0u, 2u}) {
        WorkerPool pool(workers);
        std::vector<ParticleBatch> bad = {two_particles(0x700), two_particles(0x5E0)};
        std::vector<ParticleBatch> missing = {two_particles(0x5E0)};
        // Two records allow the indices 1 and 2, so 3 names none.
        missing[0].deferred_program = 3;
        std::vector<ParticleGroup> groups(2);
        groups[0].batches = &bad;
        groups[1].batches = &missing;
        groups[0].frame = groups[1].frame = frame;
        const std::vector<DeferredProgram> programs(2);
        // The program error wins over the earlier sprite error.
        EXPECT_EQ(error_of([&] { prepare_particle_groups(pool, groups, programs, false); }),
                  "prepare_particle_groups: a batch names no record");
        // With the index gone, the unknown program 0x700 in the first group is the only fault
        // left, and its error now comes through.
        missing[0].deferred_program = 0;
        EXPECT_EQ(error_of([&] { prepare_particle_groups(pool, groups, programs, false); }),
                  "particle asset: unhosted a particle sprite program (00000700)");
        // The same groups are used again after two failed calls. Sizes of exactly 2 and 1 show
        // that nothing from those attempts was left in them.
        bad[0].program = 0x5E0;
        prepare_particle_groups(pool, groups, programs, false);
        EXPECT_EQ(groups[0].sprite_batches.size(), 2u);
        EXPECT_EQ(groups[1].sprite_batches.size(), 1u);
        EXPECT_EQ(take_particle_sprites(groups).size(), 3u);
    }
}

}  // namespace particle_groups_test
