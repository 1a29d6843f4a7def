#pragma once
// The weather field's numpy model along a camera path (make_weather_cases.py):
// the volumes, and per frame the camera (position and heading axis as float
// bit patterns), the share of the drop budget, the instances started, the
// instances kept and the volumes whose instances are active (bit i for
// volume i).

#include <cstddef>
#include <cstdint>

namespace tovik::test {

struct WeatherCaseVolume {
    std::int32_t type;
    float min[3];
    float max[3];
};

struct WeatherCaseFrame {
    std::uint32_t position[4];
    std::uint32_t heading[4];
    std::uint32_t share;
    std::int32_t spawned;
    std::int32_t kept;
    std::uint32_t active;
};

extern const std::int32_t kWeatherCaseDrops;
extern const float kWeatherCaseFar;
extern const WeatherCaseVolume kWeatherCaseVolumes[];
extern const std::size_t kWeatherCaseVolumeCount;
extern const WeatherCaseFrame kWeatherCaseFrames[];
extern const std::size_t kWeatherCaseFrameCount;

}  // namespace tovik::test
