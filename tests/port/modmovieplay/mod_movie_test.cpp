// A mod's replacement movie over real MPEG-2, MVX, WAV and Ogg fixtures and
// a fake platform decoder: which source frame each call shows, where the
// sound comes from and how much of it each call hands out, gains, the end of
// the movie with its log lines, and the one-line description.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_platform_decoder.h"
#include "binary_writer.h"
#include "mod_movie.h"
#include "mod_set.h"
#include "mods_test_support.h"
#include "mpeg2_test_stream.h"
#include "mvx_test_writer.h"
#include "platform_movie_backend.h"

namespace {

using tovik::mods::ModMovie;
using tovik::mods::MovieReplacement;
using tovik::movie::MovieFrame;
using tovik::movie::MvxMovie;
using tovik::test::FakeMovieRecord;
using tovik::test::FakeMovieScript;
using tovik::test::FakeSoundBlock;
using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;
namespace fs = std::filesystem;

// Twelve pictures keep the levels between 20 and 130, inside one byte, and last 0.48 s at 25 a
// second.
constexpr int kPictures = 12;

// Neighbouring pictures differ by 10 in luma, so one sample tells which source picture is on
// screen: 20 is picture 0, 70 is picture 5.
int level_of(int picture) {
    return 20 + 10 * picture;
}

// A 32x16 MPEG-2 stream of kPictures flat intra pictures at level_of(i),
// with the given frame-rate code and aspect code 1 (square samples).
Bytes mpeg2_stream(int rate_code, int pictures = kPictures) {
    tovik::test::StreamBuilder s;
    s.sequence_header(32, 16).gop(true);
    for (int i = 0; i < pictures; ++i) {
        s.picture(0, 1);
        // Two intra macroblocks fill 32x16. Four equal luma blocks and chroma at 128 make the
        // picture one flat grey.
        tovik::test::SliceWriter slice;
        const int level = level_of(i);
        slice.increment(1).intra(1, {level, level, level, level}, 128, 128);
        slice.increment(1).intra(1, {level, level, level, level}, 128, 128);
        s.slice(0, slice.bits);
    }
    Bytes bytes = s.bytes();
    bytes.insert(bytes.end(), {0, 0, 1, 0xB7});
    // Byte 7 follows the four-byte start code and the three bytes of width and height. Its high
    // half is the aspect code and its low half the frame-rate code, so rate code 3 gives 0x13:
    // square samples at 25 a second.
    bytes[7] = static_cast<std::uint8_t>(1 << 4 | rate_code);
    return bytes;
}

// Interleaved stereo, from about -1000 to 1004. The seed shifts the pattern: the disc's sound uses
// 7 and the mod files use other seeds, so comparing samples tells whose sound was played.
Samples tone(std::size_t frames, int seed = 0) {
    Samples samples(frames * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The subtraction is done in unsigned std::size_t and wraps below zero; narrowing to 16
        // bits brings the negative value back. With seed 0, sample 0 is -1000 and sample 1 is 37 -
        // 1000 + 5 = -958.
        samples[i] = static_cast<std::int16_t>(((i + seed) * 37) % 2000 - 1000 + (i % 2) * 5);
    }
    return samples;
}

// An MVX file of the 25-a-second stream with a 48 kHz stereo tone.
Bytes mvx_file(const Samples& sound) {
    Bytes audio = tovik::test::sshd_header(48000, 0x200);
    const Bytes blocks = tovik::test::pcm_blocks(sound, 0x200);
    audio.insert(audio.end(), blocks.begin(), blocks.end());
    return tovik::test::write_mvx(mpeg2_stream(3), audio);
}

std::unique_ptr<MvxMovie> mvx_over(const Bytes& file) {
    // The reader shares ownership of the bytes, so they outlive this function and copying the
    // callable does not copy the file. The read position lives in the callable itself and starts
    // at 0 for each movie.
    auto bytes = std::make_shared<Bytes>(file);
    std::size_t at = 0;
    return std::make_unique<MvxMovie>(
        [bytes, at](std::span<std::uint8_t> out) mutable {
            // At the end of the file n is 0, so the reader reports 0 bytes and copies nothing.
            const std::size_t n = std::min(out.size(), bytes->size() - at);
            std::memcpy(out.data(), bytes->data() + at, n);
            at += n;
            return n;
        },
        4096);
}

Bytes wav_file(const Samples& samples, std::uint32_t rate = 48000, std::uint16_t channels = 2) {
    Bytes b;
    auto put = [&b](std::uint32_t v, int n) { tovik::append_le(b, v, static_cast<std::size_t>(n)); };
    // The data size counts the samples of all channels at two bytes each. For 9600 stereo frames
    // it is 38,400, and the RIFF size, which leaves out its own first 8 of 44 header bytes, is
    // 38,436.
    const std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(36 + data, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * 2, 4);
    put(channels * 2, 2);
    put(16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(data, 4);
    for (std::int16_t s : samples) {
        // The cast keeps the 16-bit pattern without extending the sign into the 32-bit argument:
        // -1000 becomes 0xFC18 and is written as 18 FC.
        put(static_cast<std::uint16_t>(s), 2);
    }
    return b;
}

// The mod folder, the mods log and the platform backend of one test.
struct Fixture {
    tovik::mods_test::TempDir dir;
    std::vector<std::string> log;
    Samples disc_sound = tone(48000 * 2, 7);
    bool disc_has_movie = true;

    Fixture() {
        auto set = std::make_shared<tovik::mods::ModSet>();
        set->movie_entries["INTRO.MVX"] = tovik::mods::MovieEntry{};
        // The log callback holds this fixture's address, so the set has to be removed before the
        // fixture goes away, and a Fixture must not be copied or moved.
        tovik::mods::install_mod_set(set, [this](const std::string& line) { log.push_back(line); });
    }
    ~Fixture() {
        tovik::mods::install_mod_set(nullptr);
        // The backend is set outside the fixture, so a fake left in place would carry over into
        // the next test.
        tovik::movie::replace_platform_movie_backend(std::nullopt);
    }

    fs::path write(const std::string& name, const Bytes& bytes) const {
        tovik::mods_test::write_file(dir.path() / name, bytes);
        return dir.path() / name;
    }

    // An empty file name leaves that path unset, which is how a test asks for a mod that replaces
    // only the picture or only the sound.
    MovieReplacement replacement(const std::string& picture, const std::string& sound,
                                 float volume = 1.0f) const {
        MovieReplacement r;
        r.name = "INTRO.MVX";
        if (!picture.empty()) {
            r.picture = dir.path() / picture;
        }
        if (!sound.empty()) {
            r.sound = dir.path() / sound;
        }
        r.volume = volume;
        return r;
    }

    // The opener reads disc_has_movie and disc_sound when it is called, not when it is made, and
    // builds a new movie each time. It holds the fixture's address, so the tests declare a
    // ModMovie after its Fixture, to be destroyed first.
    ModMovie::DiscMovieOpener disc() const {
        return [this]() -> std::unique_ptr<MvxMovie> {
            if (!disc_has_movie) {
                return nullptr;
            }
            return mvx_over(mvx_file(disc_sound));
        };
    }

    // Call this before constructing the ModMovie, whose constructor already opens the picture
    // file.
    void use_fake(FakeMovieScript script) {
        tovik::movie::replace_platform_movie_backend(
            tovik::test::fake_backend(std::move(script), std::make_shared<FakeMovieRecord>()));
    }
};

// Only std::runtime_error becomes text; another exception passes through and fails the test.
std::string error_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

// The luma level of each call's picture, -1 once the movie ended.
std::vector<int> shown(ModMovie& movie, int calls) {
    std::vector<int> levels;
    MovieFrame frame;
    for (int i = 0; i < calls; ++i) {
        // The first luma sample stands for the whole picture, as the test pictures are flat. Calls
        // go on after the end, so a movie that started again would show up.
        levels.push_back(movie.next_frame(frame) ? frame.y.at(0) : -1);
    }
    return levels;
}

// Turns picture numbers into what shown() reports: {0, 0, 1} becomes {20, 20, 30}, and a negative
// number stays -1 for an ended movie.
std::vector<int> levels(std::initializer_list<int> pictures) {
    std::vector<int> out;
    for (int p : pictures) {
        out.push_back(p < 0 ? -1 : level_of(p));
    }
    return out;
}

// Call n, counted from 0, shows the picture due at n x 1001/30000 seconds. At 25 a second call 3
// falls at picture 2.50 and shows 2. At 59.94 each call moves on two pictures, so call 6 asks for
// picture 12 and the movie has ended.
TEST(ModMovie, Mpeg2FramesFollowTheSequenceFrameRate) {
    struct Case {
        int rate_code;
        std::vector<int> pictures;
        std::string describe;
    };
    const Case cases[] = {
        {3, levels({0, 0, 1, 2, 3, 4}), "picture clip.m2v 32x16 25.000 fps 2.00:1, sound none"},
        {7, levels({0, 2, 4, 6, 8, 10, -1}),
         "picture clip.m2v 32x16 59.940 fps 2.00:1, sound none"},
        {4, levels({0, 1, 2, 3, 4, 5}), "picture clip.m2v 32x16 29.970 fps 2.00:1, sound none"},
    };
    for (const Case& c : cases) {
        Fixture f;
        // With no disc movie to lend its sound, a silent picture file leaves the movie without
        // any: audio_format returns false and take_audio adds nothing.
        f.disc_has_movie = false;
        f.write("clip.m2v", mpeg2_stream(c.rate_code));
        ModMovie movie(f.replacement("clip.m2v", ""), f.disc());
        EXPECT_EQ(movie.describe(), c.describe);
        EXPECT_EQ(shown(movie, static_cast<int>(c.pictures.size())), c.pictures) << c.rate_code;
        EXPECT_FLOAT_EQ(movie.display_aspect(), 2.0f);
        int rate = 0, channels = 0;
        EXPECT_FALSE(movie.audio_format(rate, channels));
        Samples out;
        movie.take_audio(out);
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(movie.read_ahead());
        EXPECT_FALSE(movie.frame_repeated());
    }
}

// Call 14 falls at picture 14 x 25 x 1001/30000 = 11.68 and call 15 at 12.51, past the last. This
// is a normal end, so it is not logged.
TEST(ModMovie, Mpeg2EndsAfterItsLastPictureWithoutALogLine) {
    Fixture f;
    f.write("clip.m2v", mpeg2_stream(3));
    ModMovie movie(f.replacement("clip.m2v", ""), f.disc());
    // Source picture 11 is on screen until call 14; call 15 needs a 13th.
    const std::vector<int> seen = shown(movie, 17);
    EXPECT_EQ(seen[14], level_of(11));
    EXPECT_EQ(seen[15], -1);
    EXPECT_EQ(seen[16], -1);
    EXPECT_TRUE(f.log.empty());
}

// An empty picture file does not make the constructor throw. The reason appears in the
// description, and two calls on the ended movie leave one log line, not two.
TEST(ModMovie, Mpeg2WithoutAHeaderLogsWhyAndEnds) {
    Fixture f;
    f.disc_has_movie = false;
    f.write("clip.m2v", Bytes{});
    ModMovie movie(f.replacement("clip.m2v", ""), f.disc());
    EXPECT_EQ(movie.describe(),
              "picture clip.m2v (no MPEG-2 sequence header in the stream's first MiB), sound none");
    EXPECT_EQ(shown(movie, 2), (std::vector<int>{-1, -1}));
    EXPECT_EQ(f.log, (std::vector<std::string>{
                         "Mods (port-only): movie picture clip.m2v: no MPEG-2 sequence header in "
                         "the stream's first MiB; the movie ends"}));
}

TEST(ModMovie, Mpeg2PlaysTheDiscMoviesSound) {
    Fixture f;
    f.write("clip.m2v", mpeg2_stream(3));
    ModMovie movie(f.replacement("clip.m2v", "", 0.5f), f.disc());
    EXPECT_EQ(movie.describe(), "picture clip.m2v 32x16 25.000 fps 2.00:1, sound the disc's");
    Samples out;
    movie.take_audio(out);  // before the first picture: nothing
    EXPECT_TRUE(out.empty());
    MovieFrame frame;
    std::vector<std::size_t> frames_after;
    // take_audio appends, so out keeps growing. A call lasts 48000 x 1001/30000 = 1601.6 frames,
    // and the running total is rounded down rather than each step, so the calls hand out 1601,
    // 1602 and 1601.
    for (int call = 1; call <= 3; ++call) {
        ASSERT_TRUE(movie.next_frame(frame));
        movie.take_audio(out);
        frames_after.push_back(out.size() / 2);
    }
    // The end of each call's interval at 48,000 Hz; the disc's sound plays
    // at full volume whatever the mod's.
    EXPECT_EQ(frames_after, (std::vector<std::size_t>{1601, 3203, 4804}));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), f.disc_sound.begin()));
    int rate = 0, channels = 0;
    ASSERT_TRUE(movie.audio_format(rate, channels));
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(channels, 2);
}

