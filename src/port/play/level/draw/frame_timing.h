#pragma once
// The timing side of the frame draw: the frame overlay's lines and where it
// sits, and the game's video frame rate sample (the value of its frame-rate
// variable, at or below 35 of which the game leaves out barrel smoke).

#include <cstdint>
#include <string>
#include <vector>

namespace tovik {
class FrameTimer;
}

namespace tovik::play {

// "FRAME a MS  b FPS  MAX c", "SIM d  SCRIPT e", "RENDER f  PRESENT g" (two
// decimals each) from the timer's last closed window; "FRAME TIMES
// (MEASURING)" before the first window closes.
std::vector<std::string> frame_overlay_lines(const FrameTimer& timer);

// The centred 4:3 area of the output (the whole output in the stretch mode
// or for a zero size), and the glyph scale: height / 540 from 540 on, else 1.
struct OverlayArea {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const OverlayArea&) const = default;
};
OverlayArea frame_overlay_area(std::uint32_t width, std::uint32_t height, bool stretch);
std::int32_t frame_overlay_scale(std::uint32_t height);

// A scripted run's rate: the step's dt in 1/576000 s ticks (rounded, halves
// away from 0), 576000 / ticks in single precision the console's way (a zero
// divisor gives the largest finite float, a result too small to be normal 0).
float scripted_video_frame_rate(float step_dt);

// The sample of each displayed frame from the third of the level pass on.
struct VideoFrameRate {
    float rate = 0.0f;
    std::uint32_t displayed = 0;  // displayed frames so far
    std::uint64_t measured = 0;
    std::uint64_t low = 0;  // at or below 35
    // `live`: live world stepping, with `elapsed` the seconds since the
    // previous frame's start; otherwise the frame's last step dt counts.
    void sample(bool live, double elapsed, float step_dt);
};

}  // namespace tovik::play
