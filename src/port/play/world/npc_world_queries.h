#pragma once
// What the NPC AI asks the level about its world objects: whether a placed
// object or a terrain piece may be used now (present in the player's zones,
// not switched off by the mission scripts' collision bytes) and whether a
// host object an NPC targets is present. The level start installs them once
// the zone tracker has made its first update; a node's association object
// is a terrain piece, so the NPCs' node test asks `terrain_piece_usable`.

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "npc_node_graph.h"
#include "population.h"
#include "zone_tracker.h"

namespace tovik {
struct NpcAiSystem;
}

namespace tovik::play {

struct NpcWorldQueryInputs {
    const Population* population = nullptr;
    // The player's view of the zone tracker; null when the level has no
    // terrain zones, where nothing is ever hidden by a zone.
    const ZoneView* zones = nullptr;
    // The mission scripts' collision byte of each object they set one for;
    // null when they keep none.
    const std::map<std::uint32_t, std::uint8_t>* collision_bytes = nullptr;
    // Whether the level runs with a LAN core.
    bool lan_core = false;
};

class NpcWorldQueries {
public:
    explicit NpcWorldQueries(const NpcWorldQueryInputs& inputs);

    // False when the collision bytes list the ID with 0; otherwise true
    // without a LAN core, and with one whether the ID is active in the zones.
    bool object_usable(std::uint32_t id) const;
    // A terrain piece of the population: false when it is not active in the
    // zones or the collision bytes list it with 0. Any other ID raises "NPC
    // AI: a node's association object (+60) that is not a terrain piece
    // (0040c480 <ID>)".
    bool terrain_piece_usable(std::uint32_t id) const;
    // Keys below 0xB0000000 and past the population's GOBs are present; a
    // GOB key is present while its object is active in the zones and not
    // listed with collision byte 0.
    bool target_present(std::uint64_t key) const;
    // The NPCs' node test: (association object, kind - 1, node) ->
    // `terrain_piece_usable` of the object.
    NpcNodeEligibility node_eligibility() const;

private:
    bool zone_active(std::uint32_t id) const;
    bool collision_off(std::uint32_t id) const;

    NpcWorldQueryInputs in_;
    std::set<std::uint32_t> terrain_pieces_;
};

// Gives the AI system the node test of `queries`, which its callback keeps.
void install_npc_world_queries(NpcAiSystem& ai, std::shared_ptr<const NpcWorldQueries> queries);

}  // namespace tovik::play
