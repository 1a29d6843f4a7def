#pragma once
// Small IE trees drawn for one element, with the batch matrices, vertex
// positions and vertex colours a numpy float32 model works out for them
// (make_ie_draw_model.py), as bit patterns.

#include <array>
#include <cstdint>
#include <vector>

namespace tovik::test {

struct IeDrawModelCase {
    // Node "n": its twelve transform floats, four positions, one VERTEX
    // sub-track per position (time x y z keys) and four colours (bytes).
    std::array<std::uint32_t, 12> n_matrix;
    std::array<std::uint32_t, 12> n_positions;
    std::vector<std::vector<std::uint32_t>> n_tracks;
    std::array<std::uint32_t, 16> n_colours;
    // Its element-less child "g": the same with three positions.
    std::array<std::uint32_t, 12> g_matrix;
    std::array<std::uint32_t, 9> g_positions;
    std::vector<std::vector<std::uint32_t>> g_tracks;
    std::array<std::uint32_t, 12> g_colours;
    // n's element.
    std::array<std::uint32_t, 4> offset;
    std::array<std::uint32_t, 16> element_matrix;
    std::uint32_t offset_order;
    std::array<std::uint32_t, 4> colour;
    std::uint32_t time;
    // n's batch matrix (16), g's (16), n's six vertex positions (18), g's
    // three (9), n's vertex colours (24), g's (12).
    std::vector<std::uint32_t> expected;
};

extern const std::vector<IeDrawModelCase> kIeDrawModelCases;

}  // namespace tovik::test
