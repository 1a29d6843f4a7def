#pragma once
// The colour patch sets of a static replacement model: the level's lights add
// and take off per-vertex colour bytes of the disc model, so each set is
// rebuilt for the replacement's own vertices, every vertex taking the change
// of its nearest disc vertex rescaled to its own colour. The nearest disc
// vertex comes from a uniform grid over the disc model's vertices.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "wxm_model.h"

namespace tovik::mods {

// A uniform grid of cubic cells over one vertex list (which it refers to).
struct VertexGrid {
    std::span<const WxmVertex> vertices;
    std::array<float, 3> origin{};
    float cell = 1.0f;
    std::int32_t nx = 1, ny = 1, nz = 1;     // each 1 to 1024
    std::vector<std::uint64_t> starts;       // nx * ny * nz + 1 offsets into members
    std::vector<std::uint32_t> members;      // by cell, increasing within a cell
};

struct ColourPatchTransfer {
    std::vector<WxmColourPatch> sets;
    std::uint64_t patched_vertices = 0;  // replacement vertices some set changes
};

// Red, green and blue on the console's scale (128 is neutral), clamped to a byte.
std::array<std::uint8_t, 3> vertex_colour_bytes(const WxmVertex& vertex);
VertexGrid build_vertex_grid(std::span<const WxmVertex> vertices);
std::array<std::int32_t, 3> grid_cell(const VertexGrid& grid, const std::array<float, 3>& position);
// The nearest vertex of the grid's list (ties to the one whose colour and
// texture coordinate match, then to the lower index), or -1 when it is empty.
std::int64_t nearest_disc_vertex(const VertexGrid& grid, const WxmVertex& query);
// Throws "a colour patch span is outside the vertices" for a disc span past
// the disc's vertices.
ColourPatchTransfer transfer_colour_patches(const WxmModel& disc, const WxmModel& replacement);

}  // namespace tovik::mods
