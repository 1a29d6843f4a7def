/*
 * Resolves an object ID to a point by searching the population records first and the NI event
 * world second, so an ID found in both is answered from its record. For a record, the current pose
 * is worked out and the model's bounds are carried through it. LevelObjectPositions ties this to a
 * script world: it owns the bounds cache, points its copy of the places at it, and holds the
 * handler from construction to destruction.
 */
#include "script_object_positions.h"

#include <utility>

#include "elevator.h"
#include "ni_event_world.h"
#include "object_damage.h"
#include "path_world.h"
#include "simulation_script_world.h"

namespace tovik::play {
namespace {

// A lift's pose matrix: rows 0..2 the basis, row 3 the position.
ZhMatrix script_lift_placement(const ElevatorGOBJ& lift) {
    const auto& m = lift.matrix();
    return {{{m[0], m[1], m[2], m[3]},
             {m[4], m[5], m[6], m[7]},
             {m[8], m[9], m[10], m[11]},
             {m[12], m[13], m[14], m[15]}}};
}

MissionScriptWorld::Position script_place_of(const ZhVector& at) {
    return {at[0], at[1], at[2], at[3]};
}

}  // namespace

ZhMatrix script_gob_placement(const ScriptObjectPlaces& places, const PopulationObject& record) {
    // A kind 2 record without a receiver, or a level without paths, falls through to the
    // population pose at the end.
    if (record.kind == 2 && places.paths != nullptr) {
        if (const PathMotion* moving = places.paths->find_receiver(record.id))
            return object_transform(moving->position(), moving->basis());
    }
    if (record.kind == 3 && places.lifts != nullptr) {
        if (const ElevatorGOBJ* lift = places.lifts->find_lift(record.id))
            return script_lift_placement(*lift);
    }
    return object_transform({record.position.x, record.position.y, record.position.z},
                            record.basis);
}

std::optional<MissionScriptWorld::Position> script_object_position(const ScriptObjectPlaces& places,
                                                                   std::uint32_t object) {
    if (places.objects != nullptr) {
        const std::vector<PopulationObject>& records = *places.objects;
        for (std::size_t k = 0; k < records.size(); ++k) {
            if (records[k].id != object) continue;
            std::optional<WxmBounds> bounds;
            // The cache is asked by index k into this same list, not by object ID.
            if (places.bounds != nullptr) bounds = places.bounds->population_wxm_bounds(records, k);
            return script_place_of(transform_wxm_bounds(script_gob_placement(places, records[k]), bounds));
        }
    }
    if (places.ni_world != nullptr && places.ni_world->contains(object))
        return script_place_of(places.ni_world->bounds_position(object));
    return std::nullopt;
}

LevelObjectPositions::LevelObjectPositions(SimulationScriptWorld& script_world,
                                           ScriptObjectPlaces level_places,
                                           ObjectsHogReader objects_hog)
    : world(script_world), bounds(std::move(objects_hog)), places(level_places) {
    // This replaces whatever cache pointer the caller passed. Both it and the captured this are
    // addresses into the object, which therefore must not be copied.
    places.bounds = &bounds;
    world.object_position_handler = [this](std::uint32_t object) {
        return script_object_position(places, object);
    };
}

LevelObjectPositions::~LevelObjectPositions() { world.object_position_handler = {}; }

}  // namespace tovik::play
