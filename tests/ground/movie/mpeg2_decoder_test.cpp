/*
 * These tests build small MPEG-2 streams bit by bit, run them through Decoder and compare the
 * frames that come out with values worked out by hand. StreamBuilder assembles the units and
 * SliceWriter the macroblocks inside a slice, while the picture helpers join the two and
 * decode_all carries the bytes through push, take_frame and finish. Flat or ramped pictures keep
 * the expected samples easy to compute. The later tests skip the stream layer and call
 * decode_motion_vector, decode_motion_vectors and predict_block directly, which backs the stream
 * tests that use predict_block as their reference.
 */
#include "mpeg2_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/error_text.h"
#include "mpeg2_test_bits.h"
#include "mpeg2_test_stream.h"

namespace {

using namespace tovik::mpeg2;
using tovik::movie::MovieFrame;
using tovik::test::CodingExtension;
using tovik::test::error_of;
using tovik::test::SliceWriter;
using tovik::test::StreamBuilder;
using tovik::test::UnitBits;

// Takes frames until take_frame returns false, so a test sees exactly what is ready at that
// moment. The same MovieFrame is filled on each turn, which is why it is copied into the list and
// not moved.
std::vector<MovieFrame> drain(Decoder& decoder) {
    std::vector<MovieFrame> frames;
    MovieFrame frame;
    while (decoder.take_frame(frame)) {
        frames.push_back(frame);
    }
    return frames;
}

// With piece 0 the whole input goes in one push and nothing is taken until after finish. Otherwise
// frames are also taken after each piece, so a split run checks both the cutting of the input and
// the taking of frames midway. Streams without an end code work too, because finish closes the
// last unit.
std::vector<MovieFrame> decode_all(const std::vector<uint8_t>& bytes, size_t piece = 0) {
    Decoder decoder;
    std::vector<MovieFrame> frames;
    if (piece == 0) {
        decoder.push(bytes);
    } else {
        for (size_t at = 0; at < bytes.size(); at += piece) {
            // The last piece may be shorter than the rest: 10 bytes in pieces of 4 go in as 4, 4
            // and 2.
            decoder.push(
                std::span<const uint8_t>(bytes).subspan(at, std::min(piece, bytes.size() - at)));
            for (MovieFrame& f : drain(decoder)) {
                frames.push_back(std::move(f));
            }
        }
    }
    decoder.finish();
    for (MovieFrame& f : drain(decoder)) {
        frames.push_back(std::move(f));
    }
    return frames;
}

std::string types_of(const std::vector<MovieFrame>& frames) {
    std::string types;
    for (const MovieFrame& f : frames) {
        types += f.type;
    }
    return types;
}

// One row of macroblocks of an I picture, each flat at base + 10 * column.
void flat_intra_row(StreamBuilder& stream, int row, int columns, int base, int type = 1) {
    SliceWriter slice;
    for (int c = 0; c < columns; ++c) {
        const int v = base + 10 * c;
        // The two chroma values differ from luma and from each other, so a mixed-up plane shows in
        // the result. At base 20, column 0 has luma 20, blue 21 and red 22.
        slice.increment(1).intra(type, {v, v, v, v}, v + 1, v + 2);
    }
    stream.slice(row, slice.bits);
}

// An I picture of columns x rows macroblocks, flat per macroblock.
void flat_intra_picture(StreamBuilder& stream, int temporal_reference, int columns, int rows,
                        int base, int type = 1) {
    stream.picture(temporal_reference, type);
    for (int r = 0; r < rows; ++r) {
        // Each row is 3 brighter than the one above, so a row placed wrongly is noticed. With base
        // 40, row 1 starts at 43 and its second macroblock is 53.
        flat_intra_row(stream, r, columns, base + 3 * r, type);
    }
}

// A picture of the type whose every macroblock is predicted with zero
// vectors in the given directions (flags of the B table, or 8 for P).
void zero_motion_picture(StreamBuilder& stream, int temporal_reference, int type, int flags,
                         int columns, int rows) {
    stream.picture(temporal_reference, type);
    for (int r = 0; r < rows; ++r) {
        SliceWriter slice;
        for (int c = 0; c < columns; ++c) {
            // The type flags say which vectors follow, and the bits must match them: flag 8 calls
            // for a forward pair, flag 4 for a backward pair, and 12 for both with forward first.
            // Neither flag marks coded blocks, so no coefficients are written and the prediction
            // itself is the decoded picture.
            slice.increment(1).type(type, flags);
            if ((flags & 8) != 0) {
                slice.motion(0).motion(0);
            }
            if ((flags & 4) != 0) {
                slice.motion(0).motion(0);
            }
        }
        stream.slice(r, slice.bits);
    }
}

uint8_t luma_at(const MovieFrame& f, int x, int y) {
    // Lines lie one after another with no padding, so the stride is the picture width itself, even
    // when that is not a multiple of 16.
    return f.y[static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x)];
}

// Compares samples 0 to columns - 1 of luma line y with expected(x).
void expect_luma_row(const MovieFrame& f, int y, int columns, auto&& expected) {
    for (int x = 0; x < columns; ++x) {
        EXPECT_EQ(luma_at(f, x, y), expected(x)) << "x " << x << ", line " << y;
    }
}

// I P B B P in decoding order, each picture flat at its own level.
std::vector<uint8_t> ipbbp_stream(bool extra_zero = false) {
    // The temporal references run 0, 3, 1, 2, 4 in the order written, because a B picture can be
    // decoded only after the later picture it predicts from. Flags 12 make the first B use both
    // references, 4 makes the second use the backward one alone, and 8 makes the last P copy the P
    // before it.
    StreamBuilder stream(extra_zero);
    stream.sequence_header(32, 16).gop(true);
    flat_intra_picture(stream, 0, 2, 1, 40);
    flat_intra_picture(stream, 3, 2, 1, 80, 2);
    zero_motion_picture(stream, 1, 3, 12, 2, 1);
    zero_motion_picture(stream, 2, 3, 4, 2, 1);
    zero_motion_picture(stream, 4, 2, 8, 2, 1);
    stream.end();
    return stream.bytes();
}

