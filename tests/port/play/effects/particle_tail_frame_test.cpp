/*
 * Drives a ParticleTailFrame over a recording device to pin down when an object's particles are
 * drawn at once and when they wait as a pending tail. ThreadedScene builds the device, render
 * thread, scene and particle renderer, and its run() plays three frames and returns the recorded
 * stream, so two modes can be compared call by call. The other tests queue objects by hand and
 * watch the pending list, the thread's open slots and the stats. The pool, stats and log are made
 * before the frame that works on them, and a ParticleTailGuard closes whatever is still pending
 * when its scope ends.
 */
#include "particle_tail_frame.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>

#include "error_text.h"
#include "guarded_device.h"
#include "particle_renderer.h"
#include "queued_device.h"
#include "recording_device.h"
#include "render_test_meshes.h"
#include "render_thread.h"
#include "scene_renderer.h"
#include "tail_fixtures.h"
#include "worker_pool.h"

namespace particle_tail_frame_test {

using namespace tovik;
using namespace tovik::play;
using particle::ParticleBatch;
using test::error_of;
using test::tail_batch;

constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Texture white(std::uint32_t side) {
    Texture t;
    t.width = side;
    t.height = side;
    // Four bytes per texel, all 0xFF: a side of 4 gives 64 bytes of opaque white.
    t.rgba.assign(std::size_t{side} * side * 4, 0xFF);
    return t;
}

// A scene over a recording device that the render thread shares safely.
struct ThreadedScene {
    Mesh mesh = test::strip_mesh(2, 1);
    SceneCollisionGeometry collision;
    std::vector<Texture> textures;
    std::shared_ptr<gfx::testing_support::DeviceWatch> watch =
        std::make_shared<gfx::testing_support::DeviceWatch>();
    // Built from watch, so watch has to stay declared above it: members initialise in declaration
    // order.
    std::shared_ptr<gfx::testing_support::GuardedDevice> real =
        std::make_shared<gfx::testing_support::GuardedDevice>(watch);
    // Declared ahead of scene and particles and so destroyed after them; both draw through the
    // queued device that hands its work to this thread.
    gfx::RenderThread thread;
    std::unique_ptr<SceneRenderer> scene;
    std::unique_ptr<ParticleRenderer> particles;
    // The renderer's textures and the batches both name these definitions by address, so a
    // ThreadedScene has to stay in place while it is in use.
    particle::ParticleDefinition smoke = test::tail_definition("smoke");
    particle::ParticleDefinition spark = test::tail_definition("spark");

    explicit ThreadedScene(bool threaded) : thread(threaded) {
        auto chain = std::make_shared<gfx::testing_support::GuardedSwapChain>(real, 640, 480);
        // The scene gets this queued wrapper instead of the real device, so its calls pass through
        // the thread before they are recorded.
        const gfx::Display queued =
            gfx::make_queued_device(thread, gfx::Display{real, chain, "guarded device", 0});
        scene = std::make_unique<SceneRenderer>(
            SharedDisplay{queued.device, queued.swap_chain, "recording"}, mesh, collision,
            textures);
        PreviewCamera view;
        // Looks down -z with a quarter-turn field of view (half is pi/4) and planes at 0.5 and
        // 100, a range that takes in the batch depths used below.
        view.explicit_camera = true;
        view.forward = {0, 0, -1};
        view.up = {0, 1, 0};
        view.half_fov = 0.7853982f;
        view.near_plane = 0.5f;
        view.far_plane = 100.0f;
        scene->draw_plan(view, DrawOptions{});
        particles = std::make_unique<ParticleRenderer>(*scene);
        particles->set_definition_texture(&smoke, white(4));
        particles->set_definition_texture(&spark, white(8));
    }
    // The body runs before the members are destroyed, so the thread has stopped by the time the
    // renderers and the device go away.
    ~ThreadedScene() { thread.stop(); }

    // One frame's objects: deferrable ones around one that may not defer.
    std::vector<std::vector<ParticleBatch>> objects(int frame) const {
        // Each frame lies one unit farther off: z starts at -10 in frame 0, and the deepest batch
        // of frame 2 is at -12 - 3 = -15.
        const float z = -10.0f - static_cast<float>(frame);
        // The objects hold 5 + 3, 7, 4 + 2 and 6 sprites, 27 in a frame. Changing a count here
        // changes the totals that the tests expect.
        return {{tail_batch(0x5E0, 5, z, &smoke), tail_batch(0x8A0, 3, z - 1, &spark)},
                {tail_batch(0x5E0, 7, z - 2, &spark)},
                {tail_batch(0x8A0, 4, z, &smoke), tail_batch(0x5E0, 2, z - 3, &smoke)},
                {tail_batch(0x5E0, 6, z - 1, &spark)}};
    }

