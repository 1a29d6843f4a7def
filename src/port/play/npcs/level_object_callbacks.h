#pragma once
// Three callbacks the main program hands to its level objects while a level
// loads and runs: the shared lists kept per archive name, the rebuilding of
// the level's NI event world, and whether an NI event object of the
// population collides. Game thread only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "ni_event_world.h"
#include "population.h"

namespace tovik {

// One shared list per archive file name (a level's ".HOG" name, say); an
// entry may hold an empty pointer.
template <class List>
using SharedListCache = std::map<std::string, std::shared_ptr<List>>;

// The list shared under `archive`: made as a copy of `list` the first time
// the name is asked for (or while its pointer is empty); later calls give
// the same list and ignore the one they pass.
template <class List>
std::shared_ptr<List> shared_list_for_archive(SharedListCache<List>& cache,
                                              const std::string& archive, const List& list) {
    std::shared_ptr<List>& entry = cache[archive];
    if (!entry) entry = std::make_shared<List>(list);
    return entry;
}

// Builds a new NI event world from the population with a copy of the host,
// stores it in `slot` and only then lets the replaced one go.
void rebuild_ni_event_world(std::unique_ptr<NiEventWorld>& slot, const Population& population,
                            const NiEventWorldHost& host);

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
