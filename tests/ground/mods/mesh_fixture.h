#pragma once
// Generated triangle meshes for the simplifier's tests and benchmark: a
// height-field grid with a random relief, optionally cut along a column into
// a texture seam (the column's vertices repeated at bit-identical positions).

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace tovik::test {

struct TriangleMesh {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

// (columns + 1) x (rows + 1) vertices, two triangles per cell; with
// `seam_column` below `columns`, the cells right of that column use copies of
// its vertices.
// `noise` is the share of the relief that is random per vertex.
inline TriangleMesh grid_mesh(std::uint32_t columns, std::uint32_t rows, std::uint32_t seed, float relief,
                              std::uint32_t seam_column = 0xFFFFFFFFu, float noise_share = 0.05f) {
    TriangleMesh mesh;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const float a = noise(random) * 3.0f, b = noise(random) * 3.0f;
    for (std::uint32_t y = 0; y <= rows; ++y)
        for (std::uint32_t x = 0; x <= columns; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(columns);
            const float v = static_cast<float>(y) / static_cast<float>(rows);
            const float height = relief * (std::sin(a * u * 6.0f) * std::cos(b * v * 6.0f) + noise_share * noise(random));
            mesh.positions.push_back({u * 10.0f, v * 10.0f, height});
        }
    const std::uint32_t stride = columns + 1;
    std::vector<std::uint32_t> seam(rows + 1, 0xFFFFFFFFu);
    if (seam_column < columns)
        for (std::uint32_t y = 0; y <= rows; ++y) {
            seam[y] = static_cast<std::uint32_t>(mesh.positions.size());
            mesh.positions.push_back(mesh.positions[y * stride + seam_column]);
        }
    const auto at = [&](std::uint32_t x, std::uint32_t y, std::uint32_t cell_x) {
        if (x == seam_column && cell_x == seam_column) return seam[y];
        return y * stride + x;
    };
    for (std::uint32_t y = 0; y < rows; ++y)
        for (std::uint32_t x = 0; x < columns; ++x) {
            const std::uint32_t i00 = at(x, y, x), i10 = at(x + 1, y, x), i01 = at(x, y + 1, x),
                                i11 = at(x + 1, y + 1, x);
            mesh.triangles.push_back({i00, i10, i11});
            mesh.triangles.push_back({i00, i11, i01});
        }
    return mesh;
}

}  // namespace tovik::test
