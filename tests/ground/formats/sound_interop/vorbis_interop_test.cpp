// Our Ogg Vorbis decoding against libvorbisfile on files made by oggenc.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio_source.h"
#include "ogg_vorbis.h"
#include "sound_interop_support.h"

namespace tovik::audio::interop {
namespace {

struct Encoded {
    std::uint32_t rate, channels;
    std::uint64_t frames;
    int quality;
};

// Largest difference from libvorbisfile's floats over the whole file.
void expect_matches_vorbisfile(const Encoded& e) {
    ScratchDir dir("vorbis_interop");
    // The seed changes with the rate and channel count, so those cases get different noise, while
    // a rerun gets the same input again.
    write_file(dir / "in.wav", signal_wav(e.rate, e.channels, e.frames, e.rate + e.channels));
    // A fatal assertion returns from this helper alone: the test's loop goes on with its next
    // case, and SCOPED_TRACE names the one that failed.
    ASSERT_EQ(run("oggenc -Q -q " + std::to_string(e.quality) + " -o " + quoted(dir / "out.ogg") +
                  " " + quoted(dir / "in.wav")),
              0);
    const Bytes file = read_file(dir / "out.ogg");
    const PeerDecode peer = vorbisfile_decode(dir / "out.ogg");
    mods::OggVorbisSource source(file);
    EXPECT_EQ(source.rate, peer.rate);
    EXPECT_EQ(source.channels, peer.channels);
    EXPECT_EQ(static_cast<std::int64_t>(source.frames), peer.total);
    const mods::DecodedAudio ours = mods::read_whole_source(source);
    // Equal sizes are required before the loop below indexes both vectors with one counter. The
    // samples are interleaved, so the comparison also demands libvorbisfile's channel order.
    ASSERT_EQ(ours.samples.size(), peer.samples.size());
    double worst = 0;
    for (std::size_t i = 0; i < ours.samples.size(); ++i)
        worst = std::max(worst, std::fabs(double(ours.samples[i]) - peer.samples[i]));
    // 1e-4 of full scale is about 3.3 steps of 16-bit audio (1e-4 x 32768), which leaves room for
    // different float rounding in the two decoders.
    EXPECT_LT(worst, 1e-4);
    if (std::getenv("TOVIK_VORBIS_VERBOSE"))
        std::printf("%u Hz %u ch q%d: %zu samples, worst %.3g\n", e.rate, e.channels, e.quality,
                    ours.samples.size(), worst);
}

TEST(VorbisInterop, QualitiesMatchVorbisfile) {
    if (!have_tool("oggenc")) GTEST_SKIP() << "no oggenc";
    for (int q = -1; q <= 10; ++q) {
        SCOPED_TRACE(q);
        expect_matches_vorbisfile({44100, 2, 30000, q});
    }
}

TEST(VorbisInterop, RatesAndChannelsMatchVorbisfile) {
    if (!have_tool("oggenc")) GTEST_SKIP() << "no oggenc";
    for (std::uint32_t rate : {8000u, 11025u, 16000u, 22050u, 32000u, 48000u, 96000u})
        for (std::uint32_t ch : {1u, 2u, 6u}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(ch));
            // A third of a second per case, by integer division: 8000 Hz gives 2666 frames, 96000
            // Hz gives 32000.
            expect_matches_vorbisfile({rate, ch, rate / 3, 3});
        }
}

// An encoder pads such input to whole blocks, and the last page's granule position tells how many
// frames are real. The frame and sample count checks fail if that trimming is missed, down to a
// single frame.
TEST(VorbisInterop, FilesShorterThanABlockMatchVorbisfile) {
    if (!have_tool("oggenc")) GTEST_SKIP() << "no oggenc";
    for (std::uint64_t frames : {1u, 7u, 100u, 255u, 1000u, 2047u})
        for (std::uint32_t ch : {1u, 2u}) {
            SCOPED_TRACE(frames);
            expect_matches_vorbisfile({44100, ch, frames, 4});
        }
}

TEST(VorbisInterop, TwoMergedStreamsDecodeAsTheFirstAlone) {
    if (!have_tool("oggenc") || !have_tool("oggz")) GTEST_SKIP() << "no oggenc or oggz";
    ScratchDir dir("vorbis_merge");
    // The streams differ in rate, channels, length and noise, so packets taken from the wrong one
    // would show in the checks below.
    write_file(dir / "a.wav", signal_wav(44100, 2, 40000, 7));
    write_file(dir / "b.wav", signal_wav(22050, 1, 30000, 8));
    ASSERT_EQ(run("oggenc -Q -s 1111 -o " + quoted(dir / "a.ogg") + " " + quoted(dir / "a.wav")),
              0);
    ASSERT_EQ(run("oggenc -Q -s 2222 -o " + quoted(dir / "b.ogg") + " " + quoted(dir / "b.wav")),
              0);
    ASSERT_EQ(run("oggz merge -o " + quoted(dir / "ab.ogg") + " " + quoted(dir / "a.ogg") + " " +
                  quoted(dir / "b.ogg")),
              0);
    const Bytes merged = read_file(dir / "ab.ogg");
    // The first page's serial number names the stream that is decoded.
    const std::uint32_t serial = merged.at(14) | merged.at(15) << 8 | merged.at(16) << 16 |
                                 std::uint32_t{merged.at(17)} << 24;
    ASSERT_TRUE(serial == 1111 || serial == 2222);
    const Bytes first = read_file(dir / (serial == 1111 ? "a.ogg" : "b.ogg"));
    const Bytes second = read_file(dir / (serial == 1111 ? "b.ogg" : "a.ogg"));
    // Merging interleaves whole pages, so the sizes add up; this confirms that both streams are
    // present before the decoded results are compared.
    ASSERT_EQ(merged.size(), first.size() + second.size());
    const mods::DecodedAudio alone = mods::decode_audio_file(first);
    const mods::DecodedAudio ours = mods::decode_audio_file(merged);
    EXPECT_EQ(ours.rate, alone.rate);
    EXPECT_EQ(ours.channels, alone.channels);
    EXPECT_EQ(ours.samples, alone.samples);
    // The packets of the second serial number are left out, so the count is that of the first file
    // alone.
    EXPECT_EQ(mods::read_ogg_packets(merged).size(), mods::read_ogg_packets(first).size());
}

}  // namespace
}  // namespace tovik::audio::interop
