#pragma once
// The roster entries of the actors the console game never had: the CPU
// co-op partners of a single-player level (partner 1 wears a role-2 record
// with the player's model when the level has one, else an entry derived from
// the player's record 0; partners 2 and up are always derived) and, in a LAN
// game whose mission scripts host the NPC AI, one entry for each other
// console's human. Their start nodes are picked near the player's start.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "npc_node_graph.h"
#include "npc_roster.h"
#include "solo_actor_records.h"

namespace tovik::play {

// The co-op partners' start-node searches: the nearest Nav node with links
// to a point (vertical limit, minimum horizontal distance), and the several-
// partner search that also takes a count and a spacing.
struct CoopStartSearch {
    std::function<std::optional<std::int32_t>(const NpcNodeGraph& graph,
                                              const std::array<float, 4>& point, float vertical,
                                              float minimum)>
        first;
    std::function<std::vector<std::int32_t>(const NpcNodeGraph& graph,
                                            const std::array<float, 4>& point, float vertical,
                                            float minimum, std::uint32_t count, float spacing)>
        several;
};

// The searches of the partner logic's Nav node queries.
CoopStartSearch coop_start_search();

struct LevelPartnerRecords {
    std::optional<std::uint64_t> partner;  // partner 1's roster identity
    bool partner_derived = false;
    std::int32_t partner_node = -1;
    std::vector<std::int32_t> further_nodes;        // partners 2 and up
    std::vector<std::uint64_t> further_identities;  // partners 2 and up
    std::vector<std::pair<std::uint32_t, std::uint64_t>> remote_humans;  // (peer slot, identity)
    std::int32_t lan_start_node = -1;
};

struct PartnerRecordRequest {
    const NpcNodeGraph& graph;
    std::array<float, 4> start;  // the player's start position
    std::string mission;
    std::uint64_t population_npcs = 0;
    bool partner_on = false;
    std::uint32_t partner_count = 1;
    // The local player's key when the LAN game core exists.
    std::optional<std::uint32_t> lan_local_key;
    bool scripts_host_npcs = false;
    const CoopStartSearch& search;
};

// Appends the partners' and remote humans' entries to `roster` and prints
// their lines.
LevelPartnerRecords add_partner_records(std::vector<NpcRosterEntry>& roster,
                                        const PartnerRecordRequest& request, std::ostream& out);

// A joiner of a LAN game starts on a place of its own: every console reads
// the level's one player start, and two players put on one spot push each
// other's bodies apart on both consoles alike, so that each console's figure
// of the other is sent to where its own player stands and stays units from
// its player. The host keeps the level's start; client c (1 to 3) takes node
// c of the partners' spread of Nav nodes around it (the nearest node 4 or
// more away, then nodes 4 apart: clear of each other's bodies), its
// position and the start's heading.
// Nothing moves for the host, without a node of the client's own, or for a
// key that names no client; one line says where the player starts. Answers
// the node taken.
std::optional<std::int32_t> place_lan_player_start(SoloActorConfig& start, const NpcNodeGraph& graph,
                                                   std::uint32_t local_key, const CoopStartSearch& search,
                                                   std::ostream& out);

}  // namespace tovik::play
