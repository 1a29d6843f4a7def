#pragma once
// Plays a one-second fixture movie through a real audio device at the front
// end's cadence and checks each new picture against the audio clock.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "audio_device.h"
#include "movie_audio_stage.h"
#include "paced_mvx_movie.h"
#include "paced_test_movies.h"

namespace tovik::test {

// The device's own clock stands still for these tests: an output thread that
// a loaded machine runs late is no stall or loss here (those have tests of
// their own); the sound is still paced by what the output takes.
inline audio::DeviceBackend still_clock_backend() {
    return {{}, [] { return 0.0; }, {}};
}

inline void play_through_real_device(audio::Device& device) {
    const int count = 30;
    const Bytes file = write_mvx(pictures(count), audio_stream(sound(48000), 48000), 200);
    movie::MovieAudioStage stage(device);
    movie::PacedMvxMovie movie(movie_over(file, 32768), &stage);
    MovieFrame frame;
    int64_t last = -1;
    int ticks = 0;
    auto due = [&] { return double(stage.played_frames()) * 30000.0 / 1001.0 / 48000.0; };
    for (;;) {
        const double due_before = due();
        const bool drained_before = stage.drained();
        if (!movie.next_frame(frame)) {
            break;
        }
        if (!movie.frame_repeated()) {
            const int64_t shown = picture_of(frame);
            EXPECT_GT(shown, last);
            if (shown > 0 && !drained_before) {
                // The picture due by the sound played: never early, and late
                // by less than one picture (this loop's cadence is 29.97 a
                // second). A loop that a loaded machine ran late finds more
                // than that due: then the movie catches up by the most
                // pictures one call decodes, 4.
                const double due_after = due();
                EXPECT_LE(double(shown), due_after + 1e-9) << "picture " << shown;
                if (shown - last < 4) {
                    EXPECT_GE(double(shown), due_before - 1.0) << "picture " << shown;
                }
            }
            last = shown;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(33367));
        ASSERT_LT(++ticks, 600) << "the movie never ended";
    }
    EXPECT_EQ(last, count - 1);
    EXPECT_FALSE(stage.failed());
    const movie::MovieAudioStageStats stats = stage.stats();
    EXPECT_EQ(stats.pushed_frames, 48000u);
    EXPECT_EQ(stats.submitted_frames, 48000u);
    stage.stop();
}

}  // namespace tovik::test
