#pragma once
// Prediction steps made by make_prediction_cases.py at build time, with the
// results of its numpy model of the integrator: a record is 27 float bit
// patterns (position, previous position, velocity, acceleration, force and
// launch velocity, four each; mass, inverse mass, previous elapsed time).

#include <array>
#include <cstddef>
#include <cstdint>

namespace tovik::test {

using PredictionWords = std::array<std::uint32_t, 27>;

struct PredictionCase {
    const char* chain;
    int step;
    PredictionWords before;
    std::uint32_t elapsed;
    PredictionWords after;
    int launched;
    int clamped;
};

extern const PredictionCase kPredictionCases[];
extern const std::size_t kPredictionCaseCount;

}  // namespace tovik::test
