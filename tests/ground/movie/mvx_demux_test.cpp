// The MVX demultiplexer and PCM unpacker: files written by the test writer
// come apart into the exact video and audio they were made from, in pushes
// of any size, and every malformed unit is rejected with its own message.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "mvx_demux.h"
#include "mvx_test_writer.h"

namespace {

using namespace tovik::movie;
using tovik::test::Bytes;

// Repeatable pseudo-random bytes: the unsigned seed wraps modulo 2^32, and the top byte is taken
// because the low bits of such a generator repeat after short periods.
Bytes pattern(size_t size, uint32_t seed) {
    Bytes out(size);
    for (auto& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return out;
}

struct Split {
    Bytes video;
    Bytes audio;
    bool ended = false;
};

// One byte of a valid input changed, and the error it must cause.
struct Mutant {
    size_t at;
    uint8_t value;
    std::string message;
};

// Feeds the file in order and gathers what the pushes yield. The piece must be above 0, or the
// offset would not advance; the last push is cut to what is left, as in 4, 4 and 2 bytes for a
// file of 10 and a piece of 4.
Split demux_in_pieces(const Bytes& file, size_t piece) {
    ProgramStreamDemuxer demux;
    Split out;
    for (size_t at = 0; at < file.size(); at += piece) {
        demux.push(std::span<const uint8_t>(file.data() + at, std::min(piece, file.size() - at)));
        out.video.insert(out.video.end(), demux.video_bytes.begin(), demux.video_bytes.end());
        out.audio.insert(out.audio.end(), demux.audio_bytes.begin(), demux.audio_bytes.end());
        // Emptying the vectors is up to the caller; without it, bytes already copied could be
        // copied again after the next push.
        demux.video_bytes.clear();
        demux.audio_bytes.clear();
    }
    out.ended = demux.ended();
    return out;
}

// The default piece of 1 GiB hands these files over in one push. The ended flag is not looked at,
// so input that merely lacks an end code also gives "no error".
std::string demux_error(const Bytes& file, size_t piece = 1u << 30) {
    try {
        demux_in_pieces(file, piece);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(MvxDemux, YieldsTheStreamsInPushesOfAnySize) {
    const Bytes video = pattern(150000, 1);
    const Bytes audio = pattern(70000, 2);
    // Twelve packs and more: stuffing from 0 to 7 bytes, padding, PTS on and off.
    const Bytes file = tovik::test::write_mvx(video, audio, 2000, 5000);
    // The video takes 75 packs, while the audio, at 1000 bytes a pack, ends after 70, so the last
    // packs carry video alone. A piece of 1 splits all headers.
    for (size_t piece : {size_t(1), size_t(5), size_t(4095), size_t(70000), file.size()}) {
        const Split split = demux_in_pieces(file, piece);
        EXPECT_EQ(split.video, video) << "piece " << piece;
        EXPECT_EQ(split.audio, audio) << "piece " << piece;
        EXPECT_TRUE(split.ended);
    }
}

TEST(MvxDemux, PackStuffingAndPesWithoutPts) {
    // A pack with 7 stuffing bytes is 21 bytes; the video PES behind it
    // carries no PTS (header data length 0).
    Bytes file = tovik::test::pack_header(7);
    ASSERT_EQ(file.size(), 21u);
    // The payload itself begins with the start code prefix 0 0 1, so it comes out whole only if
    // the demuxer goes by the packet length and does not look for units inside.
    const Bytes payload = {0, 0, 1, 0xB3, 9};
    const Bytes unit = tovik::test::pes(0xE0, payload.data(), payload.size(), false, false);
    EXPECT_EQ(unit[8], 0);
    file.insert(file.end(), unit.begin(), unit.end());
    file.insert(file.end(), {0, 0, 1, 0xB9});
    EXPECT_EQ(demux_in_pieces(file, 1).video, payload);
}

TEST(MvxDemux, ZerosAfterTheEndCode) {
    const Bytes file = tovik::test::write_mvx(pattern(100, 3), pattern(50, 4), 2000, 3);
    ProgramStreamDemuxer demux;
    demux.push(file);
    EXPECT_TRUE(demux.ended());
    const Bytes zeros(10, 0);
    demux.push(zeros);
    const Bytes one = {1};
    // The inner catch checks the text and throws again, so that EXPECT_THROW can check the type as
    // well.
    EXPECT_THROW(
        {
            try {
                demux.push(one);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "MVX: non-zero bytes after the program end code");
                throw;
            }
        },
        std::runtime_error);
    // The stray byte must also be found when it arrives in the same push as the end code, here
    // behind three zeros.
    Bytes same_push = file;
    same_push.push_back(1);
    EXPECT_EQ(demux_error(same_push), "MVX: non-zero bytes after the program end code");
}

// Offsets into a file of: pack (14) | video PES with PTS | audio PES.
TEST(MvxDemux, EachMessageHasItsOneByteMutant) {
    const Bytes payload = pattern(20, 5);
    Bytes base = tovik::test::pack_header(0);
    const Bytes video = tovik::test::pes(0xE0, payload.data(), payload.size(), true, false);
    // This is 14, and the audio PES starts at 48: the video PES has 9 fixed bytes, 5 of PTS and 20
    // of payload.
    const size_t v = base.size();
    base.insert(base.end(), video.begin(), video.end());
    const Bytes audio = tovik::test::pes(0xBD, payload.data(), payload.size(), false, true);
    const size_t a = base.size();
    base.insert(base.end(), audio.begin(), audio.end());
    base.insert(base.end(), {0, 0, 1, 0xB9});
    // The unchanged file has to pass, so that the errors below can be put down to the one changed
    // byte.
    ASSERT_EQ(demux_error(base), "no error");

    // The video PES length is 3 + 5 + 20 = 28, so a header length of 0xF0 runs past the packet,
    // while 4 fits but is too short for the 5-byte PTS that the flags announce. An audio PES
    // length of 2 is less than the 3 fixed bytes it has to cover.
    const std::vector<Mutant> cases = {
        {0, 0x02, "MVX: desync at byte 0"},
        {v + 2, 0x02, "MVX: desync at byte " + std::to_string(v)},
        {4, 0x04, "MVX: not an MPEG-2 pack header"},
        {v + 6, 0x41, "MVX: not an MPEG-2 PES header"},
        {a + 5, 0x02, "MVX: not an MPEG-2 PES header"},  // L = 2
        {v + 8, 0xF0, "MVX: PES header longer than the packet"},
        {v + 8, 0x04, "MVX: PES PTS outside the header"},
        {v + 11, 0x00, "MVX: PTS marker bits"},
        {a + 10, 0xA1, "MVX: unexpected audio sub-header"},
        {v + 3, 0xC0, "MVX: unexpected stream id 192"},
    };
    for (const Mutant& c : cases) {
        Bytes mutant = base;
        mutant[c.at] = c.value;
        EXPECT_EQ(demux_error(mutant), c.message) << "byte " << c.at;
        EXPECT_EQ(demux_error(mutant, 3), c.message) << "byte " << c.at << " in pieces";
    }
    // An audio PES too short for its sub-header.
    Bytes short_audio = tovik::test::pack_header(0);
    // The length of 5 covers 3 header bytes and only 2 of the 4 sub-header bytes.
    short_audio.insert(short_audio.end(), {0, 0, 1, 0xBD, 0, 5, 0x81, 0, 0, 0xFF, 0xA0});
    EXPECT_EQ(demux_error(short_audio), "MVX: unexpected audio sub-header");
}

TEST(MvxDemux, DesyncOffsetCountsFromTheStartAfterCompaction) {
    // Without an end code another unit is expected here, so the bad start code is a desync and not
    // a stray byte after the end.
    Bytes file = tovik::test::write_mvx(pattern(200000, 6), pattern(20000, 7), 2000, 0, false);
    const size_t at = file.size();
    file.insert(file.end(), {0, 0, 2, 0xBA});
    // At 1000 bytes a push the bad unit comes after more than 200 pushes, so the offset must count
    // from the start of the stream and not from the current push.
    for (size_t piece : {size_t(1000), size_t(65536), file.size()}) {
        EXPECT_EQ(demux_error(file, piece), "MVX: desync at byte " + std::to_string(at));
    }
}

std::string unpack_error(const Bytes& stream) {
    try {
        BlockPcmUnpacker unpacker;
        unpacker.push(stream);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(MvxAudio, UnpacksBlocksAndKeepsTheRest) {
    // Interleave 2: one sample per channel per block.
    BlockPcmUnpacker two;
    int rate = -1;
    int channels = -1;
    EXPECT_FALSE(two.audio_format(rate, channels));
    EXPECT_EQ(rate, -1);
    Bytes stream = tovik::test::sshd_header(44100, 2);
    // Little-endian samples: left 1, right -1, then left 0x8002, which is -32766 and waits for its
    // right partner.
    stream.insert(stream.end(), {0x01, 0x00, 0xFF, 0xFF, 0x02, 0x80});
    two.push(stream);
    ASSERT_TRUE(two.audio_format(rate, channels));
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    // The 7 shows that samples are appended to what the vector already holds.
    std::vector<int16_t> out = {7};
    two.take_samples(out);
    EXPECT_EQ(out, (std::vector<int16_t>{7, 1, -1}));
    two.push(Bytes{0x03, 0x00});
    two.take_samples(out);
    EXPECT_EQ(out, (std::vector<int16_t>{7, 1, -1, -32766, 3}));

    // Interleave 0x10 with 48 bytes: one 32-byte block, 16 bytes wait.
    std::vector<int16_t> samples(32);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = int16_t(i * 1000 - 9000);
    }
    const Bytes blocks = tovik::test::pcm_blocks(samples, 0x10);
    ASSERT_EQ(blocks.size(), 64u);
    BlockPcmUnpacker sixteen;
    Bytes head = tovik::test::sshd_header(48000, 0x10);
    // The 16 bytes that wait are the left half of the second block, 8 samples without their right
    // partners.
    head.insert(head.end(), blocks.begin(), blocks.begin() + 48);
    for (uint8_t b : head) {
        sixteen.push(Bytes{b});
    }
    std::vector<int16_t> got;
    sixteen.take_samples(got);
    EXPECT_EQ(got, std::vector<int16_t>(samples.begin(), samples.begin() + 16));
    sixteen.push(std::span<const uint8_t>(blocks.data() + 48, 16));
    sixteen.take_samples(got);
    EXPECT_EQ(got, samples);
}

TEST(MvxAudio, EachHeaderMessageHasItsMutant) {
    const Bytes header = tovik::test::sshd_header(48000, 0x10);
    ASSERT_EQ(unpack_error(header), "no error");
    // The interleave is a little-endian number at offset 20. Byte 20 as 0x11 makes it an odd 17,
    // byte 23 as 0x80 makes it negative, and byte 22 as 0x10 makes it 0x100010 = 1048592, just
    // past the limit.
    const std::vector<Mutant> cases = {
        {2, 'H', "MVX audio: missing SShd"},
        {4, 25, "MVX audio: unsupported SShd (size/type/channels)"},
        {8, 2, "MVX audio: unsupported SShd (size/type/channels)"},
        {16, 1, "MVX audio: unsupported SShd (size/type/channels)"},
        {20, 0x11, "MVX audio: bad interleave"},
        {20, 0x00, "MVX audio: bad interleave"},
        {23, 0x80, "MVX audio: bad interleave"},
        {22, 0x10, "MVX audio: interleave past 1048576 bytes"},
        {23, 0x7F, "MVX audio: interleave past 1048576 bytes"},
        {35, 'D', "MVX audio: missing SSbd"},
    };
    for (const Mutant& c : cases) {
        Bytes mutant = header;
        mutant[c.at] = c.value;
        EXPECT_EQ(unpack_error(mutant), c.message) << "byte " << c.at;
    }
    // 0x100000 is 1048576, so the limit itself is still allowed.
    EXPECT_EQ(unpack_error(tovik::test::sshd_header(48000, 0x100000)), "no error");
    // The header check waits for all 40 bytes.
    EXPECT_EQ(unpack_error(Bytes(header.begin(), header.begin() + 39)), "no error");
}

}  // namespace