// Frames must come out in display order however the input is cut. The unsplit run is checked
// against known values first and then serves as the reference for the split and padded runs.
TEST(Mpeg2Decoder, DisplayOrderAndAnySplitOfTheInput) {
    const std::vector<MovieFrame> whole = decode_all(ipbbp_stream());
    ASSERT_EQ(types_of(whole), "IBBPP");
    const int temporal[] = {0, 1, 2, 3, 4};
    // The index counts pictures in decoding order, so in display order it reads 0, 2, 3, 1, 4: the
    // first P was decoded second but is shown fourth.
    const int index[] = {0, 2, 3, 1, 4};
    for (size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(whole[i].temporal_reference, temporal[i]);
        EXPECT_EQ(whole[i].index, index[i]);
    }
    // I at 40, P at 80 (intra), B averaging both gives 60, B from P alone 80,
    // the last P a copy of the P before it.
    EXPECT_EQ(luma_at(whole[0], 3, 3), 40);
    // (40 + 80 + 1) >> 1 is 60. The samples read below at x 20 lie in the second macroblock, which
    // is 10 brighter, hence 90 where the first macroblock has 80.
    EXPECT_EQ(luma_at(whole[1], 3, 3), 60);
    EXPECT_EQ(luma_at(whole[2], 20, 3), 90);
    EXPECT_EQ(luma_at(whole[3], 20, 3), 90);
    EXPECT_EQ(luma_at(whole[4], 20, 3), 90);

    // Pieces of 1, 2 and 5 bytes put cuts inside start codes and inside slices, so the decoder has
    // to carry a partly seen start code from one push to the next. A piece of 4096 checks the
    // other end.
    for (size_t piece : {size_t{1}, size_t{2}, size_t{5}, size_t{4096}}) {
        const std::vector<MovieFrame> split = decode_all(ipbbp_stream(), piece);
        // This has to stop the test on a mismatch, since the loop below uses the same position in
        // both lists.
        ASSERT_EQ(split.size(), whole.size()) << piece;
        for (size_t i = 0; i < split.size(); ++i) {
            EXPECT_EQ(split[i].y, whole[i].y) << piece;
            EXPECT_EQ(split[i].cb, whole[i].cb) << piece;
            EXPECT_EQ(split[i].type, whole[i].type) << piece;
        }
    }
    // 00 00 00 01 start codes: the extra zero ends the unit before it.
    const std::vector<MovieFrame> padded = decode_all(ipbbp_stream(true), 1);
    // One byte per push also separates the extra zero from the start code it precedes, so the
    // decoder cannot tell at once which unit it belongs to.
    ASSERT_EQ(padded.size(), whole.size());
    for (size_t i = 0; i < padded.size(); ++i) {
        EXPECT_EQ(padded[i].y, whole[i].y);
    }
}

// A reference picture is held back because B pictures shown before it may still follow. It leaves
// once the next reference is complete, and the last one has no successor, so only finish releases
// it.
TEST(Mpeg2Decoder, LastReferenceLeavesOnlyAtFinish) {
    Decoder decoder;
    decoder.push(ipbbp_stream());
    // The closing unit is still open, so the last picture is not complete.
    EXPECT_EQ(types_of(drain(decoder)), "IBB");
    // This start code closes the unit left open by the first push. That completes the last P,
    // which in turn releases the P before it; the last P itself stays held.
    const uint8_t end[] = {0, 0, 1, 0xB7};
    decoder.push(end);
    EXPECT_EQ(types_of(drain(decoder)), "P");
    MovieFrame frame;
    EXPECT_FALSE(decoder.take_frame(frame));
    decoder.finish();
    EXPECT_EQ(types_of(drain(decoder)), "P");
    decoder.finish();  // a second finish does nothing
    EXPECT_FALSE(decoder.take_frame(frame));
    // The bytes are a valid unit, so the error comes from the order of calls alone and not from
    // the content.
    const uint8_t more[] = {0, 0, 1, 0xB7};
    EXPECT_EQ(error_of([&] { decoder.push(more); }), "MPEG-2: push after finish");
}

// Covers how the input is cut into units, apart from decoding any picture. An empty error string
// means that the call must succeed.
TEST(Mpeg2Decoder, StartCodeCutting) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* push_error;
        const char* finish_error;
    };
    // The 0x12 0x00 0x01 has just one zero before the 1 and so is no start code. The two zeros at
    // the end run into those of the first real start code, which must still be found after more
    // than two zeros.
    std::vector<uint8_t> garbage_first = {0x12, 0x00, 0x01, 0x00, 0x00};
    const std::vector<uint8_t> good = ipbbp_stream();
    garbage_first.insert(garbage_first.end(), good.begin(), good.end());
    // In the first case the zero after the first 00 00 01 would be both its code byte and the
    // first zero of the next prefix, and that is refused. A unit with a code byte but no content
    // is accepted. A prefix with no code byte after it is an error only at finish, because until
    // then the byte could still arrive.
    const Case cases[] = {
        {"empty start code", {0, 0, 1, 0, 0, 1, 0xB2}, "MPEG-2: empty start code", ""},
        {"zero-length units", {0, 0, 1, 0xB2, 0, 0, 1, 0xB2, 0, 0, 1, 0xB7}, "", ""},
        {"truncated start code", {0, 0, 1, 0xB2, 0, 0, 1}, "", "MPEG-2: truncated start code"},
        {"truncated at once", {0, 0, 1}, "", "MPEG-2: truncated start code"},
        {"bytes before the first start code", garbage_first, "", ""},
        {"no start code at all", {1, 1, 0, 1, 0, 0}, "", ""},
    };
    for (const Case& c : cases) {
        Decoder decoder;
        EXPECT_EQ(error_of([&] { decoder.push(c.bytes); }), c.push_error) << c.name;
        // finish is tried only where push went through, since after a failure it would report the
        // earlier failure and not the error of the case.
        if (*c.push_error == '\0') {
            EXPECT_EQ(error_of([&] { decoder.finish(); }), c.finish_error) << c.name;
        }
    }
    EXPECT_EQ(types_of(decode_all(garbage_first)), "IBBPP");
}

