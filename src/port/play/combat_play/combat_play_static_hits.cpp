// What a bullet's static hit names: a terrain object of the level (an object
// ID, no damage), a population object (its ID and damage) or a path node;
// where the bullet stops in the level's collision, the water it splashes
// through on the way, and the surface material it struck.

#include "combat_play.h"
#include "combat_play_impl.h"
#include <cstring>

#include "actor_world.h"
#include "npc_node_graph.h"

namespace tovik {

namespace {

// Linear search in which the first entry with the handle wins. The pointer leads into
// config.terrain_keys and holds only while that list is unchanged; null means the handle is no
// terrain.
const std::pair<std::uint64_t, std::int32_t>* terrain_entry(const CombatPlayConfig& config,
                                                            std::uint64_t handle) {
    for (const auto& entry : config.terrain_keys)
        if (entry.first == handle) return &entry;
    return nullptr;
}

}  // namespace

// Follows the bullet from its start along the whole travel vector and answers the first thing that
// stops it, or nothing if the way is clear.
std::optional<BulletStaticHit> CombatPlaySession::Impl::bullet_static_hit(
    const CombatPoint& from, const CombatPoint& travel) {
    // The fourth component is 1 for the point and 0 for the displacement, the usual homogeneous
    // form.
    const LosVec4 start{from[0], from[1], from[2], 1.0f};
    const LosVec4 delta{travel[0], travel[1], travel[2], 0.0f};
    // Water does not end the flight: each reported crossing is put in the frame's list while the
    // line is still being followed. Splashes therefore stay recorded even when the bullet then
    // hits nothing and the result is empty.
    const BulletCrossing splash = [this](const LosCrossing& crossing,
                                         const CollisionTriangleSource& source) {
        BulletWaterHit water;
        water.point = crossing.point;
        water.source = source;
        water.cursor = hit_effect_cursor();
        frame.water_hits.push_back(water);
    };
    const BulletLosHit hit = world_bullet_los(*config.los_world, start, delta, splash);
    if (hit.hit == 0) return std::nullopt;
    BulletStaticHit answer;
    answer.point = hit.point;
    answer.normal = hit.normal;
    answer.object = hit.object;
    static_assert(sizeof(answer.surface) == sizeof(hit.surface));
    // The surface travels as raw bytes, with the sizes checked at compile time.
    // static_hit_material reads the same bytes back as a triangle identity, so the two layouts
    // have to change together.
    std::memcpy(answer.surface.data(), &hit.surface, sizeof(hit.surface));
    return answer;
}

const MaterialRow* CombatPlaySession::Impl::static_hit_material(const BulletStaticHit& hit) {
    LosTriangleIdentity identity;
    std::memcpy(&identity, hit.surface.data(), sizeof(identity));
    const CollisionTriangleSource source{identity.geometry, identity.triangle, identity.owner};
    SoloCollisionWorld& collision = world.collision_world();
    // The version is checked before the triangle is expanded, since the lookup below needs the
    // surface value that refresh supplies.
    if (col_version(collision.geometry_bytes(source.geometry)) < 3)
        combat_play_fail("a bullet static hit on a pre-version-3 COL (its default surface) is not hosted");
    const ExpandedCollisionTriangle triangle = collision.refresh(source);
    return &config.materials->row(config.materials->surface_row(triangle.surface));
}

// The sources are asked in a fixed order: terrain, population, path node, then the general
// callback. The first that knows the handle answers, and a handle that none knows is a failure.
std::int32_t CombatPlaySession::Impl::static_hit_object_id(std::uint64_t handle) const {
    if (const auto* terrain = terrain_entry(config, handle)) return terrain->second;
    // An empty answer from the population callback only means that the object is not one of its
    // own, so the search goes on.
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
    // Terrain takes the hit without effect. This has to be a quiet return, because the failure at
    // the end is meant for unknown objects.
    if (terrain_entry(config, handle) != nullptr) return;
    // Both population callbacks must be set and the object must have a population ID. A path node
    // gets an ID from static_hit_object_id but is not accepted here.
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
