// The WAV files the tool writes, byte for byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mod_tool_wav_writer.h"

namespace mod_tool_wav_writer_test {

using namespace tovik::mod_tool;
using Bytes = std::vector<std::uint8_t>;

// Puts the number together low byte first; at + 3 must lie inside b, since nothing checks it.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

TEST(WavWriter, WritesTheHeaderAndSamplesLowByteFirst) {
    tovik::audio::PcmClip clip;
    clip.rate = 22050;
    clip.channels = 2;
    clip.samples = {1, -1, 32767, -32768};
    const Bytes wav = write_wav16(clip);
    ASSERT_EQ(wav.size(), 52u);
    // The size field is 52 - 8 = 44. The rate 22050 is 0x5622, and 22050 * 4 bytes per stereo
    // frame = 88200 is 0x15888, both stored low byte first. Sample -32768 ends the data as 00 80.
    const Bytes head = {'R', 'I', 'F',  'F',  44, 0, 0, 0,    'W',  'A',  'V',  'E',  'f',
                        'm', 't', ' ',  16,   0,  0, 0, 1,    0,    2,    0,    0x22, 0x56,
                        0,   0,   0x88, 0x58, 1,  0, 4, 0,    16,   0,    'd',  'a',  't',
                        'a', 8,   0,    0,    0,  1, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80};
    EXPECT_EQ(wav, head);

    // Without samples only the 44 header bytes remain, so the size field becomes 44 - 8 = 36.
    clip.samples.clear();
    const Bytes empty = write_wav16(clip);
    EXPECT_EQ(empty.size(), 44u);
    EXPECT_EQ(u32_at(empty, 4), 36u);
    EXPECT_EQ(u32_at(empty, 40), 0u);
}

}  // namespace mod_tool_wav_writer_test
