// The platform's real output (XAudio2 under Windows, SDL2 audio elsewhere)
// plays a tone into a PulseAudio null sink. tone_capture.sh records the
// sink's monitor meanwhile and checks that the tone was heard; it names in
// TOVIK_AUDIO_REAL_OUTPUT the file it writes once the recording holds the
// tone's end.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "audio_device.h"
#include "eventually.h"
#include "fake_output_engine.h"
#include "tone_signal.h"

namespace tovik::audio {
namespace {

TEST(AudioRealOutput, PlaysAToneForOneSecond) {
    const char* heard = std::getenv("TOVIK_AUDIO_REAL_OUTPUT");
    if (heard == nullptr) {
        GTEST_SKIP() << "plays into the PulseAudio null sink that tovik_audio_tone_capture "
                        "prepares and records; that test runs it";
    }
    // The platform's engine with the device's clock standing still: a loaded
    // machine that runs the engine's thread late is no stall or loss here.
    const test::ManualClock clock;
    Device device(0.1, false, false, DeviceBackend{{}, clock.function(), {}});
    const auto lines = device.take_log_lines();
    ASSERT_TRUE(lines.empty()) << lines.front();
    const int blocks = 72;  // 1.2 s of 60 Hz frames
    for (int i = 0; i < blocks; ++i) device.submit(test::tone_block(i * 800ull, 800));
    // The output stays open until the recording holds the tone's end: the
    // engine's buffers, and the system's behind them, still hold the last
    // frames when the ring is empty, and closing the output drops them.
    EXPECT_TRUE(tovik::test::eventually([&] { return std::filesystem::exists(heard); },
                                        std::chrono::milliseconds(10)))
        << "the capture never heard the tone's end (" << heard << ")";
    const DeviceStats s = device.stats();
    EXPECT_FALSE(s.started_silent);
    EXPECT_FALSE(s.output_lost);
    EXPECT_EQ(s.losses, 0u);
    EXPECT_EQ(s.frames_queued, blocks * 800u);
    EXPECT_EQ(s.frames_dropped, 0u);
    EXPECT_EQ(s.frames_buffered, 0u);
    for (const std::string& line : device.take_log_lines()) ADD_FAILURE() << line;
}

}  // namespace
}  // namespace tovik::audio
