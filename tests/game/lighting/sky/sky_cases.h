#pragma once
// A SKY section from make_sky_cases.py and its first sky's four layers over
// 1,000 frames by a numpy float32 model. Float fields are bit patterns.

#include <cstddef>
#include <cstdint>

namespace tovik::test {

struct SkyCaseLayer {
    std::uint32_t offset;  // along the drift direction
    std::uint32_t translation[3];
    std::uint32_t alpha_offset;
    std::uint32_t z_angle;  // numpy's atan2: compared within a small tolerance
    std::uint32_t faded[4];
};
struct SkyCaseFrame {
    std::uint32_t camera[2];
    SkyCaseLayer layers[4];
};

extern const std::uint8_t kSkySection[];
extern const std::size_t kSkySectionSize;
extern const std::uint32_t kSkyRecordCount;
extern const std::uint32_t kSkyBoxes[4][8];
extern const std::uint32_t kSkyExtent;
extern const SkyCaseFrame kSkyFrames[];
extern const std::size_t kSkyFrameCount;

}  // namespace tovik::test
