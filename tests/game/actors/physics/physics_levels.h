#pragma once
// Small levels for the physics tests: COL5 blocks with flagged triangle
// edges, written by the formats tests' COL5 writer, placed in a
// SoloCollisionWorld and gathered into a candidate batch the way the actor
// simulation gathers one.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "solo_collision_world.h"

namespace tovik::test {

struct LevelTriangle {
    std::array<std::uint16_t, 3> vertices{};
    std::array<std::uint8_t, 3> edge_flags{};  // COL bytes 11, 12, 13
    std::uint8_t surface_flags = 0;            // 0x80 water, 0x02 two-sided
};

struct LevelMesh {
    std::vector<std::array<float, 4>> vertices;
    std::vector<LevelTriangle> triangles;

    // A rectangle of two upward (or, with the corners listed the other way,
    // facing) triangles over corners a, b, c, d; returns nothing.
    void quad(const std::array<float, 3>& a, const std::array<float, 3>& b,
              const std::array<float, 3>& c, const std::array<float, 3>& d,
              std::uint8_t surface_flags = 0, std::array<std::uint8_t, 3> first_edges = {},
              std::array<std::uint8_t, 3> second_edges = {});
};

// A slab at z = 0, a wall facing -y at y = 0 from x = -4 to 4 up to z = 3,
// and a platform on top whose front edge (triangle 4, edge 0, vertices 8 to
// 9) is a plain ledge with the given flag byte (0x06: marked).
LevelMesh ledge_level(std::uint8_t ledge_flags = 0x06);

// The COL5 bytes: one leaf over every triangle, one surface per triangle, and
// each triangle's plane coefficient so the expanded normal has unit length.
std::vector<std::uint8_t> level_col5(const LevelMesh& mesh);

// Rows 0 to 2 the images of the axes, row 3 the translation.
CollisionTransform level_placement(float yaw_quarter_turns, const std::array<float, 3>& offset);

struct PhysicsLevel {
    SoloCollisionWorld world;
    CollisionCandidateBatch batch;
    SoloCollisionWorld::ExpandScratch scratch;

    std::uint64_t add(const LevelMesh& mesh, const std::string& name,
                      std::optional<CollisionTransform> placement = std::nullopt);
    // Gathers the batch inside the bounds.
    CollisionCandidateBatch& gather(const Bounds& bounds);
};

}  // namespace tovik::test
