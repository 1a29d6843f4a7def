#include "frame_pacer.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tovik {
namespace {

using namespace std::chrono_literals;

constexpr double step = 1.0 / 60;

TEST(WholeRefreshMultiple, WithinTwoPercentOfOneToFourTimesTheRate) {
    struct Case {
        double refresh, rate;
        bool whole;
    };
    for (const Case& c :
         {Case{60, 60, true}, Case{59.94, 60, true}, Case{120, 60, true}, Case{180, 60, true},
          Case{240, 60, true}, Case{144, 60, false}, Case{50, 60, false}, Case{300, 60, false},
          Case{0, 60, false}, Case{60, 0, false}, Case{61.3, 60, false}, Case{61.1, 60, true}})
        EXPECT_EQ(is_whole_refresh_multiple(c.refresh, c.rate), c.whole)
            << c.refresh << " on " << c.rate;
}

TEST(LoopPacing, LocksToWholeMultiplesAndStaysTimerPacedOtherwise) {
    struct Case {
        double refresh;
        bool locked;
        int interval;
        const char* text;
    };
    for (const Case& c :
         {Case{60, true, 1, "locked, present interval 1"},
          Case{59.94, true, 1, "locked, present interval 1"},
          Case{120, true, 2, "locked, present interval 2"},
          Case{180, true, 3, "locked, present interval 3"},
          Case{240, true, 4, "locked, present interval 4"}, Case{50, false, 1, "timer-paced"},
          Case{300, false, 1, "timer-paced"}, Case{0, false, 1, "timer-paced"}}) {
        LoopPacing pacer(step, true, 4);
        pacer.lock_to_refresh(c.refresh);
        EXPECT_EQ(pacer.locked(), c.locked) << c.refresh;
        EXPECT_EQ(pacer.present_interval(), c.interval) << c.refresh;
        EXPECT_EQ(pacer.describe(), c.text) << c.refresh;
        EXPECT_EQ(pacer.snap, c.locked) << c.refresh;
        EXPECT_EQ(pacer.refresh_hz(), c.refresh);
    }
    // Without vsync nothing locks and presents go out at once.
    LoopPacing free_running(step, false, 4);
    for (double refresh : {60.0, 144.0, 120.0}) {
        free_running.lock_to_refresh(refresh);
        EXPECT_FALSE(free_running.locked());
        EXPECT_EQ(free_running.present_interval(), 0);
    }
}

// A made-up time for a loop: its sleeps move the time on by what was asked
// plus a late wake-up, as a system timer would, however busy the machine.
struct MadeUpTime {
    SteadyTime now = SteadyTime{} + 100s;
    double late = 0.0005;
    std::vector<double> sleeps;

    void drive(LoopPacing& pacer) {
        pacer.clock = [this] { return now; };
        pacer.sleeper = [this](double seconds) {
            sleeps.push_back(seconds);
            now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(seconds + late));
        };
    }
};

