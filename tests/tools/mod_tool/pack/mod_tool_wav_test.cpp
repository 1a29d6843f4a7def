// The re-encoding of mod audio at a wanted rate and channel count under the
// caps, and decode-audio's output names.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "error_text.h"
#include "mod_tool_wav.h"
#include "mod_tool_wav_writer.h"

namespace mod_tool_wav_test {

using namespace tovik::mod_tool;
using tovik::test::error_of;
using Bytes = std::vector<std::uint8_t>;

// Reads a little-endian value. Each byte is widened before its shift, so a high top byte cannot
// run into the sign bit of an int.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t u16_at(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] | b[at + 1] << 8); }
// Sample i counts across channels, as they are interleaved after the 44-byte header: in stereo,
// frame f's right sample is 2 f + 1.
std::int16_t sample_at(const Bytes& wav, std::size_t i) { return std::int16_t(u16_at(wav, 44 + 2 * i)); }

TEST(WavWriter, ReencodesUnderTheWantedAndLargestRateAndChannels) {
    // 96 kHz, six channels: channel c of frame f holds 1000 c + f.
    tovik::audio::PcmClip six;
    six.rate = 96000;
    six.channels = 6;
    // The frame's part wraps every 50 frames, so the largest sample is 5049.
    for (int f = 0; f < 960; ++f)
        for (int c = 0; c < 6; ++c) six.samples.push_back(std::int16_t(1000 * c + (f % 50)));
    const Bytes source = write_wav16(six);

    struct Case {
        const char* name;
        std::uint32_t want_rate, want_channels, max_rate, max_channels;
        std::uint32_t rate, channels, frames;
    };
    // A wanted value of 0 stands for the source's own, and the caps apply after that. The clip
    // lasts 10 ms, so its 960 frames become 480 at 48000 Hz and 320 at 32000 Hz.
    const Case cases[] = {
        {"own values under the caps", 0, 0, 48000, 2, 48000, 2, 480},
        {"own values", 0, 0, 192000, 8, 96000, 6, 960},
        {"mono wanted", 0, 1, 96000, 8, 96000, 1, 960},
        {"wanted above the cap", 192000, 8, 32000, 4, 32000, 4, 320},
    };
    for (const Case& c : cases) {
        const Bytes wav = decode_to_wav16(source, c.want_rate, c.want_channels, c.max_rate, c.max_channels);
        EXPECT_EQ(u32_at(wav, 24), c.rate) << c.name;
        EXPECT_EQ(u16_at(wav, 22), c.channels) << c.name;
        // The data chunk's size in bytes: 480 stereo frames of 2-byte samples give 1920.
        EXPECT_EQ(u32_at(wav, 40), c.frames * c.channels * 2) << c.name;
    }
    // Stereo from six channels takes the first two; mono takes the mean.
    const Bytes stereo = decode_to_wav16(source, 0, 0, 96000, 2);
    EXPECT_EQ(sample_at(stereo, 0), 0);
    EXPECT_EQ(sample_at(stereo, 1), 1000);
    EXPECT_EQ(sample_at(stereo, 2 * 7 + 1), 1007);
    const Bytes mono = decode_to_wav16(source, 0, 1, 96000, 1);
    // Frame 3 holds 3, 1003, 2003, 3003, 4003 and 5003, whose mean is 2503.
    EXPECT_EQ(sample_at(mono, 3), 2503);
}

TEST(WavWriter, RefusesWhatIsNoWavOrOgg) {
    // The three inputs are a RIFF header cut after 8 bytes, no bytes at all, and bytes with no
    // known signature.
    for (const Bytes& bytes : {Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0}, Bytes{}, Bytes(64, 'x')})
        EXPECT_EQ(error_of([&] { decode_to_wav16(bytes, 0, 0, 48000, 2); }),
                  "not a WAV or Ogg Vorbis file");
}

TEST(WavWriter, OutputNamesReplaceTheLastExtension) {
    struct Case {
        const char* input;
        const char* output;
    };
    // Only the file name's own last dot counts: a leading dot starts no extension, a dot in a
    // folder's name is ignored, and the folder is dropped.
    for (const Case c : {Case{"a.b.ogg", "a.b.wav"}, Case{".hidden", ".hidden.wav"},
                         Case{"dir.x/noext", "noext.wav"}, Case{"snd/Loud.WAV", "Loud.wav"}})
        EXPECT_EQ(wav_output_name(c.input).string(), c.output) << c.input;
}

}  // namespace mod_tool_wav_test
