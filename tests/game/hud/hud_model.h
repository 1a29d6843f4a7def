#pragma once
// Random radar blips, map sprites, bullet tracers and meter fills with what a
// numpy float32 model of the console's arithmetic works out for them
// (make_hud_model.py), as float bit patterns.

#include <array>
#include <cstdint>
#include <vector>

namespace tovik::test {

struct RadarModelCase {
    std::array<std::uint32_t, 16> camera;
    std::array<std::uint32_t, 16> player;
    std::array<std::uint32_t, 4> position;
    std::array<std::uint32_t, 3> facing;
    std::int32_t radius;
    std::uint32_t inner_distance;
    std::uint32_t inner_scale;
    std::array<std::uint32_t, 16> view;         // the radar view matrix
    std::array<std::uint32_t, 2> placed;        // blip x and y
    std::array<std::uint32_t, 2> facing_terms;  // f0, f1 of the heading
    std::array<std::uint32_t, 16> world;
    std::uint32_t map_scale;
    std::array<std::uint32_t, 16> map;  // the map sprite's transform
};

struct TracerModelCase {
    std::array<std::uint32_t, 16> frame;
    std::array<std::uint32_t, 32> positions;
};

struct MeterModelCase {
    std::uint32_t health;
    std::int32_t health_maximum;
    std::int32_t second_maximum;
    std::int32_t second_value;
    std::uint32_t health_time;
    std::uint32_t second_time;
};

extern const std::vector<RadarModelCase> kRadarModelCases;
extern const std::vector<TracerModelCase> kTracerModelCases;
extern const std::vector<MeterModelCase> kMeterModelCases;

}  // namespace tovik::test
