// The Media Foundation movie decoder over ffmpeg-made Motion JPEG movies with
// PCM sound: the pictures against ffmpeg's own decode, the times, the sound
// against the PCM that went in, the same movies played through ModMovie, a
// codec the system cannot decode, and the texts of codecs and failures.
// Under Wine a decoded format may be reported as the native one, so codec
// names are checked only on their own.

#include <gtest/gtest.h>

#include <mfapi.h>
#include <mferror.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_platform_decoder.h"
#include "media_foundation_movie_win32.h"
#include "mod_movie.h"
#include "mod_platform_reader.h"
#include "mod_set.h"
#include "platform_movie_backend.h"
#include "tovik_test_paths.h"

namespace {

using tovik::movie::MovieFile;
using tovik::movie::MovieFrame;
using tovik::movie::PlatformMovieDecoder;
using Bytes = std::vector<std::uint8_t>;

const std::string kFixtures = TOVIK_MF_FIXTURES;

// The marker file stands for the whole fixture set. Tests that need movies skip when it is absent,
// so a host without them reports a skip and not a failure.
bool have_fixtures() {
    return std::filesystem::exists(kFixtures + "/done");
}

Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    // The empty braces make a default iterator, which is the end-of-stream mark, so an empty file
    // gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

MovieFile file_of(const std::string& name) {
    return tovik::test::movie_file_over(
        name, std::make_shared<const Bytes>(read_bytes(kFixtures + "/" + name)));
}

std::vector<std::int16_t> source_pcm() {
    const Bytes bytes = read_bytes(kFixtures + "/tone.pcm");
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Samples are stored low byte first: 0x34, 0x12 gives 0x1234. The shift binds tighter than
        // the or, and the cast turns 0xFFFF into -1.
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return samples;
}

// Peak signal to noise ratio of a frame's three planes against ffmpeg's
// planes of picture `index` in the raw file.
double psnr(const MovieFrame& frame, const Bytes& raw, int index) {
    const std::size_t luma = static_cast<std::size_t>(frame.width) * frame.height;
    // Chroma planes are half size, rounded up. For 719 x 479 that is 360 x 240 = 86400 bytes each
    // beside 344401 of luma, so every picture takes 517201 bytes in the raw file.
    const std::size_t chroma =
        static_cast<std::size_t>((frame.width + 1) / 2) * ((frame.height + 1) / 2);
    const std::size_t at = (luma + 2 * chroma) * static_cast<std::size_t>(index);
    // A plane of the wrong size, or a raw file too short for this picture, scores 0. That fails
    // the callers' 40 dB threshold, and it keeps the sums below from reading beyond the raw bytes.
    if (raw.size() < at + luma + 2 * chroma || frame.y.size() != luma ||
        frame.cb.size() != chroma || frame.cr.size() != chroma) {
        return 0;
    }
    double sum = 0;
    auto add = [&sum](const std::vector<std::uint8_t>& plane, const std::uint8_t* want) {
        for (std::size_t i = 0; i < plane.size(); ++i) {
            const double d = static_cast<double>(plane[i]) - want[i];
            sum += d * d;
        }
    };
    add(frame.y, raw.data() + at);
    add(frame.cb, raw.data() + at + luma);
    add(frame.cr, raw.data() + at + luma + chroma);
    const double mse = sum / static_cast<double>(luma + 2 * chroma);
    // Identical planes would divide by zero, so they score a fixed 99. The callers' 40 dB allows a
    // mean squared error of about 6.5, since 255 * 255 / 6.5 is roughly 10^4.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct MovieCase {
    const char* name;
    const char* raw;
    int width, height, pictures;
    std::size_t sound_frames;  // of the tone, at 44.1 kHz stereo
};

// Picture and sound lengths agree at 25 pictures a second: 10 pictures last 0.4 s, which is 17640
// frames at 44.1 kHz, and 5 last 0.2 s, which is 8820. The second movie's odd sizes exercise the
// rounding of the chroma planes.
const MovieCase kMovies[] = {
    {"Clip.MOV", "Clip.yuv", 64, 48, 10, 17640},
    {"odd.mp4", "odd.yuv", 719, 479, 5, 8820},
};

// All pictures are read before any sound, from one decoder. Reaching the end of the pictures must
// therefore leave the sound complete and starting at time zero.
TEST(MediaFoundationMovie, PicturesAndSoundOfMotionJpegMovies) {
    if (!have_fixtures()) {
        GTEST_SKIP() << "the host's ffmpeg makes the movies";
    }
    const tovik::movie::PlatformMovieBackend backend =
        tovik::movie::media_foundation_movie_backend();
    const std::vector<std::int16_t> pcm = source_pcm();
    for (const MovieCase& c : kMovies) {
        std::unique_ptr<PlatformMovieDecoder> decoder = backend.open(file_of(c.name));
        ASSERT_TRUE(decoder) << c.name;
        const tovik::movie::PlatformMovieInfo& info = decoder->info();
        EXPECT_EQ(info.width, c.width) << c.name;
        EXPECT_EQ(info.height, c.height) << c.name;
        EXPECT_NEAR(info.aspect, static_cast<float>(c.width) / c.height, 1e-4) << c.name;
        EXPECT_NEAR(info.frames_per_second, 25.0, 0.01) << c.name;
        EXPECT_EQ(info.sound_rate, 44100u) << c.name;
        EXPECT_EQ(info.sound_channels, 2u) << c.name;
        EXPECT_FALSE(info.picture_codec.empty());

        const Bytes raw = read_bytes(kFixtures + "/" + c.raw);
        MovieFrame frame;
        double t = -1;
        int count = 0;
        // The end of the movie and a failure both end this loop, so the picture count and the
        // empty error text are checked after it. A further read at the end must still return
        // false.
        while (decoder->read_picture(frame, t)) {
            EXPECT_NEAR(t, count * 0.04, 1e-3) << c.name << " picture " << count;
            EXPECT_EQ(frame.index, count);
            EXPECT_GE(psnr(frame, raw, count), 40.0) << c.name << " picture " << count;
            ++count;
        }
        EXPECT_EQ(count, c.pictures) << c.name;
        EXPECT_EQ(decoder->error(), "") << c.name;
        EXPECT_FALSE(decoder->read_picture(frame, t));

        std::vector<std::int16_t> sound;
        double first_time = -1;
        double ts = 0;
        // Each call appends to the same vector, which is why the total is compared after the loop.
        // Only the first call's time is kept, with -1 meaning that none has come yet.
        while (decoder->read_sound(sound, ts)) {
            if (first_time < 0) {
                first_time = ts;
            }
        }
        EXPECT_NEAR(first_time, 0.0, 1e-3) << c.name;
        // The size is in samples, two per frame, so 17640 frames are 35280 samples. PCM loses
        // nothing, so the samples must match exactly, unlike the pictures.
        ASSERT_EQ(sound.size(), c.sound_frames * 2) << c.name;
        EXPECT_TRUE(std::equal(sound.begin(), sound.end(), pcm.begin())) << c.name;
        EXPECT_EQ(decoder->error(), "") << c.name;
    }
}

TEST(MediaFoundationMovie, ModMoviePlaysTheMoviesWithResampledSound) {
    if (!have_fixtures()) {
        GTEST_SKIP() << "the host's ffmpeg makes the movies";
    }
    ASSERT_NE(tovik::movie::platform_movie_backend(), nullptr);
    EXPECT_EQ(tovik::movie::platform_movie_backend()->name, "Media Foundation");
    const std::vector<std::int16_t> pcm = source_pcm();
    for (const MovieCase& c : kMovies) {
        // The movie's whole sound at 48 kHz, converted as the reader does.
        tovik::mods::SoundTo48k whole;
        whole.rate = 44100;
        // The tone file serves both movies, so it is cut to this movie's length before conversion.
        whole.frames.assign(pcm.begin(),
                            pcm.begin() + static_cast<std::ptrdiff_t>(c.sound_frames * 2));
        whole.source_ended = true;
        std::vector<std::int16_t> expected;
        tovik::mods::resample_to_48k(whole, expected);

        tovik::mods::MovieReplacement replacement;
        replacement.name = "INTRO.MVX";
        replacement.picture = std::filesystem::path(kFixtures) / c.name;
        ASSERT_TRUE(std::filesystem::exists(replacement.picture));
        tovik::mods::ModMovie movie(replacement, [] { return nullptr; });
        // The 9 counts "picture " and the space after the name, so "picture Clip.MOV " is 17
        // characters. Whatever follows is left unchecked.
        EXPECT_EQ(movie.describe().substr(0, 9 + std::string(c.name).size()),
                  std::string("picture ") + c.name + " ")
            << movie.describe();
        const Bytes raw = read_bytes(kFixtures + "/" + c.raw);
        std::vector<std::int16_t> sound;
        MovieFrame frame;
        int calls = 0;
        std::int64_t last_index = -1;
        while (movie.next_frame(frame)) {
            // Call n shows the picture on screen at n x 1001/30000 s.
            const int picture = static_cast<int>((calls * 1001.0 / 30000 + 0.0005) / 0.04);
            EXPECT_EQ(frame.index, std::min(picture, c.pictures - 1))
                << c.name << " call " << calls;
            EXPECT_GE(psnr(frame, raw, static_cast<int>(frame.index)), 40.0) << c.name;
            last_index = frame.index;
            movie.take_audio(sound);
            ++calls;
        }
        EXPECT_EQ(last_index, c.pictures - 1) << c.name;
        ASSERT_FALSE(sound.empty()) << c.name;
        // Asserted first because the comparison below walks the whole of the taken sound and would
        // otherwise run off the end of the expected samples.
        ASSERT_LE(sound.size(), expected.size()) << c.name;
        EXPECT_TRUE(std::equal(sound.begin(), sound.end(), expected.begin())) << c.name;
        // One call lasts 1601.6 frames at 48 kHz. Multiplying the call count before dividing keeps
        // the fraction from being lost at each call: three calls give 4804 frames, not 4803. The
        // total is capped at the length of the converted tone.
        EXPECT_EQ(sound.size() / 2,
                  std::min<std::size_t>(static_cast<std::size_t>(calls) * 48048000 / 30000,
                                        expected.size() / 2))
            << c.name;
    }
}

TEST(MediaFoundationMovie, ACodecWithoutADecoderFailsToOpen) {
    if (!have_fixtures()) {
        GTEST_SKIP() << "the host's ffmpeg makes the movies";
    }
    const tovik::movie::PlatformMovieBackend backend =
        tovik::movie::media_foundation_movie_backend();
    std::string error;
    // If the open succeeds, the text stays empty and matches neither form accepted below.
    try {
        backend.open(file_of("lossless.mov"));
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    const std::string unread_text = "not a movie Media Foundation reads (HRESULT ";
    // Searching backwards from position 0 tests for a prefix. The 9 characters after it are eight
    // hexadecimal digits and the closing bracket.
    const bool unread = error.rfind(unread_text, 0) == 0 &&
                        error.size() == unread_text.size() + 9 && error.back() == ')';
    const std::string tail = " pictures on this Windows";
    // The size test comes before the subtraction, which would wrap round for a text shorter than
    // the tail.
    const bool undecoded = error.rfind("no decoder for its ", 0) == 0 &&
                           error.size() > tail.size() &&
                           error.substr(error.size() - tail.size()) == tail;
    EXPECT_TRUE(unread || undecoded) << error;
}

TEST(MediaFoundationMovie, BackendCodecNamesAndFailureTexts) {
    const tovik::movie::PlatformMovieBackend backend =
        tovik::movie::media_foundation_movie_backend();
    EXPECT_EQ(backend.name, "Media Foundation");
    EXPECT_EQ(backend.extensions, (std::vector<std::string>{".mp4", ".m4v", ".mov"}));

    struct Case {
        GUID subtype;
        std::string name;
    };
    // A subtype without a name shows the first field of its GUID as eight upper-case digits,
    // padded with zeros. For NV12 that field holds the four characters with the first in the
    // lowest byte, so N, 0x4E, comes last.
    const Case cases[] = {
        {MFVideoFormat_H264, "H.264"},
        {MFVideoFormat_HEVC, "H.265"},
        {MFVideoFormat_MP4V, "MPEG-4 Part 2"},
        {MFVideoFormat_MPEG2, "MPEG-2"},
        {MFVideoFormat_MJPG, "Motion JPEG"},
        {MFAudioFormat_AAC, "AAC"},
        {MFAudioFormat_MP3, "MP3"},
        {MFAudioFormat_PCM, "PCM"},
        {MFAudioFormat_Dolby_AC3, "AC-3"},
        {MFVideoFormat_NV12, "codec 3231564E"},
        {GUID{0x0000abcd, 0, 0x10, {0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71}}, "codec 0000ABCD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::movie::codec_name(c.subtype), c.name);
    }
    EXPECT_EQ(tovik::movie::hresult_failure_text("MFStartup", E_FAIL),
              "MFStartup failed (HRESULT 80004005)");
    EXPECT_EQ(tovik::movie::hresult_failure_text("the picture's size", MF_E_ATTRIBUTENOTFOUND),
              "the picture's size failed (HRESULT C00D36E6)");
    EXPECT_EQ(tovik::movie::hresult_digits(S_OK), "00000000");
}

}  // namespace
