#pragma once
// Heading cases made by make_heading_yaw_cases.py at build time: unit
// quaternions as float bits (x, y, z, w) with the yaw numpy computes.

#include <cstddef>
#include <cstdint>

namespace tovik::test {

struct HeadingYawCase {
    std::uint32_t q[4];
    double yaw;
};

extern const HeadingYawCase kHeadingYawCases[];
extern const std::size_t kHeadingYawCaseCount;

}  // namespace tovik::test
