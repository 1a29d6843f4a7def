/*
 * Answers whether level objects can be used by combining two sources read live through pointers:
 * the zone view and the scripts' collision bytes. Only the set of terrain piece IDs is copied,
 * once, at construction. The node test handed to the AI comes in two forms that differ in who
 * keeps the queries alive.
 */
#include "npc_world_queries.h"

#include <stdexcept>
#include <string>

#include "npc_ai_system.h"

namespace tovik::play {

NpcWorldQueries::NpcWorldQueries(const NpcWorldQueryInputs& inputs) : in_(inputs) {
    if (in_.population == nullptr)
        throw std::invalid_argument("NPC world queries: the level's population is missing");
    // Later changes to the population's piece list don't reach this set.
    for (const PopulationNamedId& piece : in_.population->terrain_pieces) terrain_pieces_.insert(piece.id);
}

bool NpcWorldQueries::zone_active(std::uint32_t id) const {
    return in_.zones == nullptr || ZoneTracker::is_active(*in_.zones, id);
}

// Only a listed value of 0 switches an object off; an unlisted ID or any other value leaves it on.
bool NpcWorldQueries::collision_off(std::uint32_t id) const {
    if (in_.collision_bytes == nullptr) return false;
    const auto found = in_.collision_bytes->find(id);
    return found != in_.collision_bytes->end() && found->second == 0;
}

bool NpcWorldQueries::object_usable(std::uint32_t id) const {
    if (collision_off(id)) return false;
    return !in_.lan_core || zone_active(id);
}

// Unlike `object_usable`, this consults the zones with or without a LAN core.
bool NpcWorldQueries::terrain_piece_usable(std::uint32_t id) const {
    if (!terrain_pieces_.contains(id)) {
        throw std::runtime_error(
            "NPC AI: a node's association object (+60) that is not a terrain piece (0040c480 " +
            std::to_string(id) + ")");
    }
    return zone_active(id) && !collision_off(id);
}

bool NpcWorldQueries::target_present(std::uint64_t key) const {
    constexpr std::uint64_t kGobBase = 0xB0000000u;
    // The lower bound is tested first so the unsigned subtraction can't wrap. Key 0xB0000002 gives
    // index 2 into the population's objects.
    if (key < kGobBase || key - kGobBase >= in_.population->objects.size()) return true;
    const std::uint32_t id = in_.population->objects[static_cast<std::size_t>(key - kGobBase)].id;
    return zone_active(id) && !collision_off(id);
}

// The callback captures `this`, so it must not outlive this object.
NpcNodeEligibility NpcWorldQueries::node_eligibility() const {
    return [this](std::int32_t object, std::int32_t, std::int32_t) {
        return terrain_piece_usable(static_cast<std::uint32_t>(object));
    };
}

void install_npc_world_queries(NpcAiSystem& ai, std::shared_ptr<const NpcWorldQueries> queries) {
    // The callback shares ownership, so the queries live as long as the AI system holds it.
    ai.node_eligibility = [queries = std::move(queries)](std::int32_t object, std::int32_t,
                                                         std::int32_t) {
        return queries->terrain_piece_usable(static_cast<std::uint32_t>(object));
    };
}

}  // namespace tovik::play
