// Captures read back by outside readers (Python's wave module and soxi), and
// a capture on a full disk.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "error_text.h"
#include "temp_dir.h"
#include "wav_writer.h"

namespace tovik::audio {
namespace {

using tovik::test::error_of;
using tovik::test::TempDir;

// The command's standard output; "" when it cannot run.
std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[256];
    // A call to fgets returns at most 255 characters, so a longer line arrives in several pieces
    // that the appending joins again.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        out += buffer;
    }
    // The exit status is dropped. A command that fails is noticed only because its output differs
    // from the expected text.
    pclose(pipe);
    return out;
}

bool have_tool(const std::string& name) {
    // The shell's own lookup decides, and both output streams are discarded so that a missing tool
    // leaves no noise in the test log.
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::int16_t> wav_writer_test_posix_ramp(std::size_t count) {
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The subtraction is done in unsigned arithmetic and the cast brings it back into the
        // signed range: index 0 gives -20000. From index 1427 on, where the value would be 32799,
        // it wraps to -32737, so long ramps cover both signs repeatedly.
        out[i] = static_cast<std::int16_t>(i * 37 - 20000);
    }
    return out;
}

TEST(WavWriterInterop, OutsideReadersSeeRateChannelsAndSamples) {
    if (!have_tool("python3") || !have_tool("soxi")) GTEST_SKIP() << "no python3 or soxi";
    TempDir dir;
    struct Case {
        std::int32_t rate, channels;
        std::size_t samples;
        std::uint64_t limit;
    };
    // The last capture is refused at a small limit part-way and must still
    // read back whole.
    const Case cases[] = {{48000, 2, 4800, WavWriter::kMaxDataBytes},
                          {22050, 1, 0, WavWriter::kMaxDataBytes},
                          {44100, 1, 1001, WavWriter::kMaxDataBytes},
                          {48000, 2, 600, 1200}};
    for (const Case& c : cases) {
        const std::string path = (dir.path() / "cap.wav").string();
        const std::vector<std::int16_t> samples = wav_writer_test_posix_ramp(c.samples);
        {
            // The cases reuse one path, so the inner scope must close the writer before the
            // readers open the file, and a new writer must replace the previous capture.
            WavWriter writer(path, c.rate, c.channels, c.limit);
            // Two writes check that consecutive blocks join without a gap. The odd count of 1001
            // splits into 500 and 501, and the empty case passes two empty spans.
            writer.write_samples(std::span(samples).first(samples.size() / 2));
            writer.write_samples(std::span(samples).subspan(samples.size() / 2));
            if (c.limit != WavWriter::kMaxDataBytes) {
                // The 600 samples already fill the 1200 bytes allowed, so this third write is
                // refused and the file must still hold exactly those 600.
                EXPECT_EQ(error_of([&] { writer.write_samples(samples); }), "WAV data over 4 GB");
            }
        }
        // The script is passed inside double quotes on the shell command line, so its Python text
        // uses single quotes only. The sum reveals samples decoded with the wrong sign or byte
        // order.
        const std::string script =
            "import sys, wave, struct\n"
            "w = wave.open(sys.argv[1], 'rb')\n"
            "n = w.getnframes() * w.getnchannels()\n"
            "s = struct.unpack('<%dh' % n, w.readframes(w.getnframes()))\n"
            "print(w.getframerate(), w.getnchannels(), w.getsampwidth(), n, sum(s))\n";
        long long sum = 0;
        for (const auto s : samples) sum += s;
        const std::size_t frames = c.samples / static_cast<std::size_t>(c.channels);
        EXPECT_EQ(output_of("python3 -c \"" + script + "\" '" + path + "'"),
                  std::to_string(c.rate) + " " + std::to_string(c.channels) + " 2 " +
                      std::to_string(c.samples) + " " + std::to_string(sum) + "\n")
            << c.rate;
        EXPECT_EQ(output_of("soxi -r '" + path + "'"), std::to_string(c.rate) + "\n");
        EXPECT_EQ(output_of("soxi -c '" + path + "'"), std::to_string(c.channels) + "\n");
        // This soxi figure counts samples per channel, so 4800 stereo samples are expected as
        // 2400.
        EXPECT_EQ(output_of("soxi -s '" + path + "'"), std::to_string(frames) + "\n");
    }
}

TEST(WavWriterInterop, FullDeviceRaisesTheWriteError) {
    // On Linux /dev/full can be opened but refuses writes for lack of space. The header must
    // therefore reach the device within the constructor for the error to surface here.
    EXPECT_EQ(error_of([] { WavWriter writer("/dev/full", 48000, 2); }),
              "Cannot write WAV /dev/full");
}

}  // namespace
}  // namespace tovik::audio