// A mod with only a sound file needs the disc's movie for its pictures, so the constructor throws
// when there is none.
TEST(ModMovie, SoundOnlyPlaysTheDiscsPicturesWithTheModsSound) {
    Fixture f;
    const Samples sound = tone(9600, 3);
    f.write("tone.wav", wav_file(sound));
    ModMovie movie(f.replacement("", "tone.wav", 0.5f), f.disc());
    // The gain is the disc movie's, so the line shows no percentage.
    EXPECT_EQ(movie.describe(), "picture the disc's, sound tone.wav");
    EXPECT_EQ(shown(movie, 3), levels({0, 1, 2}));
    Samples out;
    // One take_audio after three pictures hands out all three intervals together.
    movie.take_audio(out);
    ASSERT_EQ(out.size(), 4804u * 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Half of an odd sample lies midway between two integers, so the tolerance of 0.5 allows
        // either rounding.
        ASSERT_NEAR(out[i], sound[i] * 0.5, 0.5) << i;  // played at the mod's volume
    }

    f.disc_has_movie = false;
    EXPECT_EQ(error_of([&] { ModMovie none(f.replacement("", "tone.wav"), f.disc()); }),
              "the disc has no movie INTRO.MVX");
}

// The pictures decide how long the movie is: 0.2 s of sound runs out early and 2 s is cut. The
// limit follows the calls, so it is 24,024 frames and not the 23,040 that 0.48 s of pictures would
// give.
TEST(ModMovie, ASoundFileStopsAtItsEndOrIsCutWithThePictures) {
    struct Case {
        std::size_t sound_frames;
        std::size_t delivered;
    };
    // 12 pictures at 25 a second last 15 calls: 15 x 48048000 / 30000 frames.
    const Case cases[] = {{9600, 9600}, {96000, 24024}};
    for (const Case& c : cases) {
        Fixture f;
        const Samples sound = tone(c.sound_frames, 1);
        f.write("clip.m2v", mpeg2_stream(3));
        f.write("tone.wav", wav_file(sound));
        ModMovie movie(f.replacement("clip.m2v", "tone.wav"), f.disc());
        EXPECT_EQ(movie.describe(), "picture clip.m2v 32x16 25.000 fps 2.00:1, sound tone.wav");
        Samples out;
        MovieFrame frame;
        int pictures = 0;
        while (movie.next_frame(frame)) {
            ++pictures;
            movie.take_audio(out);
        }
        EXPECT_EQ(pictures, 15);
        // Asking again after the end must not release the rest of a longer sound file.
        movie.take_audio(out);
        ASSERT_EQ(out.size(), c.delivered * 2) << c.sound_frames;
        EXPECT_TRUE(std::equal(out.begin(), out.end(), sound.begin())) << c.sound_frames;
        int rate = 0, channels = 0;
        ASSERT_TRUE(movie.audio_format(rate, channels));
        EXPECT_EQ(rate, 48000);
    }
}

