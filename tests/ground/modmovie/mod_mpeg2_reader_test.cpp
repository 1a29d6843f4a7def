// The decode-ahead MPEG-2 reader: the first sequence header's information,
// frames handed out in display order through a bounded queue, the header
// search limit, and how the thread ends on a bad stream, a failing source or
// the owner's stop.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "eventually.h"
#include "mod_mpeg2_reader.h"
#include "mods_test_support.h"
#include "movie_test_tools.h"
#include "mpeg2_decoder.h"
#include "mpeg2_test_stream.h"
#include "zip_archive.h"

namespace {

using tovik::mods::ModFileSource;
using tovik::mods::Mpeg2Reader;
using tovik::mods::Mpeg2SequenceInfo;
using tovik::movie::MovieFrame;
using tovik::test::SliceWriter;
using tovik::test::StreamBuilder;
using Bytes = std::vector<std::uint8_t>;

const std::string no_header = "no MPEG-2 sequence header in the stream's first MiB";

// A sequence header of width x height with the given codes in its eighth byte.
Bytes sequence_header(int width, int height, int aspect, int rate) {
    StreamBuilder s;
    s.sequence_header(width, height).gop(true);
    Bytes bytes = s.bytes();
    bytes[7] = static_cast<std::uint8_t>(aspect << 4 | rate);
    return bytes;
}

// An I picture of 32 x 16 samples, flat at level.
Bytes intra_picture(int temporal_reference, int level) {
    StreamBuilder s;
    s.picture(temporal_reference, 1);
    SliceWriter slice;
    slice.increment(1).intra(1, {level, level, level, level}, 128, 128);
    slice.increment(1).intra(1, {level, level, level, level}, 128, 128);
    s.slice(0, slice.bits);
    return s.bytes();
}

Bytes end_code() {
    return {0, 0, 1, 0xB7};
}

Bytes joined(const std::vector<Bytes>& pieces) {
    Bytes all;
    for (const Bytes& p : pieces) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// Hands out one piece a call (cut to the span), then 0; counts its calls and
// throws on call number throw_at when it is not negative.
struct PieceSource {
    std::vector<Bytes> pieces;
    std::size_t next = 0;
    std::size_t within = 0;
    int throw_at = -1;
    std::atomic<int> calls{0};
};

ModFileSource source_of(const std::shared_ptr<PieceSource>& state) {
    return [state](std::span<std::uint8_t> out) -> std::uint64_t {
        const int call = state->calls++;
        if (call == state->throw_at) {
            throw std::runtime_error("the disc went away");
        }
        if (state->next == state->pieces.size()) {
            return 0;
        }
        const Bytes& piece = state->pieces[state->next];
        const std::size_t n = std::min(out.size(), piece.size() - state->within);
        std::memcpy(out.data(), piece.data() + state->within, n);
        state->within += n;
        if (state->within == piece.size()) {
            ++state->next;
            state->within = 0;
        }
        return n;
    };
}

std::shared_ptr<PieceSource> pieces_of(std::vector<Bytes> pieces) {
    auto state = std::make_shared<PieceSource>();
    state->pieces = std::move(pieces);
    return state;
}

std::vector<MovieFrame> pop_all(Mpeg2Reader& reader) {
    std::vector<MovieFrame> frames;
    MovieFrame frame;
    while (reader.pop_frame(frame)) {
        frames.push_back(frame);
    }
    return frames;
}

TEST(Mpeg2Reader, FramesInDisplayOrderWithTheSequenceInformation) {
    std::vector<Bytes> pieces = {sequence_header(32, 16, 1, 3)};
    for (int i = 0; i < 7; ++i) {
        pieces.push_back(intra_picture(0, 20 + 20 * i));
    }
    pieces.push_back(end_code());
    // One piece a read, and the whole stream in one read.
    for (const bool whole : {false, true}) {
        auto state = pieces_of(whole ? std::vector<Bytes>{joined(pieces)} : pieces);
        Mpeg2Reader reader(source_of(state), 4, 65536);
        const Mpeg2SequenceInfo info = reader.wait_info();
        EXPECT_TRUE(info.valid);
        EXPECT_EQ(info.width, 32);
        EXPECT_EQ(info.height, 16);
        EXPECT_EQ(info.aspect_code, 1);
        EXPECT_EQ(info.frame_rate_code, 3);
        EXPECT_EQ(info.rate_numerator, 25);
        EXPECT_EQ(info.rate_denominator, 1);
        const std::vector<MovieFrame> frames = pop_all(reader);
        ASSERT_EQ(frames.size(), 7u) << whole;
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(frames[i].width, 32);
            EXPECT_EQ(frames[i].y[0], 20 + 20 * i) << "frame " << i;
            EXPECT_EQ(frames[i].y[31 + 15 * 32], 20 + 20 * i) << "frame " << i;
        }
        EXPECT_EQ(reader.error_text(), "");
        MovieFrame after;
        EXPECT_FALSE(reader.pop_frame(after));
    }
}

TEST(Mpeg2Reader, FrameRateCodes) {
    struct Case {
        int code;
        int numerator;
        int denominator;
    };
    const Case cases[] = {{1, 24000, 1001}, {2, 24, 1}, {3, 25, 1},       {4, 30000, 1001},
                          {5, 30, 1},       {6, 50, 1}, {7, 60000, 1001}, {8, 60, 1}};
    for (const Case& c : cases) {
        for (int aspect = 1; aspect <= 4; ++aspect) {
            auto state = pieces_of({sequence_header(720, 576, aspect, c.code), end_code()});
            Mpeg2Reader reader(source_of(state), 4, 65536);
            const Mpeg2SequenceInfo info = reader.wait_info();
            EXPECT_TRUE(info.valid) << c.code << " " << aspect;
            EXPECT_EQ(info.width, 720);
            EXPECT_EQ(info.height, 576);
            EXPECT_EQ(info.aspect_code, aspect);
            EXPECT_EQ(info.rate_numerator, c.numerator) << c.code;
            EXPECT_EQ(info.rate_denominator, c.denominator) << c.code;
        }
    }
}

TEST(Mpeg2Reader, AFirstHeaderWithBadCodesIsNeverValid) {
    struct Case {
        int width;
        int aspect;
        int rate;
        int height = 16;
    };
    // Past 1920x1152 (up to 4095x4095 fits the header) the decoder plays nothing.
    std::vector<Case> cases = {{32, 0, 3},   {32, 1, 0},         {0, 1, 3},
                               {1936, 1, 3}, {4095, 1, 3, 4095}, {32, 1, 3, 1168}};
    for (int code = 5; code <= 15; ++code) {
        cases.push_back({32, code, 3});
    }
    for (int code = 9; code <= 15; ++code) {
        cases.push_back({32, 1, code});
    }
    for (const Case& c : cases) {
        // A good header and a picture follow the bad one.
        auto state = pieces_of({sequence_header(c.width, c.height, c.aspect, c.rate),
                                sequence_header(32, 16, 1, 3), intra_picture(0, 90), end_code()});
        Mpeg2Reader reader(source_of(state), 4, 65536);
        const Mpeg2SequenceInfo info = reader.wait_info();
        const std::string label =
            std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
            std::to_string(c.aspect) + " " + std::to_string(c.rate);
        // The header as found is published with valid clear once the
        // search ends at the end of the stream; nothing reached the decoder
        // before, so no size it refuses fails the reader first.
        EXPECT_FALSE(info.valid) << label;
        EXPECT_EQ(info.width, c.width) << label;
        EXPECT_EQ(info.aspect_code, c.aspect) << label;
        EXPECT_EQ(info.frame_rate_code, c.rate) << label;
        EXPECT_EQ(info.rate_denominator, c.rate >= 1 && c.rate <= 8 ? 1 : 0) << label;
        MovieFrame frame;
        EXPECT_FALSE(reader.pop_frame(frame)) << label;
        EXPECT_EQ(reader.error_text(), no_header) << label;
    }
}

// Pictures after a first header that is not valid are not decoded while the
// header is looked for: the owner, waiting for the information, takes no
// frame, so a frame queued then would wait for room (with a queue of one,
// for ever) and then be handed out with information that is not valid.
TEST(Mpeg2Reader, NoPictureIsDecodedBeforeTheInformation) {
    auto state = pieces_of({sequence_header(32, 16, 0, 3), sequence_header(32, 16, 1, 3),
                            intra_picture(0, 90), intra_picture(1, 91), intra_picture(2, 92),
                            end_code()});
    Mpeg2Reader reader(source_of(state), 4, 65536);
    EXPECT_FALSE(reader.wait_info().valid);
    EXPECT_EQ(pop_all(reader).size(), 0u);
    EXPECT_EQ(reader.error_text(), no_header);
}

TEST(Mpeg2Reader, StreamsWithoutAHeader) {
    struct Case {
        const char* label;
        std::vector<Bytes> pieces;
    };
    const Case cases[] = {
        {"empty", {}},
        {"no start code", {Bytes(5000, 0xFF)}},
        {"header cut short", {Bytes{0xFF, 0, 0, 1, 0xB3, 0x02, 0x00, 0x10}}},
    };
    for (const Case& c : cases) {
        auto state = pieces_of(c.pieces);
        Mpeg2Reader reader(source_of(state), 4, 65536);
        const Mpeg2SequenceInfo info = reader.wait_info();
        EXPECT_FALSE(info.valid) << c.label;
        EXPECT_EQ(info.width, 0) << c.label;
        EXPECT_EQ(info.rate_numerator, 0) << c.label;
        EXPECT_EQ(reader.error_text(), no_header) << c.label;
        MovieFrame frame;
        EXPECT_FALSE(reader.pop_frame(frame)) << c.label;
    }
}

TEST(Mpeg2Reader, TheHeaderIsLookedForInTheFirstMiB) {
    // Full 65,536-byte reads: after sixteen the search buffer holds 1 MiB.
    for (const std::size_t end : {std::size_t{1} << 20, (std::size_t{1} << 20) + 1}) {
        Bytes stream(end - 8, 0xFF);
        const Bytes header = sequence_header(32, 16, 1, 3);
        stream.insert(stream.end(), header.begin(), header.end());
        const Bytes picture = intra_picture(0, 77);
        stream.insert(stream.end(), picture.begin(), picture.end());
        const Bytes tail = end_code();
        stream.insert(stream.end(), tail.begin(), tail.end());
        auto state = pieces_of({stream});
        Mpeg2Reader reader(source_of(state), 4, 65536);
        const bool found = end == std::size_t{1} << 20;
        EXPECT_EQ(reader.wait_info().valid, found) << end;
        MovieFrame frame;
        EXPECT_EQ(reader.pop_frame(frame), found) << end;
        EXPECT_EQ(reader.error_text(), found ? "" : no_header) << end;
        if (found) {
            EXPECT_EQ(frame.y[0], 77);
        }
    }
}

TEST(Mpeg2Reader, DisplayAspect) {
    struct Case {
        int aspect;
        int width;
        int height;
        float expected;
    };
    const Case cases[] = {
        {2, 720, 576, 4.0f / 3.0f}, {3, 720, 576, 16.0f / 9.0f}, {4, 720, 576, 2.21f},
        {1, 640, 480, 4.0f / 3.0f}, {1, 720, 480, 1.5f},         {1, 720, 0, 0.0f},
        {0, 100, 50, 2.0f},
    };
    for (const Case& c : cases) {
        Mpeg2SequenceInfo info;
        info.aspect_code = c.aspect;
        info.width = c.width;
        info.height = c.height;
        EXPECT_EQ(tovik::mods::sequence_display_aspect(info), c.expected)
            << c.aspect << " " << c.width;
    }
    // As the reader publishes it: square samples of 640 x 480 are 4:3.
    auto state = pieces_of({sequence_header(640, 480, 1, 4), end_code()});
    Mpeg2Reader reader(source_of(state), 4, 65536);
    EXPECT_EQ(tovik::mods::sequence_display_aspect(reader.wait_info()), 4.0f / 3.0f);
}

TEST(Mpeg2Reader, DestroyingWithAFullQueueStopsTheThread) {
    std::vector<Bytes> pieces = {sequence_header(32, 16, 1, 3)};
    for (int i = 0; i < 40; ++i) {
        pieces.push_back(intra_picture(0, 10 + i));
    }
    pieces.push_back(end_code());
    auto state = pieces_of(pieces);
    {
        Mpeg2Reader reader(source_of(state), 2, 65536);
        MovieFrame frame;
        ASSERT_TRUE(reader.pop_frame(frame));
        EXPECT_EQ(frame.y[0], 10);
        // The queue fills up to its bound and the thread waits for room.
        tovik::test::eventually([&] { return reader.queued_frames() >= 2; });
        ASSERT_EQ(reader.queued_frames(), 2u);
    }
    // One frame taken and two queued: the thread read only a few pieces
    // beyond those before it stopped, never the rest of the stream.
    EXPECT_LT(state->calls.load(), 8);
}

TEST(Mpeg2Reader, ADecoderErrorLeavesTheQueuedFramesToBeTaken) {
    // Five pictures, then a new size whose P picture has no reference.
    std::vector<Bytes> pieces = {sequence_header(32, 16, 1, 3)};
    for (int i = 0; i < 5; ++i) {
        pieces.push_back(intra_picture(0, 30 + 30 * i));
    }
    StreamBuilder bad;
    bad.sequence_header(48, 16);
    bad.picture(1, 2);
    SliceWriter slice;
    slice.increment(1).type(2, 8).motion(0).motion(0);
    bad.slice(0, slice.bits);
    bad.end();
    pieces.push_back(bad.bytes());

    // What the bare decoder hands out before the failing push.
    std::vector<int> expected;
    {
        tovik::mpeg2::Decoder decoder;
        MovieFrame frame;
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
            decoder.push(pieces[i]);
            while (decoder.take_frame(frame)) {
                expected.push_back(frame.y[0]);
            }
        }
        EXPECT_THROW(decoder.push(pieces.back()), std::runtime_error);
    }
    ASSERT_EQ(expected.size(), 3u);

