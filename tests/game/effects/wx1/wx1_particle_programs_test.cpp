/*
 * Runs the three particle programs on prepared data memory and compares the outcome with a
 * generated table of expected results. load writes the definition block and the batch, run picks
 * the program, and check_case joins the two and inspects memory afterwards. A program writes its
 * output over the seed quad of its own batch, so load has to precede every run, and a reused
 * machine also needs its registers reset. The tests that use the table are built only when it
 * exists.
 */
#include "wx1_particle_programs.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "error_text.h"
#include "fp_control.h"
#include "wx1_cases.h"

namespace tovik::particle {
namespace wx1_particle_programs_test {

using test::error_of;

constexpr std::uint32_t kBase = 256;

#ifdef TOVIK_HAVE_WX1_CASES

// Writes 31 quadwords and touches no register. The rest of memory keeps what an earlier case left
// there, so on a reused machine the programs must not depend on it.
void load(Wx1Machine& m, const test::Wx1ParticleCase& c) {
    for (std::size_t k = 0; k < 18; ++k) m.memory[15 + k] = c.definition[k];
    for (std::size_t k = 0; k < 13; ++k) m.memory[kBase + k] = c.batch[k];
}

std::uint32_t run(Wx1Machine& m, int program) {
    switch (program) {
        case 0:
            return run_particle_microprogram(m, kBase);
        case 1:
            return run_shard_microprogram(m, kBase);
        default:
            return run_type1_particle_microprogram(m, kBase);
    }
}

// Runs one case on `m` (fresh registers) and checks it against the model.
void check_case(Wx1Machine& m, const test::Wx1ParticleCase& c) {
    load(m, c);
    // Taken after load, so that a later difference comes from the program alone.
    const auto before = m.memory;
    std::uint32_t result = 0;
    const std::string error = error_of([&] { result = run(m, c.program); });
    // A failed ASSERT leaves only this function, and the calling loops go on with the next case.
    ASSERT_EQ(error, c.error) << c.name;
    if (!error.empty()) {
        // The first pass fails before its stores: nothing is written.
        EXPECT_EQ(m.memory, before) << c.name;
        return;
    }
    EXPECT_EQ(result, c.result) << c.name;
    for (std::size_t i = 0; i < c.count; ++i) {
        // The n positions start at the seed quad, b + 12, and the n colours follow directly. With
        // n = 33 and b = 256, positions fill 268 to 300 and colours 301 to 333.
        EXPECT_EQ(m.quad(kBase + 12 + i), c.positions[i]) << c.name << " position " << i;
        EXPECT_EQ(m.quad(kBase + 12 + c.count + i), c.colours[i]) << c.name << " colour " << i;
    }
    // The bounding box and the packet tag are left as they were.
    EXPECT_EQ(m.memory[kBase + 6], before[kBase + 6]) << c.name;
    EXPECT_EQ(m.memory[kBase + 7], before[kBase + 7]) << c.name;
    EXPECT_EQ(m.memory[kBase + 11], before[kBase + 11]) << c.name;
}

TEST(Wx1ParticlePrograms, AgreeWithTheNumpyTranscription) {
    ASSERT_GT(test::kWx1ParticleCaseCount, 30u);
    for (std::size_t k = 0; k < test::kWx1ParticleCaseCount; ++k) {
        auto m = std::make_unique<Wx1Machine>();
        check_case(*m, test::kWx1ParticleCases[k]);
    }
}

// The arithmetic flushes by itself: the game thread's control bits change
// nothing.
TEST(Wx1ParticlePrograms, AgreeUnderFlushToZero) {
    ScopedFpControl guard(current_fp_control() | kFlushToZero | kDenormalsAreZero);
    for (std::size_t k = 0; k < test::kWx1ParticleCaseCount; ++k) {
        // Each call returns the same machine of this thread with its registers reset but its
        // memory kept, so the cases also run over one another's leftovers.
        check_case(particle_program_state(), test::kWx1ParticleCases[k]);
    }
}

TEST(Wx1ParticlePrograms, ADisturbedVf0IsRefusedBeforeAnythingIsWritten) {
    for (int program = 0; program < 3; ++program) {
        auto m = std::make_unique<Wx1Machine>();
        load(*m, test::kWx1ParticleCases[0]);
        // Sets w of the constant register to 2.0. All three programs have to notice this before
        // their first store.
        m->vf[0][3] = 0x40000000u;
        const auto before = m->memory;
        EXPECT_EQ(error_of([&] { run(*m, program); }),
                  "WX1 particle program: vf0 is not (0, 0, 0, 1)");
        EXPECT_EQ(m->memory, before);
    }
}

TEST(Wx1ParticlePrograms, SameInputsGiveTheSameSpritesAndASeedChangesThemAll) {
    const test::Wx1ParticleCase& c = test::kWx1ParticleCases[4];  // 33 type-0 particles
    ASSERT_EQ(c.count, 33u);
    auto m = std::make_unique<Wx1Machine>();
    load(*m, c);
    run(*m, 0);
    const auto first = m->memory;
    m->reset();
    // The first run has overwritten the seed with a position, so without this second load the next
    // run would start from another seed.
    load(*m, c);
    run(*m, 0);
    EXPECT_EQ(m->memory, first);
    m->reset();
    load(*m, c);
    // Flips one low mantissa bit of the seed's x. Even so small a change has to reach the position
    // of every one of the 33 particles.
    m->memory[kBase + 12][0] ^= 0x100u;
    run(*m, 0);
    for (std::size_t i = 0; i < c.count; ++i) {
        EXPECT_NE(m->quad(kBase + 12 + i), first[kBase + 12 + i]) << i;
    }
}

// Each thread runs on its own machine: two threads running batches at once
// give what one thread gives.
TEST(Wx1ParticlePrograms, ThreadsRunOnMachinesOfTheirOwn) {
    std::mutex mutex;
    std::condition_variable ready;
    int waiting = 0;
    std::vector<const Wx1Machine*> machines(2);
    std::vector<int> failures(2);
    auto worker = [&](int t) {
        Wx1Machine& m = particle_program_state();
        machines[t] = &m;
        {
            // A meeting point: neither thread goes on until both hold their machine. Otherwise one
            // could finish before the other starts, the batches would not overlap, and the second
            // machine might even reuse the first one's address.
            std::unique_lock lock(mutex);
            ++waiting;
            ready.notify_all();
            // The predicate covers both a wakeup without cause and a notification sent before this
            // thread began to wait.
            ready.wait(lock, [&] { return waiting == 2; });
        }
        for (int round = 0; round < 20; ++round) {
            for (std::size_t k = 0; k < test::kWx1ParticleCaseCount; ++k) {
                // Thread 1 is one case ahead of thread 0, so machines that shared memory would
                // tend to mix different data and show it.
                const auto& c = test::kWx1ParticleCases[(k + t) % test::kWx1ParticleCaseCount];
                m.reset();
                load(m, c);
                std::uint32_t result = 0;
                const std::string error = error_of([&] { result = run(m, c.program); });
                bool same = error == c.error && (!error.empty() || result == c.result);
                for (std::size_t i = 0; same && error.empty() && i < c.count; ++i) {
                    same = m.quad(kBase + 12 + i) == c.positions[i] &&
                           m.quad(kBase + 12 + c.count + i) == c.colours[i];
                }
                // Each thread counts in its own element, which needs no lock because the main
                // thread reads the counts only after both joins.
                if (!same) ++failures[t];
            }
        }
    };
    std::thread a(worker, 0);
    std::thread b(worker, 1);
    a.join();
    b.join();
    EXPECT_NE(machines[0], machines[1]);
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
}

#endif

// Builds its own input, so it runs without the generated table too.
TEST(Wx1ParticlePrograms, ZeroParticlesRunOnePassIntoTheSeedQuad) {
    // An otherwise empty definition block with a unit axis: with n = 0 the
    // body runs once and stores the position, then the colour, both at
    // quadword b + 12.
    auto m = std::make_unique<Wx1Machine>();
    m->memory[17] = {0, 0x3F800000u, 0, 0x3F800000u};            // axis (0, 1, 0), size scale 1
    m->memory[20] = {0x3F800000u, 0x3F800000u, 0x3F800000u, 0};  // lifetime 1
    m->memory[kBase + 11] = {0x00008000u, 0x602F4000u, 0, 0};
    m->memory[kBase + 12] = {0x3E800000u, 0x3F000000u, 0x3F400000u, 0x3F000000u};
    // A marker for the quadword after the seed. The colour goes to b + 12 + n, which for n = 0 is
    // the position's own place, so this one stays untouched.
    m->memory[kBase + 13] = {7, 7, 7, 7};
    EXPECT_EQ(run_particle_microprogram(*m, kBase), 0x5e0u);
    // The colour (four integers, here zero) overwrote the position.
    EXPECT_EQ(m->memory[kBase + 12], (Wx1Quad{0, 0, 0, 0}));
    EXPECT_EQ(m->memory[kBase + 13], (Wx1Quad{7, 7, 7, 7}));
}

}  // namespace wx1_particle_programs_test
}  // namespace tovik::particle
