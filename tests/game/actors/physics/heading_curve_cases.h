#pragma once
// Heading-curve steps made by make_heading_curve_cases.py at build time with
// a float32 numpy model of the shorter-arc Hermite segment. A curve is its
// twelve fields in declaration order; kind 0 advances by `argument` seconds,
// kind 1 retargets to `argument` with a negative duration.

#include <array>
#include <cstddef>

namespace tovik::test {

struct HeadingCurveCase {
    int chain;
    int step;
    int kind;
    float argument;
    std::array<float, 12> before;
    std::array<float, 12> after;
    bool ended;
};

extern const HeadingCurveCase kHeadingCurveCases[];
extern const std::size_t kHeadingCurveCaseCount;

}  // namespace tovik::test
