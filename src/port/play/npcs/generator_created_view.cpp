#include "generator_created_view.h"

#include <algorithm>
#include <stdexcept>

#include "host_slot.h"

namespace tovik {

namespace {
constexpr const char* kCreated = "GeneratorCreatedHost";
}  // namespace

std::optional<GeneratorCreatedActorView> generator_created_actor_view(
    const SpawnedNpcRecords& records, std::uint32_t actor, const GeneratorCreatedHost& host) {
    const auto record = records.find(actor);
    if (record == records.end() || host_slot(host.deleted, kCreated, "deleted")(actor)) {
        return std::nullopt;
    }
    GeneratorCreatedActorView view;
    view.key = static_cast<std::int32_t>(record->second.network_word);
    view.active = host_slot(host.enabled, kCreated, "enabled")(actor) ? 1 : 0;
    view.life_state = host_slot(host.life_state, kCreated, "life_state")(actor);
    return view;
}

lan::LanNetCore::GeneratorCreatedSnapshot generator_created_view(const GeneratorWorld& world,
                                                                 const Population& population,
                                                                 const SpawnedNpcRecords& records,
                                                                 std::uint32_t id,
                                                                 const GeneratorCreatedHost& host) {
    const GeneratorState* const generator = world.find(id);
    if (generator == nullptr) {
        throw std::runtime_error("0021da70: generator missing from the world");
    }
    lan::LanNetCore::GeneratorCreatedSnapshot snapshot;
    snapshot.active = generator->active() ? 1 : 0;
    snapshot.paused = generator->paused;
    snapshot.min_spawn_distance_sq = generator->min_spawn_distance_sq;
    for (const GeneratorListEntry& entry : generator->spawned) {
        const std::optional<GeneratorCreatedActorView> view =
            generator_created_actor_view(records, entry.actor, host);
        if (!view || view->key != entry.key || view->active == 0 || view->life_state == 3) continue;
        const SpawnedNpcRecord& record = records.at(entry.actor);
        const auto gen = std::find_if(population.generators.begin(), population.generators.end(),
                                      [id](const PopulationGenerator& g) { return g.id == id; });
        if (gen == population.generators.end()) {
            throw std::runtime_error("0021da70: generator record missing");
        }
        const std::array<float, 16> pose =
            host_slot(host.root_pose, kCreated, "root_pose")(entry.actor);
        lan::LanNetCore::GeneratorCreatedSnapshot::Npc npc;
        npc.generator = id;
        npc.key = record.network_word;
        npc.health = gen->value_a;
        npc.serial = record.serial;
        npc.node = host_slot(host.figure_node, kCreated, "figure_node")(record.figure);
        std::copy_n(pose.begin(), npc.pose.size(), npc.pose.begin());
        snapshot.npcs.push_back(npc);
    }
    return snapshot;
}

}  // namespace tovik