// A unit is held whole until the next start code, so one that never ends is
// refused at the bound, not after the whole file is held.
TEST(Mpeg2Decoder, UnitsPastTheBoundAreRefused) {
    constexpr size_t kBound = 9953280;
    // Bytes of 0xFF hold no zero, so no start code can appear in the filling and the unit stays
    // open for as long as pieces are pushed.
    const std::vector<uint8_t> piece(65536, 0xFF);
    const uint8_t user_data[] = {0, 0, 1, 0xB2};
    Decoder at_bound;
    at_bound.push(user_data);
    for (size_t held = 0; held < kBound; held += piece.size()) {
        // The last piece is cut so that the content is exactly the bound: 151 whole pieces make
        // 9895936 bytes and the last adds 57344. The four bytes of the start code are not counted
        // here, and finish must still succeed.
        at_bound.push(std::span<const uint8_t>(piece).first(std::min(piece.size(), kBound - held)));
    }
    EXPECT_EQ(error_of([&] { at_bound.finish(); }), "");

    Decoder past;
    past.push(user_data);
    std::string error;
    size_t held = 0;
    // The second condition ends the loop even if no error comes, so a decoder without the bound
    // fails the test and does not loop for ever. The bound falls inside the 152nd piece, so held
    // must be 152 * 65536, or 9961472; an earlier refusal would leave it smaller.
    while (error.empty() && held <= kBound) {
        error = error_of([&] { past.push(piece); });
        held += piece.size();
    }
    EXPECT_EQ(error,
              "MPEG-2: a start code's unit runs past 9953280 bytes, more than any 1920x1152 "
              "picture needs");
    EXPECT_EQ(held, (kBound / piece.size() + 1) * piece.size());  // refused at the first piece past
}

// 721 x 481 needs 46 x 31 macroblocks, or 736 x 496 samples, and the frame must be cropped back to
// its own size. Chroma halves are rounded up, to 361 x 241. Rows that no slice covers must read 0
// in luma and chroma alike.
TEST(Mpeg2Decoder, OddSizesAndRowsNoSliceReached) {
    StreamBuilder stream;
    stream.sequence_header(721, 481).picture(0, 1);
    flat_intra_row(stream, 2, 46, 20);  // only row 2 of 31
    const std::vector<MovieFrame> frames = decode_all(stream.bytes());
    ASSERT_EQ(frames.size(), 1u);
    const MovieFrame& f = frames[0];
    EXPECT_EQ(f.width, 721);
    EXPECT_EQ(f.height, 481);
    EXPECT_EQ(f.y.size(), 721u * 481u);
    EXPECT_EQ(f.cb.size(), 361u * 241u);
    EXPECT_EQ(f.cr.size(), 361u * 241u);
    EXPECT_EQ(luma_at(f, 0, 31), 0);
    EXPECT_EQ(luma_at(f, 0, 32), 20);
    // x 200 lies in column 12, which is 12 * 10 above the base of 20.
    EXPECT_EQ(luma_at(f, 200, 47), 20 + 120);
    EXPECT_EQ(luma_at(f, 720, 47), 255);  // 20 + 450 limited
    EXPECT_EQ(luma_at(f, 0, 48), 0);
    EXPECT_EQ(luma_at(f, 720, 480), 0);
    EXPECT_EQ(f.cb[16 * 361], 21);
    EXPECT_EQ(f.cr[360 + 240 * 361], 0);
}

// The address in a slice starts one before the first column, so an increment of n lands in column
// n - 1. An escape adds 33 and stuffing adds nothing: two escapes and a 5 give 71, which is column
// 70.
TEST(Mpeg2Decoder, MacroblockAddressIncrements) {
    struct Case {
        const char* name;
        int row;
        std::vector<int> codes;  // 34 escape, 35 stuffing, else an increment
        int column;              // where the macroblock lands
    };
    const Case cases[] = {
        {"row 3, increment 1", 3, {1}, 0},
        {"escape, escape, 5", 0, {34, 34, 5}, 70},
        {"stuffing between", 0, {35, 34, 35, 34, 35, 5}, 70},
        {"increment 33", 1, {33}, 32},
    };
    for (const Case& c : cases) {
        StreamBuilder stream;
        stream.sequence_header(1920, 64).picture(0, 1);
        SliceWriter slice;
        for (int code : c.codes) {
            if (code == 34) {
                slice.escape();
            } else if (code == 35) {
                slice.stuffing();
            } else {
                slice.increment(code);
            }
        }
        slice.intra(1, {200, 200, 200, 200}, 100, 100);
        stream.slice(c.row, slice.bits);
        const std::vector<MovieFrame> frames = decode_all(stream.bytes());
        ASSERT_EQ(frames.size(), 1u) << c.name;
        const MovieFrame& f = frames[0];
        for (int x = 0; x < 1920; x += 8) {
            const int expected = x / 16 == c.column ? 200 : 0;
            ASSERT_EQ(luma_at(f, x, c.row * 16 + 5), expected) << c.name << " x " << x;
        }
    }
}

// An I picture of 6 x 1 macroblocks rising from left to right, with the
// right half of each a little brighter than its left.
void ramp_intra_picture(StreamBuilder& stream) {
    stream.picture(0, 1);
    SliceWriter slice;
    for (int c = 0; c < 6; ++c) {
        // The left halves run 30, 50, 70 up to 130 and the right halves are 8 higher. The step
        // inside each macroblock makes a shift of one sample visible at its middle as well as at
        // its edge.
        const int v = 30 + 20 * c;
        slice.increment(1).intra(1, {v, v + 8, v, v + 8}, v, v);
    }
    stream.slice(0, slice.bits);
}

// The ramp picture, then one P slice: coded, three skipped, coded with a
// motion code of +2.
TEST(Mpeg2Decoder, SkippedMacroblocksOfPPictures) {
    StreamBuilder stream;
    stream.sequence_header(96, 16);
    ramp_intra_picture(stream);
    stream.picture(1, 2);
    {
        SliceWriter slice;
        slice.increment(1).type(2, 8).motion(2).motion(0);  // vector (2, 0): one sample right
        // An increment of 4 from column 0 lands in column 4 and skips 1, 2 and 3. In a P picture a
        // skipped macroblock copies the reference with a zero vector and resets the predictors.
        // Had they kept the earlier 2, this code would give a vector of 4 and a shift of two
        // samples, not one.
        slice.increment(4).type(2, 8).motion(2).motion(0);  // predictors were reset: (2, 0) again
        stream.slice(0, slice.bits);
    }
    const std::vector<MovieFrame> frames = decode_all(stream.bytes());
    ASSERT_EQ(types_of(frames), "IP");
    const MovieFrame& i = frames[0];
    expect_luma_row(frames[1], 2, 96, [&](int x) {
        const int mb = x / 16;
        if (mb == 0 || mb == 4) {
            return luma_at(i, x + 1, 2);  // shifted by the vector
        }
        // Column 5 comes after the last macroblock of the slice, so it is not skipped but
        // uncovered, and reads 0.
        return mb < 4 ? luma_at(i, x, 2) : uint8_t{0};  // skipped: a copy; then unreached
    });
}

