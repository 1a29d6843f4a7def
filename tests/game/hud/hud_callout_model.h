#pragma once
// Random edge callouts, projections and map cameras with what a numpy
// float32 model of the console's arithmetic works out for them
// (make_hud_callout_model.py), as float bit patterns.

#include <array>
#include <cstdint>
#include <vector>

namespace tovik::test {

// A trigonometric call of the model: 0 tan, 1 atan, 2 acos, 3 cos, 4 sin,
// its argument and the correctly rounded result the model went on with.
struct TrigCall {
    std::uint8_t kind;
    std::uint32_t argument;
    std::uint32_t result;
};

struct EdgeModelCase {
    std::array<std::uint32_t, 4> screen;
    std::array<std::uint32_t, 4> rectangle;  // left, bottom, width, height
    bool has_text;
    std::array<std::uint32_t, 2> text;  // TEXT top edge, text height
    std::uint32_t distance_squared;
    bool target_known;
    std::array<std::uint32_t, 16> camera;
    std::uint32_t half_angle;
    std::array<std::uint32_t, 4> target;
    bool placed;
    std::int32_t edge;
    std::array<std::uint32_t, 4> position;
    std::vector<TrigCall> trig;
};

struct ProjectModelCase {
    std::array<std::uint32_t, 6> camera;  // left, top, width, height, near, far
    std::array<std::uint32_t, 16> projection;
    std::array<std::uint32_t, 4> point;
    std::array<std::uint32_t, 4> screen;
};

struct MapModelCase {
    std::int32_t level;
    bool has_box;
    std::array<std::uint32_t, 4> minimum;
    std::array<std::uint32_t, 4> maximum;
    std::uint32_t yaw;
    std::uint32_t pitch;
    std::array<std::uint32_t, 4> first;   // where key 1 is
    std::array<std::uint32_t, 4> second;  // where key 2 is
    std::array<std::uint32_t, 5> steps;
    // scale, size, distance, fit and widest field of view, far, near
    std::array<std::uint32_t, 7> fields;
    std::array<std::uint32_t, 20> foci;  // after each step following key 2
    std::array<std::uint32_t, 16> view;
    std::array<std::uint32_t, 16> map_view;
    std::array<std::uint32_t, 16> view_projection;
    std::array<std::uint32_t, 16> map_projection;
    // The last focus at map scale times the view projection.
    std::array<std::uint32_t, 4> followed_clip;
    std::vector<TrigCall> trig;
};

extern const std::vector<EdgeModelCase> kEdgeModelCases;
extern const std::vector<ProjectModelCase> kProjectModelCases;
extern const std::vector<MapModelCase> kMapModelCases;

}  // namespace tovik::test
