// A fixture movie played through the real device on SDL's disk driver,
// which consumes the sound in real time.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "paced_real_play.h"

namespace {

TEST(PacedRealDevice, PicturesFollowTheSoundPlayed) {
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("tovik_moviepace_" + std::to_string(getpid()) + ".raw"))
                                 .string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    {
        tovik::audio::Device device(0.1, false, false, tovik::test::still_clock_backend());
        ASSERT_FALSE(device.stats().started_silent);
        tovik::test::play_through_real_device(device);
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    std::filesystem::remove(file);
}

}  // namespace
