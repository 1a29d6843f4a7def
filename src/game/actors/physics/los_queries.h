#pragma once
// The nearest collision triangle a line-of-sight segment hits, among the
// triangles the NPC AI gathered around it, and, for the bullet query, the
// crossings of one kind of surface (water) before that hit. Every triangle
// is tested from both sides; a two-sided triangle seen from behind keeps its
// normal turned toward the segment afterwards.
//
// Error texts (std::runtime_error):
//   "LOS candidate limit exceeded"
//   "LOS arithmetic outside finite normal-or-zero domain"
//   "LOS projected triangle is degenerate"

#include <array>
#include <cstdint>
#include <vector>

namespace tovik {

using LosVector = std::array<float, 4>;

inline constexpr std::size_t kLosCandidateLimit = 1000000;

struct LosSegmentQuery {
    LosVector start{};
    LosVector vector{};  // the segment from `start`
    std::uint8_t required = 0;
    std::uint8_t excluded = 0;
};

struct LosTriangleIdentity {
    std::uint32_t geometry = 0;
    std::uint32_t triangle = 0;
    std::uint32_t owner = 0;
    std::uint32_t zero = 0;
    friend bool operator==(const LosTriangleIdentity&, const LosTriangleIdentity&) = default;
};

struct LosTriangle {
    std::array<LosVector, 3> vertices{};
    LosVector normal{};
    std::array<std::uint8_t, 4> surface{};  // byte 0: 0x02 two-sided, 0x80 water surface
    LosTriangleIdentity identity;
    float tail = 0;
};

struct LosHit {
    LosVector normal{};  // turned to face the segment
    LosVector point{};
    LosVector to_hit{};
    std::uint8_t hit = 0;
};

struct LosCrossing {
    LosVector point{};
    std::uint64_t triangle = 0;
};

struct LosQueryResult {
    LosVector remaining{};
    LosVector normal{};
    LosVector point{};
    LosTriangleIdentity identity;
    std::uint64_t triangle = 0;
    std::uint8_t hit = 0;
    std::uint64_t visited = 0;
    std::uint64_t skipped = 0;
    std::vector<LosCrossing> crossings;  // only the crossing query fills it
};

LosQueryResult los_nearest_hit(const LosSegmentQuery& query, std::vector<LosTriangle>& triangles);

// Triangles with a `crossing_mask` bit are set aside, then tested against the
// segment up to the nearest solid hit.
LosQueryResult los_nearest_hit_with_crossings(const LosSegmentQuery& query,
                                              std::uint8_t crossing_mask,
                                              std::vector<LosTriangle>& triangles);

// One triangle against `segment` from the query's start; `normal_slot` is
// where a two-sided triangle's turned normal is kept.
LosHit los_triangle_hit(const LosSegmentQuery& query, const LosVector& segment,
                        const LosTriangle& triangle, LosVector& normal_slot);

}  // namespace tovik
