/*
 * Builds QSN and VPK files in memory and checks their parsing, their refusal when malformed, and
 * the chunk-by-chunk decoding of VPK through make_stream_source. The frames are flat, so any
 * decoded sample can be predicted from its channel and position with vpk_expected. In the stream
 * tests reader_of stands between the file and the decoder: decode_until pulls chunks through it
 * into the clip, which is either a full buffer or a ring. Tests change single header fields or cut
 * the file to reach one refusal at a time.
 */
#include "sample_stream.h"
#include "binary_writer.h"

#include <gtest/gtest.h>

#include "sound_test_errors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovik::audio {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Most significant byte first: 22050 is 0x5622 and is stored as 00 00 56 22. at() throws if the
// field would pass the end.
void put_be(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// A frame of filter 0, shift 0 whose nibbles all hold `value` (-8..7).
Bytes flat_frame(int value, std::uint8_t flags = 0) {
    Bytes f(16, 0);
    f[1] = flags;
    // Keeps the low four bits of the two's complement value, so -1 becomes 15 and fills the bytes
    // with 0xFF.
    const auto n = static_cast<std::uint8_t>(value & 15);
    for (int i = 2; i < 16; ++i) f[i] = static_cast<std::uint8_t>(n | n << 4);
    return f;
}

Bytes qsn_file(const std::vector<Bytes>& frames, std::uint32_t rate = 22050,
               const std::string& name = "clip") {
    // A 48-byte header comes before the frames, and the size field counts the frames alone. The
    // name is cut at 16 bytes, and a name of that length has no terminating zero.
    Bytes b(48, 0);
    std::memcpy(b.data(), "QSNp", 4);
    put_be(b, 4, 3);
    put_be(b, 12, static_cast<std::uint32_t>(frames.size() * 16));
    put_be(b, 16, rate);
    std::memcpy(b.data() + 32, name.data(), std::min<std::size_t>(16, name.size()));
    for (const Bytes& f : frames) b.insert(b.end(), f.begin(), f.end());
    return b;
}

// A VPK whose channel c, frame j is a flat frame of value (c + j) % 8 - 4;
// padding bytes hold 0xFF so reading them as frames would fail.
Bytes vpk_file(std::uint32_t channels, std::uint32_t frames_per_channel, std::uint32_t chunk_size,
               std::uint32_t data_offset = 32, std::uint32_t rate = 44100) {
    // The size is that of one channel. A chunk holds one block for each channel, and the chunk
    // count is rounded up, so a partly used last chunk still takes its full size.
    const std::uint32_t data_size = frames_per_channel * 16;
    const std::uint32_t block = chunk_size / channels;
    const std::uint32_t chunks = (data_size + block - 1) / block;
    Bytes b(data_offset + std::size_t{chunks} * chunk_size, 0xFF);
    std::fill(b.begin(), b.begin() + data_offset, 0);
    std::memcpy(b.data(), " KPV", 4);
    put_u32_at(b, 4, data_size);
    put_u32_at(b, 8, data_offset);
    put_u32_at(b, 12, chunk_size);
    put_u32_at(b, 16, rate);
    put_u32_at(b, 20, channels);
    for (std::uint32_t c = 0; c < channels; ++c)
        for (std::uint32_t j = 0; j < frames_per_channel; ++j) {
            const std::uint32_t byte = j * 16;
            // With 2 channels, chunk size 64 and data at 32, a block is 32 bytes. Frame 3 of
            // channel 1 starts at byte 48 of its channel, so it goes to 32 + 1 * 64 + 1 * 32 + 16
            // = 144.
            const std::size_t at =
                data_offset + std::size_t{byte / block} * chunk_size + c * block + byte % block;
            const Bytes f = flat_frame(static_cast<int>((c + j) % 8) - 4);
            std::copy(f.begin(), f.end(), b.begin() + at);
        }
    return b;
}

// Expected samples of vpk_file: with filter 0 shift 0 every nibble n decodes to n * 4096.
std::int16_t vpk_expected(std::uint32_t c, std::uint64_t frame) {
    // `frame` counts samples, 28 to an ADPCM frame. Channel 1 at 56 lies in ADPCM frame 2, so the
    // value is (1 + 2) % 8 - 4 = -1 and the sample -4096.
    return static_cast<std::int16_t>((static_cast<int>((c + frame / 28) % 8) - 4) * 4096);
}

using testing::error_of;

TEST(QsnFile, DecodesToEndFrameWithLoopFlag) {
    // Flag 1 ends the sound and flag 2 makes it loop. The first frame has both, so decoding stops
    // after 28 samples although the header counts two frames.
    const Bytes looping = qsn_file({flat_frame(1, 0x03), flat_frame(2)});
    const PcmClip a = open_sample_stream(looping);
    EXPECT_EQ(a.channels, 1u);
    EXPECT_EQ(a.rate, 22050u);
    ASSERT_EQ(a.samples.size(), 28u);
    EXPECT_EQ(a.samples[0], 4096);
    EXPECT_TRUE(a.loops);
    const PcmClip b = decode_qsn(qsn_file({flat_frame(0), flat_frame(-1, 0x01)}));
    EXPECT_EQ(b.samples.size(), 56u);
    EXPECT_EQ(b.samples[28], -4096);
    EXPECT_FALSE(b.loops);
    const QsnHeader h = parse_qsn_header(looping, looping.size());
    EXPECT_EQ(h.version, 3u);
    EXPECT_EQ(h.data_size, 32u);
    EXPECT_EQ(h.name, "clip");
    EXPECT_EQ(read_qsn_header(qsn_file({}, 8000, "0123456789abcdefXYZ")).name, "0123456789abcdef");
    // The header alone is enough to tell the size: 48 + 2 * 16 = 80.
    EXPECT_EQ(sample_stream_size(Bytes(looping.begin(), looping.begin() + 48)), 80u);
}

TEST(QsnFile, RefusesMalformedFiles) {
    const Bytes good = qsn_file({flat_frame(1, 1)});
    Bytes odd_size = good;
    put_be(odd_size, 12, 8);
    // The file is made long enough for the claimed size, so the refusal comes from 8 bytes not
    // being a whole frame.
    odd_size.resize(200, 0);
    Bytes no_rate = good;
    put_be(no_rate, 16, 0);
    Bytes bad_magic = good;
    bad_magic[3] = 'q';
    Bytes bad_frame = good;
    bad_frame[48] = 0x5D;
    struct Case {
        Bytes file;
        std::string message;
    };
    const std::vector<Case> cases = {
        {qsn_file({}), "QSN without an end frame"},
        {qsn_file({flat_frame(1), flat_frame(2)}), "QSN without an end frame"},
        {odd_size, "QSN data outside the file"},
        {Bytes(good.begin(), good.end() - 1), "QSN data outside the file"},
        {no_rate, "QSN without a rate"},
        {Bytes(good.begin(), good.begin() + 47), "Not a QSNp file"},
        {bad_frame, "QR-ADPCM frame with filter 5 shift 13"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of([&] { decode_qsn(c.file); }), c.message);
    EXPECT_EQ(error_of([&] { open_sample_stream(bad_magic); }), "Stream is neither QSNp nor VPK");
    EXPECT_EQ(error_of([&] {
                  open_sample_stream(Bytes{'Q', 'S'});
              }),
              "Stream is neither QSNp nor VPK");
    EXPECT_EQ(error_of([&] { sample_stream_size(bad_magic); }), "Stream is neither QSNp nor VPK");
    // The magic is intact here, so the stream is known as QSN and only its header is too short;
    // decode_qsn reports the same cut as no QSNp file.
    EXPECT_EQ(error_of([&] { sample_stream_size(Bytes(good.begin(), good.begin() + 47)); }),
              "QSN header outside the file");
    EXPECT_FALSE(is_qsn(Bytes{'Q', 'S', 'N'}));
    EXPECT_TRUE(is_qsn(Bytes{'Q', 'S', 'N', 'p'}));
}

TEST(VpkFile, DecodesEveryChannelCountWithPaddedLastChunk) {
    for (std::uint32_t ch = 1; ch <= 8; ++ch) {
        // 7 frames per block, 10 frames: the last chunk holds 3 frames and padding.
        const Bytes file = vpk_file(ch, 10, 16 * 7 * ch, 40);
        const PcmClip clip = open_sample_stream(file);
        EXPECT_EQ(clip.channels, ch);
        EXPECT_EQ(clip.rate, 44100u);
        EXPECT_FALSE(clip.loops);
        ASSERT_EQ(clip.frames(), 280u);
        for (std::uint32_t c = 0; c < ch; ++c)
            for (std::uint64_t n = 0; n < 280; n += 9)
                ASSERT_EQ(clip.sample_at(n, c), vpk_expected(c, n)) << ch;
        // The padding counts toward the size: two channels give 40 + 2 * 224 = 488 bytes.
        EXPECT_EQ(sample_stream_size(file), file.size());
    }
    const PcmClip empty = decode_vpk(vpk_file(2, 0, 64));
    EXPECT_EQ(empty.samples.size(), 0u);
}

TEST(VpkFile, RefusesMalformedFiles) {
    // Each channel has 64 bytes in blocks of 32, so the file holds 2 chunks and is 32 + 2 * 64 =
    // 160 bytes long.
    const Bytes good = vpk_file(2, 4, 64);
    auto with = [&](std::size_t at, std::uint32_t v) {
        Bytes b = good;
        put_u32_at(b, at, v);
        return b;
    };
    Bytes flagged = good;
    // Byte 1 of the first frame holds its flags, which must be 0 in a VPK.
    flagged[32 + 1] = 2;
    struct Case {
        Bytes file;
        std::string message;
    };
    // A channel's block and its data must both be whole frames: 0x810 / 2 = 1032 and 40 are not
    // multiples of 16. A data size of 96 needs a third chunk, 224 bytes in all, and a data offset
    // of 33 overshoots the 160 bytes by one.
    const std::vector<Case> cases = {
        {with(20, 9), "Unsupported VPK header"},
        {with(20, 0), "Unsupported VPK header"},
        {with(12, 0x810), "Unsupported VPK header"},
        {with(12, 0), "Unsupported VPK header"},
        {with(16, 0), "Unsupported VPK header"},
        {with(4, 40), "Unsupported VPK header"},
        {with(4, 96), "VPK data outside the file"},
        {with(8, 33), "VPK data outside the file"},
        {Bytes(good.begin(), good.begin() + 31), "Not a VPK file"},
        {flagged, "VPK frame with flags"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of([&] { decode_vpk(c.file); }), c.message);
    EXPECT_EQ(error_of([&] { sample_stream_size(Bytes(good.begin(), good.begin() + 31)); }),
              "VPK header outside the file");
    EXPECT_EQ(error_of([&] { sample_stream_size(with(20, 0)); }), "Unsupported VPK header");
    EXPECT_EQ(error_of([&] { sample_stream_size(with(12, 63)); }), "Unsupported VPK header");
    // The header is refused before any data is needed, so an empty reader will do.
    EXPECT_EQ(error_of([&] { make_stream_source(qsn_file({flat_frame(1, 1)}), {}, true, 64); }),
              "Not a VPK file");
}

// The file is captured by reference and must outlive each stream that reads from it. A read that
// crosses the end comes back short, and one that starts past it comes back empty. `calls` lets a
// test prove that nothing was read.
VpkReader reader_of(const Bytes& file, int* calls = nullptr) {
    return [&file, calls](std::uint64_t offset, std::uint64_t count) {
        if (calls) ++*calls;
        if (offset >= file.size()) return Bytes{};
        const std::uint64_t n = std::min<std::uint64_t>(count, file.size() - offset);
        return Bytes(file.begin() + offset, file.begin() + offset + n);
    };
}

TEST(VpkStream, RingBoundaryAtSixChunks) {
    // 2 channels, chunk 0x1000: 3584 frames a chunk.
    const Bytes exact = vpk_file(2, 6 * 128, 0x1000);
    const VpkStream whole = make_stream_source(exact, reader_of(exact), true, exact.size());
    EXPECT_EQ(whole.clip->ring_frames, 0u);
    EXPECT_EQ(whole.clip->samples.size(), 2u * 6 * 3584);

    // One more frame needs a seventh chunk, which switches to a ring of 4 * 3584 = 14336 frames.
    // The head holds one chunk of both channels, 2 * 3584 = 7168 samples.
    const Bytes longer = vpk_file(2, 6 * 128 + 1, 0x1000);
    VpkStream ring = make_stream_source(longer, reader_of(longer), true, longer.size());
    EXPECT_EQ(ring.clip->ring_frames, 14336u);
    EXPECT_EQ(ring.clip->total_frames, 6u * 3584 + 28);
    EXPECT_EQ(ring.clip->head.size(), 7168u);
    EXPECT_EQ(ring.clip->samples.size(), 2u * 14336);
    EXPECT_EQ(ring.frames_decoded(), 0u);

    // With the third argument false the same long file gets a full buffer.
    const VpkStream not_ring = make_stream_source(longer, reader_of(longer), false, longer.size());
    EXPECT_EQ(not_ring.clip->ring_frames, 0u);
}

TEST(VpkStream, DecodesAheadThroughTheRingAndRewinds) {
    const std::uint32_t ch = 2, chunk = 0x100;  // 8 frames a block, 224 frames a chunk
    const Bytes file = vpk_file(ch, 8 * 10 - 3, chunk);
    int calls = 0;
    // Only the 32-byte header is passed in, so the samples must come through the reader.
    VpkStream s = make_stream_source(Bytes(file.begin(), file.begin() + 32),
                                     reader_of(file, &calls), true, file.size());
    ASSERT_EQ(s.clip->ring_frames, 4u * 224);
    s.decode_until(0);
    EXPECT_EQ(calls, 0);
    // Decoding goes by whole chunks, so asking for one frame gives 224.
    s.decode_until(1);
    EXPECT_EQ(s.frames_decoded(), 224u);
    for (std::uint64_t n = 0; n < 224; n += 28)
        EXPECT_EQ(s.clip->sample_at(n, 1), vpk_expected(1, n));
    const std::uint64_t total = s.clip->total_frames;
    EXPECT_EQ(total, (8u * 10 - 3) * 28);
    // 225 is one past the first chunk, so each step decodes one chunk more. Nine steps reach all
    // ten chunks, the last of which holds 5 ADPCM frames for each channel.
    for (std::uint64_t want = 225; want <= total; want += 224) {
        s.decode_until(want);
        // Every frame still in the ring window reads back right.
        const std::uint64_t have = s.frames_decoded();
        for (std::uint64_t n = have > 3 * 224 ? have - 3 * 224 : 0; n < have; n += 28)
            ASSERT_EQ(s.clip->sample_at(n, 0), vpk_expected(0, n)) << n;
    }
    // A request past the end stops at the total, 77 * 28 = 2156.
    s.decode_until(total + 100);
    EXPECT_EQ(s.frames_decoded(), total);
    EXPECT_EQ(s.chunk_index, 10u);
    // A player wrapped back to the start: the stream starts over.
    s.decode_until(300);
    // Frame 300 lies in the second chunk, so two chunks are decoded again, 448 frames.
    EXPECT_EQ(s.chunk_index, 2u);
    EXPECT_EQ(s.frames_decoded(), 448u);
    for (std::uint64_t n = 224; n < 448; n += 28)
        EXPECT_EQ(s.clip->sample_at(n, 1), vpk_expected(1, n));
}

TEST(VpkStream, ShortReadKeepsLastWholeChunk) {
    const Bytes file = vpk_file(1, 20, 0x40);
    Bytes cut(file.begin(), file.end() - 1);
    // The full size is passed, so creation succeeds and the missing byte first shows when the
    // fifth chunk is read. The four chunks before it, 4 * 4 * 28 = 448 frames, stay usable.
    VpkStream s = make_stream_source(file, reader_of(cut), false, file.size());
    EXPECT_EQ(error_of([&] { s.decode_until(1000); }), "VPK chunk read short");
    EXPECT_EQ(s.chunk_index, 4u);
    EXPECT_EQ(s.frames_decoded(), 16u * 28);
    EXPECT_EQ(s.clip->sample_at(15 * 28, 0), vpk_expected(0, 15 * 28));
}

TEST(VpkStream, HeaderClaimingMoreThanTheSourceHoldsIsRefused) {
    // A 32-byte file whose header claims 8 channels of 4 GiB: refused at once
    // instead of allocating for the claimed sound.
    Bytes lying = vpk_file(8, 0, 0x1000);
    lying.resize(32);
    // A multiple of 16, so the value passes as whole frames and the refusal has to come from the
    // source size. Times 8 channels it no longer fits in 32 bits.
    put_u32_at(lying, 4, 0xFFFFFFF0u);
    int calls = 0;
    EXPECT_EQ(
        error_of([&] { make_stream_source(lying, reader_of(lying, &calls), false, lying.size()); }),
        "VPK data outside the file");
    EXPECT_EQ(
        error_of([&] { make_stream_source(lying, reader_of(lying, &calls), true, lying.size()); }),
        "VPK data outside the file");
    EXPECT_EQ(calls, 0);
    // One byte short of the last chunk is refused too; the full size is accepted.
    const Bytes file = vpk_file(2, 20, 0x100);
    // 320 bytes a channel in blocks of 128 take 3 chunks, so the source must hold 32 + 3 * 256 =
    // 800 bytes, with the padding of the last chunk included.
    EXPECT_EQ(error_of([&] { make_stream_source(file, reader_of(file), false, file.size() - 1); }),
              "VPK data outside the file");
    EXPECT_EQ(make_stream_source(file, reader_of(file), false, file.size()).clip->frames(),
              20u * 28);
}

}  // namespace
}  // namespace tovik::audio
