/*
 * Writes the frame timer's averages as overlay lines, finds where on the output they sit and how
 * large, and samples the video frame rate. The overlay functions keep no state; the sampler
 * carries its last rate and its counts from frame to frame.
 */
#include "frame_timing.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "frame_timer.h"

namespace tovik::play {
namespace {

std::string frame_timing_fixed2(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

std::vector<std::string> frame_overlay_lines(const FrameTimer& timer) {
    if (timer.frames == 0) return {"FRAME TIMES (MEASURING)"};
    return {"FRAME " + frame_timing_fixed2(timer.avg_total_ms) + " MS  " +
                frame_timing_fixed2(timer.frames_per_second) + " FPS  MAX " +
                frame_timing_fixed2(timer.max_total_ms),
            "SIM " + frame_timing_fixed2(timer.avg_ms[0]) + "  SCRIPT " +
                frame_timing_fixed2(timer.avg_ms[1]),
            "RENDER " + frame_timing_fixed2(timer.avg_ms[2]) + "  PRESENT " +
                frame_timing_fixed2(timer.avg_ms[3])};
}

OverlayArea frame_overlay_area(std::uint32_t width, std::uint32_t height, bool stretch) {
    if (stretch || width == 0 || height == 0) return {0, 0, width, height};
    const std::uint64_t w = width, h = height;
    // Compared in 64 bits so the products cannot wrap. The inner size rounds to nearest: 1920 x
    // 1080 is wider than 4:3, so its width is 8643 / 6 = 1440 at x 240.
    if (h * 4 < w * 3) {
        const auto inner = static_cast<std::uint32_t>((h * 8 + 3) / 6);
        return {(width - inner) / 2, 0, inner, height};
    }
    const auto inner = static_cast<std::uint32_t>((w * 6 + 4) / 8);
    return {0, (height - inner) / 2, width, inner};
}

std::int32_t frame_overlay_scale(std::uint32_t height) {
    return height >= 540 ? static_cast<std::int32_t>(height / 540) : 1;
}

float scripted_video_frame_rate(float step_dt) {
    // A step of 1/60 s gives 9600 ticks, hence a rate of 60.
    const double ticks = std::round(static_cast<double>(step_dt) * 576000.0);
    const float divisor = static_cast<float>(ticks);
    if (divisor == 0.0f) {
        return std::signbit(divisor) ? -std::numeric_limits<float>::max()
                                     : std::numeric_limits<float>::max();
    }
    const float rate = 576000.0f / divisor;
    if (rate != 0.0f && std::fabs(rate) < std::numeric_limits<float>::min()) {
        return std::copysign(0.0f, rate);
    }
    return rate;
}

// The first two frames are only counted. A live frame whose elapsed time is not positive keeps the
// previous rate, yet still counts as measured and, at 35 or less, as low.
void VideoFrameRate::sample(bool live, double elapsed, float step_dt) {
    if (displayed >= 2) {
        if (!live) {
            rate = scripted_video_frame_rate(step_dt);
        } else if (elapsed > 0.0) {
            rate = static_cast<float>(1.0 / elapsed);
        }
        ++measured;
        if (rate <= 35.0f) ++low;
    }
    ++displayed;
}

}  // namespace tovik::play
