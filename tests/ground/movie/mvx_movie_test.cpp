// MvxMovie over MVX files wrapped around ffmpeg-made MPEG-2 video and a
// sox-made tone: the demultiplexed video is what ffmpeg extracts from the
// same file, the pictures are the decoder's own, the sound is the tone, and
// reading in any piece size, read-ahead and the end of input behave.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "movie_test_tools.h"
#include "mpeg2_decoder.h"
#include "mvx_movie.h"
#include "mvx_test_writer.h"
#include "temp_dir.h"

namespace mvx_movie_test {

using namespace tovik::movie;
using tovik::test::Bytes;

// A source over a byte vector that hands out at most `step` bytes a call.
MvxSource bytes_source(std::shared_ptr<const Bytes> bytes, size_t step) {
    size_t at = 0;
    // The lambda keeps its own position and shares ownership of the bytes, so the source stays
    // valid after this function returns.
    return [bytes, step, at](std::span<uint8_t> out) mutable {
        // The result is 0 once the bytes are used up, which is how a source tells the end of
        // input.
        const size_t n = std::min({step, out.size(), bytes->size() - at});
        std::copy_n(bytes->begin() + std::ptrdiff_t(at), n, out.begin());
        at += n;
        return n;
    };
}

// The step limits one call of the source, while the chunk is the read size given to the movie. The
// feed size is set here, before the caller can ask for a frame.
std::unique_ptr<MvxMovie> movie_of(const Bytes& file, size_t step, size_t chunk, size_t feed) {
    auto movie =
        std::make_unique<MvxMovie>(bytes_source(std::make_shared<Bytes>(file), step), chunk);
    movie->video_feed_size = feed;
    return movie;
}

std::string error_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

std::vector<int16_t> tone(size_t frames) {
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The unsigned arithmetic wraps below 0 and the cast to 16 bits restores the negative
        // value: i = 0 gives -1000 and i = 1 gives -958.
        samples[i] = int16_t((i * 37) % 2000 - 1000 + (i % 2) * 5);
    }
    return samples;
}

TEST(MvxMovie, AudioOnlyMovieEndsAndKeepsItsSound) {
    // 4096 frames are 512 whole blocks of 8 samples a channel, so pcm_blocks cuts nothing off and
    // the output can be compared with the full input.
    const std::vector<int16_t> samples = tone(4096);
    Bytes audio = tovik::test::sshd_header(48000, 0x10);
    const Bytes blocks = tovik::test::pcm_blocks(samples, 0x10);
    audio.insert(audio.end(), blocks.begin(), blocks.end());
    // Zeros after the end code fill several chunks; all are read first.
    const Bytes file = tovik::test::write_mvx({}, audio, 2000, 5000);
    for (size_t step : {size_t(1), size_t(1000)}) {
        auto movie = movie_of(file, step, 1000, 2048);
        int rate = 0;
        int channels = 0;
        EXPECT_FALSE(movie->audio_format(rate, channels));
        EXPECT_FALSE(movie->input_ended());
        size_t pumps = 0;
        while (!movie->input_ended()) {
            // A call made before the end returns true, even the one that reaches it; only the call
            // after that returns false.
            EXPECT_TRUE(movie->pump_audio_only());
            ++pumps;
        }
        EXPECT_FALSE(movie->pump_audio_only());
        EXPECT_GT(pumps, 1u);
        ASSERT_TRUE(movie->audio_format(rate, channels));
        EXPECT_EQ(rate, 48000);
        EXPECT_EQ(channels, 2);
        std::vector<int16_t> got;
        movie->take_audio(got);
        EXPECT_EQ(got, samples);
        // Samples are handed out once, so a second call adds nothing to the vector.
        movie->take_audio(got);
        EXPECT_EQ(got, samples);
        MovieFrame frame;
        EXPECT_FALSE(movie->next_frame(frame));
        EXPECT_FALSE(movie->read_ahead());
    }
}

