/*
 * Compares the batches a particle world draws directly with those it gives when the math is put
 * off into DeferredProgram records. With world.deferred set, a draw fills that list and returns
 * batches with empty positions and a 1-based record index; run_deferred_program then fills them
 * in. Running the records in order or on two threads has to give the values of the direct draw.
 * The scene tests are built only under TOVIK_HAVE_PAR_CASES, while the last test works on a bare
 * machine and needs no scene.
 */
#include <gtest/gtest.h>

#include <bit>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "error_text.h"
#include "par_cases.h"
#include "par_parser.h"
#include "particle_scene.h"
#include "particle_world.h"

namespace particle_draw_test {

using namespace tovik::particle;
using tovik::test::error_of;
namespace f = par_field;

constexpr QuadMatrix kIdentity{Quad{1, 0, 0, 0}, Quad{0, 1, 0, 0}, Quad{0, 0, 1, 0},
                               Quad{0, 0, 0, 1}};

#ifdef TOVIK_HAVE_PAR_CASES
using Scene = tovik::test::ParticleScene;
using tovik::test::definition_of;

// Definition and emitter are left out, since two scenes hold their own at different addresses. The
// zero index on both sides shows that running a record also clears the batch's reference to it. A
// failed size check leaves only this helper, not the calling test.
void expect_same(const std::vector<ParticleBatch>& a, const std::vector<ParticleBatch>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        SCOPED_TRACE("batch " + std::to_string(k));
        EXPECT_EQ(a[k].program, b[k].program);
        EXPECT_EQ(a[k].pass, b[k].pass);
        EXPECT_EQ(a[k].positions, b[k].positions);
        EXPECT_EQ(a[k].colours, b[k].colours);
        EXPECT_EQ(a[k].lower, b[k].lower);
        EXPECT_EQ(a[k].upper, b[k].upper);
        EXPECT_EQ(a[k].deferred_program, 0);
        EXPECT_EQ(b[k].deferred_program, 0);
    }
}

TEST(ParticleDraw, BatchesFollowCountsAndPasses) {
    Scene scene;
    const auto batches = scene.draw();
    // Type-0: 40 particles in one pass as 33 and 7; type-1: 20 in each of
    // three passes.
    ASSERT_EQ(batches.size(), 5u);
    const std::size_t sizes[] = {33, 7, 20, 20, 20};
    const std::int32_t passes[] = {0, 0, 0, 1, 2};
    for (std::size_t k = 0; k < batches.size(); ++k) {
        EXPECT_EQ(batches[k].positions.size(), sizes[k]) << k;
        EXPECT_EQ(batches[k].colours.size(), sizes[k]) << k;
        EXPECT_EQ(batches[k].pass, passes[k]) << k;
        EXPECT_NE(batches[k].program, 0u);
    }
    EXPECT_EQ(batches[0].definition, &scene.type0);
    EXPECT_EQ(batches[4].definition, &scene.type1);
    // The type-1 draw fade is the one given with flag 0x10.
    EXPECT_EQ(batches[4].emitter->level_colour[3], 200.0f);
    EXPECT_EQ(batches[0].emitter->level_colour[3], 255.0f);

    std::vector<ParticleBatch> none;
    // 128 as the second argument draws nothing and is no error, whereas 0x10 passed without a fade
    // value raises one.
    scene.world.draw_effect(scene.first, 128, none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(error_of([&] { scene.world.draw_effect(scene.first, 0x10, none); }),
              "particle runtime: unhosted the distance fade of the particle draw (003a1cf4)");
}

TEST(ParticleDraw, DeferredProgramsGiveTheDirectBatches) {
    Scene direct_scene, deferred_scene;
    const auto direct = direct_scene.draw();
    std::vector<DeferredProgram> programs;
    // The world keeps only the pointer, so the vector has to stay alive while the scene draws.
    deferred_scene.world.deferred = &programs;
    auto deferred = deferred_scene.draw();
    ASSERT_EQ(programs.size(), deferred.size());
    for (std::size_t k = 0; k < deferred.size(); ++k) {
        EXPECT_EQ(deferred[k].deferred_program, static_cast<std::int32_t>(k + 1));
        EXPECT_TRUE(deferred[k].positions.empty());
    }
    // The record kinds run opposite to the emitter types: the type-0 batch gives kind 1, the
    // type-1 batch kind 0.
    EXPECT_EQ(programs[0].kind, 1);
    EXPECT_EQ(programs[4].kind, 0);
    for (std::size_t k = 0; k < deferred.size(); ++k)
        run_deferred_program(programs[deferred[k].deferred_program - 1], deferred[k]);
    expect_same(direct, deferred);
}

TEST(ParticleDraw, DeferredProgramsRunOnTwoThreads) {
    Scene direct_scene, deferred_scene;
    const auto direct = direct_scene.draw();
    std::vector<DeferredProgram> programs;
    deferred_scene.world.deferred = &programs;
    auto deferred = deferred_scene.draw();
    std::mutex mutex;
    std::condition_variable ready;
    int waiting = 0;
    std::string errors;
    // Both threads start together and take every other batch, each on its
    // own machine.
    auto work = [&](std::size_t first) {
        {
            std::unique_lock lock(mutex);
            ++waiting;
            ready.notify_all();
            ready.wait(lock, [&] { return waiting == 2; });
        }
        // An exception that left the thread function would end the whole process, so its text is
        // collected under the mutex and checked after both joins.
        try {
            // With five batches one thread takes 0, 2 and 4 and the other 1 and 3, so no batch is
            // written by both.
            for (std::size_t k = first; k < deferred.size(); k += 2)
                run_deferred_program(programs[deferred[k].deferred_program - 1], deferred[k]);
        } catch (const std::exception& e) {
            std::lock_guard lock(mutex);
            errors += e.what();
        }
    };
    std::thread one(work, 0), two(work, 1);
    one.join();
    two.join();
    EXPECT_EQ(errors, "");
    expect_same(direct, deferred);
}
#endif

TEST(ParticleDraw, UnknownProgramsAndResults) {
    DeferredProgram program;
    program.kind = 3;
    ParticleBatch batch;
    Wx1Machine machine;
    EXPECT_EQ(error_of([&] { run_deferred_program(program, batch, &machine); }),
              "run_deferred_program: unknown program");
    // Outputs wrap around the end of data memory.
    machine.quad(262) = {1, 2, 3, 4};
    // The count is 800; the 0x8000 bit beside it must not be read as part of it.
    machine.quad(267) = {0x8000u | 800u, 0, 0, 0};
    // The memory holds 1024 quads, so i = 756 lands on quad 0 and i = 999 on 243, short of the
    // header at 262. The 1000 values cover 800 positions and the first 200 colours, which is why
    // colour 199 is the last one checked.
    for (std::uint32_t i = 0; i < 1000; ++i) machine.quad(268 + i) = {i, 0, 0, 0};
    read_particle_program_results(machine, batch);
    ASSERT_EQ(batch.positions.size(), 800u);
    EXPECT_EQ(batch.lower, (Wx1Quad{1, 2, 3, 4}));
    EXPECT_EQ(batch.positions[0][0], 0u);
    // Quad 268 + 800 wraps to 44, which i = 800 wrote.
    EXPECT_EQ(batch.colours[0][0], 800u);
    EXPECT_EQ(batch.colours[199][0], 999u);
}

}  // namespace particle_draw_test
