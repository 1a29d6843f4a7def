// The decode-ahead reader of common video files over a fake platform decoder:
// opening and its refusals, one time line from the first picture, sound
// padded or cut to meet it and converted to 48 kHz stereo, decoder failures
// and stopping while the thread waits.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "fake_platform_decoder.h"
#include "mod_platform_reader.h"

namespace {

using tovik::mods::PlatformReader;
using tovik::mods::resample_to_48k;
using tovik::mods::SoundTo48k;
using tovik::movie::MovieFrame;
using tovik::movie::PlatformMovieBackend;
using tovik::test::FakeMovieRecord;
using tovik::test::FakeMovieScript;
using tovik::test::FakeSoundBlock;

// The record is shared, so a test that keeps its pointer can still read the counts and thread ids
// after the reader and its decoder are gone.
std::shared_ptr<FakeMovieRecord> new_record() {
    return std::make_shared<FakeMovieRecord>();
}

// Gives the text of the std::runtime_error the constructor throws, or an empty string when opening
// works. The reader lives only inside the try block, so it is destroyed before this returns and
// callers can then look at what their record says about the decoder.
std::string open_error(const PlatformMovieBackend& backend) {
    try {
        PlatformReader reader(backend, tovik::test::empty_movie_file("clip.mp4"), 4);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(PlatformReader, OpensPicturesUpTo1920x1152) {
    struct Case {
        int width, height;
        std::string error;
    };
    // Both limits are inclusive, and each refused size breaks one bound alone: 1921 by width, 1153
    // by height. A zero width is refused with the same text as one that is too large.
    const Case cases[] = {
        {1920, 1152, ""},
        {1921, 1080, "its pictures are 1921x1080, past the 1920x1152 the front end shows"},
        {1280, 1153, "its pictures are 1280x1153, past the 1920x1152 the front end shows"},
        {0, 480, "its pictures are 0x480, past the 1920x1152 the front end shows"},
    };
    for (const Case& c : cases) {
        FakeMovieScript script;
        script.info = tovik::test::fake_info(c.width, c.height);
        script.picture_times = {0.0};
        auto record = new_record();
        EXPECT_EQ(open_error(tovik::test::fake_backend(script, record)), c.error)
            << c.width << "x" << c.height;
        // A refused file's decoder is gone, destroyed where it was made.
        EXPECT_EQ(record->live, 0);
        EXPECT_EQ(record->made_on, record->destroyed_on);
        // The reader was constructed on this thread, so a different id shows that the decoder is
        // opened on another one. Together with the equality above, that thread must also be the
        // one to destroy it.
        EXPECT_NE(record->made_on, std::this_thread::get_id());
    }
}

TEST(PlatformReader, OpenFailuresNameTheirReason) {
    FakeMovieScript script;
    script.info = tovik::test::fake_info(64, 48);
    // Has a name but no open function, which is a case of its own. The other backends are copied
    // from it before their open is set, so they differ only in how opening fails.
    PlatformMovieBackend empty;
    empty.name = "Fake Decoder";
    PlatformMovieBackend nothing = empty;
    // Returns a null decoder instead of throwing.
    nothing.open = [](tovik::movie::MovieFile) {
        return std::unique_ptr<tovik::movie::PlatformMovieDecoder>();
    };
    PlatformMovieBackend throwing = empty;
    throwing.open =
        [](tovik::movie::MovieFile) -> std::unique_ptr<tovik::movie::PlatformMovieDecoder> {
        throw std::runtime_error("no picture stream");
    };
    PlatformMovieBackend silent = empty;
    silent.open =
        [](tovik::movie::MovieFile) -> std::unique_ptr<tovik::movie::PlatformMovieDecoder> {
        throw std::runtime_error("");
    };
    // The first two reasons are built from the backend's name, and a thrown text passes through
    // unchanged. A thrown empty text has to be replaced, because open_error would otherwise return
    // the same empty string as for a file that opened.
    EXPECT_EQ(open_error(empty), "Fake Decoder opens nothing");
    EXPECT_EQ(open_error(nothing), "Fake Decoder did not open it");
    EXPECT_EQ(open_error(throwing), "no picture stream");
    EXPECT_EQ(open_error(silent), "it could not be opened");
}

TEST(PlatformReader, PictureTimesCountFromTheFirstPicture) {
    FakeMovieScript script;
    script.info = tovik::test::fake_info(64, 48);
    // The first time becomes zero and is taken off the later ones: 5.0, 5.04 and 5.08 come out as
    // 0, 0.04 and 0.08.
    script.picture_times = {5.0, 5.04, 5.08};
    auto record = new_record();
    PlatformReader reader(tovik::test::fake_backend(script, record),
                          tovik::test::empty_movie_file("Intro.MOV"), 4);
    EXPECT_EQ(reader.backend_name(), "Fake Decoder");
    EXPECT_EQ(reader.info().width, 64);
    EXPECT_EQ(record->opened_name, "Intro.MOV");
    MovieFrame frame;
    // Starts at a value no picture is expected to have, so a pop_frame that left the time
    // unwritten would fail on the first round.
    double t = -1;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(reader.pop_frame(frame, t));
        // Compared with a tolerance because 5.04 - 5.0 is not exactly 0.04 in binary floating
        // point.
        EXPECT_NEAR(t, 0.04 * i, 1e-9);
        EXPECT_EQ(frame.y[0], i);
    }
    EXPECT_FALSE(reader.pop_frame(frame, t));
    // An empty text after pop_frame returns false is what tells a normal end from a decoder
    // failure.
    EXPECT_EQ(reader.error_text(), "");
    // Pictures only: no sound is produced, and asking does not wait.
    std::vector<std::int16_t> out;
    EXPECT_EQ(reader.take_sound(0, 4800, out), 0u);
    EXPECT_EQ(reader.info().sound_rate, 0u);
}

// The whole sound a reader hands out, asked for in pieces of 1,000 frames.
std::vector<std::int16_t> all_sound(PlatformReader& reader) {
    std::vector<std::int16_t> out;
    std::uint64_t from = 0;
    for (;;) {
        const std::uint64_t got = reader.take_sound(from, from + 1000, out);
        if (got == 0) {
            return out;
        }
        from += got;
    }
}

TEST(PlatformReader, SoundIsPaddedOrCutToMeetTheFirstPicture) {
    struct Case {
        std::uint32_t rate;
        double sound_time;  // the first picture is at 2.0
        // Counted in output frames at 48 kHz: 0.1 s late gives 0.1 * 48000 = 4800.
        std::size_t silent_frames;
        // Counted in frames at the source's own rate: 0.1 s early drops 4800 frames at 48 kHz but
        // 2400 at 24 kHz.
        int first_source_frame;
    };
    const Case cases[] = {
        {48000, 2.1, 4800, 0},  // 0.1 s late
        {48000, 1.9, 0, 4800},  // 0.1 s early: loses 0.1 s of source
        {24000, 1.9, 0, 2400},  // counted at the source's rate
        {48000, 2.0, 0, 0},
    };
    for (const Case& c : cases) {
        FakeMovieScript script;
        script.info = tovik::test::fake_info(64, 48);
        script.info.sound_rate = c.rate;
        script.info.sound_channels = 2;
        script.picture_times = {2.0, 2.04};
        const std::vector<std::int16_t> source = tovik::test::ramp(c.rate, 2, 3);
        // One second of sound in two blocks of half a second. The second is stamped 0.5 s after
        // the first, so they meet without a gap, and the split at c.rate samples falls between two
        // stereo frames.
        script.sound = {
            FakeSoundBlock{{source.begin(), source.begin() + source.size() / 2}, c.sound_time},
            FakeSoundBlock{{source.begin() + source.size() / 2, source.end()}, c.sound_time + 0.5}};
        PlatformReader reader(tovik::test::fake_backend(script, new_record()),
                              tovik::test::empty_movie_file("a.mp4"), 4);
        const std::vector<std::int16_t> out = all_sound(reader);
        const std::string label = std::to_string(c.rate) + " at " + std::to_string(c.sound_time);
        // Two whole frames must follow the silence, since the checks below index past it.
        ASSERT_GT(out.size(), c.silent_frames * 2 + 4) << label;
        for (std::size_t i = 0; i < c.silent_frames * 2; ++i) {
            ASSERT_EQ(out[i], 0) << label << " sample " << i;
        }
        // The first frame after the silence is the first kept source frame,
        // and the next output frame lies 48000 / rate source frames later
        // (interpolated half way for 24 kHz).
        const std::size_t at = c.silent_frames * 2;
        EXPECT_EQ(out[at], source[c.first_source_frame * 2]) << label;
        EXPECT_EQ(out[at + 1], source[c.first_source_frame * 2 + 1]) << label;
        const double next =
            c.rate == 48000
                ? source[(c.first_source_frame + 1) * 2]
                : (source[c.first_source_frame * 2] + source[(c.first_source_frame + 1) * 2]) / 2.0;
        EXPECT_EQ(out[at + 2], static_cast<std::int16_t>(std::lround(next))) << label;
        // For 24 kHz starting 0.1 s early, 24000 - 2400 = 21600 source frames are kept and become
        // 43200 output frames. For 48 kHz starting late, 4800 silent frames precede all 48000,
        // giving 52800.
        const std::size_t kept = c.rate - static_cast<std::size_t>(c.first_source_frame);
        EXPECT_EQ(out.size() / 2, c.silent_frames + kept * 48000 / c.rate) << label;
    }
}

TEST(PlatformReader, MonoAt44100BecomesEqualStereoAt48000) {
    FakeMovieScript script;
    script.info = tovik::test::fake_info(64, 48);
    script.info.sound_rate = 44100;
    script.info.sound_channels = 1;
    script.picture_times = {0.0};
    std::vector<std::int16_t> source;
    for (int i = 0; i < 44100; ++i) {
        source.push_back(static_cast<std::int16_t>(std::lround(20000 * std::sin(i * 0.01))));
    }
    // Blocks of odd sizes, so conversion crosses block ends.
    for (std::size_t at = 0, n = 0; at < source.size(); at += 3001, ++n) {
        const std::size_t end = std::min(source.size(), at + 3001);
        // Each block's time comes from its first sample's index, so neighbours join exactly. The
        // last block is shorter, with 2086 samples after fourteen of 3001.
        script.sound.push_back(
            FakeSoundBlock{{source.begin() + at, source.begin() + end}, at / 44100.0});
    }
    PlatformReader reader(tovik::test::fake_backend(script, new_record()),
                          tovik::test::empty_movie_file("a.m4v"), 4);
    const std::vector<std::int16_t> out = all_sound(reader);
    ASSERT_EQ(out.size() / 2, 48000u);
    for (std::size_t k = 0; k < out.size() / 2; ++k) {
        ASSERT_EQ(out[2 * k], out[2 * k + 1]) << k;
        // Source position in 48000ths of a frame, kept in integers so that no rounding error
        // builds up. For k = 2, p is 88200, which gives source frame 1 and a fraction of 40200 /
        // 48000 = 0.8375.
        const std::uint64_t p = k * 44100;
        const std::size_t i = p / 48000;
        const float f = static_cast<float>(p % 48000) / 48000.0f;
        const float x = source[i];
        // The last output, k = 47999, falls just past source frame 44099. That frame has no
        // successor, so its value is held.
        const float y = i + 1 < source.size() ? source[i + 1] : x;
        // The comparison is exact, so this repeats the interpolation in float. Doing either side
        // in double could round a sample near a half the other way.
        ASSERT_EQ(out[2 * k], static_cast<std::int16_t>(std::lroundf(x + (y - x) * f))) << k;
    }
}

TEST(PlatformReader, ADecoderFailingAtItsThirdPictureEndsAfterTwo) {
    FakeMovieScript script;
    script.info = tovik::test::fake_info(64, 48);
    script.picture_times = {0.0, 0.04, 0.08, 0.12};
    // Counted from zero, so 2 is the third picture. The two read before it must still be handed
    // out, and the error shows only once they are taken.
    script.fail_at_picture = 2;
    script.error_text = "reading a picture failed (HRESULT 80004005)";
    PlatformReader reader(tovik::test::fake_backend(script, new_record()),
                          tovik::test::empty_movie_file("a.mp4"), 4);
    MovieFrame frame;
    double t = 0;
    EXPECT_TRUE(reader.pop_frame(frame, t));
    EXPECT_TRUE(reader.pop_frame(frame, t));
    EXPECT_FALSE(reader.pop_frame(frame, t));
    EXPECT_EQ(reader.error_text(), "reading a picture failed (HRESULT 80004005)");
}

TEST(PlatformReader, DestructionWakesTheThreadWaitingForRoom) {
    FakeMovieScript script;
    script.info = tovik::test::fake_info(64, 48);
    // The pictures never run out and the test pops none, so only the reader's destructor can end
    // the thread's wait for room.
    script.endless = true;
    auto record = new_record();
    {
        PlatformReader reader(tovik::test::fake_backend(script, record),
                              tovik::test::empty_movie_file("a.mp4"), 2);
        // Waits until the queue is full and the thread sleeps for room.
        tovik::test::eventually([&] { return record->pictures_read >= 2; });
        ASSERT_EQ(record->pictures_read, 2);
        // Gives a thread that ignored the bound time to read a third picture; checking at once
        // could pass by luck.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(record->pictures_read, 2);  // no more than the bound
    }
    // Checked straight after the scope closes, so the destructor may return only once the decoder
    // is destroyed.
    EXPECT_EQ(record->live, 0);
    EXPECT_EQ(record->made_on, record->destroyed_on);
    EXPECT_NE(record->destroyed_on, std::this_thread::get_id());
}

TEST(PlatformReader, TakeSoundOfAnEmptyRangeDoesNotWait) {
    FakeMovieScript script;
    script.info = tovik::test::fake_info(64, 48);
    script.info.sound_rate = 48000;
    script.info.sound_channels = 2;
    script.endless = true;  // sound is never asked past what the pictures need
    PlatformReader reader(tovik::test::fake_backend(script, new_record()),
                          tovik::test::empty_movie_file("a.mp4"), 4);
    std::vector<std::int16_t> out;
    EXPECT_EQ(reader.take_sound(100, 100, out), 0u);
    // An end before the start counts as an empty range too.
    EXPECT_EQ(reader.take_sound(100, 50, out), 0u);
    EXPECT_TRUE(out.empty());
}

TEST(ResampleTo48k, HoldsTheLastFrameUntilItsSuccessorOrTheEnd) {
    SoundTo48k state;
    state.rate = 24000;
    // Interleaved left and right samples, three frames in all. At 24 kHz each output frame
    // advances half a source frame.
    state.frames = {0, 0, 100, -100, 200, -200};
    std::vector<std::int16_t> out;
    resample_to_48k(state, out);
    // Frames 0 and 1 give outputs 0..3 (at 0, 0.5, 1, 1.5); frame 2 waits.
    EXPECT_EQ(out, (std::vector<std::int16_t>{0, 0, 50, -50, 100, -100, 150, -150}));
    // With no successor to come, frame 2 is blended with itself, so the outputs at positions 2 and
    // 2.5 are both 200, -200. The call replaces what out held, unlike take_sound, which appends.
    state.source_ended = true;
    resample_to_48k(state, out);
    EXPECT_EQ(out, (std::vector<std::int16_t>{200, -200, 200, -200}));
    resample_to_48k(state, out);
    EXPECT_TRUE(out.empty());
}

TEST(ResampleTo48k, ClampsAndDropsConsumedFrames) {
    SoundTo48k state;
    state.rate = 48000;
    // Source samples are floats, so they can lie beyond the 16-bit range and are clamped only on
    // output.
    state.frames.assign(10000 * 2, 40000.0f);
    state.frames[1] = -40000.0f;
    std::vector<std::int16_t> out;
    resample_to_48k(state, out);
    // The last of the 10000 frames is held back even at equal rates, where no blending is needed.
    ASSERT_EQ(out.size(), 9999u * 2);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
    // Everything up to the resampling position went; the held frame stays.
    EXPECT_EQ(state.first, 9999u);
    EXPECT_EQ(state.frames.size(), 2u);
    // The new frame is the successor that releases frame 9999, which comes out clamped. It is then
    // held in its turn, so 1 and 2 do not appear in the output.
    state.frames.push_back(1.0f);
    state.frames.push_back(2.0f);
    resample_to_48k(state, out);
    EXPECT_EQ(out, (std::vector<std::int16_t>{32767, 32767}));
}

}  // namespace