// The movie's 15 calls allow 24,024 frames, so all 24,000 converted frames fit and the final size
// checks the rate conversion alone.
TEST(ModMovie, AnOggSoundFilePlaysConvertedTo48k) {
    if (!tovik::mods_test::tool_on_path("oggenc")) {
        GTEST_SKIP() << "oggenc makes the Ogg Vorbis file";
    }
    Fixture f;
    // Half a second at 44.1 kHz: 24,000 frames at 48 kHz.
    Samples sound(22050 * 2);
    for (std::size_t i = 0; i < sound.size(); ++i) {
        // The integer division i / 2 gives both channels of a frame the same value.
        sound[i] = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i / 2) * 0.05));
    }
    f.write("tone.wav", wav_file(sound, 44100));
    ASSERT_EQ(tovik::mods_test::run_in(f.dir.path(), "oggenc -Q -q 6 -o tone.ogg tone.wav"), 0);
    f.write("clip.m2v", mpeg2_stream(3));
    ModMovie movie(f.replacement("clip.m2v", "tone.ogg"), f.disc());
    EXPECT_EQ(movie.describe(), "picture clip.m2v 32x16 25.000 fps 2.00:1, sound tone.ogg");
    Samples out;
    MovieFrame frame;
    while (movie.next_frame(frame)) {
        movie.take_audio(out);
    }
    ASSERT_EQ(out.size(), 24000u * 2);
    // The sine survives the codec: frame k is near sin(k * 44100/48000 * 0.05).
    double error = 0;
    // Leaving out 1000 frames at each end gives the 22,000 compared, on the left channel only. The
    // codec is lossy, so only the mean error is limited, to 200, or 2.5% of the amplitude 8000.
    for (std::size_t k = 1000; k < 23000; ++k) {
        error += std::fabs(out[2 * k] - 8000 * std::sin(k * 44100.0 / 48000.0 * 0.05));
    }
    EXPECT_LT(error / 22000, 200);
}

