// A fixture movie played through the real device (XAudio2; under Wine into
// the session's null sink).

#include <gtest/gtest.h>

#include "paced_real_play.h"

namespace {

TEST(PacedRealDevice, PicturesFollowTheSoundPlayed) {
    tovik::audio::Device device(0.1, false, false, tovik::test::still_clock_backend());
    if (device.stats().started_silent) {
        GTEST_SKIP() << "no sound output here";
    }
    tovik::test::play_through_real_device(device);
}

}  // namespace
