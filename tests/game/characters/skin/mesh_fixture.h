/*
 * Builds small meshes with predictable coordinates and compares finished meshes bit for bit, so
 * that a test can require two ways of building a frame to agree exactly.
 */
#pragma once
// Part geometry written directly (no skeleton): vertices on a ramp with one
// coordinate per vertex, triangles over consecutive vertices.

#include <cstdint>
#include <cstring>
#include <vector>

#include "actor_pieces.h"

namespace tovik::test {

inline AnimatedCharacterGeometry ramp_part(std::uint32_t vertices, std::uint32_t triangles,
                                           float offset = 0.0f) {
    AnimatedCharacterGeometry part;
    part.name = "RAMP";
    for (std::uint32_t i = 0; i < vertices; ++i) {
        const float f = static_cast<float>(i);
        part.mesh.vertices.push_back({offset + f * 0.5f, 2.0f - f * 0.25f, f * 0.125f - 3.0f, 1.0f,
                                      0.0f, 1.0f, 0.0f, 0.0f, f / 1024.0f, 1.0f - f / 2048.0f});
    }
    for (std::uint32_t t = 0; t < triangles; ++t) {
        // Only the first corner wraps, so every corner stays in range while triangles is at most
        // vertices - 2: five vertices and three triangles give {0, 1, 2}, {1, 2, 3}, {2, 3, 4}.
        // The test for 0 avoids a modulo by zero.
        const auto a = static_cast<std::int32_t>(vertices == 0 ? 0 : t % vertices);
        part.mesh.triangles.push_back({a, a + 1, a + 2});
    }
    return part;
}

inline bool same_bytes(const Mesh& a, const Mesh& b) {
    // Compares bytes, not values: 0.0 and -0.0 differ here. The empty test keeps memcmp from being
    // handed a null data pointer.
    auto bytes_equal = [](const auto& x, const auto& y) {
        return x.size() == y.size() &&
               (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0);
    };
    return bytes_equal(a.vertices, b.vertices) && bytes_equal(a.indices, b.indices) &&
           a.surfaces == b.surfaces && a.part_entries == b.part_entries &&
           std::memcmp(a.bounds.data(), b.bounds.data(), sizeof(a.bounds)) == 0;
}

}  // namespace tovik::test
