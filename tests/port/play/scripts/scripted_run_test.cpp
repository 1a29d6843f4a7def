#include "scripted_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "actor_world.h"
#include "level_frame_loop.h"
#include "play_level_pass.h"
#include "script_recorder.h"
#include "temp_dir.h"

namespace scripted_run_test {
namespace {

// The recorded frame holds what moved the player: the controls where they
// are set, the live pad's sticks and strafe pressures where they are not.
TEST(ScriptedRun, TheRecordHoldsTheLivePadWhereTheControlsLeaveIt) {
    tovik::test::TempDir dir;
    const auto path = dir.path() / "live.script";
    {
        tovik::play::ScriptRecorder recorder(path);
        tovik::Sv2PadState pad;
        pad.left_x = 0xFF;  // full right
        pad.left_y = 0x00;  // full up: forward
        pad.right_x = 0x00;
        tovik::play::FrameControls controls;
        controls.cross = 1.0f;
        tovik::play::record_controls(recorder, controls, pad);
        // Controls that move the player keep the pad's left stick out; the
        // right stick still comes from the pad.
        controls.move_y = 0.5f;
        tovik::play::record_controls(recorder, controls, pad);
        // Without a pad the controls alone.
        tovik::play::record_controls(recorder, tovik::play::FrameControls{}, std::nullopt);
    }
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "1 1.00 1.00 0.00 0.00 -1.00 -0.00 1.00 0.00 0.00 0.00 0.00\n"
              "1 0.00 0.50 0.00 0.00 -1.00 -0.00 1.00 0.00 0.00 0.00 0.00\n"
              "1 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00\n");
}

// A quick turn the world step reports is printed with the motion it started
// (or as ignored) and counted for the pass end.
TEST(ScriptedRun, QuickTurnsArePrintedAndCountedAtThePassEnd) {
    tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
    const std::uint64_t player = world.add_player({}, nullptr, std::nullopt, {}, true);
    std::ostringstream out;
    tovik::play::FrameLoop loop(world, player, out);
    loop.results.resize(1);
    loop.results[0].quick_turn = 1;
    loop.results[0].quick_turn_motion = "QTURN_L";
    loop.frame = 7;
    tovik::play::report_world_step(loop, 1.0f / 60.0f);
    loop.results[0].quick_turn_motion.clear();
    loop.frame = 8;
    tovik::play::report_world_step(loop, 1.0f / 60.0f);
    loop.results[0].quick_turn = 0;
    tovik::play::report_world_step(loop, 1.0f / 60.0f);
    tovik::play::PlayOptions options;
    options.hidden = true;
    tovik::play::LevelPass pass{options, 0, {}, true, false, nullptr};
    EXPECT_EQ(tovik::play::finish_level_pass(pass, loop, out), nullptr);  // no trace
    EXPECT_EQ(out.str(),
              "Quick turn at frame 7: QTURN_L\n"
              "Quick turn at frame 8: ignored (actor mode not 0)\n"
              "Quick turns requested: 2\n");
}

// The window run's frame rate is the level's frames over the level's own
// time: 300 frames in the 10 s to the level's end are 30 a second, however
// long the debrief after it was left on screen.
TEST(ScriptedRun, TheWindowRunCountsTheLevelsFramesOverTheLevelsOwnTime) {
    tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
    const std::uint64_t player = world.add_player({}, nullptr, std::nullopt, {}, true);
    std::ostringstream out;
    tovik::play::FrameLoop loop(world, player, out);
    loop.fixed_step = 1.0f / 30.0f;
    loop.frame = 300;
    loop.started = std::chrono::steady_clock::now() - std::chrono::seconds(60);
    loop.level_ended = loop.started + std::chrono::seconds(10);
    tovik::play::PlayOptions options;
    tovik::play::LevelPass pass{options, 0, {}, true, false, nullptr};
    EXPECT_EQ(tovik::play::finish_level_pass(pass, loop, out), nullptr);
    EXPECT_EQ(out.str(),
              "Window run: 300 frames in 10.0 s (30.0 frames/s; real time is 30.0)\n");
}

}  // namespace
}  // namespace scripted_run_test
