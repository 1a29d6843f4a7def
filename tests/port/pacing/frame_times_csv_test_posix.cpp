/*
 * Writes the frame times and the profile with the port's own code, then has a Python script read
 * each file and compare it with the values given on its command line.
 */
#include "frame_pacer.h"
#include "frame_timer.h"

#include "python_reference.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include "tovik_test_paths.h"

namespace frame_times_csv_test {
namespace {

TEST(FrameTimesFile, ReadsAsOneColumnOfIntervalsInPythonCsv) {
    const tovik::test::TempDir scratch;
    tovik::LoopPacing pacer(1.0 / 60, false, 4);
    pacer.log.intervals = {16.6667, 33.25, 8.125};
    const auto path = scratch.path() / "times" / "frame_times.txt";
    pacer.write_frame_times(path);
    const std::string failure = tovik::test::run_python_reference(
        TOVIK_FRAME_TIMES_SCRIPT, "\"" + path.string() + "\" 16.6667 33.25 8.125");
    // Without Python the test is skipped, not failed. An empty text means the script agreed;
    // anything else is its complaint.
    if (failure.rfind("no python3", 0) == 0) GTEST_SKIP() << failure;
    EXPECT_EQ(failure, "");
}

TEST(ProfileFile, ReadsAsAHeaderAndOneRowAFrameInPythonCsv) {
    const tovik::test::TempDir scratch;
    tovik::FrameTimer timer(true);
    // These frames run on the timer's own counter, so the script is given just their numbers, not
    // their times.
    for (std::uint64_t frame : {4u, 5u, 6u}) {
        timer.begin_frame();
        tovik::accumulate_phase_ms(timer, tovik::frame_stage_render, 0.002);
        timer.end_frame(frame);
    }
    const auto path = scratch.path() / "prof.csv";
    tovik::write_profile_csv(timer, path);
    const std::string failure = tovik::test::run_python_reference(
        TOVIK_PROFILE_SCRIPT, "\"" + path.string() + "\" 4 5 6");
    if (failure.rfind("no python3", 0) == 0) GTEST_SKIP() << failure;
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace frame_times_csv_test
