/*
 * Turns the population's NPC records into roster entries, one per record and in the same order.
 * The first record becomes the player and the others NPCs, so record order decides who is who. Bad
 * input raises an exception instead of yielding a partial roster.
 */
#include "npc_roster.h"

#include <stdexcept>

namespace tovik {

namespace {

constexpr std::uint32_t kChainNode = 0x08;
constexpr std::uint32_t kNoItem = 0xFFFFFFFFu;
constexpr std::int32_t kPlayerArmour = 250;

}  // namespace

std::vector<NpcRosterEntry> npc_roster(const Population& population,
                                       std::int32_t first_network_number) {
    if (population.npcs.empty()) throw std::runtime_error("NPC roster: population has no NPC records");
    std::vector<NpcRosterEntry> roster;
    roster.reserve(population.npcs.size());
    std::int32_t next_number = first_network_number;
    for (std::size_t i = 0; i < population.npcs.size(); ++i) {
        const PopulationNpc& record = population.npcs[i];
        // A negative start node means none and passes; the check keeps the lookup in
        // population.nodes below within bounds.
        if (record.start_node >= 0 &&
            static_cast<std::size_t>(record.start_node) >= population.nodes.size()) {
            throw std::runtime_error("NPC roster: start node outside the node collection");
        }
        NpcRosterEntry entry;
        entry.record_index = i;
        entry.kind = i == 0 ? 1 : 2;
        entry.record_word = record.id;
        entry.spawn = resolve_npc_spawn(population, i);
        entry.health = make_actor_health(static_cast<std::int32_t>(record.health),
                                         static_cast<std::int32_t>(record.armor));
        // Replaces the armour just taken from the record, for the player alone.
        if (entry.kind == 1) entry.health.reset_armour(kPlayerArmour);
        entry.item_words = {record.value_a, record.value_b};
        // item_words keeps both words as they are, while items leaves out the empty ones.
        for (std::uint32_t word : entry.item_words) {
            if (word != kNoItem) entry.items.push_back(word);
        }
        entry.start_node = record.start_node;
        if (record.start_node >= 0) {
            entry.start_on_chain =
                (population.nodes[static_cast<std::size_t>(record.start_node)].value_c & kChainNode) != 0;
        }
        entry.name = record.model;
        entry.second_name = record.label;
        // The player takes no number: with a first number of 10, records 1 and 2 get 10 and 11.
        if (entry.kind == 2) entry.network_number = next_number++;
        entry.is_player = entry.kind == 1;
        entry.is_npc = entry.kind == 2;
        roster.push_back(std::move(entry));
    }
    return roster;
}

}  // namespace tovik
