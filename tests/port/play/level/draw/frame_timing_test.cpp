// The frame overlay's lines and place, and the video frame rate sample.

#include <gtest/gtest.h>

#include <limits>

#include "frame_timer.h"
#include "frame_timing.h"

namespace frame_timing_test {
namespace {

using tovik::play::frame_overlay_area;
using tovik::play::OverlayArea;

TEST(FrameTiming, TheOverlayMeasuresUntilTheFirstWindowClosesThenShowsItsMeans) {
    tovik::FrameTimer timer(false);
    std::int64_t ticks = 0;
    timer.counter = [&ticks] { return ticks; };
    timer.qpc_frequency = 1000;
    EXPECT_EQ(tovik::play::frame_overlay_lines(timer),
              std::vector<std::string>{"FRAME TIMES (MEASURING)"});
    // Thirty frames of 20 ms (sim 5 with script 1, render 10, present 6)
    // close the first half-second window.
    for (int i = 0; i < 30; ++i) {
        timer.begin_frame();
        tovik::accumulate_phase_ms(timer, 0, 0.005);
        tovik::accumulate_phase_ms(timer, 1, 0.001);
        tovik::accumulate_phase_ms(timer, 2, 0.010);
        tovik::accumulate_phase_ms(timer, 3, 0.006);
        ticks += 20;
        timer.end_frame(i);
    }
    EXPECT_EQ(tovik::play::frame_overlay_lines(timer),
              (std::vector<std::string>{"FRAME 21.00 MS  50.00 FPS  MAX 21.00",
                                        "SIM 4.00  SCRIPT 1.00", "RENDER 10.00  PRESENT 6.00"}));
}

TEST(FrameTiming, TheOverlaySitsInTheCentredFourByThreeArea) {
    struct Case {
        std::uint32_t width, height;
        bool stretch;
        OverlayArea area;
    };
    const Case cases[] = {
        {1920, 1080, false, {240, 0, 1440, 1080}},
        {1280, 1024, false, {0, 32, 1280, 960}},
        {1024, 768, false, {0, 0, 1024, 768}},
        {1921, 1080, false, {240, 0, 1440, 1080}},
        {1920, 1080, true, {0, 0, 1920, 1080}},
        {0, 600, false, {0, 0, 0, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(frame_overlay_area(c.width, c.height, c.stretch), c.area);
    }
    EXPECT_EQ(tovik::play::frame_overlay_scale(1079), 1);
    EXPECT_EQ(tovik::play::frame_overlay_scale(1080), 2);
    EXPECT_EQ(tovik::play::frame_overlay_scale(200), 1);
}

TEST(FrameTiming, TheVideoFrameRateSkipsTwoFramesAndCountsLowOnes) {
    tovik::play::VideoFrameRate video;
    video.sample(false, 0.0, 1.0f / 30.0f);
    video.sample(false, 0.0, 1.0f / 30.0f);
    EXPECT_EQ(video.measured, 0u);
    EXPECT_EQ(video.rate, 0.0f);
    // 1/30 s is 19200 ticks: 30 frames a second, low.
    video.sample(false, 0.0, 1.0f / 30.0f);
    EXPECT_EQ(video.rate, 30.0f);
    // Live: the time since the previous frame's start.
    video.sample(true, 0.02, 0.0f);
    EXPECT_EQ(video.rate, 50.0f);
    // A step that rounds to 0 ticks: the largest float, measured, not low.
    video.sample(false, 0.0, 0.0000001f);
    EXPECT_EQ(video.rate, std::numeric_limits<float>::max());
    EXPECT_EQ(video.displayed, 5u);
    EXPECT_EQ(video.measured, 3u);
    EXPECT_EQ(video.low, 1u);
    EXPECT_EQ(tovik::play::scripted_video_frame_rate(1.0f / 60.0f), 60.0f);
}

}  // namespace
}  // namespace frame_timing_test