TEST(Mpeg2Decoder, SkippedMacroblocksOfBPicturesAndSkipsWithoutAPrevious) {
    // The ramp picture, a P picture, then a B slice: forward with vector (4, 0) (two
    // samples right), then two skipped that repeat it, then one forward with
    // motion code +1 predicted from the unchanged 4, giving 5.
    StreamBuilder stream;
    stream.sequence_header(96, 16).gop(true);
    ramp_intra_picture(stream);
    flat_intra_picture(stream, 3, 6, 1, 80, 2);
    stream.picture(1, 3);
    {
        SliceWriter slice;
        slice.increment(1).type(3, 8).motion(4).motion(0);
        // The increment of 3 skips columns 1 and 2 and lands in column 3. Unlike in a P picture,
        // the skipped macroblocks leave the predictors as they were: a reset would make this
        // vector 1 and average x with x + 1.
        slice.increment(3).type(3, 8).motion(1).motion(0);
        stream.slice(0, slice.bits);
    }
    const std::vector<MovieFrame> frames = decode_all(stream.bytes());
    ASSERT_EQ(types_of(frames), "IBP");
    const MovieFrame& i = frames[0];
    // Only the first 64 columns are compared, because the slice ends with column 3 and leaves the
    // last two macroblocks uncovered.
    expect_luma_row(frames[1], 2, 64, [&](int x) {
        if (x / 16 < 3) {
            return luma_at(i, x + 2, 2);
        }
        // vector 5 half samples: x + 2 and x + 3 averaged
        return static_cast<uint8_t>((luma_at(i, x + 2, 2) + luma_at(i, x + 3, 2) + 1) >> 1);
    });

    struct Case {
        const char* name;
        int type;
    };
    for (const Case& c : {Case{"I picture", 1}, Case{"B after intra", 3}}) {
        StreamBuilder bad;
        bad.sequence_header(64, 16).gop(true);
        flat_intra_picture(bad, 0, 4, 1, 50);
        flat_intra_picture(bad, 1, 4, 1, 50, 2);
        bad.picture(2, c.type);
        SliceWriter slice;
        slice.increment(1).intra(c.type, {1, 2, 3, 4}, 5, 6).increment(2);
        // The end code closes the slice unit, so the slice is decoded, and fails, within push.
        bad.slice(0, slice.bits).end();
        Decoder decoder;
        EXPECT_EQ(error_of([&] { decoder.push(bad.bytes()); }),
                  "MPEG-2: skipped macroblock without a previous macroblock")
            << c.name;
    }
}

// Each pair has an odd sum, so the result shows the rounding: 10 and 13 give (10 + 13 + 1) >> 1,
// or 12, where cutting off would give 11. The chroma pairs check the same in the other planes.
TEST(Mpeg2Decoder, BidirectionalPredictionAverages) {
    StreamBuilder stream;
    stream.sequence_header(16, 16).gop(true);
    flat_intra_picture(stream, 0, 1, 1, 10);
    flat_intra_picture(stream, 2, 1, 1, 13, 2);
    zero_motion_picture(stream, 1, 3, 12, 1, 1);
    const std::vector<MovieFrame> frames = decode_all(stream.bytes());
    ASSERT_EQ(types_of(frames), "IBP");
    EXPECT_EQ(frames[1].y, std::vector<uint8_t>(256, 12));
    EXPECT_EQ(frames[1].cb, std::vector<uint8_t>(64, 13));  // 11 and 14
    EXPECT_EQ(frames[1].cr, std::vector<uint8_t>(64, 14));  // 12 and 15
}

