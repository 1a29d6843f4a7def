#pragma once
// Straight segments through the level's collision world: the query under
// every line-of-sight test of the game, its bullet sibling that reports the
// water surfaces a shot crosses, the standard provider of the NPC AI's LOS
// service and the immediate request answer. The collision world and the
// candidate test are reached through NpcLosWorld (solo_los_world.h binds the
// actor world's).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "los_queries.h"
#include "npc_los_service.h"

namespace tovik {

struct NpcLosWorld {
    // Every expanded triangle overlapping the box (min x, y, z; max x, y, z).
    std::function<std::vector<ExpandedCollisionTriangle>(const std::array<float, 3>& min,
                                                         const std::array<float, 3>& max)>
        gather;
    std::function<ExpandedCollisionTriangle(const CollisionTriangleSource&)> refresh;
    std::function<std::uint64_t(std::uint64_t geometry)> geometry_owner;  // 0 none
    std::function<LosQueryResult(const LosSegmentQuery&, std::vector<LosTriangle>&)> nearest_hit;
    std::function<LosQueryResult(const LosSegmentQuery&, std::uint8_t crossing_mask,
                                 std::vector<LosTriangle>&)>
        nearest_hit_with_crossings;
};

struct WorldLosQuery {
    LosVec4 from{};
    LosVec4 delta{};
    std::uint8_t required_material = 0;
    std::uint8_t excluded_material = 0;
    std::array<std::uint64_t, 2> exclusions{};
};

struct WorldLosHit {
    LosVec4 point{};
    LosVec4 normal{};
    CollisionTriangleSource source;
    std::uint8_t hit = 0;
};

struct BulletLosHit {
    LosVec4 point{};
    LosVec4 normal{};
    std::uint64_t object = 0;
    LosTriangleIdentity surface;  // geometry, triangle and key (low 32 bits), then 0
    std::uint8_t hit = 0;
};

struct LosServiceRequest {
    LosVec4 from{};
    LosVec4 delta{};
    std::array<std::uint64_t, 2> exclusions{};
    std::uint32_t flags = 0;
    std::uint8_t mode = 0;
};

struct LosServiceResult {
    std::uint8_t hit = 0;
    LosVec4 point{};
    std::uint64_t object = 0;
    ExpandedCollisionTriangle triangle;
    std::uint64_t object_known = 0;
};

// The candidate test's list and, in the same order, each triangle's source.
struct LosCandidates {
    std::vector<LosTriangle> triangles;
    std::vector<CollisionTriangleSource> sources;
};

using BulletCrossing =
    std::function<void(const LosCrossing& crossing, const CollisionTriangleSource& source)>;

// The triangles in the segment's box widened by 0.01, without those of
// geometry owned by an exclusion.
LosCandidates gather_los_candidates(const NpcLosWorld& world, const LosVec4& from,
                                    const LosVec4& delta,
                                    const std::array<std::uint64_t, 2>& exclusions);

// "World LOS: nonfinite query" for a NaN or infinite component; a zero
// segment is no hit without touching the world.
WorldLosHit world_los_query(const NpcLosWorld& world, const WorldLosQuery& query);

// Water surfaces (material 0x80) do not stop the shot; each is handed to
// `crossing` in order.
BulletLosHit world_bullet_los(const NpcLosWorld& world, const LosVec4& from, const LosVec4& delta,
                              const BulletCrossing& crossing);

// The standard provider of the LOS service.
std::optional<NpcLosTraceHit> exclude_npc_los_objects(const NpcLosWorld& world,
                                                      const NpcLosQuery& query);

// The provider bound to one world.
NpcLosProvider npc_los_provider(const NpcLosWorld& world);

LosServiceResult answer_los_request(const NpcLosWorld& world, const LosServiceRequest& request);

}  // namespace tovik
