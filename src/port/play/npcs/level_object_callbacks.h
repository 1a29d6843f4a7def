#pragma once
// Whether an NI event object of the population collides, as the collision
// world's filter asks it of the meshes the event objects own. Game thread
// only.

#include <cstddef>
#include <cstdint>
#include <span>

#include "ni_event_world.h"
#include "population.h"

namespace tovik {

// The collision of one NIE record: whether it has a collision world and
// which of the session's NI collision worlds it is.
struct NiCollisionEntry {
    bool has_world = false;
    std::size_t world = 0;
};

struct NiCollisionWorld {
    bool established = false;
};

// The NI event objects' collision as the session keeps it: one entry per NIE
// record of the population (none for a record without one) and the worlds
// they index.
struct NiCollisionState {
    std::span<const NiCollisionEntry> entries;
    std::span<const NiCollisionWorld> worlds;
};

// Whether the NI event object of handle 0xA0000000 + NIE record index
// collides now: switched on, present and collidable, with no collision world
// or an established one. A collidable object whose world is not established
// yet fails with its node reason.
bool ni_object_collides(const Population& population, const NiEventWorld& world,
                        const NiCollisionState& collision, std::uint64_t handle);

}  // namespace tovik