// Frame vectors of every kind, each macroblock in a slice of its own (so
// that each motion code is its vector): whole samples in luma and chroma
// inside the picture, whole luma with half chroma, half samples, and blocks
// reaching past every edge. Each macroblock of the P picture, and the mean of
// both directions in the B picture, is what the block prediction makes of
// the decoded references.
TEST(Mpeg2Decoder, FramePredictionsOfEveryVectorKindAreTheBlockPredictions) {
    constexpr int columns = 4;
    constexpr int rows = 3;
    constexpr int width = columns * 16;
    constexpr int height = rows * 16;
    // Each pair is horizontal then vertical, in half samples. (4, -4) is two whole luma samples
    // and one whole chroma sample, (2, 0) is one whole luma sample but half a chroma sample, and
    // (3, 1) falls between luma samples both ways. The position in the table is the macroblock, so
    // negative vectors at the left or top edge and positive ones at the right or bottom reach
    // outside the picture.
    const int vectors[rows * columns][2] = {
        {0, 0}, {4, -4}, {2, 0},   {-4, 4}, {4, 4}, {-8, -4},
        {0, 2}, {6, 6},  {12, -8}, {-4, 0}, {4, 8}, {3, 1},
    };
    StreamBuilder stream;
    stream.sequence_header(width, height).gop(true);
    stream.picture(0, 1);
    for (int r = 0; r < rows; ++r) {
        SliceWriter slice;
        for (int c = 0; c < columns; ++c) {
            // The values differ for each macroblock and for each luma block within it, yet stay
            // inside a byte: the largest luma value is 20 + 111 + 22 + 90, or 243. Nothing is
            // clipped, so a block fetched from a wrong place is not hidden by limiting.
            const int v = 20 + 37 * c + 11 * r;
            slice.increment(1).intra(1, {v, v + 50, v + 90, v + 15}, 40 + 23 * c + 9 * r,
                                     200 - 17 * c - 13 * r);
        }
        stream.slice(r, slice.bits);
    }
    const auto each_macroblock = [&](int type, auto&& write) {
        for (int a = 0; a < rows * columns; ++a) {
            SliceWriter slice;
            // Predictors start at zero in each slice, which is what makes the motion code equal to
            // the vector. The first increment moves straight to the column, so several slices can
            // share a row.
            slice.increment(a % columns + 1).type(type, type == 2 ? 8 : 12);
            write(slice, a);
            stream.slice(a / columns, slice.bits);
        }
    };
    stream.picture(2, 2);
    each_macroblock(
        2, [&](SliceWriter& slice, int a) { slice.motion(vectors[a][0]).motion(vectors[a][1]); });
    // Backward vectors taken from further down the table.
    const auto backward = [&](int a) { return vectors[(a + 5) % (rows * columns)]; };
    stream.picture(1, 3);
    each_macroblock(3, [&](SliceWriter& slice, int a) {
        slice.motion(vectors[a][0]).motion(vectors[a][1]);
        slice.motion(backward(a)[0]).motion(backward(a)[1]);
    });
    stream.end();
    const std::vector<MovieFrame> frames = decode_all(stream.bytes());
    ASSERT_EQ(types_of(frames), "IBP");

    // The prediction of macroblock a from a decoded picture by vector (h, v).
    const auto predicted = [&](const MovieFrame& ref, int a, const int* vector) {
        MovieFrame out;
        out.y.assign(256, 0);
        out.cb.assign(64, 0);
        out.cr.assign(64, 0);
        const int mbx = a % columns;
        const int mby = a / columns;
        const int h = vector[0];
        const int v = vector[1];
        // The shift rounds down, which gives the whole part, and the lowest bit is the half-sample
        // flag. For h = 3 that is one whole sample and a half.
        predict_block(ref.y.data(), width, height, mbx * 16 + (h >> 1), mby * 16 + (v >> 1), 16, 16,
                      (h & 1) != 0, (v & 1) != 0, 1, out.y.data(), 16);
        // Chroma has half the resolution, so the vector is halved first and then split in the same
        // way. The division rounds towards zero, unlike the shift: h = 3 becomes 1, which is no
        // whole chroma sample and a half.
        const int hc = h / 2;
        const int vc = v / 2;
        for (const bool blue : {true, false}) {
            predict_block((blue ? ref.cb : ref.cr).data(), width / 2, height / 2,
                          mbx * 8 + (hc >> 1), mby * 8 + (vc >> 1), 8, 8, (hc & 1) != 0,
                          (vc & 1) != 0, 1, (blue ? out.cb : out.cr).data(), 8);
        }
        return out;
    };
    const auto expect_macroblock = [&](const MovieFrame& f, int a, const MovieFrame& expected,
                                       const char* picture) {
        const int mbx = a % columns;
        const int mby = a / columns;
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(f.y[static_cast<size_t>((mby * 16 + i / 16) * width + mbx * 16 + i % 16)],
                      expected.y[static_cast<size_t>(i)])
                << picture << " macroblock " << a << " luma " << i;
        }
        for (int i = 0; i < 64; ++i) {
            const auto at = static_cast<size_t>((mby * 8 + i / 8) * (width / 2) + mbx * 8 + i % 8);
            ASSERT_EQ(f.cb[at], expected.cb[static_cast<size_t>(i)])
                << picture << " macroblock " << a << " blue " << i;
            ASSERT_EQ(f.cr[at], expected.cr[static_cast<size_t>(i)])
                << picture << " macroblock " << a << " red " << i;
        }
    };
    for (int a = 0; a < rows * columns; ++a) {
        expect_macroblock(frames[2], a, predicted(frames[0], a, vectors[a]), "P");
        const MovieFrame forward = predicted(frames[0], a, vectors[a]);
        // The B picture is second in display order but predicts backward from the P picture, which
        // is frames[2]. The decoded P is used, not the values put into the stream, because that is
        // what the decoder itself predicts from.
        const MovieFrame back = predicted(frames[2], a, backward(a));
        MovieFrame mean = forward;
        const auto average = [](std::vector<uint8_t>& to, const std::vector<uint8_t>& other) {
            for (size_t i = 0; i < to.size(); ++i) {
                to[i] = static_cast<uint8_t>((to[i] + other[i] + 1) >> 1);
            }
        };
        average(mean.y, back.y);
        average(mean.cb, back.cb);
        average(mean.cr, back.cr);
        expect_macroblock(frames[1], a, mean, "B");
    }
}

TEST(Mpeg2Decoder, OpenGopLeadingBPicturesAreDropped) {
    for (const bool closed : {false, true}) {
        StreamBuilder stream;
        stream.sequence_header(16, 16).gop(closed);
        flat_intra_picture(stream, 2, 1, 1, 10);
        zero_motion_picture(stream, 0, 3, 4, 1, 1);  // backward only
        zero_motion_picture(stream, 1, 3, 4, 1, 1);
        flat_intra_picture(stream, 5, 1, 1, 30, 2);
        zero_motion_picture(stream, 3, 3, 12, 1, 1);
        const std::vector<MovieFrame> frames = decode_all(stream.bytes());
        EXPECT_EQ(types_of(frames), closed ? "BBIBP" : "IBP") << closed;
        if (!closed) {
            EXPECT_EQ(frames[1].index, 2);  // dropped pictures are never begun
        }
    }
}

TEST(Mpeg2Decoder, FieldDctPlacesBlocksOnAlternateLines) {
    StreamBuilder stream;
    CodingExtension ext;
    // The bit that chooses field or frame DCT is present in a macroblock only when this flag is 0.
    // The trailing 1 passed to intra below sets it to field.
    ext.frame_pred_frame_dct = 0;
    stream.sequence_header(16, 16).picture(0, 1, ext);
    SliceWriter slice;
    slice.increment(1).intra(1, {20, 40, 60, 80}, 100, 120, 1);
    stream.slice(0, slice.bits);
    const std::vector<MovieFrame> frames = decode_all(stream.bytes());
    ASSERT_EQ(frames.size(), 1u);
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(luma_at(frames[0], 0, y), y % 2 == 0 ? 20 : 60) << y;
        EXPECT_EQ(luma_at(frames[0], 15, y), y % 2 == 0 ? 40 : 80) << y;
    }
}