TEST(LoopPacing, CadenceOf144HzRepeats22323) {
    LoopPacing pacer(step, true, 4);
    pacer.lock_to_refresh(144);
    EXPECT_TRUE(pacer.locked());
    EXPECT_EQ(pacer.cadence_numerator, 144000);
    EXPECT_EQ(pacer.cadence_denominator, 60000);
    EXPECT_EQ(pacer.describe(),
              "cadence of present intervals 2.400 refreshes per frame (2,3,2,3,2,...)");
    std::vector<int> intervals{pacer.present_interval()};
    // On a made-up clock whose presents hold each frame for its interval of
    // refreshes, every loop runs exactly one step; only the first, right
    // after the restart, sleeps for its two whole refreshes.
    MadeUpTime time;
    time.late = 0;
    time.drive(pacer);
    pacer.restart(time.now);
    const auto refresh = std::chrono::duration<double>(1.0 / 144);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(pacer.next_frame(), 1);
        intervals.push_back(pacer.present_interval());
        time.now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            refresh * pacer.present_interval());
    }
    ASSERT_EQ(time.sleeps.size(), 1u);
    EXPECT_NEAR(time.sleeps[0], 2.0 / 144, 1e-12);
    EXPECT_EQ(intervals, (std::vector<int>{2, 2, 3, 2, 3, 2, 2, 3, 2, 3}));
    EXPECT_EQ(pacer.snapped, 9u);

    // Locking again to the same cadence keeps the phase and the carry.
    const std::int64_t phase = pacer.cadence_phase;
    pacer.carry = 0.003;
    pacer.lock_to_refresh(144);
    EXPECT_EQ(pacer.cadence_phase, phase);
    EXPECT_EQ(pacer.carry, 0.003);

    // Without the cadence the same display is timer-paced.
    pacer.set_cadence(false);
    EXPECT_FALSE(pacer.locked());
    EXPECT_EQ(pacer.describe(), "timer-paced");
    EXPECT_EQ(pacer.carry, 0.0);  // the cadence ended
}

TEST(LoopPacing, FixedStepSnapsAndDropsALongStall) {
    LoopPacing pacer(step, true, 4);
    pacer.lock_to_refresh(59.94);
    // A stall of half a second runs the most steps and forgets the rest.
    // The frames are read at given times: a loaded machine must not move
    // them out of the snapping window.
    const SteadyTime t0 = std::chrono::steady_clock::now();
    pacer.restart(t0);
    EXPECT_EQ(pacer.next_frame(t0 + 500ms), 4);
    EXPECT_EQ(pacer.carry, 0.0);
    EXPECT_EQ(pacer.steps_histogram[4], 1u);

    // 16.68 ms at 59.94 Hz counts as exactly dt.
    LoopPacing snapping(step, true, 4);
    snapping.lock_to_refresh(59.94);
    snapping.restart(t0);
    EXPECT_EQ(snapping.next_frame(t0 + 16680us), 1);
    EXPECT_EQ(snapping.snapped, 1u);
    EXPECT_NEAR(snapping.carry, 0.0, 1e-12);
    // Beyond 2 % of dt the time is taken as measured and the rest carried.
    EXPECT_EQ(snapping.next_frame(t0 + 16680us + 17200us), 1);
    EXPECT_EQ(snapping.snapped, 1u);
    EXPECT_NEAR(snapping.carry, 0.0172 - step, 1e-9);
}

TEST(LoopPacing, TimerPacedLoopSleepsUntilAStepIsDue) {
    LoopPacing pacer(step, true, 4);
    pacer.lock_to_refresh(0);
    MadeUpTime time;
    time.drive(pacer);
    pacer.restart(time.now - 1ms);
    EXPECT_EQ(pacer.next_frame(), 1);
    ASSERT_EQ(time.sleeps.size(), 1u);
    EXPECT_NEAR(time.sleeps[0], step - 0.001, 1e-9);
    EXPECT_EQ(pacer.timer_waits, 1u);
    EXPECT_NEAR(pacer.slept_seconds, step - 0.001, 1e-9);
    EXPECT_NEAR(pacer.late_ms_max, 0.5, 1e-6);
    EXPECT_NEAR(pacer.carry, 0.0005, 1e-8);     // the late wake-up is owed to the next step
    EXPECT_EQ(pacer.log.intervals.size(), 0u);  // the first record starts the log
    EXPECT_EQ(pacer.next_frame(), 1);
    ASSERT_EQ(time.sleeps.size(), 2u);
    EXPECT_NEAR(time.sleeps[1], step - 0.0005, 1e-8);
    ASSERT_EQ(pacer.log.intervals.size(), 1u);
    // The carry evens out the late wake-up: the interval is dt.
    EXPECT_NEAR(pacer.log.intervals[0], step * 1000, 1e-5);

    // A wake-up a step and a half late runs two steps and carries the rest.
    time.late = 1.5 * step;
    EXPECT_EQ(pacer.next_frame(), 2);
    EXPECT_NEAR(pacer.carry, 0.5 * step, 1e-8);
    EXPECT_EQ(pacer.timer_waits, 3u);
    EXPECT_NEAR(pacer.late_ms_max, 1500 * step, 1e-6);
}

