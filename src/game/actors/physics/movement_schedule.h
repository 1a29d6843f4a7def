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

// One neighbour's push of the mover (`position` in and out); whether it moved
// the mover. `mover_friendly` is the world's agent_friendly answer for the
// mover, the same for every neighbour of one schedule, so asked once.
bool push_by_neighbour(ActorMovementWorldHost& world, std::uint64_t mover, bool mover_friendly,
                       const MovementBox& mover_bounds, std::uint64_t other, float factor,
                       MovementVector& position);

}  // namespace tovik
