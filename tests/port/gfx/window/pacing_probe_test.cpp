/*
 * Checks the pacing probe's arithmetic on made-up times instead of a real display. steady_run
 * builds an ideal run with its list of blanks, a test bends a few frames of it, and analyse_pacing
 * turns both into histograms, misses, runs and a report that are compared with figures worked out
 * by hand. The first 20 frames count as start-up, so the judged figures begin at frame 20. Other
 * tests cover the files written from an analysis, the conversion of blank counters to nanoseconds
 * and the refusal of bad options.
 */
#include "pacing_probe.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace tovik {
namespace {

// Being far from 0, this start shows up wherever a time is written without subtracting start_ns:
// frame 0 must read 2.000 ms in the CSV, not 5002.000.
constexpr std::int64_t t0 = 5'000'000'000;

// A run of `frames` frames at 60 Hz on a 60 Hz display: each frame is
// submitted 2 ms after a blank, returns 1 ms later and steps once.
PacingRun steady_run(std::size_t frames, std::vector<std::int64_t>& blanks) {
    // Rounded to whole nanoseconds; the third of a nanosecond gained per blank is far below the
    // tolerances and printed digits used here.
    const std::int64_t period = 16'666'667;
    PacingRun run;
    run.rate = 60;
    run.refresh_period = 1.0 / 60;
    run.start_ns = t0;
    blanks.clear();
    // The 12 extra blanks leave room for late frames: with 120 frames the last index is 131, and
    // frame 119 delayed by two blanks shows at 122.
    for (std::size_t k = 0; k < frames + 12; ++k) blanks.push_back(t0 + std::int64_t(k) * period);
    for (std::size_t j = 0; j < frames; ++j) {
        run.submit_ns.push_back(blanks[j] + 2'000'000);
        run.return_ns.push_back(blanks[j] + 3'000'000);
        // A running total, not a count per frame: the steps of frame j are steps[j] - steps[j -
        // 1].
        run.steps.push_back(std::int64_t(j) + 1);
        run.interval.push_back(1);
    }
    return run;
}

TEST(PacingAnalysis, SixtyOnSixtyShowsEveryFrameForOneBlank) {
    std::vector<std::int64_t> blanks;
    const PacingRun run = steady_run(120, blanks);
    const PacingAnalysis a = analyse_pacing(run, blanks);
    EXPECT_EQ(a.expected, 1u);
    // Frame j goes in 2 ms after blank j, so blank j + 1 is the first that can show it.
    for (std::size_t j = 0; j < 120; ++j) EXPECT_EQ(a.shown[j], j + 1) << j;
    // 120 frames less 20 of start-up. Frame 20 counts too, as its figure is the distance from
    // frame 19.
    EXPECT_EQ(a.shown_histogram, (std::map<std::int32_t, std::uint64_t>{{1, 100}}));
    EXPECT_EQ(a.return_histogram, (std::map<std::int32_t, std::uint64_t>{{1, 100}}));
    EXPECT_EQ(a.steps_histogram, (std::map<std::int32_t, std::uint64_t>{{1, 100}}));
    EXPECT_EQ(std::count(a.misses.begin(), a.misses.end(), true), 0);
    EXPECT_EQ(a.runs, 1u);
    EXPECT_EQ(a.frames_in_runs, 100u);
    EXPECT_NEAR(a.judder_max, 0.0, 1e-4);
    EXPECT_NEAR(a.balance, 0.0, 1e-4);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // report begins with this text.
    EXPECT_EQ(a.returns.intervals.size(), 100u);
    EXPECT_EQ(a.report.rfind("Pacing probe (port-only): 132 blanks; frames shown for 1:100 "
                             "(blanks: count; 0 = replaced); present returns every 1:100 "
                             "(refreshes: count); steps per present 1:100; steps 60.000 per "
                             "second (rate 60.000); 0 misses (a frame over 1 blanks or a "
                             "catch-up); between them (1 runs, 100 frames in runs) judder 0.000 "
                             "refreshes median, 0.000 largest; 10-frame balance 0.000 refreshes; "
                             "present returns 100 intervals, target 16.667 ms, mean 16.667 ms, ",
                             0),
              0u)
        << a.report;
    // The 1.99 s is 119 periods of 16.667 ms plus the last frame's few milliseconds.
    EXPECT_NE(a.report.find("; 0 device lost, 0 occluded; process CPU 0.00 s in 1.99 s (0.00 % "
                            "of one core)\n"),
              std::string::npos)
        << a.report;
}

TEST(PacingAnalysis, TheStartUpStaysOutAndMissesSplitRuns) {
    std::vector<std::int64_t> blanks;
    PacingRun run = steady_run(120, blanks);
    // The start-up catches up hard: not judged.
    for (std::size_t j = 0; j < 20; ++j) run.steps[j] = std::int64_t(j) * 3;
    // Frame 19 stands at 19 * 3 = 57, so frame 20 gets 58, a single step, and the catch-up stays
    // wholly outside the judged part.
    for (std::size_t j = 20; j < 120; ++j) run.steps[j] = 57 + std::int64_t(j) - 19;
    // Frame 60 is shown two blanks late and steps three times.
    for (std::size_t j = 60; j < 120; ++j) {
        // Every later frame shifts as well, so the delay is one jump: frame 59 shows at blank 60,
        // frame 60 at 63, frame 61 at 64. Moving frame 60 alone would submit it after frame 61.
        run.submit_ns[j] += 2 * 16'666'667;
        run.return_ns[j] += 2 * 16'666'667;
        run.steps[j] += 2;
    }
    const PacingAnalysis a = analyse_pacing(run, blanks);
    EXPECT_EQ(a.steps_histogram, (std::map<std::int32_t, std::uint64_t>{{1, 99}, {3, 1}}));
    EXPECT_EQ(a.shown_histogram, (std::map<std::int32_t, std::uint64_t>{{1, 99}, {3, 1}}));
    ASSERT_EQ(a.misses.size(), 100u);
    // misses starts at frame 20, so frame 60 has index 40.
    EXPECT_TRUE(a.misses[40]);
    EXPECT_EQ(std::count(a.misses.begin(), a.misses.end(), true), 1);
    // Frames 20..59 (40) and, 8 after the miss, 69..119 (51).
    EXPECT_EQ(a.runs, 2u);
    // Frames 61..68 belong to no run, hence 40 + 51 and not 99.
    EXPECT_EQ(a.frames_in_runs, 91u);
    EXPECT_NE(a.report.find("; 1 misses (a frame over 1 blanks or a catch-up); between them (2 "
                            "runs, 91 frames in runs)"),
              std::string::npos)
        << a.report;

    // The CSV keeps every frame, the start-up too.
    const test::TempDir scratch;  // a folder of its own: test runs may overlap
    // The subfolder is not made here, so write_pacing_files has to create it.
    const auto file = scratch.path() / "tovik_probe_test" / "times.txt";
    testing::internal::CaptureStdout();
    write_pacing_files(file, run, a, blanks);
    const std::string out = testing::internal::GetCapturedStdout();
    auto csv = file;
    // += joins without a separator, giving times.txt.frames.csv beside the first file.
    csv += ".frames.csv";
    EXPECT_EQ(out, "Pacing probe (port-only): present intervals written to " + file.string() +
                       ", the frames to " + csv.string() + "\n");
    std::vector<std::string> lines;
    {
        std::ifstream in(csv);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 121u);
    EXPECT_EQ(lines[0], "frame,submit_ms,return_ms,blank_ms,blanks_shown,steps,sync_interval");
    // Frame 0 has no frame before it to measure from, so its blanks and steps are 0.
    EXPECT_EQ(lines[1], "0,2.000,3.000,16.667,0,0,1");
    EXPECT_EQ(lines[2], "1,18.667,19.667,33.333,1,3,1");
    // Submitted at 62 periods + 2 ms = 1035.333 ms and shown at blank 63, three after frame 59's.
    EXPECT_EQ(lines[61], "60,1035.333,1036.333,1050.000,3,3,1");
    std::string first;
    {
        std::ifstream times(file);
        std::getline(times, first);
    }
    EXPECT_EQ(first.rfind("# frame interval ms (port-only frame pacing, frame_pacer); 100 "
                          "intervals, target 16.667 ms",
                          0),
              0u)
        << first;
    std::filesystem::remove_all(file.parent_path());
}

TEST(PacingAnalysis, SyncIntervalsFromFrame20AndTheBlankWalk) {
    std::vector<std::int64_t> blanks;
    // The list holds 15 frames at most: runs of 60 and 35 both give frames 20..34, a run of 30
    // only 20..29.
    for (std::size_t frames : {60u, 35u, 30u}) {
        PacingRun run = steady_run(frames, blanks);
        for (std::size_t j = 0; j < frames; ++j) run.interval[j] = 1 + j % 2;
        const PacingAnalysis a = analyse_pacing(run, blanks);
        std::string expected = "Pacing probe (port-only): sync intervals from frame 20:";
        for (std::size_t j = 20; j < std::min<std::size_t>(35, frames); ++j)
            expected += j % 2 ? " 2" : " 1";
        EXPECT_EQ(a.sync_intervals, expected);
    }
    // A frame never shows before the previous one plus its interval, and
    // never past the last blank.
    PacingRun run = steady_run(30, blanks);
    // Frame 5 could make blank 6, but frame 4's blank 5 plus 3 gives 8, and frame 6 follows at 9.
    // With 20 blanks the last index is 19, reached by frame 16 and kept by all after it.
    run.interval[5] = 3;
    blanks.resize(20);
    const auto shown = shown_blanks(run, blanks);
    EXPECT_EQ(shown[4], 5u);
    EXPECT_EQ(shown[5], 8u);
    EXPECT_EQ(shown[6], 9u);
    EXPECT_EQ(shown[29], 19u);
}

TEST(VblankTimes, CounterUnitsConvertExactly) {
    struct Case {
        std::int64_t count, frequency;
    };
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    for (const Case& c :
         {Case{0, 10'000'000}, Case{166'666, 10'000'000}, Case{top - 12345, 1'000'000'000},
          Case{top, 3'000'000'000}, Case{top - 1, 999'999'937},
          Case{123'456'789'012'345, 2'405'000'000}, Case{top / 2, 14'318'180}}) {
        // The product can pass 64 bits, so the expected value is worked out in 128. It is rounded
        // down and held at the 64-bit maximum: top at 3'000'000'000 gives top / 3, while top - 1
        // at 999'999'937 goes over and is limited.
        const __int128 exact = static_cast<__int128>(c.count) * 1'000'000'000 / c.frequency;
        const __int128 limited = exact > top ? top : exact;
        EXPECT_EQ(counter_to_nanoseconds(c.count, c.frequency), static_cast<std::int64_t>(limited))
            << c.count << " at " << c.frequency;
    }
    EXPECT_EQ(counter_to_nanoseconds(5, 0), 0);
}

TEST(VblankTimes, SamplesExtendByTheirPeriodUpToTheNextAndTheLimit) {
    VblankLog log;
    log.frequency = 10'000'000;  // 100 ns units
    // The first sample's fourth blank would fall at 149'999'800 ns, half a period before the
    // second sample at 158'333'100, and is left out. The second sample's fourth, at 208'333'200,
    // is past the limit.
    log.samples = {{1'000'000, 166'666}, {1'000'000 + 3 * 166'666 + 83'333, 166'667}};
    const std::vector<std::int64_t> times = log.blank_times(200'000'000);
    EXPECT_EQ(times, (std::vector<std::int64_t>{100'000'000, 116'666'600, 133'333'200, 158'333'100,
                                                174'999'800, 191'666'500}));
    EXPECT_EQ(log.blank_times(99'999'999), std::vector<std::int64_t>{});
    // A sample without a period gives its own blank only.
    log.samples = {{1'000'000, 0}};
    EXPECT_EQ(log.blank_times(1'000'000'000), std::vector<std::int64_t>{100'000'000});
}

TEST(PacingProbe, BadOptionsRaiseBeforeAnyFrame) {
    struct Case {
        double rate;
        std::uint32_t frames;
    };
    for (const Case& c : {Case{9.5, 60}, Case{241, 60}, Case{60, 59}, Case{0, 300}}) {
        PacingProbeOptions options;
        options.rate = c.rate;
        options.frames = c.frames;
        testing::internal::CaptureStdout();
        try {
            run_pacing_probe(options);
            // Not FAIL, which would return from the test with stdout still captured.
            ADD_FAILURE() << "no error for " << c.rate << " Hz, " << c.frames << " frames";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "--pacing-probe needs a rate of 10..240 Hz and at least 60 frames");
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

}  // namespace
}  // namespace tovik