// The disc has a movie with another tone here, so matching seed 5 shows that the file's own sound
// wins. The mod's volume scales it, yet the description gives no percentage.
TEST(ModMovie, MvxPictureFilePlaysItsOwnSound) {
    Fixture f;
    const Samples sound = tone(48000, 5);
    f.write("movie.mvx", mvx_file(sound));
    for (const float volume : {1.0f, 0.5f}) {
        ModMovie movie(f.replacement("movie.mvx", "", volume), f.disc());
        EXPECT_EQ(movie.describe(), "picture movie.mvx (MVX), sound movie.mvx's own");
        EXPECT_EQ(shown(movie, 3), levels({0, 1, 2}));
        Samples out;
        movie.take_audio(out);
        ASSERT_FALSE(out.empty());
        for (std::size_t i = 0; i < out.size(); ++i) {
            // The match is exact and halves round away from zero: -955 at half volume is -477.5
            // and has to come out as -478.
            ASSERT_EQ(out[i], static_cast<std::int16_t>(std::lroundf(sound[i] * volume))) << i;
        }
        EXPECT_EQ(movie.display_aspect(), 0.0f);
    }
}

// Times are in seconds, one per picture. Tests that need sound, another size or a failure change
// the script afterwards.
FakeMovieScript pictures_at(std::vector<double> times) {
    FakeMovieScript script;
    script.info = tovik::test::fake_info(64, 48);
    script.picture_times = std::move(times);
    return script;
}

