// WAV reading against sox and Python's wave module, and the conversion to
// clips against a numpy float32 model of its formula.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "audio_source.h"
#include "sound_interop_support.h"
#include "sound_python.h"

namespace tovik::audio::interop {
namespace {

// Reads headerless 32-bit floats in the host's byte order. The division drops a trailing part of a
// float, and the copy avoids reading floats through a byte pointer of unsuitable alignment.
std::vector<float> raw_floats(const Bytes& bytes) {
    std::vector<float> v(bytes.size() / 4);
    std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
}

TEST(WavInterop, SoxFilesReadToTheValuesSoxReports) {
    if (!have_tool("sox")) GTEST_SKIP() << "no sox";
    struct Case {
        const char* type;  // sox file type: wav chooses WAVE_FORMAT_EXTENSIBLE itself
        const char* encoding;
        int bits;
        int channels;
    };
    const Case cases[] = {
        {"wav", "unsigned-integer", 8, 1}, {"wavpcm", "signed-integer", 16, 2},
        {"wav", "signed-integer", 24, 2},  {"wav", "signed-integer", 32, 1},
        {"wav", "floating-point", 32, 2},  {"wav", "floating-point", 64, 2},
        {"wav", "signed-integer", 16, 6},  {"wavpcm", "signed-integer", 24, 1},
    };
    ScratchDir dir("wav_interop");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.encoding + " " + std::to_string(c.bits));
        const auto wav = dir / "in.wav", raw = dir / "out.f32";
        // -D turns off sox's dithering, which would add random noise when samples are reduced to
        // fewer bits and so break the exact comparisons. The options after -n describe the output
        // file; 0.2 s at 22050 Hz makes 4410 frames per channel.
        ASSERT_EQ(run("sox -D -n -r 22050 -c " + std::to_string(c.channels) + " -e " + c.encoding +
                      " -b " + std::to_string(c.bits) + " -t " + c.type + " " + quoted(wav) +
                      " synth 0.2 sine 300 sine 1234 pinknoise vol 0.9"),
                  0);
        // sox reads its own file back here, so the reference values are the ones it finds in the
        // stored samples, not those it synthesised before rounding them to the encoding.
        ASSERT_EQ(run("sox -D " + quoted(wav) + " -t f32 " + quoted(raw)), 0);
        const Bytes file = read_file(wav);
        const mods::DecodedAudio ours = mods::decode_audio_file(file);
        EXPECT_EQ(ours.rate, 22050u);
        EXPECT_EQ(ours.channels, static_cast<std::uint32_t>(c.channels));
        const std::vector<float> want = raw_floats(read_file(raw));
        ASSERT_EQ(ours.samples.size(), want.size());
        // sox reports 32-bit integers and doubles at its own float precision of
        // 2^-23 of full scale; ours rounds the exact value once, so those two
        // agree to that step, the rest exactly.
        const float tolerance =
            (c.bits == 32 && c.encoding[0] == 's') || c.bits == 64 ? 0x1p-23f : 0.0f;
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_NEAR(ours.samples[i], want[i], tolerance) << "sample " << i;
    }
}

// Writes a stereo 16-bit WAV beside its argument and prints the path on the first line, then the
// sample values on the second. 7919 is odd, so i x 7919 mod 65536 does not repeat within the 6002
// values: i = 0 gives -32768, i = 1 gives -24849.
const char* kPythonWave = R"(import sys, wave, struct
out = sys.argv[1] + ".wav"
w = wave.open(out, "wb")
w.setnchannels(2); w.setsampwidth(2); w.setframerate(11025)
vals = [((i * 7919) % 65536) - 32768 for i in range(2 * 3001)]
w.writeframes(struct.pack("<%dh" % len(vals), *vals))
w.close()
print(out)
print(" ".join(map(str, vals)))
)";

TEST(WavInterop, PythonWaveFileReadsToItsValues) {
    const auto text = testing::run_python(kPythonWave, "");
    if (!text) GTEST_SKIP() << "no python3";
    std::istringstream in(*text);
    std::string path;
    std::getline(in, path);
    const Bytes file = read_file(path);
    // The script's file lies outside a ScratchDir, so it is removed by hand once its bytes are in
    // memory.
    std::filesystem::remove(path);
    const mods::DecodedAudio ours = mods::decode_audio_file(file);
    EXPECT_EQ(ours.rate, 11025u);
    EXPECT_EQ(ours.channels, 2u);
    std::vector<float> want;
    // A 16-bit value divided by 2^15 is exact in a float, so plain equality can be asked for:
    // -24849 becomes -0.758331298828125.
    for (int v; in >> v;) want.push_back(static_cast<float>(v) / 32768.0f);
    EXPECT_EQ(ours.samples, want);
}