TEST(MvxMovie, MissingEndCodeAndZeroChunk) {
    // Only the constructor runs here, so a chunk of 0 has to be refused there and not at the first
    // read.
    EXPECT_EQ(error_of([] { MvxMovie movie([](std::span<uint8_t>) { return size_t(0); }, 0); }),
              "MVX: zero read chunk");
    const Bytes file = tovik::test::write_mvx(Bytes(5000, 0), {}, 2000, 0, false);
    // The file has 5131 bytes, so two reads of 4096 use it up and the third call finds the missing
    // end code. The count of calls below depends on the size staying between one and two chunks.
    ASSERT_GT(file.size(), 4096u);
    ASSERT_LT(file.size(), 8192u);
    auto movie = movie_of(file, 4096, 4096, 0);
    EXPECT_TRUE(movie->pump_audio_only());
    EXPECT_TRUE(movie->pump_audio_only());
    EXPECT_EQ(error_of([&] { movie->pump_audio_only(); }), "MVX: no program end code");

    // A stray byte among the zeros after the end code, several chunks later.
    Bytes stray = tovik::test::write_mvx({}, {}, 2000, 9000);
    // The file is a 4-byte end code and 9000 zeros, so its last byte comes in the ninth chunk of
    // 1024. next_frame must read on that far instead of stopping at the end code.
    stray.back() = 1;
    auto late = movie_of(stray, 4096, 1024, 0);
    MovieFrame frame;
    EXPECT_EQ(error_of([&] { late->next_frame(frame); }),
              "MVX: non-zero bytes after the program end code");
}

TEST(MvxMovie, StreamSourceReadsItsRange) {
    std::istringstream stream(std::string("abcdefghij"));
    // The range is 5 bytes from offset 2, the letters c to g, so a buffer of 3 gets 3, then 2,
    // then 0 bytes.
    MvxSource source = stream_source(stream, 2, 5);
    Bytes out(3);
    EXPECT_EQ(source(out), 3u);
    EXPECT_EQ(out, (Bytes{'c', 'd', 'e'}));
    stream.seekg(0);  // another reader moved the stream
    // The source has to go by its own position; reading from where the stream now stands would
    // give a and b.
    EXPECT_EQ(source(out), 2u);
    EXPECT_EQ(out[0], 'f');
    EXPECT_EQ(out[1], 'g');
    EXPECT_EQ(source(out), 0u);

    // The range claims 5 bytes from offset 8 of a 10-byte stream. The call wants 3 and finds 2,
    // which is an error and not an early end.
    MvxSource past_end = stream_source(stream, 8, 5);
    EXPECT_EQ(error_of([&] { past_end(out); }), "MVX: short read");

    MvxMovie empty(stream_source(stream, 0, 0), 4096);
    MovieFrame frame;
    EXPECT_EQ(error_of([&] { empty.next_frame(frame); }), "MVX: no program end code");
}

#ifndef _WIN32

using tovik::test::have_ffmpeg;
using tovik::test::run_tool;

// A file that cannot be opened gives an empty result, not an error, so callers have to check for
// that.
Bytes read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The stream is closed on return, so the bytes are written out before another program opens the
// path.
void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Fixture {
    Bytes video;                 // the elementary stream ffmpeg wrote
    std::vector<int16_t> sound;  // the tone sox wrote
};

Fixture make_fixture(const std::string& name, int frames, double seconds) {
    Fixture f;
    const std::string m2v = tovik::test::run_scratch_prefix() + "tovik_mvx_" + name + ".m2v";
    // With B pictures (-bf 2) the coded order differs from the display order, so the movie has to
    // put pictures back in order.
    std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=96x64:rate=30000/1001"
        " -frames:v " +
        std::to_string(frames) + " -c:v mpeg2video -g 6 -bf 2 -f mpeg2video '" + m2v + "' 2>&1";
    // At this log level ffmpeg prints only errors, and 2>&1 adds them to the output, so an empty
    // string means success. An ASSERT would not compile here, as it needs a function returning
    // void.
    EXPECT_EQ(run_tool(command), "") << command;
    f.video = read_file(m2v);
    // The output is the samples themselves, so error text must stay out of it.
    const std::string raw = run_tool("sox -n -r 48000 -c 2 -b 16 -e signed -t raw - synth " +
                                     std::to_string(seconds) + " sine 440 2>/dev/null");
    f.sound.resize(raw.size() / 2);
    std::memcpy(f.sound.data(), raw.data(), f.sound.size() * 2);
    return f;
}

std::vector<MovieFrame> play(MvxMovie& movie, bool read_ahead) {
    std::vector<MovieFrame> frames;
    MovieFrame frame;
    while (movie.next_frame(frame)) {
        // The same object is filled again by the next call, so a copy is stored.
        frames.push_back(frame);
        if (read_ahead) {
            movie.read_ahead();
        }
    }
    return frames;
}

void expect_same_frames(const std::vector<MovieFrame>& a, const std::vector<MovieFrame>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].index, b[i].index);
        EXPECT_EQ(a[i].type, b[i].type);
        // EXPECT_TRUE keeps a mismatch from printing whole planes; the frame number is enough to
        // find it.
        EXPECT_TRUE(a[i].y == b[i].y && a[i].cb == b[i].cb && a[i].cr == b[i].cr) << "frame " << i;
    }
}

