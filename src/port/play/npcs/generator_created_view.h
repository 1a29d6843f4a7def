#pragma once
// What the LAN core sees of a generator's NPCs when it sends the generator's
// state to a peer (console 0021da70).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "generator_world.h"
#include "lan_net_core.h"
#include "spawned_npc_records.h"
#include "lan_net_level_network.h"

namespace tovik {

// One spawned NPC as the LAN core sees it; none unless the actor has a
// spawned-NPC record and is not deleted.
struct GeneratorCreatedActorView {
    std::int32_t key = 0;  // the spawned-NPC record's network word
    std::uint8_t active = 0;
    std::uint8_t life_state = 0;
};

// What the view reads of the actor world and the session's figures.
struct GeneratorCreatedHost {
    std::function<bool(std::uint32_t actor)> deleted;
    std::function<bool(std::uint32_t actor)> enabled;
    std::function<std::uint8_t(std::uint32_t actor)> life_state;
    // The spawn node of the NPC figure at a place of the figure list.
    std::function<std::int32_t(std::uint64_t figure)> figure_node;
    // The actor's root pose, 4 x 4 row by row.
    std::function<std::array<float, 16>(std::uint32_t actor)> root_pose;
};

std::optional<GeneratorCreatedActorView> generator_created_actor_view(
    const SpawnedNpcRecords& records, std::uint32_t actor, const GeneratorCreatedHost& host);

// The generator's snapshot: one entry per `spawned` entry whose view exists
// under the same key, is active and not dead. "0021da70: generator missing
// from the world" for an ID the world lacks, "0021da70: generator record
// missing" when the population has no GEN record of it.
lan::GeneratorCreatedSnapshot generator_created_view(const GeneratorWorld& world,
                                                                 const Population& population,
                                                                 const SpawnedNpcRecords& records,
                                                                 std::uint32_t id,
                                                                 const GeneratorCreatedHost& host);

}  // namespace tovik
