// The frame-limit hold file and the frame clock's set-up.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "play_display_recovery.h"
#include "temp_dir.h"

namespace tovik {
namespace play_frame_limit_test {

// Asks about each frame from the first to the last, both included, and stops at the first one that
// ends the run. ended_at stays 0 if none does.
std::string run_frames(FrameLimitHold& hold, std::uint32_t from, std::uint32_t to, std::uint32_t create_at,
                       std::uint32_t& ended_at) {
    ::testing::internal::CaptureStdout();
    ended_at = 0;
    for (std::uint32_t frame = from; frame <= to; ++frame) {
        // The file is made before the question for the same frame, so a file created at 250 ends
        // the run at 250 and not at 251.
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
    // "There already" creates the file at the first frame asked, 100, so the run ends at once and
    // no held line appears.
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
        // Each case gets its own name, hold0, hold1 and so on, so that a file left by an earlier
        // case cannot release a later one.
        if (c.with_file) hold.hold_file = folder.path() / ("hold" + std::to_string(index++));
        std::uint32_t ended = 0;
        const std::string out = run_frames(hold, 100, 400, c.create_at, ended);
        EXPECT_EQ(ended, c.ended_at);
        std::string expected;
        if (c.lines) {
            // The held line is expected once, although the frames from 100 to 249 all ask and are
            // all held.
            expected = "Frame limit (port-only test, 132ln5h8): held at frame 100 until " + hold.hold_file.string() +
                       " exists\n";
            if (c.ended_at) expected += "Frame limit (port-only test, 132ln5h8): released at frame 250\n";
        }
        EXPECT_EQ(out, expected);
    }
}

TEST(FrameLimit, AFolderAtThePathCountsAsThere) {
    test::TempDir folder;
    // The path is the temporary folder itself. Only its existence counts, so the first frame asked
    // ends the run.
    FrameLimitHold hold{folder.path(), false};
    EXPECT_TRUE(frame_limit_reached(hold, 5));
}

}  // namespace play_frame_limit_test
}  // namespace tovik