    struct Stream {
        std::vector<std::string> calls;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> draws;
        // One entry per frame, taken from that frame's own stats; tails below adds up over all
        // three frames.
        std::vector<std::uint64_t> sprites;
        std::size_t tails = 0;
    };

    Stream run(bool particle_tail, std::uint32_t workers) {
        WorkerPool pool(workers);
        const std::vector<particle::DeferredProgram> programs;
        Stream stream;
        std::ostringstream log;
        ParticleSpriteTotals totals;
        {
            // The render thread records into the same device, so its history is touched only under
            // the mutex. Clearing it keeps earlier calls out of the comparison.
            std::lock_guard lock(real->mutex());
            real->recording().forget_history();
        }
        for (int f = 0; f < 3; ++f) {
            ParticleDrawStats stats;
            ParticleTailFrame frame(*particles, pool, thread, programs,
                                    {particle_tail, false, true, static_cast<std::uint64_t>(f)},
                                    stats, totals, log);
            {
                ParticleTailGuard guard(frame);
                const auto objects = this->objects(f);
                // Object 1 is the one that may not defer. It sits between deferrable ones, so a
                // tail that lost its place in the order would show up in the stream.
                for (std::size_t i = 0; i < objects.size(); ++i)
                    frame.queue_particle_tail("object " + std::to_string(i), objects[i], kIdentity,
                                              i != 1);
                // Has to be read before the finish below, which empties the pending list.
                stream.tails += frame.pending().size();
                frame.finish_particle_tails();
            }
            // Comes after the guard's scope, so no slot of this frame is still open when the frame
            // ends.
            thread.end_frame(static_cast<std::uint64_t>(f));
            stream.sprites.push_back(stats.sprites);
        }
        // Waits for the queued commands; without it the recording could be read before the last
        // frame has reached the device.
        thread.flush();
        std::lock_guard lock(real->mutex());
        stream.calls = real->recording().calls();
        for (const auto& draw : real->recording().draws())
            stream.draws.emplace_back(draw.count, draw.first);
        return stream;
    }
};

// Deferring may change when the work is prepared but not what the device sees. The check for a
// non-empty stream keeps two empty recordings from passing as equal. Three of the four objects may
// defer, so three frames leave 3 * 3 = 9 tails, and none with the option off.
TEST(ParticleTailFrame, TheCommandStreamIsTheSameWithAndWithoutTails) {
    ThreadedScene at_once(true);
    const auto plain = at_once.run(false, 3);
    ThreadedScene tailed(true);
    const auto deferred = tailed.run(true, 3);
    ASSERT_FALSE(plain.draws.empty());
    EXPECT_EQ(plain.calls, deferred.calls);
    EXPECT_EQ(plain.draws, deferred.draws);
    EXPECT_EQ(plain.sprites, deferred.sprites);
    EXPECT_EQ(plain.sprites[0], 27u);
    EXPECT_EQ(plain.tails, 0u);
    EXPECT_EQ(deferred.tails, 9u);
}

TEST(ParticleTailFrame, WithoutWorkersOrRenderThreadEverythingDrawsAtOnce) {
    struct Case {
        bool threaded;
        std::uint32_t workers;
    };
    // Tails are asked for in both cases, but the first has no workers and the second no render
    // thread. Lacking either one is enough to draw at once.
    for (const Case c : {Case{true, 0}, Case{false, 2}}) {
        ThreadedScene s(c.threaded);
        WorkerPool pool(c.workers);
        const std::vector<particle::DeferredProgram> programs;
        ParticleDrawStats stats;
        ParticleSpriteTotals totals;
        std::ostringstream log;
        ParticleTailFrame frame(*s.particles, pool, s.thread, programs, {true, false, false, 1},
                                stats, totals, log);
        ParticleTailGuard guard(frame);
        // An object drawn at once returns its sprite count, here 5 + 3 = 8. An object without
        // batches returns 0 and leaves the stats alone.
        EXPECT_EQ(frame.queue_particle_tail("a", s.objects(0)[0], kIdentity, true), 8u);
        EXPECT_EQ(frame.queue_particle_tail("empty", {}, kIdentity, true), 0u);
        EXPECT_TRUE(frame.pending().empty());
        EXPECT_EQ(stats.sprites, 8u);
    }
}

TEST(ParticleTailFrame, AFailedTailClosesItsSlotAndTheRest) {
    ThreadedScene s(true);
    WorkerPool pool(2);
    const std::vector<particle::DeferredProgram> programs;
    ParticleDrawStats stats;
    ParticleSpriteTotals totals;
    std::ostringstream log;
    ParticleTailFrame frame(*s.particles, pool, s.thread, programs, {true, false, true, 4}, stats,
                            totals, log);
    {
        ParticleTailGuard guard(frame);
        // A deferred object returns 0, since its sprites are counted only when the tail is
        // finished.
        EXPECT_EQ(frame.queue_particle_tail("first", {tail_batch(0x5E0, 3, -10, &s.smoke)},
                                            kIdentity, true),
                  0u);
        // Program 0x700 is not hosted, yet queueing it succeeds: the error comes out of the
        // finish, from whichever tail failed.
        frame.queue_particle_tail("second", {tail_batch(0x700, 3, -10, &s.smoke)}, kIdentity, true);
        frame.queue_particle_tail("third", {tail_batch(0x5E0, 3, -10, &s.smoke)}, kIdentity, true);
        EXPECT_EQ(frame.pending().size(), 3u);
        EXPECT_EQ(s.thread.open_slots(), 3u);
        EXPECT_EQ(error_of([&] { frame.finish_particle_tails(); }),
                  "particle asset: unhosted a particle sprite program (00000700)");
        // The failure leaves no slot open. Only the first object's 3 sprites are counted: the
        // third tail would have added 3 more, but its slot is closed without being drawn.
        EXPECT_EQ(s.thread.open_slots(), 0u);
        EXPECT_EQ(stats.sprites, 3u);
        EXPECT_EQ(stats.per_name.at("first").batches, 1u);
        EXPECT_FALSE(stats.per_name.count("second"));

        // An attached matrix never reaches a tail.
        ParticleBatch attached = tail_batch(0x5E0, 1, -10, &s.smoke);
        attached.has_attach_matrix = 1;
        EXPECT_EQ(
            error_of([&] { frame.queue_particle_tail("PLR 4 lamp", {attached}, kIdentity, true); }),
            "PLR 4 lamp: an attached emitter's matrix (003a1fc0) in this draw");

        // Left pending, the guard closes it.
        frame.queue_particle_tail("fourth", {tail_batch(0x5E0, 3, -10, &s.smoke)}, kIdentity, true);
        // One slot, from "fourth" alone: the refused attached batch raised its error at queueing
        // and left no slot behind.
        EXPECT_EQ(s.thread.open_slots(), 1u);
    }
    EXPECT_EQ(s.thread.open_slots(), 0u);
    EXPECT_TRUE(frame.pending().empty());
    s.thread.end_frame(4);
}

TEST(ParticleTailFrame, CountsAndTheReportLines) {
    ThreadedScene s(false);
    WorkerPool pool(0);
    const std::vector<particle::DeferredProgram> programs;
    ParticleDrawStats stats;
    ParticleSpriteTotals totals;
    std::ostringstream log;
    ParticleTailFrame frame(*s.particles, pool, s.thread, programs, {false, true, true, 12}, stats,
                            totals, log);
    // A heat-haze batch (not counted with heat haze off), one the view does
    // not see, and one drawn.
    std::vector<ParticleBatch> batches = {tail_batch(particle::kHeatHazeProgram, 2, -10, &s.smoke),
                                          tail_batch(0x5E0, 2, -10, &s.smoke),
                                          tail_batch(0x5E0, 3, -10, &s.spark)};
    // Makes this the batch that the view does not see. It is reported as culled and adds no
    // sprites, though it still counts among the object's 3 batches.
    batches[1].upper[0] = 0xFFFFFFFFu;
    EXPECT_EQ(frame.queue_particle_tail("NIE 7 torch", batches, kIdentity, true), 3u);
    // Set by hand because queueing a tail does not count assets; the report prints it as "1
    // assets".
    stats.nie_assets = 1;
    std::ostringstream out;
    report_particle_draw_totals(out, 12, stats);
    report_heat_haze_line(out, 12, stats, true);
    report_particle_batches(out, stats);
    EXPECT_EQ(out.str(),
              "Particle draw frame 12: 1 assets, 0 PLR placements, 3 sprites (1 batches culled, 0 "
              "sprites with the ADC bit)\n"
              "Heat haze frame 12: 0 sprite pairs drawn (WX1 0x1cc8), 0 with the ADC bit "
              "(port-only --no-heat-haze: not drawn)\n"
              "  particle batches NIE 7 torch: 3 (0 type-0, 1 heat haze)\n");
}

}  // namespace particle_tail_frame_test