// Times count from the first picture, so a file that starts at 3.0 s shows it at call 0. The last
// picture lasts as long as the gap before it: {3.0, 3.1} ends at 0.2 s, so call 5 at 0.167 s still
// shows picture 1 and call 6 at 0.2002 s shows nothing.
TEST(ModMovie, PlatformPicturesFollowTheirTimes) {
    struct Case {
        std::vector<double> times;
        std::vector<int> pictures;  // the fake's luma is the picture's number
    };
    const Case cases[] = {
        {{0, 0.04, 0.08}, {0, 0, 1, 2, -1, -1}},
        // Alone, a picture lasts 1/30 s.
        {{0}, {0, -1}},
        {{3.0, 3.1}, {0, 0, 0, 1, 1, 1, -1}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.use_fake(pictures_at(c.times));
        f.write("clip.mp4", Bytes{1, 2, 3});
        ModMovie movie(f.replacement("clip.mp4", ""), f.disc());
        EXPECT_EQ(shown(movie, static_cast<int>(c.pictures.size())), c.pictures);
        EXPECT_TRUE(f.log.empty());
    }
}

TEST(ModMovie, PlatformDecoderFailuresEndTheMovieWithALogLine) {
    struct Case {
        int fail_at;
        std::vector<int> pictures;
        std::string line;
    };
    // With picture 2 failing, calls 0 to 2 show pictures 0, 0 and 1; call 3, at 0.1001 s, needs
    // the one due at 0.08 s and ends the movie. The log line counts the pictures already read and
    // drops the count when there are none.
    const Case cases[] = {
        {2,
         {0, 0, 1, -1},
         "Mods (port-only): movie picture clip.mp4: reading a picture failed (HRESULT 80004005) "
         "after 2 picture(s); the movie ends there"},
        {0,
         {-1},
         "Mods (port-only): movie picture clip.mp4: reading a picture failed (HRESULT 80004005); "
         "the movie ends"},
    };
    for (const Case& c : cases) {
        Fixture f;
        FakeMovieScript script = pictures_at({0, 0.04, 0.08, 0.12});
        script.fail_at_picture = c.fail_at;
        script.error_text = "reading a picture failed (HRESULT 80004005)";
        f.use_fake(script);
        f.write("clip.mp4", Bytes{1});
        ModMovie movie(f.replacement("clip.mp4", ""), f.disc());
        EXPECT_EQ(shown(movie, static_cast<int>(c.pictures.size())), c.pictures);
        EXPECT_EQ(f.log, std::vector<std::string>{c.line});
    }
}

TEST(ModMovie, PlatformSoundAtTheModsGain) {
    struct Case {
        float volume;
        std::string describe;
    };
    const Case cases[] = {
        {1.0f,
         "picture clip.mov 64x48 Fake Video 25.000 fps 4:3 (Fake Decoder), sound clip.mov's "
         "own (Fake Audio 48000 Hz x2)"},
        {0.5f,
         "picture clip.mov 64x48 Fake Video 25.000 fps 4:3 (Fake Decoder), sound clip.mov's "
         "own (Fake Audio 48000 Hz x2) at 50%"},
        {2.5f,
         "picture clip.mov 64x48 Fake Video 25.000 fps 4:3 (Fake Decoder), sound clip.mov's "
         "own (Fake Audio 48000 Hz x2) at 250%"},
    };
    Samples source = tone(48000, 2);
    // The tone alone is too quiet to overflow, so two loud samples are planted. At 250% they reach
    // 50,000 and -50,000, which must clip to the 16-bit limits and not wrap.
    source[0] = 20000;
    source[1] = -20000;
    for (const Case& c : cases) {
        Fixture f;
        FakeMovieScript script = pictures_at({0, 0.04, 0.08, 0.12, 0.16});
        script.info.sound_rate = 48000;
        script.info.sound_channels = 2;
        script.info.sound_codec = "Fake Audio";
        script.sound = {FakeSoundBlock{source, 0.0}};
        f.use_fake(script);
        f.write("clip.mov", Bytes{1});
        ModMovie movie(f.replacement("clip.mov", "", c.volume), f.disc());
        EXPECT_EQ(movie.describe(), c.describe);
        EXPECT_EQ(movie.display_aspect(), 0.0f);  // 64x48 is the console's 4:3
        Samples out;
        movie.take_audio(out);
        EXPECT_TRUE(out.empty());  // nothing before the first picture
        MovieFrame frame;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(movie.next_frame(frame));
            movie.take_audio(out);
        }
        ASSERT_EQ(out.size(), 4804u * 2);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const long want = std::clamp<long>(std::lroundf(source[i] * c.volume), -32768, 32767);
            ASSERT_EQ(out[i], want) << c.volume << " sample " << i;
        }
        if (c.volume > 2) {
            EXPECT_EQ(out[0], 32767);
            EXPECT_EQ(out[1], -32768);
        }
        int rate = 0, channels = 0;
        ASSERT_TRUE(movie.audio_format(rate, channels));
        EXPECT_EQ(rate, 48000);
        EXPECT_EQ(channels, 2);
    }
}