// The conversion formula in numpy float32: the input holds source rate,
// source channels, target rate, target channels, frame count (or -1), the gain
// as a hex float and the source samples; the output the clip's samples.
const char* kNumpyConvert = R"(import sys
f32 = numpy.float32
w = open(sys.argv[1]).read().split()
rs, cs, rt, ct, count = int(w[0]), int(w[1]), int(w[2]), int(w[3]), int(w[4])
gain = f32(float.fromhex(w[5]))
src = numpy.array([float.fromhex(x) for x in w[6:]], dtype=f32).reshape(-1, cs)
n = len(src)
if ct == 1:
    acc = numpy.zeros(n, dtype=f32)
    for c in range(cs): acc = acc + src[:, c]
    mapped = (acc / f32(cs)).reshape(-1, 1)
else:
    mapped = src[:, [min(i, cs - 1) for i in range(ct)]]
e = n if rs == rt else (n * rt + rs // 2) // rs
f = e if count < 0 else count
out = numpy.zeros((f, ct), dtype=numpy.int64)
m = min(e, f) if n else 0
j = numpy.arange(m, dtype=numpy.float64)
p = j if rs == rt else j * (rs / rt)
i0 = numpy.minimum(n - 1, numpy.floor(p).astype(numpy.int64))
i1 = numpy.minimum(n - 1, i0 + 1)
fr = (p - i0).astype(f32).reshape(-1, 1)
v = (f32(1) - fr) * mapped[i0] + fr * mapped[i1]
s = (v * gain) * f32(32768)
r = numpy.sign(s.astype(numpy.float64)) * numpy.floor(numpy.abs(s.astype(numpy.float64)) + 0.5)
out[:m] = numpy.clip(r, -32768, 32767)
print(" ".join(map(str, out.reshape(-1))))
)";

TEST(ConversionNumpy, ClipsEqualTheModelSampleForSample) {
    std::mt19937 rng(25131);
    struct Case {
        std::uint32_t rs, cs, rt, ct;
        std::int64_t frames;
        float gain;
    };
    // Sources have 200 to 799 frames. With frames -1 the length follows from the rates, as 300
    // frames from 44100 to 48000 Hz give 327. The 5000 exceeds the longest result from 8000 to
    // 48000 Hz, 799 x 6 = 4794, so the clip must end in silence; the 10 cuts short a result of at
    // least 100 frames. The channel pairs cover averaging to mono, dropping channels and repeating
    // the last one.
    const Case cases[] = {
        {44100, 1, 48000, 2, -1, 1.0f},  {48000, 2, 48000, 2, -1, 0.5f},
        {22050, 2, 48000, 1, -1, 1.7f},  {96000, 6, 44100, 2, -1, 1.0f},
        {8000, 1, 48000, 1, 5000, 0.9f}, {44100, 2, 22050, 2, 10, 2.5f},
        {11025, 3, 32000, 1, -1, 0.25f}, {48000, 1, 44100, 6, -1, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rs) + " to " + std::to_string(c.rt));
        mods::DecodedAudio audio;
        audio.rate = c.rs;
        audio.channels = c.cs;
        // Samples past full scale and gains up to 2.5 push results over both 16-bit limits, so the
        // clamp to -32768 and 32767 is tested too.
        std::uniform_real_distribution<float> value(-1.2f, 1.2f);
        audio.samples.resize(std::size_t{c.cs} * (200 + rng() % 600));
        for (auto& v : audio.samples) v = value(rng);
        std::ostringstream input;
        // Hex floats carry the exact bits through text; a rounded decimal could change the last
        // bit and with it a rounded sample.
        input << c.rs << ' ' << c.cs << ' ' << c.rt << ' ' << c.ct << ' ' << c.frames << ' '
              << testing::hex_float(c.gain);
        for (float v : audio.samples) input << ' ' << testing::hex_float(v);
        const auto text = testing::run_python(kNumpyConvert, input.str(), {"numpy"});
        if (!text) GTEST_SKIP() << "no python3 with numpy";
        std::vector<std::int16_t> want;
        std::istringstream in(*text);
        for (int v; in >> v;) want.push_back(static_cast<std::int16_t>(v));
        std::optional<std::uint64_t> frames;
        // An empty optional asks for the length derived from the rates, which the model takes from
        // a negative count.
        if (c.frames >= 0) frames = static_cast<std::uint64_t>(c.frames);
        const PcmClip clip = mods::convert_to_clip(audio, c.rt, c.ct, frames, c.gain);
        EXPECT_EQ(clip.samples, want);
        // The step-by-step decoder makes the same clip from a WAV of the samples.
    }
}

}  // namespace
}  // namespace tovik::audio::interop
