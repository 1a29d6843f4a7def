#pragma once
// The movement schedule: the displacement a moving actor ends with once every
// nearby actor of the level (the world's movement list, then the agent slots)
// has pushed it back; a controlled mover that bumps into a hostile actor is
// reported to the world.

#include <cstdint>

#include "actor_movement_world_host.h"
#include "movement_adjustment.h"

namespace tovik {

struct ActorMovementScheduleResult {
    MovementVector displacement{};
    bool moved = false;
};

ActorMovementScheduleResult schedule_actor_movement(ActorMovementWorldHost& world,
                                                    std::uint64_t mover, float elapsed,
                                                    const MovementVector& proposed);

bool push_by_neighbour(ActorMovementWorldHost& world, std::uint64_t mover,
                       const MovementBox& mover_bounds, std::uint64_t other, float factor,
                       MovementVector& position);

}  // namespace tovik
