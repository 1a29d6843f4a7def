/*
 * Checks the bit reader and the readers of sequence headers, extensions and picture headers on
 * units written bit by bit. A test fills a UnitBits, takes a BitReader over it and lets a read
 * function store its findings in a StreamParameters, then checks fields, reader position or error
 * text. Errors arrive as text through error_of, where an empty text means that the call succeeded.
 * The reader is given a pointer into the UnitBits' own storage, so the bits must be complete
 * before reader() is called and must outlive the reader. Where one StreamParameters passes through
 * several calls, their order matters, since a sequence header resets what an extension changed.
 */
#include "mpeg2_headers.h"

#include <gtest/gtest.h>

#include "../../support/error_text.h"
#include "mpeg2_test_bits.h"

namespace {

using tovik::mpeg2::BitReader;
using tovik::mpeg2::StreamParameters;
using tovik::test::error_of;
using tovik::test::UnitBits;

TEST(Mpeg2BitReader, ReadsMostSignificantBitFirstAndBoundsTheLoad) {
    UnitBits bits;
    // These 17 bits fill three bytes, A5 3C 80, the last one padded with seven zero bits.
    bits.put(0xA5, 8).put(0x3C, 8).put(0x1, 1);
    BitReader reader = bits.reader();
    EXPECT_EQ(reader.size, 3u);
    EXPECT_EQ(reader.peek(4), 0xAu);
    // peek did not move the position, so this read starts at bit 0 again and yields A, 5, 3.
    EXPECT_EQ(reader.read(12), 0xA53u);
    reader.skip(3);
    EXPECT_EQ(reader.position, 15u);
    // Crosses a byte boundary: bit 15 is the last 0 of 0x3C, bit 16 the single 1, bit 17 padding.
    EXPECT_EQ(reader.read(3), 0b010u);
    EXPECT_EQ(reader.peek(57), 0u);

    // At the unit's last bit: 16 bits are that bit and zeros after it.
    reader.position = 16;
    // An eight-byte load fits as long as it starts no later than byte 11, since the three unit
    // bytes and 16 padding bytes end at 19. Starting at byte 12 it would need byte 19 itself,
    // which is the case refused below.
    EXPECT_EQ(reader.peek(16), 0x8000u);
    // Up to 64 bits past the end still read as zeros.
    reader.position = (3 + 8) * 8;
    EXPECT_EQ(reader.peek(57), 0u);
    // 9 bytes past the end would load beyond the padding.
    reader.position = (3 + 9) * 8;
    EXPECT_EQ(error_of([&] { reader.peek(1); }), "MPEG-2: read past the end of a unit");
    EXPECT_EQ(error_of([&] { reader.read(1); }), "MPEG-2: read past the end of a unit");
    EXPECT_EQ(error_of([&] { reader.skip(1); }), "MPEG-2: read past the end of a unit");
    // The refused calls left the position where it was.
    EXPECT_EQ(reader.position, (3u + 9) * 8);
}

// Writes the first 62 bits of a sequence header and stops before the two matrix flags. The caller
// must append those: two zero bits for no matrices, or a 1 followed by 64 bytes for each matrix
// sent.
UnitBits sequence_header(int width, int height) {
    UnitBits bits;
    bits.put(width, 12).put(height, 12).put(3, 4).put(4, 4);
    bits.put(0x3FFFF, 18).put(1, 1).put(112, 10).put(0, 1);
    return bits;
}

TEST(Mpeg2Headers, SequenceHeaderSizes) {
    struct Case {
        int width;
        int height;
        const char* error;
        int mb_width;
        int mb_height;
    };
    // The refused sizes lie one past the largest accepted width or height, or are zero. Sizes that
    // are no multiple of 16 round up: 721 gives (721 + 15) / 16 = 46 macroblocks and 481 gives 31.
    const Case cases[] = {
        {1920, 1152, "", 120, 72},
        {721, 481, "", 46, 31},
        {16, 16, "", 1, 1},
        {1921, 1080, "MPEG-2: unsupported picture size", 0, 0},
        {720, 1153, "MPEG-2: unsupported picture size", 0, 0},
        {0, 480, "MPEG-2: unsupported picture size", 0, 0},
        {720, 0, "MPEG-2: unsupported picture size", 0, 0},
    };
    for (const Case& c : cases) {
        UnitBits bits = sequence_header(c.width, c.height);
        bits.put(0, 2);
        BitReader reader = bits.reader();
        StreamParameters params;
        EXPECT_EQ(error_of([&] { read_sequence_header(reader, params); }), c.error)
            << c.width << "x" << c.height;
        EXPECT_EQ(params.have_sequence_header, *c.error == '\0');
        if (*c.error != '\0') {
            // A refused size is never stored.
            EXPECT_EQ(params.width, 0);
            EXPECT_EQ(params.height, 0);
        } else {
            EXPECT_EQ(params.width, c.width);
            EXPECT_EQ(params.height, c.height);
            EXPECT_EQ(params.mb_width, c.mb_width);
            EXPECT_EQ(params.mb_height, c.mb_height);
            // 62 bits from the helper plus the two matrix flags.
            EXPECT_EQ(reader.position, 64u);
        }
    }
}

TEST(Mpeg2Headers, InterlacedSequencesRoundTheRowsTo32Lines) {
    struct Case {
        int height;
        int progressive;
        int mb_height;
    };
    // Without the progressive flag the rows come in pairs, 2 * ((height + 31) / 32). Height 144
    // thus gives 10 rows instead of 9, and 481 gives 32 instead of 31, while 160 and 1152 are
    // already multiples of 32.
    const Case cases[] = {
        {144, 1, 9}, {144, 0, 10}, {160, 0, 10}, {481, 0, 32}, {481, 1, 31}, {1152, 0, 72},
    };
    for (const Case& c : cases) {
        StreamParameters params;
        UnitBits seq = sequence_header(176, c.height);
        seq.put(0, 2);
        BitReader reader = seq.reader();
        read_sequence_header(reader, params);
        UnitBits ext;
        // Extension id 1 marks a sequence extension; the progressive flag follows after eight more
        // bits.
        ext.put(1, 4).put(0x48, 8).put(static_cast<uint64_t>(c.progressive), 1).put(1, 2);
        BitReader ext_reader = ext.reader();
        read_extension(ext_reader, params);
        EXPECT_EQ(params.mb_height, c.mb_height) << c.height << " " << c.progressive;
        EXPECT_EQ(params.height, c.height);
        // The next sequence header starts from a progressive grid again.
        BitReader again = seq.reader();
        read_sequence_header(again, params);
        EXPECT_EQ(params.mb_height, (c.height + 15) / 16);
    }
}

TEST(Mpeg2Headers, MatricesLoadInZigzagOrderAndResetWithEverySequenceHeader) {
    StreamParameters params;
    // Fresh parameters already hold the default matrices, before a header has been read.
    EXPECT_EQ(params.intra_matrix, tovik::mpeg2::default_intra_matrix);
    EXPECT_EQ(params.non_intra_matrix[37], 16);

    // Intra matrix with value k + 1 at the k-th transmitted place.
    UnitBits seq = sequence_header(352, 288);
    seq.put(1, 1);
    for (int k = 0; k < 64; ++k) {
        seq.put(k + 1, 8);
    }
    seq.put(0, 1);
    BitReader reader = seq.reader();
    read_sequence_header(reader, params);
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(params.intra_matrix[tovik::mpeg2::zigzag_scan[k]], k + 1);
    }
    EXPECT_EQ(params.intra_matrix[8], 3);  // the third value sits below the first
    EXPECT_EQ(params.non_intra_matrix[63], 16);

