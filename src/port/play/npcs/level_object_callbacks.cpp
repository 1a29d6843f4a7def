/*
 * Turns an event object's handle into a record index, then answers from the event world's state
 * for that record's ID and from the session's collision tables.
 */
#include "level_object_callbacks.h"

#include <stdexcept>
#include <string>

namespace tovik {

bool ni_object_collides(const Population& population, const NiEventWorld& world,
                        const NiCollisionState& collision, std::uint64_t handle) {
    constexpr std::uint64_t kNieBase = 0xA0000000u;
    if (handle < kNieBase || handle - kNieBase >= population.event_objects.size()) {
        throw std::runtime_error("001830d0: an NIE game object past the NIE records");
    }
    // The index serves both tables: handle 0xA0000003 reads event object 3 and collision entry 3.
    const std::size_t index = static_cast<std::size_t>(handle - kNieBase);
    const std::uint32_t id = population.event_objects[index].id;
    if (!world.switched_on(id) || !world.present(id) || !world.collidable(id)) return false;
    // An index past the entries counts as a record without a world, so its state alone decides.
    if (index >= collision.entries.size() || !collision.entries[index].has_world) return true;
    const std::size_t w = collision.entries[index].world;
    if (w < collision.worlds.size() && collision.worlds[w].established) return true;
    throw std::runtime_error(
        "001815e0: NIE " + std::to_string(id) +
        " collides before its +50 world is established: " + world.node_reason(id));
}

}  // namespace tovik
