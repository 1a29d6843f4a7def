/*
 * Checks frame statistics against figures worked out by hand, so no test here waits for real time.
 * MadeUpCounter replaces the timer's counter and frequency, and run_frame plays one frame: begin,
 * charge the stages, move the counter on, end. Stage times are handed in as seconds and come back
 * as milliseconds, while the counter alone decides when a frame begins and ends. The tests then
 * read the stored samples, the published window, the summary text and the written profile.
 */
#include "frame_timer.h"

#include "error_text.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace frame_timer_test {
namespace {

using namespace tovik;

// A made-up counter at 1000 ticks a second that each frame moves on.
struct MadeUpCounter {
    std::int64_t now = 5000;
    void drive(FrameTimer& timer) {
        // At 1000 ticks a second one tick is one millisecond, so the tick counts in the tests read
        // as milliseconds.
        timer.qpc_frequency = 1000;
        // The lambda holds a pointer to this counter, so the counter must live as long as the
        // timer calls it.
        timer.counter = [this] { return now; };
    }
};

// The stage times need not add up to the ticks: the first frame below charges 14 ms over a frame
// of 16.
void run_frame(FrameTimer& timer, MadeUpCounter& clock, std::uint64_t number, double sim_s,
               double script_s, double render_s, double present_s, std::int64_t ticks) {
    timer.begin_frame();
    accumulate_phase_ms(timer, frame_stage_sim, sim_s);
    accumulate_phase_ms(timer, frame_stage_script, script_s);
    accumulate_phase_ms(timer, frame_stage_render, render_s);
    // Present is charged in two halves, so a timer that overwrote a stage instead of adding to it
    // would show half the time.
    accumulate_phase_ms(timer, frame_stage_present, present_s / 2);
    accumulate_phase_ms(timer, frame_stage_present, present_s / 2);
    // The counter has to move between begin and end, or the frame would have no length.
    clock.now += ticks;
    timer.end_frame(number);
}

TEST(FrameTimer, SamplesTakeTheScriptOutOfTheSimStage) {
    FrameTimer timer(true);
    MadeUpCounter clock;
    clock.drive(timer);
    run_frame(timer, clock, 7, 0.004, 0.001, 0.002, 0.008, 16);
    run_frame(timer, clock, 8, 0.001, 0.003, 0.002, 0.0, 16);
    ASSERT_EQ(timer.samples.size(), 2u);
    EXPECT_EQ(timer.samples[0].frame, 7u);
    EXPECT_EQ(timer.samples[0].qpc_begin, 5000);
    EXPECT_EQ(timer.samples[0].qpc_end, 5016);
    // The 4 ms of sim include the 1 ms of script, which leaves 3.
    EXPECT_NEAR(timer.samples[0].sim_ms, 3.0, 1e-9);
    EXPECT_NEAR(timer.samples[0].present_ms, 8.0, 1e-9);
    EXPECT_EQ(timer.samples[1].sim_ms, 0.0);  // script above sim
    EXPECT_EQ(test::error_of([&] { accumulate_phase_ms(timer, 4, 1.0); }),
              "Frame stage 4 is not 0..3.");

    // A timer made with false still takes frames but stores no samples.
    FrameTimer overlay_only(false);
    clock.drive(overlay_only);
    run_frame(overlay_only, clock, 1, 0.001, 0, 0, 0, 16);
    EXPECT_TRUE(overlay_only.samples.empty());
}

TEST(FrameTimer, WindowPublishesAtHalfASecondAndStartsAnew) {
    FrameTimer timer(false);
    MadeUpCounter clock;
    clock.drive(timer);
    // 29 frames of 17 ticks end at 493 ticks; the 30th ends at 510.
    for (std::uint64_t f = 0; f < 29; ++f) run_frame(timer, clock, f, 0.002, 0, 0.001, 0.001, 17);
    EXPECT_EQ(timer.frames, 0u);
    run_frame(timer, clock, 29, 0.002, 0, 0.001, 0.010, 17);
    EXPECT_EQ(timer.frames, 30u);
    EXPECT_NEAR(timer.frames_per_second, 30 / 0.510, 1e-9);
    EXPECT_NEAR(timer.avg_ms[frame_stage_sim], 2.0, 1e-9);
    // 29 frames of 1 ms and one of 10 make 39 ms over 30 frames, 1.3 ms on average.
    EXPECT_NEAR(timer.avg_ms[frame_stage_present], (29 * 1.0 + 10.0) / 30, 1e-9);
    EXPECT_NEAR(timer.avg_total_ms, 3.0 + 39.0 / 30, 1e-9);
    EXPECT_NEAR(timer.max_total_ms, 13.0, 1e-9);
    EXPECT_EQ(timer.window_frames, 0u);
    run_frame(timer, clock, 30, 0.002, 0, 0, 0, 17);
    // 5000 + 30 * 17: the new window starts where its first frame begins, not where the counter
    // started.
    EXPECT_EQ(timer.window_start_qpc, 5510);
    EXPECT_EQ(timer.window_frames, 1u);
    EXPECT_EQ(timer.frames, 30u);  // the last window stays published
}

TEST(FrameTimer, NearestRankStatistics) {
    struct Case {
        std::vector<double> values;
        FrameStats expected;
    };
    // The four values come unsorted, and their p50 is 3, the upper of the two middle values, not
    // their average. No values give zeros.
    const Case cases[] = {
        {{}, {0, 0, 0, 0, 0}},
        {{7.5}, {7.5, 7.5, 7.5, 7.5, 7.5}},
        {{4, 2, 1, 3}, {2.5, 3, 4, 4, 4}},
        {{1, 2, 3}, {2, 2, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        const FrameStats s = frame_stats(c.values);
        EXPECT_EQ(s.mean, c.expected.mean);
        EXPECT_EQ(s.p50, c.expected.p50);
        EXPECT_EQ(s.p95, c.expected.p95);
        EXPECT_EQ(s.p99, c.expected.p99);
        EXPECT_EQ(s.max, c.expected.max);
    }
}

TEST(FrameTimer, SummaryTextSkipsTheFirstSamples) {
    FrameTimer timer(true);
    MadeUpCounter clock;
    clock.drive(timer);
    run_frame(timer, clock, 0, 0.100, 0, 0, 0, 16);
    run_frame(timer, clock, 1, 0.002, 0.001, 0.003, 0.004, 16);
    // Skipping one sample drops the 100 ms frame. The other has sim 2 - 1 = 1, so its total is 1 +
    // 1 + 3 + 4 = 9.
    EXPECT_EQ(print_frame_time_summary(timer, 1),
              "1 frames (ms mean / p50 / p95 / p99 / max): total 9.000 / 9.000 / 9.000 / "
              "9.000 / 9.000; sim 1.000 / 1.000 / 1.000 / 1.000 / 1.000; script 1.000 / 1.000 "
              "/ 1.000 / 1.000 / 1.000; render 3.000 / 3.000 / 3.000 / 3.000 / 3.000; present "
              "4.000 / 4.000 / 4.000 / 4.000 / 4.000;");
    // Skipping more samples than there are gives an empty summary of zeros.
    EXPECT_EQ(print_frame_time_summary(timer, 5),
              "0 frames (ms mean / p50 / p95 / p99 / max): total 0.000 / 0.000 / 0.000 / 0.000 / "
              "0.000; sim 0.000 / 0.000 / 0.000 / 0.000 / 0.000; script 0.000 / 0.000 / 0.000 / "
              "0.000 / 0.000; render 0.000 / 0.000 / 0.000 / 0.000 / 0.000; present 0.000 / 0.000 "
              "/ 0.000 / 0.000 / 0.000;");
}

TEST(FrameTimer, ProfileFileAndItsPassNames) {
    const test::TempDir scratch;
    FrameTimer timer(true);
    MadeUpCounter clock;
    clock.drive(timer);
    run_frame(timer, clock, 3, 0.0025, 0.0005, 0.001, 0.0, 16);
    timer.samples.back().logic_cpu_ms = 1.25;
    // The test does not make the folder "out"; writing the profile has to.
    const auto path = scratch.path() / "out" / "prof.csv";
    write_profile_csv(timer, path);
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    EXPECT_EQ(text.str(), "# tovik_play --profile (port-only, checkpoint 132win9); qpc_frequency " +
                              std::to_string(performance_frequency()) +
                              "\nframe,qpc_begin,qpc_end,sim_ms,script_ms,render_ms,present_ms,"
                              "logic_cpu_ms\n3,5000,5016,2.0000,0.5000,1.0000,0.0000,1.2500\n");
    // "out" is a folder by now, so it cannot be opened as a file.
    EXPECT_EQ(test::error_of([&] { write_profile_csv(timer, scratch.path() / "out"); }),
              "--profile: cannot write " + (scratch.path() / "out").string());

    // Pass 0 keeps the path; later passes put their number before the extension, or at the end
    // where there is none.
    EXPECT_EQ(pass_file_path("out/prof.csv", 0), std::filesystem::path("out/prof.csv"));
    EXPECT_EQ(pass_file_path("out/prof.csv", 1), std::filesystem::path("out/prof_pass1.csv"));
    EXPECT_EQ(pass_file_path("prof", 12), std::filesystem::path("prof_pass12"));
}

}  // namespace
}  // namespace frame_timer_test