    // A quantiser matrix extension that loads only the non-intra matrix.
    UnitBits ext;
    // Id 3 is followed by a clear flag for the intra matrix and a set one for the non-intra
    // matrix, so only the latter's 64 bytes follow.
    ext.put(3, 4).put(0, 1).put(1, 1);
    for (int k = 0; k < 64; ++k) {
        ext.put(200 - k, 8);
    }
    reader = ext.reader();
    read_extension(reader, params);
    // The sixth intra value is still 6 from the sequence header, while the non-intra one is now
    // 200 - 5 = 195.
    EXPECT_EQ(params.intra_matrix[tovik::mpeg2::zigzag_scan[5]], 6);
    EXPECT_EQ(params.non_intra_matrix[tovik::mpeg2::zigzag_scan[5]], 195);

    // The next sequence header without matrices resets both.
    UnitBits plain = sequence_header(352, 288);
    plain.put(0, 2);
    reader = plain.reader();
    read_sequence_header(reader, params);
    EXPECT_EQ(params.intra_matrix, tovik::mpeg2::default_intra_matrix);
    for (uint8_t w : params.non_intra_matrix) {
        EXPECT_EQ(w, 16);
    }
}

// Builds a picture coding extension. The four f_codes are 1 to 4, all different, so that a mix-up
// of direction and component shows.
UnitBits coding_extension(int structure, int concealment) {
    UnitBits bits;
    bits.put(8, 4).put(1, 4).put(2, 4).put(3, 4).put(4, 4);  // f_codes
    bits.put(2, 2).put(structure, 2).put(1, 1);              // dc precision, structure, tff
    // In order: frame_pred_frame_dct, the concealment flag, q_scale_type, intra_vlc_format and
    // alternate_scan.
    bits.put(1, 1).put(concealment, 1).put(1, 1).put(1, 1).put(1, 1);
    bits.put(0, 1).put(1, 1).put(1, 1).put(0, 1);
    return bits;
}

