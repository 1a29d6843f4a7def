#pragma once
// The ratings grid's focus moves as a Python model makes them
// (make_ratings_grid_model.py): from each cell, each pad direction's cell.

#include <cstdint>
#include <vector>

namespace tovik::test {

struct RatingsMoveCase {
    std::int32_t from;
    std::uint16_t button;
    std::int32_t to;
};

extern const std::vector<RatingsMoveCase> kRatingsMoves;

}  // namespace tovik::test
