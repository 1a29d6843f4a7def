/*
 * Builds small Ogg Vorbis streams in memory and checks how read_ogg_packets takes pages apart and
 * how OggVorbisSource counts, trims and skips frames. The helpers chain: stream_packets puts the
 * three Vorbis headers in front of the blocks from audio_packet. The tests wrap those packets with
 * ogg_stream, or with ogg_page where they need their own flags, granules or damage. Expected
 * lengths follow from one rule: each audio packet after the first adds 32 frames.
 */
#include "ogg_vorbis.h"
#include "binary_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound_test_errors.h"
#include "vorbis_fixture.h"

namespace tovik::mods {
namespace {

using audio::testing::Bytes;
using audio::testing::error_of;
using audio::testing::ogg_page;
using audio::testing::ogg_stream;
using audio::testing::PageSpec;

// The seed shifts a pattern of values in 0..2, so neighbouring packets differ: seed 0 starts 0, 2,
// 1 and seed 1 starts 1, 0, 2.
Bytes audio_packet(int seed) {
    std::vector<int> values(32);
    for (std::size_t i = 0; i < 32; ++i) values[i] = static_cast<int>((i * 5 + seed) % 3);
    return audio::testing::small_packet({{true, 90, 120, values}});
}

std::vector<Bytes> headers(std::uint32_t channels = 1) {
    return {audio::testing::identification_packet(channels, 8000, 0x66),
            audio::testing::comment_packet(),
            audio::testing::setup_packet(audio::testing::small_setup(channels))};
}

// Audio packet i ends up at index 3 + i, which the tests rely on when they replace, insert or pick
// packets by index.
std::vector<Bytes> stream_packets(int audio_count) {
    auto p = headers();
    for (int i = 0; i < audio_count; ++i) p.push_back(audio_packet(i));
    return p;
}

TEST(OggPages, PacketsGranulesAndContinuedPackets) {
    // A packet of 600 bytes over two pages, and two packets on one page.
    Bytes big(600);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i);
    Bytes file = ogg_page({{1, 2, 3}, 0, 2}, 0);
    // 510 is 2 * 255, so the packet is laced as 255, 255, 0. The granule is -1 because no packet
    // ends on this page once the 0 is dropped.
    Bytes first_half = ogg_page({Bytes(big.begin(), big.begin() + 510), -1, 0}, 1);
    // Two lacing values of 255 and no end: the packet goes on on the next page.
    first_half.erase(first_half.begin() + 27 + 2);  // drop the final lacing value 0
    // Byte 26 counts the lacing values and must match the shortened table, or the body would be
    // taken to start one byte late.
    first_half[26] = 2;
    // An Ogg CRC is computed with its own field, bytes 22 to 25, set to zero, so the old value has
    // to go first.
    first_half[22] = first_half[23] = first_half[24] = first_half[25] = 0;
    const std::uint32_t crc = ogg_crc(first_half);
    put_u32_at(first_half, 22, crc);
    file.insert(file.end(), first_half.begin(), first_half.end());
    // The last 90 bytes: flag 1 marks a continued packet, flag 4 the end of the stream. The packet
    // takes its granule from this page, where it ends.
    const Bytes rest = ogg_page({Bytes(big.begin() + 510, big.end()), 4242, 1 | 4}, 2);
    file.insert(file.end(), rest.begin(), rest.end());
    const std::vector<OggPacket> packets = read_ogg_packets(file);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].bytes, (Bytes{1, 2, 3}));
    EXPECT_EQ(packets[0].granule, 0);
    EXPECT_TRUE(packets[0].first_granule);
    EXPECT_EQ(packets[1].bytes, big);
    EXPECT_EQ(packets[1].granule, 4242);
    EXPECT_TRUE(packets[1].eos);
    EXPECT_FALSE(packets[1].first_granule);
}

