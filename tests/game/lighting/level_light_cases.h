#pragma once
// Light sections packed by make_level_light_cases.py and what a light set
// built from them must hold, worked out by a numpy float32 model.

#include <cstddef>
#include <cstdint>

namespace tovik::test {

extern const std::uint8_t kLightCasePnt[];
extern const std::size_t kLightCasePntSize;
extern const std::uint8_t kLightCaseDir[];
extern const std::size_t kLightCaseDirSize;
extern const std::uint8_t kLightCaseEnv[];
extern const std::size_t kLightCaseEnvSize;

// Float fields are bit patterns.
struct LightCaseSpot {
    std::uint32_t id;
    std::uint8_t flags;
    std::uint32_t colour[3];
    std::uint32_t inverse_intensity;
    std::uint32_t cosine_outer;
    std::uint32_t cosine_inner;
    std::uint32_t value;
    bool linked;  // the record names a link: the link pass switches it off
};
extern const LightCaseSpot kLightCaseSpots[];
extern const std::size_t kLightCaseSpotCount;

struct LightCaseDirectional {
    std::uint32_t id;
    std::uint32_t inverse_intensity;
    std::uint32_t value;
};
extern const LightCaseDirectional kLightCaseDirectionals[];
extern const std::size_t kLightCaseDirectionalCount;
extern const std::uint32_t kLightCaseAmbientInverse;

// One frame: the environment selected before the step (-1: none), then the
// fog values, near distance and frame mode after it.
struct LightCaseFrame {
    int select;
    std::uint32_t fog[4];
    std::uint32_t near_distance;
    std::uint32_t frame_mode;
};
extern const LightCaseFrame kLightCaseFrames[];
extern const std::size_t kLightCaseFrameCount;
extern const std::uint32_t kLightCaseStep;

}  // namespace tovik::test
