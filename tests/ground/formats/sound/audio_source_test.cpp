/*
 * Tests the path from the bytes of a WAV file to a 16-bit clip at a chosen rate and channel count.
 * Small helpers build the files chunk by chunk, so that each field can be made wrong on its own.
 * The conversion runs two ways: decode_audio_file followed by convert_to_clip does it in one go,
 * while open_audio_source returns a decoder that fills its clip as decode_until asks for more
 * frames. Both must give the same samples and refuse bad files with the same messages. The last
 * test fills in a decoder by hand around a source that ends early.
 */
#include "binary_writer.h"
#include "audio_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sound_test_errors.h"

namespace tovik::mods {
namespace {

using Bytes = std::vector<std::uint8_t>;
using audio::testing::error_of;

// Copies exactly four characters of the ID, which is why "fmt " needs its trailing space. The
// default for declared stands for the real body size; another value is written as it is, which
// lets a chunk claim more bytes than it has.
Bytes chunk(const char* id, const Bytes& body, std::uint32_t declared = 0xFFFFFFFF) {
    Bytes b(id, id + 4);
    append_u32(b, declared == 0xFFFFFFFF ? static_cast<std::uint32_t>(body.size()) : declared);
    b.insert(b.end(), body.begin(), body.end());
    // The pad byte keeps the next chunk on an even offset and is not counted in the size. A chunk
    // with a false size gets none, so its data stays cut short.
    if (body.size() % 2 == 1 && declared == 0xFFFFFFFF) b.push_back(0);
    return b;
}

Bytes fmt_body(std::uint32_t format, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits,
               std::uint32_t align = 0) {
    Bytes b;
    append_u16(b, format);
    append_u16(b, channels);
    append_u32(b, rate);
    append_u32(b, rate * channels * bits / 8);
    // Zero asks for the computed frame size: 2 channels of 16 bits give 4 bytes. Odd widths need
    // an explicit value, since one channel of 12 bits would round down to 1 byte.
    append_u16(b, align != 0 ? align : channels * bits / 8);
    append_u16(b, bits);
    return b;
}

Bytes riff(const std::vector<Bytes>& chunks) {
    // The RIFF size field stays 0 and these files still decode, so the reader must not rely on it.
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
    return b;
}

Bytes pcm16(std::initializer_list<int> values) {
    Bytes b;
    // The cast wraps negative values to two's complement: -32768 becomes 0x8000.
    for (int v : values) append_u16(b, static_cast<std::uint16_t>(v));
    return b;
}

TEST(WavSource, ReadsEverySampleFormat) {
    Bytes extensible = fmt_body(0xFFFE, 1, 8000, 32);
    append_u16(extensible, 10);  // extension size: the rest is read only for its sub-format code
    append_u16(extensible, 32);
    append_u32(extensible, 4);
    // The basic body has 16 bytes and the three fields before this one add 8, so the sub-format
    // code sits at bytes 24 and 25. Code 3 selects float samples.
    append_u16(extensible, 3);
    const float one_half = 0.5f;
    Bytes float_data(4);
    std::memcpy(float_data.data(), &one_half, 4);
    const double third = 1.0 / 3.0;
    Bytes double_data(8);
    std::memcpy(double_data.data(), &third, 8);
    struct Case {
        Bytes file;
        std::vector<float> samples;
    };
    // Eight-bit samples are unsigned around 128: 0 gives -1 and 255 gives 127/128. Wider integers
    // are signed and divided by their full scale, so 16384 / 32768 = 0.5. With two data chunks,
    // 192 gives (192 - 128) / 128 = 0.5, where the first chunk would have given -1. In the cut-off
    // chunk, bytes 0 and 64 form 16384 and the third byte is half a frame.
    const std::vector<Case> cases = {
        {riff({chunk("fmt ", fmt_body(1, 1, 8000, 8)), chunk("data", {0, 128, 255})}),
         {-1.0f, 0.0f, 127.0f / 128}},
        {riff({chunk("fmt ", fmt_body(1, 2, 8000, 16)), chunk("data", pcm16({-32768, 16384}))}),
         {-1.0f, 0.5f}},
        {riff({chunk("fmt ", fmt_body(1, 1, 8000, 24)), chunk("data", {0x00, 0x00, 0x80})}),
         {-1.0f}},
        {riff({chunk("fmt ", fmt_body(1, 1, 8000, 32)), chunk("data", {1, 0, 0, 0x40})}),
         {static_cast<float>(0x40000001 * 0x1p-31)}},
        {riff({chunk("fmt ", fmt_body(3, 1, 8000, 32)), chunk("data", float_data)}), {0.5f}},
        {riff({chunk("fmt ", fmt_body(3, 1, 8000, 64)), chunk("data", double_data)}),
         {static_cast<float>(third)}},
        {riff({chunk("fmt ", extensible), chunk("data", float_data)}), {0.5f}},
        // A chunk of odd length is padded; the last "data" chunk counts.
        {riff({chunk("fmt ", fmt_body(1, 1, 8000, 8)), chunk("junk", {1, 2, 3}), chunk("data", {0}),
               chunk("data", {192})}),
         {0.5f}},
        // A data chunk past the end gives the frames present, a partial one dropped.
        {riff({chunk("fmt ", fmt_body(1, 1, 8000, 16)), chunk("data", {0, 64, 0}, 1000)}), {0.5f}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const DecodedAudio a = decode_audio_file(cases[i].file);
        EXPECT_EQ(a.rate, 8000u);
        EXPECT_EQ(a.samples, cases[i].samples);
    }
}

TEST(WavSource, ReadsAtMost4096FramesACall) {
    const Bytes file =
        riff({chunk("fmt ", fmt_body(1, 2, 8000, 8)), chunk("data", Bytes(2 * 5000, 128))});
    auto source = make_audio_source(file);
    EXPECT_EQ(source->frames, 5000u);
    std::vector<float> out;
    // read returns frames, while the vector holds samples: 4096 stereo frames are 8192 values. The
    // second call returns the remaining 5000 - 4096 = 904.
    EXPECT_EQ(source->read(out), 4096u);
    EXPECT_EQ(out.size(), 8192u);
    EXPECT_FALSE(source->at_end());
    EXPECT_EQ(source->read(out), 904u);
    EXPECT_TRUE(source->at_end());
}

TEST(WavSource, RefusesMalformedFiles) {
    const Bytes fmt = chunk("fmt ", fmt_body(1, 2, 8000, 16));
    const Bytes data = chunk("data", pcm16({1, 2}));
    Bytes short_ext = fmt_body(0xFFFE, 1, 8000, 16);
    // Zero-fills the body to 24 bytes, so it ends just before the sub-format code.
    short_ext.resize(24);
    struct Case {
        Bytes file;
        std::string message;
    };
    // The signature is tested first: a bare "RIFF" start is too short to be recognised, while a
    // full header with another form type gets as far as the WAV message. A format code of 0 counts
    // as no fmt chunk. The 12-bit and 4-bit cases pass an alignment by hand because the computed
    // one would be too small, and the last WAV case declares 2 bytes for a 4-byte frame.
    std::vector<Case> cases = {
        {Bytes{'R', 'I', 'F'}, "not a WAV or Ogg Vorbis file"},
        {Bytes{'R', 'I', 'F', 'F', 0}, "not a WAV or Ogg Vorbis file"},
        {Bytes{'J', 'U', 'N', 'K', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a WAV or Ogg Vorbis file"},
        {Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, "WAV: not a RIFF WAVE file"},
        {riff({data}), "WAV: no fmt chunk"},
        {riff({fmt}), "WAV: no data chunk"},
        {riff({chunk("fmt ", Bytes(15, 1)), data}), "WAV: short fmt chunk"},
        {riff({chunk("fmt ", short_ext), data}), "WAV: short extensible fmt chunk"},
        {riff({chunk("fmt ", fmt_body(0, 2, 8000, 16)), data}), "WAV: no fmt chunk"},
        {riff({chunk("fmt ", fmt_body(1, 0, 8000, 16)), data}), "WAV: no channels or rate"},
        {riff({chunk("fmt ", fmt_body(1, 2, 0, 16)), data}), "WAV: no channels or rate"},
        {riff({chunk("fmt ", fmt_body(1, 1, 8000, 12, 2)), data}),
         "WAV: unsupported sample format 1 / 12 bit"},
        {riff({chunk("fmt ", fmt_body(2, 1, 8000, 4, 1)), data}),
         "WAV: unsupported sample format 2 / 4 bit"},
        {riff({chunk("fmt ", fmt_body(3, 1, 8000, 16)), data}),
         "WAV: unsupported sample format 3 / 16 bit"},
        {riff({chunk("fmt ", fmt_body(1, 2, 8000, 16, 2)), data}), "WAV: bad block alignment"},
        {Bytes{'O', 'g', 'g', 'S', 0}, "Ogg: no page at byte 0"},
    };
    // RIFF files of 12 to 19 bytes hold no chunk at all.
    for (std::size_t n = 12; n < 20; ++n) {
        Bytes b = riff({fmt});
        // The file header takes 12 bytes and a chunk header 8, so 20 bytes is the shortest file
        // with a whole chunk header.
        b.resize(n);
        cases.push_back({b, "WAV: no fmt chunk"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(error_of([&] { decode_audio_file(c.file); }), c.message);
        // Opening must refuse the file at once, not at the first decode_until.
        EXPECT_EQ(error_of([&] { open_audio_source(c.file, 48000, 2, {}, 1.0f); }), c.message);
    }
    EXPECT_EQ(error_of([&] {
                  open_audio_source(riff({fmt, data}), 0, 2, {}, 1.0f);
              }),
              "audio: no channels or rate");
    // The file is bad as well, yet the message is about the output format, so the target rate and
    // channels are checked before the bytes are looked at.
    EXPECT_EQ(error_of([&] { open_audio_source(Bytes{}, 48000, 0, {}, 1.0f); }),
              "audio: no channels or rate");
}

TEST(AudioConversion, FrameCountsChannelsAndScale) {
    DecodedAudio mono{44100, 1, std::vector<float>(44100, 0.25f)};
    const audio::PcmClip up = convert_to_clip(mono, 48000, 2, {}, 1.0f);
    // Adding half the source rate before dividing rounds the frame count to the nearest: one
    // second at 44100 gives 48000 frames. The empty frame count passed above means this converted
    // length.
    const std::uint64_t e = (44100ull * 48000 + 22050) / 44100;
    EXPECT_EQ(up.frames(), e);
    EXPECT_EQ(up.samples[0], 8192);
    EXPECT_EQ(up.samples[1], 8192);
    EXPECT_EQ(up.samples.back(), 8192);

    // Six channels to two keep channels 0 and 1; stereo to mono takes the mean.
    DecodedAudio six{48000, 6, {0.5f, -0.5f, 1.0f, 1.0f, 1.0f, 1.0f}};
    EXPECT_EQ(convert_to_clip(six, 48000, 2, {}, 1.0f).samples,
              (std::vector<std::int16_t>{16384, -16384}));
    // The mean is (0.5 + 0.25) / 2 = 0.375, and 0.375 x 32768 = 12288.
    DecodedAudio stereo{48000, 2, {0.5f, 0.25f}};
    EXPECT_EQ(convert_to_clip(stereo, 48000, 1, {}, 1.0f).samples,
              (std::vector<std::int16_t>{12288}));

    // Full scale clamps; the gain applies before rounding.
    DecodedAudio edges{48000, 1, {1.0f, -1.0f, 2.0f, 0.5f}};
    EXPECT_EQ(convert_to_clip(edges, 48000, 1, {}, 1.0f).samples,
              (std::vector<std::int16_t>{32767, -32768, 32767, 16384}));
    // The gain comes before the clamp as well: 2.0 x 0.5 is full scale and gives 32767, where
    // clamping first would give 16384.
    EXPECT_EQ(convert_to_clip(edges, 48000, 1, {}, 0.5f).samples,
              (std::vector<std::int16_t>{16384, -16384, 32767, 8192}));

    // A longer frame count leaves silence, a shorter one cuts.
    const audio::PcmClip twice = convert_to_clip(edges, 48000, 1, 8, 1.0f);
    EXPECT_EQ(twice.samples, (std::vector<std::int16_t>{32767, -32768, 32767, 16384, 0, 0, 0, 0}));
    EXPECT_EQ(convert_to_clip(edges, 48000, 1, 2, 1.0f).samples.size(), 2u);

    // Halving the rate reads every other frame; interpolation halfway between.
    DecodedAudio ramp{24000, 1, {0.0f, 0.5f, 1.0f}};
    // Output frames fall at source positions 0, 0.5, 1, 1.5, 2 and 2.5. Position 1.5 gives 0.75 x
    // 32768 = 24576. The last position has no right-hand neighbour, so it holds the final sample.
    EXPECT_EQ(convert_to_clip(ramp, 48000, 1, {}, 1.0f).samples,
              (std::vector<std::int16_t>{0, 8192, 16384, 24576, 32767, 32767}));
    EXPECT_EQ(error_of([&] { convert_to_clip(ramp, 48000, 0, {}, 1.0f); }),
              "audio: no channels or rate");
    EXPECT_EQ(error_of([&] { convert_to_clip(DecodedAudio{}, 48000, 2, {}, 1.0f); }),
              "audio: no channels or rate");
    // No samples but a valid rate and channel count is not an error: the four stereo frames asked
    // for come out as eight zeros.
    EXPECT_EQ(convert_to_clip(DecodedAudio{8000, 1, {}}, 48000, 2, 4, 1.0f).samples,
              std::vector<std::int16_t>(8, 0));
}

Bytes ramp_wav(std::uint32_t rate, std::uint32_t channels, std::uint32_t frames) {
    Bytes data;
    for (std::uint32_t i = 0; i < frames * channels; ++i)
        append_u16(data, static_cast<std::uint16_t>((i * 37) % 20000));
    return riff({chunk("fmt ", fmt_body(1, channels, rate, 16)), chunk("data", data)});
}

TEST(AudioClipDecoder, StepwiseEqualsWholeConversion) {
    struct Case {
        std::uint32_t rate, channels, frames, target_rate, target_channels;
    };
    // The cases cover a higher rate, an equal rate, stereo to mono and a lower rate. Each source
    // is longer than 8192 frames, so a decoder that kept all of it would break the buffer limit
    // below.
    const Case cases[] = {{44100, 1, 20000, 48000, 2},
                          {48000, 2, 9000, 48000, 2},
                          {22050, 2, 13000, 48000, 1},
                          {96000, 1, 30000, 44100, 2}};
    for (const Case& c : cases) {
        const Bytes file = ramp_wav(c.rate, c.channels, c.frames);
        const audio::PcmClip whole =
            convert_to_clip(decode_audio_file(file), c.target_rate, c.target_channels, {}, 0.8f);
        auto d = open_audio_source(file, c.target_rate, c.target_channels, {}, 0.8f);
        EXPECT_EQ(d->source_rate(), c.rate);
        EXPECT_EQ(d->source_channels(), c.channels);
        EXPECT_EQ(d->source_frames(), c.frames);
        // The clip has its final length from the start, filled with silence, and decoding writes
        // into it in place.
        EXPECT_EQ(d->clip->samples.size(), whole.samples.size());
        EXPECT_TRUE(std::all_of(d->clip->samples.begin(), d->clip->samples.end(),
                                [](std::int16_t v) { return v == 0; }));
        std::size_t most_buffered = 0;
        // Steps of 777 do not line up with the 4096-frame reads, so requests end in the middle of
        // blocks. The extra 1000 exceeds one step, so at least one request goes past the end,
        // where produced must stop at output_frames.
        for (std::uint64_t want = 0; want <= d->output_frames + 1000; want += 777) {
            d->decode_until(want);
            EXPECT_EQ(d->produced, std::min(want, d->output_frames));
            most_buffered = std::max(most_buffered, d->buffer.size());
        }
        d->decode_until(10);  // below what is produced: nothing changes
        EXPECT_EQ(d->produced, d->output_frames);
        EXPECT_EQ(d->clip->samples, whole.samples);
        // Only the source frames later output frames need are kept.
        EXPECT_LE(most_buffered, std::size_t{2} * 4096 * c.target_channels);
    }
    // A frame count twice the converted length: the second half stays silent.
    const Bytes file = ramp_wav(48000, 1, 100);
    auto d = open_audio_source(file, 48000, 1, 200, 1.0f);
    // output_frames counts what the source can fill, not the 200 frames asked for, so decoding
    // ends at 100 without an error.
    EXPECT_EQ(d->output_frames, 100u);
    d->decode_until(1000);
    EXPECT_EQ(d->clip->frames(), 200u);
    EXPECT_EQ(d->clip->samples[150], 0);
}

TEST(AudioClipDecoder, SourceShorterThanDeclaredFailsWhenNeeded) {
    // A source that declares more frames than it delivers.
    struct Short : AudioSource {
        std::uint64_t left = 3;
        bool at_end() const override { return left == 0; }
        std::uint64_t read(std::vector<float>& out) override {
            // Nothing guards this: a read after the end would wrap the unsigned count from 0 to a
            // huge number. The decoder therefore has to ask at_end before each read.
            --left;
            out.push_back(0.5f);
            return 1;
        }
    };
    AudioClipDecoder d;
    d.source = std::make_unique<Short>();
    d.source->rate = 48000;
    d.source->channels = 1;
    // Declares ten frames where the source above delivers three.
    d.source->frames = 10;
    d.rate = 48000;
    d.channels = 1;
    d.output_frames = 10;
    d.clip = std::make_shared<audio::PcmClip>();
    d.clip->samples.assign(10, 0);
    // Two frames are within what the source has, so this call succeeds; the shortfall counts only
    // once a request needs the absent frames.
    d.decode_until(2);
    EXPECT_EQ(error_of([&] { d.decode_until(10); }),
              "audio: the file ended before its declared length");
    // The failed call leaves produced at 2. The frames written earlier keep their value, 0.5 x
    // 32768 = 16384, and those the source could not supply stay silent.
    EXPECT_EQ(d.produced, 2u);
    EXPECT_EQ(d.clip->samples[1], 16384);
    EXPECT_EQ(d.clip->samples[5], 0);
}

}  // namespace
}  // namespace tovik::mods
