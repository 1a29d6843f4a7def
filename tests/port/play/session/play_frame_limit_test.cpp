// The frame-limit hold file and the frame clock's set-up.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "frame_timer.h"
#include "play_display_recovery.h"
#include "temp_dir.h"

namespace tovik {
namespace play_frame_limit_test {

std::string run_frames(FrameLimitHold& hold, std::uint32_t from, std::uint32_t to, std::uint32_t create_at,
                       std::uint32_t& ended_at) {
    ::testing::internal::CaptureStdout();
    ended_at = 0;
    for (std::uint32_t frame = from; frame <= to; ++frame) {
        if (frame == create_at) std::ofstream(hold.hold_file) << "go";
        if (frame_limit_reached(hold, frame)) {
            ended_at = frame;
            break;
        }
    }
    return ::testing::internal::GetCapturedStdout();
}

TEST(FrameLimit, TheHoldFileHoldsTheRunUntilItExists) {
    test::TempDir folder;
    struct Case {
        const char* name;
        bool with_file;
        std::uint32_t create_at;  // 0: never
        std::uint32_t ended_at;
        bool lines;
    };
    const Case cases[] = {
        {"no hold file", false, 0, 100, false},
        {"created at 250", true, 250, 250, true},
        {"there already", true, 100, 100, false},
        {"never", true, 0, 0, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameLimitHold hold;
        if (c.with_file) hold.hold_file = folder.path() / ("hold" + std::to_string(index++));
        std::uint32_t ended = 0;
        const std::string out = run_frames(hold, 100, 400, c.create_at, ended);
        EXPECT_EQ(ended, c.ended_at);
        std::string expected;
        if (c.lines) {
            expected = "Frame limit (port-only test, 132ln5h8): held at frame 100 until " + hold.hold_file.string() +
                       " exists\n";
            if (c.ended_at) expected += "Frame limit (port-only test, 132ln5h8): released at frame 250\n";
        }
        EXPECT_EQ(out, expected);
    }
}

TEST(FrameLimit, AFolderAtThePathCountsAsThere) {
    test::TempDir folder;
    FrameLimitHold hold{folder.path(), false};
    EXPECT_TRUE(frame_limit_reached(hold, 5));
}

TEST(FrameClock, InitZeroesTheTimerAndKeepsItsCounter) {
    FrameTimer timer(false);
    std::int64_t now = 0;
    timer.counter = [&now] { return now; };
    timer.begin_frame();
    accumulate_phase_ms(timer, frame_stage_sim, 0.004);
    now = timer.qpc_frequency;
    timer.end_frame(1);
    timer.avg_total_ms = 9.0;
    timer.frames = 3;
    timer.qpc_frequency = 0;
    init_frame_clock(timer, true);
    EXPECT_TRUE(timer.record);
    EXPECT_TRUE(timer.samples.empty());
    EXPECT_EQ(timer.frames, 0u);
    EXPECT_EQ(timer.avg_total_ms, 0.0);
    EXPECT_EQ(timer.current.sim_ms, 0.0);
    EXPECT_EQ(timer.window_frames, 0u);
    EXPECT_EQ(timer.qpc_frequency, performance_frequency());
    ASSERT_TRUE(timer.counter);
    now = 42;
    EXPECT_EQ(timer.counter(), 42);
}

}  // namespace play_frame_limit_test
}  // namespace tovik
