#pragma once
// Where a script object is for the scripts' distance and position natives
// (game::Distance and the like): a population object at the centre of its
// model's bounds under its placement (a pathed object's and a lift's as they
// have moved), an NI event object at its bounds' position. Any other ID has
// no position, and the native answers nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "level_object_hooks.h"
#include "mission_script_world.h"
#include "population.h"

namespace tovik {
class ElevatorWorld;
class NiEventWorld;
class PathWorld;
}  // namespace tovik

namespace tovik::play {

class SimulationScriptWorld;

// What the positions read; a null part is one the level does not have.
struct ScriptObjectPlaces {
    const std::vector<PopulationObject>* objects = nullptr;
    PathWorld* paths = nullptr;
    const ElevatorWorld* lifts = nullptr;
    const NiEventWorld* ni_world = nullptr;
    WxmBoundsCache* bounds = nullptr;  // none: every object stands at its origin
};

std::optional<MissionScriptWorld::Position> script_object_position(const ScriptObjectPlaces& places,
                                                                   std::uint32_t object);

// Where a population record stands now: a pathed object at its receiver's
// pose, a lift at its own, any other record at its population pose.
ZhMatrix script_gob_placement(const ScriptObjectPlaces& places, const PopulationObject& record);

// The script world's object_position_handler over the level's places, for
// as long as this lives.
struct LevelObjectPositions {
    LevelObjectPositions(SimulationScriptWorld& world, ScriptObjectPlaces places,
                         ObjectsHogReader objects_hog);
    ~LevelObjectPositions();
    LevelObjectPositions(const LevelObjectPositions&) = delete;
    LevelObjectPositions& operator=(const LevelObjectPositions&) = delete;

    SimulationScriptWorld& world;
    WxmBoundsCache bounds;
    ScriptObjectPlaces places;
};

}  // namespace tovik::play
