/*
 * Checks how a movie's audio window gathers its counts and how the report turns them into one log
 * line. A shared helper fills a window with known PCM and submit calls; one test reads the totals
 * back, the other compares report texts. The report sets a device snapshot kept in the window
 * against the device's current stats and prints the differences. When stage stats are passed,
 * their counts stand in place of the window's own.
 */
#include "frontend_movie_audio.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace frontend_movie_audio_test {

using tovik::MovieAudioWindow;
using tovik::movie_audio_report;
using tovik::audio::DeviceStats;
using tovik::movie::MovieAudioStageStats;

// add_pcm takes single samples, two to a stereo frame: 1600 and 9600 make 800 + 4800 = 5600
// frames. The second submit has the longer time but the smaller queue, so the two peaks come from
// different calls.
MovieAudioWindow counted_window() {
    MovieAudioWindow w;
    w.name = "INTRO";
    w.opened = 10;
    w.add_pcm(1600);  // 800 stereo frames
    w.add_pcm(9600);
    w.add_submit(0.25, 2400);
    w.add_submit(1.5, 960);
    return w;
}

TEST(FrontendMovieAudio, TheWindowCountsStereoFramesAndKeepsTheLargestAndThePeaks) {
    const MovieAudioWindow w = counted_window();
    EXPECT_EQ(w.pcm_calls, 2U);
    EXPECT_EQ(w.pcm_frames, 5600U);
    EXPECT_EQ(w.largest_chunk, 4800U);
    EXPECT_EQ(w.submit_calls, 2U);
    EXPECT_DOUBLE_EQ(w.submit_total_ms, 1.75);
    EXPECT_DOUBLE_EQ(w.submit_max_ms, 1.5);
    EXPECT_EQ(w.queue_peak, 2400U);
    EXPECT_TRUE(w.open());
    EXPECT_FALSE(MovieAudioWindow{}.open());
}

TEST(FrontendMovieAudio, ReportLines) {
    MovieAudioStageStats stage{.push_calls = 7,
                               .pushed_frames = 70000,
                               .submit_calls = 140,
                               .submitted_frames = 0,
                               .priming_frames = 0,
                               .skipped_frames = 300,
                               .largest_push = 512,
                               .device_queue_peak = 9600,
                               .submit_time_total = 3.25,
                               .submit_time_max = 0.5};
    // Nonzero starting counts show that the report prints differences: underruns 3 - 1 = +2,
    // silence 580 - 100 = +480, dropped 5 - 5 = +0.
    const DeviceStats then{.underruns = 1, .silence_frames = 100, .frames_dropped = 5};
    const DeviceStats now{.underruns = 3, .silence_frames = 580, .frames_dropped = 5, .losses = 1};
    DeviceStats muted_now = now;
    muted_now.silenced = true;

    // Times follow from 48 frames per millisecond: 4800 frames are 100.0 ms, the stage's 512 are
    // 10.7 ms, and queue peaks of 2400 and 9600 are 50.0 and 200.0 ms.
    const std::string own =
        "Front end: movie audio (port-only A/B) INTRO frames 10..90: PCM 5600 frames in 2 calls, max chunk 4800 "
        "frames (100.0 ms); submit 2 calls, 1.75 ms total, 1.50 ms max";
    const std::string staged =
        "Front end: movie audio (port-only A/B) INTRO frames 10..90: PCM 70000 frames in 7 calls, max chunk 512 "
        "frames (10.7 ms); submit 140 calls, 3.25 ms total, 0.50 ms max; skipped movie PCM 300 frames";
    const std::string device = "; device underruns +2, silent +480 frames, dropped +0 frames, losses +1, queue peak ";
    struct Case {
        const char* what;
        bool snapshot;
        std::optional<MovieAudioStageStats> stage;
        std::optional<DeviceStats> now;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"no output", false, std::nullopt, std::nullopt, own + "; no output device stats"},
        {"an output but no snapshot", false, std::nullopt, now, own + "; no output device stats"},
        {"a snapshot but the output gone", true, std::nullopt, std::nullopt, own + "; no output device stats"},
        {"the window's own counts", true, std::nullopt, now, own + device + "50.0 ms"},
        {"the stage's counts and its larger peak", true, stage, now, staged + device + "200.0 ms"},
        {"muted now", true, std::nullopt, muted_now, own + device + "50.0 ms, background muted during report"},
    };
    for (const Case& c : cases) {
        MovieAudioWindow w = counted_window();
        // Filled in even where the flag is false, so that case shows that snapshot_valid decides
        // and not the contents.
        w.snapshot = then;
        w.snapshot_valid = c.snapshot;
        EXPECT_EQ(movie_audio_report(w, 90, c.stage, c.now), c.line) << c.what;
    }
    // Priming silence shows only when there was some; a snapshot taken while
    // muted says so too.
    stage.skipped_frames = 0;
    stage.priming_frames = 1024;
    MovieAudioWindow w = counted_window();
    // The other snapshot counts stay zero, hence "underruns +3" below instead of +2. The current
    // stats aren't muted, so the closing note comes from the snapshot alone.
    w.snapshot.silenced = true;
    w.snapshot_valid = true;
    const std::string line = movie_audio_report(w, 90, stage, now);
    // The search text runs from "max" straight into the priming part, which proves that zero
    // skipped frames leave no text between them.
    EXPECT_NE(line.find("max; short-clip priming silence 1024 frames; device underruns +3"), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(", background muted during report")) << line;
}

}  // namespace frontend_movie_audio_test