TEST(Mpeg2Decoder, StreamErrors) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    auto p_first = [] {
        StreamBuilder s;
        s.sequence_header(16, 16);
        zero_motion_picture(s, 0, 2, 8, 1, 1);
        s.end();
        return s.bytes();
    };
    // The group is closed, so the B picture is not dropped as a leading one. The only reference
    // decoded serves as the backward one, and the forward prediction asked for here has nothing to
    // read.
    auto b_with_one_reference = [] {
        StreamBuilder s;
        s.sequence_header(16, 16).gop(true);
        flat_intra_picture(s, 0, 1, 1, 50);
        zero_motion_picture(s, 1, 3, 8, 1, 1);
        s.end();
        return s.bytes();
    };
    auto slice_first = [] {
        StreamBuilder s;
        SliceWriter slice;
        slice.increment(1).intra(1, {1, 1, 1, 1}, 1, 1);
        s.slice(0, slice.bits);
        return s.bytes();
    };
    auto no_extension = [] {
        StreamBuilder s;
        s.sequence_header(16, 16);
        UnitBits picture;
        // The picture header is written by hand so that no coding extension follows it: temporal
        // reference, type 1 for I, a delay field of all ones and the closing zero bit.
        picture.put(0, 10).put(1, 3).put(0xFFFF, 16).put(0, 1);
        s.unit(0x00, picture);
        SliceWriter slice;
        slice.increment(1).intra(1, {1, 1, 1, 1}, 1, 1);
        s.slice(0, slice.bits);
        return s.bytes();
    };
    auto slice_with = [](int row, auto&& fill, CodingExtension ext = {}, int type = 1) {
        StreamBuilder s;
        s.sequence_header(32, 32).gop(true);
        flat_intra_picture(s, 0, 2, 2, 50);
        s.picture(1, type, ext);
        SliceWriter slice;
        fill(slice);
        s.slice(row, slice.bits).end();
        return s.bytes();
    };
    CodingExtension field_motion;
    // The two bits of frame_motion_type are read only when this flag is 0. Without it the cases
    // for the reserved value 0 and dual prime 3 would be taken as the start of a motion code.
    field_motion.frame_pred_frame_dct = 0;
    CodingExtension bad_f_code;
    bad_f_code.f_code[0][0] = 15;
    const Case cases[] = {
        {"P before any I", p_first(), "MPEG-2: missing reference picture"},
        {"B with one reference", b_with_one_reference(), "MPEG-2: missing reference picture"},
        {"slice first", slice_first(), "MPEG-2: slice before a sequence header"},
        {"no coding extension", no_extension(), "MPEG-2: slice without a picture coding extension"},
        {"row past the picture",
         slice_with(2,
                    [](SliceWriter& w) {
                        w.increment(1).intra(1, {1, 1, 1, 1}, 1, 1);
                    }),
         "MPEG-2: macroblock address out of range"},
        {"increment past the row end",
         slice_with(1,
                    [](SliceWriter& w) {
                        w.increment(2)
                            .intra(1, {1, 1, 1, 1}, 1, 1)
                            .increment(1)
                            .intra(1, {1, 1, 1, 1}, 1, 1);
                    }),
         "MPEG-2: macroblock address out of range"},
        {"extra slice information",
         slice_with(0,
                    [](SliceWriter& w) {
                        // The writer starts with a slice header of its own, so it is replaced here
                        // to set the flag bit after the five-bit quantiser code. That bit
                        // announces extra information.
                        w.bits = UnitBits();
                        w.bits.put(8, 5).put(1, 1).put(0, 16);
                    }),
         "MPEG-2: extra slice information is not used by MVX movies"},
        {"reserved frame_motion_type",
         slice_with(
             0, [](SliceWriter& w) { w.increment(1).type(2, 8).bits.put(0, 2); }, field_motion, 2),
         "MPEG-2: reserved frame_motion_type"},
        {"dual prime",
         slice_with(
             0, [](SliceWriter& w) { w.increment(1).type(2, 8).bits.put(3, 2); }, field_motion, 2),
         "MPEG-2: dual-prime prediction is not used by MVX movies"},
        {"invalid f_code",
         slice_with(
             0, [](SliceWriter& w) { w.increment(1).type(2, 8).motion(1).motion(0); }, bad_f_code,
             2),
         "MPEG-2: invalid f_code"},
        {"invalid address increment",
         slice_with(0, [](SliceWriter& w) { w.bits.put(0, 3).put(1, 8); }),
         "MPEG-2: invalid VLC at bit 6"},
        {"invalid motion code",
         slice_with(
             0, [](SliceWriter& w) { w.increment(1).type(2, 8).bits.put(1, 11); }, {}, 2),
         "MPEG-2: invalid VLC at bit 10"},
        {"coefficient overflow",
         slice_with(0,
                    [](SliceWriter& w) {
                        // Intra DC size 0, then an escape with run 63 after index 1.
                        w.increment(1).bits.code("1").code("100").code("000001").put(63, 6).put(5,
                                                                                                12);
                    }),
         "MPEG-2: DCT coefficient index overflow"},
    };
    for (const Case& c : cases) {
        Decoder decoder;
        std::string error = error_of([&] { decoder.push(c.bytes); });
        // Streams without an end code leave their slice open after push, so their error comes only
        // when finish closes it. The message must be the same either way.
        if (error.empty()) {
            error = error_of([&] { decoder.finish(); });
        }
        EXPECT_EQ(error, c.error) << c.name;
        // A decoder that has failed refuses to go on.
        const uint8_t more[] = {0, 0, 1, 0xB7};
        EXPECT_EQ(error_of([&] { decoder.push(more); }), "MPEG-2: the stream failed earlier")
            << c.name;
        EXPECT_EQ(error_of([&] { decoder.finish(); }), "MPEG-2: the stream failed earlier")
            << c.name;
    }
}

TEST(Mpeg2Decoder, SizeChangesAndRefusedSizes) {
    // A new size drops the references: the P picture that follows has
    // nothing to predict from...
    StreamBuilder stream;
    stream.sequence_header(32, 16);
    flat_intra_picture(stream, 0, 2, 1, 50);
    stream.sequence_header(48, 16);
    zero_motion_picture(stream, 1, 2, 8, 3, 1);
    stream.end();
    Decoder decoder;
    EXPECT_EQ(error_of([&] { decoder.push(stream.bytes()); }), "MPEG-2: missing reference picture");
    EXPECT_EQ(error_of([&] { decoder.finish(); }), "MPEG-2: the stream failed earlier");
    // ...while the held picture of the old size still leaves.
    StreamBuilder renewed;
    renewed.sequence_header(32, 16);
    flat_intra_picture(renewed, 0, 2, 1, 50);
    renewed.sequence_header(48, 16);
    flat_intra_picture(renewed, 0, 3, 1, 70);
    zero_motion_picture(renewed, 1, 2, 8, 3, 1);
    const std::vector<MovieFrame> kept = decode_all(renewed.bytes());
    ASSERT_EQ(types_of(kept), "IIP");
    EXPECT_EQ(kept[0].width, 32);
    EXPECT_EQ(kept[1].width, 48);
    EXPECT_EQ(kept[2].y, kept[1].y);

    // So does a sequence extension that turns the sequence interlaced: the
    // same size on a grid of two more rows (48 lines coded as 64).
    StreamBuilder regrid;
    regrid.sequence_header(32, 48);
    flat_intra_picture(regrid, 0, 2, 3, 50);
    regrid.sequence_header(32, 48);
    UnitBits interlaced;
    // The fields are the extension's identifier, the profile and level, the progressive flag set
    // to 0 and the 4:2:0 chroma format. The picture before this unit is written with three rows of
    // macroblocks and the one after it with four, so the old reference no longer fits the grid.
    interlaced.put(1, 4).put(0x48, 8).put(0, 1).put(1, 2);
    regrid.unit(0xB5, interlaced);
    zero_motion_picture(regrid, 1, 2, 8, 2, 4);
    regrid.end();
    Decoder regridded;
    EXPECT_EQ(error_of([&] { regridded.push(regrid.bytes()); }),
              "MPEG-2: missing reference picture");

    // The same size again keeps them.
    StreamBuilder same;
    same.sequence_header(32, 16);
    flat_intra_picture(same, 0, 2, 1, 50);
    same.sequence_header(32, 16);
    zero_motion_picture(same, 1, 2, 8, 2, 1);
    EXPECT_EQ(types_of(decode_all(same.bytes())), "IP");

    // A refused size is never stored, and the decoder refuses to go on; the
    // frames decoded before it can still be taken.
    StreamBuilder refused;
    refused.sequence_header(32, 16);
    flat_intra_picture(refused, 0, 2, 1, 50);
    flat_intra_picture(refused, 1, 2, 1, 60);
    refused.sequence_header(1921, 16);
    Decoder second;
    // This push succeeds because the size is judged only once its unit is complete, and the last
    // unit is still open. The start code in the next push closes it and brings out the error,
    // while the parameters keep the width of 32.
    EXPECT_EQ(error_of([&] { second.push(refused.bytes()); }), "");
    const uint8_t next[] = {0, 0, 1, 0xB7};
    EXPECT_EQ(error_of([&] { second.push(next); }), "MPEG-2: unsupported picture size");
    EXPECT_EQ(second.parameters().width, 32);
    EXPECT_EQ(error_of([&] { second.push(ipbbp_stream()); }), "MPEG-2: the stream failed earlier");
    const std::vector<MovieFrame> frames = drain(second);
    ASSERT_EQ(types_of(frames), "I");
    EXPECT_EQ(frames[0].width, 32);
}

