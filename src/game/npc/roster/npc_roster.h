#pragma once
// The level's NPC roster: the population's NPC records turned into one entry
// each with what places and arms that character. Record 0 stands for the
// player, every other record for an NPC, which takes the next network number.

#include <cstdint>
#include <string>
#include <vector>

#include "actor_health.h"
#include "population.h"

namespace tovik {

struct NpcRosterEntry {
    std::uint64_t record_index = 0;
    std::uint8_t kind = 0;  // 1 the player's record, 2 an NPC
    std::uint32_t record_word = 0;
    NpcSpawn spawn;
    ActorHealth health;
    std::array<std::uint32_t, 2> item_words{};
    std::vector<std::uint32_t> items;  // the item words that are not -1
    std::int32_t start_node = -1;
    std::uint8_t start_on_chain = 0;  // the start node's chain bit (0x08)
    std::string name;
    std::string second_name;
    std::int32_t network_number = -1;
    std::uint8_t is_player = 0;
    std::uint8_t is_npc = 0;
    std::uint8_t valid = 1;
};

// "NPC roster: population has no NPC records"; "NPC roster: start node
// outside the node collection".
std::vector<NpcRosterEntry> npc_roster(const Population& population,
                                       std::int32_t first_network_number);

}  // namespace tovik