// A platform file without sound falls back to the disc's sound, at the disc's own volume, and to
// silence when the disc has no movie. The first call's interval is 1601 frames.
TEST(ModMovie, PlatformFileWithoutSoundPlaysTheDiscsOrNone) {
    for (const bool disc : {true, false}) {
        Fixture f;
        f.disc_has_movie = disc;
        FakeMovieScript script = pictures_at({0, 0.04});
        script.info = tovik::test::fake_info(1280, 720);
        f.use_fake(script);
        f.write("wide.m4v", Bytes{1});
        ModMovie movie(f.replacement("wide.m4v", "", 0.8f), f.disc());
        EXPECT_EQ(
            movie.describe(),
            std::string("picture wide.m4v 1280x720 Fake Video 25.000 fps 16:9 (Fake Decoder), "
                        "sound ") +
                (disc ? "the disc's" : "none"));
        EXPECT_FLOAT_EQ(movie.display_aspect(), 16.0f / 9.0f);
        MovieFrame frame;
        ASSERT_TRUE(movie.next_frame(frame));
        Samples out;
        movie.take_audio(out);
        EXPECT_EQ(out.size(), disc ? 1601u * 2 : 0u);
    }
}

TEST(ModMovie, OpeningFailuresPassThrough) {
    Fixture f;
    f.write("clip.m2v", mpeg2_stream(3));
    struct Case {
        std::string picture, sound;
        std::optional<FakeMovieScript> backend;
        std::string error;
    };
    // Intro.MOV is never written, yet its error is about the decoder, not the file. The last case
    // names a file that exists and is refused as sound for its content.
    const Case cases[] = {
        {"Intro.MOV", "", std::nullopt,
         "this platform has no .mov movie decoder (research/MODDING.md \"Platform movie "
         "decoders\")"},
        {"big.mp4", "", pictures_at({0}), ""},
        {"missing.m2v", "", std::nullopt, "cannot open " + (f.dir.path() / "missing.m2v").string()},
        {"clip.m2v", "missing.wav", std::nullopt,
         "Cannot open " + (f.dir.path() / "missing.wav").string()},
        {"clip.m2v", "clip.m2v", std::nullopt, "not a WAV or Ogg Vorbis file"},
    };
    for (const Case& c : cases) {
        std::string want = c.error;
        if (c.backend) {
            FakeMovieScript script = *c.backend;
            // One pixel too many is enough: 1921 is past 1920, while 1080 is within 1152.
            script.info = tovik::test::fake_info(1921, 1080);
            f.use_fake(script);
            f.write(c.picture, Bytes{1});
            want = "its pictures are 1921x1080, past the 1920x1152 the front end shows";
        } else {
            // An earlier case may have installed a fake, which must not serve the later ones.
            tovik::movie::replace_platform_movie_backend(std::nullopt);
        }
        const std::string got =
            error_of([&] { ModMovie movie(f.replacement(c.picture, c.sound), f.disc()); });
        // Only the start is compared, so a message may go on after the expected text.
        EXPECT_EQ(got.substr(0, want.size()), want) << c.picture << " " << c.sound;
    }
}