TEST(Mpeg2MotionVectors, PredictionsRangesAndWraps) {
    struct Case {
        const char* name;
        int f_code;
        int prediction;  // pmv as held
        bool field;      // vertical component of a field vector
        int motion_code;
        int residual;
        int vector;
        int predictor_after;
    };
    // With f_code 1 vectors run from -16 to 15 and wrap by 32; with f_code 2 they run from -32 to
    // 31 and wrap by 64. The step is (|code| - 1) * 2 + residual + 1 for f_code 2, so code 3 with
    // residual 1 adds 6, and code 2 with residual 0 takes 30 to 33, which wraps to -31.
    const Case cases[] = {
        {"f_code 1, +16 from 0 wraps", 1, 0, false, 16, 0, -16, -16},
        {"f_code 1, -16 from 0", 1, 0, false, -16, 0, -16, -16},
        {"f_code 1, +15 from 0", 1, 0, false, 15, 0, 15, 15},
        {"f_code 1, +1 from 15 wraps", 1, 15, false, 1, 0, -16, -16},
        {"f_code 2, 30 + 3 wraps to -31", 2, 30, false, 2, 0, -31, -31},
        {"f_code 2, -32 - 1 wraps to 31", 2, -32, false, -1, 0, 31, 31},
        {"f_code 2, residual 1", 2, 0, false, 3, 1, 6, 6},
        {"f_code 2, negative with residual", 2, 0, false, -3, 1, -6, -6},
        {"field: predictor 6 gives 3", 1, 6, true, 1, 0, 4, 8},
        {"field: predictor -3 gives -2", 1, -3, true, 0, 0, -2, -4},
    };
    for (const Case& c : cases) {
        SliceWriter writer;
        writer.bits = UnitBits();
        // Horizontal component: motion code 0; then the vertical one under test
        // (or the horizontal one when not a field case).
        if (c.field) {
            writer.motion(0).motion(c.motion_code, c.residual, c.f_code - 1);
        } else {
            // The residual has f_code - 1 bits and is present only after a nonzero motion code, so
            // a plain motion(0) is right for the other component whatever the f_code.
            writer.motion(c.motion_code, c.residual, c.f_code - 1).motion(0);
        }
        BitReader reader = writer.bits.reader();
        StreamParameters params;
        params.f_code[0][0] = c.f_code;
        params.f_code[0][1] = c.f_code;
        SliceState slice;
        slice.pmv[0][0][c.field ? 1 : 0] = c.prediction;
        MacroblockMotion motion;
        decode_motion_vector(reader, params, slice, motion, 0, 0, c.field);
        const int t = c.field ? 1 : 0;
        EXPECT_EQ(motion.vectors[0][0][t], c.vector) << c.name;
        EXPECT_EQ(slice.pmv[0][0][t], c.predictor_after) << c.name;
        // All bits written must have been read and no more, which catches a residual that is left
        // out or read when absent. Such an error would otherwise show only in the next code of a
        // stream.
        EXPECT_EQ(reader.position, writer.bits.bit_count()) << c.name;
    }
}

TEST(Mpeg2MotionVectors, FrameVectorsSetBothPredictors) {
    SliceWriter writer;
    writer.bits = UnitBits();
    writer.motion(3).motion(-2);
    BitReader reader = writer.bits.reader();
    StreamParameters params;
    params.f_code[1][0] = 1;
    params.f_code[1][1] = 1;
    SliceState slice;
    MacroblockMotion motion;
    motion.motion_type = motion_frame;
    decode_motion_vectors(reader, params, slice, motion, 1);
    EXPECT_EQ(motion.vectors[1][0][0], 3);
    EXPECT_EQ(motion.vectors[1][0][1], -2);
    // A frame vector updates the second predictor of its direction as well as the first, so that a
    // later field-predicted macroblock starts from it. The forward predictor must stay untouched
    // by a backward vector.
    EXPECT_EQ(slice.pmv[1][1][0], 3);
    EXPECT_EQ(slice.pmv[1][1][1], -2);
    EXPECT_EQ(slice.pmv[0][0][0], 0);
}

// A 32 x 8 plane whose sample at (x, y) is 4 * x + y.
std::vector<uint8_t> ramp_plane() {
    std::vector<uint8_t> plane(32 * 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 32; ++x) {
            // The largest value is 4 * 31 + 7, or 131, so nothing wraps. A step across changes a
            // sample by 4 and a step down by 1, which tells the two directions apart.
            plane[static_cast<size_t>(y * 32 + x)] = static_cast<uint8_t>(4 * x + y);
        }
    }
    return plane;
}

