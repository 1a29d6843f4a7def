#pragma once
// A vision mode session from make_vision_cases.py: each frame's time and
// request with what a numpy float32 model gives. Float fields are bit
// patterns.

#include <cstddef>
#include <cstdint>

namespace tovik::test {

struct VisionCaseFrame {
    std::uint8_t event;  // 0 none, 1 request the mode in event_value, 2 start the flair
    std::int32_t event_value;
    std::uint32_t dt;
    std::uint32_t flair_hold;
    std::uint32_t flair_fade_out;
    std::int32_t mode;         // when the frame's lights are applied
    std::uint8_t lights_held;  // the ambient and point lights are taken
    std::uint32_t point_range;
    std::int32_t grey;
    std::int32_t alpha;
    std::uint8_t draw;
};
extern const VisionCaseFrame kVisionFrames[];
extern const std::size_t kVisionFrameCount;

}  // namespace tovik::test