TEST(Mpeg2Headers, PictureCodingExtension) {
    struct Case {
        int structure;
        int concealment;
        const char* error;
    };
    // Structure 3 is a frame picture, 1 and 2 are fields. The case with both a field structure and
    // concealment vectors expects the field message, which fixes the order of the two checks.
    const Case cases[] = {
        {3, 0, ""},
        {1, 0, "MPEG-2: field pictures are not used by MVX movies"},
        {2, 0, "MPEG-2: field pictures are not used by MVX movies"},
        {2, 1, "MPEG-2: field pictures are not used by MVX movies"},
        {3, 1, "MPEG-2: concealment motion vectors are not used by MVX movies"},
    };
    for (const Case& c : cases) {
        UnitBits bits = coding_extension(c.structure, c.concealment);
        BitReader reader = bits.reader();
        StreamParameters params;
        EXPECT_EQ(error_of([&] { read_extension(reader, params); }), c.error);
        EXPECT_EQ(params.have_picture_coding_extension, *c.error == '\0');
        // Fields read before a failing check keep their new values.
        EXPECT_EQ(params.f_code[0][0], 1);
        EXPECT_EQ(params.f_code[0][1], 2);
        EXPECT_EQ(params.f_code[1][0], 3);
        EXPECT_EQ(params.f_code[1][1], 4);
        EXPECT_EQ(params.intra_dc_precision, 2);
        EXPECT_EQ(params.picture_structure, c.structure);
        EXPECT_EQ(params.frame_pred_frame_dct, 1);
        EXPECT_EQ(params.q_scale_type, 1);
        EXPECT_EQ(params.intra_vlc_format, 1);
        EXPECT_EQ(params.alternate_scan, 1);
    }

    // Other extensions (here a sequence extension) change nothing.
    UnitBits other;
    other.put(1, 4).put(0xFFFFFFFF, 32);
    BitReader reader = other.reader();
    StreamParameters params;
    read_extension(reader, params);
    // 15 is the value f_code holds until a coding extension sets it.
    EXPECT_EQ(params.f_code[0][0], 15);
    EXPECT_FALSE(params.have_picture_coding_extension);
}

TEST(Mpeg2Headers, PictureHeader) {
    struct Case {
        int type;
        const char* error;
        uint64_t end;
    };
    // The end positions add up from the fields: 10 + 3 + 16 = 29 bits for type 1, four more for
    // type 2 and another four for type 3. An unsupported type stops the read right after its own
    // bits, at 13.
    const Case cases[] = {
        {1, "", 29},
        {2, "", 33},
        {3, "", 37},
        {0, "MPEG-2: unsupported picture type", 13},
        {4, "MPEG-2: unsupported picture type", 13},
        {7, "MPEG-2: unsupported picture type", 13},
    };
    for (const Case& c : cases) {
        UnitBits bits;
        bits.put(517, 10).put(c.type, 3).put(0xFFFF, 16).put(0xFF, 8);
        BitReader reader = bits.reader();
        StreamParameters params;
        // Set to values a coding extension might have left, so the checks below can see the
        // picture header put f_code back to 15 and clear the flag.
        params.f_code[0][0] = 1;
        params.have_picture_coding_extension = true;
        EXPECT_EQ(error_of([&] { read_picture_header(reader, params); }), c.error) << c.type;
        // Both fields are stored before the type is checked, so they hold the new values even when
        // the header is refused.
        EXPECT_EQ(params.temporal_reference, 517);
        EXPECT_EQ(params.picture_coding_type, c.type);
        EXPECT_EQ(reader.position, c.end);
        if (*c.error == '\0') {
            EXPECT_EQ(params.f_code[0][0], 15);
            EXPECT_FALSE(params.have_picture_coding_extension);
        }
    }
}

TEST(Mpeg2Headers, ShortUnitsReadZerosThenFailTheirChecks) {
    // A sequence header cut after its width reads a height of 0.
    UnitBits bits;
    // Twelve bits make a two-byte unit. The height then comes from four padding bits and eight
    // zero bits beyond the unit's end, which the reader allows; the size check refuses the
    // resulting 0.
    bits.put(720, 12);
    BitReader reader = bits.reader();
    StreamParameters params;
    EXPECT_EQ(error_of([&] { read_sequence_header(reader, params); }),
              "MPEG-2: unsupported picture size");
}

}  // namespace
