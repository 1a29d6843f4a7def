/*
 * Builds the snapshot of one generator that the LAN core reads: its own state and one spawn record
 * for each listed NPC that still counts. The per-actor view serves as the filter on the
 * generator's list, so an NPC gets a record only when the lookup, the deletion check and the key
 * comparison agree. Actor state comes in through the host's functions, and the world, the
 * population and the records are only read.
 */
#include "generator_created_view.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "host_slot.h"
#include "lan_net_level_network.h"

namespace tovik {

namespace {
constexpr const char* kCreated = "GeneratorCreatedHost";
}  // namespace

std::optional<GeneratorCreatedActorView> generator_created_actor_view(
    const SpawnedNpcRecords& records, std::uint32_t actor, const GeneratorCreatedHost& host) {
    const auto record = records.find(actor);
    // The record is looked up first, so the host is asked about deletion only for an actor that
    // has one.
    if (record == records.end() || host_slot(host.deleted, kCreated, "deleted")(actor)) {
        return std::nullopt;
    }
    GeneratorCreatedActorView view;
    // Made signed to compare with the list entry's key; the bits are kept, so 0xFFFFFFFF becomes
    // -1.
    view.key = static_cast<std::int32_t>(record->second.network_word);
    view.active = host_slot(host.enabled, kCreated, "enabled")(actor) ? 1 : 0;
    view.life_state = host_slot(host.life_state, kCreated, "life_state")(actor);
    return view;
}

lan::GeneratorCreatedSnapshot generator_created_view(const GeneratorWorld& world,
                                                                 const Population& population,
                                                                 const SpawnedNpcRecords& records,
                                                                 std::uint32_t id,
                                                                 const GeneratorCreatedHost& host) {
    const GeneratorState* const generator = world.find(id);
    if (generator == nullptr) {
        throw std::runtime_error("0021da70: generator missing from the world");
    }
    lan::GeneratorCreatedSnapshot snapshot;
    snapshot.active = generator->active() ? 1 : 0;
    snapshot.paused = generator->paused;
    snapshot.min_spawn_distance_sq = generator->min_spawn_distance_sq;
    for (const GeneratorListEntry& entry : generator->spawned) {
        const std::optional<GeneratorCreatedActorView> view =
            generator_created_actor_view(records, entry.actor, host);
        // An entry listed under another key than the actor's present record is dropped here. Past
        // this line the view exists, so the `at` below finds the record.
        if (!view || view->key != entry.key || view->active == 0 || view->life_state == 3) continue;
        const SpawnedNpcRecord& record = records.at(entry.actor);
        // Looked up only for an NPC that passes, so a generator with no such NPC gives a snapshot
        // even when the population lacks its record.
        const auto gen = std::find_if(population.generators.begin(), population.generators.end(),
                                      [id](const PopulationGenerator& g) { return g.id == id; });
        if (gen == population.generators.end()) {
            throw std::runtime_error("0021da70: generator record missing");
        }
        const std::array<float, 16> pose =
            host_slot(host.root_pose, kCreated, "root_pose")(entry.actor);
        // The spawn record: generator, key, health, serial, node, then the
        // pose's first three rows (the placement) and the fourth row's first
        // three floats (the position).
        lan::NpcSpawnRecord npc;
        npc.words[0] = id;
        npc.words[1] = record.network_word;
        npc.words[2] = gen->value_a;
        npc.words[3] = static_cast<std::uint32_t>(record.serial);
        npc.words[4] = static_cast<std::uint32_t>(
            host_slot(host.figure_node, kCreated, "figure_node")(record.figure));
        // Floats travel as their raw bits, 1.0f as 0x3F800000. pose[0] to pose[14] fill words 5 to
        // 19; pose[15] is left out.
        for (std::size_t i = 0; i < 15; ++i) npc.words[5 + i] = std::bit_cast<std::uint32_t>(pose[i]);
        snapshot.npcs.push_back(npc);
    }
    return snapshot;
}

}  // namespace tovik
