/*
 * Checks both ends of a play loop's frame pacing: the choice of whether and how to pace, and the
 * report once the loop is over. The clock, the display rate and the output stream are passed in,
 * so no window or real display is needed. The last test fills a pacer's interval log by hand and
 * reads back what finish_play_pacing prints and files.
 */
#include "play_pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "temp_dir.h"

namespace play_pacing_test {
namespace {

using tovik::play::PlayOptions;

// A set option wins over both flags, so false stops pacing even for a visible live run. Left
// empty, a run is paced when it is live or not hidden.
TEST(PlayPacing, PacingIsOnForLiveOrVisibleRunsUnlessTheOptionSays) {
    struct Case {
        bool hidden;
        std::optional<bool> option;
        bool live;
        bool on;
    };
    const Case cases[] = {
        {false, {}, false, true}, {true, {}, true, true},  {true, {}, false, false},
        {true, true, false, true}, {false, false, true, false},
    };
    for (const Case& c : cases) {
        PlayOptions options;
        options.hidden = c.hidden;
        options.frame_pacing = c.option;
        EXPECT_EQ(tovik::play::play_frame_pacing_on(options, c.live), c.on)
            << c.hidden << " " << c.live;
    }
}

// The step of 1/60 s is measured in display refreshes. At 119.88 Hz a frame lasts 119.88 / 60 =
// 1.998 of them, close enough to 2 to lock. At 144 Hz it lasts 2.4, met by intervals of 2,3,2,3,2:
// 12 refreshes in 5 frames. With vsync off, no known rate or the cadence turned off, a timer paces
// instead.
TEST(PlayPacing, PacerTakesItsOptionsAndLocksToTheChosenRefresh) {
    struct Case {
        bool hidden;
        std::optional<double> pacing_refresh;
        std::optional<bool> cadence;
        bool vsync;
        std::string line;
    };
    const std::string step = "Frame pacing (port-only): step 16.6667 ms (60 Hz), ";
    const Case cases[] = {
        // A hidden run never asks the window; the display rate keeps four digits.
        {true, {}, {}, true, step + "vsync on, display 0 Hz, timer-paced\n"},
        {false, {}, {}, true, step + "vsync on, display 119.9 Hz, locked, present interval 2\n"},
        {false, {}, {}, false, step + "vsync off, display 119.9 Hz, timer-paced\n"},
        {true, 144.0, {}, true,
         step + "vsync on, display 144 Hz, cadence of present intervals 2.400 refreshes per frame "
                "(2,3,2,3,2,...)\n"},
        {false, 144.0, false, true, step + "vsync on, display 144 Hz, timer-paced\n"},
    };
    for (const Case& c : cases) {
        PlayOptions options;
        options.hidden = c.hidden;
        options.pacing_refresh = c.pacing_refresh;
        options.frame_cadence = c.cadence;
        options.max_steps = 2;
        int asked = 0;
        std::ostringstream out;
        // Two fixed decimals would print 119.88 and 16.67; the expected 119.9 and 16.6667 show
        // that the pacing line sets its own format.
        out.precision(2);
        out << std::fixed;
        const auto now = tovik::SteadyTime{} + std::chrono::seconds(50);
        const auto pacer = tovik::play::make_play_pacing(
            options, 1.0 / 60, c.vsync, now, [&] { ++asked; return 119.88; }, out);
        EXPECT_EQ(out.str(), c.line);
        EXPECT_EQ(asked, !c.hidden && !c.pacing_refresh ? 1 : 0) << c.line;
        EXPECT_EQ(pacer->max_steps, 2);
        EXPECT_EQ(pacer->last, now);
        // A measured step runs once a loop whatever --max-steps says.
        options.measured_dt = true;
        std::ostringstream again;
        EXPECT_EQ(tovik::play::make_play_pacing(options, 1.0 / 60, c.vsync, now,
                                                [] { return 119.88; }, again)
                      ->max_steps,
                  1);
        // The caller's stream format is restored.
        EXPECT_EQ(out.precision(), 2);
        EXPECT_TRUE(out.flags() & std::ios::fixed);
    }
}

TEST(PlayPacing, PassReportAndFrameTimesFileWithItsPassSuffix) {
    const tovik::test::TempDir scratch;
    PlayOptions options;
    tovik::LoopPacing pacer(1.0 / 60, false, 4);
    pacer.log.intervals = {16.5};
    std::ostringstream quiet;
    tovik::play::finish_play_pacing(pacer, options, 1, quiet);
    // The report's tail holds the wall time, which moves: compare its head.
    const std::string head = "Frame pacing (port-only): 1 intervals, target 16.667 ms, mean 16.500";
    const std::string report = quiet.str();
    EXPECT_EQ(report.rfind(head, 0), 0u) << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1);

    options.frame_times = (scratch.path() / "local" / "times.txt").wstring();
    std::ostringstream out;
    tovik::play::finish_play_pacing(pacer, options, 1, out);
    const auto written = scratch.path() / "local" / "times_pass1.txt";
    const std::string text = out.str();
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    const std::string last = "\nFrame pacing (port-only): frame intervals -> " + written.string() + "\n";
    // Sizes are unsigned, so a text shorter than the expected tail would wrap the subtraction
    // below.
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    std::ifstream in(written);
    std::string comment, interval;
    std::getline(in, comment);
    std::getline(in, interval);
    EXPECT_EQ(interval, "16.5000");
    // The pass number goes before the extension, so pass 1 of times.txt is filed as
    // times_pass1.txt and the plain name is not created.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "local" / "times.txt"));
}

}  // namespace
}  // namespace play_pacing_test