TEST(ModMovieNames, ExtensionsPlatformNamesAndAspects) {
    using tovik::mods::aspect_name;
    using tovik::mods::is_platform_movie_name;
    using tovik::mods::lower_extension;
    // The extension runs from the last dot and is lower-cased, but the path parts "." and ".."
    // have none.
    EXPECT_EQ(lower_extension("mods/A/Intro.MOV"), ".mov");
    EXPECT_EQ(lower_extension("mods/A.zip/movies/clip.M2V"), ".m2v");
    EXPECT_EQ(lower_extension("mods/A/noext"), "");
    EXPECT_EQ(lower_extension("mods/A/."), "");
    EXPECT_EQ(lower_extension("mods/A/.."), "");
    // A name that is all extension counts, unlike in std::filesystem, where ".mp4" has an empty
    // extension. Only the last extension is looked at and it must match whole.
    EXPECT_TRUE(is_platform_movie_name("Intro.MOV"));
    EXPECT_TRUE(is_platform_movie_name("a.b.m4v"));
    EXPECT_TRUE(is_platform_movie_name(".mp4"));
    EXPECT_FALSE(is_platform_movie_name("mp4"));
    EXPECT_FALSE(is_platform_movie_name("clip.mp4.m2v"));
    EXPECT_FALSE(is_platform_movie_name("clip.mpeg4"));
    // A ratio close to 4:3 still gets the short name, as 1.34 does; others are printed with two
    // decimals.
    EXPECT_EQ(aspect_name(4.0f / 3.0f), "4:3");
    EXPECT_EQ(aspect_name(1.34f), "4:3");
    EXPECT_EQ(aspect_name(16.0f / 9.0f), "16:9");
    EXPECT_EQ(aspect_name(2.21f), "2.21:1");
    EXPECT_EQ(aspect_name(1.0f), "1.00:1");
}

}  // namespace
