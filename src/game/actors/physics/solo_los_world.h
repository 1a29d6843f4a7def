#pragma once
// The line-of-sight queries bound to the actor world's collision world and
// the actor physics' candidate test. Header-only: only code that links the
// actor libraries includes it (they may link this library, not the reverse).

#include "los_queries.h"
#include "solo_collision_world.h"
#include "world_los.h"

namespace tovik {

inline NpcLosWorld solo_los_world(const SoloCollisionWorld& collision) {
    NpcLosWorld w;
    w.gather = [&collision](const std::array<float, 3>& min, const std::array<float, 3>& max) {
        return collision.gather(Bounds{min, max});
    };
    w.refresh = [&collision](const CollisionTriangleSource& s) { return collision.refresh(s); };
    w.geometry_owner = [&collision](std::uint64_t g) { return collision.geometry_owner(g); };
    w.nearest_hit = [](const LosSegmentQuery& q, std::vector<LosTriangle>& list) {
        return los_nearest_hit(q, list);
    };
    w.nearest_hit_with_crossings = [](const LosSegmentQuery& q, std::uint8_t mask,
                                      std::vector<LosTriangle>& list) {
        return los_nearest_hit_with_crossings(q, mask, list);
    };
    return w;
}

}  // namespace tovik
