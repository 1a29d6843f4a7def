// What a bullet's static hit names: a terrain object of the level (an object
// ID, no damage), a population object (its ID and damage) or a path node.

#include "combat_play.h"
#include "combat_play_impl.h"
#include "npc_node_graph.h"

namespace tovik {

namespace {

const std::pair<std::uint64_t, std::int32_t>* terrain_entry(const CombatPlayConfig& config,
                                                            std::uint64_t handle) {
    for (const auto& entry : config.terrain_keys)
        if (entry.first == handle) return &entry;
    return nullptr;
}

}  // namespace

std::int32_t CombatPlaySession::Impl::static_hit_object_id(std::uint64_t handle) const {
    if (const auto* terrain = terrain_entry(config, handle)) return terrain->second;
    if (config.population_object_id)
        if (const std::optional<std::int32_t> id = config.population_object_id(handle)) return *id;
    if (const std::optional<std::int32_t> node = node_of_key(handle))
        return static_cast<std::int32_t>(node_graph->node(*node).id_word);
    // A level that still answers static objects through one callback.
    if (config.static_object_generation) return config.static_object_generation(handle);
    combat_play_fail(
        "a static hit object that is neither a terrain, a population object nor a node (its "
        "class is not hosted)");
}

void CombatPlaySession::Impl::static_damage(std::uint64_t handle, std::uint64_t source,
                                            std::uint8_t kind, float amount) {
    if (terrain_entry(config, handle) != nullptr) return;
    if (config.population_object_id && config.population_damage &&
        config.population_object_id(handle)) {
        config.population_damage(handle, source, kind, amount);
        return;
    }
    combat_play_fail(
        "static damage on an object that is neither a terrain nor a population object (its +100 "
        "is not hosted)");
}

}  // namespace tovik