TEST(LoopPacing, TimerPacedLoopGivesUpAfterEightFurtherSleeps) {
    // A sleep that returns at once (the clock stands still): one wait, then
    // eight retries, and only then a loop of no steps.
    LoopPacing pacer(step, false, 4);
    MadeUpTime time;
    time.drive(pacer);
    pacer.sleeper = [&time](double seconds) { time.sleeps.push_back(seconds); };
    pacer.restart(time.now - 1ms);
    EXPECT_EQ(pacer.next_frame(), 0);
    EXPECT_EQ(time.sleeps.size(), 9u);
    EXPECT_EQ(pacer.timer_waits, 9u);
    EXPECT_EQ(pacer.steps_histogram[0], 1u);
    EXPECT_TRUE(pacer.log.intervals.empty());
}

TEST(LoopPacing, OnTheSteadyClockTheLoopDoesNotRunAStepEarly) {
    // Only a lower bound: a loaded machine may run the loop late, never early.
    LoopPacing pacer(step, true, 4);
    pacer.lock_to_refresh(0);
    const auto before = std::chrono::steady_clock::now();
    pacer.restart(before - 1ms);
    EXPECT_GE(pacer.next_frame(), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 15ms);
}

TEST(LoopPacing, ReportOfAPacerThatNeverWaited) {
    LoopPacing pacer(step, false, 2);
    pacer.restart(std::chrono::steady_clock::now());
    const std::string report = pacer.report();
    EXPECT_EQ(report.rfind("0 intervals, target 16.667 ms, mean 0.000 ms, stddev 0.000 ms, min "
                           "0.000 ms, max 0.000 ms, p99 0.000 ms, max jitter 0.000 ms, 0 over 1.5 "
                           "x target; steps per loop 0:0 1:0 2:0; 0 intervals snapped to dt; vsync "
                           "off, refresh 0.00 Hz, timer-paced; slept 0.00 s in 0 timer waits (woke "
                           "0.000 ms late on average, 0.000 ms at most); process CPU ",
                           0),
              0u)
        << report;
    EXPECT_NE(report.find(" % of one core)"), std::string::npos) << report;
}

TEST(FrameIntervalLog, SummaryAndItsText) {
    FrameIntervalLog log;
    const auto t = std::chrono::steady_clock::time_point{} + 10s;
    log.record(t);
    EXPECT_TRUE(log.intervals.empty());
    log.record(t + 20ms);
    IntervalStats one = log.summary(16.0);
    EXPECT_EQ(one.count, 1u);
    EXPECT_DOUBLE_EQ(one.mean, 20.0);
    EXPECT_DOUBLE_EQ(one.p99, 20.0);
    EXPECT_DOUBLE_EQ(one.min, 20.0);
    EXPECT_DOUBLE_EQ(one.max, 20.0);
    EXPECT_DOUBLE_EQ(one.stddev, 0.0);
    EXPECT_DOUBLE_EQ(one.max_jitter, 4.0);
    EXPECT_EQ(one.over, 0u);

    log.intervals.clear();
    for (int i = 1; i <= 100; ++i) log.intervals.push_back(i);
    const IntervalStats s = log.summary(40.0);
    EXPECT_EQ(s.count, 100u);
    EXPECT_DOUBLE_EQ(s.p99, 99.0);  // index ceil(99) - 1
    EXPECT_DOUBLE_EQ(s.mean, 50.5);
    EXPECT_NEAR(s.stddev, 28.866070, 1e-6);
    EXPECT_DOUBLE_EQ(s.max_jitter, 60.0);
    EXPECT_EQ(s.over, 40u);  // 61..100
    EXPECT_EQ(format_interval_stats(s, 40.0),
              "100 intervals, target 40.000 ms, mean 50.500 ms, stddev 28.866 ms, min 1.000 ms, "
              "max 100.000 ms, p99 99.000 ms, max jitter 60.000 ms, 40 over 1.5 x target");
    EXPECT_EQ(format_interval_stats(FrameIntervalLog{}.summary(16.667), 16.667),
              "0 intervals, target 16.667 ms, mean 0.000 ms, stddev 0.000 ms, min 0.000 ms, max "
              "0.000 ms, p99 0.000 ms, max jitter 0.000 ms, 0 over 1.5 x target");
}

