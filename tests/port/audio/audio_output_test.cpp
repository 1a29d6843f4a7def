// The platform's real output (XAudio2 under Windows, SDL2 audio elsewhere)
// plays a tone into a PulseAudio null sink. tone_capture.sh records the
// sink's monitor meanwhile and checks that the tone was heard.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "audio_device.h"
#include "eventually.h"
#include "fake_output_engine.h"
#include "tone_signal.h"

namespace tovik::audio {
namespace {

TEST(AudioRealOutput, PlaysAToneForOneSecond) {
    if (std::getenv("TOVIK_AUDIO_REAL_OUTPUT") == nullptr) {
        GTEST_SKIP() << "plays into the PulseAudio null sink that tovik_audio_tone_capture "
                        "prepares and records; that test runs it";
    }
    // The platform's engine with the device's clock standing still: a loaded
    // machine that runs the engine's thread late is no stall or loss here.
    const test::ManualClock clock;
    Device device(0.1, false, false, DeviceBackend{{}, clock.function()});
    const auto lines = device.take_log_lines();
    ASSERT_TRUE(lines.empty()) << lines.front();
    const int blocks = 72;  // 1.2 s of 60 Hz frames
    for (int i = 0; i < blocks; ++i) device.submit(test::tone_block(i * 800ull, 800));
    // Let the ring drain, then the engine's own buffers.
    tovik::test::eventually([&] { return device.stats().frames_buffered == 0; },
                            std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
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
