#include "scripted_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "level_frame_loop.h"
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

}  // namespace
}  // namespace scripted_run_test
