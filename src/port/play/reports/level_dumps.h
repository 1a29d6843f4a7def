#pragma once
// --node-dump and --object-dump: what the level's path nodes and population
// records hold for the identities named on the command line (0: all).

#include <cstdint>
#include <iosfwd>
#include <set>

#include "npc_node_graph.h"
#include "population.h"

namespace tovik::play {

void print_node_dump(const NpcNodeGraph& graph, const std::set<std::uint32_t>& ids, std::ostream& out);

// Searches GOB, BOX, NPC, GEN and NIE in that order and prints one line per
// record that carries the identity. The all form lists GOB, BOX, NPC and NIE
// identities; generators only show under an identity listed otherwise.
void print_object_dump(const Population& population, const std::set<std::uint32_t>& ids,
                       std::ostream& out);

}  // namespace tovik::play