    auto state = pieces_of(pieces);
    Mpeg2Reader reader(source_of(state), 4, 65536);
    EXPECT_TRUE(reader.wait_info().valid);
    std::vector<int> levels;
    for (const MovieFrame& frame : pop_all(reader)) {
        levels.push_back(frame.y[0]);
    }
    EXPECT_EQ(levels, expected);
    EXPECT_EQ(reader.error_text(), "MPEG-2: missing reference picture");
}

TEST(Mpeg2Reader, ASourceErrorEndsTheThread) {
    // Before the header the information is published as not valid.
    for (const int throw_at : {0, 4}) {
        auto state =
            pieces_of({sequence_header(32, 16, 1, 3), intra_picture(0, 40), intra_picture(0, 50),
                       intra_picture(0, 60), intra_picture(0, 70), end_code()});
        state->throw_at = throw_at;
        Mpeg2Reader reader(source_of(state), 4, 65536);
        EXPECT_EQ(reader.wait_info().valid, throw_at > 0) << throw_at;
        const std::vector<MovieFrame> frames = pop_all(reader);
        EXPECT_EQ(reader.error_text(), "the disc went away") << throw_at;
        if (throw_at == 4) {
            // A picture is decoded when the next one begins and leaves when
            // the next reference is done: only the first had left.
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(frames[0].y[0], 40);
        } else {
            EXPECT_TRUE(frames.empty());
        }
    }
}

