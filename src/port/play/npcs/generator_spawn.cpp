// The generator's half of the spawn path: the request for one NPC and the
// records the play session reads for it.

#include <algorithm>
#include <stdexcept>
#include <string>

#include "generator_world.h"
#include "host_slot.h"

namespace tovik {

// Runs one spawn in a fixed order: serial, creation, network step, confirmation, activation,
// bookkeeping. The actor joins the two lists last, so an exception during creation or activation
// leaves both as they were.
void GeneratorWorld::create_spawned_npc(GeneratorState& g, std::int32_t node,
                                        std::int32_t cursor,
                                        const GeneratorSpawnRequestHost& host) {
    constexpr const char* kBundle = "GeneratorSpawnRequestHost";
    GeneratorSpawnRequest request;
    request.serial = host_slot(host.draw_serial, kBundle, "draw_serial")();
    // A negative cursor means no node was chosen: the request then carries node -1 and self_target
    // 1, whatever `node` holds. With cursor 0 and node 5 it carries 5 and 0.
    request.node = cursor < 0 ? -1 : node;
    request.self_target = cursor < 0 ? 1 : 0;
    request.generator = g.id;
    request.pulse_count = g.pulse_count;
    const std::uint32_t actor = host_slot(host.create, kBundle, "create")(request);
    if (actor == 0) {
        throw std::runtime_error("Generator " + std::to_string(g.id) +
                                 ": 0021e620 with a null actor (0021e838) is not modelled");
    }
    if (host.net_fc) host.net_fc(actor);
    host_slot(host.confirm_40b790, kBundle, "confirm_40b790")(actor);
    host_slot(host.activate_5c, kBundle, "activate_5c")(actor);
    const auto& key_c = host_slot(host.key_c, kBundle, "key_c");
    g.spawned.push_back({actor, static_cast<std::int32_t>(key_c(actor))});
    g.pending_notices.push_back({actor, static_cast<std::int32_t>(key_c(actor))});
}

// With the counter at 7, serial -1 gives 7 and leaves 8; serial 12 gives 12 and leaves the counter
// alone.
std::int32_t spawn_serial(std::int32_t serial, std::int32_t& counter) {
    if (serial != -1) return serial;
    return counter++;
}

// The first record with the ID decides; a generator without one raises instead of spawning with
// health 0.
std::uint32_t gen_record_health(const Population& population, std::uint32_t id) {
    const auto record =
        std::find_if(population.generators.begin(), population.generators.end(),
                     [&](const PopulationGenerator& g) { return g.id == id; });
    if (record == population.generators.end()) {
        throw std::runtime_error("Generator " + std::to_string(id) + ": no GEN: record");
    }
    return record->value_a;
}

}  // namespace tovik
