#pragma once
// Random screen boxes, model bounds, current matrices, turns and fades with
// the fitted matrix and the model view record a numpy float32 model works
// out for them (make_figure_view_model.py), as bit patterns.

#include <array>
#include <cstdint>
#include <vector>

namespace tovik::test {

struct FigureViewModelCase {
    std::array<std::uint32_t, 16> top;       // the current matrix
    std::array<std::uint32_t, 4> box;        // x, y, width, height
    std::array<std::uint32_t, 4> minimum;    // bounds
    std::array<std::uint32_t, 4> maximum;
    std::array<std::uint32_t, 16> rotation;  // the turn about the centre
    std::uint32_t fade;
    std::array<std::uint32_t, 16> fit_to_box;  // fit_model_to_box
    std::array<std::uint32_t, 16> fit;         // the model view's three matrices
    std::array<std::uint32_t, 16> pivot;
    std::array<std::uint32_t, 16> model;
    std::uint32_t alpha;
};

extern const std::vector<FigureViewModelCase> kFigureViewModelCases;

}  // namespace tovik::test
