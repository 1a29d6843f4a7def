/*
 * Takes the yaw toward the hit from actor_fire_request, folds one from behind by about half a
 * turn, and adds what is left to the heading read from `root`. A hit without a point keeps yaw 0,
 * so it counts as frontal and causes no turn.
 */
#include "hit_direction_turn.h"

#include <cmath>

#include "actor_fire.h"
#include "zh_math.h"

namespace tovik {

HitTurn hit_direction_turn(const std::array<float, 16>& root, const std::array<float, 4>& reference,
                           const HitPoint& hit, std::int32_t table) {
    float yaw = 0.0f;
    if (hit.has_point != 0) {
        const std::array<std::array<float, 4>, 3> rows{{{root[0], root[1], root[2], root[3]},
                                                        {root[4], root[5], root[6], root[7]},
                                                        {root[8], root[9], root[10], root[11]}}};
        yaw = actor_fire_request(rows, reference, hit.point).yaw;
    }
    HitTurn turn;
    if (std::fabs(static_cast<double>(yaw)) <= 1.57) {
        turn.code = static_cast<std::int32_t>(static_cast<std::uint32_t>(table + 1) & 0xFFu);
    } else {
        turn.code = table;
        // A yaw of 2.5 becomes -0.64, still past 0.3, so the actor turns its back squarely to the
        // hit.
        yaw = yaw > 0.0f ? yaw - 3.14f : yaw + 3.14f;
    }
    if (std::fabs(yaw) <= 0.3f) return turn;
    // For an upright root both rows give the same angle; the z parts decide which row is read.
    const float facing =
        root[6] > root[2] ? zh_math::atan2f(root[1], root[0]) : zh_math::atan2f(-root[4], root[5]);
    turn.heading = facing + yaw;
    turn.turn = 1;
    return turn;
}

}  // namespace tovik
