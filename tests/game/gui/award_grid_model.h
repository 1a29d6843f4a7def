#pragma once
// The award grid's positions for 1 to 15 awards over a few border positions,
// as a Python model places them (make_award_grid_model.py), as float bit
// patterns.

#include <array>
#include <cstdint>
#include <vector>

namespace tovik::test {

struct AwardGridCase {
    std::int32_t count;
    std::uint32_t border_x;
    std::uint32_t border_y;
    std::vector<std::array<std::uint32_t, 2>> positions;  // x, y in entry order
};

extern const std::vector<AwardGridCase> kAwardGridCases;

}  // namespace tovik::test