#ifndef _WIN32

TEST(Mpeg2Reader, AnFfmpegStreamInAZipMemberGivesTheDecodersFrames) {
    if (!tovik::test::have_ffmpeg() || !tovik::mods_test::tool_on_path("zip")) {
        GTEST_SKIP() << "ffmpeg or Info-ZIP zip is not installed";
    }
    tovik::mods_test::TempDir dir;
    std::string output;
    ASSERT_EQ(tovik::mods_test::run_in(
                  dir.path(),
                  "mkdir -p movies && ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 "
                  "-frames:v 30 -c:v mpeg2video -g 12 -bf 2 -f mpeg2video movies/intro.m2v && "
                  "zip -q -0 -r movies.zip movies",
                  &output),
              0)
        << output;
    const Bytes stream = tovik::mods_test::read_file(dir.path() / "movies" / "intro.m2v");
    std::vector<MovieFrame> expected;
    {
        tovik::mpeg2::Decoder decoder;
        decoder.push(stream);
        decoder.finish();
        MovieFrame frame;
        while (decoder.take_frame(frame)) {
            expected.push_back(frame);
        }
    }
    ASSERT_EQ(expected.size(), 30u);

    tovik::mods::open_zip_archive(dir.path() / "movies.zip");
    Mpeg2Reader reader(
        tovik::mods::mod_file_source(dir.path() / "movies.zip" / "movies" / "intro.m2v"), 4, 4096);
    const Mpeg2SequenceInfo info = reader.wait_info();
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.width, 176);
    EXPECT_EQ(info.height, 144);
    EXPECT_EQ(info.rate_numerator, 25);
    const std::vector<MovieFrame> frames = pop_all(reader);
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].type, expected[i].type) << i;
        EXPECT_TRUE(frames[i].y == expected[i].y && frames[i].cb == expected[i].cb &&
                    frames[i].cr == expected[i].cr)
            << "frame " << i;
    }
    EXPECT_EQ(reader.error_text(), "");
}

#endif

}  // namespace
