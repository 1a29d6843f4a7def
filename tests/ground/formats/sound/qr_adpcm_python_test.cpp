// The frame decoder and the encoder's output checked against a decoder written
// in Python on its own (run with the first python3 on the PATH).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "qr_adpcm.h"
#include "sound_python.h"

namespace tovik::audio {
namespace {

// Nibbles are taken low half first, and Python's >> rounds down for negative numbers too, which
// matters for the prediction. A frame of 0xC0 and zeros is treated as filter 0, shift 0; taken
// literally it would ask for filter 12 and run past the five coefficient pairs.
const char* kPythonDecoder = R"(import sys
COEF = [(0, 0), (60, 0), (115, -52), (98, -55), (122, -60)]
data = bytes.fromhex(open(sys.argv[1]).read().strip())
s1 = s2 = 0
out = []
for at in range(0, len(data), 16):
    fr = data[at:at + 16]
    flt, sh = fr[0] >> 4, fr[0] & 15
    if fr[0] == 0xC0 and not any(fr[1:]):
        flt = sh = 0
    c0, c1 = COEF[flt]
    for i in range(28):
        nib = (fr[2 + i // 2] >> (4 * (i % 2))) & 15
        d = ((nib - 16) if nib >= 8 else nib) * 4096 >> sh
        y = max(-32768, min(32767, d + ((c0 * s1 + c1 * s2 + 32) >> 6)))
        s2, s1 = s1, y
        out.append(y)
print(" ".join(map(str, out)))
)";

// Samples the Python decoder gives for `frames`; empty when no python3 runs it.
std::vector<int> python_decode(const std::vector<std::uint8_t>& frames) {
    // The script reads its input as hex text, two digits for each byte.
    std::string hex;
    for (auto b : frames) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    std::vector<int> values;
    if (const auto text = testing::run_python(kPythonDecoder, hex)) {
        std::istringstream in(*text);
        for (int v; in >> v;) values.push_back(v);
    }
    return values;
}

// One history runs through all the frames, so a wrong sample can spread into later ones. The size
// of `frames` must be a multiple of 16, or the last subspan would reach past the end.
std::vector<int> our_decode(const std::vector<std::uint8_t>& frames) {
    AdpcmHistory h;
    std::array<std::int16_t, 28> out{};
    std::vector<int> values;
    for (std::size_t at = 0; at < frames.size(); at += 16) {
        decode_adpcm_frames(std::span(frames).subspan(at, 16), h, out);
        values.insert(values.end(), out.begin(), out.end());
    }
    return values;
}

TEST(QrAdpcmPython, RandomFramesOfEveryFilterAndShiftAgree) {
    std::mt19937 rng(25130);
    std::vector<std::uint8_t> frames;
    for (int rep = 0; rep < 8; ++rep)
        for (int filter = 0; filter <= 4; ++filter)
            for (int shift = 0; shift <= 12; ++shift) {
                frames.push_back(static_cast<std::uint8_t>(filter << 4 | shift));
                for (int i = 1; i < 16; ++i) frames.push_back(static_cast<std::uint8_t>(rng()));
            }
    // A blank frame after 8 * 5 * 13 = 520 random ones: it must give zeros whatever history they
    // leave behind.
    frames.push_back(0xC0);
    frames.insert(frames.end(), 15, 0);
    const auto expected = python_decode(frames);
    if (expected.empty()) GTEST_SKIP() << "no python3 on the PATH";
    EXPECT_EQ(our_decode(frames), expected);
}

TEST(QrAdpcmPython, EncoderOutputDecodesToItsReconstruction) {
    std::mt19937 rng(25123);
    // Standard libraries may draw different numbers from normal_distribution, so the test compares
    // two computations instead of fixed sample values.
    std::normal_distribution<double> noise(0, 5000);
    // 1685 samples fill 60 blocks and put 5 samples into a 61st, which is padded with zeros.
    std::vector<std::int16_t> in(28 * 60 + 5);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<std::int16_t>(std::clamp(
            9000 * std::sin(i * 0.11) + (i > 800 ? noise(rng) : 0.0), -32768.0, 32767.0));
    const auto blocks = encode_adpcm_blocks(in, true);
    const auto expected = python_decode(blocks);
    if (expected.empty()) GTEST_SKIP() << "no python3 on the PATH";
    ASSERT_EQ(expected.size(), 61u * 28);
    // Replay the encoder's own reconstruction with the chosen filter and shift.
    std::int32_t s1 = 0, s2 = 0;
    for (std::size_t b = 0; b < 61; ++b) {
        std::array<std::int16_t, 28> chunk{};
        for (std::size_t j = 0; j < 28 && b * 28 + j < in.size(); ++j) chunk[j] = in[b * 28 + j];
        std::int32_t t1 = s1, t2 = s2;
        // Filter and shift come from the block's header byte, so 0x4C would mean filter 4, shift
        // 12. The call moves t1 and t2 on to the last two reconstructed samples, and the null
        // pointer means no block bytes are wanted.
        encode_adpcm_block(chunk, blocks[b * 16] >> 4, blocks[b * 16] & 15, t1, t2, nullptr);
        // The decoded block ends on the encoder's history.
        EXPECT_EQ(expected[b * 28 + 27], t1) << b;
        EXPECT_EQ(expected[b * 28 + 26], t2) << b;
        s1 = t1;
        s2 = t2;
        // In a looping sound each block has flag 2; the first adds 4 and the last adds 1.
        EXPECT_EQ(blocks[b * 16 + 1], b == 0 ? 6 : b == 60 ? 3 : 2);
    }
    double signal = 0, error = 0;
    // Stopping at in.size() keeps the 23 padding samples out of the ratio, which is printed but
    // not checked.
    for (std::size_t i = 0; i < in.size(); ++i) {
        signal += double(in[i]) * in[i];
        error += double(in[i] - expected[i]) * (in[i] - expected[i]);
    }
    std::printf("round-trip SNR sine and noise: %.1f dB\n", 10 * std::log10(signal / error));
}

}  // namespace
}  // namespace tovik::audio