TEST(OggPages, RefusesDamagedFiles) {
    const Bytes good = ogg_stream(stream_packets(2));
    auto flipped = [&](std::size_t at, std::uint8_t mask) {
        Bytes b = good;
        b[at] ^= mask;
        return b;
    };
    const std::size_t second_page = ogg_page({headers()[0], 0, 2}, 0).size();
    Bytes no_eos = ogg_stream(stream_packets(2), false);
    Bytes junk_after = no_eos;
    junk_after.insert(junk_after.end(), {'x', 'y'});
    Bytes junk_after_eos = good;
    junk_after_eos.insert(junk_after_eos.end(), {'x', 'y'});
    // A second logical stream's page with a broken CRC still fails.
    Bytes other = ogg_page({{9, 9, 9}, -1, 0, 99}, 0);
    other[30] ^= 1;
    Bytes with_other = good;
    with_other.insert(with_other.begin() + static_cast<std::ptrdiff_t>(second_page), other.begin(),
                      other.end());
    struct Case {
        Bytes file;
        std::string message;
    };
    // The cuts fall at different depths: 26 bytes are less than the fixed 27-byte page header, 28
    // hold the header and one lacing value but no body, and 40 end inside the body. Flipping flag
    // 2 in byte 5 gives the CRC message, so the CRC is checked before the beginning-of-stream
    // flag.
    const std::vector<Case> cases = {
        {Bytes{'O', 'g', 'g', 'S', 0}, "Ogg: no page at byte 0"},
        {Bytes(good.begin(), good.begin() + 26), "Ogg: no page at byte 0"},
        {junk_after, "Ogg: no page at byte " + std::to_string(no_eos.size())},
        {flipped(4, 1), "Ogg: unknown page version"},
        {Bytes(good.begin(), good.begin() + 40), "Ogg: truncated page"},
        {Bytes(good.begin(), good.begin() + 28), "Ogg: truncated page"},
        {flipped(second_page + 40, 0x10),
         "Ogg: page CRC mismatch at byte " + std::to_string(second_page)},
        {with_other, "Ogg: page CRC mismatch at byte " + std::to_string(second_page)},
        {flipped(5, 2), "Ogg: page CRC mismatch at byte 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { read_ogg_packets(c.file); }), c.message) << c.message;
    // Bytes after an end-of-stream page are ignored, leaving three headers and two audio packets.
    // Without that page the same two bytes are an error.
    EXPECT_EQ(read_ogg_packets(junk_after_eos).size(), 5u);
    // A first page without the beginning-of-stream flag (with its CRC made right).
    Bytes no_bos = ogg_page({headers()[0], 0, 0}, 0);
    EXPECT_EQ(error_of([&] { read_ogg_packets(no_bos); }),
              "Ogg: the first page does not begin a stream");
}

TEST(OggVorbisSource, HeadersAndLengths) {
    EXPECT_EQ(error_of([&] {
                  OggVorbisSource s(ogg_stream({headers()[0], headers()[1]}));
              }),
              "Ogg: fewer than the three Vorbis headers");
    auto with_comment = [](Bytes comment) {
        auto p = stream_packets(1);
        p[1] = std::move(comment);
        return ogg_stream(p);
    };
    EXPECT_EQ(error_of([&] {
                  OggVorbisSource s(with_comment({3, 'v', 'o', 'r', 'b', 'i'}));
              }),
              "Vorbis: no comment header");
    EXPECT_EQ(error_of([&] {
                  OggVorbisSource s(with_comment({4, 0, 0, 0, 0, 0, 0}));
              }),
              "Vorbis: no comment header");
    EXPECT_EQ(error_of([&] { OggVorbisSource s(with_comment({3, 1, 2, 3, 4, 5, 6})); }), "");

    // Blocks of 64: every audio packet after the first adds 16 + 16 frames.
    OggVorbisSource plain(ogg_stream(stream_packets(4)));
    EXPECT_EQ(plain.rate, 8000u);
    EXPECT_EQ(plain.channels, 1u);
    EXPECT_EQ(plain.frames, 96u);
    // The end-of-stream granule trims; a larger one leaves the count.
    EXPECT_EQ(OggVorbisSource(ogg_stream(stream_packets(4), true, 50)).frames, 50u);
    EXPECT_EQ(OggVorbisSource(ogg_stream(stream_packets(4), true, 500)).frames, 96u);
    // Without an end-of-stream page the count runs to the last packet.
    EXPECT_EQ(OggVorbisSource(ogg_stream(stream_packets(4), false, 50)).frames, 96u);
    // Packets that are not audio add nothing.
    auto with_junk = stream_packets(4);
    // Index 4 is just behind the first audio packet. An audio packet has the lowest bit of its
    // first byte clear, so {1, 2} is not one.
    with_junk.insert(with_junk.begin() + 4, Bytes{1, 2});
    with_junk.insert(with_junk.begin() + 4, Bytes{});
    EXPECT_EQ(OggVorbisSource(ogg_stream(with_junk)).frames, 96u);

    // Reading yields the counted frames, trimmed at the granule.
    OggVorbisSource trimmed(ogg_stream(stream_packets(4), true, 50));
    std::vector<float> out;
    // The first packet only primes the overlap and yields 0 frames, the second yields 32, and the
    // third is cut to 50 - 32 = 18, so the fourth is not needed.
    std::vector<std::uint64_t> counts;
    while (!trimmed.at_end()) counts.push_back(trimmed.read(out));
    EXPECT_EQ(counts, (std::vector<std::uint64_t>{0, 32, 18}));
    EXPECT_EQ(out.size(), 50u);
}

TEST(OggVorbisSource, HeaderPagesWithoutGranulesSkipFramesAtTheStart) {
    // Only the third audio packet's page carries a granule, 40 where the count is 64.
    auto packets = stream_packets(5);
    Bytes file;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        PageSpec page{packets[i], i == 5 ? 40 : -1, static_cast<std::uint8_t>(i == 0 ? 2 : 0)};
        if (i + 1 == packets.size()) {
            page.flags |= 4;
            page.granule = 1000;
        }
        const Bytes p = ogg_page(page, static_cast<std::uint32_t>(i));
        file.insert(file.end(), p.begin(), p.end());
    }
    OggVorbisSource s(file);
    // Three audio packets give 2 * 32 = 64 frames where the granule says 40, so 64 - 40 = 24 are
    // dropped at the start. The two later packets add 64, and the final granule of 1000 is too
    // large to trim.
    EXPECT_EQ(s.skip_frames, 24u);
    EXPECT_EQ(s.frames, 40u + 64);
    OggVorbisSource whole(ogg_stream(stream_packets(5)));
    std::vector<float> skipped, all;
    while (!s.at_end()) s.read(skipped);
    while (!whole.at_end()) whole.read(all);
    ASSERT_EQ(all.size(), 128u);
    EXPECT_EQ(skipped, std::vector<float>(all.begin() + 24, all.end()));
}

}  // namespace
}  // namespace tovik::mods
