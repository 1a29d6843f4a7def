#pragma once
// Writes COL5 collision files from a description: header, node, leaf,
// triangle, vertex and surface tables in that order from offset 48, then the
// leaves' reference lists. The layout it returns names the offsets that tests
// mutate. Also builds random and lattice geometries with a proper tree (every
// node's bounds hold its children's) for the query tests and benchmarks.

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace tovik::test {

struct Col5ChildDesc {
    bool leaf = false;
    std::uint32_t index = 0;
    std::optional<std::uint32_t> raw_address;  // written as is when set
};

struct Col5NodeDesc {
    std::array<float, 3> min{}, max{};
    std::vector<Col5ChildDesc> children;  // at most 8; the rest are 0
};

struct Col5LeafDesc {
    std::array<float, 3> min{}, max{};
    std::vector<std::uint32_t> triangles;
    std::optional<std::uint32_t> raw_list_offset;
};

struct Col5TriangleDesc {
    float coefficient = 1.0f;
    std::array<std::uint16_t, 3> vertices{};
    std::uint8_t surface = 0;  // written as surface << 1
    bool first_flag = false;
    bool second_flag = false;
};

struct Col5Desc {
    std::vector<Col5NodeDesc> nodes;
    std::vector<Col5LeafDesc> leaves;
    std::vector<Col5TriangleDesc> triangles;
    std::vector<std::array<float, 4>> vertices;
    std::vector<std::array<std::uint8_t, 16>> surfaces;
};

struct Col5Layout {
    std::uint64_t node_table = 0, leaf_table = 0, triangle_table = 0, vertex_table = 0,
                  surface_table = 0;
    std::vector<std::uint64_t> lists;  // each leaf's reference list
};

struct Col5File {
    std::vector<std::uint8_t> bytes;
    Col5Layout layout;
};

Col5File write_col5(const Col5Desc& desc);

// Node bounds that hold every child's bounds; leaf bounds that hold their
// triangles' bounds. Children must come after their parent in the node list.
void fit_col5_bounds(Col5Desc& desc);

// One node whose one leaf holds every triangle, one blank surface, bounds
// fitted: the least geometry a level collision test needs.
Col5Desc one_leaf_col5(std::vector<std::array<float, 4>> vertices,
                       std::vector<Col5TriangleDesc> triangles);

// Triangles over a cubic lattice of `side` vertices a side, about `per_cell`
// per lattice cell, one leaf per cell and an octree of nodes over the cells.
Col5Desc lattice_col5(std::uint32_t side, std::uint32_t triangles, std::uint32_t seed);

// Random triangles in a 100-unit cube grouped into leaves of 1 to 8 references
// (some triangles in two leaves), nodes of up to 8 children over them, and
// surfaces with random flags.
Col5Desc random_col5(std::mt19937& rng, std::uint32_t triangles);

}  // namespace tovik::test