// Every sample of 8- and 16-wide predictions inside a plane of uneven values,
// for each pair of half-sample flags: the averages round up at one half.
TEST(Mpeg2Prediction, EverySampleOfEachWidthIsItsAverage) {
    // Nine lines are enough for 8 rows plus the one below that a vertical half sample reads.
    // Blocks start at column 3 and reach column 19 at most, so the edge limits play no part here.
    constexpr int width = 32, height = 9;
    std::vector<uint8_t> plane(width * height);
    uint32_t seed = 12345;
    for (uint8_t& v : plane) {
        // A fixed seed makes the values the same on every run. The top byte is taken because the
        // low bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(seed >> 24);
    }
    auto at = [&](int x, int y) {
        return static_cast<int>(plane[static_cast<size_t>(y * width + x)]);
    };
    for (const int w : {8, 16}) {
        for (const bool hx : {false, true}) {
            for (const bool hy : {false, true}) {
                uint8_t out[16 * 8] = {};
                predict_block(plane.data(), width, height, 3, 0, w, 8, hx, hy, 1, out, 16);
                for (int row = 0; row < 8; ++row) {
                    for (int col = 0; col < w; ++col) {
                        const int x = 3 + col;
                        const int sum = at(x, row) + (hx ? at(x + 1, row) : 0) +
                                        (hy ? at(x, row + 1) : 0) +
                                        (hx && hy ? at(x + 1, row + 1) : 0);
                        // The count is 1, 2 or 4, and adding half of it before dividing rounds one
                        // half up. For count 1 that half is 0 and the sample is copied.
                        const int count = 1 + hx + hy + (hx && hy);
                        ASSERT_EQ(out[row * 16 + col], (sum + count / 2) / count)
                            << "width " << w << " half " << hx << hy << " at " << col << ", "
                            << row;
                    }
                }
            }
        }
    }
}

// The four-sample mean over many planes of values near the ends of the range
// and of every parity, at every start column and line of both field parities:
// each sample is (a + b + c + d + 2) >> 2.
TEST(Mpeg2Prediction, FourSampleMeansRoundAsTheirSum) {
    constexpr int width = 48, height = 40;
    std::vector<uint8_t> plane(width * height);
    uint32_t seed = 777;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 24;
    };
    for (int round = 0; round < 24; ++round) {
        for (uint8_t& v : plane) {
            const uint32_t r = next();
            // One round in three uses the full range, one only 254 and 255, and one only 0 to 3.
            // The ends show overflow and rounding best: averaging pairs first turns 0, 1, 0, 0
            // into 1 and 0 and then into 1, while the true result is (1 + 2) >> 2, or 0.
            v = static_cast<uint8_t>(round % 3 == 0 ? r : round % 3 == 1 ? 254 + (r & 1) : r & 3);
        }
        auto at = [&](int x, int y) {
            return static_cast<int>(plane[static_cast<size_t>(y * width + x)]);
        };
        for (const int w : {8, 16}) {
            for (const int d : {1, 2}) {
                for (int y0 = 0; y0 < 2; ++y0) {
                    for (int x0 = 0; x0 + w + 1 <= width; ++x0) {
                        uint8_t out[16 * 16] = {};
                        const int n = d == 1 ? 16 : 8;
                        predict_block(plane.data(), width, height, x0, y0, w, n, true, true, d, out,
                                      16);
                        for (int row = 0; row < n; ++row) {
                            for (int col = 0; col < w; ++col) {
                                const int x = x0 + col;
                                const int y = y0 + row * d;
                                const int sum =
                                    at(x, y) + at(x + 1, y) + at(x, y + d) + at(x + 1, y + d);
                                ASSERT_EQ(out[row * 16 + col], (sum + 2) >> 2)
                                    << "round " << round << " width " << w << " step " << d
                                    << " from " << x0 << ", " << y0 << " at " << col << ", " << row;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(Mpeg2Prediction, HalfSamplesAndEdges) {
    const std::vector<uint8_t> plane = ramp_plane();
    auto at = [&](int x, int y) {
        return static_cast<int>(plane[static_cast<size_t>(y * 32 + x)]);
    };
    struct Case {
        const char* name;
        int x, y;
        bool hx, hy;
        int d;
        int expected_first;  // result at row 0, column 0
        int expected_last;   // result at the last row, column 7
        int rows;
    };
    const Case cases[] = {
        {"whole samples inside", 2, 1, false, false, 1, at(2, 1), at(9, 4), 4},
        {"(1, 0): two samples", 2, 1, true, false, 1, (at(2, 1) + at(3, 1) + 1) >> 1,
         (at(9, 4) + at(10, 4) + 1) >> 1, 4},
        {"(1, 1): four samples", 2, 1, true, true, 1,
         (at(2, 1) + at(3, 1) + at(2, 2) + at(3, 2) + 2) >> 2,
         (at(9, 4) + at(10, 4) + at(9, 5) + at(10, 5) + 2) >> 2, 4},
        // A luma vector of (-3, 0) at column 0: whole part -2, half flag set;
        // columns -2 and -1 read as column 0.
        {"(-3, 0) at column 0", -2, 0, true, false, 1, at(0, 0), (at(5, 3) + at(6, 3) + 1) >> 1, 4},
        {"right edge", 26, 0, true, false, 1, (at(26, 0) + at(27, 0) + 1) >> 1, at(31, 3), 4},
        {"below the bottom", 0, 6, false, true, 1, (at(0, 6) + at(0, 7) + 1) >> 1, at(7, 7), 4},
        // The top field from line 6: lines 6, 8, 10 ... limited to line 6.
        {"bottom edge, top field", 0, 6, false, true, 2, at(0, 6), at(7, 6), 2},
        // The bottom field from line 5: lines 5, 7, 9 limited to line 7.
        {"bottom edge, bottom field", 0, 5, false, true, 2, (at(0, 5) + at(0, 7) + 1) >> 1,
         at(7, 7), 2},
        {"above the top, bottom field", 0, -3, false, false, 2, at(0, 1), at(7, 1), 2},
    };
    for (const Case& c : cases) {
        uint8_t out[8 * 8] = {};
        predict_block(plane.data(), 32, 8, c.x, c.y, 8, c.rows, c.hx, c.hy, c.d, out, 8);
        // Only two opposite corners are checked: between them they use the first and last column
        // and row, where the edge limits take effect. The samples in between are covered by the
        // two tests above.
        EXPECT_EQ(out[0], c.expected_first) << c.name;
        EXPECT_EQ(out[(c.rows - 1) * 8 + 7], c.expected_last) << c.name;
    }
}

}  // namespace
