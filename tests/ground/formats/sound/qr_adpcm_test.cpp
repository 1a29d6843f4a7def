/*
 * Checks the QR-ADPCM frame decoder and block encoder on hand-made and random 16-byte frames.
 * reference_decode computes the same samples by another route, with floor and powers of two in
 * place of shifts, and serves as the yardstick for both directions. Each frame gives 28 samples
 * predicted from the two before them, so frames must be decoded in order with one AdpcmHistory.
 * The encoder tests feed its blocks back through both decoders and replay encode_adpcm_block
 * beside them.
 */
#include "qr_adpcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovik::audio {
namespace {

using Frame = std::vector<std::uint8_t>;

// An empty string means the frame was accepted. Only std::runtime_error is caught, so another kind
// of exception still fails the test.
std::string frame_error(const Frame& f) {
    AdpcmHistory h;
    std::array<std::int16_t, 28> out{};
    try {
        decode_adpcm_frames(f, h, out);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Straight transcription of the frame rule, one sample at a time, kept apart
// from the decoder under test.
std::vector<std::int16_t> reference_decode(const std::vector<Frame>& frames) {
    static const int coef[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
    std::vector<std::int16_t> out;
    std::int64_t s1 = 0, s2 = 0;
    for (const Frame& f : frames) {
        int filter = f[0] >> 4, shift = f[0] & 15;
        bool blank = f[0] == 0xC0;
        // The header 0xC0 counts as blank only when the 15 other bytes are zero.
        for (int i = 1; i < 16; ++i) blank = blank && f[i] == 0;
        if (blank) filter = shift = 0;
        for (int i = 0; i < 28; ++i) {
            int nib = (f[2 + i / 2] >> ((i % 2) * 4)) & 15;
            int d = (nib >= 8 ? nib - 16 : nib) * 4096;
            // 4096 is 2 to the 12th, so shifts up to 12 divide evenly: nibble 9 means -7, and
            // shift 2 gives -28672 / 4 = -7168.
            d = static_cast<int>(std::floor(d / std::pow(2.0, shift)));
            std::int64_t p = coef[filter][0] * s1 + coef[filter][1] * s2 + 32;
            // Integer division would round toward zero. With filter 1, s1 = -1 and s2 = 0, p is
            // -60 + 32 = -28, which must become -1 and not 0.
            p = static_cast<std::int64_t>(std::floor(static_cast<double>(p) / 64.0));
            std::int64_t y = std::clamp<std::int64_t>(d + p, -32768, 32767);
            // s1 moves to s2 before it is overwritten, and the history takes the clamped value,
            // not the raw sum.
            s2 = s1;
            s1 = y;
            out.push_back(static_cast<std::int16_t>(y));
        }
    }
    return out;
}

TEST(QrAdpcmFrame, BlankFrameAndHeaderErrors) {
    Frame blank(16, 0);
    blank[0] = 0xC0;
    AdpcmHistory h;
    std::array<std::int16_t, 28> out{};
    // Filled with a value other than 0, so the zeros checked below must have been written by the
    // decoder.
    out.fill(5);
    EXPECT_EQ(decode_adpcm_frames(blank, h, out), 0);
    for (auto v : out) EXPECT_EQ(v, 0);
    EXPECT_EQ(h.s1, 0);
    EXPECT_EQ(h.s2, 0);

    struct Case {
        Frame frame;
        std::string message;
    };
    Frame c0_dirty = blank;
    c0_dirty[9] = 1;
    Frame f4s12(16, 0), f4s13(16, 0), f5(16, 0);
    f4s12[0] = 0x4C;
    f4s13[0] = 0x4D;
    f5[0] = 0x50;
    // One nonzero byte turns 0xC0 back into an ordinary header with filter 12, which is refused.
    // 0x4C holds the highest filter and shift accepted; 0x4D and 0x50 each go one step further.
    const std::vector<Case> cases = {
        {c0_dirty, "QR-ADPCM frame with filter 12 shift 0"},
        {f4s12, ""},
        {f4s13, "QR-ADPCM frame with filter 4 shift 13"},
        {f5, "QR-ADPCM frame with filter 5 shift 0"},
        {Frame(15, 0), "QR-ADPCM frame is not 16 bytes"},
        {Frame(17, 0), "QR-ADPCM frame is not 16 bytes"},
    };
    for (const Case& c : cases) EXPECT_EQ(frame_error(c.frame), c.message);
}

TEST(QrAdpcmFrame, ClampsAndReturnsFlags) {
    Frame f(16, 0);
    f[0] = 0x10;  // filter 1, shift 0
    f[1] = 0x07;
    f[2] = 0x07;  // first nibble 7
    // s1 is the newer sample. The prediction is (60 * 32767 + 32) >> 6 = 30719, and nibble 7 at
    // shift 0 adds 7 * 4096 = 28672.
    AdpcmHistory h{32767, 0};
    std::array<std::int16_t, 28> out{};
    EXPECT_EQ(decode_adpcm_frames(f, h, out), 0x07);
    EXPECT_EQ(out[0], 32767);  // 28672 + 30719 saturates
    EXPECT_EQ(h.s2, out[26]);
    EXPECT_EQ(h.s1, out[27]);
}

TEST(QrAdpcmFrame, MatchesReferenceOnRandomFramesOfEveryFilterAndShift) {
    std::mt19937 rng(68);
    std::vector<Frame> frames;
    for (int filter = 0; filter <= 4; ++filter)
        for (int shift = 0; shift <= 12; ++shift)
            for (int rep = 0; rep < 6; ++rep) {
                Frame f(16);
                for (auto& b : f) b = static_cast<std::uint8_t>(rng());
                // Set after the random fill so that the header stays valid. The flags in byte 1
                // stay random, and the decoder must hand them back unchanged.
                f[0] = static_cast<std::uint8_t>(filter << 4 | shift);
                frames.push_back(f);
            }
    const auto expected = reference_decode(frames);
    AdpcmHistory h;
    std::vector<std::int16_t> got;
    std::array<std::int16_t, 28> out{};
    for (const Frame& f : frames) {
        EXPECT_EQ(decode_adpcm_frames(f, h, out), f[1]);
        got.insert(got.end(), out.begin(), out.end());
    }
    EXPECT_EQ(got, expected);
}

// The size must be a multiple of 16, or the last frame would read past the end; whole encoder
// blocks meet this.
std::vector<Frame> split(const std::vector<std::uint8_t>& bytes) {
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < bytes.size(); i += 16)
        frames.emplace_back(bytes.begin() + i, bytes.begin() + i + 16);
    return frames;
}

TEST(QrAdpcmEncoder, BlockCountsAndFlags) {
    struct Case {
        std::size_t samples;
        bool looping;
        std::vector<std::uint8_t> flags;
    };
    // A block holds 28 samples, and an empty input still gives one block. Flag 4 marks the first
    // block, 1 the last, and 2 is set in each block of a looping sound, so a single looping block
    // has 4 + 2 + 1 = 7.
    const std::vector<Case> cases = {
        {0, false, {5}},
        {0, true, {7}},
        {28, false, {5}},
        {29, false, {4, 1}},
        {29, true, {6, 3}},
        {100, true, {6, 2, 2, 3}},
        {100, false, {4, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<std::int16_t> in(c.samples, 0);
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::int16_t>(i * 300);
        const auto out = encode_adpcm_blocks(in, c.looping);
        ASSERT_EQ(out.size(), c.flags.size() * 16);
        for (std::size_t b = 0; b < c.flags.size(); ++b)
            EXPECT_EQ(out[b * 16 + 1], c.flags[b]) << c.samples;
    }
    const auto silent = encode_adpcm_blocks(std::vector<std::int16_t>(90, 0), false);
    // Byte 1 is left out of the zero check because it holds the flags.
    for (std::size_t b = 0; b < silent.size(); b += 16) {
        EXPECT_EQ(silent[b], 0);
        for (int i = 2; i < 16; ++i) EXPECT_EQ(silent[b + i], 0);
    }
}

TEST(QrAdpcmEncoder, DecoderReproducesReconstructionAndHistoryCarries) {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 6000.0);
    std::vector<std::int16_t> in(28 * 40);
    for (std::size_t i = 0; i < in.size(); ++i) {
        // 560 is 20 * 28, so the change from sine to noise falls on a block boundary.
        double v = i < 560 ? 12000 * std::sin(i * 0.05) : noise(rng);
        in[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    const auto blocks = encode_adpcm_blocks(in, true);
    const auto decoded = reference_decode(split(blocks));
    AdpcmHistory h;
    std::array<std::int16_t, 28> out{};
    std::vector<std::int16_t> ours;
    // The replayed encoder history starts at zero, like h, and is carried from block to block;
    // resetting it would make the predictions drift from the decoder's.
    std::int32_t e1 = 0, e2 = 0;
    double signal = 0, error = 0;
    for (std::size_t b = 0; b < blocks.size() / 16; ++b) {
        decode_adpcm_frames(std::span(blocks).subspan(b * 16, 16), h, out);
        // The encoder's reconstruction equals the decoder's output: the history after
        // the block matches the last two decoded samples.
        std::array<std::int16_t, 28> chunk{};
        std::copy_n(in.begin() + b * 28, 28, chunk.begin());
        encode_adpcm_block(chunk, blocks[b * 16] >> 4, blocks[b * 16] & 15, e1, e2, nullptr);
        EXPECT_EQ(e1, out[27]);
        EXPECT_EQ(e2, out[26]);
        ours.insert(ours.end(), out.begin(), out.end());
    }
    EXPECT_EQ(ours, decoded);
    for (std::size_t i = 0; i < in.size(); ++i) {
        signal += double(in[i]) * in[i];
        error += double(in[i] - ours[i]) * (in[i] - ours[i]);
    }
    const double snr = 10 * std::log10(signal / error);
    std::printf("round-trip SNR sine then noise: %.1f dB\n", snr);
    // 20 dB means the signal has 100 times the energy of the error.
    EXPECT_GT(snr, 20.0);

    const auto whole = encode_adpcm_blocks(std::span(in).first(56), false);
    auto halves = encode_adpcm_blocks(std::span(in).first(28), false);
    const auto second = encode_adpcm_blocks(std::span(in).subspan(28, 28), false);
    halves.insert(halves.end(), second.begin(), second.end());
    EXPECT_NE(std::vector(whole.begin() + 16, whole.end()),
              std::vector(halves.begin() + 16, halves.end()));
}

TEST(QrAdpcmEncoder, BlockWritesNibblesAndReturnsSquaredError) {
    std::array<std::int16_t, 28> in{};
    in[0] = 4096 * 3;
    in[1] = -4096 * 2;
    in[2] = 32767;  // beyond the nibble range: clamped to 7
    std::int32_t s1 = 0, s2 = 0;
    std::uint8_t block[16] = {};
    // Filter 0 predicts nothing, so each nibble is the sample divided by 4096: 3, -2 (0xE) and the
    // limited 7. That 7 decodes to 28672, which is 4095 below the input, and the other samples are
    // exact.
    const auto err = encode_adpcm_block(in, 0, 0, s1, s2, block);
    EXPECT_EQ(block[2], 0xE3);  // 3 low, -2 high
    EXPECT_EQ(block[3] & 15, 7);
    EXPECT_EQ(err, std::int64_t{4095} * 4095);
}

}  // namespace
}  // namespace tovik::audio