TEST(FrameIntervalLog, WritesItsFileAndReportsFailures) {
    const test::TempDir scratch;  // a folder of its own: test runs may overlap
    const auto dir = scratch.path() / "tovik_pacing_test";
    FrameIntervalLog log;
    log.intervals = {16.5, 17.25};
    const auto path = dir / "deep" / "times.txt";
    log.write_file(path, 16.0);
    std::stringstream text;
    {
        std::ifstream in(path, std::ios::binary);
        text << in.rdbuf();
    }
    EXPECT_EQ(text.str(),
              "# frame interval ms (port-only frame pacing, frame_pacer); 2 intervals, target "
              "16.000 ms, mean 16.875 ms, stddev 0.375 ms, min 16.500 ms, max 17.250 ms, p99 "
              "17.250 ms, max jitter 1.250 ms, 0 over 1.5 x target\n16.5000\n17.2500\n");
    // A folder where the file should be.
    try {
        log.write_file(dir / "deep", 16.0);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot write frame times " + (dir / "deep").string());
    }
}

TEST(WaitableTimer, WaitsAtLeastItsTimeAndNothingForZero) {
    WaitableTimer timer;
    auto before = std::chrono::steady_clock::now();
    // Waits of no time return at once; a wait read as its magnitude, or as a
    // huge unsigned count, would last half a minute or for ever. The bound
    // is far above what a descheduled thread loses.
    timer.sleep(0);
    timer.sleep(-1);
    timer.sleep(-30);
    timer.sleep_until(before - 30s);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 15s);
    before = std::chrono::steady_clock::now();
    timer.sleep(0.012);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 12ms);
    before = std::chrono::steady_clock::now();
    timer.sleep_until(before + 5ms);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 5ms);
    EXPECT_GE(process_cpu_seconds(), 0.0);
}

// The game thread's clock leaves out what other threads spend: the profile's
// logic column reads the logic's own cost while a worker or the driver's
// rasteriser runs beside it. The worker spins until its own clock has moved
// 50 ms while this thread waits; the process's clock moves with it. The two
// clocks are read at their own ticks (Wine charges the process its threads'
// time a 10 ms tick apart, and 0.15 - 0.10 is a hair under 0.05 in doubles),
// so the process is held to half the worker's time: a process clock that
// left the worker out would read nothing. (A clock that never moves ends the
// spin at a far bound instead of hanging.)
TEST(ThreadCpuClock, CountsTheCallingThreadOnly) {
    const double mine = thread_cpu_seconds();
    const double process = process_cpu_seconds();
    double worker = 0.0;
    std::thread spin([&worker] {
        const double start = thread_cpu_seconds();
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        volatile std::uint64_t sink = 0;
        while (thread_cpu_seconds() - start < 0.05 && std::chrono::steady_clock::now() < bound)
            sink = sink + 1;
        worker = thread_cpu_seconds() - start;
    });
    spin.join();
    EXPECT_GE(worker, 0.05);
    EXPECT_GE(process_cpu_seconds() - process, 0.5 * worker);
    EXPECT_LT(thread_cpu_seconds() - mine, 0.025);
}

}  // namespace
}  // namespace tovik
