// SDL2 audio without a sound card: SDL's disk driver plays into a file in
// real time, so the frames that reach the output can be compared.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio_device.h"
#include "eventually.h"
#include "fake_output_engine.h"
#include "tone_signal.h"

namespace tovik::audio {
namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(AudioSdlOutput, DiskDriverReceivesTheSubmittedFrames) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("tovik_audio_disk_" + std::to_string(getpid()) + ".raw");
    std::vector<std::int16_t> sent;
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv path("SDL_DISKAUDIOFILE", file.string());
        // SDL's own engine with the device's clock standing still: a loaded
        // machine that runs the driver's thread late is no stall or loss here.
        const test::ManualClock clock;
        Device device(0.05, false, false, DeviceBackend{{}, clock.function(), {}});
        const auto lines = device.take_log_lines();
        ASSERT_TRUE(lines.empty()) << lines.front();
        for (int i = 0; i < 30; ++i) {
            const auto block = test::tone_block(i * 800ull, 800);
            sent.insert(sent.end(), block.begin(), block.end());
            device.submit(block);
        }
        tovik::test::eventually([&] { return device.stats().frames_buffered == 0; },
                                std::chrono::milliseconds(10));
        const DeviceStats s = device.stats();
        EXPECT_EQ(s.frames_buffered, 0u);
        EXPECT_EQ(s.losses, 0u);
        EXPECT_EQ(s.frames_dropped, 0u);
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<std::int16_t> played;
    std::int16_t sample = 0;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) played.push_back(sample);
    in.close();
    std::filesystem::remove(file);
    // Every frame sent, in order; only silent frames in between (the priming,
    // and an underrun gap when the machine is too busy to feed the ring).
    std::size_t next = 0;  // the next sent frame expected
    for (std::size_t at = 0; at + 1 < played.size(); at += 2) {
        if (next < sent.size() && played[at] == sent[next] && played[at + 1] == sent[next + 1]) {
            next += 2;
        } else {
            ASSERT_TRUE(played[at] == 0 && played[at + 1] == 0)
                << "frame " << at / 2 << " is neither the next one sent nor silence";
        }
    }
    EXPECT_EQ(next, sent.size()) << "the disk driver received only part of what was sent";
}

TEST(AudioSdlOutput, MissingDriverStartsSilentWithSdlsWords) {
    ScopedEnv driver("SDL_AUDIODRIVER", "tovik_no_such_driver");
    Device device(0.05, false, false);
    const auto lines = device.take_log_lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string head = "Audio device: SDL_InitSubSystem failed (";
    const std::string tail =
        "); starting without audio output (silent), opening the default output when one appears "
        "(retried once a second)";
    EXPECT_EQ(lines[0].substr(0, head.size()), head) << lines[0];
    ASSERT_GT(lines[0].size(), head.size() + tail.size()) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail) << lines[0];
    EXPECT_TRUE(device.stats().started_silent);
    device.submit(test::tone_block(0, 800));
    EXPECT_EQ(device.stats().frames_dropped_without_output, 800u);
}

}  // namespace
}  // namespace tovik::audio