TEST(MvxMovieFfmpeg, VideoMatchesFfmpegAndSoundMatchesTheTone) {
    if (!have_ffmpeg() || std::system("sox --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ffmpeg and sox are needed to make the movie";
    }
    const Fixture f = make_fixture("tone", 24, 0.8);
    ASSERT_FALSE(f.video.empty());
    // These 76800 samples make 4800 whole blocks at interleave 0x10, so the sound passes through
    // pcm_blocks uncut.
    ASSERT_EQ(f.sound.size(), 0.8 * 48000 * 2);

    // The pictures as the decoder makes them from the bare elementary stream.
    std::vector<MovieFrame> reference;
    {
        tovik::mpeg2::Decoder decoder;
        decoder.push(f.video);
        // Tells the decoder that no more input follows; a picture held back for reordering could
        // otherwise stay inside.
        decoder.finish();
        MovieFrame frame;
        while (decoder.take_frame(frame)) {
            reference.push_back(frame);
        }
    }
    ASSERT_EQ(reference.size(), 24u);

    for (int interleave : {2, 0x10}) {
        Bytes audio = tovik::test::sshd_header(48000, interleave);
        const Bytes blocks = tovik::test::pcm_blocks(f.sound, interleave);
        audio.insert(audio.end(), blocks.begin(), blocks.end());
        const Bytes file = tovik::test::write_mvx(f.video, audio, 2000, 100);
        const std::string path =
            tovik::test::run_scratch_prefix() + "tovik_mvx_" + std::to_string(interleave) + ".mpg";
        write_file(path, file);
        int status = 0;
        // The stream is copied without decoding, so ffmpeg's demuxer must return the bytes given
        // to write_mvx. This checks the test writer independently of MvxMovie.
        const std::string extracted = run_tool("ffmpeg -nostdin -v error -f mpeg -i '" + path +
                                                   "' -map 0:v -c copy -f mpeg2video - 2>/dev/null",
                                               &status);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(Bytes(extracted.begin(), extracted.end()) == f.video);

        struct Mode {
            size_t step;
            size_t chunk;
            size_t feed;
            bool read_ahead;
        };
        // Pictures and sound must not depend on these sizes. A step below the chunk makes the
        // source return less than asked, down to 1 byte a call.
        for (const Mode& m : {Mode{1, 32768, 2048, true}, Mode{32768, 32768, 2048, false},
                              Mode{32768, 4096, 0, false}, Mode{7, 262144, 2048, true}}) {
            auto movie = movie_of(file, m.step, m.chunk, m.feed);
            expect_same_frames(play(*movie, m.read_ahead), reference);
            EXPECT_TRUE(movie->input_ended());
            std::vector<int16_t> sound;
            movie->take_audio(sound);
            EXPECT_TRUE(sound == f.sound) << "interleave " << interleave << " step " << m.step;
        }
    }
}

TEST(MvxMovieFfmpeg, ReadAheadStopsAtEightMebibytes) {
    if (!have_ffmpeg() || std::system("sox --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ffmpeg and sox are needed to make the movie";
    }
    const Fixture f = make_fixture("ahead", 6, 0.1);
    // Leading zeros before the first start code make the video long without
    // adding pictures.
    // A second copy behind more zeros keeps input to read after the first
    // picture.
    Bytes video((17u << 20) / 2, 0);
    video.insert(video.end(), f.video.begin(), f.video.end());
    video.insert(video.end(), 2u << 20, 0);
    video.insert(video.end(), f.video.begin(), f.video.end());
    // The 8.5 MiB of leading zeros alone exceed the read-ahead limit. A piece of 60000 keeps the
    // PES length, at most 60008, within its 16-bit field.
    const Bytes file = tovik::test::write_mvx(video, {}, 60000);
    auto movie = movie_of(file, 1u << 18, 1u << 18, 2048);
    size_t reads = 0;
    while (movie->read_ahead()) {
        ++reads;
        ASSERT_LT(reads, 100u);
    }
    EXPECT_FALSE(movie->input_ended());
    // 8 MiB in chunks of 256 KiB makes 32 reads. Pack and PES headers take up part of them, so
    // slightly less video has arrived by then and one more read may fit.
    EXPECT_GE(reads, 32u);
    EXPECT_LE(reads, 33u);
    MovieFrame frame;
    ASSERT_TRUE(movie->next_frame(frame));
    // Reaching the first picture used up the leading zeros, so there is room to read again.
    EXPECT_TRUE(movie->read_ahead());
    // Starts at 1 for the frame taken above; two copies of 6 pictures make 12.
    size_t pictures = 1;
    while (movie->next_frame(frame)) {
        ++pictures;
    }
    EXPECT_EQ(pictures, 12u);
}

#endif

}  // namespace mvx_movie_test
