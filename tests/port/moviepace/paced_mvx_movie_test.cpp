// The paced MVX movie against a sink the test drives: which picture each call
// shows as the audio clock moves, holding and skipping, unpaced playback when
// the sound cannot be staged, and the end of the movie.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "paced_mvx_movie.h"
#include "paced_test_movies.h"

namespace {

using namespace tovik::movie;
using namespace tovik::test;

// A sink whose clock and states the test sets.
class FakeSink : public MovieAudioSink {
public:
    void push_samples(std::vector<int16_t>&& samples) override {
        pushed.insert(pushed.end(), samples.begin(), samples.end());
    }
    void start() override { ++starts; }
    void finish() override { ++finishes; }
    uint64_t queued_frames() override { return queued; }
    uint64_t played_frames() override { return played; }
    bool started() override { return is_started; }
    bool drained() override { return is_drained; }
    bool failed() override { return is_failed; }

    std::vector<int16_t> pushed;
    int starts = 0;
    int finishes = 0;
    uint64_t queued = 0;
    uint64_t played = 0;
    bool is_started = false;
    bool is_drained = false;
    bool is_failed = false;
};

// Plays to the end one call at a time: the pictures shown, -1 for a hold.
std::vector<int64_t> play_unpaced(PacedMvxMovie& movie) {
    std::vector<int64_t> shown;
    MovieFrame frame;
    while (movie.next_frame(frame)) {
        shown.push_back(movie.frame_repeated() ? -1 : picture_of(frame));
        if (shown.size() > 1000) {
            break;
        }
    }
    return shown;
}

std::vector<int64_t> count_up(int n) {
    std::vector<int64_t> v(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        v[size_t(i)] = i;
    }
    return v;
}

TEST(PacedMvxMovie, LateSoundHeaderPlaysUnpacedAndHandsTheSoundBack) {
    const std::vector<int16_t> samples = sound(2000);
    // All the video first, then the sound: the first picture comes before
    // the SShd header. Small chunks keep read-ahead from reaching it.
    Bytes file = tovik::test::write_mvx(pictures(20), {}, 40, 0, false);
    const Bytes tail = tovik::test::write_mvx({}, audio_stream(samples, 48000), 200);
    file.insert(file.end(), tail.begin(), tail.end());
    FakeSink sink;
    PacedMvxMovie movie(movie_over(file, 16), &sink);
    int rate = 0;
    int channels = 0;
    EXPECT_FALSE(movie.audio_format(rate, channels));
    EXPECT_EQ(play_unpaced(movie), count_up(20));
    EXPECT_TRUE(sink.pushed.empty());
    std::vector<int16_t> got;
    movie.take_audio(got);
    EXPECT_EQ(got, samples);
    EXPECT_TRUE(movie.audio_format(rate, channels));
    EXPECT_EQ(sink.finishes, 1);
}

TEST(PacedMvxMovie, SoundAt44100IsNotStaged) {
    const std::vector<int16_t> samples = sound(3000);
    const Bytes file = tovik::test::write_mvx(pictures(12), audio_stream(samples, 44100), 100);
    FakeSink sink;
    PacedMvxMovie movie(movie_over(file, 256), &sink);
    EXPECT_EQ(play_unpaced(movie), count_up(12));
    EXPECT_TRUE(sink.pushed.empty());
    std::vector<int16_t> got;
    movie.take_audio(got);
    EXPECT_EQ(got, samples);
}

TEST(PacedMvxMovie, PicturesFollowTheAudioClock) {
    const std::vector<int16_t> samples = sound(9000);
    const Bytes file = tovik::test::write_mvx(pictures(16), audio_stream(samples, 48000), 60);
    FakeSink sink;
    PacedMvxMovie movie(movie_over(file, 128), &sink);
    MovieFrame frame;
    auto call = [&] {
        const bool ok = movie.next_frame(frame);
        return ok ? (movie.frame_repeated() ? -1 : picture_of(frame)) : -2;
    };
    EXPECT_EQ(call(), 0);  // the first picture at once
    EXPECT_EQ(sink.starts, 0);
    EXPECT_EQ(call(), -1);  // the sink has not submitted yet
    EXPECT_EQ(sink.starts, 1);
    EXPECT_EQ(picture_of(frame), 0);
    sink.is_started = true;
    struct Step {
        uint64_t played;
        int64_t shown;
    };
    const Step steps[] = {
        {0, -1},    {1601, -1},  {1602, 1},   {1602, -1},
        {16017, 5},  // target 10: at most 4 pictures decoded a call
        {16017, 9}, {16017, 10}, {16017, -1}, {17619, 11},
    };
    for (const Step& s : steps) {
        sink.played = s.played;
        EXPECT_EQ(call(), s.shown) << "played " << s.played;
    }
    // Once the sound has drained, one new picture a call.
    sink.is_drained = true;
    for (int64_t p = 12; p < 16; ++p) {
        EXPECT_EQ(call(), p);
    }
    // The call that finds the end shows the last picture again, as a hold.
    EXPECT_EQ(call(), -1);
    EXPECT_EQ(picture_of(frame), 15);
    EXPECT_EQ(call(), -2);
    EXPECT_EQ(sink.finishes, 1);
    // The staged sound reached the sink, none was left for the owner.
    std::vector<int16_t> got;
    movie.take_audio(got);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(sink.pushed, samples);
}

TEST(PacedMvxMovie, HoldsTheLastPictureWhileTheSoundDrains) {
    const Bytes file = tovik::test::write_mvx(pictures(3), audio_stream(sound(4000), 48000), 60);
    FakeSink sink;
    PacedMvxMovie movie(movie_over(file, 4096), &sink);
    MovieFrame frame;
    ASSERT_TRUE(movie.next_frame(frame));
    sink.is_started = true;
    sink.played = 48000;  // far ahead of the pictures
    ASSERT_TRUE(movie.next_frame(frame));
    EXPECT_EQ(picture_of(frame), 2);
    ASSERT_TRUE(movie.next_frame(frame));  // the movie ends here
    EXPECT_TRUE(movie.frame_repeated());
    EXPECT_EQ(picture_of(frame), 2);
    ASSERT_TRUE(movie.next_frame(frame));
    EXPECT_TRUE(movie.frame_repeated());
    sink.is_drained = true;
    EXPECT_FALSE(movie.next_frame(frame));
    EXPECT_EQ(sink.finishes, 1);
}

TEST(PacedMvxMovie, AFailedSinkStopsThePacing) {
    const std::vector<int16_t> samples = sound(6000);
    const Bytes file = tovik::test::write_mvx(pictures(10), audio_stream(samples, 48000), 60);
    FakeSink sink;
    PacedMvxMovie movie(movie_over(file, 128), &sink);
    MovieFrame frame;
    ASSERT_TRUE(movie.next_frame(frame));
    sink.is_started = true;
    ASSERT_TRUE(movie.next_frame(frame));
    EXPECT_TRUE(movie.frame_repeated());
    sink.is_failed = true;
    std::vector<int64_t> shown = play_unpaced(movie);
    EXPECT_EQ(shown, std::vector<int64_t>({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The sound read after the failure went to the owner instead.
    std::vector<int16_t> got;
    movie.take_audio(got);
    std::vector<int16_t> all = sink.pushed;
    all.insert(all.end(), got.begin(), got.end());
    EXPECT_EQ(all, samples);
}

}  // namespace
