/*
 * Lets the combat session resolve objects that are not actors. It builds a world of callbacks over
 * the level's data, looks a combat key up in that world and converts the result to the session's
 * listed form. The callbacks read the level's maps when called, so a change of health, enabled
 * byte or placement shows without a refresh. They point into the owner's stored inputs, which must
 * stay at one address while the lookup is installed.
 */
#include "level_host_objects.h"

#include <utility>

#include "script_object_positions.h"

namespace tovik::play {

ListedObject listed_host_object(const CombatHostObject& object) {
    ListedObject listed;
    listed.object_id = static_cast<std::int32_t>(object.object_id);
    listed.position = object.target_point;
    if (object.has_bounds) listed.bounds = std::array<CombatPoint, 2>{object.bounds_min, object.bounds_max};
    listed.root = {static_cast<std::uint8_t>(object.enabled ? 1 : 0),
                   static_cast<std::uint8_t>(object.present ? 1 : 0),
                   static_cast<std::uint8_t>(object.third_flag ? 1 : 0)};
    listed.health = object.health;
    return listed;
}

namespace {

std::optional<WxmBounds> gob_model_bounds(const LevelHostObjectInputs& in, std::uint64_t gob) {
    if (in.places == nullptr || in.places->bounds == nullptr) return std::nullopt;
    return in.places->bounds->population_wxm_bounds(in.population.objects, gob);
}

ZhMatrix gob_placement(const LevelHostObjectInputs& in, const PopulationObject& record) {
    if (in.places != nullptr) return script_gob_placement(*in.places, record);
    return object_transform({record.position.x, record.position.y, record.position.z}, record.basis);
}

// The callbacks keep the address of `in`, so it must outlive the returned world and may not be a
// temporary.
CombatHostWorld host_world(const LevelHostObjectInputs& in) {
    CombatHostWorld world;
    world.population = &in.population;
    world.ni_world = in.ni_world;
    world.nie_health = in.hit_points;
    world.nie_bounds = in.nie_bounds;
    world.hotboxes = in.hotboxes;
    world.sound_objects = in.sound_objects;
    const LevelHostObjectInputs* held = &in;
    world.moved_placement = [held](const PopulationObject& record) { return gob_placement(*held, record); };
    // Callbacks receive an index into the population, while the maps are keyed by ID, so each map
    // lookup converts first.
    const auto id_of = [held](std::uint64_t gob) { return held->population.objects.at(gob).id; };
    world.gob_health = [held, id_of](std::uint64_t gob) {
        // The fallbacks differ: an object in neither map has health 0 here but still counts as
        // enabled below.
        if (held->hit_points == nullptr) return 0.0f;
        const auto found = held->hit_points->find(id_of(gob));
        return found == held->hit_points->end() ? 0.0f : found->second;
    };
    world.gob_enabled = [held, id_of](std::uint64_t gob) {
        if (held->interact_states == nullptr) return true;
        const auto found = held->interact_states->find(id_of(gob));
        return found == held->interact_states->end() || found->second != 0;
    };
    world.gob_present = [held, id_of](std::uint64_t gob) {
        return !held->gob_present || held->gob_present(id_of(gob));
    };
    // The centre of the model's bounds under the object's placement now.
    world.gob_target_point = [held](std::uint64_t gob) {
        const PopulationObject& record = held->population.objects.at(gob);
        return transform_wxm_bounds(gob_placement(*held, record), gob_model_bounds(*held, gob));
    };
    world.gob_bounds = [held](std::uint64_t gob) { return gob_model_bounds(*held, gob); };
    // A sound object's record names no model, so its point is its placement
    // (sound_bounds stays empty).
    return world;
}

}  // namespace

// The world is built from the member, not from the moved-from parameter. This relies on `inputs_`
// being declared before `world_`.
LevelHostObjects::LevelHostObjects(CombatPlaySession& session, LevelHostObjectInputs inputs)
    : session_(session), inputs_(std::move(inputs)), world_(host_world(inputs_)) {
    session_.set_listed_object_lookup([this](std::uint64_t key) -> std::optional<ListedObject> {
        if (const std::optional<CombatHostObject> object = combat_host_object(world_, key))
            return listed_host_object(*object);
        return std::nullopt;
    });
}

// The lookup captures `this`, so it is taken out before the members go. The session must outlive
// this object.
LevelHostObjects::~LevelHostObjects() { session_.set_listed_object_lookup({}); }

// An index found by ID is not enough: the object must also resolve, by the same call the session's
// lookup makes.
std::uint64_t LevelHostObjects::key_of_id(std::int32_t id) const {
    const std::optional<std::uint64_t> key = combat_host_index_of_id(world_, static_cast<std::uint32_t>(id));
    if (!key || !combat_host_object(world_, *key)) return 0;
    return *key;
}

}  // namespace tovik::play
